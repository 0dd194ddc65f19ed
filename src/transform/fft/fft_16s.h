// The forward complex FFT on 16-bit pairs, with a scale factor on the output:
//     Y[k] = sat16(round(g 2^-scaleFactor sum of x[n] e^(-2 pi i n k / N))), real and imaginary parts apart,
// g the normalisation of the flag (1/N for 1, 1/sqrt(N) for 4, 1 for 2 and 8). Orders 1 to 3 run exactly in
// integers (halves rounded up at the end), every other order through the float FFT (halves to even).
#pragma once

#include <cstdint>

#include "frame/placement.h"
#include "kolac/types.h"

namespace kolac {

struct ComplexFftState_32fc;

inline constexpr int32_t ComplexFft16sStateId = 1;

/// Orders above this have a work buffer that an int cannot count.
inline constexpr int LargestFft16sOrder = 27;

/// 13 words; the tables or the float state follow in the same block.
struct ComplexFftState_16sc {
    int32_t stateId;
    int32_t order;
    int32_t forwardShift;  // of the integer path: order for flag 1, order / 2 for flag 4, else 0
    int32_t inverseShift;  // recorded, read by nothing
    int32_t oddHalfFlag;   // flag 4 with an odd order: the integer path's extra factor 23170 / 32768
    int32_t hint;          // 0 or 1 choose the integer path for orders 1 to 3
    int32_t workBytes;     // without alignment slack
    int32_t floatPath;
    int32_t allocatedFlag;
    Offset<int32_t> swapPairs;     // the bit-reversal exchanges of the integer path
    Offset<int16_t> twiddleTable;  // N quadruples (c, s, -s, c) in Q14
    int32_t reserved;
    Offset<ComplexFftState_32fc> fftState;
};
static_assert(sizeof(ComplexFftState_16sc) == 52);

Status ComplexFftGetSize_16sc(int order, int flag, int hint, int* pSpecSize, int* pInitSize, int* pWorkSize);

/// On success *ppState is pMemSpec rounded up to 64. pMemInit is needed from order 1.
Status ComplexFftInit_16sc(ComplexFftState_16sc** ppState, int order, int flag, int hint, uint8_t* pMemSpec,
                           uint8_t* pMemInit);
Status ComplexFftInitAlloc_16sc(ComplexFftState_16sc** ppState, int order, int flag, int hint);
Status ComplexFftGetBufSize_16sc(const ComplexFftState_16sc* pState, int* pSize);
Status ComplexFftFree_16sc(ComplexFftState_16sc* pState);

/// pSrc and pDst hold 2N values each and may be the same array. pBuffer has at least the GetBufSize bytes, or is
/// null. Any scale factor is allowed.
Status ComplexFftForward_16sc_Sfs(const int16_t* pSrc, int16_t* pDst, const ComplexFftState_16sc* pState,
                                  int scaleFactor, uint8_t* pBuffer);

// ---- The integer path's tables and kernels. None checks its arguments.

/// round(16384 sin(2 pi k / N)) for k = 0 .. N/4 (order 1 to 10); returns the next 64-byte boundary after them.
int16_t* BuildSineTable_16s(int order, int16_t* pDst);

/// N quadruples (c_k, s_k, -s_k, c_k), the rounded Q14 cosine and sine of 2 pi k / N, from a sine table of
/// order sineOrder >= order; returns the next 64-byte boundary after them.
int16_t* BuildRadix4Twiddles_16s(int order, const int16_t* pSine, int sineOrder, int16_t* pDst);

/// pDst[n] = pSrc[n] 2^shift, 0 <= shift <= 16.
void WidenShift_16s32s(const int16_t* pSrc, int32_t* pDst, int len, int shift);

/// The unnormalised forward DFT of N >= 2 values in place, in bit-reversed order, by radix-4 decimation in
/// frequency with a last radix-2 stage for odd orders. Q14 products round toward minus infinity.
void ComplexFftRadix_32sc(Complex_32sc* pData, int N, const int16_t* pTwiddles);

/// v = floor(v 23170 / 32768).
void MultiplyInvSqrt2_32s_I(int32_t* pSrcDst, int len);

/// sat16 of v / 2^shift with halves rounded up (shift > 0), of v (0), or of v 2^-shift (< 0), exactly.
void RoundNarrow_32s16s_Sfs(const int32_t* pSrc, int16_t* pDst, int len, int shift);

}  // namespace kolac
