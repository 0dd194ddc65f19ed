// ics_info, tns_data and ltp_data, which the channel-pair, scalable and noiseless parsers share.
#pragma once

#include <cstdint>

#include "frame/bit_stream.h"
#include "kolac/aac.h"

namespace kolac::aac {

inline constexpr int EightShort = 2;

/// Where tns_data goes: the arrays of a TnsSideInfo_AAC or of a ChanInfo_AAC.
struct TnsArrays {
    int32_t* nFilt;
    int32_t* coefRes;
    int32_t* length;
    int32_t* order;
    int32_t* direction;
    int8_t* coef;

    static TnsArrays of(TnsSideInfo_AAC& t) { return {t.nFilt, t.coefRes, t.length, t.order, t.direction, t.coef}; }
};

/// The window groups that a 7-bit scale_factor_grouping makes; slots from the group count on are not written.
void groupWindows(int grouping, int32_t& numGroups, int32_t* lengths);

Status DecodeIcsInfo_AAC(BitReader& r, IcsInfo_AAC& ics, int predSfbMax);
Status DecodeIcsInfo_MP4_AAC(BitReader& r, MainHeader_AAC& ltpOwner, IcsInfo_AAC& ics, int predSfbMax, int objectType,
                             int commonWin);
Status DecodeTnsData_AAC(BitReader& r, int winSequence, const TnsArrays& tns);
void DecodeLtpData_AAC(BitReader& r, const MainHeader_AAC& header, LtpSideInfo_AAC& ltp);

}  // namespace kolac::aac
