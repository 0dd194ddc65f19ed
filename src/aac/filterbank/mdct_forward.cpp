// The forward MDCT of AAC in fixed point: windowing by the window sequence, then the kernel.
#include "aac/filterbank/mdct_kernels.h"
#include "frame/checks.h"
#include "kolac/aac.h"

using namespace kolac;

Status kolsMDCTFwd_AAC_32s(const int32_t* pSrc, int32_t* pDst, const void* pReserved, int winSequence, int winShape,
                           int prevWinShape, int32_t* pWork) {
    if (anyNull(pSrc, pDst, pReserved, pWork)) return StatusNullPointer;
    if (const Status status = checkWindows(winSequence, winShape, prevWinShape)) return status;
    // pWork receives 2048 samples, or 256 for eight-short, so a call yields 1024 or 128
    // coefficients. It also keeps the kernel's input apart from pDst, which is filled while
    // samples are still being read.
    windowBlock<WindowProduct::Doubled, Unchanged::Copied>(pSrc, pWork, winSequence, winShape, prevWinShape);
    MDCTFwdKernel_AAC_32s(pWork, pDst, tablesOf(winSequence));
    return StatusOk;
}

Status kolsMDCTFwd_AAC_32s_I(int32_t* pSrcDst, int winSequence, int winShape, int prevWinShape, int len) {
    if (pSrcDst == nullptr) return StatusNullPointer;
    if (const Status status = checkWindows(winSequence, winShape, prevWinShape)) return status;
    if (len != 2048) return StatusBadSize;
    // The upper word of a product with a Q31 window is half the windowed sample, so the flat
    // stretches are halved too and stay level with the slopes.
    windowBlock<WindowProduct::Half, Unchanged::Halved>(pSrcDst, pSrcDst, winSequence, winShape, prevWinShape);
    MDCTFwdKernel_AAC_32s_I(pSrcDst, tablesOf(winSequence));
    return StatusOk;
}
