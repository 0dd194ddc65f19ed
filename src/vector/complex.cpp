/*
 * Elementwise steps on float and complex arrays: scaling, complex products, joining and splitting
 * of real and imaginary parts, and conjugation. Each entry point rejects null pointers and lengths
 * below 1, then runs one loop over lanes. The complex product first compares the addresses of its
 * arrays, because an overlap decides whether it may work on whole vectors.
 */
#include "vector/complex.h"

#include "frame/checks.h"
#include "vector/fill.h"

namespace kolac {
namespace {

// Whether a result would land on a source element that a later step still has to read.
bool feedsBack(const Complex_32fc* src, const Complex_32fc* dst, size_t len) {
    // The subtraction is unsigned, so a dst below src wraps to a huge lead and counts as harmless.
    // Equal pointers are fine too, as each step loads before it stores. With len = 4 and dst = src
    // + 1, lead is 8, below 32, and the answer is true.
    const uintptr_t lead = reinterpret_cast<uintptr_t>(dst) - reinterpret_cast<uintptr_t>(src);
    return lead != 0 && lead < len * sizeof *src;
}

template <class Widest>
void multiply(const Complex_32fc* src1, const Complex_32fc* src2, Complex_32fc* dst, int len) {
    forLanes<Widest>(len, [=]<class V>(V, int i) {
        storeComplex(dst + i, mulRounded(loadComplex<V>(src1 + i), loadComplex<V>(src2 + i)));
    });
}

}  // namespace

Status MultiplyByScalar_32f_I(float value, float* srcDst, int len) {
    if (anyNull(srcDst)) return StatusNullPointer;
    if (len < 1) return StatusBadSize;
    if (value == 1.0f) return StatusOk;
    // Filling gives plain zeros even where an infinity or NaN times 0 would give NaN.
    if (value == 0.0f) return ZeroFill_32f(srcDst, len);
    forLanes<float8>(len, [=]<class V>(V, int i) { store(srcDst + i, load<V>(srcDst + i) * value); });
    return StatusOk;
}

Status MultiplyComplex_32fc(const Complex_32fc* src1, const Complex_32fc* src2, Complex_32fc* dst, int len) {
    if (anyNull(src1, src2, dst)) return StatusNullPointer;
    if (len < 1) return StatusBadSize;
    // One element at a time, a later product reads the results already stored, whatever the vector
    // width.
    if (feedsBack(src1, dst, len) || feedsBack(src2, dst, len)) {
        multiply<float>(src1, src2, dst, len);
    } else {
        multiply<float8>(src1, src2, dst, len);
    }
    return StatusOk;
}

Status MultiplyComplex_32fc_I(const Complex_32fc* src, Complex_32fc* srcDst, int len) {
    return MultiplyComplex_32fc(srcDst, src, srcDst, len);
}

Status ComplexFromParts_32f(const float* re, const float* im, Complex_32fc* dst, int len) {
    if (anyNull(dst)) return StatusNullPointer;
    if (len < 1) return StatusBadSize;
    // One part may be missing and then counts as zero, but not both.
    if (re == nullptr && im == nullptr) return StatusNullPointer;
    forLanes<float8>(len, [=]<class V>(V zero, int i) {
        storeInterleaved(dst + i, re != nullptr ? load<V>(re + i) : zero, im != nullptr ? load<V>(im + i) : zero);
    });
    return StatusOk;
}

Status SplitComplex_32fc(const Complex_32fc* src, float* re, float* im, int len) {
    if (anyNull(src, re, im)) return StatusNullPointer;
    if (len < 1) return StatusBadSize;
    forLanes<float8>(len, [=]<class V>(V, int i) {
        const auto z = loadComplex<V>(src + i);
        store(re + i, z.re);
        store(im + i, z.im);
    });
    return StatusOk;
}

Status Conjugate_32fc(const Complex_32fc* src, Complex_32fc* dst, int len) {
    if (anyNull(src, dst)) return StatusNullPointer;
    if (len < 1) return StatusBadSize;
    // Read as one 64-bit word, a complex value has the sign of its imaginary part on top.
    forLanes<long2>(len, [=]<class V>(V, int i) { store(dst + i, load<V>(src + i) ^ INT64_MIN); });
    return StatusOk;
}

}  // namespace kolac
