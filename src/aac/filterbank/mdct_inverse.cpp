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
void addInto(int32_t* dst, const int32_t* src, int len) {
    forLanes<int4>(len, [&](auto lanes, int i) {
        using V = decltype(lanes);
        const V a = load<V>(dst + i), b = load<V>(src + i);
        if constexpr (Saturating) {
            store(dst + i, addSaturate(a, b));
        } else {
            store(dst + i, addWrap(a, b));
        }
    });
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
        addInto<Saturating>(frame + 448 + 128 * w, block, 256);
    }
}

/// floor((frame + overlap + 4) / 8) of Q3 samples, saturated, taken in parts so that no sum leaves 32 bits.
KOLAC_INLINE short4 toPcm(int4 frame, int4 overlap) {
    return narrowSaturate((frame >> 3) + (overlap >> 3) + (((frame & 7) + (overlap & 7) + 4) >> 3));
}

KOLAC_INLINE void storePcm(int16_t* dst, short4 pcm, int channelStep) {
    if (channelStep == 1) {
        store(dst, pcm);
    } else {
        for (int lane = 0; lane < 4; ++lane) dst[2 * lane] = pcm[lane];
    }
}

/// An only-long frame without the frame buffer: each output sample and each new overlap sample straight from the
/// kernel's output through the unfolding (T[i] = out[i], then -out[1023 - i]; T[1024 + i] = out[512 + i], then
/// out[1535 - i]) and the window.
void overlapAddOnlyLong(const int32_t* out, int16_t* pcm, int32_t* overlap, int winShape, int prevWinShape,
                        int channelStep) {
    const int32_t* const rise = risingWindow(prevWinShape, true);
    const int32_t* const fall = risingWindow(winShape, true);
    const auto sample = [&](int i, int4 first, int4 second) {
        const int4 frame = mulShift<31>(first, load<int4>(rise + i));
        storePcm(pcm + i * channelStep, toPcm(frame, load<int4>(overlap + i)), channelStep);
        store(overlap + i, mulShift<31>(second, reverse(load<int4>(fall + 1020 - i))));
    };
    for (int i = 0; i < FrameLength / 2; i += 4) sample(i, load<int4>(out + i), load<int4>(out + 512 + i));
    for (int i = FrameLength / 2; i < FrameLength; i += 4) {
        sample(i, negateWrap(reverse(load<int4>(out + 1020 - i))), reverse(load<int4>(out + 1532 - i)));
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
    if (winSequence == OnlyLong) {
        MDCTInvKernel_AAC_32s(pSrc, LongMdct_AAC);
        overlapAddOnlyLong(pSrc, pDst, pOverlap, winShape, prevWinShape, channelStep);
        return StatusOk;
    }
    alignas(64) int32_t frame[2 * FrameLength];
    synthesizeFrame<WindowProduct::Q31, Unchanged::Copied, true, MDCTInvKernel_AAC_32s>(pSrc, frame, winSequence,
                                                                                        winShape, prevWinShape);
    for (int i = 0; i < FrameLength; i += 4) {
        storePcm(pDst + i * channelStep, toPcm(load<int4>(frame + i), load<int4>(pOverlap + i)), channelStep);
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
    addInto<false>(frame, pOverlap, FrameLength);
    std::copy_n(frame, FrameLength, pSrcDst);
    std::copy_n(frame + FrameLength, FrameLength, pOverlap);
    return StatusOk;
}
