// The ADTS frame header that precedes each frame of an ADTS stream.
#include "aac/syntax/reader.h"
#include "frame/checks.h"

namespace kolac::aac {
namespace {

void readAdts(BitReader& r, ADTSFrameHeader_AAC& h) {
    r.skip(12);  // the syncword, which the caller has found
    h.id = r.read(1);
    h.layer = r.read(2);
    h.protectionAbsent = r.read(1);
    h.profile = r.read(2);
    h.samplingFrequencyIndex = r.read(4);
    h.privateBit = r.read(1);
    h.channelConfiguration = r.read(3);
    h.originalCopy = r.read(1);
    h.home = r.read(1);
    h.copyrightIdentificationBit = r.read(1);
    h.copyrightIdentificationStart = r.read(1);
    h.frameLength = r.read(13);
    h.adtsBufferFullness = r.read(11);
    h.numRawDataBlocksInFrame = r.read(2) + 1;
    if (h.protectionAbsent == 0) h.crcCheck = r.read(16);
}

}  // namespace
}  // namespace kolac::aac

using namespace kolac;
using namespace kolac::aac;

Status kolsUnpackADTSFrameHeader_AAC(uint8_t** ppBitStream, ADTSFrameHeader_AAC* pHdr) {
    if (anyNull(ppBitStream, pHdr) || *ppBitStream == nullptr) return StatusNullPointer;
    BitReader r(*ppBitStream);
    readAdts(r, *pHdr);
    *ppBitStream = r.currentByte();
    return StatusOk;
}
