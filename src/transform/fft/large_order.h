// The complex FFT of orders 19 to 28: a tiled bit reversal, K = 16 or 256 sub-transforms of 2^15 to 2^18
// points on consecutive blocks, and column passes that join them 64 columns at a time (for orders 27 and 28,
// each block is itself transformed by the same plan one level down).
#pragma once

#include <cstdint>

#include "transform/fft/butterflies.h"
#include "transform/fft/complex_fft.h"

namespace kolac::fft {

/// The state, init and work bytes of the plan's tables and work, without the header and the sine table.
void LargeOrderFftGetSize_32fc(int order, int* pSpecSize, int* pInitSize, int* pWorkSize);

/// Lays out the tables of a state of order 19 .. 28 from pDst on and sets its table words and workBytes.
/// Returns the address after them.
void* BuildLargeOrderTables_32fc(FftStateHeader* pState, int order, const float* pSine, int sineOrder, void* pDst,
                                 void* pInitRest);

/// The forward transform (the inverse and planar ones through `io`), times the state's scale when `scaled`.
/// `work` holds the state's workBytes.
void largeOrderFft(const FftStateHeader* state, const Interleaved<false>& io, int order, float* work, bool scaled);
void largeOrderFft(const FftStateHeader* state, const Interleaved<true>& io, int order, float* work, bool scaled);
void largeOrderFft(const FftStateHeader* state, const Planar& io, int order, float* work, bool scaled);

}  // namespace kolac::fft
