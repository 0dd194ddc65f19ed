/*
 * Checks the MP3 polyphase banks, fixed-point and float, by running them beside slow
 * double-precision references that evaluate the standard's formulas directly. Each reference keeps
 * its own history, so it must be fed the same blocks in the same order as the bank it is compared
 * with, starting from zeros. The fixed-point windowing is also checked exactly, by recomputing its
 * samples from the history words and ring position that a call leaves behind. Other tests pin the
 * fast DCT to Lee's decomposition, chain analysis into synthesis to recover a delayed input, and
 * fix the status codes for bad arguments, mismatched states and failed allocations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <numbers>
#include <vector>

#include "kolac/mp3.h"
#include "mp3/filterbank/polyphase.h"
#include "mp3/lee_dct.h"
#include "mp3/tables.h"
#include "support/buffers.h"
#include "support/companion.h"
#include "support/signals.h"

namespace kolac::test {
namespace {

using std::numbers::pi;

// Both tables are read at indices 0 to 511; the largest one used below is 64 * 7 + 32 + 31 = 511.
double D(int i) { return mp3::SynthesisWindowPrinted_MP3[i]; }
double C(int i) { return mp3::AnalysisWindowPrinted_MP3[i]; }

// ISO/IEC 11172-3: the synthesis subband filter with its 1024-value V buffer that shifts by 64 on every call.
class SynthesisByDefinition {
public:
    std::vector<double> run(const std::vector<double>& s) {
        // Inserting at the front ages every older block by 64 places, and the resize drops the
        // oldest one, so block m calls ago starts at v_[64 * m].
        v_.insert(v_.begin(), 64, 0.0);
        v_.resize(1024);
        for (int i = 0; i < 64; ++i) {
            double sum = 0;
            for (int k = 0; k < 32; ++k) sum += std::cos((16 + i) * (2 * k + 1) * pi / 64) * s[k];
            v_[i] = sum;
        }
        std::vector<double> out(32, 0.0);
        for (int j = 0; j < 32; ++j) {
            // Each i takes the first half of block 2i and the second half of block 2i + 1. For i =
            // 1 and j = 5, v_[133] is value 5 of the block two calls ago and v_[229] is value 37
            // of the block three calls ago, under window entries 69 and 101.
            for (int i = 0; i < 8; ++i)
                out[j] += D(64 * i + j) * v_[128 * i + j] + D(64 * i + 32 + j) * v_[128 * i + 96 + j];
        }
        return out;
    }

private:
    std::vector<double> v_ = std::vector<double>(1024, 0.0);
};

// ISO/IEC 11172-3: the analysis subband filter with its 512-sample X buffer.
class AnalysisByDefinition {
public:
    std::vector<double> run(const std::vector<double>& pcm) {
        // Pushing one sample at a time reverses the block: pcm[31] ends up in x_[0] and pcm[0] in
        // x_[31]. The division brings 16-bit sample values to the range -1 to 1, the scale on
        // which the float bank delivers its subbands.
        for (int k = 0; k < 32; ++k) x_.push_front(pcm[k] / 32768);
        x_.resize(512);
        std::vector<double> y(64, 0.0), s(32, 0.0);
        for (int i = 0; i < 64; ++i) {
            for (int j = 0; j < 8; ++j) y[i] += C(i + 64 * j) * x_[i + 64 * j];
        }
        for (int i = 0; i < 32; ++i) {
            for (int k = 0; k < 64; ++k) s[i] += std::cos((2 * i + 1) * (k - 16) * pi / 64) * y[k];
        }
        return s;
    }

private:
    std::deque<double> x_ = std::deque<double>(512, 0.0);
};

std::vector<double> subbandNoise(Random& random, double peak) {
    std::vector<double> s(32);
    for (double& v : s) v = peak * random.uniform() * random.uniform();
    return s;
}

// The banks' own factors, rounded to T.
template <class T>
T leeFactor(int n, int k) {
    // The transform length is a template argument of the table, so a run-time n needs one case for
    // each length of the recursion from 32 down; the default serves length 2.
    switch (n) {
        case 32: return static_cast<T>(mp3::detail::LeeFactors<32>[k]);
        case 16: return static_cast<T>(mp3::detail::LeeFactors<16>[k]);
        case 8: return static_cast<T>(mp3::detail::LeeFactors<8>[k]);
        case 4: return static_cast<T>(mp3::detail::LeeFactors<4>[k]);
        default: return static_cast<T>(mp3::detail::LeeFactors<2>[k]);
    }
}

// Compares with exact equality, which holds only if the reference multiplies by the same factors,
// already rounded to T, and adds in the same order as dctII32. A reordering that is equal on paper
// can fail here.
template <class T>
void expectTheBanksDct(double peak) {
    Random random(5);
    for (int trial = 0; trial < 50; ++trial) {
        std::vector<T> in(32);
        for (T& v : in) v = static_cast<T>(peak * random.uniform());
        std::vector<T> out(32);
        mp3::dctII32(in.data(), out.data());
        ASSERT_EQ(out, leeDctII(in, leeFactor<T>)) << "trial " << trial;
    }
}

TEST(Mp3SynthesisDct, FollowsLeesDecompositionToTheBit) {
    expectTheBanksDct<double>(0x1p28);
    expectTheBanksDct<float>(1.0);
}

TEST(Mp3SynthesisFixed, MatchesTheDefinitionWithinOneUnitAndSaturates) {
    std::vector<int32_t> history(512, 0);
    // Starting at 3 rather than 0 makes the ring wrap early: the position goes 2, 1, 0 and then 15
    // after the fourth call.
    int position = 3;
    SynthesisByDefinition reference;
    Random random(7);
    for (int call = 0; call < 40; ++call) {
        // The last ten calls are eight times as loud, to drive the output into the 16-bit limits.
        const std::vector<double> s = subbandNoise(random, call < 30 ? 0.5 : 4.0);
        std::vector<int32_t> src(32);
        std::vector<double> exact(32);
        for (int k = 0; k < 32; ++k) src[k] = static_cast<int32_t>(std::lround(s[k] * 0x1p24));
        std::vector<double> q(32);
        // The reference gets the Q24 words converted back, not s itself, so the rounding of the
        // input does not count as an error of the bank.
        for (int k = 0; k < 32; ++k) q[k] = src[k] * 0x1p-24;
        const std::vector<double> out = reference.run(q);
        ExactBuffer<int16_t> pcm(64);
        for (int j = 0; j < 64; ++j) pcm[j] = -5;
        ASSERT_EQ(kolsSynthPQMF_MP3_32s16s(src.data(), pcm.data(), history.data(), &position, 2), StatusOk);
        // Adding 15 modulo 16 is one step backwards, so the newest block lies at the position just
        // returned and older ones follow it upwards.
        EXPECT_EQ(position, (3 + 15 * (call + 1)) % 16);
        for (int j = 0; j < 32; ++j) {
            // The expected value is clamped but not rounded, so the tolerance of one unit covers
            // the bank's final rounding as well as its arithmetic.
            const double expected = std::clamp(32768 * out[j], -32768.0, 32767.0);
            ASSERT_NEAR(pcm[2 * j], expected, 1.0) << "call " << call << ", sample " << j;
            // With a stride of 2 the samples in between belong to the other channel and must keep
            // their filler.
            ASSERT_EQ(pcm[2 * j + 1], -5);
        }
    }
}

// The windowing of the fixed-point bank term by term, from the words that a call leaves in the history: each
// product floored on its own to its upper word, the sign applied after, the terms added in 32 bits.
class FixedWindowingByDefinition {
public:
    // Keeps a reference to the history, which must outlive this object and stay as the call left
    // it. The position is the one after the call, so that m = 0 names the newest block.
    explicit FixedWindowingByDefinition(const std::vector<int32_t>& history, int position)
        : history_(history), position_(position) {}

    // Recomputes sample j of the last call. The sum is unsigned because it may wrap at 32 bits,
    // which would be undefined for signed integers.
    int16_t output(int j) const {
        uint32_t acc = 0;
        if (j == 0) {
            // The two values that share a coefficient are paired first.
            const auto h = [&](int m) { return static_cast<uint32_t>(history_[(position_ + m) % 16]); };
            for (int i = 1; i < 8; ++i) {
                // Odd i subtracts because V[32] = -V[0], while the window's sign flips for entry
                // 32 * (16 - i) but not for 32 * i. Pairing before the product changes the result:
                // two products of -1 floor to -1 each and sum to -2, while one product of -2
                // floors to -1.
                const uint32_t pair = i % 2 == 1 ? h(16 - i) - h(i) : h(i) + h(16 - i);
                acc += static_cast<uint32_t>(hi(window(32 * i), static_cast<int32_t>(pair)));
            }
            acc += static_cast<uint32_t>(hi(window(256), static_cast<int32_t>(h(8))));
        } else {
            for (int m = 0; m < 16; ++m) {
                // Even m uses the first half of a 64-entry window row and odd m the second: m = 3
                // and j = 5 give k = 64 + 32 + 5 = 101.
                const int k = 64 * (m / 2) + 32 * (m % 2) + j;
                const Value v = value((position_ + m) % 16, m % 2 == 0 ? j : 32 + j);
                if (v.sign == 0) continue;
                const int32_t term = hi(window(k <= 256 ? k : 512 - k), history_[static_cast<size_t>(v.word)]);
                // The table is read only up to entry 256, the rest being mirrored with the sign
                // reversed except at multiples of 64: k = 300 reads entry 212 and negates, k = 320
                // reads entry 192 and does not.
                const bool negative = (v.sign < 0) != (k > 256 && k % 64 != 0);
                // The order of floor and sign shows in the lowest bit: a product of -1 floors to
                // -1 and negates to 1, whereas flooring the product of +1 would give 0.
                acc += negative ? 0u - static_cast<uint32_t>(term) : static_cast<uint32_t>(term);
            }
        }
        // Adding 64 rounds to the nearest multiple of 128, with halves going up: 64 becomes 1 and
        // -64 becomes 0.
        const int32_t rounded = static_cast<int32_t>(acc + 64) >> 7;
        return static_cast<int16_t>(std::clamp(rounded, -32768, 32767));
    }

private:
    struct Value {
        int word;
        int sign;  // 0 for V[16], which is always 0
    };

    // V[n] of the block stored at position q: where it is kept, or its mirror.
    static Value value(int q, int n) {
        // Only V[0], V[1..15] and V[48..63] are stored; the others follow from V[32 - n] = -V[n]
        // and V[96 - n] = V[n]. Words 0 to 15 hold V[0] by ring position. The rest forms two areas
        // of 248 words, each with eight V[48] and then 15 rows of 16, in which V[1..15] of one
        // parity of q interleaves with V[49..63] of the other.
        if (n == 0) return {q, 1};
        if (n == 16) return {0, 0};
        if (n == 48) return {16 + 248 * (q % 2) + q / 2, 1};
        if (n < 16) return {24 + 248 * (1 - q % 2) + 16 * (15 - n) + q, 1};
        if (n > 48) return {24 + 248 * (q % 2) + 16 * (n - 49) + q, 1};
        if (n == 32) return {q, -1};
        if (n < 32) return {value(q, 32 - n).word, -1};
        // For n from 33 to 47 the mirror lands on 63 to 49, so the recursion ends after one step:
        // V[33] is read as V[63].
        return value(q, 96 - n);
    }

    static int32_t window(int k) { return mp3::SynthesisWindow_PQMF_MP3_32s[k]; }
    // C++20 shifts a negative value arithmetically: this is the floor.
    static int32_t hi(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<int64_t>(a) * b >> 32); }

    const std::vector<int32_t>& history_;
    int position_;
};

// Takes the transform's output as given, since the reference reads the history after the call. A
// mismatch here therefore points to the windowing and not to the DCT. All 16 start positions are
// run, so every place of the wrap-around is met.
TEST(Mp3SynthesisFixed, FloorsEachProductOnItsOwn) {
    Random random(11);
    // Words of music's size, which the windowing leaves unsaturated, then words of any size with the extremes.
    for (const int32_t largest : {1 << 20, 1 << 24, INT32_MAX}) {
        for (int start = 0; start < 16; ++start) {
            std::vector<int32_t> history(512);
            for (int32_t& word : history) word = random.between(-largest, largest);
            if (largest == INT32_MAX) {
                // The symmetric random range cannot yield INT32_MIN, so it is planted here,
                // alternating with INT32_MAX: word 0 gets the minimum, word 7 the maximum, word 14
                // the minimum.
                for (int i = 0; i < 512; i += 7) history[static_cast<size_t>(i)] = i % 2 == 0 ? INT32_MIN : INT32_MAX;
            }
            std::vector<int32_t> src(32);
            for (int32_t& v : src) v = random.between(-(1 << 24), 1 << 24);
            int position = start;
            const int stride = start % 2 + 1;
            std::vector<int16_t> pcm(64, -5);
            ASSERT_EQ(kolsSynthPQMF_MP3_32s16s(src.data(), pcm.data(), history.data(), &position, stride), StatusOk);
            const FixedWindowingByDefinition reference(history, position);
            for (int j = 0; j < 32; ++j) {
                ASSERT_EQ(pcm[static_cast<size_t>(stride * j)], reference.output(j))
                    << "words up to " << largest << ", position " << position << ", sample " << j;
            }
        }
    }
}

// Uses the nearest values outside the ring, 16 and -1. The input is nonzero so that a call which
// starts work before checking its arguments would leave a trace in the history.
TEST(Mp3SynthesisFixed, RefusesABadPositionOrStride) {
    std::vector<int32_t> src(32, 1000), history(512, 0);
    std::vector<int16_t> pcm(64, 0);
    for (const int bad : {16, -1}) {
        int position = bad;
        EXPECT_EQ(kolsSynthPQMF_MP3_32s16s(src.data(), pcm.data(), history.data(), &position, 1), StatusBadArgument);
        EXPECT_EQ(position, bad);
    }
    int position = 0;
    EXPECT_EQ(kolsSynthPQMF_MP3_32s16s(src.data(), pcm.data(), history.data(), &position, 3), StatusBadArgument);
    EXPECT_EQ(kolsSynthPQMF_MP3_32s16s(src.data(), nullptr, history.data(), &position, 1), StatusNullPointer);
    EXPECT_EQ(history, std::vector<int32_t>(512, 0));
    EXPECT_EQ(position, 0);
}

// Both states in memory owned by the struct. The pointers refer into its vectors, so a copy would
// still point at the original's memory, and resizing a vector after Init would leave its state
// dangling.
struct FloatBanks {
    std::vector<uint8_t> analysisMemory, synthesisMemory;
    AnalysisFilterState_PQMF_MP3_32f* analysis = nullptr;
    SynthesisFilterState_PQMF_MP3_32f* synthesis = nullptr;
    FloatBanks() {
        int size = 0;
        EXPECT_EQ(kolsAnalysisFilterGetSize_PQMF_MP3_32f(&size), StatusOk);
        EXPECT_EQ(size, 2091);
        // Three spare bytes let Init be given an address shifted by 3, so the reported size has to
        // suffice for a misaligned block too.
        analysisMemory.resize(static_cast<size_t>(size) + 3);
        EXPECT_EQ(kolsSynthesisFilterGetSize_PQMF_MP3_32f(&size), StatusOk);
        synthesisMemory.resize(static_cast<size_t>(size));
        EXPECT_EQ(kolsAnalysisFilterInit_PQMF_MP3_32f(&analysis, analysisMemory.data() + 3), StatusOk);
        EXPECT_EQ(kolsSynthesisFilterInit_PQMF_MP3_32f(&synthesis, synthesisMemory.data()), StatusOk);
    }
    // Reads the second 32-bit word of the state, which ties this helper to the state's memory
    // layout; moving that field breaks it.
    int ringPosition(const void* state) const { return static_cast<const int32_t*>(state)[1]; }
};

TEST(Mp3PqmfFloat, BothBanksMatchTheirDefinitions) {
    FloatBanks banks;
    SynthesisByDefinition synthesis;
    AnalysisByDefinition analysis;
    Random random(9);
    for (int call = 0; call < 40; ++call) {
        // Checked before the calls of this round: 15 at first, then 14, 13 and so on.
        EXPECT_EQ(banks.ringPosition(banks.analysis), (15 + 15 * call) % 16);
        const std::vector<double> s = subbandNoise(random, 1.0);
        const std::vector<float> src(s.begin(), s.end());
        std::vector<float> pcm(64, 5.0f);
        ASSERT_EQ(kolsSynthesisFilter_PQMF_MP3_32f(src.data(), pcm.data() + 1, banks.synthesis, 2), StatusOk);
        const std::vector<double> expected = synthesis.run(std::vector<double>(src.begin(), src.end()));
        for (int j = 0; j < 32; ++j) {
            // Single precision over a DCT of 32 values of order 1 and a window sum: some 2^-24 x 100.
            ASSERT_NEAR(pcm[2 * j + 1], expected[j], 1e-5) << call << " " << j;
            ASSERT_EQ(pcm[2 * j], 5.0f);
        }
        std::vector<float> input(64);
        // The odd entries are noise as well, so a bank that ignored the stride would not match the
        // reference, which sees the even ones.
        for (float& v : input) v = static_cast<float>(20000 * random.uniform());
        const ExactBuffer<float> bands(32, 4);  // off a 16-byte boundary
        ASSERT_EQ(kolsAnalysisFilter_PQMF_MP3_32f(input.data(), bands.data(), banks.analysis, 2), StatusOk);
        std::vector<double> even(32);
        for (int k = 0; k < 32; ++k) even[k] = input[2 * k];
        EXPECT_LE(maxError(bands.values(), analysis.run(even)), 2e-6) << call;
    }
}

TEST(Mp3PqmfFloat, AnalysisThenSynthesisGivesTheInputBackDelayed) {
    FloatBanks banks;
    // The two banks together delay the signal by 481 samples, so output[481] answers input[0] and
    // the comparison starts there.
    const int calls = 60, delay = 481;
    std::vector<float> input(32 * calls), output(32 * calls);
    Random random(4);
    for (float& v : input) v = static_cast<float>(30000 * random.uniform());
    for (int call = 0; call < calls; ++call) {
        float bands[32];
        ASSERT_EQ(kolsAnalysisFilter_PQMF_MP3_32f(&input[32 * call], bands, banks.analysis, 1), StatusOk);
        ASSERT_EQ(kolsSynthesisFilter_PQMF_MP3_32f(bands, &output[32 * call], banks.synthesis, 1), StatusOk);
    }
    double worst = 0;
    // The input is divided by 32768 because analysis scales it down and synthesis does not scale
    // it back. The MP3 bank pair reconstructs only approximately even in exact arithmetic, hence a
    // wider bound than in the comparison with the definitions.
    for (int n = delay; n < 32 * calls; ++n) worst = std::max(worst, std::abs(output[n] - input[n - delay] / 32768.0));
    EXPECT_LT(worst, 3e-4);
}

TEST(Mp3PqmfFloat, StatesKnowTheirKind) {
    FloatBanks banks;
    float block[64] = {};
    auto* const wrongAnalysis = reinterpret_cast<AnalysisFilterState_PQMF_MP3_32f*>(banks.synthesis);
    EXPECT_EQ(kolsAnalysisFilter_PQMF_MP3_32f(block, block, wrongAnalysis, 1), StatusWrongState);
    // These calls carry several errors at once and so fix the order of the checks: null pointers
    // first, then the stride, then the kind of state.
    EXPECT_EQ(kolsAnalysisFilter_PQMF_MP3_32f(block, block, wrongAnalysis, 3), StatusBadArgument);
    EXPECT_EQ(kolsAnalysisFilter_PQMF_MP3_32f(nullptr, block, wrongAnalysis, 3), StatusNullPointer);
    EXPECT_EQ(kolsAnalysisFilterFree_PQMF_MP3_32f(wrongAnalysis), StatusWrongState);
    // This state lies in a vector that releases its own memory later, so Free must accept it
    // without giving the block back.
    EXPECT_EQ(kolsSynthesisFilterFree_PQMF_MP3_32f(banks.synthesis), StatusOk);
    EXPECT_EQ(kolsSynthesisFilterInit_PQMF_MP3_32f(nullptr, banks.synthesisMemory.data()), StatusNullPointer);
    EXPECT_EQ(kolsAnalysisFilterGetSize_PQMF_MP3_32f(nullptr), StatusNullPointer);
    // The block that InitAlloc returns is accepted as it is.
    const int allocations = expectCleanAllocationFailures([] {
        // The state is created, used and freed inside the lambda, which returns the first failing
        // status, so each run stands alone.
        SynthesisFilterState_PQMF_MP3_32f* state = nullptr;
        if (const Status status = kolsSynthesisFilterInitAlloc_PQMF_MP3_32f(&state); status != StatusOk) return status;
        float bands[32] = {1.0f}, pcm[32];
        if (const Status status = kolsSynthesisFilter_PQMF_MP3_32f(bands, pcm, state, 1); status != StatusOk) {
            return status;
        }
        return kolsSynthesisFilterFree_PQMF_MP3_32f(state);
    });
    EXPECT_EQ(allocations, 1);
    EXPECT_EQ(expectCleanAllocationFailures([] {
                  AnalysisFilterState_PQMF_MP3_32f* state = nullptr;
                  if (const Status status = kolsAnalysisFilterInitAlloc_PQMF_MP3_32f(&state); status != StatusOk) {
                      return status;
                  }
                  float pcm[32] = {1.0f}, bands[32];
                  if (const Status status = kolsAnalysisFilter_PQMF_MP3_32f(pcm, bands, state, 1); status != StatusOk) {
                      return status;
                  }
                  return kolsAnalysisFilterFree_PQMF_MP3_32f(state);
              }),
              1);
}

TEST(Mp3PqmfFloat, AnalysisInitAllocFailsCleanly) {
    const int allocations = expectCleanAllocationFailures([] {
        AnalysisFilterState_PQMF_MP3_32f* state = nullptr;
        if (const Status status = kolsAnalysisFilterInitAlloc_PQMF_MP3_32f(&state); status != StatusOk) return status;
        const float pcm[32] = {1000.0f};
        float bands[32];
        // EXPECT rather than ASSERT, since ASSERT returns without a value and this lambda returns
        // a Status.
        EXPECT_EQ(kolsAnalysisFilter_PQMF_MP3_32f(pcm, bands, state, 1), StatusOk);
        return kolsAnalysisFilterFree_PQMF_MP3_32f(state);
    });
    EXPECT_EQ(allocations, 1);
}

}  // namespace
}  // namespace kolac::test
