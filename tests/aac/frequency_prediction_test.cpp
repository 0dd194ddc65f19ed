/*
 * Tests the adaptive prediction of spectral lines from frame to frame: the encoder's residual, the
 * decoder's reconstruction, the resets, and the handling of arguments and memory. Every line has
 * its own predictor, which learns from the reconstructed values, so encoder and decoder stay
 * together only if they see the same frames in the same order. A scalar predictor serves as the
 * bit-exact reference for the decoder. The resets are observed from outside, through the lines
 * that the encoder then passes on unchanged.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "kolac/aac.h"
#include "support/buffers.h"
#include "support/companion.h"
#include "support/signals.h"

namespace kolac::test {
namespace {

using Lines = std::vector<float>;

// One line's predictor as the standard's decoder describes it, step by step in single precision.
struct LinePredictor {
    // With v0 and v1 at 1, reciprocalTimes yields 0, so a fresh predictor predicts 0 until its
    // energies reach 2.
    float c0 = 0, c1 = 0, v0 = 1, v1 = 1, r0 = 0, r1 = 0;

    // Keeps the sign, the exponent and the top seven mantissa bits; the magnitude can only shrink.
    static float cut(float f) { return std::bit_cast<float>(std::bit_cast<uint32_t>(f) & 0xFFFF0000u); }
    // Adds half of the last kept place to the bits first, so a half goes away from zero. A carry
    // may run into the exponent, which is still right: the largest float below 2 becomes 2.
    static float round(float f) { return std::bit_cast<float>((std::bit_cast<uint32_t>(f) + 0x8000u) & 0xFFFF0000u); }

    // a / v from the top seven mantissa bits and the exponent; 0 below 2.
    static float reciprocalTimes(float c, float v) {
        // For v = 3 the exponent field is 128 and m is 64: 0.953125 / 1.5 is rounded to
        // 0.63671875, and the factor 2^-1 makes the result c * 0.318359375. An exponent field of
        // 255, infinity or NaN, gives the factor 0, as do values below 2.
        const uint32_t bits = std::bit_cast<uint32_t>(v);
        const int e = static_cast<int>(bits >> 23 & 255);
        const int m = static_cast<int>(bits >> 16 & 127);
        const float mantissa = round(0.953125f / (1.0f + static_cast<float>(m) / 128.0f));
        return (c * mantissa) * (e >= 128 && e <= 254 ? std::ldexp(1.0f, 127 - e) : 0.0f);
    }

    // The sum of both stages is rounded once; the decoder adds it to the transmitted residual.
    float prediction() const { return round(reciprocalTimes(c0, v0) * r0 + reciprocalTimes(c1, v1) * r1); }

    void update(float x) {
        // The coefficient must come from c0 and v0 before they change, since it has to be the one
        // that the prediction used.
        const float k1 = reciprocalTimes(c0, v0);
        // What the first stage leaves unpredicted is the input of the second stage.
        const float e1 = x - k1 * r0;
        const float a = 0.90625f, b = 0.953125f;
        // Computed ahead because the correlations and energies below still need the old r0 and r1.
        const float newR1 = b * (r0 - k1 * x);
        c0 = cut(a * c0 + r0 * x), c1 = cut(a * c1 + r1 * e1);
        v0 = cut(0.5f * (r0 * r0 + x * x) + a * v0), v1 = cut(0.5f * (r1 * r1 + e1 * e1) + a * v1);
        // The delayed values are replaced last, and both are cut like the rest of the state;
        // skipping one cut would break the match in bits.
        r1 = cut(newR1), r0 = cut(b * x);
    }
};

// Owns the memory in which the predictor state is built; the state pointer must not be used after
// this object is gone. The checks are EXPECT because a constructor cannot use the returning ASSERT
// macros.
struct State {
    explicit State(int len) {
        int size = 0;
        EXPECT_EQ(kolsFDPGetSize_32f(len, &size), StatusOk);
        memory = std::make_unique<ExactBuffer<uint8_t>>(static_cast<size_t>(size), 4);
        EXPECT_EQ(kolsFDPInit_32f(&state, len, memory->data()), StatusOk);
    }
    std::unique_ptr<ExactBuffer<uint8_t>> memory;
    FDPState_32f* state = nullptr;
};

// Line k of frame f: a tone across frames, which a second-order predictor learns.
Lines toneFrame(int len, int f) {
    // For a fixed k the values obey x(f) = 2 cos(0.3) x(f-1) - x(f-2), so two past values suffice
    // to predict the next.
    Lines x(len);
    for (int k = 0; k < len; ++k) x[k] = static_cast<float>(1000 * std::cos(0.3 * f + 0.1 * k));
    return x;
}

double energy(const Lines& x) {
    double sum = 0;
    for (const float v : x) sum += double{v} * v;
    return sum;
}

TEST(FrequencyPrediction, DecoderUndoesTheEncoderAndBothLearnATone) {
    const int len = 45;
    State encoder(len), decoder(len);
    // The bands cover all 45 lines and all are in use, because the encoder takes no band flags and
    // predicts every line.
    const std::vector<int32_t> offsets = {0, 4, 8, 16, 29, 45};
    const std::vector<uint8_t> used(5, 1);
    for (int f = 0; f < 40; ++f) {
        const Lines x = toneFrame(len, f);
        const ExactBuffer<float> residual(len, 4);
        // The status reports the alignment of the buffers, yet the residual is complete, as the
        // checks that follow show.
        ASSERT_EQ(kolsFDPFwd_32f(x.data(), residual.data(), encoder.state), StatusMisalignedData);
        if (f == 0) {
            EXPECT_EQ(residual.values(), x) << "a fresh predictor predicts 0";
        }
        // The first 20 frames are left for learning. A tenth of the energy is 10 dB, well inside
        // the gain that can be expected.
        if (f >= 20) {
            // The attenuation of 0.953125 in the lattice bounds the gain on a pure tone near 15 dB.
            EXPECT_LT(energy(residual.values()), 0.1 * energy(x)) << "frame " << f;
        }
        const ExactBuffer<float> decoded(residual.values());
        ASSERT_EQ(kolsFDPInv_32f_I(decoded.data(), offsets.data(), 5, used.data(), decoder.state), StatusOk);
        // (x - p) + p rounds back to x to within an ulp or so, and the two states stay that close.
        ASSERT_LT(maxError(decoded.values(), x), 1e-3) << "frame " << f;
    }
}

TEST(FrequencyPrediction, FollowsTheStandardsStepsToTheBitAndUpdatesUnusedBands) {
    const int len = 37;  // lanes and a tail
    State state(len);
    std::vector<LinePredictor> reference(len);
    // The band edges are no multiples of the lane count, so bands begin and end within vectors.
    const std::vector<int32_t> offsets = {0, 3, 11, 20, 37};
    for (int f = 0; f < 30; ++f) {
        // Bands 0 and 2 are in use throughout, band 1 in odd frames and band 3 in every third, so
        // bands switch between predicted and plain while their predictors keep running.
        const std::vector<uint8_t> used = {1, static_cast<uint8_t>(f % 2), 1, static_cast<uint8_t>(f % 3 == 0)};
        // The noise level runs from 1 to 2048 and then starts over, which takes the energies
        // through many exponents.
        Lines x = noise(len, std::ldexp(1.0, f % 12), f);
        for (int k = 0; k < len; ++k) x[k] += toneFrame(len, f)[k];
        Lines expected(x);
        for (int b = 0; b < 4; ++b) {
            for (int k = offsets[b]; k < offsets[b + 1]; ++k) {
                // The prediction must be added before the update, as the predictor learns from the
                // reconstructed line. In an unused band the line as transmitted is already that
                // value.
                if (used[b] != 0) expected[k] += reference[k].prediction();
                reference[k].update(expected[k]);
            }
        }
        const ExactBuffer<float> lines(x);
        ASSERT_EQ(kolsFDPInv_32f_I(lines.data(), offsets.data(), 4, used.data(), state.state), StatusOk);
        ASSERT_EQ(lines.values(), expected) << "frame " << f;
    }
}

// After training on a tone, the lines that a reset reached predict 0 again, so the encoder passes them through.
std::vector<int> linesPassedThrough(const std::function<Status(FDPState_32f*)>& reset) {
    // Trains a state for ten frames, applies the reset, and encodes an eleventh frame.
    const int len = 100;
    State state(len);
    const ExactBuffer<float> residual(len);
    for (int f = 0; f < 10; ++f) {
        const ExactBuffer<float> x(toneFrame(len, f));
        EXPECT_EQ(kolsFDPFwd_32f(x.data(), residual.data(), state.state), StatusOk);
    }
    EXPECT_EQ(reset(state.state), StatusOk);
    const ExactBuffer<float> x(toneFrame(len, 10));
    EXPECT_EQ(kolsFDPFwd_32f(x.data(), residual.data(), state.state), StatusOk);
    std::vector<int> lines;
    for (int k = 0; k < len; ++k) {
        // Exact equality means a prediction of 0; a line that kept its training has a prediction
        // that changes it.
        if (residual[k] == x[k]) lines.push_back(k);
    }
    return lines;
}

TEST(FrequencyPrediction, ResetsTheLinesOfAGroupOfBandsOrOfAll) {
    EXPECT_EQ(linesPassedThrough([](FDPState_32f* s) { return kolsFDPResetGroup_32f(2, 30, s); }),
              (std::vector<int>{2, 32, 62, 92}));
    // A first line just past the end is accepted and resets nothing.
    EXPECT_EQ(linesPassedThrough([](FDPState_32f* s) { return kolsFDPResetGroup_32f(100, 1, s); }), std::vector<int>{});
    const std::vector<int32_t> offsets = {0, 2, 5, 96, 1000};
    const std::vector<uint8_t> flags = {0, 1, 0, 1};
    std::vector<int> expected = {2, 3, 4};
    for (int k = 96; k < 100; ++k) expected.push_back(k);  // the band beyond the state is cut at its end
    EXPECT_EQ(
        linesPassedThrough([&](FDPState_32f* s) { return kolsFDPResetSfb_32f(offsets.data(), 4, flags.data(), s); }),
        expected);
    std::vector<int> all(100);
    for (int k = 0; k < 100; ++k) all[k] = k;
    EXPECT_EQ(linesPassedThrough(kolsFDPReset_32f), all);
}

TEST(FrequencyPrediction, SkipsBandLinesOutsideTheState) {
    State state(16);  // its memory is fenced: a write past the arrays fails the test
    const ExactBuffer<float> x(Lines(64, 1.0f));
    const std::vector<int32_t> offsets = {-8, 8, 64};
    const std::vector<uint8_t> used = {1, 1};
    EXPECT_EQ(kolsFDPInv_32f_I(x.data(), offsets.data(), 2, used.data(), state.state), StatusOk);
    EXPECT_EQ(kolsFDPResetSfb_32f(offsets.data(), 2, used.data(), state.state), StatusOk);
}

TEST(FrequencyPrediction, ChecksItsArgumentsAndItsState) {
    int size = 0;
    EXPECT_EQ(kolsFDPGetSize_32f(1, nullptr), StatusNullPointer);
    EXPECT_EQ(kolsFDPGetSize_32f(0, &size), StatusBadSize);
    // The product is 8589934608, which wraps to 16 in 32 bits, so a check of the wrapped size
    // would let it pass.
    EXPECT_EQ(kolsFDPGetSize_32f(357913942, &size), StatusBadSize);  // 6 x 4 len overflows an int
    EXPECT_EQ(kolsFDPGetSize_32f(1024, &size), StatusOk);
    EXPECT_EQ(size, 6 * 4096 + 128);

    State state(8);
    // These bytes never became a state, so calls that get them must recognise that by the content.
    const ExactBuffer<uint8_t> junk(256);
    auto* const wrong = reinterpret_cast<FDPState_32f*>(junk.data());
    float lines[8] = {};
    const int32_t offsets[] = {0, 8};
    const uint8_t flags[] = {1};
    EXPECT_EQ(kolsFDPInit_32f(&state.state, 0, junk.data()), StatusBadSize);
    EXPECT_EQ(kolsFDPInit_32f(nullptr, 8, junk.data()), StatusNullPointer);
    EXPECT_EQ(kolsFDPResetGroup_32f(-1, 0, state.state), StatusBadSize);
    // A step of 0 would never move on to the next line, so it has a status of its own.
    EXPECT_EQ(kolsFDPResetGroup_32f(0, 0, state.state), StatusBadStep);
    EXPECT_EQ(kolsFDPResetGroup_32f(0, 1, wrong), StatusWrongState);
    // The band count is checked before the state: with 0 bands the invalid state goes unreported.
    EXPECT_EQ(kolsFDPResetSfb_32f(offsets, 0, flags, wrong), StatusBadSize);
    EXPECT_EQ(kolsFDPResetSfb_32f(offsets, 1, nullptr, state.state), StatusNullPointer);
    EXPECT_EQ(kolsFDPInv_32f_I(lines, offsets, 0, flags, wrong), StatusBadSize);
    EXPECT_EQ(kolsFDPInv_32f_I(lines, offsets, 1, flags, wrong), StatusWrongState);
    EXPECT_EQ(kolsFDPInv_32f_I(lines, offsets, 1, nullptr, state.state), StatusNullPointer);
    EXPECT_EQ(kolsFDPFwd_32f(lines, lines, wrong), StatusWrongState);
    EXPECT_EQ(kolsFDPReset_32f(wrong), StatusWrongState);

    // A state built in the caller's memory is marked freed but not released.
    EXPECT_EQ(kolsFDPFree_32f(state.state), StatusOk);
    // The first call leaves a mark in the state, by which a second release and any later use are
    // refused. The bytes remain the property of the State object.
    EXPECT_EQ(kolsFDPFree_32f(state.state), StatusWrongState);
    EXPECT_EQ(kolsFDPReset_32f(state.state), StatusWrongState);
    EXPECT_EQ(kolsFDPFree_32f(nullptr), StatusNullPointer);
}

TEST(FrequencyPrediction, LeaksNothingWhenMemoryRunsOut) {
    const int allocations = expectCleanAllocationFailures([] {
        FDPState_32f* state = nullptr;
        const Status status = kolsFDPInitAlloc_32f(&state, 1024);
        // Only a successful allocation is released; a failed one passes its status on and must
        // have left nothing behind.
        return status == StatusOk ? kolsFDPFree_32f(state) : status;
    });
    // The state takes a single block, so there is one allocation that can fail.
    EXPECT_EQ(allocations, 1);
    // Clears the counters, so that liveBlocks below speaks only of the call with the null pointer.
    companion() = {};
    EXPECT_EQ(kolsFDPInitAlloc_32f(nullptr, 16), StatusNullPointer);
    EXPECT_EQ(companion().liveBlocks, 0);
}

}  // namespace
}  // namespace kolac::test
