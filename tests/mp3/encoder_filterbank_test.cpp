/*
 * Tests the encoder's polyphase analysis filter and forward MDCT against reference models written
 * out in plain arithmetic. The double-precision models follow the formulas and allow a small
 * error, while an integer model of the analysis filter and a table of digests demand equality to
 * the bit. The MDCT carries state between calls: the caller's buffer holds the previous granule's
 * subband samples, so granules must be fed in order. The last test chains analysis, forward MDCT,
 * inverse MDCT and synthesis, and compares the result with the delayed input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kolac/mp3.h"
#include "mp3/filterbank/alias_coefficients.h"
#include "mp3/tables.h"
#include "support/buffers.h"
#include "support/signals.h"

namespace kolac::test {
namespace {

using namespace kolac::mp3;
constexpr double Pi = std::numbers::pi;

// The analysis filter of the standard on x / 32768 with the printed window, times 2^24.
std::vector<double> analysisByDefinition(const int16_t* window) {
    // The window is indexed backwards, so the newest sample is the last of the 512. The eight
    // products 64 apart fold into y first, which leaves a 32 by 64 cosine matrix. The result stays
    // unrounded.
    std::vector<double> y(64), s(32);
    for (int k = 0; k < 64; ++k) {
        for (int j = 0; j < 8; ++j) y[k] += AnalysisWindowPrinted_MP3[k + 64 * j] * window[511 - k - 64 * j] / 32768.0;
    }
    for (int i = 0; i < 32; ++i) {
        for (int k = 0; k < 64; ++k) s[i] += std::cos((2 * i + 1) * (k - 16) * Pi / 64) * y[k];
        s[i] *= 0x1p24;
    }
    return s;
}

// The window in Q30, halves away from zero, from the nine printed decimals that the float table recovers.
int64_t windowQ30(int i) {
    // Going through whole billionths keeps the rest in integers. Division truncates toward zero,
    // so adding half with the sign of the value rounds halves outward: -15259 billionths scale to
    // -16384.23, become -16384.73 with the half, and truncate to -16384.
    const int64_t billionths = std::llround(AnalysisWindowPrinted_MP3[i] * 1e9);
    const int64_t scaled = billionths * (int64_t{1} << 30), half = 500'000'000;
    return (scaled + (scaled < 0 ? -half : half)) / 1'000'000'000;
}

// The filter's integer steps, with the matrix summed directly in double precision: its output to the bit.
std::vector<int32_t> analysisBySteps(const int16_t* window) {
    int32_t y[64];
    for (int i = 0; i < 64; ++i) {
        int64_t sum = 0;
        for (int j = 0; j < 8; ++j) sum += windowQ30(i + 64 * j) * window[511 - i - 64 * j];
        // Q30 weights shifted down by 20 leave the samples scaled by 2^10. Adding 2^19 first
        // rounds to nearest, with halves going up for negative sums too.
        y[i] = static_cast<int32_t>((sum + (1 << 19)) >> 20);
    }
    double a[32];
    // The cosine depends on n = k - 16 and is even in n, so y[16 + n] and y[16 - n] share a term.
    // Replacing n by 64 - n flips its sign, hence the subtraction of y[80 - n]. y[48] drops out,
    // because its cosine is taken at an odd multiple of a quarter turn. That reduces 64 inputs to
    // 32.
    a[0] = y[16];
    for (int n = 1; n <= 16; ++n) a[n] = y[16 + n] + y[16 - n];
    for (int n = 17; n < 32; ++n) a[n] = y[16 + n] - y[80 - n];
    std::vector<int32_t> out(32);
    for (int i = 0; i < 32; ++i) {
        double t = 0;
        for (int n = 0; n < 32; ++n) t += a[n] * std::cos(Pi * n * (2 * i + 1) / 64);
        // Rounds twice, as bit equality needs: first to a whole number, then halving with halves
        // upward, so 5 gives 3 and -5 gives -2. The halving turns the scale of 2^10 per sample
        // step into 2^9, which is x / 32768 times 2^24.
        out[i] = (static_cast<int32_t>(std::nearbyint(t)) + 1) >> 1;
    }
    return out;
}

// Output starts at 99 so that a band left unwritten shows up. The input must hold at least 511 *
// stride + 1 samples. The status is checked with EXPECT because ASSERT cannot be used in a
// function that returns a value.
std::vector<int32_t> analyse(const std::vector<int16_t>& pcm, int stride = 1) {
    std::vector<int32_t> out(32, 99);
    EXPECT_EQ(kolsAnalysisPQMF_MP3_16s32s(pcm.data(), out.data(), stride), StatusOk);
    return out;
}

TEST(AnalysisPqmf, MatchesTheStandardsFilter) {
    const auto pcm = noise<int16_t>(512, 32767, 11);
    EXPECT_LT(maxError(analyse(pcm), analysisByDefinition(pcm.data())), 4);

    EXPECT_EQ(analyse(std::vector<int16_t>(512)), std::vector<int32_t>(32));
    const auto full = analyse(std::vector<int16_t>(512, 32767));
    // A constant input belongs in band 0 alone. 32767 * 512 is 16776704, so the expected value
    // shows a passband gain a little above one, and the other bands keep only a small residue.
    EXPECT_EQ(full[0], 16777244);
    EXPECT_EQ(full[1], -76);
    for (int i = 1; i < 32; ++i) EXPECT_LT(std::abs(full[i]), 100) << i;

    // The samples of zero weight, and the other channel of a pair, change nothing.
    auto changed = pcm;
    // These positions are window[463 - 64 * j], which feed y[48], the one folded sum whose cosine
    // is zero in every band.
    for (int k = 0; k < 8; ++k) changed[15 + 64 * k] = -32768;
    EXPECT_EQ(analyse(changed), analyse(pcm));
    std::vector<int16_t> pair(1024, 12345);
    for (int n = 0; n < 512; ++n) pair[2 * n] = pcm[n];
    EXPECT_EQ(analyse(pair, 2), analyse(pcm));

    int32_t out[32];
    EXPECT_EQ(kolsAnalysisPQMF_MP3_16s32s(pcm.data(), out, 0), StatusBadArgument);
    EXPECT_EQ(kolsAnalysisPQMF_MP3_16s32s(pcm.data(), out, 3), StatusBadArgument);
    // The stride is bad here as well, so this also fixes the precedence: a null pointer is
    // reported before a bad stride.
    EXPECT_EQ(kolsAnalysisPQMF_MP3_16s32s(nullptr, out, 0), StatusNullPointer);
}

TEST(AnalysisPqmf, FollowsItsIntegerStepsToTheBit) {
    // Sixteen windows of loud noise, a quiet one, and a full-scale square wave, which drives the sums furthest.
    std::vector<int16_t> square(512);
    for (int n = 0; n < 512; ++n) square[n] = n % 48 < 24 ? 32767 : -32768;
    // Sixteen windows that advance by 32 samples: the last starts at 480 and ends at 992, the
    // length of the noise.
    const auto loud = noise<int16_t>(512 + 15 * 32, 32767, 5);
    for (int w = 0; w < 16; ++w) {
        const int16_t* window = loud.data() + 32 * w;
        EXPECT_EQ(analyse({window, window + 512}), analysisBySteps(window)) << "window " << w;
    }
    for (const auto& pcm : {noise<int16_t>(512, 300, 6), square}) {
        EXPECT_EQ(analyse(pcm), analysisBySteps(pcm.data()));
        // Either channel of a pair, whose last sample lies just before a page that may not be read.
        for (int channel = 0; channel < 2; ++channel) {
            auto pair = noise<int16_t>(1024, 32767, 7);
            for (int n = 0; n < 512; ++n) pair[2 * n + channel] = pcm[n];
            // Channel 0 ends at index 1022 and channel 1 at 1023, so the copy is 1023 or 1024
            // samples long. A read of even one sample past the channel's last would touch the
            // guarded page.
            const GuardedBytes guarded({reinterpret_cast<const uint8_t*>(pair.data()), 2 * (1023 + size_t(channel))});
            int32_t out[32];
            ASSERT_EQ(kolsAnalysisPQMF_MP3_16s32s(reinterpret_cast<int16_t*>(guarded.data()) + channel, out, 2),
                      StatusOk);
            EXPECT_EQ(std::vector<int32_t>(out, out + 32), analysisBySteps(pcm.data())) << "channel " << channel;
        }
    }
}

// Type 1 rises over 18 samples, holds 1 for six, falls over six with the short window's slope and
// ends in six zeros. Type 3 is its mirror image, n against 35 - n. Type 2 has no case of its own:
// the caller applies the short sine directly, or passes 0 for the long subbands of a mixed block.
double windowValue(int blockType, int n) {
    const double normal = std::sin(Pi * (n + 0.5) / 36);
    switch (blockType) {
        case 1: return n < 18 ? normal : n < 24 ? 1 : n < 30 ? std::sin(Pi * (n - 18 + 0.5) / 12) : 0;
        case 3: return n < 6 ? 0 : n < 12 ? std::sin(Pi * (n - 6 + 0.5) / 12) : n < 18 ? 1 : normal;
        default: return normal;
    }
}

// The hybrid stage by its formulas: lines in frequency order per subband (window-major for short subbands).
std::vector<double> mdctByDefinition(const std::vector<int32_t>& previous, const std::vector<int32_t>& current,
                                     int blockType, bool mixed) {
    std::vector<double> lines(576);
    for (int sb = 0; sb < 32; ++sb) {
        double x[36];
        for (int t = 0; t < 18; ++t) {
            // Samples are stored as 18 time slots of 32 subbands. The transform spans 36 slots,
            // half from the granule before, which is why the function under test needs a buffer.
            x[t] = previous[32 * t + sb];
            x[18 + t] = current[32 * t + sb];
        }
        // Odd subbands come out of the polyphase filter with their spectrum reversed, and negating
        // every other sample turns it back. One loop serves both granules, since 18 is even and
        // the parity of the slot carries over.
        for (int n = 1; n < 36 && sb % 2 == 1; n += 2) x[n] = -x[n];
        if (blockType != 2 || (mixed && sb < 2)) {
            const int type = blockType == 2 ? 0 : blockType;
            for (int k = 0; k < 18; ++k) {
                for (int n = 0; n < 36; ++n) {
                    lines[18 * sb + k] +=
                        4.0 / 9 * windowValue(type, n) * x[n] * std::cos(Pi / 72 * (2 * n + 19) * (2 * k + 1));
                }
            }
        } else {
            // The three short windows of 12 start at 6, 12 and 18, so they overlap by half and
            // leave the first and last six samples unused. The scale is 16 over the window length
            // in both branches: 16 / 36 for long blocks, 16 / 12 here.
            for (int w = 0; w < 3; ++w) {
                for (int k = 0; k < 6; ++k) {
                    for (int n = 0; n < 12; ++n) {
                        lines[18 * sb + 6 * w + k] += 4.0 / 3 * std::sin(Pi * (n + 0.5) / 12) * x[6 + 6 * w + n] *
                                                      std::cos(Pi / 24 * (2 * n + 7) * (2 * k + 1));
                    }
                }
            }
        }
    }
    const int boundaries = blockType != 2 ? 31 : mixed ? 1 : 0;
    for (int sb = 0; sb < boundaries; ++sb) {
        for (int i = 0; i < 8; ++i) {
            const double u = lines[18 * sb + 17 - i], d = lines[18 * sb + 18 + i];
            lines[18 * sb + 17 - i] = u * AliasCs_MP3[i] + d * AliasCa_MP3[i];
            lines[18 * sb + 18 + i] = d * AliasCs_MP3[i] - u * AliasCa_MP3[i];
        }
    }
    if (blockType != 2) return lines;
    // Short band b of window w in stream order, from 3 start + w width; a mixed block keeps lines 0..35.
    std::vector<double> ordered = lines;
    const int16_t* bounds = SfbTableShort_MP3[3];
    for (int b = mixed ? 3 : 0; b < 13; ++b) {
        const int start = bounds[b], width = bounds[b + 1] - start;
        for (int w = 0; w < 3; ++w) {
            for (int j = start; j < start + width; ++j)
                ordered[3 * start + w * width + j - start] = lines[18 * (j / 6) + 6 * w + j % 6];
        }
    }
    return ordered;
}

// Fields left at zero matter too: samplingFreq 0 with id 1 selects the rate whose short bands are
// row 3 of SfbTableShort_MP3, the row the reference and the round trip use.
FrameHeader_MP3 header44() {
    FrameHeader_MP3 h{};
    h.id = 1;
    h.layer = 1;
    return h;
}

TEST(ForwardMdct, MatchesItsDefinitionForEveryBlock) {
    const auto h = header44();
    for (const auto& [blockType, mixed] : {std::pair{0, 0}, {1, 0}, {2, 0}, {3, 0}, {2, 1}}) {
        const auto previous = noise<int32_t>(576, 1 << 24, 3), current = noise<int32_t>(576, 1 << 24, 4);
        auto buffer = previous;
        std::vector<int32_t> lines(576);
        ASSERT_EQ(kolsMDCTFwd_MP3_32s(current.data(), lines.data(), blockType, mixed, &h, buffer.data()), StatusOk);
        EXPECT_LT(maxError(lines, mdctByDefinition(previous, current, blockType, mixed != 0)), 8)
            << "block type " << blockType << (mixed ? ", mixed" : "");
        // The buffer must end up holding the raw input, without the sign changes or the windowing,
        // because the next granule may have another block type.
        EXPECT_EQ(buffer, current);
    }
}

// The lines of every block type over a few granules, as a digest. The factorization of the long transform is
// free, so no formula fixes its roundings: the values are those of the transform as it stood before it went
// over vector lanes, and any change of a line shows.
TEST(ForwardMdct, KeepsItsLinesToTheBit) {
    const auto h = header44();
    const struct {
        int blockType, mixed;
        uint64_t digest;
    } cases[] = {{0, 0, 16719873209886152579u},
                 {1, 0, 12884396456259403523u},
                 {2, 0, 5739604064413475949u},
                 {3, 0, 15451703316990971476u},
                 {2, 1, 4427618077849065408u}};
    for (const auto& [blockType, mixed, digest] : cases) {
        std::vector<int32_t> buffer(576), lines(576);
        // An FNV-1a hash that takes a whole 32-bit line per step, so the order of the lines counts
        // as well as their values. The buffer lives across the four granules, which brings the
        // overlap into the digest, and the last granule is about four times as loud.
        uint64_t hash = 14695981039346656037u;
        for (uint32_t g = 0; g < 4; ++g) {
            const auto current = noise<int32_t>(576, g == 3 ? (1 << 26) - 1 : 1 << 24, 10 + g);
            ASSERT_EQ(kolsMDCTFwd_MP3_32s(current.data(), lines.data(), blockType, mixed, &h, buffer.data()), StatusOk);
            for (const int32_t line : lines) hash = (hash ^ static_cast<uint32_t>(line)) * 1099511628211u;
        }
        EXPECT_EQ(hash, digest) << "block type " << blockType << (mixed ? ", mixed" : "");
    }
}

TEST(ForwardMdct, ASampleReachesTwoGranulesOnly) {
    const auto h = header44();
    std::vector<int32_t> buffer(576), lines(576);
    std::vector<std::vector<int32_t>> granules(4, std::vector<int32_t>(576));
    // One impulse in time slot 7 of subband 5. It shows in its own granule as the second half of
    // the transform, in the next through the buffer, and must be gone after that.
    granules[1][32 * 7 + 5] = 1 << 24;
    std::vector<bool> touched;
    for (const auto& granule : granules) {
        ASSERT_EQ(kolsMDCTFwd_MP3_32s(granule.data(), lines.data(), 0, 0, &h, buffer.data()), StatusOk);
        touched.push_back(lines != std::vector<int32_t>(576));
    }
    EXPECT_EQ(touched, (std::vector<bool>{false, true, true, false}));
}

TEST(ForwardMdct, RefusesWhatItCannotTransform) {
    auto h = header44();
    std::vector<int32_t> src(576), dst(576, 7), buffer(576);
    EXPECT_EQ(kolsMDCTFwd_MP3_32s(src.data(), dst.data(), 4, 0, &h, buffer.data()), StatusBadArgument);
    EXPECT_EQ(kolsMDCTFwd_MP3_32s(src.data(), dst.data(), -1, 0, &h, buffer.data()), StatusBadArgument);
    // The sampling rate only matters for the short bands' reordering, so the same bad header is
    // refused for block type 2 and accepted for type 0.
    h.samplingFreq = 3;
    EXPECT_EQ(kolsMDCTFwd_MP3_32s(src.data(), dst.data(), 2, 0, &h, buffer.data()), StatusMp3BadFrameHeader);
    EXPECT_EQ(kolsMDCTFwd_MP3_32s(src.data(), dst.data(), 0, 0, &h, buffer.data()), StatusOk);
    EXPECT_EQ(kolsMDCTFwd_MP3_32s(src.data(), dst.data(), 0, 0, &h, nullptr), StatusNullPointer);
}

// The encoder's filter banks and the decoder's, in a row, return the signal 1057 samples later.
TEST(HybridFilterBank, AnalysisAndSynthesisReturnTheSignal) {
    const auto h = header44();
    const auto signal = noise<int16_t>(576 * 12, 20000, 9);
    // The 480 leading zeros make the first window end with the signal's first 32 samples. The
    // trailing zeros cover the reads of all 15 granules, which reach index 9119 of 9440.
    std::vector<int16_t> padded(480 + signal.size() + 2048);
    std::copy(signal.begin(), signal.end(), padded.begin() + 480);
    // These buffers and the two counters below are the state of both directions. They must outlive
    // the loop and see the granules in order, or the overlapping halves would not cancel.
    std::vector<int32_t> fwdBuffer(576), invBuffer(576), history(512);
    int previousCount = 0, position = 0;
    std::vector<int16_t> out;
    // Type 1 leads into each run of short blocks and type 3 leads out, so that the overlapping
    // window halves of neighbouring granules match.
    for (const int blockType : {0, 0, 1, 2, 2, 3, 0, 0, 1, 2, 3, 0, 0, 0, 0}) {
        // Each pass appends 18 * 32 samples, so the output length gives the granule's index.
        const size_t g = out.size() / 576;
        std::vector<int32_t> subbands(576), lines(576), back(576);
        for (int t = 0; t < 18; ++t) {
            ASSERT_EQ(kolsAnalysisPQMF_MP3_16s32s(&padded[576 * g + 32 * t], &subbands[32 * t], 1), StatusOk);
        }
        ASSERT_EQ(kolsMDCTFwd_MP3_32s(subbands.data(), lines.data(), blockType, 0, &h, fwdBuffer.data()), StatusOk);
        // The decoder takes short blocks window by window within each subband.
        if (blockType == 2) {
            std::vector<int32_t> windows(576);
            // Undoes the stream order band by band, with the mapping of mdctByDefinition read the
            // other way.
            for (int b = 0; b < 13; ++b) {
                const int start = SfbTableShort_MP3[3][b], width = SfbTableShort_MP3[3][b + 1] - start;
                for (int w = 0; w < 3; ++w) {
                    for (int j = start; j < start + width; ++j)
                        windows[18 * (j / 6) + 6 * w + j % 6] = lines[3 * start + w * width + j - start];
                }
            }
            lines = windows;
        }
        ASSERT_EQ(kolsMDCTInv_MP3_32s(lines.data(), back.data(), invBuffer.data(), 576, &previousCount, blockType, 0),
                  StatusOk);
        for (int t = 0; t < 18; ++t) {
            int16_t pcm[32];
            ASSERT_EQ(kolsSynthPQMF_MP3_32s16s(&back[32 * t], pcm, history.data(), &position, 1), StatusOk);
            out.insert(out.end(), pcm, pcm + 32);
        }
    }
    // The 15 granules give 8640 samples, and dropping the delay leaves 7583 to compare: the whole
    // signal of 6912 and some of the silence after it.
    const std::vector<int16_t> expected(padded.begin() + 480,
                                        padded.begin() + 480 + static_cast<ptrdiff_t>(out.size() - 1057));
    const std::vector<int16_t> actual(out.begin() + 1057, out.end());
    EXPECT_LT(maxError(actual, expected), 8);
}

}  // namespace
}  // namespace kolac::test
