// M/S and intensity stereo on the grouped-interleaved spectra of a channel pair.
#include <algorithm>

#include "aac/bands.h"
#include "frame/checks.h"
#include "kolac/aac.h"
#include "vector/fixed_point.h"
#include "vector/lanes.h"

namespace kolac::aac {
namespace {

// 2^(-p/4) in Q30 for p = -3..7.
constexpr int32_t IntensityScales[11] = {1805811301, 1518500250, 1276901417, 1073741824, 902905651, 759250125,
                                         638450708,  536870912,  451452825,  379625062,  319225354};

// Rebuilds left and right channels from joint-stereo bands. The M/S call replaces mid and side by
// their sum and difference in place, while the intensity call derives right-channel lines from the
// left with a position-dependent gain. Both check their arguments in two stages, then walk the
// same group and band layout with a callback that picks the bands to treat by code book. The M/S
// call may also rewrite intensity code books, so it has to run before the intensity call on the
// same array.
constexpr int IntensityOutOfPhase = 14, IntensityInPhase = 15, NoiseBook = 13;

// Both inputs are loaded before either store, which is what lets the result overwrite them. Mid 10
// and side 3 become left 13 and right 7. Sums wrap on overflow instead of saturating.
void MsButterfly_AAC_32s(int32_t* left, int32_t* right, int len) {
    forLanes<int4>(len, [=]<class V>(V, int i) {
        const V l = load<V>(left + i), r = load<V>(right + i);
        store(left + i, addWrap(l, r));
        store(right + i, subWrap(l, r));
    });
}

// L 2^(-pos/4) for any position, in 64 bits and saturated; each rounding as for positions of the usual range.
int32_t intensityScale(int32_t l, int pos) {
    int64_t value = 0;
    if (pos >= -3 && pos <= 7) {
        value = (int64_t{l} * IntensityScales[pos + 3]) >> 30;
    } else if (pos >= 8) {
        // Positions come from 16-bit scale factors, so the shift count can far exceed 63 and has
        // to be limited.
        value = ((int64_t{l} * IntensityScales[3 + pos % 4]) >> 32) >> std::min(pos / 4 - 2, 63);
    } else {
        // For position -9, s is 4 and the table gives 2^(1/4); shifting by 28 instead of 30 adds
        // the factor 2^2. Beyond s = 32 the shift count would be negative, and any nonzero input
        // is past the 32-bit range anyway, so the sign alone picks the limit.
        const int s = -pos / 4 + 2;
        const int64_t product = int64_t{l} * IntensityScales[3 - (-pos) % 4];
        value = s <= 32 ? product >> (32 - s) : (product > 0 ? INT64_MAX : product < 0 ? INT64_MIN : 0);
    }
    // The symmetric limits leave out INT32_MIN, so the caller can negate the result for
    // out-of-phase bands without overflow.
    return static_cast<int32_t>(std::clamp<int64_t>(value, -INT32_MAX, INT32_MAX));
}

void IsStereoScale_AAC_32s(const int32_t* left, int32_t* right, int len, bool inPhase, int pos) {
    for (int i = 0; i < len; ++i) {
        const int32_t r = intensityScale(left[i], pos);
        right[i] = inPhase ? r : -r;
    }
}

// Describes where the bands lie in a grouped spectrum. It borrows the group lengths, and its walk
// does no checks, so checkBands must pass first.
struct Layout {
    int numGroups;
    const int* groupLengths;
    int maxSfb;
    BandTable bands;
    int winLen;

    // Calls band(g, sfb, first line, line count) for each band of each group.
    template <class Band>
    void forEachBand(Band band) const {
        int region = 0;
        for (int g = 0; g < numGroups; ++g) {
            const int windows = groupLengths[g];
            for (int sfb = 0; sfb < maxSfb; ++sfb) {
                // Each band holds its lines from all windows of the group together. In a group of
                // 2, a band from 8 to 12 starts 16 lines into the region and is 8 long.
                const int first = bands.offsets[sfb] * windows;
                band(g, sfb, region + first, bands.offsets[sfb + 1] * windows - first);
            }
            region += winLen * windows;
        }
    }
};

// The checks that both tools share, up to the band count of the window.
Status checkLayout(int numWinGroup, int maxSfb, int sfIndex, int winLen) {
    // These checks must pass before a Layout is built, because window length and sampling index
    // select its band table.
    if (winLen != 128 && winLen != 1024) return StatusAacBadWindowLength;
    if (!inRange(numWinGroup, 1, winLen == 1024 ? 1 : 8)) return StatusAacBadGroupCount;
    if (!inRange(maxSfb, 0, 51)) return StatusAacBadMaxSfb;
    if (static_cast<unsigned>(sfIndex) > 11) return StatusAacBadSamplingIndex;
    return StatusOk;
}

// Needs the band table, so it follows checkLayout, which has also bounded the number of group
// lengths read here.
Status checkBands(const Layout& layout) {
    if (layout.maxSfb > layout.bands.count) return StatusAacBadMaxSfb;
    if (!groupsFit(layout.numGroups, layout.groupLengths, layout.winLen == 1024 ? 1 : 8)) {
        return StatusAacBadGroupCount;
    }
    return StatusOk;
}

}  // namespace
}  // namespace kolac::aac

using namespace kolac;
using namespace kolac::aac;

Status kolsDecodeMsStereo_AAC_32s_I(int32_t* pSrcDstL, int32_t* pSrcDstR, int msMask, const uint8_t* pMsUsed,
                                    uint8_t* pSfbCb, int numWinGroup, const int* pWinGroupLen, int maxSfb, int sfIndex,
                                    int winLen) {
    if (anyNull(pSrcDstL, pSrcDstR, pMsUsed, pSfbCb, pWinGroupLen)) return StatusNullPointer;
    if (const Status status = checkLayout(numWinGroup, maxSfb, sfIndex, winLen); status != StatusOk) return status;
    if (msMask != 1 && msMask != 2) return StatusAacBadMsMask;
    const Layout layout{numWinGroup, pWinGroupLen, maxSfb, bandTable(winLen, sfIndex), winLen};
    if (const Status status = checkBands(layout); status != StatusOk) return status;
    layout.forEachBand([&](int g, int sfb, int first, int len) {
        uint8_t& book = pSfbCb[g * maxSfb + sfb];
        // The flags have a fixed row of 60 per group, while the code books are packed with maxSfb
        // per group. The flag is read even when msMask is 2, so the array must be readable then
        // too.
        const bool marked = pMsUsed[g * 60 + sfb] != 0;
        if (book == IntensityOutOfPhase || book == IntensityInPhase) {
            // On an intensity band the M/S flag means inverted phase, not a butterfly. The swap is
            // stored in the caller's code books for the intensity step to find, so a second run
            // over the same array would undo it.
            if (msMask == 1 && marked) book = book == IntensityInPhase ? IntensityOutOfPhase : IntensityInPhase;
        } else if (book != NoiseBook && (msMask == 2 || marked)) {
            MsButterfly_AAC_32s(pSrcDstL + first, pSrcDstR + first, len);
        }
    });
    return StatusOk;
}

// The left spectrum should already be inverse quantized and through M/S, as its final lines are
// the source. Right-channel bands with other code books keep their contents.
Status kolsDecodeIsStereo_AAC_32s(const int32_t* pSrcL, int32_t* pDstR, const int16_t* pScaleFactor,
                                  const uint8_t* pSfbCb, int numWinGroup, const int* pWinGroupLen, int maxSfb,
                                  int sfIndex, int winLen) {
    if (anyNull(pSrcL, pDstR, pScaleFactor, pSfbCb, pWinGroupLen)) return StatusNullPointer;
    if (const Status status = checkLayout(numWinGroup, maxSfb, sfIndex, winLen); status != StatusOk) return status;
    const Layout layout{numWinGroup, pWinGroupLen, maxSfb, bandTable(winLen, sfIndex), winLen};
    if (const Status status = checkBands(layout); status != StatusOk) return status;
    layout.forEachBand([&](int g, int sfb, int first, int len) {
        const int band = g * maxSfb + sfb;
        const int book = pSfbCb[band];
        if (book != IntensityOutOfPhase && book != IntensityInPhase) return;
        // For these two books the scale-factor entry is the stereo position: 0 copies the left
        // level, 4 halves it, and book 14 also flips the sign.
        IsStereoScale_AAC_32s(pSrcL + first, pDstR + first, len, book == IntensityInPhase, pScaleFactor[band]);
    });
    return StatusOk;
}
