// Eight-short spectra from grouped-interleaved order into window order.
#include <algorithm>
#include <cstring>

#include "aac/bands.h"
#include "frame/checks.h"
#include "kolac/aac.h"

namespace kolac::aac {
namespace {

// Copies each coded band of each window from the grouped order into that window's own run of 128
// lines. In the source, a group stores band after band and, within a band, window after window.
// The entry point checks sizes and grouping before the first write; source and destination must
// not overlap.
void deinterleave(const int32_t* src, int32_t* dst, int numGroups, const int* groupLengths, int maxSfb,
                  const BandTable& bands) {
    int firstWindow = 0;
    for (int g = 0; g < numGroups; ++g) {
        const int windows = groupLengths[g];
        // Each group starts at a multiple of 128 lines, however few bands the groups before it
        // stored.
        const int32_t* from = src + firstWindow * 128;
        for (int sfb = 0; sfb < maxSfb; ++sfb) {
            const int width = bands.offsets[sfb + 1] - bands.offsets[sfb];
            for (int w = 0; w < windows; ++w, from += width) {
                std::memcpy(dst + (firstWindow + w) * 128 + bands.offsets[sfb], from, sizeof(int32_t) * width);
            }
        }
        // Lines from band maxSfb upwards are not taken from the source.
        const int top = bands.offsets[maxSfb];
        for (int w = 0; w < windows; ++w)
            std::fill(dst + (firstWindow + w) * 128 + top, dst + (firstWindow + w + 1) * 128, 0);
        firstWindow += windows;
    }
}

}  // namespace
}  // namespace kolac::aac

using namespace kolac;
using namespace kolac::aac;

Status kolsDeinterleaveSpectrum_AAC_32s(const int32_t* pSrc, int32_t* pDst, int numWinGroup, const int* pWinGroupLen,
                                        int maxSfb, int sfIndex, int winLen) {
    if (anyNull(pSrc, pDst, pWinGroupLen)) return StatusNullPointer;
    if (winLen != 128) return StatusAacBadWindowLength;
    if (!inRange(numWinGroup, 1, 8)) return StatusAacBadGroupCount;
    if (!inRange(maxSfb, 0, 51)) return StatusAacBadMaxSfb;
    if (static_cast<unsigned>(sfIndex) > 11) return StatusAacBadSamplingIndex;
    const BandTable bands = bandTable(128, sfIndex);
    if (maxSfb > bands.count) return StatusAacBadMaxSfb;
    if (!groupsFit(numWinGroup, pWinGroupLen, 8)) return StatusAacBadGroupCount;
    deinterleave(pSrc, pDst, numWinGroup, pWinGroupLen, maxSfb, bands);
    return StatusOk;
}
