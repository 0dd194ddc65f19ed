// Into and out of 16-bit samples. The array operations return StatusNullPointer, then StatusBadSize for a length
// below 1.
#pragma once

#include <cstdint>

#include "kolac/types.h"
#include "vector/lanes.h"

namespace kolac {

/// Rounds in the mode in force and saturates to 16 bits. NaN gives 32767.
template <LanesOf<float> V>
KOLAC_INLINE LanesLike<int16_t, V> roundToSample(V v) {
    // The lower end needs no bound: what is below the int32 range converts to INT32_MIN.
    return narrowSaturate(roundToInt(minimum(v, splat<V>(INT16_MAX))));
}

/// Values of `roundMode`. Any other rounds halves away from zero.
enum { RoundTowardZero = 0, RoundNearestEven = 1 };

/// dst = src x 2^-scaleFactor, rounded and saturated; the scale factor is limited to -127..126.
/// NaN gives 0, or 32767 when rounding halves away from zero.
Status FloatToInt_32f16s_Sfs(const float* src, int16_t* dst, int len, int roundMode, int scaleFactor);

/// dst = src x 2^-scaleFactor for any scale factor, halves rounded to even, saturated.
Status SaturateNarrow_32s16s_Sfs(const int32_t* src, int16_t* dst, int len, int scaleFactor);

Status IntToFloat_16s32f(const int16_t* src, float* dst, int len);

}  // namespace kolac
