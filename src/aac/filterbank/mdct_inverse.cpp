// The inverse MDCT of AAC in fixed point, with windowing and overlap-add.
#include <algorithm>

#include "aac/filterbank/mdct_kernels.h"
#include "frame/checks.h"
#include "kolac/aac.h"
#include "vector/fixed_point.h"
#include "vector/lanes.h"

namespace kolac {
namespace {

constexpr int FrameLength = 1024;

/// Sums that stay defined: the 16-bit output saturates anyway, the 32-bit one wraps by design.
template <bool Saturating>
KOLAC_INLINE int32_t add(int32_t a, int32_t b) {
    if constexpr (Saturating) {
        return addSaturate(a, b);
    } else {
        return addWrap(a, b);
    }
}

/// The 2048 windowed samples of one frame: one long block, or eight short blocks at 448 + 128 w, each rising with
/// the previous shape for block 0 and with the current one after it.
template <WindowProduct Product, Unchanged Keep, bool Saturating, void Kernel(int32_t*, const MdctTables_AAC&)>
void synthesizeFrame(int32_t* spectrum, int32_t* frame, int winSequence, int winShape, int prevWinShape) {
    if (winSequence != EightShort) {
        Kernel(spectrum, LongMdct_AAC);
        MDCTInvUnfold_AAC_32s(spectrum, frame, FrameLength);
        windowBlock<Product, Keep>(frame, frame, winSequence, winShape, prevWinShape);
        return;
    }
    std::fill_n(frame, 2 * FrameLength, 0);
    alignas(64) int32_t block[256];
    for (int w = 0; w < 8; ++w) {
        int32_t* const coefficients = spectrum + 128 * w;
        Kernel(coefficients, ShortMdct_AAC);
        MDCTInvUnfold_AAC_32s(coefficients, block, 128);
        windowBlock<Product, Keep>(block, block, EightShort, winShape, w == 0 ? prevWinShape : winShape);
        int32_t* const at = frame + 448 + 128 * w;
        for (int i = 0; i < 256; ++i) at[i] = add<Saturating>(at[i], block[i]);
    }
}

}  // namespace
}  // namespace kolac

using namespace kolac;

Status kolsMDCTInv_AAC_32s16s(int32_t* pSrc, int16_t* pDst, int32_t* pOverlap, int winSequence, int winShape,
                              int prevWinShape, int channelStep) {
    if (anyNull(pSrc, pDst, pOverlap)) return StatusNullPointer;
    if (const Status status = checkWindows(winSequence, winShape, prevWinShape)) return status;
    if (channelStep != 1 && channelStep != 2) return StatusAacBadChannelStep;
    alignas(64) int32_t frame[2 * FrameLength];
    synthesizeFrame<WindowProduct::Q31, Unchanged::Copied, true, MDCTInvKernel_AAC_32s>(pSrc, frame, winSequence,
                                                                                        winShape, prevWinShape);
    // The spectrum has three fractional bits: (sum + 4) >> 3, saturated. Saturating the 32-bit sums first
    // changes nothing, since whatever leaves 32 bits also leaves 16.
    for (int i = 0; i < FrameLength; i += 4) {
        const short4 pcm = narrowSaturate(
            addSaturate(addSaturate(load<int4>(frame + i), load<int4>(pOverlap + i)), splat<int4>(4)) >> 3);
        if (channelStep == 1) {
            store(pDst + i, pcm);
        } else {
            for (int lane = 0; lane < 4; ++lane) pDst[2 * (i + lane)] = pcm[lane];
        }
    }
    std::copy_n(frame + FrameLength, FrameLength, pOverlap);
    return StatusOk;
}

Status kolsMDCTInv_AAC_32s_I(int32_t* pSrcDst, int32_t* pOverlap, int winSequence, int winShape, int prevWinShape,
                             int len) {
    if (anyNull(pSrcDst, pOverlap)) return StatusNullPointer;
    if (const Status status = checkWindows(winSequence, winShape, prevWinShape)) return status;
    if (len != FrameLength) return StatusBadSize;
    alignas(64) int32_t frame[2 * FrameLength];
    synthesizeFrame<WindowProduct::Half, Unchanged::HalvedKernelValue, false, MDCTInvKernel_AAC_32s_I>(
        pSrcDst, frame, winSequence, winShape, prevWinShape);
    for (int i = 0; i < FrameLength; ++i) pSrcDst[i] = addWrap(frame[i], pOverlap[i]);
    std::copy_n(frame + FrameLength, FrameLength, pOverlap);
    return StatusOk;
}
