#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "frame/placement.h"
#include "support/buffers.h"
#include "support/companion.h"
#include "support/float_bits.h"
#include "support/signals.h"
#include "transform/dct/dct.h"
#include "transform/dct/dct_16.h"
#include "transform/fft/real_fft.h"
#include "transform/fft/small_kernels.h"
#include "transform/reference.h"

namespace kolac::test {
namespace {

/// Both directions' states, each in exactly the bytes that GetSize reports, at odd addresses.
class Dct {
public:
    explicit Dct(int len) {
        int spec = 0, init = 0, work = 0;
        EXPECT_EQ(DctForwardGetSize_32f(len, 0, &spec, &init, &work), StatusOk);
        forwardSpec_ = std::make_unique<ExactBuffer<uint8_t>>(spec, 7);
        inverseSpec_ = std::make_unique<ExactBuffer<uint8_t>>(spec, 33);
        work_ = std::make_unique<ExactBuffer<uint8_t>>(work, 5);
        const ExactBuffer<uint8_t> initBuffer(init, 3);
        uint8_t* initBytes = init > 0 ? initBuffer.data() : nullptr;
        EXPECT_EQ(DctForwardInit_32f(&forward_, len, 0, forwardSpec_->data(), initBytes), StatusOk);
        EXPECT_EQ(DctInverseInit_32f(&inverse_, len, 0, inverseSpec_->data(), initBytes), StatusOk);
    }

    std::vector<float> run(const std::vector<float>& x, bool forward, bool inPlace) const {
        const ExactBuffer<float> src(x, 4), dst(x.size(), 12);
        float* out = inPlace ? src.data() : dst.data();
        EXPECT_EQ(forward ? DctForward_32f(src.data(), out, forward_, work_->data())
                          : DctInverse_32f(src.data(), out, inverse_, work_->data()),
                  StatusOk);
        return {out, out + x.size()};
    }

    const DctForwardState_32f* forwardState() const { return forward_; }

private:
    std::unique_ptr<ExactBuffer<uint8_t>> forwardSpec_, inverseSpec_, work_;
    DctForwardState_32f* forward_ = nullptr;
    DctInverseState_32f* inverse_ = nullptr;
};

TEST(Dct, MatchesItsDefinitionOnEveryPath) {
    // The kernels; the direct sums (odd and even, with an odd and an even number of folded pairs); the chirp-z
    // lengths with odd and even M, and one on a large-order FFT; the powers of two on each kind of real FFT.
    for (const int len : {1,   2,   4,    8,    3,      5,  6,  7,  10,  12,  15,   35,   36,     37,     38,     40,
                          100, 513, 1026, 3000, 393216, 16, 32, 64, 128, 256, 2048, 4096, 262144, 524288, 1048576}) {
        const Dct dct(len);
        const auto x = noise(len, 1, len);
        const std::vector<double> wide(x.begin(), x.end());
        for (const bool forward : {true, false}) {
            const auto y = dct.run(x, forward, false);
            EXPECT_LT(relativeError(y, dctByDefinition(wide, forward)), 5e-7)
                << (forward ? "DCT-II" : "DCT-III") << " of " << len;
            EXPECT_EQ(dct.run(x, forward, true), y) << (forward ? "DCT-II" : "DCT-III") << " of " << len << " in place";
        }
    }
}

/// The power-of-two path step by step: the even samples ascending and the odd ones descending, the real FFT of
/// N points, and the rotation by (p, q) = (-c cos, c sin)(pi k / 2N); the DCT-III runs the same steps backwards.
std::vector<float> powerOfTwoSteps(const std::vector<float>& x, bool forward) {
    const int n = static_cast<int>(x.size()), order = std::countr_zero(static_cast<unsigned>(n));
    std::vector<float> p(n / 2), q(n / 2);
    const double c = (forward ? std::sqrt(2.0) : std::sqrt(0.5)) / std::sqrt(n);
    p[0] = static_cast<float>(1 / std::sqrt(n));
    for (int k = 1; k < n / 2; ++k) {
        p[k] = static_cast<float>(-c * std::cos(k * (std::acos(-1.0) / (2.0 * n))));
        q[k] = static_cast<float>(c * std::sin(k * (std::acos(-1.0) / (2.0 * n))));
    }
    int spec = 0, init = 0, work = 0;
    EXPECT_EQ(RealFftGetSize_32f(order, 8, 0, &spec, &init, &work), StatusOk);
    std::vector<uint8_t> specBytes(spec), initBytes(init + 1), workBytes(work + 1);
    RealFftState_32f* fft = nullptr;
    EXPECT_EQ(RealFftInit_32f(&fft, order, 8, 0, specBytes.data(), initBytes.data()), StatusOk);
    std::vector<float> v(n), y(n);
    if (forward) {
        for (int i = 0; i < n / 2; ++i) v[i] = x[2 * i], v[n - 1 - i] = x[2 * i + 1];
        EXPECT_EQ(RealFftForward_32f(v.data(), v.data(), fft, workBytes.data()), StatusOk);
        y[0] = p[0] * v[0], y[n / 2] = p[0] * v[1];
        for (int k = 1; k < n / 2; ++k) {
            y[k] = q[k] * v[2 * k + 1] - p[k] * v[2 * k];
            y[n - k] = q[k] * v[2 * k] + p[k] * v[2 * k + 1];
        }
        return y;
    }
    v[0] = x[0] * p[0], v[1] = p[0] * x[n / 2];
    for (int k = 1; k < n / 2; ++k) {
        v[2 * k] = q[k] * x[n - k] - p[k] * x[k];
        v[2 * k + 1] = q[k] * x[k] + p[k] * x[n - k];
    }
    EXPECT_EQ(RealFftInverse_32f(v.data(), v.data(), fft, workBytes.data()), StatusOk);
    for (int i = 0; i < n / 2; ++i) y[2 * i] = v[i], y[2 * i + 1] = v[n - 1 - i];
    return y;
}

TEST(Dct, PowersOfTwoKeepTheBitsOfTheirSteps) {
    // The lengths that the filter banks use; signed zeros from a sparse input as well as noise.
    for (const int len : {16, 32, 64, 128}) {
        const Dct dct(len);
        std::vector<float> sparse(len, 0.0f);
        sparse[1] = -1, sparse[len / 2] = 0.5f, sparse[len - 3] = 3;
        for (const auto& x : {noise(len, 1, len + 7), sparse}) {
            for (const bool forward : {true, false}) {
                EXPECT_EQ(bitsOf(dct.run(x, forward, false)), bitsOf(powerOfTwoSteps(x, forward)))
                    << (forward ? "DCT-II" : "DCT-III") << " of " << len;
            }
        }
    }
}

TEST(Dct, TheSixteenPointPathRunsTwoEightPointFftsWithTheKernelsBits) {
    // Two independent transforms, one in each half of the lanes, against the straight-line kernel: noise with
    // zeros of both signs among values of very different sizes, and zeros, an impulse and a constant, whose exact
    // cancellations fix the signs of zero results.
    std::vector<float> mixed = noise(32, 1, 3);
    for (const int i : {1, 4, 6, 9, 17, 20, 22, 30}) mixed[i] = i % 3 == 0 ? -0.0f : 0.0f;
    mixed[5] = -mixed[13], mixed[26] = 1e-30f, mixed[27] = 3e7f;
    std::vector<float> sparse(32, 0.0f), constant(32, 0.5f);
    for (const int i : {3, 8, 21}) sparse[i] = -0.0f;
    sparse[16] = 2, constant[7] = -0.5f;
    for (const auto& x : {mixed, sparse, constant}) {
        Complex<float8> low, high;
        for (int half = 0; half < 2; ++half) {
            for (int n = 0; n < 4; ++n) {
                low.re[4 * half + n] = x[16 * half + 2 * n], low.im[4 * half + n] = x[16 * half + 2 * n + 1];
                high.re[4 * half + n] = x[16 * half + 8 + 2 * n], high.im[4 * half + n] = x[16 * half + 9 + 2 * n];
            }
        }
        const auto [y0, y1] = fft8InFours<float8>(low, high);
        for (int half = 0; half < 2; ++half) {
            std::vector<Complex_32fc> in(8), out(8);
            std::memcpy(in.data(), x.data() + 16 * half, 8 * sizeof(Complex_32fc));
            fft::smallFft<3, fft::ScaleAt::Nowhere>(fft::Interleaved<false>{in.data(), out.data()}, 1.0f);
            for (int k = 0; k < 8; ++k) {
                const Complex<float8>& y = k < 4 ? y0 : y1;
                const int lane = 4 * half + k % 4;
                EXPECT_EQ(std::bit_cast<uint32_t>(y.re[lane]), std::bit_cast<uint32_t>(out[k].re)) << half << k;
                EXPECT_EQ(std::bit_cast<uint32_t>(y.im[lane]), std::bit_cast<uint32_t>(out[k].im)) << half << k;
            }
        }
    }
}

TEST(Dct, ReportsTheSizesOfEachPath) {
    const struct {
        int len, spec, init, work;
    } cases[] = {
        {1, 132, 0, 0},
        {8, 132, 0, 0},
        {3, 240, 0, 76},
        {12, 384, 0, 112},
        {35, 752, 0, 204},
        {16, 404, 0, 128},
        {36, 1284, 0, 576},
        {37, 3576, 1152, 2176},
        {513, 47640, 16512, 32896},
        {1026, 47640, 16512, 32896},
    };
    for (const auto& [len, spec, init, work] : cases) {
        int sizes[3] = {};
        EXPECT_EQ(DctInverseGetSize_32f(len, 3, &sizes[0], &sizes[1], &sizes[2]), StatusOk);
        EXPECT_EQ(sizes[0], spec) << len;
        EXPECT_EQ(sizes[1], init) << len;
        EXPECT_EQ(sizes[2], work) << len;
    }
}

TEST(Dct, RefusesWhatItCannotDo) {
    int size = 0;
    EXPECT_EQ(DctForwardGetSize_32f(0, 0, nullptr, nullptr, nullptr), StatusBadSize);
    EXPECT_EQ(DctForwardGetSize_32f(16, 0, &size, nullptr, &size), StatusNullPointer);
    EXPECT_EQ(DctForwardGetSize_32f(1 << 28, 0, &size, &size, &size), StatusBadSize);
    EXPECT_EQ(DctForwardGetSize_32f(0x1ffffff, 0, &size, &size, &size), StatusOk);
    EXPECT_EQ(DctForwardGetSize_32f(0x2000001, 0, &size, &size, &size), StatusBadSize);

    std::vector<uint8_t> memory(40000);
    DctForwardState_32f* state = nullptr;
    EXPECT_EQ(DctForwardInit_32f(&state, 0, 0, memory.data(), nullptr), StatusBadSize);
    EXPECT_EQ(DctForwardInit_32f(nullptr, 16, 0, memory.data(), nullptr), StatusNullPointer);
    EXPECT_EQ(DctForwardInit_32f(&state, 16, 0, nullptr, nullptr), StatusNullPointer);
    EXPECT_EQ(DctForwardInit_32f(&state, 1 << 28, 0, memory.data(), nullptr), StatusBadSize);
    // Init refuses the chirp-z lengths that GetSize refuses, before it lays out anything.
    EXPECT_EQ(DctForwardInit_32f(&state, 0x2000001, 0, memory.data(), nullptr), StatusBadSize);
    // From 2048 points the sub-state needs its init buffer; without it the state stays unusable.
    EXPECT_EQ(DctForwardInit_32f(&state, 2048, 0, memory.data(), nullptr), StatusNullPointer);
    EXPECT_EQ(state, nullptr);
    std::vector<float> x(2048);
    const auto* unbuilt = stateAt<DctForwardState_32f, 64>(memory.data());
    EXPECT_EQ(DctForward_32f(x.data(), x.data(), unbuilt, nullptr), StatusWrongState);

    const Dct dct(37);
    EXPECT_EQ(DctForward_32f(nullptr, x.data(), dct.forwardState(), nullptr), StatusNullPointer);
    EXPECT_EQ(
        DctInverse_32f(x.data(), x.data(), reinterpret_cast<const DctInverseState_32f*>(dct.forwardState()), nullptr),
        StatusWrongState);
    // Without a buffer a transform allocates one for the call and releases it, whatever happens.
    expectCleanAllocationFailures([&] { return DctForward_32f(x.data(), x.data(), dct.forwardState(), nullptr); });
    // The chirp-z set-up runs one FFT, which allocates its own buffer when there is no init buffer.
    expectCleanAllocationFailures([&] { return DctForwardInit_32f(&state, 37, 0, memory.data(), nullptr); });
}

}  // namespace
}  // namespace kolac::test
