// The MDCT of AAC by an n/2-point complex FFT between two twiddle passes, and the windows around it.
#pragma once

#include <cstdint>

#include "aac/filterbank/mdct_tables.h"
#include "kolac/aac.h"

namespace kolac {

/// The checks that every transform with windows makes after its null pointers.
inline Status checkWindows(int winSequence, int winShape, int prevWinShape) {
    if (static_cast<unsigned>(winSequence) > 3) return StatusAacBadWindowSequence;
    if (static_cast<unsigned>(winShape) > 1 || static_cast<unsigned>(prevWinShape) > 1) return StatusAacBadWindowShape;
    return StatusOk;
}

inline const MdctTables_AAC& tablesOf(int winSequence) {
    return winSequence == EightShort ? ShortMdct_AAC : LongMdct_AAC;
}

/// How a window multiplies: floor(2x w / 2^32) with the doubling in 32 bits (wrapping from |x| = 2^30 on),
/// floor(x w / 2^31), or floor(x w / 2^32).
enum class WindowProduct { Doubled, Q31, Half };

/// dst[i] = x[i] w[i], or x[i] w[len - 1 - i] when `falling`. dst may be x.
template <WindowProduct Product>
void applyWindow(const int32_t* x, const int32_t* w, bool falling, int32_t* dst, int len);

/// What a window leaves unchanged becomes: the sample itself; floor(x / 2); or half the kernel value behind the
/// sample, which in the second quarter of a block, where the sample is the value negated, is -floor(-x / 2).
enum class Unchanged { Copied, Halved, HalvedKernelValue };

/// Windows a block of 2048 samples by its window sequence (only-long, long-start, eight-short, long-stop) and the
/// shapes of its halves; an eight-short block has 256 samples. dst may be src.
template <WindowProduct Product, Unchanged Keep>
void windowBlock(const int32_t* src, int32_t* dst, int winSequence, int winShape, int prevWinShape);

/// pDst[i] = floor(2 pSrc[i] pWin[i] / 2^32), the doubling in 32 bits.
void WindowRise_AAC_32s(const int32_t* pSrc, const int32_t* pWin, int32_t* pDst, int len);
/// The same with the window read backwards.
void WindowFall_AAC_32s(const int32_t* pSrc, const int32_t* pWin, int32_t* pDst, int len);

/// The forward MDCT of the 2n windowed samples at pBlock: pDst[k] = 2 sum of z[i] cos(2 pi / N (i + N/4 + 1/2)
/// (k + 1/2)) up to rounding, with no scaling, so the FFT's headroom is the caller's. pDst may not be pBlock.
void MDCTFwdKernel_AAC_32s(const int32_t* pBlock, int32_t* pDst, const MdctTables_AAC& tables);

/// The same divided by 2N, in place, with block floating point before the FFT: the coefficients replace
/// pData[0..n); pData[n..2n) keeps its samples.
void MDCTFwdKernel_AAC_32s_I(int32_t* pData, const MdctTables_AAC& tables);

/// The inverse kernel on n coefficients in place: pData[m] = t[m] for m < n/2 and t[m + n/2] above, with
/// t[i] = sum of X[k] cos(2 pi / N (i + N/4 + 1/2) (k + 1/2)), scaled by 1/n. Block floating point keeps the FFT
/// inside its headroom.
void MDCTInvKernel_AAC_32s(int32_t* pData, const MdctTables_AAC& tables);

/// The same without block floating point, scaled by 1/16.
void MDCTInvKernel_AAC_32s_I(int32_t* pData, const MdctTables_AAC& tables);

/// The whole block of 2n samples that the kernel's n outputs stand for.
void MDCTInvUnfold_AAC_32s(const int32_t* pOut, int32_t* pBlock, int n);

}  // namespace kolac
