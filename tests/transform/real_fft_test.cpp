/*
 * Tests the real FFT, forward and inverse, against DFTs in double precision, along with its
 * scaling flags, sizes and error codes. RealFft owns the memory of one state and runs it in either
 * direction, in or out of place. packedSpectrum and fromPacked translate between the packed layout
 * of the transform and the full complex spectrum of the reference. A state serves many runs, and
 * they may share its work buffer because they follow one another.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "frame/placement.h"
#include "support/buffers.h"
#include "support/companion.h"
#include "support/signals.h"
#include "transform/fft/real_fft.h"
#include "transform/reference.h"

namespace kolac::test {
namespace {

/// A state in exactly the bytes that GetSize reports, at an odd address.
class RealFft {
public:
    RealFft(int order, int flag) {
        int spec = 0, init = 0, work = 0;
        EXPECT_EQ(RealFftGetSize_32f(order, flag, 0, &spec, &init, &work), StatusOk);
        // The buffers are held by pointer because their sizes are known only after GetSize has run
        // in this body.
        spec_ = std::make_unique<ExactBuffer<uint8_t>>(spec, 9);
        work_ = std::make_unique<ExactBuffer<uint8_t>>(work, 1);
        // Gone when the constructor returns, so any state that still referred to the init buffer
        // would break in later runs.
        const ExactBuffer<uint8_t> initBuffer(init, 2);
        EXPECT_EQ(RealFftInit_32f(&state_, order, flag, 0, spec_->data(), init > 0 ? initBuffer.data() : nullptr),
                  StatusOk);
    }

    std::vector<float> run(const std::vector<float>& x, bool forward, bool inPlace) const {
        const ExactBuffer<float> src(x, 4), dst(x.size(), 8);
        // In place, the output overwrites the private copy of x, never the caller's vector.
        float* out = inPlace ? src.data() : dst.data();
        // A work size of 0, as for order 7, is passed on as a null pointer.
        uint8_t* work = work_->size() > 0 ? work_->data() : nullptr;
        EXPECT_EQ((forward ? RealFftForward_32f : RealFftInverse_32f)(src.data(), out, state_, work), StatusOk);
        return {out, out + x.size()};
    }

private:
    std::unique_ptr<ExactBuffer<uint8_t>> spec_, work_;
    RealFftState_32f* state_ = nullptr;
};

/// The packed spectrum [X0, X(N/2), Re X1, Im X1, ...] of x, by the definition.
std::vector<double> packedSpectrum(const std::vector<float>& x) {
    Spectrum wide(x.begin(), x.end());
    const Spectrum y = dft(wide, -1);
    const size_t n = x.size();
    // One point has no X(N/2), and packed[1] below would lie outside the vector.
    if (n == 1) return {y[0].real()};
    std::vector<double> packed(n);
    // For real input both values are real, so no imaginary part is lost and N floats suffice. For
    // N = 8 the layout is X0, X4, then the real and imaginary parts of X1, X2 and X3.
    packed[0] = y[0].real(), packed[1] = y[n / 2].real();
    for (size_t k = 1; k < n / 2; ++k) packed[2 * k] = y[k].real(), packed[2 * k + 1] = y[k].imag();
    return packed;
}

/// sum over all k of X[k] e^(+2 pi i k n / N), the spectrum completed by X[N - k] = conj(X[k]).
std::vector<double> fromPacked(const std::vector<float>& packed) {
    const size_t n = packed.size();
    Spectrum full(n);
    full[0] = packed[0];
    if (n > 1) full[n / 2] = packed[1];
    for (size_t k = 1; k < n / 2; ++k) {
        full[k] = {packed[2 * k], packed[2 * k + 1]};
        // For N = 8, k runs from 1 to 3 and fills 7, 6 and 5; places 0 and 4 are already set.
        full[n - k] = std::conj(full[k]);
    }
    const Spectrum y = dft(full, 1);
    std::vector<double> real(n);
    // The completed spectrum is conjugate symmetric, so the imaginary parts dropped here are only
    // rounding errors.
    for (size_t i = 0; i < n; ++i) real[i] = y[i].real();
    return real;
}

TEST(RealFft, MatchesTheDefinitionBothWaysInAndOutOfPlace) {
    // The kernels, the half-length kernels, the core, the factored split tables and the large orders.
    for (const int order : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 17, 18, 19, 20, 21}) {
        // Flag 8 leaves both directions unscaled, as the reference sums are.
        const RealFft fft(order, 8);
        const auto x = noise(size_t{1} << order, 1, order);
        const auto spectrum = fft.run(x, true, false);
        EXPECT_LT(relativeError(spectrum, packedSpectrum(x)), 5e-7) << "order " << order;
        EXPECT_EQ(fft.run(x, true, true), spectrum) << "order " << order;
        // Any N real numbers form a valid packed spectrum, so the noise itself can serve as input
        // to the inverse.
        const auto back = fft.run(x, false, false);
        EXPECT_LT(relativeError(back, fromPacked(x)), 5e-7) << "order " << order;
        EXPECT_EQ(fft.run(x, false, true), back) << "order " << order;
    }
}

TEST(RealFft, ScalesAsItsFlagSays) {
    for (const int order : {0, 3, 4, 6, 9, 19}) {
        const size_t n = size_t{1} << order;
        const auto x = noise(n, 1, 7);
        for (const int flag : {1, 2, 4, 8}) {
            const RealFft fft(order, flag);
            const auto back = fft.run(fft.run(x, true, false), false, false);
            std::vector<double> expected(x.begin(), x.end());
            // With flag 8 a round trip multiplies by N, so order 3 returns 8x. The other flags
            // must return x itself, however they share out the factor 1/N.
            for (double& v : expected) v *= flag == 8 ? static_cast<double>(n) : 1.0;
            EXPECT_LT(relativeError(back, expected), 1e-6) << "order " << order << " flag " << flag;
        }
    }
}

TEST(RealFft, ReportsItsSizesAndRefusesWhatItCannotDo) {
    const struct {
        int order, spec, init, work;
    } cases[] = {
        {4, 148, 0, 0},
        {5, 320, 0, 0},
        {7, 704, 0, 0},
        {8, 2496, 0, 1088},
        {11, 8256 + 1088 + 8192 + 192, 2176, 8256},
        {18, 1048640 + 131136 + 17408 + 192, 262272, 1048640},
    };
    for (const auto& [order, spec, init, work] : cases) {
        int sizes[3] = {};
        EXPECT_EQ(RealFftGetSize_32f(order, 2, 5, &sizes[0], &sizes[1], &sizes[2]), StatusOk);
        EXPECT_EQ(sizes[0], spec) << "order " << order;
        EXPECT_EQ(sizes[1], init) << "order " << order;
        EXPECT_EQ(sizes[2], work) << "order " << order;
    }
    int size = 0;
    // Order 31 is refused before the null pointers are looked at. Order 30 is refused only after
    // the pointers and the flag have passed, as the next three calls show.
    EXPECT_EQ(RealFftGetSize_32f(31, 8, 0, nullptr, nullptr, nullptr), StatusBadFftOrder);
    EXPECT_EQ(RealFftGetSize_32f(30, 3, 0, &size, &size, &size), StatusBadFftFlag);
    EXPECT_EQ(RealFftGetSize_32f(30, 8, 0, &size, &size, &size), StatusBadFftOrder);
    EXPECT_EQ(RealFftGetSize_32f(30, 8, 0, &size, nullptr, &size), StatusNullPointer);

    std::vector<uint8_t> memory(20000);
    RealFftState_32f* state = nullptr;
    EXPECT_EQ(RealFftInit_32f(&state, 30, 8, 0, memory.data(), nullptr), StatusBadFftOrder);
    EXPECT_EQ(RealFftInit_32f(&state, 10, 3, 0, memory.data(), nullptr), StatusBadFftFlag);
    // Order 11 needs an init buffer of 2176 bytes, so null is an error here; order 10 accepts it
    // below.
    EXPECT_EQ(RealFftInit_32f(&state, 11, 8, 0, memory.data(), nullptr), StatusNullPointer);
    // The memory starts zeroed, so a nonzero id would mean that a refused Init had written to it.
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    EXPECT_EQ((stateAt<FftStateHeader, 64>(memory.data())->stateId), 0);
    EXPECT_EQ(state, nullptr);
    EXPECT_EQ(RealFftInit_32f(&state, 10, 8, 0, memory.data(), nullptr), StatusOk);
    std::vector<float> x(1024);
    EXPECT_EQ(RealFftForward_32f(x.data(), nullptr, state, nullptr), StatusNullPointer);
    // The zeros in x pose as a state and carry no valid id.
    EXPECT_EQ(RealFftForward_32f(x.data(), x.data(), reinterpret_cast<RealFftState_32f*>(x.data()), nullptr),
              StatusWrongState);
    // Without a buffer each transform from order 8 allocates one and releases it.
    expectCleanAllocationFailures([&] { return RealFftInverse_32f(x.data(), x.data(), state, nullptr); });
}

}  // namespace
}  // namespace kolac::test
