// ics_info, the channel pair element, tns_data and ltp_data.
#include "aac/syntax/side_info.h"

#include <algorithm>

#include "aac/syntax/reader.h"
#include "frame/checks.h"

namespace kolac::aac {
namespace {

// The LTP gains of ISO/IEC 14496-3 in Q14: 0.570829, 0.696616, 0.813004, 0.911304, 0.984900, 1.067894, 1.194601
// and 1.369533.
constexpr uint16_t LtpCoefTable_AAC[8] = {9352, 11413, 13320, 14931, 16137, 17496, 19572, 22438};

// What the two forms of ics_info share up to the predictor bit. Returns false for a long max_sfb above 51.
bool readWindow(BitReader& r, IcsInfo_AAC& ics) {
    ics.icsReservedBit = r.read(1);
    ics.windowSequence = r.read(2);
    ics.windowShape = r.read(1);
    ics.predictorDataPresent = 0;
    if (ics.windowSequence == EightShort) {
        ics.maxSfb = r.read(4);
        ics.scaleFactorGrouping = r.read(7);
        groupWindows(ics.scaleFactorGrouping, ics.numWindowGroups, ics.windowGroupLength);
        return true;
    }
    ics.maxSfb = r.read(6);
    ics.numWindowGroups = 1;
    ics.windowGroupLength[0] = 1;
    return ics.maxSfb <= 51;
}

void readPredictorReset(BitReader& r, IcsInfo_AAC& ics) {
    ics.predictorReset = r.read(1);
    if (ics.predictorReset != 0) ics.predictorResetGroupNumber = r.read(5);
}

void readPredictionUsed(BitReader& r, IcsInfo_AAC& ics, int predSfbMax) {
    const int coded = std::min<int>(ics.maxSfb, predSfbMax);
    for (int sfb = 0; sfb < coded; ++sfb) ics.predictionUsed[sfb] = static_cast<uint8_t>(r.read(1));
    for (int sfb = coded; sfb < predSfbMax; ++sfb) ics.predictionUsed[sfb] = 0;
}

void readLtpPresence(BitReader& r, const MainHeader_AAC& header, LtpSideInfo_AAC& ltp) {
    ltp.ltpDataPresent = r.read(1);
    if (ltp.ltpDataPresent != 0) DecodeLtpData_AAC(r, header, ltp);
}

Status readChannelPair(BitReader& r, IcsInfo_AAC& ics, ChanPairElt_AAC& cpe, auto readInfo) {
    cpe.commonWindow = r.read(1);
    if (cpe.commonWindow == 0) return StatusOk;
    if (const Status status = readInfo(r, ics); status != StatusOk) return status;
    cpe.msMaskPresent = r.read(2);
    if (cpe.msMaskPresent == 1) {
        for (int g = 0; g < ics.numWindowGroups; ++g) {
            for (int sfb = 0; sfb < ics.maxSfb; ++sfb) cpe.msUsed.msUsed[g][sfb] = static_cast<uint8_t>(r.read(1));
        }
    }
    return StatusOk;
}

}  // namespace

void groupWindows(int grouping, int32_t& numGroups, int32_t* lengths) {
    int groups = 1;
    lengths[0] = 1;
    for (int w = 1; w < 8; ++w) {
        if ((grouping >> (7 - w) & 1) != 0) {
            ++lengths[groups - 1];
        } else {
            lengths[groups++] = 1;
        }
    }
    numGroups = groups;
}

Status DecodeIcsInfo_AAC(BitReader& r, IcsInfo_AAC& ics, int predSfbMax) {
    if (!readWindow(r, ics)) return StatusAacBadMaxSfb;
    if (ics.windowSequence == EightShort) return StatusOk;
    ics.predictorDataPresent = r.read(1);
    ics.predictorReset = 0;
    if (ics.predictorDataPresent != 0) {
        readPredictorReset(r, ics);
        readPredictionUsed(r, ics, predSfbMax);
    }
    return StatusOk;
}

Status DecodeIcsInfo_MP4_AAC(BitReader& r, MainHeader_AAC& ltpOwner, IcsInfo_AAC& ics, int predSfbMax, int objectType,
                             int commonWin) {
    ltpOwner.ltp[0].ltpDataPresent = 0;
    ltpOwner.ltp[1].ltpDataPresent = 0;
    if (!readWindow(r, ics)) return StatusAacBadMaxSfb;
    if (ics.windowSequence == EightShort) return StatusOk;
    ics.predictorDataPresent = r.read(1);
    ics.predictorReset = 0;
    if (ics.predictorDataPresent == 0) return StatusOk;
    if (objectType == 1) {
        readPredictorReset(r, ics);
        if (!inRange(predSfbMax, 0, 41)) return StatusAacBadPrediction;
        readPredictionUsed(r, ics, predSfbMax);
        return StatusOk;
    }
    ltpOwner.windowSequence = ics.windowSequence;
    ltpOwner.maxSfb = ics.maxSfb;
    readLtpPresence(r, ltpOwner, ltpOwner.ltp[0]);
    if (commonWin != 0) readLtpPresence(r, ltpOwner, ltpOwner.ltp[1]);
    return StatusOk;
}

Status DecodeTnsData_AAC(BitReader& r, int winSequence, const TnsArrays& tns) {
    const bool isShort = winSequence == EightShort;
    const int windows = isShort ? 8 : 1;
    const int filtBits = isShort ? 1 : 2, lengthBits = isShort ? 4 : 6, orderBits = isShort ? 3 : 5;
    const int maxOrder = isShort ? 7 : 12;
    int filter = 0, directions = 0, coefs = 0;
    for (int w = 0; w < windows; ++w) {
        const int nFilt = tns.nFilt[w] = r.read(filtBits);
        if (nFilt == 0) continue;
        const int coefRes = tns.coefRes[w] = r.read(1) + 3;
        for (int f = 0; f < nFilt; ++f, ++filter) {
            tns.length[filter] = r.read(lengthBits);
            const int order = tns.order[filter] = r.read(orderBits);
            if (order > maxOrder) return StatusAacBadTnsOrder;
            if (order == 0) continue;
            tns.direction[directions++] = r.read(1);
            const int bits = coefRes - r.read(1);
            for (int i = 0; i < order; ++i) tns.coef[coefs++] = static_cast<int8_t>(signExtend(r.read(bits), bits));
        }
    }
    return StatusOk;
}

void DecodeLtpData_AAC(BitReader& r, const MainHeader_AAC& header, LtpSideInfo_AAC& ltp) {
    ltp.ltpLag = r.read(11);
    ltp.ltpCoef = static_cast<int16_t>(LtpCoefTable_AAC[r.read(3)]);
    if (header.windowSequence == EightShort) {
        ltp.shortLag[0] = ltp.ltpLag;
        int previous = -1;
        for (int w = 0; w < 8; ++w) {
            ltp.shortUsed[w] = r.read(1);
            if (ltp.shortUsed[w] == 0) continue;
            if (previous < 0) {
                ltp.shortLagPresent[w] = 0;
                ltp.shortLag[w] = ltp.ltpLag;
            } else {
                ltp.shortLagPresent[w] = r.read(1);
                ltp.shortLag[w] = ltp.shortLag[previous];
                if (ltp.shortLagPresent[w] != 0) {
                    ltp.shortLag[w] = static_cast<int16_t>(ltp.shortLag[previous] - r.read(5)) + 16;
                }
            }
            previous = w;
        }
        return;
    }
    ltp.longUsed[0] = ltp.ltpDataPresent;
    const int coded = std::clamp<int>(header.maxSfb, 0, 40);
    for (int sfb = 0; sfb < coded; ++sfb) ltp.longUsed[1 + sfb] = r.read(1);
    for (int sfb = coded; sfb < 40; ++sfb) ltp.longUsed[1 + sfb] = 0;
}

}  // namespace kolac::aac

using namespace kolac;
using namespace kolac::aac;

Status kolsDecodeChanPairElt_AAC(uint8_t** ppBitStream, int* pOffset, IcsInfo_AAC* pIcsInfo,
                                 ChanPairElt_AAC* pChanPairElt, int predSfbMax) {
    if (anyNull(ppBitStream, pOffset, pIcsInfo, pChanPairElt) || *ppBitStream == nullptr) return StatusNullPointer;
    const BitStreamPosition position{ppBitStream, pOffset};
    if (!position.hasValidOffset()) return StatusAacBadBitOffset;
    if (static_cast<unsigned>(predSfbMax) > 41) return StatusAacBadPrediction;
    Cursor r(position);
    return readChannelPair(r, *pIcsInfo, *pChanPairElt, [&](BitReader& reader, IcsInfo_AAC& ics) {
        return DecodeIcsInfo_AAC(reader, ics, predSfbMax);
    });
}

Status kolsDecodeChanPairElt_MP4_AAC(uint8_t** ppBitStream, int* pOffset, IcsInfo_AAC* pIcsInfo,
                                     ChanPairElt_AAC* pChanPairElt, MainHeader_AAC* pLtpOwner, int predSfbMax,
                                     int audioObjectType) {
    if (anyNull(ppBitStream, pOffset, pIcsInfo, pChanPairElt, pLtpOwner) || *ppBitStream == nullptr) {
        return StatusNullPointer;
    }
    const BitStreamPosition position{ppBitStream, pOffset};
    if (!position.hasValidOffset()) return StatusAacBadBitOffset;
    if (static_cast<unsigned>(predSfbMax) > 51) return StatusAacBadMaxSfb;
    Cursor r(position);
    return readChannelPair(r, *pIcsInfo, *pChanPairElt, [&](BitReader& reader, IcsInfo_AAC& ics) {
        return DecodeIcsInfo_MP4_AAC(reader, *pLtpOwner, ics, predSfbMax, audioObjectType, 1);
    });
}
