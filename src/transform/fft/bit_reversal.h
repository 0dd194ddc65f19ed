// Bit-reversal permutations by a list of exchanges prepared once, and the tiled bit reversal of the large orders.
//
// The list of order o >= 2, with M = 2^(o - 2) and r the reversal of o - 2 bits: the pairs 4i, 4 r(i) for every
// i < r(i) in increasing i, a 0, the entries 4i of the fixed points r(i) = i in decreasing i, and a 0: M + 1
// entries. A pair stands for the exchange of the four elements whose middle bits are i with those whose middle
// bits are r(i); a fixed point (0 included) for the exchange of its two elements whose outer bits differ.
#pragma once

#include <cstdint>

#include "kolac/types.h"

namespace kolac::fft {

/// Returns the 64-byte boundary after the list; for orders below 2 writes nothing and returns pDst.
int32_t* BuildBitReversalSwapList_32s(int order, int32_t* pDst);

/// Puts the N elements in bit-reversed order, in place, by the list of their order. N below 4: nothing.
void BitReverseBySwapList_32sc_I(Complex_32sc* pSrcDst, int n, const int32_t* pList);
void BitReverseBySwapList_32fc_I(Complex_32fc* pSrcDst, int n, const int32_t* pList);
void BitReverseBySwapList_32f_I(float* pSrcDst, int n, const int32_t* pList);

/// The tile table of a large order: entry m = 2^tileBits rev(m) over order - 2 tileBits bits, then the swap list
/// of order 2 tileBits. Returns the 64-byte boundary after it.
int32_t* BuildLargeBitReversalTable_32s(int order, int tileBits, int32_t* pDst);

/// dst[n] = src[rev(n)] over `order` bits (19 and up), 64 x 64 tiles at a time through `work` (two tiles).
/// src may be dst.
void bitReverseTiled(const Complex_32fc* src, Complex_32fc* dst, int order, const int32_t* table, void* work);
void bitReverseTiled(const float* src, float* dst, int order, const int32_t* table, void* work);

}  // namespace kolac::fft
