// The float polyphase banks to the bit: each result against a plain single-precision evaluation of the same
// formulas with the same order of operations, so that a faster kernel cannot change a result unnoticed.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <numbers>
#include <vector>

#include "kolac/mp3.h"
#include "mp3/lee_dct.h"
#include "mp3/tables.h"
#include "support/buffers.h"
#include "support/float_bits.h"
#include "support/signals.h"

namespace kolac::test {
namespace {

// 1 / (2 cos((2k + 1) pi / (2N))), rounded once to single precision.
float leeFactor(int n, int k) { return static_cast<float>(0.5 / std::cos((2 * k + 1) * std::numbers::pi / (2 * n))); }

// Lane sums of eight values, pairwise: ((t0 + t1) + (t2 + t3)) + ((t4 + t5) + (t6 + t7)).
float pairwiseSum(const float* t) { return ((t[0] + t[1]) + (t[2] + t[3])) + ((t[4] + t[5]) + (t[6] + t[7])); }

// out[k] = sum over n of in[n] cos(pi n (2k + 1) / (2N)): the even inputs, and the odd ones each added to the odd
// one before it, through transforms of half the length, whose odd half is scaled on the way out.
std::vector<float> dctIII(const std::vector<float>& in) {
    const int n = static_cast<int>(in.size());
    if (n == 1) return in;
    std::vector<float> even(n / 2), odd(n / 2);
    for (int m = 0; m < n / 2; ++m) {
        even[m] = in[2 * m];
        odd[m] = m == 0 ? in[1] : in[2 * m + 1] + in[2 * m - 1];
    }
    const std::vector<float> e = dctIII(even), o = dctIII(odd);
    std::vector<float> out(n);
    for (int k = 0; k < n / 2; ++k) {
        const float scaled = o[k] * leeFactor(n, k);
        out[k] = e[k] + scaled;
        out[n - 1 - k] = e[k] - scaled;
    }
    return out;
}

// The analysis bank: Y[i] sums the history's columns 0..7 pairwise, the columns being where the ring put
// the blocks; then the folding and the DCT-III.
class AnalysisInOrder {
public:
    std::vector<float> run(const float* pcm, int stride) {
        std::vector<float> block(32);
        for (int k = 0; k < 32; ++k) block[31 - k] = pcm[k * stride] * 3.0517578125e-05f;
        blocks_.push_front(block);
        blocks_.pop_back();
        std::vector<float> y(64);
        for (int i = 0; i < 64; ++i) {
            const int h = i / 32, r = i % 32;
            float columns[8];
            for (int j = 0; j < 8; ++j) {
                const int m = 2 * j + h;  // X[i + 64j] = X[32m + r]
                columns[(position_ + m) % 16 / 2] = mp3::AnalysisWindowPrinted_MP3[i + 64 * j] * blocks_[m][r];
            }
            y[i] = pairwiseSum(columns);
        }
        std::vector<float> folded(32);
        folded[0] = y[16];
        for (int n = 1; n <= 16; ++n) folded[n] = y[16 + n] + y[16 - n];
        for (int n = 17; n < 32; ++n) folded[n] = y[16 + n] - y[80 - n];
        position_ = (position_ + 15) % 16;
        return dctIII(folded);
    }

private:
    std::deque<std::vector<float>> blocks_ = std::deque<std::vector<float>>(16, std::vector<float>(32, 0.0f));
    int position_ = 15;
};

// The synthesis bank: output j != 16 sums pairwise over the columns c = 0..7 of the history the sums of the
// products of the blocks in columns c and c + 8; output 16 sums the odd blocks' products in order.
class SynthesisInOrder {
public:
    std::vector<float> run(const float* subbands) {
        const std::vector<float> x = leeDctII(std::vector<float>(subbands, subbands + 32), leeFactor);
        std::vector<float> v(64);
        for (int i = 0; i < 64; ++i) v[i] = i < 16 ? x[i + 16] : i == 16 ? 0.0f : i <= 48 ? -x[48 - i] : -x[i - 48];
        blocks_.push_front(v);
        blocks_.pop_back();
        std::vector<float> out(32);
        for (int j = 0; j < 32; ++j) {
            if (j == 16) {
                for (int m = 1; m < 16; m += 2) out[j] += product(j, m);
                continue;
            }
            float lanes[8];
            for (int c = 0; c < 8; ++c)
                lanes[c] = product(j, (c + 16 - position_) % 16) + product(j, (c + 24 - position_) % 16);
            out[j] = pairwiseSum(lanes);
        }
        position_ = (position_ + 15) % 16;
        return out;
    }

private:
    // The window's term for output j of the block stored m calls ago.
    float product(int j, int m) const {
        const int k = 64 * (m / 2) + 32 * (m % 2) + j;
        const float* const d = mp3::SynthesisWindowPrinted_MP3;
        const float coefficient = k <= 256 ? d[k] : k % 64 == 0 ? d[512 - k] : -d[512 - k];
        return coefficient * blocks_[m][k % 64];
    }

    std::deque<std::vector<float>> blocks_ = std::deque<std::vector<float>>(16, std::vector<float>(64, 0.0f));
    int position_ = 15;
};

TEST(Mp3PqmfFloatOrder, AnalysisGivesTheBitsOfItsEvaluation) {
    std::vector<uint8_t> memory(2091 + 5);
    AnalysisFilterState_PQMF_MP3_32f* state = nullptr;
    ASSERT_EQ(kolsAnalysisFilterInit_PQMF_MP3_32f(&state, memory.data() + 5), StatusOk);
    AnalysisInOrder reference;
    Random random(21);
    // Two turns of the ring and more, both strides, aligned and unaligned output.
    for (int call = 0; call < 40; ++call) {
        const int stride = call % 3 == 0 ? 2 : 1;
        std::vector<float> pcm(64);
        for (float& v : pcm) v = static_cast<float>(32767 * random.uniform() * random.uniform());
        const ExactBuffer<float> bands(32, call % 2 == 0 ? 0 : 4);
        ASSERT_EQ(kolsAnalysisFilter_PQMF_MP3_32f(pcm.data(), bands.data(), state, stride), StatusOk);
        const std::vector<float> expected = reference.run(pcm.data(), stride);
        ASSERT_EQ(bitsOf(bands.data(), 32), bitsOf(expected.data(), 32)) << "call " << call;
    }
}

TEST(Mp3PqmfFloatOrder, SynthesisGivesTheBitsOfItsEvaluation) {
    std::vector<uint8_t> memory(2091 + 7);
    SynthesisFilterState_PQMF_MP3_32f* state = nullptr;
    ASSERT_EQ(kolsSynthesisFilterInit_PQMF_MP3_32f(&state, memory.data() + 7), StatusOk);
    SynthesisInOrder reference;
    Random random(22);
    for (int call = 0; call < 40; ++call) {
        const int stride = call % 3 == 0 ? 2 : 1;
        std::vector<float> subbands(32);
        for (float& v : subbands) v = static_cast<float>(random.uniform() * random.uniform());
        std::vector<float> pcm(65, 7.0f);
        ASSERT_EQ(kolsSynthesisFilter_PQMF_MP3_32f(subbands.data(), pcm.data() + 1, state, stride), StatusOk);
        const std::vector<float> expected = reference.run(subbands.data());
        ASSERT_EQ(bitsOf(pcm.data() + 1, 32, stride), bitsOf(expected.data(), 32)) << "call " << call;
    }
}

}  // namespace
}  // namespace kolac::test
