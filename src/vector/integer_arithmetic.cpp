/*
 * Adds and shifts int32 arrays in place, by vector lanes where 32 bits suffice and element by
 * element in 64 bits where a scaled sum must be exact.
 */
#include "vector/integer_arithmetic.h"

#include "frame/checks.h"
#include "vector/fixed_point.h"

namespace kolac {

Status AddSaturate_32s_ISfs(const int32_t* src, int32_t* srcDst, int len, int scaleFactor) {
    if (anyNull(src, srcDst)) return StatusNullPointer;
    if (len < 1) return StatusBadSize;
    if (scaleFactor == 0) {
        forLanes<int4>(
            len, [=]<class V>(V, int i) { store(srcDst + i, addSaturate(load<V>(src + i), load<V>(srcDst + i))); });
        return StatusOk;
    }
    // Either array may lie off its 4-byte boundary, so the elements are loaded and stored as unaligned values.
    for (int i = 0; i < len; ++i) {
        const int64_t sum = int64_t{load<int32_t>(src + i)} + load<int32_t>(srcDst + i);
        // The right shift needs no saturation: the extreme sum -2^32 halves to -2^31, which still
        // fits. Shifts stop at 63, the most a 64-bit lane allows, and the scale factor is widened
        // before negation because -INT_MIN does not fit an int.
        store(srcDst + i, scaleFactor > 0 ? static_cast<int32_t>(shiftRoundEven(sum, std::min(scaleFactor, 63)))
                                          : shiftLeftSaturate<int32_t>(sum, -int64_t{scaleFactor}));
    }
    return StatusOk;
}

Status ShiftRightArith_32s_I(int shift, int32_t* srcDst, int len) {
    if (anyNull(srcDst)) return StatusNullPointer;
    if (len < 1) return StatusBadSize;
    if (shift < 0) return StatusBadShift;
    if (shift == 0) return StatusOk;
    const int count = std::min(shift, 31);
    forLanes<int4>(len, [=]<class V>(V, int i) { store(srcDst + i, load<V>(srcDst + i) >> count); });
    return StatusOk;
}

}  // namespace kolac
