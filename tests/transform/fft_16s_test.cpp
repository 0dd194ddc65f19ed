/*
 * Checks the 16-bit complex FFT against a DFT computed in doubles, against worked vectors and
 * against the status codes of its failure paths. The fixture queries the buffer sizes, builds a
 * state inside its own buffers and is then called like a function on interleaved re, im pairs.
 * Reference values come from dftScaled, which applies the gain of the flag and the scale factor;
 * saturated clamps them to the 16-bit range. The last two tests go below the state interface and
 * drive the table builders and the radix kernel directly.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <complex>
#include <numbers>

#include "support/buffers.h"
#include "support/companion.h"
#include "support/signals.h"
#include "transform/fft/complex_fft.h"
#include "transform/fft/fft_16s.h"
#include "transform/mdct_reference.h"

namespace kolac::test {
namespace {

// Their forward gains, in this order, are 1/n, 1, 1/sqrt(n) and 1, as dftScaled applies them.
constexpr int Flags[] = {1, 2, 4, 8};

/// A state in exactly the bytes that GetSize reports, one byte past a 64-byte boundary.
class Fft16 {
public:
    // The buffers need their sizes at construction, so the initialiser list queries them once per
    // buffer. Init must get the same order, flag and hint as those queries, since another set may
    // need more bytes than were reserved.
    Fft16(int order, int flag, int hint = 0)
        : n_(1 << order),
          spec_(sizeOf(order, flag, hint, 0), 1),
          init_(sizeOf(order, flag, hint, 1), 1),
          work_(sizeOf(order, flag, hint, 2), 1) {
        EXPECT_EQ(ComplexFftInit_16sc(&state_, order, flag, hint, spec_.data(), init_.data()), StatusOk);
    }

    std::vector<int16_t> operator()(const std::vector<int16_t>& src, int scaleFactor) const {
        // A fresh destination of exactly 2 * n_ values, a real and an imaginary part for each
        // point.
        const ExactBuffer<int16_t> dst(2 * n_);
        EXPECT_EQ(ComplexFftForward_16sc_Sfs(src.data(), dst.data(), state_, scaleFactor, work_.data()), StatusOk);
        return dst.values();
    }

    // The state lives in the bytes of spec_, so the pointer is valid only as long as this object.
    // It is mutable even from a const object, which lets a test free the state.
    ComplexFftState_16sc* state() const { return state_; }

private:
    // Static because it runs while the members are still being constructed. The index picks 0 for
    // the state, 1 for the init buffer and 2 for the work buffer.
    static size_t sizeOf(int order, int flag, int hint, int which) {
        int sizes[3] = {};
        EXPECT_EQ(ComplexFftGetSize_16sc(order, flag, hint, &sizes[0], &sizes[1], &sizes[2]), StatusOk);
        return static_cast<size_t>(sizes[which]);
    }

    int n_;
    ExactBuffer<uint8_t> spec_, init_, work_;
    ComplexFftState_16sc* state_ = nullptr;
};

/// The DFT of the pairs times the gain of the flag and 2^-scaleFactor, as pairs of reals.
std::vector<double> dftScaled(const std::vector<int16_t>& pairs, int flag, int scaleFactor) {
    std::vector<std::complex<double>> x(pairs.size() / 2);
    for (size_t n = 0; n < x.size(); ++n) x[n] = {double(pairs[2 * n]), double(pairs[2 * n + 1])};
    const double n = static_cast<double>(x.size());
    // ldexp with the negated factor divides for positive scale factors and multiplies for negative
    // ones. Four points with flag 4 and scale factor 2 get 1/2 * 1/4 = 0.125; flag 8 with scale
    // factor -1 gets 2.
    const double gain = (flag == 1 ? 1 / n : flag == 4 ? 1 / std::sqrt(n) : 1.0) * std::ldexp(1.0, -scaleFactor);
    std::vector<double> result;
    for (const auto& value : dftByDefinition(x)) {
        // Up to four points the transform is a sum of integers; take away the rounding errors of its factors.
        const bool integral = x.size() <= 4;
        // The rounding has to come before the gain: a sum of 5 halved must be exactly 2.5 to round
        // up to 3, while 4.9999999 halved would end at 2.
        result.push_back((integral ? std::round(value.real()) : value.real()) * gain);
        result.push_back((integral ? std::round(value.imag()) : value.imag()) * gain);
    }
    return result;
}

// Clamps without rounding, so a comparison with the result still includes the half unit that
// rounding to an integer may cost.
std::vector<double> saturated(std::vector<double> values) {
    for (double& v : values) v = std::clamp(v, -32768.0, 32767.0);
    return values;
}

TEST(Fft16s, RoundsTheExactTransformHalfUpUpToFourPoints) {
    for (int order : {1, 2}) {
        for (int flag : Flags) {
            for (int scaleFactor : {-1, 0, 2}) {
                const auto x = noise<int16_t>(2 << order, 30000, order * 10 + flag);
                const auto exact = dftScaled(x, flag, scaleFactor);
                const auto y = Fft16(order, flag)(x, scaleFactor);
                // Exact before the last rounding, but for the factor 23170 / 32768 of flag 4 at odd orders.
                const bool exactUntilRounded = !(flag == 4 && order % 2 == 1);
                for (size_t i = 0; i < y.size(); ++i) {
                    // floor(v + 0.5) sends ties upwards for both signs: 2.5 becomes 3 and -0.5
                    // becomes 0, where std::round would give -1. The clamp comes last, so 32767.5
                    // becomes 32768 and then 32767.
                    const double expected = std::clamp(std::floor(exact[i] + 0.5), -32768.0, 32767.0);
                    EXPECT_LE(std::abs(y[i] - expected), exactUntilRounded ? 0 : 1)
                        << "order " << order << ", flag " << flag << ", scale factor " << scaleFactor << ", " << i;
                }
            }
        }
    }
}

TEST(Fft16s, StaysWithinOneUnitOfTheDefinition) {
    for (int order : {3, 4, 6, 10}) {
        for (int flag : Flags) {
            // Offsets the growth of the sum: flag 1 already divides by n and flag 4 by sqrt(n). At
            // order 3, flag 4 gets 3 / 2 = 1, a total gain of 2^-2.5. Even at a gain of 1/n a part
            // can reach sqrt(2) * 32767 when the phases line up, hence the clamped reference.
            const int scaleFactor = flag == 1 ? 0 : flag == 4 ? order / 2 : order;
            const auto x = noise<int16_t>(2 << order, 32767, order + 100 * flag);
            EXPECT_LE(maxError(Fft16(order, flag)(x, scaleFactor), saturated(dftScaled(x, flag, scaleFactor))), 1.0)
                << "order " << order << ", flag " << flag;
        }
    }
}

TEST(Fft16s, RoundsHalvesUpInIntegersAndToEvenInFloats) {
    const std::vector<int16_t> x = {2, 0, 3, 0};  // sums 5 and -1, halved
    // The first sum tells the paths apart: 2.5 becomes 3 in integers and 2 in floats, which hint 2
    // selects. The second, -0.5, becomes 0 under both rules.
    EXPECT_EQ(Fft16(1, 8, 0)(x, 1), std::vector<int16_t>({3, 0, 0, 0}));
    EXPECT_EQ(Fft16(1, 8, 2)(x, 1), std::vector<int16_t>({2, 0, 0, 0}));
}

TEST(Fft16s, MeetsItsWorkedCases) {
    // The rows trace by hand: 3 and -3 halved are 1.5 and -1.5, rounded up to 2 and -1; 16384
    // doubled is 32768 and saturates; an impulse of 32767 over 2^4 is 2047.94, so 2048 everywhere.
    // Shifted by INT_MAX, a negative sum must end at 0 and not at -1.
    const struct {
        const char* name;
        int order, flag, scaleFactor;
        std::vector<int16_t> x, y;
    } cases[] = {
        {"one value, halved", 0, 8, 1, {3, -3}, {2, -1}},
        {"one value, halved", 0, 1, 1, {1, -1}, {1, 0}},
        {"one value, doubled", 0, 8, -1, {16384, 16383}, {32767, 32766}},
        {"an impulse",
         3,
         8,
         4,
         {32767, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         {2048, 0, 2048, 0, 2048, 0, 2048, 0, 2048, 0, 2048, 0, 2048, 0, 2048, 0}},
        {"a constant, saturated",
         3,
         8,
         0,
         std::vector<int16_t>(16, 32767),
         {32767, 32767, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"a constant, normalised",
         3,
         1,
         0,
         std::vector<int16_t>(16, 32767),
         {32767, 32767, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"the most negative constant", 2, 1, 0, std::vector<int16_t>(8, -32768), {-32768, -32768, 0, 0, 0, 0, 0, 0}},
        // Scale factors so large that the final shift would wrap in 32 bits.
        {"an enormous scale factor", 2, 1, INT_MAX, std::vector<int16_t>(8, -32768), std::vector<int16_t>(8, 0)},
        {"an enormous negative one",
         2,
         8,
         INT_MIN,
         {1, -1, 0, 0, 0, 0, 0, 0},
         {32767, -32768, 32767, -32768, 32767, -32768, 32767, -32768}},
        {"the same in floats", 4, 8, INT_MAX, std::vector<int16_t>(32, 5), std::vector<int16_t>(32, 0)},
    };
    for (const auto& c : cases) EXPECT_EQ(Fft16(c.order, c.flag)(c.x, c.scaleFactor), c.y) << c.name;
}

TEST(Fft16s, GivesTheSameResultInPlace) {
    for (int order : {0, 3, 5}) {
        const auto x = noise<int16_t>(2 << order, 20000, order);
        const Fft16 fft(order, 8);
        const ExactBuffer<int16_t> inPlace(x);
        // The null work pointer is accepted, while the reference run below passes a work buffer;
        // both must give the same values.
        EXPECT_EQ(ComplexFftForward_16sc_Sfs(inPlace.data(), inPlace.data(), fft.state(), order, nullptr), StatusOk);
        EXPECT_EQ(inPlace.values(), fft(x, order)) << "order " << order;
    }
}

TEST(Fft16s, ReportsItsSizes) {
    // The work sizes of orders 1 to 3 are 64 + 8 * 2^order: 80, 96 and 128. Order 0 needs neither
    // an init nor a work buffer.
    const struct {
        int order, hint, spec, init, work;
    } cases[] = {{0, 0, 116, 0, 0}, {1, 0, 256, 128, 80}, {2, 1, 256, 128, 96}, {3, 0, 256, 128, 128}};
    for (const auto& c : cases) {
        // Starting from -1 shows that an expected 0 was really written.
        int spec = -1, init = -1, work = -1;
        EXPECT_EQ(ComplexFftGetSize_16sc(c.order, 8, c.hint, &spec, &init, &work), StatusOk);
        EXPECT_EQ(std::vector<int>({spec, init, work}), std::vector<int>({c.spec, c.init, c.work})) << c.order;
    }
    // The float path adds its own header and buffer to those of the float FFT.
    int spec = 0, init = 0, work = 0, floatSpec = 0, floatInit = 0, floatWork = 0;
    EXPECT_EQ(ComplexFftGetSize_16sc(3, 4, 2, &spec, &init, &work), StatusOk);
    EXPECT_EQ(ComplexFftGetSize_32fc(3, 4, 0, &floatSpec, &floatInit, &floatWork), StatusOk);
    EXPECT_EQ(std::vector<int>({spec, init, work}),
              std::vector<int>({floatSpec + 128, floatInit + 64, floatWork + 128}));
    int buffer = -1;
    // The temporary fixture lives until the end of the full expression, so its state is still
    // valid during the call.
    EXPECT_EQ(ComplexFftGetBufSize_16sc(Fft16(0, 8).state(), &buffer), StatusOk);
    EXPECT_EQ(buffer, 0);
    EXPECT_EQ(ComplexFftGetBufSize_16sc(Fft16(2, 8).state(), &buffer), StatusOk);
    EXPECT_EQ(buffer, 96);
}

TEST(Fft16s, RefusesOrdersWhoseSizesOverflowAndBadFlags) {
    int size = 0;
    for (int order : {-1, 28, 29, 30, 31}) {
        EXPECT_EQ(ComplexFftGetSize_16sc(order, 8, 0, &size, &size, &size), StatusBadFftOrder) << order;
        ComplexFftState_16sc* state = nullptr;
        EXPECT_EQ(ComplexFftInitAlloc_16sc(&state, order, 8, 0), StatusBadFftOrder) << order;
    }
    uint8_t memory[256] = {};
    ComplexFftState_16sc* state = nullptr;
    EXPECT_EQ(ComplexFftInit_16sc(&state, 28, 8, 0, memory, memory), StatusBadFftOrder);
    EXPECT_EQ(ComplexFftGetSize_16sc(0, 3, 0, &size, &size, &size), StatusBadFftFlag);
    // Order and flag are valid here, which leaves the null pointer as the one reason to refuse.
    EXPECT_EQ(ComplexFftGetSize_16sc(0, 8, 0, nullptr, &size, &size), StatusNullPointer);
    EXPECT_EQ(ComplexFftInit_16sc(&state, 2, 0, 0, memory, memory), StatusBadFftFlag);
    EXPECT_EQ(state, nullptr);
}

TEST(Fft16s, LeavesNoLiveStateWhenInitFails) {
    for (int order : {1, 3, 5}) {
        uint8_t memory[512] = {};
        ComplexFftState_16sc* state = nullptr;
        EXPECT_EQ(ComplexFftInit_16sc(&state, order, 8, 0, memory, nullptr), StatusNullPointer) << order;
        EXPECT_EQ(state, nullptr);
        // The header was written: a transform on it must not reach the missing tables.
        auto* const header = reinterpret_cast<ComplexFftState_16sc*>(alignUp(memory, 64));
        int16_t data[64] = {};
        EXPECT_EQ(ComplexFftForward_16sc_Sfs(data, data, header, 0, nullptr), StatusWrongState) << order;
    }
}

TEST(Fft16s, AnswersOnlyToALiveState) {
    const Fft16 fft(2, 8);
    int16_t data[8] = {};
    EXPECT_EQ(ComplexFftForward_16sc_Sfs(data, data, nullptr, 0, nullptr), StatusNullPointer);
    EXPECT_EQ(ComplexFftForward_16sc_Sfs(nullptr, data, fft.state(), 0, nullptr), StatusNullPointer);
    // Free ends the state but its bytes still belong to the fixture, so the later calls can read
    // the header and refuse it.
    EXPECT_EQ(ComplexFftFree_16sc(fft.state()), StatusOk);
    EXPECT_EQ(ComplexFftFree_16sc(fft.state()), StatusWrongState);
    EXPECT_EQ(ComplexFftForward_16sc_Sfs(data, data, fft.state(), 0, nullptr), StatusWrongState);
}

TEST(Fft16s, LeaksNothingWhenMemoryRunsOut) {
    for (int order : {0, 3, 4, 12}) {
        const auto x = noise<int16_t>(2 << order, 1000, order);
        // Computed outside the lambda, so that its own allocations stay out of the failure runs.
        const auto expected = Fft16(order, 8)(x, order);
        expectCleanAllocationFailures([&] {
            ComplexFftState_16sc* state = nullptr;
            Status status = ComplexFftInitAlloc_16sc(&state, order, 8, 0);
            if (status != StatusOk) return status;
            std::vector<int16_t> y(x.size());
            status = ComplexFftForward_16sc_Sfs(x.data(), y.data(), state, order, nullptr);
            if (status == StatusOk) {
                EXPECT_EQ(y, expected) << "order " << order;
            }
            // Runs after a failed transform too; once the state is built, every way out of the
            // lambda releases it.
            EXPECT_EQ(ComplexFftFree_16sc(state), StatusOk);
            return status;
        });
    }
}

TEST(Fft16sKernels, BuildTheRoundedTwiddlesFromAFinerSineTable) {
    std::vector<int16_t> sine(512), twiddles(4 * 64 + 32);
    BuildSineTable_16s(10, sine.data());
    for (int order : {2, 3, 6}) {
        const int n = 1 << order;
        // The table has 2^10 steps per turn, so a transform of order 3 uses each 128th of them.
        BuildRadix4Twiddles_16s(order, sine.data(), 10, twiddles.data());
        for (int k = 0; k < n; ++k) {
            const double angle = 2 * std::numbers::pi * k / n;
            const auto c = static_cast<int16_t>(std::lround(16384 * std::cos(angle)));
            const auto s = static_cast<int16_t>(std::lround(16384 * std::sin(angle)));
            // Four values per factor, with 16384 standing for 1. Multiplied with (re, im), the
            // first pair gives the real part of z e^(-i angle) and the second the imaginary part.
            // Order 3, k = 1 gives 11585, 11585, -11585, 11585.
            EXPECT_EQ(std::vector<int16_t>(twiddles.begin() + 4 * k, twiddles.begin() + 4 * k + 4),
                      std::vector<int16_t>({c, s, static_cast<int16_t>(-s), c}))
                << "order " << order << ", k " << k;
        }
    }
}

TEST(Fft16sKernels, TransformInBitReversedOrderAtAnyLength) {
    std::vector<int16_t> sine(512), twiddles(4 * 256);
    for (int order : {4, 5, 8}) {
        const int n = 1 << order;
        BuildSineTable_16s(order, sine.data());
        BuildRadix4Twiddles_16s(order, sine.data(), order, twiddles.data());
        const auto x = noise<int16_t>(2 * n, 32767, order);
        std::vector<Complex_32sc> data(n);
        // The shift leaves room for the growth: 2^15 * 2^(15 - order) * 2^order is 2^30, and the
        // factor sqrt(2) of a turned complex value still stays below 2^31.
        WidenShift_16s32s(x.data(), &data[0].re, 2 * n, 15 - order);
        ComplexFftRadix_32sc(data.data(), n, twiddles.data());
        std::vector<std::complex<double>> input(n);
        for (int i = 0; i < n; ++i) input[i] = {double(x[2 * i]), double(x[2 * i + 1])};
        const auto expected = dftByDefinition(input);
        std::vector<std::complex<double>> actual(n);
        for (int i = 0; i < n; ++i) {
            int reversed = 0;
            // Mirrors the index bits: at order 4, i = 1 becomes 8 and i = 3 becomes 12. The
            // division then takes back the shift made before the transform.
            for (int bit = 0; bit < order; ++bit) reversed |= (i >> bit & 1) << (order - 1 - bit);
            actual[reversed] = std::complex<double>(data[i].re, data[i].im) / double(1 << (15 - order));
        }
        EXPECT_LT(relativeError(actual, expected), 1e-4) << "order " << order;
    }
}

}  // namespace
}  // namespace kolac::test
