// Complex numbers over lanes, and arithmetic on float and complex arrays.
#pragma once

#include "kolac/types.h"
#include "vector/lanes.h"

namespace kolac {

/// As many complex numbers as V has lanes, real and imaginary parts apart. V is of floats or doubles.
template <class V>
struct Complex {
    V re;
    V im;
};

template <class V>
KOLAC_INLINE constexpr Complex<V> operator+(Complex<V> a, Complex<V> b) {
    return {a.re + b.re, a.im + b.im};
}

template <class V>
KOLAC_INLINE constexpr Complex<V> operator-(Complex<V> a, Complex<V> b) {
    return {a.re - b.re, a.im - b.im};
}

template <class V>
KOLAC_INLINE constexpr Complex<V> operator*(Complex<V> a, Complex<V> b) {
    return {a.re * b.re - a.im * b.im, a.im * b.re + a.re * b.im};
}

/// a b with each product rounded on its own before the sum, where the compiler would fuse them: GCC 12 turns the
/// alternating difference and sum of products into fused multiply-subtract-adds even where contraction is off,
/// which changes the bits once FMA is enabled. The native build's check for fused products finds such code.
template <class V>
KOLAC_INLINE Complex<V> mulRounded(Complex<V> a, Complex<V> b) {
    return {opaque(a.re * b.re) - opaque(a.im * b.im), opaque(a.im * b.re) + opaque(a.re * b.im)};
}

/// The product of two stored complex values, by mulRounded.
KOLAC_INLINE Complex_32fc operator*(Complex_32fc a, Complex_32fc b) {
    const Complex<float> z = mulRounded(Complex<float>{a.re, a.im}, Complex<float>{b.re, b.im});
    return {z.re, z.im};
}

template <LanesOf<float> V>
KOLAC_INLINE Complex<V> loadComplex(const Complex_32fc* source) {
    const auto [re, im] = loadDeinterleaved<V>(source);
    return {re, im};
}

template <LanesOf<float> V>
KOLAC_INLINE void storeComplex(Complex_32fc* destination, Complex<V> z) {
    storeInterleaved(destination, z.re, z.im);
}

// The array operations return StatusNullPointer, then StatusBadSize for a length below 1.

/// A factor of 1 leaves every bit as it is; a factor of 0 gives +0 whatever the array held.
Status MultiplyByScalar_32f_I(float value, float* srcDst, int len);

/// The arrays may overlap: the result is that of going element by element in ascending order.
Status MultiplyComplex_32fc(const Complex_32fc* src1, const Complex_32fc* src2, Complex_32fc* dst, int len);
Status MultiplyComplex_32fc_I(const Complex_32fc* src, Complex_32fc* srcDst, int len);

/// One of `re` and `im` may be null and then reads as +0. Both null is reported after the length.
Status ComplexFromParts_32f(const float* re, const float* im, Complex_32fc* dst, int len);
Status SplitComplex_32fc(const Complex_32fc* src, float* re, float* im, int len);

/// `dst` may be `src`.
Status Conjugate_32fc(const Complex_32fc* src, Complex_32fc* dst, int len);

}  // namespace kolac
