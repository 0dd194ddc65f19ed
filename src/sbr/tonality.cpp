// The SBR encoder's tonality estimate: the prediction gain of a second-order predictor on each half of a band.
#include "frame/checks.h"
#include "kolac/sbr.h"
#include "vector/complex.h"

namespace kolac {
namespace {

using Value = Complex<float>;

constexpr float Relaxation = 0.99999905f;  // 1 - 2^-20
constexpr float Exact = 1000000.0f;

Value conjugate(Value z) { return {z.re, -z.im}; }
float norm(Value z) { return z.re * z.re + z.im * z.im; }

/// The ratio g / (1 - g) of 16 samples.
float tonalityToNoise(const Complex_32fc* x, float& energy) {
    const auto at = [x](int m) { return Value{x[m].re, x[m].im}; };
    float phi00 = 0, phi11 = 0, phi22 = 0;
    Value phi01{}, phi02{}, phi12{};
    for (int m = 0; m < 14; ++m) {
        phi00 += norm(at(m + 2));
        phi11 += norm(at(m + 1));
        phi22 += norm(at(m));
        phi01 = phi01 + at(m + 2) * conjugate(at(m + 1));
        phi02 = phi02 + at(m + 2) * conjugate(at(m));
        phi12 = phi12 + at(m + 1) * conjugate(at(m));
    }
    energy = phi00;

    const float det = phi11 * phi22 - Relaxation * norm(phi12);
    Value alpha0{}, alpha1{};
    if (det * det > 0) {
        const Value numerator = phi01 * phi12 - phi02 * Value{phi11, 0};
        alpha1 = {numerator.re / det, numerator.im / det};
        if (phi11 * phi11 > 0) {
            const Value sum = phi01 + alpha1 * conjugate(phi12);
            alpha0 = {-sum.re / phi11, -sum.im / phi11};
        }
    }
    if (!(phi00 * phi00 > 0)) return 0;
    const float gain = -((phi01 * conjugate(alpha0)).re + (phi02 * conjugate(alpha1)).re) / phi00;
    // Without the absolute value: rounding can put g just above 1, where the ratio would be hugely negative.
    return 1 - gain > 1e-6f ? gain / (1.000001f - gain) : Exact;
}

}  // namespace
}  // namespace kolac

using namespace kolac;

Status kolsEstimateTNR_SBR_32f(const Complex_32fc* pSrc, float* pTnr0, float* pTnr1, float* pMeanNrg) {
    if (anyNull(pSrc, pTnr0, pTnr1, pMeanNrg)) return StatusNullPointer;
    float first = 0, second = 0;
    *pTnr0 = tonalityToNoise(pSrc, first);
    *pTnr1 = tonalityToNoise(pSrc + 16, second);
    *pMeanNrg = (second + first) * 0.5f;
    return StatusOk;
}
