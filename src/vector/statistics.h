// Reductions and sorting. All return StatusNullPointer, then StatusBadSize for a length that is too short.
#pragma once

#include <cstdint>

#include "kolac/types.h"

namespace kolac {

Status FindMinMax_16s(const int16_t* src, int len, int16_t* pMin, int16_t* pMax);

/// The hint that makes StandardDeviation_32f sum in single precision. With any other it sums in double.
inline constexpr int HintFast = 1;

/// The sample standard deviation of at least two values; 0 when they hold a NaN or an infinity.
Status StandardDeviation_32f(const float* src, int len, float* pResult, int hint);

Status QuickSortAscending_32s_I(int32_t* srcDst, int len);

}  // namespace kolac
