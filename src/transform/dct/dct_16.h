// The orthonormal DCT-III of 16 points in registers, for callers that run it on every call. It performs the
// operations of the general power-of-two path one for one (the rotation into a packed spectrum, the split of the
// 16-point inverse real FFT, its 8-point complex kernel and the reordering), so its results have the same bits.
#pragma once

#include <array>

#include "kolac/types.h"
#include "transform/fft/small_kernels.h"
#include "vector/complex.h"
#include "vector/lanes.h"

namespace kolac {

namespace detail {

/// conj(W^k), W = e^(-2 pi i / 16), for the bins k = 1 .. 4 of the split.
struct SplitFactors16 {
    alignas(32) float re[8];
    alignas(32) float im[8];
};

constexpr SplitFactors16 splitFactors16() {
    SplitFactors16 factors{};
    for (int k = 1; k <= 4; ++k) {
        const fft::Cx<float> w = fft::detail::factor(k, 16);
        factors.re[k] = w.re, factors.im[k] = -w.im;
    }
    return factors;
}

inline constexpr SplitFactors16 Split16 = splitFactors16();
static_assert(Split16.re[1] == 0.9238795f && Split16.im[1] == 0.38268343f && Split16.re[2] == 0.70710677f);
static_assert(Split16.im[3] == 0.9238795f && Split16.re[4] == 0.0f && Split16.im[4] == 1.0f);

/// Lane i of every 128-bit quarter is lane I[i] of that quarter of a (0 .. 3) or of b (4 .. 7): the shuffles that
/// plain AVX does in one instruction.
template <int... I, class V>
KOLAC_INLINE V inQuarters(V a, V b) {
    static_assert(sizeof...(I) == 4);
    if constexpr (laneCount<V> == 4) {
        return shuffle<I...>(a, b);
    } else {
        return shuffle<(I < 4 ? I : I + 4)..., (I < 4 ? I + 4 : I + 8)...>(a, b);
    }
}

template <class V>
KOLAC_INLINE V negativeInLane3() {
    V sign{};
    for (int i = 3; i < laneCount<V>; i += 4) sign[i] = -0.0f;
    return sign;
}

}  // namespace detail

/// Forward 8-point DFTs, one in each 128-bit quarter of the lanes, of low = x[0 .. 3] and high = x[4 .. 7]; the
/// result is y[0 .. 3] and y[4 .. 7]. Each lane runs the operations of the 8-point straight-line kernel in its
/// order (two 4-point DFTs of the even and the odd samples, the odd ones turned by e^(-i pi k / 4), and their sums
/// and differences), so the results have its bits; two transforms of independent data share the instructions.
template <class V>
KOLAC_INLINE std::array<Complex<V>, 2> fft8InQuarters(Complex<V> low, Complex<V> high) {
    using detail::inQuarters;
    // a, b, c, d of the even samples' 4-point DFT and of the odd ones', in the lanes (e, o, e, o) of the sums
    // (a, c) and of the differences (b, d).
    const V sRe = low.re + high.re, sIm = low.im + high.im, dRe = low.re - high.re, dIm = low.im - high.im;
    // (a, b, a, b) and (c, -i d, c, -i d) of (e, e, o, o); their sums and differences are 4-point outputs 0 and 1
    // and 2 and 3 of each DFT.
    const V pRe = inQuarters<0, 4, 1, 5>(sRe, dRe), pIm = inQuarters<0, 4, 1, 5>(sIm, dIm);
    const V qRe = inQuarters<2, 6, 3, 7>(sRe, dIm), qIm = inQuarters<2, 6, 3, 7>(sIm, V(-dRe));
    const V r0Re = pRe + qRe, r0Im = pIm + qIm, r1Re = pRe - qRe, r1Im = pIm - qIm;
    const V eRe = inQuarters<0, 1, 4, 5>(r0Re, r1Re), eIm = inQuarters<0, 1, 4, 5>(r0Im, r1Im);
    const V oRe = inQuarters<2, 3, 6, 7>(r0Re, r1Re), oIm = inQuarters<2, 3, 6, 7>(r0Im, r1Im);
    // The odd DFT turned: o1 to ((re + im) h, (im - re) h), o3 to ((re - im) (-h), (im + re) (-h)), o2 to -i o2.
    // A sum with a negated term is the difference to the bit.
    const V lane3 = detail::negativeInLane3<V>();
    const V factor = inQuarters<0, 1, 2, 7>(splat<V>(0.70710677f), splat<V>(-0.70710677f));
    const V turnedRe = (oRe + flipSign(oIm, lane3)) * factor, turnedIm = (oIm - flipSign(oRe, lane3)) * factor;
    const V minusIRe = inQuarters<0, 1, 6, 3>(oRe, oIm), minusIIm = inQuarters<0, 1, 6, 3>(oIm, V(-oRe));
    const Complex<V> o = {inQuarters<0, 5, 2, 7>(minusIRe, turnedRe), inQuarters<0, 5, 2, 7>(minusIIm, turnedIm)};
    return {Complex<V>{eRe + o.re, eIm + o.im}, Complex<V>{eRe - o.re, eIm - o.im}};
}

/// The rotation of the inputs into the packed spectrum P of the inverse real FFT and its split into the 8 values
/// Z(0 .. 3) and Z(4 .. 7) whose inverse complex DFT the outputs are; x0 holds inputs 0 .. 7 and mirror inputs
/// 8 .. 15 as mirroredInputs16 places them, t is the rotation table of a 16-point DctInverseState_32f.
KOLAC_INLINE std::array<Complex<float4>, 2> dctInverse16Split(float8 x0, float8 mirror, const float* t) {
    // The rotation, bin k in lane k; lane 0 holds the two real bins, formed apart.
    const auto [p, q] = loadDeinterleaved<float8>(t);
    const float8 re = q * mirror - p * x0, im = q * x0 + p * mirror;
    const float dc = x0[0] * t[0], nyquist = t[0] * mirror[0];

    // The split: bins a = P(k) and b = P(8 - k) into 2 Z(k) = (a + conj b) + i conj(W^k) (a - conj b) and its
    // mirror Z(8 - k); bin 4 is its own mirror.
    const float8 backRe = shuffle<0, 7, 6, 5, 4, 3, 2, 1>(re), backIm = shuffle<0, 7, 6, 5, 4, 3, 2, 1>(im);
    const float8 eRe = re + backRe, eIm = im - backIm, dRe = re - backRe, dIm = im + backIm;
    const float8 wRe = load<float8>(detail::Split16.re), wIm = load<float8>(detail::Split16.im);
    const float8 tRe = -(dIm * wRe + dRe * wIm), tIm = dRe * wRe - dIm * wIm;
    const float8 frontRe = eRe + tRe, frontIm = eIm + tIm;  // Z(k), k = 1 .. 3
    const float8 backZRe = eRe - tRe, backZIm = tIm - eIm;  // Z(8 - k), k = 1 .. 4
    Complex<float4> low = {lowHalf(frontRe), lowHalf(frontIm)};
    low.re[0] = dc + nyquist, low.im[0] = dc - nyquist;
    return {low, Complex<float4>{shuffle<4, 3, 2, 1>(backZRe), shuffle<4, 3, 2, 1>(backZIm)}};
}

/// The inverse DFT v of the split values as 16 floats, from the forward DFT of their exchanged parts
/// (low, high) = Y(0 .. 3), Y(4 .. 7): v = (Y.im, Y.re).
KOLAC_INLINE std::array<float8, 2> dctInverse16Unexchanged(Complex<float4> low, Complex<float4> high) {
    const auto [v0, v1] = interleave(low.im, low.re);
    const auto [v2, v3] = interleave(high.im, high.re);
    return {joinHalves(v0, v1), joinHalves(v2, v3)};
}

/// The outputs from v: y[2n] = v[n], y[2n + 1] = v[15 - n].
KOLAC_INLINE std::array<float8, 2> dctInverse16Reorder(const std::array<float8, 2>& v) {
    return interleave(v[0], reverse(v[1]));
}

/// Inputs 8 .. 15 in the lanes that the kernel wants them: x[8] in lane 0 and x[16 - k] in lane k.
KOLAC_INLINE float8 mirroredInputs16(float8 x1) { return shuffle<0, 7, 6, 5, 4, 3, 2, 1>(x1); }

/// The DCT-III of x0 (inputs 0 .. 7) and mirror (inputs 8 .. 15 as mirroredInputs16 places them), with t the
/// rotation table of a 16-point DctInverseState_32f; outputs 0 .. 7 and 8 .. 15. The inverse DFT is the forward
/// one of the exchanged parts.
KOLAC_INLINE std::array<float8, 2> dctInverse16(float8 x0, float8 mirror, const float* t) {
    const auto [low, high] = dctInverse16Split(x0, mirror, t);
    const auto [y0, y1] = fft8InQuarters<float4>({low.im, low.re}, {high.im, high.re});
    return dctInverse16Reorder(dctInverse16Unexchanged(y0, y1));
}

}  // namespace kolac
