/*
 * Checks the AAC long-term prediction functions against plain integer models written out in the
 * tests. The history they work on is 3072 samples: two frames of 1024 finished output samples,
 * older first, then the 1024 samples of overlap that wait for the next frame. Prediction reads
 * this history at a lag, reconstruction adds a predicted spectrum to a decoded one where flags
 * allow it, and the update moves the history on by one frame. The update is compared with
 * kolsMDCTInv_AAC_32s16s, run beside it on the same spectra with an overlap buffer of its own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "kolac/aac.h"
#include "support/buffers.h"
#include "support/signals.h"

namespace kolac::test {
namespace {

using Samples = std::vector<int32_t>;

// Puts zero at index count / 2 and a different value at every other index, so a read from a
// shifted position changes the result. With count 3072 and step 1001 the values run from -1536 *
// 1001 to 1535 * 1001, well inside 32 bits.
Samples ramp(int count, int32_t step) {
    Samples x(count);
    for (int i = 0; i < count; ++i) x[i] = (i - count / 2) * step;
    return x;
}

// The coefficient has 14 fractional bits: 22438 stands for about 1.37 and -9352 for about -0.57.
// The product needs 64 bits, and the arithmetic shift rounds down, also for negative products; the
// exact comparisons below depend on that rounding.
int32_t times(int32_t s, int16_t coef) { return static_cast<int32_t>((int64_t{s} * coef) >> 14); }

LtpSideInfo_AAC sideInfo(int lag, int16_t coef) {
    LtpSideInfo_AAC ltp{};
    ltp.ltpDataPresent = 1;
    ltp.ltpLag = lag;
    ltp.ltpCoef = coef;
    return ltp;
}

TEST(LongTermPrediction, PredictsFromTheHistoryAtTheLagAndZeroesWhatLiesBeyond) {
    const Samples history = ramp(3072, 1001);
    for (const int lag : {0, 500, 1024, 2000, 2048}) {
        for (const int16_t coef : {int16_t{22438}, int16_t{-9352}}) {
            const auto ltp = sideInfo(lag, coef);
            ExactBuffer<int32_t> predicted(2048);
            ASSERT_EQ(kolsLongTermPredict_AAC_32s(history.data(), predicted.data(), &ltp, 0), StatusOk);
            for (int i = 0; i < 2048; ++i) {
                // Prediction starts lag samples before index 2048. Lag 2048 starts at history[0];
                // lag 500 starts at 1548 and runs out after 1524 samples, from where zeros are
                // expected; from lag 1024 on the history covers all 2048.
                const int source = 2048 - lag + i;
                ASSERT_EQ(predicted[i], source < 3072 ? times(history[source], coef) : 0) << lag << ", " << i;
            }
        }
    }
}

TEST(LongTermPrediction, PredictsTheUsedShortWindowsOnly) {
    const Samples history = ramp(3072, -777);
    auto ltp = sideInfo(100, 13320);
    const int lags[8] = {-15, 0, 0, 0, 0, 300, 0, 2816};
    const int used[8] = {1, 0, 1, 0, 0, 1, 0, 1};
    // An unused window gets a lag of 99999, far outside the accepted range, so the call succeeds
    // only if the lags of used windows alone are judged.
    for (int w = 0; w < 8; ++w) ltp.shortUsed[w] = used[w], ltp.shortLag[w] = used[w] != 0 ? lags[w] : 99999;
    ltp.shortLag[2] = -256;
    Samples predicted(2048, 5);
    ASSERT_EQ(kolsLongTermPredict_AAC_32s(history.data(), predicted.data(), &ltp, 2), StatusOk);
    for (int w = 0; w < 8; ++w) {
        for (int i = 0; i < 256; ++i) {
            const int lag = ltp.shortLag[w];
            // Every short window counts back from index 2816, whatever its number. Lag 2816 reads
            // from history[0]; lag -15 reads from 2831 and has 241 samples left before the zeros;
            // lag -256 starts at 3072 and gives zeros throughout. Unused windows keep the 5
            // written beforehand.
            const int32_t expected = used[w] == 0                 ? 5
                                     : i < 256 + std::min(lag, 0) ? times(history[2816 - lag + i], 13320)
                                                                  : 0;
            ASSERT_EQ(predicted[256 * w + i], expected) << "window " << w << ", sample " << i;
        }
    }
}

TEST(LongTermPrediction, RefusesLagsThatReachOutsideTheHistory) {
    const Samples history(3072, 1);
    Samples predicted(2048, 7);
    for (const int lag : {-1, 2049}) {
        const auto ltp = sideInfo(lag, 16137);
        EXPECT_EQ(kolsLongTermPredict_AAC_32s(history.data(), predicted.data(), &ltp, 1), StatusBadArgument) << lag;
    }
    // One step outside the short range -256..2816. The long lag stays at a valid 0, so the refusal
    // can come only from window 3.
    for (const int lag : {-257, 2817}) {
        auto ltp = sideInfo(0, 16137);
        ltp.shortUsed[3] = 1;
        ltp.shortLag[3] = lag;
        EXPECT_EQ(kolsLongTermPredict_AAC_32s(history.data(), predicted.data(), &ltp, 2), StatusBadArgument) << lag;
    }
    // The refused calls must not have written a single sample.
    EXPECT_EQ(predicted, Samples(2048, 7));
    const auto ltp = sideInfo(0, 0);
    EXPECT_EQ(kolsLongTermPredict_AAC_32s(history.data(), predicted.data(), &ltp, 4), StatusAacBadWindowSequence);
    EXPECT_EQ(kolsLongTermPredict_AAC_32s(history.data(), predicted.data(), nullptr, 0), StatusNullPointer);
}

TEST(LongTermPrediction, ReconstructsTheFlaggedBandsOrWindowsOnly) {
    const Samples predicted = ramp(1024, 3);
    const Samples decoded = ramp(1024, -5);
    // 48 kHz: long band 2 is lines 8..11 and band 39 640..671; short bands 0..7 end at line 44 of a window.
    LtpSideInfo_AAC ltp{};
    ltp.longUsed[0] = 1;  // ltp_data_present, never a band's flag
    ltp.longUsed[1 + 2] = ltp.longUsed[1 + 39] = 1;
    Samples spectrum(decoded);
    ASSERT_EQ(kolsLongTermReconstruct_AAC_32s(predicted.data(), spectrum.data(), ltp.longUsed, 0, 3), StatusOk);
    for (int i = 0; i < 1024; ++i) {
        const bool inBand = (i >= 8 && i < 12) || (i >= 640 && i < 672);
        ASSERT_EQ(spectrum[i], decoded[i] + (inBand ? predicted[i] : 0)) << i;
    }
    ltp.shortUsed[1] = ltp.shortUsed[6] = 1;
    spectrum = decoded;
    ASSERT_EQ(kolsLongTermReconstruct_AAC_32s(predicted.data(), spectrum.data(), ltp.shortUsed, 2, 3), StatusOk);
    for (int i = 0; i < 1024; ++i) {
        const bool inBand = (i / 128 == 1 || i / 128 == 6) && i % 128 < 44;
        ASSERT_EQ(spectrum[i], decoded[i] + (inBand ? predicted[i] : 0)) << i;
    }
    EXPECT_EQ(kolsLongTermReconstruct_AAC_32s(predicted.data(), spectrum.data(), ltp.shortUsed, 2, 12),
              StatusAacBadSamplingIndex);
    EXPECT_EQ(kolsLongTermReconstruct_AAC_32s(predicted.data(), spectrum.data(), nullptr, 2, 3), StatusNullPointer);
}

// The update keeps what the decoder's synthesis outputs, before its final shift: the same windows, the same
// block shapes and the same overlap.
TEST(LongTermPrediction, UpdateKeepsTheDecodersOwnOutputAcrossEverySequenceChange) {
    // Pairs of window sequence and shape, ordered so that short blocks are entered through
    // sequence 1 and left through sequence 3.
    const int frames[][2] = {{0, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}, {0, 1}, {1, 0}, {2, 1}, {3, 1}};
    Samples history(3072), overlap(1024), work(6144);
    int prevShape = 0;
    for (int f = 0; f < 9; ++f) {
        const auto [sequence, shape] = frames[f];
        const Samples spectrum = noise<int32_t>(1024, 4e5, f);
        const Samples before(history);
        // The inverse works on its own copy, so the update is sure to see the same coefficients.
        Samples copy(spectrum);
        std::vector<int16_t> pcm(1024);
        ASSERT_EQ(kolsMDCTInv_AAC_32s16s(copy.data(), pcm.data(), overlap.data(), sequence, shape, prevShape, 1),
                  StatusOk);
        ASSERT_EQ(kolsLtpUpdate_AAC_32s(spectrum.data(), history.data(), sequence, shape, prevShape, work.data()),
                  StatusOk);
        EXPECT_TRUE(std::equal(history.begin(), history.begin() + 1024, before.begin() + 1024)) << "frame " << f;
        // History keeps three more fractional bits than PCM, and the rounding is add 4, shift by
        // 3. There is no clamp here, so the match also needs output that fits 16 bits.
        for (int i = 0; i < 1024; ++i) ASSERT_EQ((history[1024 + i] + 4) >> 3, pcm[i]) << "frame " << f << ", " << i;
        EXPECT_EQ(Samples(history.begin() + 2048, history.end()), overlap) << "frame " << f;
        // The eight short windows end 576 samples into the overlap (448 + 9 * 128 - 1024), which
        // leaves 448 zeros.
        if (sequence == 2) {
            EXPECT_EQ(Samples(history.begin() + 2624, history.end()), Samples(448));
        }
        prevShape = shape;
    }
}

TEST(LongTermPrediction, UpdateSaturatesTheOverlapSum) {
    const Samples spectrum = noise<int32_t>(1024, 4e6, 3);
    Samples work(6144), fromSilence(3072);
    // Starting from a zero history, the new output is the windowed first half of the block alone.
    // That is the term added to the pending overlap below.
    ASSERT_EQ(kolsLtpUpdate_AAC_32s(spectrum.data(), fromSilence.data(), 0, 1, 1, work.data()), StatusOk);
    for (const int32_t pending : {INT32_MAX, INT32_MIN}) {
        Samples history(3072, pending);
        ASSERT_EQ(kolsLtpUpdate_AAC_32s(spectrum.data(), history.data(), 0, 1, 1, work.data()), StatusOk);
        for (int i = 1024; i < 2048; ++i) {
            // The model adds in 64 bits and then clamps: with INT32_MAX pending, a positive sample
            // leaves INT32_MAX and a negative one lowers it.
            ASSERT_EQ(history[i], std::clamp<int64_t>(int64_t{pending} + fromSilence[i], INT32_MIN, INT32_MAX)) << i;
        }
    }
    EXPECT_EQ(kolsLtpUpdate_AAC_32s(spectrum.data(), work.data(), 0, 2, 0, work.data()), StatusAacBadWindowShape);
    EXPECT_EQ(kolsLtpUpdate_AAC_32s(spectrum.data(), work.data(), -1, 0, 0, work.data()), StatusAacBadWindowSequence);
    EXPECT_EQ(kolsLtpUpdate_AAC_32s(spectrum.data(), work.data(), 0, 0, 0, nullptr), StatusNullPointer);
}

}  // namespace
}  // namespace kolac::test
