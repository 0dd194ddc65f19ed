// The ADIF header and the auxiliary elements: program config, data stream and fill.
#include "aac/syntax/reader.h"
#include "frame/checks.h"

namespace kolac::aac {
namespace {

// Each count's width bounds it by its array.
void readElementList(BitReader& r, int count, int32_t* isCpe, int32_t* tag) {
    for (int i = 0; i < count; ++i) {
        if (isCpe != nullptr) isCpe[i] = r.read(1);
        tag[i] = r.read(4);
    }
}

void readProgramConfig(BitReader& r, PrgCfgElt_AAC& p) {
    p.elementInstanceTag = r.read(4);
    p.objectType = r.read(2);
    p.samplingFrequencyIndex = r.read(4);
    p.numFrontChannelElements = r.read(4);
    p.numSideChannelElements = r.read(4);
    p.numBackChannelElements = r.read(4);
    p.numLfeChannelElements = r.read(2);
    p.numAssocDataElements = r.read(3);
    p.numValidCcElements = r.read(4);
    p.monoMixdownElementNumber = 0;
    p.monoMixdownPresent = r.read(1);
    if (p.monoMixdownPresent != 0) p.monoMixdownElementNumber = r.read(4);
    p.stereoMixdownElementNumber = 0;
    p.stereoMixdownPresent = r.read(1);
    if (p.stereoMixdownPresent != 0) p.stereoMixdownElementNumber = r.read(4);
    p.matrixMixdownIdx = 0;
    p.pseudoSurroundEnable = 0;
    p.matrixMixdownIdxPresent = r.read(1);
    if (p.matrixMixdownIdxPresent != 0) {
        p.matrixMixdownIdx = r.read(2);
        p.pseudoSurroundEnable = r.read(1);
    }
    readElementList(r, p.numFrontChannelElements, p.frontElementIsCpe, p.frontElementTagSelect);
    readElementList(r, p.numSideChannelElements, p.sideElementIsCpe, p.sideElementTagSelect);
    readElementList(r, p.numBackChannelElements, p.backElementIsCpe, p.backElementTagSelect);
    readElementList(r, p.numLfeChannelElements, nullptr, p.lfeElementTagSelect);
    readElementList(r, p.numAssocDataElements, nullptr, p.assocDataElementTagSelect);
    readElementList(r, p.numValidCcElements, p.ccElementIsIndSw, p.validCcElementTagSelect);
    r.alignToByte();
    p.commentFieldBytes = r.read(8);
    for (int i = 0; i < p.commentFieldBytes; ++i) p.commentFieldData[i] = static_cast<uint8_t>(r.read(8));
}

void readBytes(BitReader& r, int count, uint8_t* dst) {
    for (int i = 0; i < count; ++i) dst[i] = static_cast<uint8_t>(r.read(8));
}

Status readAdif(BitReader& r, ADIFHeader_AAC& h, PrgCfgElt_AAC* pce, int pceMax) {
    const uint32_t upper = static_cast<uint32_t>(r.read(16));
    h.adifId = static_cast<int32_t>(upper << 16 | static_cast<uint32_t>(r.read(16)));
    h.copyrightIdPresent = r.read(1);
    if (h.copyrightIdPresent != 0) readBytes(r, 9, h.copyrightId);
    h.originalCopy = r.read(1);
    h.home = r.read(1);
    h.bitstreamType = r.read(1);
    h.bitrate = r.read(23);
    h.numProgramConfigElements = r.read(4) + 1;
    if (h.numProgramConfigElements > pceMax) return StatusAacBadPceCount;
    for (int i = 0; i < h.numProgramConfigElements; ++i) {
        if (h.bitstreamType == 0) h.adifBufferFullness[i] = r.read(20);
        readProgramConfig(r, pce[i]);
    }
    return StatusOk;
}

}  // namespace
}  // namespace kolac::aac

using namespace kolac;
using namespace kolac::aac;

Status kolsUnpackADIFHeader_AAC(uint8_t** ppBitStream, ADIFHeader_AAC* pHdr, PrgCfgElt_AAC* pPce, int pceMax) {
    if (anyNull(ppBitStream, pHdr, pPce) || *ppBitStream == nullptr) return StatusNullPointer;
    if (!inRange(pceMax, 1, 16)) return StatusAacBadPceCount;
    int offset = 0;
    Cursor r({ppBitStream, &offset});
    return readAdif(r, *pHdr, pPce, pceMax);
}

Status kolsDecodePrgCfgElt_AAC(uint8_t** ppBitStream, int* pOffset, PrgCfgElt_AAC* pPce) {
    if (anyNull(ppBitStream, pOffset, pPce) || *ppBitStream == nullptr) return StatusNullPointer;
    const BitStreamPosition position{ppBitStream, pOffset};
    if (!position.hasValidOffset()) return StatusAacBadBitOffset;
    Cursor r(position);
    readProgramConfig(r, *pPce);
    return StatusOk;
}

Status kolsDecodeDatStrElt_AAC(uint8_t** ppBitStream, int* pOffset, int* pInstanceTag, int* pDataCount,
                               uint8_t* pData) {
    if (anyNull(ppBitStream, pOffset, pInstanceTag, pDataCount, pData) || *ppBitStream == nullptr) {
        return StatusNullPointer;
    }
    const BitStreamPosition position{ppBitStream, pOffset};
    if (!position.hasValidOffset()) return StatusAacBadBitOffset;
    Cursor r(position);
    *pInstanceTag = r.read(4);
    const bool align = r.readFlag();
    int count = r.read(8);
    if (count == 255) count += r.read(8);
    if (align) r.alignToByte();
    readBytes(r, count, pData);
    *pDataCount = count;
    return StatusOk;
}

Status kolsDecodeFillElt_AAC(uint8_t** ppBitStream, int* pOffset, int* pFillCount, uint8_t* pFillData) {
    if (anyNull(ppBitStream, pOffset, pFillCount, pFillData) || *ppBitStream == nullptr) return StatusNullPointer;
    const BitStreamPosition position{ppBitStream, pOffset};
    if (!position.hasValidOffset()) return StatusAacBadBitOffset;
    Cursor r(position);
    int count = r.read(4);
    if (count == 15) count += r.read(8) - 1;
    readBytes(r, count, pFillData);
    *pFillCount = count;
    return StatusOk;
}
