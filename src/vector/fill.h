// Fills. The checked ones return StatusNullPointer, then StatusBadSize for a count below 1.
#pragma once

#include <cstdint>

#include "kolac/types.h"

namespace kolac {

Status ZeroFill_8u(void* dst, int nBytes);
Status ZeroFill_16s(int16_t* dst, int len);
Status ZeroFill_32f(float* dst, int len);
Status ZeroFill_32fc(Complex_32fc* dst, int len);
Status Fill_32s(int32_t value, int32_t* dst, int len);

// Unchecked: the count is 0 or more, and the result is `dst`. Like the checked fills, they write past the caches
// when the buffer is larger than both 2 MB and the largest cache.
void* ZeroFillStreaming_8u(void* dst, int nBytes);
void* FillStreaming_8u(uint8_t value, void* dst, int nBytes);
int32_t* FillStreaming_32s(int32_t value, int32_t* dst, int len);

}  // namespace kolac
