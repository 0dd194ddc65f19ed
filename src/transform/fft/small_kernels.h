// Straight-line complex FFTs of 1 to 64 points, on any of the ways of reaching data of butterflies.h.
//
// N = 16, 32 and 64 are two passes of N1 x N2 points (4 x 4, 4 x 8, 8 x 8): the first pass across the columns j,
// one column to a lane, then every row m >= 1 times e^(-2 pi i m j / N), a transpose, and the second pass with
// one row m to a lane, whose results are consecutive outputs.
#pragma once

#include <cstring>
#include <type_traits>
#include <utility>

#include "transform/fft/butterflies.h"
#include "vector/table_math.h"

namespace kolac::fft {
namespace detail {

/// e^(-2 pi i a / n) as the floats nearest its cosine and its negated sine, with +0 for a zero.
constexpr Cx<float> factor(int a, int n) {
    const double angle = 2 * math::pi * (a % n) / n;
    const auto nearest = [](double v) { return math::abs(v) < 1e-12 ? 0.0f : static_cast<float>(v); };
    return {nearest(math::cos(angle)), 0.0f - nearest(math::sin(angle))};
}

/// The factors of an N-point kernel with Columns columns, row m for the columns j as lanes; with 8 columns, lane l
/// holds column Io::LaneOrder[l], the order in which the kernel loads them.
template <class V, int N, int Columns, class Io = void>
struct FactorRows {
    struct Row {
        alignas(32) float re[Columns];
        alignas(32) float im[Columns];
    };
    Row rows[N / Columns]{};

    constexpr FactorRows() {
        for (int m = 0; m < N / Columns; ++m) {
            for (int l = 0; l < Columns; ++l) {
                int j = l;
                if constexpr (!std::is_void_v<Io>) j = Io::LaneOrder[l];
                const Cx<float> w = factor(m * j, N);
                rows[m].re[l] = w.re;
                rows[m].im[l] = w.im;
            }
        }
    }
    KOLAC_INLINE Cx<V> operator[](int m) const { return {load<V>(rows[m].re), load<V>(rows[m].im)}; }
};

inline constexpr FactorRows<float4, 16, 4> Factors16;
template <class Io>
inline constexpr FactorRows<float8, 32, 8, Io> Factors32;
template <class Io>
inline constexpr FactorRows<float8, 64, 8, Io> Factors64;
static_assert(factor(1, 64).re == 0.99518472f && factor(1, 64).im == -0.0980171412f);
static_assert(factor(16, 64).re == 0.0f && factor(16, 64).im == -1.0f && factor(0, 64).im == 0.0f);

/// The columns of a transposed block, from the lane order in which the kernel loaded them; that order is its own
/// inverse.
template <class Io, class Z, size_t... L>
KOLAC_INLINE std::array<Z, 8> inColumnOrder(const std::array<Z, 8>& lanes, std::index_sequence<L...>) {
    static_assert(((Io::LaneOrder[Io::LaneOrder[L]] == static_cast<int>(L)) && ...));
    return {lanes[Io::LaneOrder[L]]...};
}

template <class Io, class Z>
KOLAC_INLINE std::array<Z, 8> inColumnOrder(const std::array<Z, 8>& lanes) {
    return inColumnOrder<Io>(lanes, std::make_index_sequence<8>{});
}

template <class Z>
KOLAC_INLINE Z maybeScaled(Z z, bool apply, float scale) {
    return apply ? scaled(z, scale) : z;
}

}  // namespace detail

// The forward DFTs of 1 to 64 values through `io`, times `scale` where At says (Nowhere: unscaled). All inputs
// are read before the first output is written, so source and destination may be the same.

template <ScaleAt At>
constexpr bool ScalesOutputs = At == ScaleAt::Outputs;

template <ScaleAt At>
constexpr ScaleAt InnerOnly = At == ScaleAt::Inner ? ScaleAt::Inner : ScaleAt::Nowhere;

template <ScaleAt At, class Io>
void fft1(const Io& io, float scale) {
    if constexpr (At == ScaleAt::Nowhere) {
        io.copyOne();  // every bit as it is
    } else {
        io.template store<float>(0, scaled(io.template load<float>(0), scale));
    }
}

/// Writes the difference first, as a caller may rely on.
template <ScaleAt At, class Io>
void fft2(const Io& io, float scale) {
    const Cx<float> x0 = io.template load<float>(0), x1 = io.template load<float>(1);
    io.store(1, detail::maybeScaled(x0 - x1, ScalesOutputs<At>, scale));
    io.store(0, detail::maybeScaled(x1 + x0, ScalesOutputs<At>, scale));
}

template <ScaleAt At, class Io>
void fft4(const Io& io, float scale) {
    Cx<float> x[4];
    for (int n = 0; n < 4; ++n) x[n] = io.template load<float>(n);
    const auto y = dft4<InnerOnly<At>>(x[0], x[1], x[2], x[3], scale);
    for (int k = 0; k < 4; ++k) io.store(k, detail::maybeScaled(y[k], ScalesOutputs<At>, scale));
}

/// Two 4-point DFTs of the even and the odd samples; the odd ones turned by e^(-i pi k/4), the sums and
/// differences of their parts formed before the products.
template <ScaleAt At, class Io>
void fft8(const Io& io, float scale) {
    constexpr float H = 0.70710677f;
    Cx<float> x[8];
    for (int n = 0; n < 8; ++n) x[n] = io.template load<float>(n);
    const auto e = dft4(x[0], x[2], x[4], x[6]);
    auto o = dft4(x[1], x[3], x[5], x[7]);
    o[1] = {(o[1].re + o[1].im) * H, (o[1].im - o[1].re) * H};
    o[2] = minusI(o[2]);
    o[3] = {(o[3].re - o[3].im) * -H, (o[3].im + o[3].re) * -H};
    for (int k = 0; k < 4; ++k) {
        io.store(k, detail::maybeScaled(e[k] + o[k], ScalesOutputs<At>, scale));
        io.store(k + 4, detail::maybeScaled(e[k] - o[k], ScalesOutputs<At>, scale));
    }
}

template <ScaleAt At, class Io>
void fft16(const Io& reach, float scale) {
    const Io io = reach;  // a copy, which the stores cannot change, so its pointers stay in registers
    Cx<float4> v[4];
    for (int a = 0; a < 4; ++a) v[a] = io.template load<float4>(4 * a);
    auto p = dft4(v[0], v[1], v[2], v[3]);
    for (int m = 1; m < 4; ++m) p[m] = rotate(p[m], detail::Factors16[m]);
    const auto re = transpose4(p[0].re, p[1].re, p[2].re, p[3].re);
    const auto im = transpose4(p[0].im, p[1].im, p[2].im, p[3].im);
    const auto y = dft4<InnerOnly<At>>(Cx<float4>{re[0], im[0]}, Cx<float4>{re[1], im[1]}, Cx<float4>{re[2], im[2]},
                                       Cx<float4>{re[3], im[3]}, scale);
    for (int k2 = 0; k2 < 4; ++k2) io.store(4 * k2, detail::maybeScaled(y[k2], ScalesOutputs<At>, scale));
}

template <ScaleAt At, class Io>
void fft32(const Io& reach, float scale) {
    const Io io = reach;  // a copy, which the stores cannot change, so its pointers stay in registers
    Cx<float8> v[4];
    for (int a = 0; a < 4; ++a) v[a] = detail::maybeScaled(io.loadLanes(8 * a), At == ScaleAt::Inputs, scale);
    auto p = dft4(v[0], v[1], v[2], v[3]);
    for (int m = 1; m < 4; ++m) p[m] = rotate(p[m], detail::Factors32<Io>[m]);
    const auto y = dft8<InnerOnly<At>>(detail::inColumnOrder<Io>(packColumns(p)), scale);
    for (int k2 = 0; k2 < 8; k2 += 2) {
        io.storeQuads(4 * k2, detail::maybeScaled(y[k2], ScalesOutputs<At>, scale),
                      detail::maybeScaled(y[k2 + 1], ScalesOutputs<At>, scale));
    }
}

template <ScaleAt At, class Io>
void fft64(const Io& reach, float scale) {
    const Io io = reach;  // a copy, which the stores cannot change, so its pointers stay in registers
    std::array<Cx<float8>, 8> v;
    for (int a = 0; a < 8; ++a) v[a] = detail::maybeScaled(io.loadLanes(8 * a), At == ScaleAt::Inputs, scale);
    auto p = dft8(v);
    if constexpr (std::is_same_v<Io, Planar>) {
        // Planar data turns the columns 1 to 7, row 0 included, and leaves column 0 alone: with infinities and
        // signed zeros that is not the same.
        for (int m = 0; m < 8; ++m) {
            const Cx<float8> turned = rotate(p[m], detail::Factors64<Io>[m]);
            p[m] = {shuffle<0, 9, 10, 11, 12, 13, 14, 15>(p[m].re, turned.re),
                    shuffle<0, 9, 10, 11, 12, 13, 14, 15>(p[m].im, turned.im)};
        }
    } else {
        for (int m = 1; m < 8; ++m) p[m] = rotate(p[m], detail::Factors64<Io>[m]);
    }
    std::array<float8, 8> re, im;
    for (int m = 0; m < 8; ++m) re[m] = p[m].re, im[m] = p[m].im;
    re = transpose8(re), im = transpose8(im);
    for (int l = 0; l < 8; ++l) v[l] = {re[l], im[l]};
    const auto y = dft8<InnerOnly<At>>(detail::inColumnOrder<Io>(v), scale);
    for (int k2 = 0; k2 < 8; ++k2) io.store(8 * k2, detail::maybeScaled(y[k2], ScalesOutputs<At>, scale));
}

/// The kernel of 2^Order points.
template <int Order, ScaleAt At, class Io>
void smallFft(const Io& io, float scale) {
    constexpr void (*Kernels[])(const Io&, float) = {fft1<At, Io>,  fft2<At, Io>,  fft4<At, Io>, fft8<At, Io>,
                                                     fft16<At, Io>, fft32<At, Io>, fft64<At, Io>};
    Kernels[Order](io, scale);
}

}  // namespace kolac::fft
