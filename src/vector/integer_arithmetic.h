// In-place arithmetic on int32 arrays. Both return StatusNullPointer, then StatusBadSize for a length below 1.
#pragma once

#include <cstdint>

#include "kolac/types.h"

namespace kolac {

/// srcDst = (src + srcDst) x 2^-scaleFactor from the exact sum, halves rounded to even, saturated.
Status AddSaturate_32s_ISfs(const int32_t* src, int32_t* srcDst, int len, int scaleFactor);

/// A shift of 32 or more leaves the sign. A negative one is StatusBadShift.
Status ShiftRightArith_32s_I(int shift, int32_t* srcDst, int len);

}  // namespace kolac
