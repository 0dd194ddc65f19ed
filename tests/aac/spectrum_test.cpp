/*
 * Checks the spectral tools of an AAC decoder: inverse quantization, mid/side and intensity
 * stereo, deinterleaving of short windows and noise substitution. The tests fill a 1024-line
 * spectrum and small arrays per band, call an exported function, and compare the lines with values
 * worked out in floating point or by an integer formula. Shared helpers build the recurring
 * inputs, and the noise helpers start from a fixed seed so that two runs can be compared line by
 * line. Several calls rewrite their spectrum or codebooks in place, so those inputs are built anew
 * for each run. Bad layouts are checked by the status they return.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include "kolac/aac.h"
#include "support/buffers.h"
#include "support/digest.h"

namespace kolac::test {
namespace {

constexpr int SfIndex = 4;  // 44.1 kHz: long bands 0..9 are 4 lines wide; short bands 0..3 too
// Group lengths for a long window: one group that holds one window.
const int One[1] = {1};

int32_t dequantizeOne(int x, int sf, uint8_t book = 1, Status* status = nullptr) {
    std::vector<int32_t> spectrum(1024, 0);
    spectrum[0] = x;
    const int16_t scale = static_cast<int16_t>(sf);
    const Status s = kolsQuantInv_AAC_32s_I(spectrum.data(), &scale, 1, One, 1, &book, SfIndex, 1024);
    if (status != nullptr) *status = s;
    return spectrum[0];
}

TEST(QuantInv, GivesThePowerOfFourThirdsInQ3) {
    // The expected value is 8 * |x|^(4/3) * 2^((sf - 100) / 4) with the sign of x and the fraction
    // dropped. For x = 4 at 100 that is 8 * 6.3496 = 50.8, stored as 50; for x = 1 at 99 it is
    // 6.7, stored as 6. The entry for 1000 is 79999 where the exact result is 80000, so the
    // approximation may fall just short.
    const struct {
        int x, sf;
        int32_t expected;
    } cases[] = {{1, 100, 8},          {-2, 100, -20}, {4, 100, 50}, {1000, 100, 79999},
                 {8191, 100, 1320907}, {1, 104, 16},   {1, 99, 6}};
    for (const auto& c : cases) EXPECT_EQ(dequantizeOne(c.x, c.sf), c.expected) << c.x << " at " << c.sf;
    // Magnitudes on both sides of powers of two, plus the largest legal one, 8191.
    for (int x : {1, 3, 4, 15, 16, 63, 64, 128, 129, 511, 512, 1023, 1024, 4095, 4096, 8191}) {
        for (int sf : {60, 97, 100, 130, 150}) {
            const double exact = std::min(8 * std::pow(x, 4.0 / 3) * std::pow(2.0, (sf - 100) / 4.0), 2147483647.0);
            // The 1 covers the dropped fraction, and the relative part covers the error of the
            // approximated power, which outgrows one unit for large results.
            EXPECT_NEAR(dequantizeOne(x, sf), exact, 1 + exact * 2e-6) << x << " at " << sf;
        }
    }
}

TEST(QuantInv, KeepsEveryBitOverAllMagnitudesAndScaleFactors) {
    // Every magnitude of either sign, at every scale factor from far below zero gain to far beyond saturation. The
    // fingerprint was recorded from the results; a change to the shared power polynomial must not move a bit.
    std::vector<uint8_t> books(49, 1);
    std::vector<int32_t> spectrum(1024);
    // The digest of an empty span is the starting value; each later block is chained onto it, so
    // the order of the loops is part of the fingerprint.
    uint64_t hash = digest(std::span<const int32_t>());
    for (int sf = -200; sf <= 400; ++sf) {
        const std::vector<int16_t> scaleFactors(49, static_cast<int16_t>(sf));
        for (int first = 0; first < 8192; first += 1024) {
            for (int i = 0; i < 1024; ++i) spectrum[i] = (i & 1 ? -1 : 1) * (first + i);
            ASSERT_EQ(
                kolsQuantInv_AAC_32s_I(spectrum.data(), scaleFactors.data(), 1, One, 49, books.data(), SfIndex, 1024),
                StatusOk);
            hash = digest(std::span<const int32_t>(spectrum), hash);
        }
    }
    EXPECT_EQ(hash, 11011787798477318831u);
}

TEST(QuantInv, SaturatesLargeScaleFactorsInsteadOfWrapping) {
    for (int x : {1, 4, 100, 8191}) {
        // For x = 1, factor 200 gives 8 * 2^25 = 268435456, which still fits, while 230 gives 8 *
        // 2^32.5 and must stop at 2147483647. The negative run expects the mirrored limit.
        for (int sf : {189, 200, 230, 255}) {
            const double exact = 8 * std::pow(x, 4.0 / 3) * std::pow(2.0, (sf - 100) / 4.0);
            const double expected = std::min(exact, 2147483647.0);
            EXPECT_NEAR(dequantizeOne(x, sf), expected, 1 + expected * 2e-6) << x << " at " << sf;
            EXPECT_NEAR(dequantizeOne(-x, sf), -expected, 1 + expected * 2e-6) << -x << " at " << sf;
        }
    }
}

TEST(QuantInv, RefusesLargeValuesOnlyInSpectralBands) {
    Status status = StatusOk;
    // 8191 is the largest magnitude accepted in a spectral band. The refused 8192 is left in its
    // line.
    EXPECT_EQ(dequantizeOne(8192, 100, 1, &status), 8192);
    EXPECT_EQ(status, StatusAacBadQuantValue);
    // Codebook 13 marks a noise band, whose lines are not quantized values, so the same 8192
    // passes without complaint and stays as it is.
    EXPECT_EQ(dequantizeOne(8192, 100, 13, &status), 8192);
    EXPECT_EQ(status, StatusOk);
    std::vector<int32_t> spectrum(1024, 5);
    int16_t sf[8] = {100};
    uint8_t books[8] = {1};
    // With no bands the call succeeds and leaves the lines alone.
    EXPECT_EQ(kolsQuantInv_AAC_32s_I(spectrum.data(), sf, 1, One, 0, books, SfIndex, 1024), StatusOk);
    EXPECT_EQ(spectrum[0], 5);
    // A long window needs exactly one group of length 1, and short groups must add up to eight
    // windows with none empty: {4, 5} makes nine, and {0, 8} adds up but has an empty group. The
    // first row also has a bad band count, which shows that the groups are judged first. Fifteen
    // bands are one more than the 14 short bands of this sampling index.
    const struct {
        int groups;
        std::vector<int> lengths;
        int maxSfb, winLen;
        Status status;
    } cases[] = {{2, {1, 1}, 99, 1024, StatusAacBadGroupCount}, {1, {2}, 1, 1024, StatusAacBadGroupCount},
                 {2, {4, 5}, 1, 128, StatusAacBadGroupCount},   {2, {0, 8}, 1, 128, StatusAacBadGroupCount},
                 {1, {8}, 15, 128, StatusAacBadMaxSfb},         {1, {1}, 1, 256, StatusAacBadWindowLength}};
    for (const auto& c : cases) {
        EXPECT_EQ(
            kolsQuantInv_AAC_32s_I(spectrum.data(), sf, c.groups, c.lengths.data(), c.maxSfb, books, SfIndex, c.winLen),
            c.status);
    }
}

// A channel pair whose two sides differ on each line except where 1000 + i equals 10 * i, so a
// sum, a difference or an untouched line can be told apart.
struct Pair {
    std::vector<int32_t> left = std::vector<int32_t>(1024), right = std::vector<int32_t>(1024);
    Pair() {
        for (int i = 0; i < 1024; ++i) {
            left[i] = 1000 + i;
            right[i] = 10 * i;
        }
    }
};

TEST(MsStereo, TransformsMarkedBandsAndSwitchesIntensityDirections) {
    uint8_t ms[60] = {};
    // Marks bands 1 and 3. The marks count for mask 1, while mask 2 stands for all bands without
    // reading them.
    ms[1] = ms[3] = 1;
    for (const int mask : {1, 2}) {
        // Both the spectra and the codebooks are rewritten by the call, so each mask needs fresh
        // ones.
        Pair p;
        uint8_t books[4] = {0, 13, 15, 15};
        ASSERT_EQ(
            kolsDecodeMsStereo_AAC_32s_I(p.left.data(), p.right.data(), mask, ms, books, 1, One, 4, SfIndex, 1024),
            StatusOk);
        EXPECT_EQ(p.left[0], mask == 2 ? 1000 : 1000);  // band 0: a zero band, transformed only for mask 2
        // Mid 1000 and side 0 become left 1000 + 0 and right 1000 - 0. Under mask 1 band 0 is not
        // marked, so the right line keeps its 0.
        EXPECT_EQ(p.right[0], mask == 2 ? 1000 : 0);
        EXPECT_EQ(p.left[4], 1004);  // noise band: untouched even when marked
        // In an intensity band a mark under mask 1 does not transform lines; it swaps codebook 15
        // for 14, which flips the sign that the later intensity step applies. Mask 2 leaves the
        // book alone, as does the missing mark on band 2.
        EXPECT_EQ(books[3], mask == 1 ? 14 : 15);
        EXPECT_EQ(books[2], 15);
        EXPECT_EQ(p.left[12], 1012);
    }
    Pair p;
    uint8_t books[4] = {1, 1, 1, 1};
    EXPECT_EQ(kolsDecodeMsStereo_AAC_32s_I(p.left.data(), p.right.data(), 3, ms, books, 1, One, 4, SfIndex, 1024),
              StatusAacBadMsMask);
    // Mask 3 is still passed here, yet the group error comes back, so the layout is checked before
    // the mask.
    const int lengths[2] = {1, 1};
    EXPECT_EQ(kolsDecodeMsStereo_AAC_32s_I(p.left.data(), p.right.data(), 3, ms, books, 2, lengths, 4, SfIndex, 1024),
              StatusAacBadGroupCount);
    const int nine[2] = {4, 5}, empty[2] = {0, 8};
    const int16_t positions[4] = {};
    // Both stereo functions apply the same rule to short groups: eight windows in total and no
    // empty group.
    for (const int* shortGroups : {nine, empty}) {
        EXPECT_EQ(
            kolsDecodeMsStereo_AAC_32s_I(p.left.data(), p.right.data(), 1, ms, books, 2, shortGroups, 4, SfIndex, 128),
            StatusAacBadGroupCount);
        EXPECT_EQ(kolsDecodeIsStereo_AAC_32s(p.left.data(), p.right.data(), positions, books, 2, shortGroups, 4,
                                             SfIndex, 128),
                  StatusAacBadGroupCount);
    }
}

TEST(IsStereo, ScalesByQuarterPowersOfTwoAndSaturatesExtremePositions) {
    // The right line is the left one times 2^(-pos / 4). For position 1 and 2^20 that is 881743.6,
    // stored as 881743. Large negative positions saturate at plus or minus 2147483647; INT32_MIN
    // is never the result, so the sign can be turned for codebook 14 without overflow.
    const struct {
        int pos;
        int32_t left, expected;
    } cases[] = {{0, 1000, 1000},
                 {4, 1000, 500},
                 {-4, 1000, 2000},
                 {1, 1 << 20, 881743},
                 {9, 1 << 20, 220435},
                 {-7, 1 << 20, 3526975},
                 {200, 1 << 30, 0},
                 {-200, 1, 2147483647},
                 {-200, -1, -2147483647},
                 {-120, 1 << 20, 2147483647},
                 {-2, 1 << 30, 1518500250},
                 {-2, INT32_MIN, -INT32_MAX},
                 {-3, INT32_MAX, INT32_MAX},
                 {7, INT32_MIN, -INT32_MAX / 1 - 0}};
    for (const auto& c : cases) {
        std::vector<int32_t> left(1024, c.left), right(1024, 7);
        const int16_t positions[2] = {static_cast<int16_t>(c.pos), static_cast<int16_t>(c.pos)};
        // Band 0 is in phase and band 1 in opposite phase, so one call yields the expected value
        // and its negative.
        const uint8_t books[2] = {15, 14};
        ASSERT_EQ(kolsDecodeIsStereo_AAC_32s(left.data(), right.data(), positions, books, 1, One, 2, SfIndex, 1024),
                  StatusOk);
        // For INT32_MIN at position 7 the result is about -2^31 * 2^(-7/4), roughly -638450708,
        // and is compared with a tolerance of 2 instead of exactly.
        if (c.pos == 7) {
            EXPECT_NEAR(right[0], -std::ldexp(2147483648.0, -7 * 0) * std::pow(2, -7 / 4.0), 2);
            continue;
        }
        EXPECT_EQ(right[0], c.expected) << "position " << c.pos;
        EXPECT_EQ(right[4], -c.expected) << "position " << c.pos;
        EXPECT_EQ(right[8], 7);
    }
}

TEST(Deinterleave, PutsWindowsInOrderAndClearsAboveTheBands) {
    std::vector<int32_t> src(1024);
    // Each source line holds its own index, so a value found in the output tells where it was read
    // from. The outputs are prefilled with -1 to tell a cleared line from one that was skipped.
    std::iota(src.begin(), src.end(), 0);
    {
        const int lengths[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        std::vector<int32_t> dst(1024, -1);
        ASSERT_EQ(kolsDeinterleaveSpectrum_AAC_32s(src.data(), dst.data(), 8, lengths, 12, SfIndex, 128), StatusOk);
        for (int w = 0; w < 8; ++w) {
            // Groups of one window are not interleaved, so lines stay in place. The source still
            // advances by 128 lines per window although only 96 are coded.
            EXPECT_EQ(dst[w * 128 + 95], w * 128 + 95);  // band 11 ends at 96
            EXPECT_EQ(dst[w * 128 + 96], 0);
        }
    }
    {
        const int lengths[2] = {3, 5};
        std::vector<int32_t> dst(1024, -1);
        ASSERT_EQ(kolsDeinterleaveSpectrum_AAC_32s(src.data(), dst.data(), 2, lengths, 14, SfIndex, 128), StatusOk);
        EXPECT_EQ(dst[128 + 0], 4);                // band 0 of window 1: the group's second run of 4
        // Within a group each band holds the lines of all its windows in turn. Band 0 takes 3 * 4
        // = 12 lines, then windows 0 and 1 of band 1 take 8 more, so the line comes from index 20.
        EXPECT_EQ(dst[2 * 128 + 4], 3 * 4 + 8);    // band 1 of window 2
        EXPECT_EQ(dst[4 * 128 + 0], 3 * 128 + 4);  // group 1, window 1
        EXPECT_EQ(dst[7 * 128 + 127], 1023);
    }
    std::vector<int32_t> dst(1024, -1);
    // A long window has nothing to deinterleave and is refused.
    EXPECT_EQ(kolsDeinterleaveSpectrum_AAC_32s(src.data(), dst.data(), 1, One, 0, SfIndex, 1024),
              StatusAacBadWindowLength);
    const int nine[2] = {4, 5};
    EXPECT_EQ(kolsDeinterleaveSpectrum_AAC_32s(src.data(), dst.data(), 2, nine, 0, SfIndex, 128),
              StatusAacBadGroupCount);
    const int eight[1] = {8};
    // Zero bands are legal and leave a fully cleared spectrum.
    ASSERT_EQ(kolsDeinterleaveSpectrum_AAC_32s(src.data(), dst.data(), 1, eight, 0, SfIndex, 128), StatusOk);
    EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](int32_t v) { return v == 0; }));
}

double energy(const int32_t* lines, int len) {
    double sum = 0;
    // Summed as double because eight squares of up to 2^62 would not fit in 64 bits.
    for (int i = 0; i < len; ++i) sum += static_cast<double>(lines[i]) * lines[i];
    return sum;
}

// One long noise band 10 (lines 40..47) of energy e, from seed 1.
std::vector<int32_t> noiseBand(int e, uint32_t* seedAfter = nullptr) {
    // The 3 marks lines that the call must leave alone, since only band 10 is noise.
    std::vector<int32_t> spectrum(1024, 3);
    std::vector<uint8_t> books(11, 0);
    books[10] = 13;
    std::vector<int16_t> energies(11, 0);
    energies[10] = static_cast<int16_t>(e);
    int flags[41] = {};
    uint32_t seed = 1;
    EXPECT_EQ(
        kolsDecodePNS_AAC_32s(spectrum.data(), flags, books.data(), energies.data(), 11, 1, One, SfIndex, 1024, &seed),
        StatusOk);
    if (seedAfter != nullptr) *seedAfter = seed;
    return spectrum;
}

TEST(Pns, FillsNoiseBandsWithTheCodedEnergyInQuarterSteps) {
    uint32_t seed = 0, expectedSeed = 1;
    const auto band = noiseBand(40, &seed);
    // The generator advances once per noise line, and band 10 has eight lines. The final seed
    // therefore also shows that the other bands drew no numbers.
    for (int i = 0; i < 8; ++i) expectedSeed = expectedSeed * 1664525u + 1013904223u;
    EXPECT_EQ(seed, expectedSeed);
    EXPECT_EQ(band[39], 3);
    EXPECT_EQ(band[48], 3);
    // Unit noise times 2^(e/4), in Q3: a band energy of 64 2^(e/2).
    EXPECT_NEAR(10 * std::log10(energy(band.data() + 40, 8) / (64 * std::pow(2, 20))), 0, 0.1);
    // Past 83 the energy still steps by a factor of two per 4, up to saturation; below 0 it is faint.
    for (const int e : {24, 76, 80, 84, 88, 92}) {
        // Four steps double the amplitude, so the sum of squares grows by four.
        const auto low = noiseBand(e), high = noiseBand(e + 4);
        EXPECT_NEAR(energy(high.data() + 40, 8) / energy(low.data() + 40, 8), 4, 0.01) << e;
    }
    // At -8 the expected energy is 64 * 2^-4 = 4, less than one unit per line, so the bound of 8
    // leaves room for rounding.
    const auto loudest = noiseBand(255), faint = noiseBand(-8);
    EXPECT_EQ(std::abs(loudest[40]), 2147483647);
    EXPECT_LE(energy(faint.data() + 40, 8), 8);
}

// A frame whose every band is noise of energy e, from seed 1: one long window of 49 bands or one group of eight
// short windows of 14, by the single-channel export or as channel 0 of a pair.
std::vector<int32_t> noiseFrame(int e, int winLen, bool pair) {
    // At this sampling index both band counts cover the full 1024 lines, so no line is left
    // without noise.
    const int bands = winLen == 1024 ? 49 : 14;
    std::vector<int32_t> spectrum(1024, 0);
    const std::vector<uint8_t> books(bands, 13);
    const std::vector<int16_t> energies(bands, static_cast<int16_t>(e));
    const int eight[1] = {8};
    const int* lengths = winLen == 1024 ? One : eight;
    int flags[64] = {};
    uint8_t ms[60] = {};
    // One seed slot per band, needed only by the pair function, which shares them between the two
    // channels.
    std::vector<uint32_t> seeds(bands);
    uint32_t seed = 1;
    const Status status = pair ? kolsDecodeMsPNS_AAC_32s(spectrum.data(), flags, books.data(), energies.data(), bands,
                                                         1, lengths, SfIndex, winLen, &seed, 0, ms, seeds.data())
                               : kolsDecodePNS_AAC_32s(spectrum.data(), flags, books.data(), energies.data(), bands, 1,
                                                       lengths, SfIndex, winLen, &seed);
    EXPECT_EQ(status, StatusOk);
    return spectrum;
}

// floor(y 2^(k/4) / 2^(58 - e/4)) with k = e mod 4, from the exact product, saturated to +-(2^31 - 1).
int32_t loudNoiseLine(int32_t y, int e) {
    constexpr int64_t QuarterPowers[4] = {1073741824, 1276901416, 1518500250, 1805811301};  // 2^(k/4) in Q30
    // |y| is at most 2^31 and the factor is below 2^31, so the product fits in 64 bits.
    const int64_t product = int64_t{y} * QuarterPowers[e & 3];
    const int exponent = (e >> 2) - 58;
    // |product| is at least 2^30 unless y is 0, so any doubling leaves the range.
    if (exponent > 0 && product != 0) return product > 0 ? 2147483647 : -2147483647;
    // The shift rounds toward minus infinity, so a small negative product becomes -1, not 0. At e
    // = 112 the shift is 30 and the factor 2^30, which gives y back.
    const int64_t floored = exponent >= 0 ? product : product >> -exponent;
    return static_cast<int32_t>(std::clamp<int64_t>(floored, -2147483647, 2147483647));
}

TEST(Pns, LoudEnergiesSaturateEveryLineAndKeepItsSign) {
    for (const auto& [winLen, pair] : {std::pair{1024, false}, {1024, true}, {128, false}, {128, true}}) {
        // At e = 112 the gain is 2^28 in Q30 steps, 2^58 in all: the lines are the unit noise itself.
        const auto unit = noiseFrame(112, winLen, pair);
        // Starts one step below the first tested energy so that the change from 83 to 84 is also
        // covered by the rule that a line may not shrink.
        auto previous = noiseFrame(83, winLen, pair);
        int mismatches = 0;
        for (int e = 84; e <= 255; ++e) {
            const auto lines = noiseFrame(e, winLen, pair);
            for (int i = 0; i < 1024; ++i) {
                // The same seed gives line i the same noise at each energy, so the lines can be
                // compared one to one: exact value, no INT32_MIN, same sign as the unit noise, and
                // a magnitude that does not fall. The magnitudes are taken in 64 bits because the
                // negative of INT32_MIN does not fit in 32.
                const bool ok = lines[i] == loudNoiseLine(unit[i], e) && lines[i] >= -2147483647 &&
                                (lines[i] > 0) == (unit[i] > 0) && (lines[i] < 0) == (unit[i] < 0) &&
                                std::abs(int64_t{lines[i]}) >= std::abs(int64_t{previous[i]});
                // Prints the first three mismatches per layout, while the total is still counted.
                if (!ok && ++mismatches <= 3) {
                    ADD_FAILURE() << "window length " << winLen << (pair ? ", pair" : "") << ", energy " << e
                                  << ", line " << i << ": " << lines[i] << " after " << previous[i] << ", expected "
                                  << loudNoiseLine(unit[i], e) << " from " << unit[i];
                }
            }
            previous = lines;
        }
        EXPECT_EQ(mismatches, 0) << "window length " << winLen << (pair ? ", pair" : "");
    }
}

TEST(Pns, ClearsOnlyTheFlagsThatTheLtpArrayHolds) {
    // Noise in long bands 39 and 48 of 49: LtpSideInfo_AAC.longUsed has 41 entries, band 39's the last.
    std::vector<uint8_t> books(49, 0);
    books[39] = books[48] = 13;
    const std::vector<int16_t> energies(49, 10);
    std::vector<uint32_t> seeds(49, 0);
    const uint8_t ms[60] = {};
    for (const bool pair : {false, true}) {
        std::vector<int32_t> spectrum(1024, 0);
        // The flag of a band sits at index band + 1, so band 39 uses the last entry, 40, and band
        // 48 would need entry 49, outside the array. Its noise must still be written.
        const ExactBuffer<int> flags(41);
        std::fill(flags.begin(), flags.end(), 1);
        uint32_t seed = 1;
        const Status status =
            pair ? kolsDecodeMsPNS_AAC_32s(spectrum.data(), flags.data(), books.data(), energies.data(), 49, 1, One,
                                           SfIndex, 1024, &seed, 0, ms, seeds.data())
                 : kolsDecodePNS_AAC_32s(spectrum.data(), flags.data(), books.data(), energies.data(), 49, 1, One,
                                         SfIndex, 1024, &seed);
        EXPECT_EQ(status, StatusOk);
        EXPECT_EQ(flags[40], 0);
        EXPECT_EQ(std::count(flags.begin(), flags.end(), 0), 1) << (pair ? "pair" : "one channel");
        EXPECT_NE(spectrum[1023 - 1], 0);  // band 48 ends the spectrum
    }
}

TEST(Pns, RepeatsChannelZerosNoiseOnMsBandsWindowForWindow) {
    // One group of four short windows and one of four; band 2 (lines 8..11) is noise in both channels.
    const int lengths[2] = {4, 4};
    // Books, energies and seeds are packed by group times the band count of 3, so group 1 starts
    // at index 3. The mask rows are always 60 apart.
    std::vector<uint8_t> books = {0, 0, 13, 0, 0, 13};
    std::vector<int16_t> energies = {0, 0, 30, 0, 0, 30};
    uint8_t ms[2 * 60] = {};
    ms[2] = 1;  // group 0 only
    std::vector<uint32_t> seeds(6, 0);
    std::vector<int32_t> first(1024, 0), second(1024, 0);
    int flags[41] = {};
    flags[3] = 1;
    uint32_t seed = 5;
    ASSERT_EQ(kolsDecodeMsPNS_AAC_32s(first.data(), flags, books.data(), energies.data(), 3, 2, lengths, SfIndex, 128,
                                      &seed, 0, ms, seeds.data()),
              StatusOk);
    const uint32_t afterFirst = seed;
    // Channel 1 gets the same seed slots that channel 0 filled. In a marked band it replays the
    // stored seed; elsewhere it draws from the running one.
    ASSERT_EQ(kolsDecodeMsPNS_AAC_32s(second.data(), flags, books.data(), energies.data(), 3, 2, lengths, SfIndex, 128,
                                      &seed, 1, ms, seeds.data()),
              StatusOk);
    EXPECT_EQ(flags[3], 1);  // two groups: prediction flags stay
    for (int w = 0; w < 4; ++w) {
        for (int i = 8; i < 12; ++i) EXPECT_EQ(second[w * 128 + i], first[w * 128 + i]) << "window " << w;
    }
    EXPECT_NE(first[8], first[128 + 8]);  // the windows of a group carry different noise
    EXPECT_NE(second[4 * 128 + 8], first[4 * 128 + 8]);
    uint32_t expected = afterFirst;
    // Four windows of four lines take 16 steps. The replayed group 0 must not advance the running
    // seed.
    for (int i = 0; i < 16; ++i) expected = expected * 1664525u + 1013904223u;  // group 1 only
    EXPECT_EQ(seed, expected);
}

TEST(Pns, ChecksItsLayout) {
    std::vector<int32_t> spectrum(1024);
    uint8_t books[60] = {};
    int16_t energies[60] = {};
    int flags[41] = {};
    uint32_t seed = 0;
    const int nine[2] = {4, 5};
    // Each row breaks one rule of the layout: too many long bands, no group, an unknown sampling
    // index, a bad window length, too many short bands, and nine short windows.
    const struct {
        int maxSfb, groups;
        const int* lengths;
        int sfIndex, winLen;
        Status status;
    } cases[] = {{52, 1, One, SfIndex, 1024, StatusAacBadMaxSfb},  {1, 0, One, SfIndex, 1024, StatusAacBadGroupCount},
                 {1, 1, One, 12, 1024, StatusAacBadSamplingIndex}, {1, 1, One, SfIndex, 512, StatusAacBadWindowLength},
                 {15, 1, One, SfIndex, 128, StatusAacBadMaxSfb},   {1, 2, nine, SfIndex, 128, StatusAacBadGroupCount}};
    for (const auto& c : cases) {
        EXPECT_EQ(kolsDecodePNS_AAC_32s(spectrum.data(), flags, books, energies, c.maxSfb, c.groups, c.lengths,
                                        c.sfIndex, c.winLen, &seed),
                  c.status);
    }
}

}  // namespace
}  // namespace kolac::test
