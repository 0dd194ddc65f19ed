/*
 * Writes AAC channel streams bit by bit, as an encoder would, and checks what the noiseless
 * decoders make of them. Small helpers append code words taken from the library's own code lists,
 * while a Channel holds the side information and output arrays of one decode and offers an LC and
 * an MP4 entry. Syntax order matters throughout: gain and window information, sections, scale
 * factors, then the pulse, TNS and gain control flags, and last the spectrum. Many streams end
 * early or break one rule on purpose, and the test then expects the matching status and sometimes
 * the values decoded before the stop.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <span>
#include <vector>

#include "aac/code_lists.h"
#include "kolac/aac.h"
#include "support/bit_string.h"
#include "support/buffers.h"

namespace kolac::test {
namespace {

using aac::Code;

std::span<const Code> book(int number) {
    switch (number) {
        case 1: return aac::SpectrumCodes1;
        case 2: return aac::SpectrumCodes2;
        case 3: return aac::SpectrumCodes3;
        case 4: return aac::SpectrumCodes4;
        case 5: return aac::SpectrumCodes5;
        case 6: return aac::SpectrumCodes6;
        case 7: return aac::SpectrumCodes7;
        case 8: return aac::SpectrumCodes8;
        case 9: return aac::SpectrumCodes9;
        case 10: return aac::SpectrumCodes10;
        default: return aac::SpectrumCodes11;
    }
}

// Books 1 to 4 code four lines per code word, the others two.
constexpr int dimension(int number) { return number <= 4 ? 4 : 2; }
// These books code magnitudes, and a sign bit follows for each line that is not zero. The others
// hold the sign in the code word.
constexpr bool isUnsigned(int number) { return number == 3 || number == 4 || number >= 7; }
// Largest magnitude in each book's code words, indexed by book number with a filler at 0. For book
// 11 the 16 is the escape mark, not the limit of what can be coded.
constexpr int largest(int number) {
    constexpr int values[] = {0, 1, 1, 2, 2, 4, 4, 7, 7, 12, 12, 16};
    return values[number];
}

// The list starts at a difference of -60, so index 60 is no change and diff must lie in -60..60.
void putScaleFactorDiff(BitString& b, int diff) {
    const Code& c = aac::ScaleFactorCodes[diff + 60];
    b.put(c.bits, c.length);
}

// Codes `values` with the book the way an encoder would: code word, sign bits, escapes.
void putLines(BitString& b, int number, const std::vector<int>& values) {
    // The number of values must be a multiple of this, since each step reads a full group.
    const int dim = dimension(number);
    for (size_t i = 0; i < values.size(); i += dim) {
        int key[4] = {};
        for (int k = 0; k < dim; ++k) {
            const int v = isUnsigned(number) ? std::abs(values[i + k]) : values[i + k];
            // Magnitudes of 16 and more share the entry 16, and the real value follows as an
            // escape.
            key[k] = number == 11 ? std::min(v, 16) : v;
        }
        const auto codes = book(number);
        const auto it = std::ranges::find_if(codes, [&](const Code& c) {
            return std::equal(key, key + dim, c.values, [](int a, int8_t e) { return a == e; });
        });
        ASSERT_NE(it, codes.end());
        b.put(it->bits, it->length);
        if (!isUnsigned(number)) continue;
        for (int k = 0; k < dim; ++k) {
            if (values[i + k] != 0) b.put(values[i + k] < 0, 1);
        }
        // A second loop, because the escapes come only after the sign bits of both lines.
        for (int k = 0; k < dim; ++k) {
            const int a = std::abs(values[i + k]);
            if (number != 11 || a < 16) continue;
            // An escape is n - 4 ones, a zero, and the n bits below the leading one. 8191 gives n
            // = 12: eight ones, a zero, then 4095 in 12 bits. 16 itself gives n = 4: no ones, a
            // zero, then four zero bits.
            const int n = std::bit_width(static_cast<unsigned>(a)) - 1;  // 4..12
            b.put((1 << (n - 4)) - 1, n - 4).put(0, 1).put(a - (1 << n), n);
        }
    }
}

// The output arrays start at -1 or 0xFF, so entries that the decoder did not write can be told
// from zeros. The info points at the object's own ics member, so a copied Channel would still
// refer to the original.
struct Channel {
    IcsInfo_AAC ics{};
    ChanInfo_AAC info{};
    MainHeader_AAC header{};
    std::vector<int16_t> scaleFactors = std::vector<int16_t>(120, -1);
    std::vector<int32_t> spectrum = std::vector<int32_t>(1024, -1);
    std::vector<uint8_t> books = std::vector<uint8_t>(120, 0xFF);
    std::vector<int8_t> tnsCoef = std::vector<int8_t>(60, 0);

    explicit Channel(int sfIndex = 4) {
        info.samplingFrequencyIndex = sfIndex;
        info.pIcsInfo = &ics;
    }

    Status decodeLc(const BitString& bits, int* bitsRead = nullptr) {
        const GuardedBytes bytes(bits.bytes(), 3);
        uint8_t* byte = bytes.data();
        int offset = 0;
        const Status status = kolsNoiselessDecoder_LC_AAC(&byte, &offset, 0, &info, scaleFactors.data(),
                                                          spectrum.data(), books.data(), tnsCoef.data());
        // The decoder advances the byte pointer and the bit offset together; both are needed for
        // the number of bits consumed.
        if (bitsRead != nullptr) *bitsRead = static_cast<int>(byte - bytes.data()) * 8 + offset;
        return status;
    }

    Status decodeMp4(const BitString& bits, int scaleFlag = 0, int winSequence = 0, int maxSfb = 0) {
        const GuardedBytes bytes(bits.bytes(), 3);
        uint8_t* byte = bytes.data();
        int offset = 0;
        // The 0 before scaleFlag is common_window, so window information is read from the stream
        // unless scaleFlag is set.
        return kolsNoiselessDecode_AAC(&byte, &offset, &header, scaleFactors.data(), spectrum.data(), books.data(),
                                       tnsCoef.data(), &info, winSequence, maxSfb, 0, scaleFlag, 2);
    }
};

// global_gain and a long-window ics_info without prediction.
BitString longStart(int maxSfb, int globalGain = 100) {
    // The fields take 19 bits in all; the last is the prediction flag.
    BitString b;
    return b.put(globalGain, 8).put(0, 1).put(0, 2).put(0, 1).put(maxSfb, 6).put(0, 1);
}

TEST(Noiseless, DecodesEveryBookWithSignsAndEscapes) {
    std::mt19937 random(7);
    for (int number = 1; number <= 11; ++number) {
        // 44.1 kHz: bands 0..9 are 4 lines wide, 10..15 eight; one section of the book over the 88 lines.
        const int maxSfb = 16, lines = 88;
        std::vector<int> values(lines);
        const int top = number == 11 ? 8191 : largest(number);
        std::uniform_int_distribution<int> pick(isUnsigned(number) ? -top : -largest(number), top);
        // In book 11 about two draws in three are reduced to magnitudes up to 16, so that plain
        // codes, the escape mark and long escapes all occur. For the other books the remainder by
        // 8192 changes nothing.
        for (int& v : values) v = pick(random) % (number == 11 && random() % 3 != 0 ? 17 : 8192);
        // Forces the largest negative escape into the book 11 stream, and a zero line, which has
        // no sign bit, into the unsigned ones.
        values[0] = number == 11 ? -8191 : 0;
        BitString b = longStart(maxSfb);
        b.put(number, 4).put(16, 5);
        // The first band repeats the global gain of 100 and each later one adds 1, so band 15 ends
        // at 115.
        for (int sfb = 0; sfb < maxSfb; ++sfb) putScaleFactorDiff(b, sfb == 0 ? 0 : 1);
        b.put(0, 3);  // no pulses, TNS or gain control
        putLines(b, number, values);
        Channel ch;
        int read = 0;
        ASSERT_EQ(ch.decodeLc(b, &read), StatusOk) << "book " << number;
        // Every bit must be used: a wrong sign or escape length would show here even if the values
        // agreed.
        EXPECT_EQ(read, b.size());
        EXPECT_EQ(std::vector<int>(ch.spectrum.begin(), ch.spectrum.begin() + lines), values) << "book " << number;
        EXPECT_TRUE(std::all_of(ch.spectrum.begin() + lines, ch.spectrum.end(), [](int v) { return v == 0; }));
        EXPECT_EQ(ch.scaleFactors[15], 115);
        EXPECT_EQ(ch.books[15], number);
        EXPECT_EQ(ch.info.numSwb, 49);
        EXPECT_EQ(ch.info.sectionData.numSec[0], 1);
        EXPECT_EQ(ch.info.sectionData.sectEnd[0], 16);
    }
}

TEST(Noiseless, RefusesEscapesBeyond8191AndReservedBooks) {
    BitString b = longStart(1);
    b.put(11, 4).put(1, 5);
    putScaleFactorDiff(b, 0);
    b.put(0, 3);
    const Code& c = *std::ranges::find_if(aac::SpectrumCodes11,
                                          [](const Code& e) { return e.values[0] == 16 && e.values[1] == 0; });
    // The positive sign bit for 16, then nine ones and a zero announce 9 + 4 = 13 bits. The value
    // is at least 2^13 = 8192, one more than allowed.
    b.put(c.bits, c.length).put(0, 1).put(0x1FF, 9).put(0, 1).put(0, 13);
    Channel ch;
    EXPECT_EQ(ch.decodeLc(b), StatusAacBadQuantValue);
    BitString r = longStart(1);
    r.put(12, 4).put(1, 5).put(0, 16);
    EXPECT_EQ(Channel().decodeLc(r), StatusAacBadCodebook);
}

TEST(Noiseless, ReadsLengthEscapesOnlyWithinTheBandLimit) {
    {
        BitString b = longStart(40);
        // The first section ends at band 10 and the next adds 31, giving 41 for a limit of 40. The
        // 4 that follows must not be added.
        b.put(0, 4).put(10, 5).put(0, 4).put(31, 5).put(4, 5).put(0, 4);
        Channel ch;
        EXPECT_EQ(ch.decodeLc(b), StatusAacBadSectionLength);
        EXPECT_EQ(ch.info.sectionData.sectEnd[1], 41);  // 31 alone ran past: no further length field
    }
    BitString b = longStart(45);
    // A length of 31 means that another field follows: 31 + 4 = 35, and the second section's 10
    // reaches 45. Book 0 has no scale factors, so the three flags come next.
    b.put(0, 4).put(31, 5).put(4, 5).put(0, 4).put(10, 5).put(0, 3);
    Channel ch;
    ASSERT_EQ(ch.decodeLc(b), StatusOk);
    EXPECT_EQ(ch.info.sectionData.sectEnd[0], 35);
    EXPECT_EQ(ch.info.sectionData.numSec[0], 2);
}

TEST(Noiseless, StartsNoiseEnergyApartFromTheScaleFactor) {
    BitString b = longStart(3);
    // Three sections of one band each: noise, an ordinary book, noise.
    b.put(13, 4).put(1, 5).put(1, 4).put(1, 5).put(13, 4).put(1, 5);
    b.put(5, 9);  // the first noise energy: 100 - 90 + 5 - 256
    // Counts from the global gain, not from the noise energy just read: 100 - 2 = 98.
    putScaleFactorDiff(b, -2);
    // Counts from the first noise energy, so it stays at -241, which only the first noise band may
    // have.
    putScaleFactorDiff(b, 0);  // a later noise band must lie in 0..255
    Channel ch;
    EXPECT_EQ(ch.decodeMp4(b), StatusAacBadScaleFactor);
    EXPECT_EQ(ch.scaleFactors[0], -241);
    EXPECT_EQ(ch.scaleFactors[1], 98);
    BitString lc = longStart(1);
    lc.put(13, 4).put(1, 5).put(0, 9);
    // The LC entry refuses the noise book that the MP4 entry accepts.
    EXPECT_EQ(Channel().decodeLc(lc), StatusAacBadCodebook);
}

TEST(Noiseless, AppliesPulsesAndChecksWhereTheyLand) {
    const auto stream = [](int startSfb, int offset, int count = 2) {
        BitString b = longStart(1);
        b.put(0, 4).put(1, 5);
        b.put(1, 1).put(count - 1, 2).put(startSfb, 6).put(offset, 5).put(3, 4).put(count > 2 ? 31 : 1, 5).put(5, 4);
        for (int i = 2; i < count; ++i) b.put(31, 5).put(1, 4);
        b.put(0, 2);
        return b;
    };
    Channel ch;
    ASSERT_EQ(ch.decodeLc(stream(2, 0)), StatusOk);
    EXPECT_EQ(ch.spectrum[8], -3);  // a pulse on a zero line is negative
    EXPECT_EQ(ch.spectrum[9], -5);
    EXPECT_EQ(Channel().decodeLc(stream(52, 0)), StatusAacBadPulseData);
    EXPECT_EQ(Channel().decodeLc(stream(49, 0)), StatusAacBadPulseData);      // beyond the 49 bands
    // Four offsets of 31 put the last pulse 124 lines after the start of band 48, the last band.
    EXPECT_EQ(Channel().decodeLc(stream(48, 31, 4)), StatusAacBadPulseData);  // beyond line 1023
    BitString s;
    // An eight-short frame with all windows in one group and no bands; a pulse flag is refused
    // there.
    s.put(100, 8).put(0, 1).put(2, 2).put(0, 1).put(0, 4).put(0x7F, 7).put(1, 1);
    EXPECT_EQ(Channel().decodeLc(s), StatusAacBadPulseData);
}

TEST(Noiseless, ClearsStaleFiltersAndStopsAtGainControl) {
    Channel ch;
    // Left over from an imagined earlier frame; a stream without TNS must reset the counts of all
    // eight windows.
    std::fill_n(ch.info.tnsNumFilt, 8, 2);
    BitString b = longStart(0);
    b.put(0, 3);
    ASSERT_EQ(ch.decodeLc(b), StatusOk);
    EXPECT_TRUE(std::all_of(ch.info.tnsNumFilt, ch.info.tnsNumFilt + 8, [](int n) { return n == 0; }));
    BitString g = longStart(0);
    // One TNS filter of length 1 and order 0, then the gain control flag. The filter count checked
    // below shows that TNS was read before the stop.
    g.put(0, 1).put(1, 1).put(1, 2).put(0, 1).put(1, 6).put(0, 5).put(1, 1);
    EXPECT_EQ(ch.decodeLc(g), StatusAacGainControlPresent);
    EXPECT_EQ(ch.info.tnsNumFilt[0], 1);
    // The same stream that passed at the start of the test must now fail because of this one
    // field.
    ch.info.predSfbMax = 1;
    EXPECT_EQ(ch.decodeLc(b), StatusAacBadPrediction);
}

TEST(Noiseless, ScalableFormRefusesGroupsAndBandsThatOverrunItsArrays) {
    // With scaleFlag set, the groups come from the header and the window sequence and band limit
    // from the arguments. In eight-short frames the group lengths must be positive and add up to
    // 8, and a long frame has a single window.
    const struct {
        int maxSfb, groups;
        std::vector<int> lengths;
        int winSequence;
        Status status;
    } cases[] = {{16, 1, {8}, 2, StatusAacBadMaxSfb},
                 {15, 2, {4, 5}, 2, StatusAacBadGroupCount},
                 {15, 2, {8, 0}, 2, StatusAacBadGroupCount},
                 {15, 9, {1}, 2, StatusAacBadGroupCount},
                 {40, 1, {2}, 0, StatusAacBadGroupCount},
                 {0, 3, {2, 3, 3}, 2, StatusOk},
                 // Lengths whose sum wraps around to 8.
                 {15, 3, {INT32_MAX, INT32_MAX, 10}, 2, StatusAacBadGroupCount}};
    for (const auto& c : cases) {
        Channel ch;
        ch.header.numWindowGroups = c.groups;
        std::ranges::copy(c.lengths, ch.header.windowGroupLength);
        // The scaled form has to manage without window information; the last call of the test
        // shows that the plain form refuses a null pointer here.
        ch.info.pIcsInfo = nullptr;
        BitString b;
        b.put(100, 8).put(0, 32);
        EXPECT_EQ(ch.decodeMp4(b, 1, c.winSequence, c.maxSfb), c.status) << c.maxSfb << " " << c.groups;
    }
    Channel ch;
    ch.info.pIcsInfo = nullptr;
    BitString b;
    b.put(0, 32);
    EXPECT_EQ(ch.decodeMp4(b), StatusNullPointer);
}

TEST(Noiseless, SharedWindowRefusesBandLimitsThatOverrunItsArrays) {
    // With common_window the caller's ics_info is used as it stands.
    const struct { int windowSequence, maxSfb; } cases[] = {{0, 52}, {0, 1 << 30}, {2, 16}};
    for (const auto& c : cases) {
        Channel ch;
        ch.ics.windowSequence = c.windowSequence;
        ch.ics.maxSfb = c.maxSfb;
        ch.ics.numWindowGroups = 1;
        // The grouping is valid in each case, so the band limit is the only reason for a refusal.
        ch.ics.windowGroupLength[0] = c.windowSequence == 2 ? 8 : 1;
        BitString b;
        b.put(100, 8).put(0, 32).put(0, 32);
        const GuardedBytes bytes(b.bytes(), 3);
        uint8_t* byte = bytes.data();
        int offset = 0;
        EXPECT_EQ(kolsNoiselessDecode_AAC(&byte, &offset, &ch.header, ch.scaleFactors.data(), ch.spectrum.data(),
                                          ch.books.data(), ch.tnsCoef.data(), &ch.info, 0, 0, 1, 0, 2),
                  StatusAacBadMaxSfb)
            << c.maxSfb;
    }
}

TEST(Noiseless, ScalableFormFindsSectionsBeyondTheBands) {
    // 8 kHz has 40 long bands; max_sfb 41 passes the argument checks and the spectral decoder stops it.
    Channel ch(11);
    BitString b = longStart(41);
    // Section length 31 + 10 = 41, equal to max_sfb but one past the last band at this rate.
    b.put(0, 4).put(31, 5).put(10, 5);
    for (int i = 0; i < 3; ++i) b.put(0, 1);
    EXPECT_EQ(ch.decodeMp4(b), StatusCodedDataOutOfRange);
}

TEST(Noiseless, DecodesScaleFactorDifferencesUpToSixty) {
    // Up to 180 and down again in the largest steps that the code has.
    BitString b;
    b.put(60, 8).put(0, 1).put(0, 2).put(0, 1).put(49, 6).put(0, 1);
    b.put(1, 4).put(31, 5).put(18, 5);
    int expected[49];
    int sf = 60;
    for (int sfb = 0; sfb < 49; ++sfb) {
        // From 60 the first step gives 120 and the second returns to 60, and so on. The
        // differences are +60 and -60, the last and first entries of the code list.
        const int d = sfb % 2 == 0 ? std::min(60, 180 - sf) : -std::min(60, sf - 60 + (sfb % 3));
        sf += d;
        expected[sfb] = sf;
        putScaleFactorDiff(b, d);
    }
    b.put(0, 3);
    // Zero bits for the spectral code words of book 1; the test looks only at the scale factors.
    for (int i = 0; i < 64; ++i) b.put(0, 16);
    Channel ch;
    ASSERT_EQ(ch.decodeLc(b), StatusOk);
    for (int sfb = 0; sfb < 49; ++sfb) EXPECT_EQ(ch.scaleFactors[sfb], expected[sfb]) << sfb;
}

}  // namespace
}  // namespace kolac::test
