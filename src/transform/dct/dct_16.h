// The orthonormal DCT-III of 16 points in registers, for callers that run it on every call. It performs the
// operations of the general power-of-two path one for one (the rotation into a packed spectrum, the split of the
// 16-point inverse real FFT, its 8-point complex kernel and the reordering), so its results have the same bits.
// Its steps are apart, and its 8-point kernel runs on groups of four lanes, so that a caller with an 8-point FFT
// of its own can run both in one vector.
#pragma once

#include <array>

#include "kolac/types.h"
#include "transform/fft/small_kernels.h"
#include "vector/complex.h"
#include "vector/lanes.h"

namespace kolac {

namespace detail {

/// conj(W^k), W = e^(-2 pi i / 16), for the bins k = 4, 3, 2, 1 of the split, in that order.
struct SplitFactors16 {
    alignas(16) float re[4];
    alignas(16) float im[4];
};

constexpr SplitFactors16 splitFactors16() {
    SplitFactors16 factors{};
    for (int lane = 0; lane < 4; ++lane) {
        const fft::Cx<float> w = fft::detail::factor(4 - lane, 16);
        factors.re[lane] = w.re, factors.im[lane] = -w.im;
    }
    return factors;
}

inline constexpr SplitFactors16 Split16 = splitFactors16();
static_assert(Split16.re[3] == 0.9238795f && Split16.im[3] == 0.38268343f && Split16.re[2] == 0.70710677f);
static_assert(Split16.im[1] == 0.9238795f && Split16.re[0] == 0.0f && Split16.im[0] == 1.0f);

/// Lane i of every group of four lanes (a 128-bit half of eight) is lane I[i] of that group of a (0 .. 3) or of
/// b (4 .. 7): the shuffles that plain AVX does in one instruction.
template <int... I, class V>
KOLAC_INLINE V inFours(V a, V b) {
    static_assert(sizeof...(I) == 4);
    if constexpr (laneCount<V> == 4) {
        return shuffle<I...>(a, b);
    } else {
        return shuffle<(I < 4 ? I : I + 4)..., (I < 4 ? I + 4 : I + 8)...>(a, b);
    }
}

/// -0 in lane 3 of every group of four, +0 elsewhere: a mask for flipSign.
template <class V>
KOLAC_INLINE V signBitInLane3() {
    V sign{};
    for (int i = 3; i < laneCount<V>; i += 4) sign[i] = -0.0f;
    return sign;
}

}  // namespace detail

/// Forward 8-point DFTs, one in each group of four lanes, of low = x[0 .. 3] and high = x[4 .. 7]; the
/// result is y[0 .. 3] and y[4 .. 7]. Each lane runs the operations of the 8-point straight-line kernel in its
/// order (two 4-point DFTs of the even and the odd samples, the odd ones turned by e^(-i pi k / 4), and their sums
/// and differences), so the results have its bits; two transforms of independent data share the instructions.
template <class V>
KOLAC_INLINE std::array<Complex<V>, 2> fft8InFours(Complex<V> low, Complex<V> high) {
    using detail::inFours;
    // a, b, c, d of the even samples' 4-point DFT and of the odd ones', in the lanes (e, o, e, o) of the sums
    // (a, c) and of the differences (b, d).
    const V sRe = low.re + high.re, sIm = low.im + high.im, dRe = low.re - high.re, dIm = low.im - high.im;
    // (a, b, a, b) and (c, -i d, c, -i d) of (e, e, o, o); their sums and differences are 4-point outputs 0 and 1
    // and 2 and 3 of each DFT.
    const V pRe = inFours<0, 4, 1, 5>(sRe, dRe), pIm = inFours<0, 4, 1, 5>(sIm, dIm);
    const V qRe = inFours<2, 6, 3, 7>(sRe, dIm), qIm = inFours<2, 6, 3, 7>(sIm, V(-dRe));
    const V r0Re = pRe + qRe, r0Im = pIm + qIm, r1Re = pRe - qRe, r1Im = pIm - qIm;
    const V eRe = inFours<0, 1, 4, 5>(r0Re, r1Re), eIm = inFours<0, 1, 4, 5>(r0Im, r1Im);
    const V oRe = inFours<2, 3, 6, 7>(r0Re, r1Re), oIm = inFours<2, 3, 6, 7>(r0Im, r1Im);
    // The odd DFT turned: o1 to ((re + im) h, (im - re) h), o3 to ((re - im) (-h), (im + re) (-h)), o2 to -i o2.
    // A sum with a negated term is the difference to the bit.
    const V lane3 = detail::signBitInLane3<V>();
    const V factor = inFours<0, 1, 2, 7>(splat<V>(0.70710677f), splat<V>(-0.70710677f));
    const V turnedRe = (oRe + flipSign(oIm, lane3)) * factor, turnedIm = (oIm - flipSign(oRe, lane3)) * factor;
    const V minusIRe = inFours<0, 1, 6, 3>(oRe, oIm), minusIIm = inFours<0, 1, 6, 3>(oIm, V(-oRe));
    const Complex<V> o = {inFours<0, 5, 2, 7>(minusIRe, turnedRe), inFours<0, 5, 2, 7>(minusIIm, turnedIm)};
    return {Complex<V>{eRe + o.re, eIm + o.im}, Complex<V>{eRe - o.re, eIm - o.im}};
}

/// The inputs of a 16-point DCT-III in the lanes where the rotation meets them: the split pairs bin k of the
/// packed spectrum with bin 8 - k, k = 4, 3, 2, 1 in the lanes, and bin k is formed from inputs k and 16 - k.
struct Dct16Inputs {
    float4 front, frontMirror;  // x[k], x[16 - k]
    float4 back, backMirror;    // x[8 - k], x[8 + k]
    float dc, nyquist;          // x[0], x[8]
};

KOLAC_INLINE Dct16Inputs dct16Inputs(const float* x) {
    return {reverse(load<float4>(x + 1)),
            load<float4>(x + 12),
            load<float4>(x + 4),
            reverse(load<float4>(x + 9)),
            x[0],
            x[8]};
}

/// Bins of the packed spectrum P of the inverse real FFT: (q x[16 - k] - p x[k], q x[k] + p x[16 - k]) for the
/// rotation t[k] = (p, q). pq0 and pq1 each hold the factors of two consecutive bins, which the lanes take in
/// rising order, or with Descending the higher of each first.
template <bool Descending>
KOLAC_INLINE Complex<float4> dct16Rotation(float4 x, float4 mirror, float4 pq0, float4 pq1) {
    const float4 p = Descending ? shuffle<2, 0, 6, 4>(pq0, pq1) : shuffle<0, 2, 4, 6>(pq0, pq1);
    const float4 q = Descending ? shuffle<3, 1, 7, 5>(pq0, pq1) : shuffle<1, 3, 5, 7>(pq0, pq1);
    return {q * mirror - p * x, q * x + p * mirror};
}

/// The rotation of the inputs into the packed spectrum P and its split into the 8 values Z(0 .. 3) and
/// Z(4 .. 7) whose inverse complex DFT the outputs are; t is the rotation table of a 16-point DctInverseState_32f.
KOLAC_INLINE std::array<Complex<float4>, 2> dctInverse16Split(const Dct16Inputs& x, const float* t) {
    // Bins 4, 3, 2, 1 and 4, 5, 6, 7; the two real bins are formed apart.
    const Complex<float4> a = dct16Rotation<true>(x.front, x.frontMirror, load<float4>(t + 6), load<float4>(t + 2));
    const Complex<float4> b = dct16Rotation<false>(x.back, x.backMirror, load<float4>(t + 8), load<float4>(t + 12));
    const float dc = x.dc * t[0], nyquist = t[0] * x.nyquist;

    // The split: bins a = P(k) and b = P(8 - k) into 2 Z(k) = (a + conj b) + i conj(W^k) (a - conj b) and its
    // mirror Z(8 - k); bin 4 is its own mirror.
    const float4 eRe = a.re + b.re, eIm = a.im - b.im, dRe = a.re - b.re, dIm = a.im + b.im;
    const float4 wRe = load<float4>(detail::Split16.re), wIm = load<float4>(detail::Split16.im);
    const float4 tRe = -(dIm * wRe + dRe * wIm), tIm = dRe * wRe - dIm * wIm;
    const float4 frontRe = eRe + tRe, frontIm = eIm + tIm;  // Z(k), k = 3 .. 1 in lanes 1 .. 3
    const Complex<float4> high = {eRe - tRe, tIm - eIm};    // Z(8 - k): Z(4 .. 7)
    Complex<float4> low = {shuffle<0, 3, 2, 1>(frontRe), shuffle<0, 3, 2, 1>(frontIm)};
    low.re[0] = dc + nyquist, low.im[0] = dc - nyquist;
    return {low, high};
}

/// The inverse DFT v of the split values as 16 floats, from the forward DFT of their exchanged parts
/// (low, high) = Y(0 .. 3), Y(4 .. 7): v = (Y.im, Y.re). With eight lanes, from their low halves.
template <class V>
KOLAC_INLINE std::array<float8, 2> dctInverse16InverseDft(Complex<V> low, Complex<V> high) {
    using detail::inFours;
    const auto lowHalves = [](V a, V b) {
        if constexpr (laneCount<V> == 4) {
            return joinHalves(a, b);
        } else {
            return float8(shuffle<0, 1, 2, 3, 8, 9, 10, 11>(a, b));
        }
    };
    return {lowHalves(inFours<0, 4, 1, 5>(low.im, low.re), inFours<2, 6, 3, 7>(low.im, low.re)),
            lowHalves(inFours<0, 4, 1, 5>(high.im, high.re), inFours<2, 6, 3, 7>(high.im, high.re))};
}

/// The outputs from v: y[2n] = v[n], y[2n + 1] = v[15 - n].
KOLAC_INLINE std::array<float8, 2> dctInverse16Reorder(const std::array<float8, 2>& v) {
    return interleave(v[0], reverse(v[1]));
}

/// The DCT-III of x[0 .. 15] as dct16Inputs reads them, with t the rotation table of a 16-point
/// DctInverseState_32f; outputs 0 .. 7 and 8 .. 15. The inverse DFT is the forward one of the exchanged parts.
KOLAC_INLINE std::array<float8, 2> dctInverse16(const Dct16Inputs& x, const float* t) {
    const auto [low, high] = dctInverse16Split(x, t);
    const auto [y0, y1] = fft8InFours<float4>({low.im, low.re}, {high.im, high.re});
    return dctInverse16Reorder(dctInverse16InverseDft(y0, y1));
}

}  // namespace kolac
