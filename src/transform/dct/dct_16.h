// The orthonormal DCT-III of 16 points in registers, for callers that run it on every call. It performs the
// operations of the general power-of-two path one for one (the rotation into a packed spectrum, the split of the
// 16-point inverse real FFT, its 8-point complex kernel and the reordering), so its results have the same bits.
#pragma once

#include <array>

#include "kolac/types.h"
#include "transform/fft/small_kernels.h"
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

}  // namespace detail

/// Inputs 8 .. 15 in the lanes that the kernel wants them: x[8] in lane 0 and x[16 - k] in lane k.
KOLAC_INLINE float8 mirroredInputs16(float8 x1) { return shuffle<0, 7, 6, 5, 4, 3, 2, 1>(x1); }

/// The DCT-III of x0 (inputs 0 .. 7) and mirror (inputs 8 .. 15 as mirroredInputs16 places them), with t the
/// rotation table of a 16-point DctInverseState_32f; outputs 0 .. 7 and 8 .. 15.
KOLAC_INLINE std::array<float8, 2> dctInverse16(float8 x0, float8 mirror, const float* t) {
    // The rotation into the packed spectrum P, bin k in lane k; lane 0 holds the two real bins, formed apart.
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
    float8 zRe = shuffle<0, 1, 2, 3, 12, 11, 10, 9>(frontRe, backZRe);
    float8 zIm = shuffle<0, 1, 2, 3, 12, 11, 10, 9>(frontIm, backZIm);
    zRe[0] = dc + nyquist, zIm[0] = dc - nyquist;

    alignas(32) Complex_32fc z[8], v[8];
    storeInterleaved(z, zRe, zIm);
    fft::smallFft<3, fft::ScaleAt::Nowhere>(fft::Interleaved<true>{z, v}, 1.0f);

    // y[2n] = v[n], y[2n + 1] = v[15 - n].
    const auto [low, high] = interleave(load<float8>(v), reverse(load<float8>(v + 4)));
    return {low, high};
}

}  // namespace kolac
