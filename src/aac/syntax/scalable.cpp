// The scalable layers' main and extension headers.
#include <algorithm>
#include <cstring>

#include "aac/syntax/reader.h"
#include "aac/syntax/side_info.h"
#include "frame/checks.h"

namespace kolac::aac {
namespace {

// A 6-bit max_sfb can reach 63, beyond a row of 60 M/S flags.
constexpr int HighestCodedMaxSfb = 60;

Status readMainHeader(BitReader& r, MainHeader_AAC& h, int channelCount) {
    h.windowSequence = r.read(2);
    h.windowShape = r.read(1);
    if (h.windowSequence == EightShort) {
        h.maxSfb = r.read(4);
        h.scaleFactorGrouping = r.read(7);
        groupWindows(h.scaleFactorGrouping, h.numWindowGroups, h.windowGroupLength);
    } else {
        h.maxSfb = r.read(6);
        if (h.maxSfb > HighestCodedMaxSfb) return StatusAacBadMaxSfb;
        h.numWindowGroups = 1;
        h.windowGroupLength[0] = 1;
        std::fill(h.windowGroupLength + 1, h.windowGroupLength + 8, 0);
    }
    if (channelCount == 2) {
        h.msMaskPresent = r.read(2);
        for (int g = 0; g < h.numWindowGroups; ++g) {
            uint8_t* const row = h.pMsUsed->msUsed[g];
            for (int sfb = 0; sfb < h.maxSfb; ++sfb) {
                row[sfb] = static_cast<uint8_t>(h.msMaskPresent == 1 ? r.read(1) : h.msMaskPresent == 2);
            }
        }
    }
    for (int c = 0; c < channelCount; ++c) {
        std::memset(&h.tns[c], 0, sizeof h.tns[c]);
        h.tns[c].tnsDataPresent = r.read(1);
        if (h.tns[c].tnsDataPresent != 0) {
            if (const Status status = DecodeTnsData_AAC(r, h.windowSequence, TnsArrays::of(h.tns[c]));
                status != StatusOk) {
                return status;
            }
        }
        std::memset(&h.ltp[c], 0, sizeof h.ltp[c]);
        h.ltp[c].ltpDataPresent = r.read(1);
        if (h.ltp[c].ltpDataPresent != 0) DecodeLtpData_AAC(r, h, h.ltp[c]);
    }
    return StatusOk;
}

struct ExtensionTools {
    int tnsFlag, msFlag, diffControlFlag, sfbStart, sfbEnd, winSequence;
};

// Bands with M/S carry no diff-control bit. Flags that the stream did not send this time decide nothing: with
// ms_mask_present 2 every band has M/S, with 0 and 3 none has.
void DecodeDiffControl_AAC(BitReader& r, const ExtensionTools& tools, int maxSfb, int msMask, const uint8_t* msRow,
                           int32_t* diffControl) {
    if (tools.winSequence == EightShort) {
        if (tools.sfbStart == 0) {
            for (int i = 0; i < 8; ++i) diffControl[i] = r.read(1);
        }
        return;
    }
    if (msMask == 2) return;
    int next = 0;
    for (int sfb = tools.sfbStart; sfb < std::min(tools.sfbEnd, maxSfb); ++sfb) {
        if (msMask == 1 && msRow[sfb] != 0) continue;
        diffControl[next++] = r.read(1);
    }
}

// Rows 0..3 for short windows, row 0 otherwise, from the first band of the layer on.
Status readMsMask(BitReader& r, ExtensionHeader_AAC& h, const ExtensionTools& tools) {
    if (h.pMsUsed == nullptr) return StatusNullPointer;
    for (int g = 0; g < (tools.winSequence == EightShort ? 4 : 1); ++g) {
        for (int sfb = tools.sfbStart; sfb < h.maxSfb; ++sfb)
            h.pMsUsed->msUsed[g][sfb] = static_cast<uint8_t>(r.read(1));
    }
    return StatusOk;
}

Status readExtensionHeader(BitReader& r, ExtensionHeader_AAC& h, const ExtensionTools& tools) {
    h.maxSfb = r.read(tools.winSequence == EightShort ? 4 : 6);
    if (h.maxSfb > HighestCodedMaxSfb) return StatusAacBadMaxSfb;
    int msMask = 0;
    if (tools.msFlag == 1) {
        msMask = h.msMaskPresent = r.read(2);
        if (msMask == 1) {
            if (const Status status = readMsMask(r, h, tools); status != StatusOk) return status;
        }
    }
    if (tools.tnsFlag == 1) {
        for (TnsSideInfo_AAC& tns : h.tns) {
            tns.tnsDataPresent = r.read(1);
            if (tns.tnsDataPresent == 0) continue;
            if (const Status status = DecodeTnsData_AAC(r, tools.winSequence, TnsArrays::of(tns)); status != StatusOk) {
                return status;
            }
        }
    }
    if (tools.diffControlFlag == 1 && tools.msFlag == 1) {
        const uint8_t* const msRow = msMask == 1 ? h.pMsUsed->msUsed[0] : nullptr;
        for (int32_t* diffControl : h.diffControl)
            DecodeDiffControl_AAC(r, tools, h.maxSfb, msMask, msRow, diffControl);
    }
    return StatusOk;
}

}  // namespace
}  // namespace kolac::aac

using namespace kolac;
using namespace kolac::aac;

Status kolsDecodeMainHeader_AAC(uint8_t** ppBitStream, int* pOffset, MainHeader_AAC* pHdr, int channelCount,
                                int modeFlag) {
    if (anyNull(ppBitStream, pOffset, pHdr) || *ppBitStream == nullptr) return StatusNullPointer;
    const BitStreamPosition position{ppBitStream, pOffset};
    if (!position.hasValidOffset()) return StatusAacBadBitOffset;
    if (channelCount != 1 && channelCount != 2) return StatusAacBadChannelCount;
    if (static_cast<unsigned>(modeFlag) > 1) return StatusAacBadToolFlag;
    if (channelCount == 2 && pHdr->pMsUsed == nullptr) return StatusNullPointer;
    Cursor r(position);
    const Status status = readMainHeader(r, *pHdr, channelCount);
    if (status != StatusOk) return status;
    return modeFlag == 1 ? Status{StatusAacMainHeaderModeSet} : Status{StatusOk};
}

Status kolsDecodeExtensionHeader_AAC(uint8_t** ppBitStream, int* pOffset, ExtensionHeader_AAC* pHdr, int tnsFlag,
                                     int msFlag, int diffControlFlag, int sfbStart, int sfbEnd, int winSequence) {
    if (anyNull(ppBitStream, pOffset, pHdr) || *ppBitStream == nullptr) return StatusNullPointer;
    const BitStreamPosition position{ppBitStream, pOffset};
    if (!position.hasValidOffset()) return StatusAacBadBitOffset;
    if (static_cast<unsigned>(tnsFlag) > 1) return StatusAacBadToolFlag;
    if (static_cast<unsigned>(msFlag) > 1) return StatusAacBadMsFlag;
    if (static_cast<unsigned>(diffControlFlag) > 1) return StatusAacBadDiffControlFlag;
    if (!inRange(sfbStart, 0, 51) || static_cast<unsigned>(sfbEnd) > 51) return StatusAacBadMaxSfb;
    if (static_cast<unsigned>(winSequence) > 3) return StatusAacBadWindowSequence;
    Cursor r(position);
    return readExtensionHeader(r, *pHdr, {tnsFlag, msFlag, diffControlFlag, sfbStart, sfbEnd, winSequence});
}
