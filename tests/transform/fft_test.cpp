/*
 * Checks the single-precision complex FFT, forward, inverse and planar, for accuracy, scaling,
 * reported sizes and refusals. The fixture builds a state at an odd address and runs it in place
 * or into a separate buffer, turning planar results back into complex pairs so that one comparison
 * serves all kinds. References come from a DFT in wider precision; where exact bits matter,
 * StepByStep repeats the arithmetic of the kernels in scalar code. Further tests use infinities,
 * impulses and constants, whose results are known without a reference, and make allocations fail.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "frame/placement.h"
#include "support/buffers.h"
#include "support/companion.h"
#include "support/signals.h"
#include "transform/fft/complex_fft.h"
#include "transform/reference.h"

namespace kolac::test {
namespace {

// Forward and Inverse share one state type and differ in the function called. Planar has its own
// state type and is run forward only.
enum class Kind { Forward, Inverse, Planar };

const char* name(Kind kind) { return kind == Kind::Forward ? "forward" : kind == Kind::Inverse ? "inverse" : "planar"; }

/// A state built in exactly the bytes that GetSize reports, at an odd address, with its init buffer likewise.
class Fft {
public:
    Fft(int order, int flag, Kind kind) : kind_(kind) {
        int spec = 0, init = 0, work = 0;
        // The planar state is built from these sizes as well, so both kinds must fit in the same
        // number of bytes.
        EXPECT_EQ(ComplexFftGetSize_32fc(order, flag, 0, &spec, &init, &work), StatusOk);
        spec_ = std::make_unique<ExactBuffer<uint8_t>>(spec, 1);
        work_ = std::make_unique<ExactBuffer<uint8_t>>(work, 3);
        // Local on purpose: it is gone when the constructor returns, so a state that kept a
        // pointer into it would read released memory in run.
        const ExactBuffer<uint8_t> initBuffer(init, 5);
        // Small orders report an init size of 0 and must accept a null pointer in its place.
        uint8_t* initBytes = init > 0 ? initBuffer.data() : nullptr;
        if (kind == Kind::Planar) {
            PlanarFftState_32f* planar = nullptr;
            EXPECT_EQ(PlanarFftInit_32f(&planar, order, flag, 7, spec_->data(), initBytes), StatusOk);
            planar_ = planar;
        } else {
            EXPECT_EQ(ComplexFftInit_32fc(&state_, order, flag, 7, spec_->data(), initBytes), StatusOk);
        }
    }

    // Null when no work space is needed, as for the orders up to 6.
    uint8_t* work() const { return work_->size() > 0 ? work_->data() : nullptr; }

    /// Transforms `x`; `dstOffset` floats past the start of the destination's buffer, or in place.
    std::vector<Complex_32fc> run(const std::vector<Complex_32fc>& x, bool inPlace, int dstOffset = 0) const {
        const size_t n = x.size();
        if (kind_ == Kind::Planar) {
            // The real and imaginary arrays start at different byte offsets, so the kernels cannot
            // rely on the two sharing an alignment.
            ExactBuffer<float> re(n, 4 * dstOffset), im(n, 8);
            for (size_t i = 0; i < n; ++i) re[i] = x[i].re, im[i] = x[i].im;
            const ExactBuffer<float> dstRe(n, 4 * dstOffset), dstIm(n, 12);
            EXPECT_EQ(PlanarFftForward_32f(re.data(), im.data(), inPlace ? re.data() : dstRe.data(),
                                           inPlace ? im.data() : dstIm.data(), planar_, work()),
                      StatusOk);
            std::vector<Complex_32fc> y(n);
            for (size_t i = 0; i < n; ++i)
                y[i] = inPlace ? Complex_32fc{re[i], im[i]} : Complex_32fc{dstRe[i], dstIm[i]};
            return y;
        }
        // The offset moves source and destination alike, in bytes: 2 floats are 8 bytes, one whole
        // complex value. In place, the result overwrites src and dst stays unused.
        const ExactBuffer<Complex_32fc> src(x, 4 * dstOffset);
        const ExactBuffer<Complex_32fc> dst(n, 4 * dstOffset);
        Complex_32fc* out = inPlace ? src.data() : dst.data();
        const auto transform = kind_ == Kind::Forward ? ComplexFftForward_32fc : ComplexFftInverse_32fc;
        EXPECT_EQ(transform(src.data(), out, state_, work()), StatusOk);
        // Copies the result out before the buffers are destroyed.
        return {out, out + n};
    }

private:
    Kind kind_;
    // The bytes of the state, which state_ or planar_ points into, and the work space. They are
    // held by pointer because their sizes become known only in the constructor body.
    std::unique_ptr<ExactBuffer<uint8_t>> spec_, work_;
    // Of these two pointers, Init fills the one that matches kind_; the other stays null.
    ComplexFftState_32fc* state_ = nullptr;
    PlanarFftState_32f* planar_ = nullptr;
};

std::vector<Complex_32fc> complexNoise(size_t n, uint32_t seed) {
    const auto values = noise(2 * n, 1, seed);
    std::vector<Complex_32fc> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = {values[2 * i], values[2 * i + 1]};
    return x;
}

// Without any scaling, so it matches flag 8. The sign is that of the exponent: -1 forward and
// planar, +1 inverse.
Spectrum expected(const std::vector<Complex_32fc>& x, Kind kind) {
    Spectrum wide(x.size());
    for (size_t i = 0; i < x.size(); ++i) wide[i] = asComplex(x[i]);
    return dft(wide, kind == Kind::Inverse ? 1 : -1);
}

// Stricter than ==: it tells 0 from -0. It reads a.size() values from both vectors, so b must be
// at least as long as a.
bool sameBits(const std::vector<Complex_32fc>& a, const std::vector<Complex_32fc>& b) {
    return std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0;
}

TEST(ComplexFft, MatchesTheDefinitionInEveryDirectionLayoutAndPlace) {
    // Every order where the plan changes, up to the large orders of 16 and 256 rows.
    for (const int order : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 23}) {
        const auto x = complexNoise(size_t{1} << order, order);
        const Spectrum forward = expected(x, Kind::Forward), inverse = expected(x, Kind::Inverse);
        for (const Kind kind : {Kind::Forward, Kind::Inverse, Kind::Planar}) {
            const Fft fft(order, 8, kind);
            const auto separate = fft.run(x, false);
            // About four times the float epsilon of 1.2e-7, and the same bound for one point as
            // for 2^23.
            EXPECT_LT(relativeError(separate, kind == Kind::Inverse ? inverse : forward), 5e-7)
                << name(kind) << " order " << order;
            // The core works in the destination when it is aligned and elsewhere otherwise: the same bits.
            EXPECT_TRUE(sameBits(fft.run(x, true), separate)) << name(kind) << " order " << order << " in place";
            EXPECT_TRUE(sameBits(fft.run(x, false, 2), separate)) << name(kind) << " order " << order << " offset";
        }
    }
}

/// The kernels of 32 and 64 points step by step in scalar floats, each operation rounded where the steps round it.
struct StepByStep {
    using C = Complex_32fc;
    static C add(C a, C b) { return {a.re + b.re, a.im + b.im}; }
    static C sub(C a, C b) { return {a.re - b.re, a.im - b.im}; }
    // -i (re + i im) = im - i re: a swap and a sign change, without any rounding.
    static C minusI(C d) { return {d.im, -d.re}; }
    static C times(C z, float h) { return {z.re * h, z.im * h}; }

    /// z e^(-2 pi i a / n), the cosine and sine rounded to floats, an exact zero where they vanish.
    static C rot(C z, int a, int n) {
        const double angle = 2 * std::numbers::pi * a / n;
        // In doubles cos(pi / 2) comes out near 6e-17 and not as 0. Kept as a float it would add a
        // tiny term to the product and could change the last bits or the sign of a zero.
        const auto nearest = [](double v) { return std::abs(v) < 1e-12 ? 0.0f : static_cast<float>(v); };
        const float c = nearest(std::cos(angle)), s = nearest(std::sin(angle));
        // Each part takes three roundings, one for each product and one for the sum. A fused
        // multiply-add would skip one of them and could break the comparison of bits.
        return {z.re * c + z.im * s, z.im * c - z.re * s};
    }

    // Four-point DFT with the outputs in natural order. Output 1 is (x0 - x2) - i (x1 - x3), and
    // output 3 has the opposite sign on the second term.
    static std::array<C, 4> b4(C x0, C x1, C x2, C x3) {
        const C a = add(x0, x2), b = sub(x0, x2), c = add(x1, x3), t = minusI(sub(x1, x3));
        return {add(a, c), add(b, t), sub(a, c), sub(b, t)};
    }

    // Eight-point DFT in natural order. The sums of values four apart feed the even outputs, their
    // differences the odd ones; only the differences of the pairs 1, 5 and 3, 7 need the factor
    // sqrt(1/2).
    static std::array<C, 8> d8(const std::array<C, 8>& y) {
        const float h = 0.707106769f;
        C u[4];
        for (int n = 0; n < 4; ++n) u[n] = add(y[n], y[n + 4]);
        // r2 and q are taken with the opposite sign, 6 - 2 and 7 - 3, and the return line makes up
        // for it by subtracting minusI where a plain form would add. Tidying the signs would keep
        // the values but could turn a 0 into -0, which sameBits sees.
        const C r0 = sub(y[0], y[4]), p = times(sub(y[1], y[5]), h), r2 = sub(y[6], y[2]),
                q = times(sub(y[7], y[3]), h);
        const C a = add(u[0], u[2]), b = sub(u[0], u[2]), e = add(u[3], u[1]), g = minusI(sub(u[3], u[1]));
        const C s = add(q, p), t = sub(q, p), p1 = add(r0, s), p2 = sub(r0, s), q1 = add(t, r2), q2 = sub(t, r2);
        return {add(a, e), sub(p1, minusI(q1)), sub(b, g), sub(p2, minusI(q2)),
                sub(a, e), add(p2, minusI(q2)), add(b, g), add(p1, minusI(q1))};
    }

    /// 32 points: 4 x 8; 64 points: 8 x 8, with the factors of column 0 and of row 0 beyond column 3 left out.
    static std::vector<C> forward(const std::vector<C>& x) {
        const int n = static_cast<int>(x.size()), columns = 8, rows = n / columns;
        std::vector<std::array<C, 8>> y(columns);
        for (int j = 0; j < columns; ++j) {
            std::array<C, 8> column{};
            // Input index j + 8m: column j takes every eighth value. For 32 points, column 3 holds
            // inputs 3, 11, 19 and 27, and the other four places stay unused.
            for (int m = 0; m < rows; ++m) column[m] = x[j + columns * m];
            if (rows == 4) {
                const auto z = b4(column[0], column[1], column[2], column[3]);
                std::copy(z.begin(), z.end(), column.begin());
            } else {
                column = d8(column);
            }
            for (int m = 0; m < rows; ++m) {
                // Some factors of exactly 1 are still multiplied: for 32 points those of column 0
                // below row 0, for 64 points those of row 0 in columns 1 to 3. For finite values
                // this can change just the sign of a zero, but an infinity times the sine of 0
                // gives NaN.
                const bool turned = rows == 4 ? m > 0 : j > 0 && (m > 0 || j < 4);
                y[j][m] = turned ? rot(column[m], j * m, n) : column[m];
            }
        }
        std::vector<C> out(x.size());
        for (int m = 0; m < rows; ++m) {
            std::array<C, 8> row{};
            for (int j = 0; j < columns; ++j) row[j] = y[j][m];
            const auto z = d8(row);
            // Row m yields the outputs whose index modulo rows is m. For 32 points, m = 2 and k =
            // 5 is output 2 + 4 * 5 = 22.
            for (int k = 0; k < 8; ++k) out[m + rows * k] = z[k];
        }
        return out;
    }

    // Swapping the parts gives i times the conjugate. Done before and after a forward transform it
    // yields the unscaled inverse, with no rounding of its own.
    static std::vector<C> swapped(std::vector<C> x) {
        for (C& z : x) std::swap(z.re, z.im);
        return x;
    }
};

TEST(ComplexFft, KernelsOf32And64PointsKeepTheirArithmeticToTheBit) {
    for (const int order : {5, 6}) {
        const auto x = complexNoise(size_t{1} << order, 11 + order);
        const auto forward = StepByStep::forward(x);
        const auto inverse = StepByStep::swapped(StepByStep::forward(StepByStep::swapped(x)));
        for (const bool inPlace : {false, true}) {
            EXPECT_TRUE(sameBits(Fft(order, 8, Kind::Forward).run(x, inPlace), forward)) << "order " << order;
            EXPECT_TRUE(sameBits(Fft(order, 8, Kind::Inverse).run(x, inPlace, 2), inverse)) << "order " << order;
        }
        // Planar results are held to the exact bits at 32 points only; at 64 points the test
        // against the definition covers them within its tolerance.
        if (order == 5) {
            EXPECT_TRUE(sameBits(Fft(order, 8, Kind::Planar).run(x, false), forward));
        }
    }
}

// No tolerance is needed: an impulse turns into ones, and a constant adds up to n, at most 2^19,
// which a float holds exactly, while the other outputs cancel. The comparisons accept -0 as 0.
TEST(ComplexFft, GivesImpulsesAndConstantsExactly) {
    for (int order = 0; order <= 19; ++order) {
        const size_t n = size_t{1} << order;
        std::vector<Complex_32fc> impulse(n, {0, 0}), constant(n, {1, 0});
        impulse[0] = {1, 0};
        for (const Kind kind : {Kind::Forward, Kind::Inverse, Kind::Planar}) {
            const Fft fft(order, 8, kind);
            for (const Complex_32fc& y : fft.run(impulse, false)) {
                // Asserts, because one wrong kernel would otherwise report up to half a million
                // failures.
                ASSERT_TRUE(y.re == 1 && y.im == 0) << name(kind) << " order " << order;
            }
            const auto spectrum = fft.run(constant, false);
            EXPECT_TRUE(spectrum[0].re == static_cast<float>(n) && spectrum[0].im == 0) << name(kind) << order;
            for (size_t k = 1; k < n; ++k) {
                ASSERT_TRUE(spectrum[k].re == 0 && spectrum[k].im == 0) << name(kind) << " order " << order << " " << k;
            }
        }
    }
}

TEST(ComplexFft, PlanarKernelsTurnOnlyTheirFactorsOtherThanOne) {
    // An infinity times an exact 0 is NaN: which values go through the factors shows in the imaginary parts.
    for (int order = 0; order <= 6; ++order) {
        const size_t n = size_t{1} << order;
        std::vector<Complex_32fc> x(n, {0, 0});
        x[0].re = INFINITY;
        // Scaling by 1/n leaves infinities, zeros and NaNs as they are, so both flags must show
        // the same pattern.
        for (const int flag : {1, 8}) {
            const auto y = Fft(order, flag, Kind::Planar).run(x, false);
            for (size_t k = 0; k < n; ++k) {
                // With 32 points, outputs with the same k % 4 come from the same row, and the rows
                // above 0 pass through the factors. k = 6 lies in row 2, where 0 * 1 - infinity *
                // 0 is NaN; k = 8 lies in row 0 and keeps its 0.
                const bool nan = (order == 4 || order == 5) && k % 4 != 0;
                EXPECT_EQ(y[k].re, INFINITY) << "order " << order << " k " << k;
                EXPECT_EQ(std::isnan(y[k].im), nan) << "order " << order << " k " << k;
                if (!nan) {
                    EXPECT_EQ(y[k].im, 0) << "order " << order << " k " << k;
                }
            }
        }
    }
}

TEST(ComplexFft, ScalesAsItsFlagSays) {
    for (const int order : {0, 3, 4, 5, 6, 7, 12, 19}) {
        const size_t n = size_t{1} << order;
        const auto x = complexNoise(n, 3);
        const std::vector<Complex_32fc> raw = Fft(order, 8, Kind::Forward).run(x, false);
        // One rounded product of each output, where the factor follows the transform.
        const auto byN = Fft(order, 1, Kind::Forward).run(x, false);
        // The condition on the order skips the whole loop for orders 5 and 6, which are left to
        // the round trip below.
        for (size_t k = 0; k < n && (order <= 4 || order >= 7); ++k) {
            const float scale = 1.0f / static_cast<float>(n);
            ASSERT_TRUE(byN[k].re == raw[k].re * scale && byN[k].im == raw[k].im * scale) << "order " << order;
        }
        for (const int flag : {1, 2, 4, 8}) {
            // The gains of both directions multiply to 1 for flags 1, 2 and 4. Flag 8 scales
            // neither way, so 8 points come back 8 times as large.
            const auto back = Fft(order, flag, Kind::Inverse).run(Fft(order, flag, Kind::Forward).run(x, false), false);
            std::vector<std::complex<double>> expectedBack(n);
            for (size_t i = 0; i < n; ++i)
                expectedBack[i] = asComplex(x[i]) * (flag == 8 ? static_cast<double>(n) : 1.0);
            EXPECT_LT(relativeError(back, expectedBack), 1e-6) << "order " << order << " flag " << flag;
        }
    }
}

TEST(ComplexFft, ReportsTheSizesOfItsStates) {
    // The work size does not grow steadily with the order: it is 8 * 2^11 + 64 = 16448 at order
    // 11, but falls from 2097216 at order 22 to 262208 at order 23. It has to be queried and
    // cannot be derived from a smaller order.
    const struct {
        int order, spec, init, work;
    } cases[] = {
        {0, 148, 0, 0},
        {6, 148, 0, 0},
        {7, 1472, 0, 1088},
        {11, 18752, 2176, 16448},
        {19, 2364224, 524416, 262208},
        {20, 4724032, 1048704, 524352},
        {22, 18882880, 4194432, 2097216},
        {23, 33829184, 8388736, 262208},
        {26, 270602560, 67108992, 2097216},
        {27, 539365696, 134217856, 262208},
        {28, 1078726976, 268435584, 524352},
    };
    for (const auto& [order, spec, init, work] : cases) {
        for (const int flag : {1, 8}) {
            int sizes[3] = {};
            // Neither the hint of 99 nor the flag may change the sizes.
            EXPECT_EQ(ComplexFftGetSize_32fc(order, flag, 99, &sizes[0], &sizes[1], &sizes[2]), StatusOk);
            EXPECT_EQ(sizes[0], spec) << "order " << order;
            EXPECT_EQ(sizes[1], init) << "order " << order;
            EXPECT_EQ(sizes[2], work) << "order " << order;
        }
    }
}

TEST(ComplexFft, RefusesWhatItCannotDo) {
    int size = 0;
    EXPECT_EQ(ComplexFftGetSize_32fc(-1, 8, 0, &size, &size, &size), StatusBadFftOrder);
    // The order of the checks shows here: -1 and 31 are refused before the pointers are looked at,
    // while 29 passes that first check and is refused only after the pointers and the flag.
    EXPECT_EQ(ComplexFftGetSize_32fc(31, 8, 0, nullptr, nullptr, nullptr), StatusBadFftOrder);
    EXPECT_EQ(ComplexFftGetSize_32fc(29, 8, 0, &size, nullptr, &size), StatusNullPointer);
    EXPECT_EQ(ComplexFftGetSize_32fc(29, 3, 0, &size, &size, &size), StatusBadFftFlag);
    EXPECT_EQ(ComplexFftGetSize_32fc(29, 8, 0, &size, &size, &size), StatusBadFftOrder);

    alignas(64) uint8_t memory[2048 + 64] = {};
    // Three bytes into aligned memory, so the state must move up to the next 64-byte boundary,
    // which is memory + 64. That makes the header's place known even when Init fails.
    uint8_t* const spec = memory + 3;
    auto* const header = reinterpret_cast<FftStateHeader*>(memory + 64);
    ComplexFftState_32fc* state = nullptr;
    EXPECT_EQ(ComplexFftInit_32fc(nullptr, 3, 8, 0, spec, nullptr), StatusNullPointer);
    EXPECT_EQ(ComplexFftInit_32fc(&state, 29, 8, 0, spec, nullptr), StatusBadFftOrder);
    EXPECT_EQ(ComplexFftInit_32fc(&state, 3, 8, 0, nullptr, nullptr), StatusNullPointer);
    EXPECT_EQ(ComplexFftInit_32fc(&state, 3, 3, 0, spec, nullptr), StatusBadFftFlag);
    // The memory began as zeros, so a 0 here means that none of the refused calls left a valid id
    // behind.
    EXPECT_EQ(header->stateId, 0);
    // Without its init buffer no table is built, and the state must not pass for a built one.
    std::vector<uint8_t> big(18752);
    EXPECT_EQ(ComplexFftInit_32fc(&state, 11, 8, 0, big.data(), nullptr), StatusNullPointer);
    EXPECT_EQ((stateAt<FftStateHeader, 64>(big.data())->stateId), 0);
    EXPECT_EQ(state, nullptr);
    // Order 7 needs no init buffer, so the same null pointer that order 11 refuses is accepted.
    EXPECT_EQ(ComplexFftInit_32fc(&state, 7, 8, 0, spec, nullptr), StatusOk);
    EXPECT_EQ(static_cast<void*>(state), header);

    std::vector<Complex_32fc> data(128);
    int bytes = 0;
    EXPECT_EQ(ComplexFftGetBufSize_32fc(state, &bytes), StatusOk);
    EXPECT_EQ(bytes, 8 * 128 + 64);
    EXPECT_EQ(ComplexFftForward_32fc(nullptr, nullptr, nullptr, nullptr), StatusNullPointer);
    EXPECT_EQ(ComplexFftInverse_32fc(data.data(), nullptr, state, nullptr), StatusNullPointer);
    PlanarFftState_32f* planar = nullptr;
    // Builds the planar state over the bytes of the complex one, which ends the earlier state.
    EXPECT_EQ(PlanarFftInit_32f(&planar, 7, 8, 0, spec, nullptr), StatusOk);
    // The id of the state is checked before the data pointers: with null data and a state of the
    // other kind, the answer is the wrong state and not the null pointer.
    EXPECT_EQ(ComplexFftForward_32fc(nullptr, nullptr, reinterpret_cast<ComplexFftState_32fc*>(planar), nullptr),
              StatusWrongState);
    EXPECT_EQ(ComplexFftFree_32fc(reinterpret_cast<ComplexFftState_32fc*>(planar)), StatusWrongState);
    EXPECT_EQ(PlanarFftForward_32f(nullptr, nullptr, nullptr, nullptr, planar, nullptr), StatusNullPointer);
    // The bytes now hold a planar state, so the complex one is built anew before it is freed.
    EXPECT_EQ(ComplexFftInit_32fc(&state, 7, 8, 0, spec, nullptr), StatusOk);
    EXPECT_EQ(ComplexFftFree_32fc(state), StatusOk);
    // The state lies in the local array, so its header can still be read after the free, and its
    // id no longer passes.
    EXPECT_EQ(ComplexFftFree_32fc(state), StatusWrongState);
    EXPECT_EQ(ComplexFftGetBufSize_32fc(state, &bytes), StatusWrongState);
}

TEST(ComplexFft, ReleasesWhatItAllocates) {
    // The destination starts at 7 so that any write by a failed transform would show.
    std::vector<Complex_32fc> x = complexNoise(2048, 4), y(2048, {7, 7});
    const std::vector<Complex_32fc> untouched = y;
    expectCleanAllocationFailures([&] {
        ComplexFftState_32fc* state = nullptr;
        const Status built = ComplexFftInitAlloc_32fc(&state, 11, 4, 0);
        if (built != StatusOk) return built;
        // With a null work pointer the transform has to provide its own space, so it can fail too,
        // and must do so before it writes any output.
        const Status run = ComplexFftForward_32fc(x.data(), y.data(), state, nullptr);
        if (run != StatusOk) {
            EXPECT_TRUE(sameBits(y, untouched));
        }
        // Reached whether the transform worked or not, so a failed run does not keep the state.
        EXPECT_EQ(ComplexFftFree_32fc(state), StatusOk);
        return run;
    });
}

}  // namespace
}  // namespace kolac::test
