// The arithmetic of the float FFTs, written once for the forward direction over lanes of complex values.
//
// The inverse transform is the forward one with real and imaginary parts exchanged as it loads and as it
// stores: swap(forward(swap(x))) = conj(forward(conj(x))). Planar data is another way of loading and storing. The
// order of every operation below fixes the bits of the results; no product is fused into a sum.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>

#include "vector/complex.h"
#include "vector/lanes.h"

namespace kolac::fft {

template <class V>
using Cx = Complex<V>;

/// -i z, exactly.
template <class V>
KOLAC_INLINE Cx<V> minusI(Cx<V> z) {
    return {z.im, -z.re};
}

template <class V>
KOLAC_INLINE Cx<V> scaled(Cx<V> z, float scale) {
    return {z.re * scale, z.im * scale};
}

/// z times (c, s), where s holds -sin: z e^(-i theta).
template <class V, class W>
KOLAC_INLINE Cx<V> rotate(Cx<V> z, Cx<W> w) {
    return {z.re * w.re - z.im * w.im, z.im * w.re + z.re * w.im};
}

/// Four complex values in one vector, as (re0, re1, im0, im1 | re2, re3, im2, im3): a butterfly on 4 values then
/// fills all 8 lanes, and 4 consecutive outputs are one shuffle within halves from their interleaved form.
struct Packed4 {
    float8 v;
};

KOLAC_INLINE Packed4 operator+(Packed4 a, Packed4 b) { return {a.v + b.v}; }
KOLAC_INLINE Packed4 operator-(Packed4 a, Packed4 b) { return {a.v - b.v}; }
KOLAC_INLINE Packed4 scaled(Packed4 z, float scale) { return {z.v * scale}; }

/// -i z, exactly: (im, -re) of each value.
KOLAC_INLINE Packed4 minusI(Packed4 z) {
    const float8 negated = -z.v;
    return {shuffle<2, 3, 8, 9, 6, 7, 12, 13>(z.v, negated)};
}

// ---- Where a scaled transform applies its factor. The kernels differ here, and so do their last bits.

enum class ScaleAt {
    Nowhere,
    Inputs,   // as each input is loaded
    Inner,    // after the first layer of the last butterflies
    Outputs,  // to each output
};

/// The 4-point DFT: a = x0 + x2, b = x0 - x2, c = x1 + x3, d = x1 - x3; y = (a + c, b - i d, a - c, b + i d).
template <ScaleAt At = ScaleAt::Nowhere, class V>
KOLAC_INLINE std::array<Cx<V>, 4> dft4(Cx<V> x0, Cx<V> x1, Cx<V> x2, Cx<V> x3, float scale = 1) {
    Cx<V> a = x0 + x2, b = x0 - x2, c = x1 + x3, d = x1 - x3;
    if constexpr (At == ScaleAt::Inner) {
        a = scaled(a, scale), b = scaled(b, scale), c = scaled(c, scale), d = scaled(d, scale);
    }
    const Cx<V> t = minusI(d);
    return {a + c, b + t, a - c, b - t};
}

/// The 8-point DFT in three layers. The odd differences are formed first and then multiplied by the float nearest
/// sqrt(1/2); the Inner scale multiplies the eight values of the first layer.
template <ScaleAt At = ScaleAt::Nowhere, class Z>
KOLAC_INLINE std::array<Z, 8> dft8(const std::array<Z, 8>& z, float scale = 1) {
    constexpr float R = 0.70710677f;
    Z p0 = z[0] + z[4], q0 = z[0] - z[4];
    Z p1 = z[1] + z[5], q1 = scaled(z[1] - z[5], R);
    Z p2 = z[2] + z[6], q2 = z[6] - z[2];
    Z p3 = z[3] + z[7], q3 = scaled(z[7] - z[3], R);
    if constexpr (At == ScaleAt::Inner) {
        p0 = scaled(p0, scale), q0 = scaled(q0, scale), p1 = scaled(p1, scale), q1 = scaled(q1, scale);
        p2 = scaled(p2, scale), q2 = scaled(q2, scale), p3 = scaled(p3, scale), q3 = scaled(q3, scale);
    }
    const Z e0 = p0 + p2, e2 = p0 - p2, o = p1 + p3, u = p3 - p1;
    const Z b = q1 + q3, v = q3 - q1;
    const Z f = q0 + b, g = q0 - b, h = q2 + v, r = v - q2;
    // e + i u is e - (-i u).
    return {e0 + o, f - minusI(h), e2 - minusI(u), g - minusI(r), e0 - o, g + minusI(r), e2 + minusI(u), f + minusI(h)};
}

/// One radix-4 butterfly of the passes, with x0 .. x3 at offsets 0, s, 2s, 3s and the factors w1, w2, w3 of its k:
/// A = x2 w1, B = x3 w3, C = x1 w2; G = A + B, H = A - B, E = x0 + C, F = x0 - C; (E + G, F - i H, E - G, F + i H).
template <class V, class W>
KOLAC_INLINE std::array<Cx<V>, 4> radix4(Cx<V> x0, Cx<V> x1, Cx<V> x2, Cx<V> x3, Cx<W> w1, Cx<W> w2, Cx<W> w3) {
    const Cx<V> A = rotate(x2, w1), B = rotate(x3, w3), C = rotate(x1, w2);
    const Cx<V> G = A + B, H = A - B, E = x0 + C, F = x0 - C;
    return {E + G, F + minusI(H), E - G, F - minusI(H)};
}

// ---- Transposes, which only move data

/// Row i of the result is column i of the eight rows.
KOLAC_INLINE std::array<float8, 8> transpose8(const std::array<float8, 8>& r) {
    const auto [a0, a1, a2, a3] = transpose4(r[0], r[1], r[2], r[3]);
    const auto [b0, b1, b2, b3] = transpose4(r[4], r[5], r[6], r[7]);
    const auto low = [](float8 a, float8 b) { return shuffle<0, 1, 2, 3, 8, 9, 10, 11>(a, b); };
    const auto high = [](float8 a, float8 b) { return shuffle<4, 5, 6, 7, 12, 13, 14, 15>(a, b); };
    return {low(a0, b0), low(a1, b1), low(a2, b2), low(a3, b3), high(a0, b0), high(a1, b1), high(a2, b2), high(a3, b3)};
}

/// The packed form of columns: lane j of the result holds, for each value m of its four, the rows re[m] and im[m]
/// at lane j.
KOLAC_INLINE std::array<Packed4, 8> packColumns(const std::array<Cx<float8>, 4>& rows) {
    const auto t =
        transpose8({rows[0].re, rows[1].re, rows[0].im, rows[1].im, rows[2].re, rows[3].re, rows[2].im, rows[3].im});
    std::array<Packed4, 8> columns;
    for (int j = 0; j < 8; ++j) columns[j] = {t[j]};
    return columns;
}

// ---- How a transform reaches its data. Index i counts complex values; V is float, float4 or float8.

template <bool Inverse>
struct Interleaved {
    const Complex_32fc* src;
    Complex_32fc* dst;

    template <class V>
    KOLAC_INLINE Cx<V> load(ptrdiff_t i) const {
        const auto [re, im] = loadDeinterleaved<V>(src + i);
        if constexpr (Inverse) return {im, re};
        return {re, im};
    }

    template <class V>
    KOLAC_INLINE void store(ptrdiff_t i, Cx<V> z) const {
        if constexpr (Inverse) {
            storeInterleaved(dst + i, z.im, z.re);
        } else {
            storeInterleaved(dst + i, z.re, z.im);
        }
    }

    /// Values i .. i + 7 from the packed forms of their two fours.
    KOLAC_INLINE void storeQuads(ptrdiff_t i, Packed4 a, Packed4 b) const {
        if constexpr (Inverse) {
            kolac::store(dst + i, shuffle<2, 0, 3, 1, 6, 4, 7, 5>(a.v));
            kolac::store(dst + i + 4, shuffle<2, 0, 3, 1, 6, 4, 7, 5>(b.v));
        } else {
            kolac::store(dst + i, shuffle<0, 2, 1, 3, 4, 6, 5, 7>(a.v));
            kolac::store(dst + i + 4, shuffle<0, 2, 1, 3, 4, 6, 5, 7>(b.v));
        }
    }

    void copyOne() const { std::memcpy(dst, src, sizeof *dst); }

    /// Values i .. i + 7 in the lanes of LaneOrder: two shuffles within halves instead of a full deinterleave,
    /// for kernels that do the same to every lane.
    static constexpr int LaneOrder[8] = {0, 1, 4, 5, 2, 3, 6, 7};

    KOLAC_INLINE Cx<float8> loadLanes(ptrdiff_t i) const {
        const float8 a = kolac::load<float8>(src + i), b = kolac::load<float8>(src + i + 4);
        const float8 re = shuffle<0, 2, 8, 10, 4, 6, 12, 14>(a, b), im = shuffle<1, 3, 9, 11, 5, 7, 13, 15>(a, b);
        if constexpr (Inverse) return {im, re};
        return {re, im};
    }
};

struct Planar {
    const float* srcRe;
    const float* srcIm;
    float* dstRe;
    float* dstIm;

    template <class V>
    KOLAC_INLINE Cx<V> load(ptrdiff_t i) const {
        return {kolac::load<V>(srcRe + i), kolac::load<V>(srcIm + i)};
    }

    template <class V>
    KOLAC_INLINE void store(ptrdiff_t i, Cx<V> z) const {
        kolac::store(dstRe + i, z.re);
        kolac::store(dstIm + i, z.im);
    }

    KOLAC_INLINE void storeQuads(ptrdiff_t i, Packed4 a, Packed4 b) const {
        const float8 first = shuffle<0, 1, 2, 3, 8, 9, 10, 11>(a.v, b.v),
                     second = shuffle<4, 5, 6, 7, 12, 13, 14, 15>(a.v, b.v);
        kolac::store(dstRe + i, shuffle<0, 1, 8, 9, 4, 5, 12, 13>(first, second));
        kolac::store(dstIm + i, shuffle<2, 3, 10, 11, 6, 7, 14, 15>(first, second));
    }

    static constexpr int LaneOrder[8] = {0, 1, 2, 3, 4, 5, 6, 7};

    KOLAC_INLINE Cx<float8> loadLanes(ptrdiff_t i) const { return load<float8>(i); }

    void copyOne() const {  // both read first: a destination may be the other source
        float re, im;
        std::memcpy(&re, srcRe, sizeof re);
        std::memcpy(&im, srcIm, sizeof im);
        std::memcpy(dstRe, &re, sizeof re);
        std::memcpy(dstIm, &im, sizeof im);
    }
};

/// The working layout of the cores: each run of 8 positions as its 8 real parts, then its 8 imaginary parts.
KOLAC_INLINE Cx<float8> loadSplit(const float* at) { return {load<float8>(at), load<float8>(at + 8)}; }

KOLAC_INLINE void storeSplit(float* at, Cx<float8> z) {
    store(at, z.re);
    store(at + 8, z.im);
}

/// The first float of position p (a multiple of 8) of a working area in the split layout.
KOLAC_INLINE float* splitAt(float* area, ptrdiff_t p) { return area + 2 * p; }
KOLAC_INLINE const float* splitAt(const float* area, ptrdiff_t p) { return area + 2 * p; }

}  // namespace kolac::fft
