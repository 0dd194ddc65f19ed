// The high-frequency generator's prediction coefficients in floating point: the covariance method over a frame,
// with bands side by side in vector lanes.
#include "frame/checks.h"
#include "kolac/sbr.h"
#include "vector/complex.h"
#include "vector/lanes.h"

namespace kolac {
namespace {

using float2 = Lanes<float, 2>;

constexpr float Relaxation = 1 - 0x1p-20f;
constexpr float Limit = 16;  // on the squared magnitude of a coefficient

template <class V>
KOLAC_INLINE Complex<V> timesConjugate(Complex<V> a, Complex<V> b) {
    return {a.re * b.re + a.im * b.im, a.im * b.re - a.re * b.im};
}

template <class V>
KOLAC_INLINE V norm(Complex<V> z) {
    return z.re * z.re + z.im * z.im;
}

template <class V>
KOLAC_INLINE Complex<V> divided(Complex<V> z, V d) {
    return {z.re / d, z.im / d};
}

/// Whether the determinant counts as nonzero. One band alone asks for a square that does not underflow.
template <class V>
KOLAC_INLINE auto usableDeterminant(V d) {
    if constexpr (Scalar<V>) {
        return d * d > 0;
    } else {
        return d != 0;
    }
}

/// Whether the energy phi11 counts as nonzero. It is a sum of squares, so both tests agree on finite data, and a
/// band gets the same alpha0 alone as beside others however faint it is.
template <class V>
KOLAC_INLINE auto usableEnergy(V phi11) {
    if constexpr (Scalar<V>) {
        return phi11 > 0;
    } else {
        return phi11 != 0;
    }
}

template <class V, class Mask>
KOLAC_INLINE Complex<V> unless(Mask keep, Complex<V> z) {
    return {blend(keep, z.re, V{}), blend(keep, z.im, V{})};
}

/// The coefficients of laneCount<V> bands. `row(t)` gives their samples in row t; real data has zero imaginary
/// parts, which `IsComplex` false keeps out of every sum.
template <class V, bool IsComplex, class Row>
KOLAC_INLINE std::array<Complex<V>, 2> predict(Row row, int nSlots) {
    Complex<V> phi01{}, phi02{}, phi12{};
    V phi11{}, phi22{};
    Complex<V> older = row(0), old = row(1);
    for (int n = 0; n < nSlots; ++n) {
        const Complex<V> current = row(n + 2);
        if constexpr (IsComplex) {
            phi01 = phi01 + timesConjugate(current, old);
            phi02 = phi02 + timesConjugate(current, older);
            phi11 += norm(old);
            phi12 = phi12 + timesConjugate(old, older);
            phi22 += norm(older);
        } else {
            phi01.re += current.re * old.re;
            phi02.re += current.re * older.re;
            phi11 += old.re * old.re;
            phi12.re += old.re * older.re;
            phi22 += older.re * older.re;
        }
        older = old;
        old = current;
    }

    const V d = phi11 * phi22 - (IsComplex ? norm(phi12) : phi12.re * phi12.re) * Relaxation;
    const auto hasAlpha1 = usableDeterminant(d);
    const Complex<V> numerator1 = IsComplex ? phi01 * phi12 - Complex<V>{phi02.re * phi11, phi02.im * phi11}
                                            : Complex<V>{phi01.re * phi12.re - phi02.re * phi11, V{}};
    const Complex<V> alpha1 = unless(hasAlpha1, divided(numerator1, blend(hasAlpha1, d, splat<V>(1))));

    const auto hasAlpha0 = usableEnergy(phi11);
    const Complex<V> sum =
        IsComplex ? phi01 + alpha1 * Complex<V>{phi12.re, -phi12.im} : Complex<V>{phi01.re + alpha1.re * phi12.re, V{}};
    const Complex<V> alpha0 =
        unless(hasAlpha0, divided(Complex<V>{-sum.re, -sum.im}, blend(hasAlpha0, phi11, splat<V>(1))));

    // A NaN from an overflow fails both comparisons and resets the band as well.
    const auto small0 = norm(alpha0) < Limit, small1 = norm(alpha1) < Limit;
    const auto keep = [&] {
        if constexpr (Scalar<V>) {
            return small0 && small1;
        } else {
            return small0 & small1;
        }
    }();
    return {unless(keep, alpha0), unless(keep, alpha1)};
}

template <class V>
KOLAC_INLINE V loadBands(const float* row, int band) {
    return load<V>(row + band);
}

}  // namespace
}  // namespace kolac

using namespace kolac;

Status kolsPredictCoef_SBR_C_32f_D2L(const float** ppSrcRe, const float** ppSrcIm, float* pAlpha0Re, float* pAlpha0Im,
                                     float* pAlpha1Re, float* pAlpha1Im, int nBands, int nSlots) {
    if (anyNull(ppSrcRe, ppSrcIm, pAlpha0Re, pAlpha0Im, pAlpha1Re, pAlpha1Im)) return StatusNullPointer;
    if (nSlots < 1 || nBands < 1) return StatusOk;
    const int grouped = nBands > 3 ? nBands - nBands % 4 : 0;
    const auto bands = [&]<class V>(V, int k) {
        const auto row = [&](int t) { return Complex<V>{loadBands<V>(ppSrcRe[t], k), loadBands<V>(ppSrcIm[t], k)}; };
        const auto [alpha0, alpha1] = predict<V, true>(row, nSlots);
        store(pAlpha0Re + k, alpha0.re);
        store(pAlpha0Im + k, alpha0.im);
        store(pAlpha1Re + k, alpha1.re);
        store(pAlpha1Im + k, alpha1.im);
    };
    for (int k = 0; k < grouped; k += 4) bands(float4{}, k);
    for (int k = grouped; k < nBands; ++k) bands(float{}, k);
    return StatusOk;
}

Status kolsPredictCoef_SBR_R_32f_D2L(const float** ppSrc, float* pAlpha0, float* pAlpha1, int nBands, int nSlots) {
    if (anyNull(ppSrc, pAlpha0, pAlpha1)) return StatusNullPointer;
    if (nSlots < 1 || nBands < 1) return StatusOk;
    const int grouped = nBands > 3 ? nBands - nBands % 4 : 0;
    const auto bands = [&]<class V>(V, int k) {
        const auto row = [&](int t) { return Complex<V>{loadBands<V>(ppSrc[t], k), V{}}; };
        const auto [alpha0, alpha1] = predict<V, false>(row, nSlots);
        store(pAlpha0 + k, alpha0.re);
        store(pAlpha1 + k, alpha1.re);
    };
    for (int k = 0; k < grouped; k += 4) bands(float4{}, k);
    for (int k = grouped; k < nBands; ++k) bands(float{}, k);
    return StatusOk;
}

Status kolsPredictCoef_SBR_C_32fc_D2L(const Complex_32fc** ppSrc, Complex_32fc* pAlpha0, Complex_32fc* pAlpha1,
                                      int nBands, int nSlots) {
    if (anyNull(ppSrc, pAlpha0, pAlpha1)) return StatusNullPointer;
    if (nSlots < 1 || nBands < 1) return StatusOk;
    // Pairs of bands, as one 16-byte load holds two samples; a single slot leaves every band alone.
    const int grouped = nSlots > 1 ? nBands - nBands % 2 : 0;
    for (int k = 0; k < grouped; k += 2) {
        const auto row = [&](int t) {
            const auto [re, im] = deinterleave(load<float2>(ppSrc[t] + k), load<float2>(ppSrc[t] + k + 1));
            return Complex<float2>{re, im};
        };
        const auto [alpha0, alpha1] = predict<float2, true>(row, nSlots);
        for (int lane = 0; lane < 2; ++lane) {
            pAlpha0[k + lane] = {alpha0.re[lane], alpha0.im[lane]};
            pAlpha1[k + lane] = {alpha1.re[lane], alpha1.im[lane]};
        }
    }
    for (int k = grouped; k < nBands; ++k) {
        const auto row = [&](int t) { return Complex<float>{ppSrc[t][k].re, ppSrc[t][k].im}; };
        const auto [alpha0, alpha1] = predict<float, true>(row, nSlots);
        pAlpha0[k] = {alpha0.re, alpha0.im};
        pAlpha1[k] = {alpha1.re, alpha1.im};
    }
    return StatusOk;
}
