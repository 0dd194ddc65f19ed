/*
 * Tests a synthesis filter bank that turns 32 band values into 32 samples per call and remembers
 * earlier calls. Two models judge it: one repeats its steps in scalars and must agree to the bit,
 * the other evaluates the defining sum in double precision and must agree within a small relative
 * error. All three carry state, so a model and the bank must start fresh together and receive the
 * same inputs in the same order. The remaining tests cover the decay of an impulse, argument
 * checks and allocation.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <deque>
#include <numbers>

#include "kolac/transform.h"
#include "support/buffers.h"
#include "support/companion.h"
#include "support/signals.h"
#include "transform/dct/dct.h"
#include "transform/dts/dts_prototypes.h"
#include "transform/fft/complex_fft.h"
#include "vector/complex.h"

namespace kolac::test {
namespace {

constexpr int Bands = 32;

/// The bank by its definition: the output of a call is the sum over m < 8 of V^(2m)[j] D[64m + j] and
/// V^(2m+1)[32 + j] D[64m + 32 + j], V^(b) being the modulation of the input b calls back and
/// D[n] = (-1)^floor(n / 64) p[n].
class BankByDefinition {
public:
    explicit BankByDefinition(const std::array<float, 512>& prototype) : prototype_(prototype) {}

    // Works directly from the cosine sum, with no fast transform, so it shares no shortcut with
    // the code under test.
    std::vector<double> operator()(const std::vector<float>& x) {
        std::array<double, 64> v{};
        for (int k = 0; k < 64; ++k) {
            for (int i = 0; i < Bands; ++i) {
                // The signs run +, -, -, + and repeat every four bands.
                const double sign = i % 4 == 0 || i % 4 == 3 ? 1 : -1;
                v[k] += sign * x[i] * std::cos((2 * i + 1) * (2 * k + 33) * std::numbers::pi / 128);
            }
            v[k] /= 4;
        }
        // The newest modulation goes to the front, so an index is the number of calls back.
        // Sixteen are enough, since the furthest one read is 2 * 7 + 1 = 15.
        past_.push_front(v);
        if (past_.size() > 16) past_.pop_back();
        std::vector<double> y(Bands);
        for (int j = 0; j < Bands; ++j) {
            for (int m = 0; m < 8; ++m) {
                y[j] += at(2 * m, j) * window(64 * m + j) + at(2 * m + 1, 32 + j) * window(64 * m + 32 + j);
            }
        }
        return y;
    }

private:
    // Calls before the first one count as silence, matching a freshly initialised bank.
    double at(size_t callsBack, int k) const { return callsBack < past_.size() ? past_[callsBack][k] : 0; }
    double window(int n) const { return n / 64 % 2 == 0 ? prototype_[n] : -prototype_[n]; }

    std::array<float, 512> prototype_;
    std::deque<std::array<double, 64>> past_;
};

/// A state in exactly the bytes that GetSize reports, one byte past a 16-byte boundary.
class Bank {
public:
    Bank() : memory_(size(), 1) { EXPECT_EQ(kolsSynthesisFilterInit_DTS_32f(memory_.data()), StatusOk); }

    static size_t size() {
        int bytes = 0;
        EXPECT_EQ(kolsSynthesisFilterGetSize_DTS_32f(&bytes), StatusOk);
        return static_cast<size_t>(bytes);
    }

    // Although const, this advances the filter state held in memory_, so the order of calls
    // matters. Source and destination are exactly 32 floats, and their fences are checked on
    // return.
    std::vector<float> operator()(const std::vector<float>& x, int filterType) const {
        const ExactBuffer<float> src(x, 4), dst(Bands, 4);
        EXPECT_EQ(kolsSynthesisFilter_DTS_32f(src.data(), dst.data(), filterType, memory_.data()), StatusOk);
        return dst.values();
    }

    void* pointer() const { return memory_.data(); }

private:
    ExactBuffer<uint8_t> memory_;
};

/// The bank's own steps one by one, in scalars, on the library's DCT-III and FFT: it fixes the bits of every output.
class BankBySteps {
public:
    explicit BankBySteps(const std::array<float, 512>& prototype) {
        for (int n = 0; n < 512; ++n) window_[n] = n / 64 % 2 == 0 ? prototype[n] : -prototype[n];
        int spec = 0, init = 0, work = 0;
        EXPECT_EQ(DctInverseGetSize_32f(16, 1, &spec, &init, &work), StatusOk);
        // Both transforms share this one work buffer. The spec vectors must not be resized after
        // Init, because the states are built inside them.
        dctSpec_.resize(spec), work_.resize(work + 256);
        EXPECT_EQ(DctInverseInit_32f(&dct_, 16, 1, dctSpec_.data(), nullptr), StatusOk);
        EXPECT_EQ(ComplexFftGetSize_32fc(3, 8, 1, &spec, &init, &work), StatusOk);
        fftSpec_.resize(spec);
        EXPECT_EQ(ComplexFftInit_32fc(&fft_, 3, 8, 1, fftSpec_.data(), nullptr), StatusOk);
    }

    std::vector<float> operator()(const std::vector<float>& x) {
        const double pi = std::numbers::pi;
        float a[16], b[16], q[16], e[16];
        // With t = pi (2k + 1) / 128, 2 cos(t) cos((2i + 1) t) = cos(2i t) + cos((2i + 2) t), so
        // sums of neighbouring bands replace single bands. The sums for even multiples of 2t go
        // through this DCT-III, those for odd multiples through the DCT-IV below, and the division
        // by cos(angle) later removes the extra factor. The 1.4142135 offsets the smaller weight
        // an orthonormal DCT-III gives its first input.
        a[0] = 1.4142135f * x[0];
        for (int i = 1; i < 16; ++i) a[i] = x[2 * i - 1] + x[2 * i];
        EXPECT_EQ(DctInverse_32f(a, b, dct_, work_.data()), StatusOk);
        for (int k = 0; k < 16; ++k) q[k] = x[2 * k] + x[2 * k + 1];
        Complex_32fc c[8], pre[8], post[8];
        // A 16-point DCT-IV by way of an 8-point complex FFT: inputs are paired from both ends,
        // q[0] with q[15] and q[2] with q[13], then rotated before and after the FFT. The scale
        // 0.35355338 is the square root of 2 / 16.
        for (int j = 0; j < 8; ++j) {
            c[j] = {q[2 * j], q[15 - 2 * j]};
            pre[j] = {static_cast<float>(std::cos(pi * (4 * j + 1) / 64)),
                      static_cast<float>(-std::sin(pi * (4 * j + 1) / 64))};
            post[j] = {static_cast<float>(std::cos(pi * j / 16)), static_cast<float>(-std::sin(pi * j / 16))};
        }
        MultiplyComplex_32fc_I(pre, c, 8);
        EXPECT_EQ(ComplexFftForward_32fc(c, c, fft_, work_.data()), StatusOk);
        MultiplyComplex_32fc_I(post, c, 8);
        MultiplyByScalar_32f_I(0.35355338f, &c[0].re, 16);
        // Even outputs are the real parts ascending, odd ones the negated imaginary parts
        // descending: e[1] comes from c[7] and e[15] from c[0].
        for (int j = 0; j < 8; ++j) e[2 * j] = c[j].re, e[2 * j + 1] = -c[7 - j].im;

        // Moves the history back by one call of 32 values. It goes through a second array because
        // a forward copy to a later place in the same array would overwrite values before reading
        // them.
        std::copy(history_.begin(), history_.end() - 32, newer_.begin() + 32);
        for (int k = 0; k < 16; ++k) {
            const double angle = pi * (2 * k + 1) / 128;
            const auto cosine = static_cast<float>(1 / (4 * std::cos(angle)));
            const auto sine = static_cast<float>(-1 / (4 * std::sin(angle)));
            const float u = e[k] + b[k], w = e[k] - b[k];
            newer_[k] = u * cosine - w * sine;
            newer_[16 + k] = u * cosine + w * sine;
        }
        history_ = newer_;
        const auto& h = history_;
        // Each call finishes the 32 sums begun by the previous call and begins 32 for the next.
        // For n = 3 the four sums land in overlap_[3], [28], [35] and [60]. Only every other block
        // of 32 in the history is read, that is, the inputs 0, 2, ... 14 calls back; the rest take
        // their turn on the next call. Keep the order of the additions, as another order rounds
        // differently.
        for (int n = 0; n < 16; ++n) {
            float now = overlap_[n], mirror = overlap_[31 - n], next = 0, nextMirror = 0;
            for (int m = 0; m < 8; ++m) {
                now = now + h[64 * m + n] * window_[64 * m + n];
                mirror = mirror - h[64 * m + n] * window_[64 * m + 31 - n];
                next = next - h[64 * m + 16 + n] * window_[64 * m + 32 + n];
                nextMirror = nextMirror - h[64 * m + 16 + n] * window_[64 * m + 63 - n];
            }
            overlap_[n] = now, overlap_[31 - n] = mirror, overlap_[32 + n] = next, overlap_[63 - n] = nextMirror;
        }
        std::vector<float> y(overlap_.begin(), overlap_.begin() + 32);
        // The upper half needs no clearing, because the next call overwrites all of it.
        std::copy(overlap_.begin() + 32, overlap_.end(), overlap_.begin());
        return y;
    }

private:
    std::array<float, 512> window_{}, history_{}, newer_{};
    std::array<float, 64> overlap_{};
    std::vector<uint8_t> dctSpec_, fftSpec_, work_;
    DctInverseState_32f* dct_ = nullptr;
    ComplexFftState_32fc* fft_ = nullptr;
};

TEST(DtsSynthesis, KeepsTheBitsOfItsSteps) {
    for (int filterType : {0, 1}) {
        BankBySteps steps(filterType == 0 ? dts::PrototypeType0 : dts::PrototypeType1);
        const Bank bank;
        // Forty calls run well past the sixteen that the history holds, so the comparison covers
        // both the filling and the steady state.
        for (int call = 0; call < 40; ++call) {
            auto x = noise(Bands, 1, 300 + call);
            // Call 0 is entirely silent, call 5 keeps bands 0 to 4, and call 35 keeps only bands 0
            // to 2.
            if (call % 5 == 0) std::fill(x.begin() + call % 32, x.end(), 0.0f);  // signed zeros too
            const auto y = bank(x, filterType), expected = steps(x);
            for (int j = 0; j < Bands; ++j) {
                // Comparing patterns tells -0 from +0, which == on floats would not.
                ASSERT_EQ(std::bit_cast<uint32_t>(y[j]), std::bit_cast<uint32_t>(expected[j]))
                    << "filter type " << filterType << ", call " << call << ", sample " << j;
            }
        }
    }
}

TEST(DtsSynthesis, MatchesItsDefinitionForBothPrototypes) {
    for (int filterType : {0, 1}) {
        BankByDefinition definition(filterType == 0 ? dts::PrototypeType0 : dts::PrototypeType1);
        const Bank bank;
        std::vector<float> actual;
        std::vector<double> expected;
        for (int call = 0; call < 40; ++call) {
            const auto x = noise(Bands, 1, 100 * filterType + call);
            const auto y = bank(x, filterType);
            const auto reference = definition(x);
            actual.insert(actual.end(), y.begin(), y.end());
            expected.insert(expected.end(), reference.begin(), reference.end());
        }
        // The error is taken over all 1280 samples together, so a single sample near zero cannot
        // inflate it.
        EXPECT_LT(relativeError(actual, expected), 1e-6) << "filter type " << filterType;
    }
}

// The defining sum reaches 15 calls back, so an impulse in call 0 can last sound in call 15. There
// is no feedback, hence the later outputs must be exactly zero rather than merely small.
TEST(DtsSynthesis, AnImpulseDiesAwayAfterSixteenCalls) {
    const Bank bank;
    std::vector<float> impulse(Bands, 0.0f);
    impulse[0] = 1;
    double energy = 0;
    for (int call = 0; call < 16; ++call) {
        for (float v : bank(call == 0 ? impulse : std::vector<float>(Bands, 0.0f), 0)) energy += v * v;
    }
    EXPECT_GT(energy, 0);
    for (int call = 16; call < 20; ++call)
        EXPECT_EQ(bank(std::vector<float>(Bands, 0.0f), 0), std::vector<float>(Bands, 0.0f));
}

TEST(DtsSynthesis, ChecksItsArgumentsInOrder) {
    const Bank bank;
    float data[Bands] = {};
    EXPECT_EQ(Bank::size(), 3083u);
    EXPECT_EQ(kolsSynthesisFilterGetSize_DTS_32f(nullptr), StatusNullPointer);
    EXPECT_EQ(kolsSynthesisFilterInit_DTS_32f(nullptr), StatusNullPointer);
    EXPECT_EQ(kolsSynthesisFilterInitAlloc_DTS_32f(nullptr), StatusNullPointer);
    // The filter type 2 is invalid as well, so these two calls show that null pointers are
    // reported before a bad type.
    EXPECT_EQ(kolsSynthesisFilter_DTS_32f(nullptr, data, 2, bank.pointer()), StatusNullPointer);
    EXPECT_EQ(kolsSynthesisFilter_DTS_32f(data, data, 2, nullptr), StatusNullPointer);
    EXPECT_EQ(kolsSynthesisFilter_DTS_32f(data, data, 2, bank.pointer()), StatusBadArgument);
    EXPECT_EQ(kolsSynthesisFilter_DTS_32f(data, data, -1, bank.pointer()), StatusBadArgument);

    // Memory of the right size that never went through Init: both the filter and Free must reject
    // it.
    const ExactBuffer<uint8_t> junk(3083);
    EXPECT_EQ(kolsSynthesisFilter_DTS_32f(data, data, 0, junk.data()), StatusWrongState);
    EXPECT_EQ(kolsSynthesisFilterFree_DTS_32f(junk.data()), StatusWrongState);
    EXPECT_EQ(kolsSynthesisFilterFree_DTS_32f(nullptr), StatusNullPointer);

    // A state in caller memory is left as it is by Free.
    companion() = {};
    EXPECT_EQ(kolsSynthesisFilterFree_DTS_32f(bank.pointer()), StatusOk);
    EXPECT_EQ(kolsSynthesisFilter_DTS_32f(data, data, 1, bank.pointer()), StatusOk);
    EXPECT_EQ(companion().requests, 0);
}

TEST(DtsSynthesis, AllocatedStateWorksAndLeaksNothing) {
    const auto x = noise(Bands, 1, 7);
    const auto expected = Bank()(x, 1);
    // The operation runs twice: first its only allocation is refused, then it succeeds, giving a
    // count of 1. Each run builds a new state, so the output must match the first call of a fresh
    // Bank.
    const int allocations = expectCleanAllocationFailures([&] {
        SynthesisFilterState_DTS_32f* state = nullptr;
        const Status status = kolsSynthesisFilterInitAlloc_DTS_32f(&state);
        // Nothing was built in this case, so there is nothing to free.
        if (status != StatusOk) return status;
        std::vector<float> y(Bands);
        EXPECT_EQ(kolsSynthesisFilter_DTS_32f(x.data(), y.data(), 1, state), StatusOk);
        EXPECT_EQ(y, expected);
        return kolsSynthesisFilterFree_DTS_32f(state);
    });
    EXPECT_EQ(allocations, 1);
}

}  // namespace
}  // namespace kolac::test
