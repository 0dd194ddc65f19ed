// Long-term prediction: the decoder keeps its own reconstructed signal, predicts the next frame from it at the
// transmitted lag and gain, and adds the transformed prediction to the bands that the side information selects.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "aac/bands.h"
#include "aac/filterbank/mdct_kernels.h"
#include "frame/checks.h"
#include "kolac/aac.h"
#include "vector/fixed_point.h"
#include "vector/lanes.h"

namespace kolac {
namespace {

// The history buffer holds three frames of 1024 samples: two finished ones, then the half of the
// newest transform that still waits for its overlap. The update call shifts the buffer by one
// frame and overlap-adds the newly synthesized spectrum. The predict call reads a lagged and
// scaled stretch of the buffer as time samples. Once these have been transformed, the reconstruct
// call adds them to the selected bands of the spectrum.
constexpr int FrameLength = 1024;
constexpr int LongBands = 40;
constexpr int ShortBands = 8;

/// The windowed block of one transform: its inverse MDCT, unfolded to 2n samples and windowed with
/// floor(2x w / 2^32) as the forward transform would be. Work: the coefficients at [0, n), the block at
/// [4096, 4096 + 2n), the windowed result at [2048, 2048 + 2n).
int32_t* SynthesizeLtpFrame_AAC_32s(int32_t* work, int winSequence, int winShape, int prevWinShape) {
    const MdctTables_AAC& tables = tablesOf(winSequence);
    int32_t* const block = work + 4096;
    int32_t* const windowed = work + 2048;
    MDCTInvKernel_AAC_32s(work, tables);
    MDCTInvUnfold_AAC_32s(work, block, tables.n);
    windowBlock<WindowProduct::Doubled, Unchanged::Copied>(block, windowed, winSequence, winShape, prevWinShape);
    return windowed;
}

void addSaturating(const int32_t* src, int32_t* dst, int len) {
    forLanes<int4>(len, [&](auto lanes, int i) {
        using V = decltype(lanes);
        store(dst + i, addSaturate(load<V>(dst + i), load<V>(src + i)));
    });
}

/// p(s) = floor(s coef / 2^14), of which the low 32 bits are kept.
void predictRun(const int32_t* history, int32_t* dst, int count, int32_t coef) {
    // A coef of 16384 is a gain of 1; 8192 turns -3 into floor(-1.5) = -2.
    for (int i = 0; i < count; ++i) dst[i] = mulShift<14>(history[i], coef);
}

bool lagsFit(const LtpSideInfo_AAC& ltp, int winSequence) {
    if (winSequence != EightShort) return inRange(ltp.ltpLag, 0, 2 * FrameLength);
    // Lags of windows not in use go unchecked, since the predictor skips those windows.
    for (int w = 0; w < 8; ++w) {
        if (ltp.shortUsed[w] != 0 && !inRange(ltp.shortLag[w], -256, 2816)) return false;
    }
    return true;
}

void addBand(const int32_t* src, int32_t* dst, int first, int last) {
    // Unlike the overlap-add of the time signal, this spectral sum wraps modulo 2^32 instead of
    // saturating.
    for (int i = first; i < last; ++i) dst[i] = addWrap(dst[i], src[i]);
}

}  // namespace
}  // namespace kolac

using namespace kolac;

Status kolsLtpUpdate_AAC_32s(const int32_t* pSpec, int32_t* pLtpBuffer, int winSequence, int winShape, int prevWinShape,
                             int32_t* pWork) {
    if (anyNull(pSpec, pLtpBuffer, pWork)) return StatusNullPointer;
    if (const Status status = checkWindows(winSequence, winShape, prevWinShape)) return status;
    // The two ranges overlap, hence memmove. Afterwards [1024, 2048) holds the old waiting half,
    // to which the first half of the new block is added.
    std::memmove(pLtpBuffer, pLtpBuffer + FrameLength, 2 * FrameLength * sizeof *pLtpBuffer);
    std::fill_n(pWork + FrameLength, FrameLength, 0);
    if (winSequence != EightShort) {
        // The transform runs inside pWork, so pSpec is copied and stays unchanged. pWork needs
        // room for 6144 values, up to the end of the unfolded block.
        std::copy_n(pSpec, FrameLength, pWork);
        const int32_t* const frame = SynthesizeLtpFrame_AAC_32s(pWork, winSequence, winShape, prevWinShape);
        addSaturating(frame, pLtpBuffer + FrameLength, FrameLength);
        std::copy_n(frame + FrameLength, FrameLength, pLtpBuffer + 2 * FrameLength);
        return StatusOk;
    }
    // The short blocks accumulate, so the old contents must go first. The blocks cover samples
    // 1472 to 2623, each overlapping the next by 128; 2624 to 3071 stay 0.
    std::fill_n(pLtpBuffer + 2 * FrameLength, FrameLength, 0);
    for (int w = 0; w < 8; ++w) {
        std::copy_n(pSpec + 128 * w, 128, pWork);
        // Only block 0 rises with the previous frame's shape, as in the decoder's synthesis.
        const int32_t* const block =
            SynthesizeLtpFrame_AAC_32s(pWork, EightShort, winShape, w == 0 ? prevWinShape : winShape);
        addSaturating(block, pLtpBuffer + 1472 + 128 * w, 256);
    }
    return StatusOk;
}

Status kolsLongTermPredict_AAC_32s(const int32_t* pLtpBuffer, int32_t* pPredicted, const LtpSideInfo_AAC* pLtp,
                                   int winSequence) {
    if (anyNull(pLtpBuffer, pPredicted, pLtp)) return StatusNullPointer;
    if (static_cast<unsigned>(winSequence) > 3) return StatusAacBadWindowSequence;
    if (!lagsFit(*pLtp, winSequence)) return StatusBadArgument;
    const int32_t coef = pLtp->ltpCoef;
    if (winSequence != EightShort) {
        const int lag = pLtp->ltpLag;
        // The history ends at 3072, so a small lag cannot fill the block: lag 500 reads samples
        // 1548 to 3071, 1524 in all, and the remaining 524 become 0.
        const int count = std::min(FrameLength + lag, 2 * FrameLength);
        predictRun(pLtpBuffer + 2 * FrameLength - lag, pPredicted, count, coef);
        std::fill(pPredicted + count, pPredicted + 2 * FrameLength, 0);
        return StatusOk;
    }
    for (int w = 0; w < 8; ++w) {
        // The 256 output samples of an unused window are left as they were.
        if (pLtp->shortUsed[w] == 0) continue;
        const int lag = pLtp->shortLag[w];
        // Lags may be negative here: -100 starts at 2916 and finds 156 samples, followed by 100
        // zeros; -256 finds none.
        const int count = std::min(256 + lag, 256);
        int32_t* const window = pPredicted + 256 * w;
        predictRun(pLtpBuffer + 2816 - lag, window, count, coef);
        std::fill(window + count, window + 256, 0);
    }
    return StatusOk;
}

Status kolsLongTermReconstruct_AAC_32s(const int32_t* pPredictedSpec, int32_t* pSrcDstSpec, const int* pLtpUsed,
                                       int winSequence, int sfIndex) {
    if (anyNull(pSrcDstSpec, pPredictedSpec, pLtpUsed)) return StatusNullPointer;
    if (static_cast<unsigned>(winSequence) > 3) return StatusAacBadWindowSequence;
    if (static_cast<unsigned>(sfIndex) > 11) return StatusAacBadSamplingIndex;
    if (winSequence != EightShort) {
        const int16_t* const offsets = aac::bandTable(FrameLength, sfIndex).offsets;
        for (int sfb = 0; sfb < LongBands; ++sfb) {
            // For long windows, band sfb has its flag in entry 1 + sfb, and entry 0 is not read.
            if (pLtpUsed[1 + sfb] != 0) addBand(pPredictedSpec, pSrcDstSpec, offsets[sfb], offsets[sfb + 1]);
        }
        return StatusOk;
    }
    const int16_t* const offsets = aac::bandTable(128, sfIndex).offsets;
    for (int w = 0; w < 8; ++w) {
        // For short windows the flags count windows from entry 0, and each selects the lines of
        // the first eight bands together.
        if (pLtpUsed[w] != 0) {
            addBand(pPredictedSpec + 128 * w, pSrcDstSpec + 128 * w, offsets[0], offsets[ShortBands]);
        }
    }
    return StatusOk;
}
