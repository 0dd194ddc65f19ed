// The encoder's stereo step for one granule: mid/side below the intensity bound, and above it both channels
// folded into the left one with an intensity position per band for the right channel's scale factors.
#include <algorithm>

#include "frame/checks.h"
#include "mp3/codes.h"
#include "mp3/psycho/fixed_math.h"
#include "vector/fixed_point.h"

namespace kolac::mp3 {
namespace {

// tan^2((2k + 1) pi / 24) in Q15: the ratios E_L / E_R halfway between the intensity angles k pi / 12.
constexpr int64_t IntensityRatioThreshold_MP3[6] = {568, 5622, 19293, 55653, 190986, 1890566};
constexpr int32_t Sqrt1_2 = 1518500250;  // Q31

// Each pair becomes its sum and difference over sqrt(2), in place; both are formed before either
// write because each needs the old l and r.
void midSide(int32_t* l, int32_t* r, int first, int end) {
    for (int i = first; i < end; ++i) {
        // The doubling makes up for the half that a Q31 factor loses in the upper word: l = 1000
        // and r = 200 give d = 1600 and s = 2400, then r = 565 and l = 848. A sum or difference of
        // 2^30 or more in magnitude wraps here.
        const int32_t d = shiftLeftWrap(subWrap(l[i], r[i]), 1), s = shiftLeftWrap(addWrap(l[i], r[i]), 1);
        r[i] = mulHigh(d, Sqrt1_2);
        l[i] = mulHigh(s, Sqrt1_2);
    }
}

int8_t intensityPosition(const int32_t* l, const int32_t* r, int first, int end) {
    uint64_t el = 0, er = 0;
    for (int i = first; i < end; ++i) {
        el += static_cast<uint64_t>(int64_t{l[i]} * l[i]);
        er += static_cast<uint64_t>(int64_t{r[i]} * r[i]);
    }
    // Two silent channels also end here, with the position of a signal wholly on the left.
    if (er == 0) return 6;
    uint32_t ml = 0, mr = 0;
    int32_t sl = 0, sr = 0, srecip = 0, recip = 0;
    normalize64(el, &ml, &sl);
    normalize64(er, &mr, &sr);
    Reciprocal_MP3_32u(mr, &recip, &srecip);
    const uint64_t p = uint64_t{ml} * static_cast<uint32_t>(recip);
    const int n = sl - sr - srecip + 46;
    if (n < 0) return 6;
    // A 64-bit value cannot be shifted by more than 63, so such a tiny ratio is set to 0 directly.
    const uint64_t ratio = n > 63 ? 0 : p >> n;
    if (ratio > INT32_MAX) return 6;
    // The position is the number of thresholds that the Q15 ratio reaches: equal energies give
    // about 32768, which passes 568, 5622 and 19293 but not 55653, hence 3.
    int8_t position = 0;
    while (position < 6 && static_cast<int64_t>(ratio) >= IntensityRatioThreshold_MP3[position]) ++position;
    return position;
}

// The magnitudes add up under the sign of the larger one, so opposite signs do not cancel: -300
// and 100 give -400. On a tie the right channel's sign wins.
void fold(int32_t* l, int32_t* r, int first, int end) {
    for (int i = first; i < end; ++i) {
        const uint32_t a = magnitude(l[i]), b = magnitude(r[i]);
        const bool negative = a > b ? l[i] < 0 : r[i] < 0;
        const auto sum = static_cast<int32_t>(a + b);
        l[i] = negative ? negateWrap(sum) : sum;
        r[i] = 0;
    }
}

void intensity(int32_t* l, int32_t* r, int8_t* sf, int first, int end, int index) {
    // The position must be taken first, since fold clears the right channel's lines.
    sf[index] = intensityPosition(l, r, first, end);
    fold(l, r, first, end);
}

// The unsigned comparison also rejects negative bounds; 13 or 22 itself is allowed and leaves no
// intensity band.
bool boundsValid(const int32_t* bound, bool isShort) {
    for (int w = 0; w < (isShort ? 3 : 1); ++w) {
        if (static_cast<uint32_t>(bound[w]) > (isShort ? 13u : 22u)) return false;
    }
    return true;
}

void longBlock(int32_t* l, int32_t* r, int8_t* sf, const int16_t* table, int bound, bool ms, bool is) {
    if (ms) midSide(l, r, 0, table[bound]);
    if (!is) return;
    for (int b = bound; b < 22; ++b) intensity(l, r, sf, table[b], table[b + 1], b);
}

void shortBlock(int32_t* l, int32_t* r, int8_t* sf, const int16_t* table, const int32_t* bound, bool ms, bool is) {
    for (int w = 0; w < 3; ++w) {
        for (int b = 0; b < 13; ++b) {
            const int start = table[b], width = table[b + 1] - start;
            const int first = 3 * start + w * width;
            if (b < bound[w] && ms) midSide(l, r, first, first + width);
            if (b >= bound[w] && is) intensity(l, r, sf, first, first + width, 3 * b + w);
        }
    }
}

}  // namespace
}  // namespace kolac::mp3

using namespace kolac;
using namespace kolac::mp3;

// pIsSfbBound is read when intensity is on and written otherwise, even if no stereo tool runs.
// Scale factors below the bound stay untouched.
Status kolsJointStereoEncode_MP3_32s_I(int32_t* pSrcDstXrL, int32_t* pSrcDstXrR, int8_t* pScaleFactorR,
                                       const FrameHeader_MP3* pFH, const SideInfo_MP3* pSI, int32_t* pIsSfbBound) {
    if (anyNull(pSrcDstXrL, pSrcDstXrR, pScaleFactorR, pFH, pSI, pIsSfbBound)) return StatusNullPointer;
    const bool joint = pFH->mode == 1;
    const bool ms = joint && (pFH->modeExt & 2) != 0, is = joint && (pFH->modeExt & 1) != 0;
    // One band table and one bound serve both channels, so their block types must agree.
    if ((ms || is) && pSI[0].block_type != pSI[1].block_type) return StatusMp3BadSideInfo;
    const bool isShort = pSI[0].block_type == 2;
    if ((ms || is) && (static_cast<uint32_t>(pFH->id) > 1 || static_cast<uint32_t>(pFH->samplingFreq) > 2)) {
        return StatusMp3BadFrameHeader;
    }
    // Checked before any line changes, because the bounds index the band table.
    if (is && !boundsValid(pIsSfbBound, isShort)) return StatusBadArgument;
    if (!is) {
        std::fill_n(pIsSfbBound, isShort ? 3 : 1, isShort ? 13 : 22);
    }
    if (!ms && !is) return StatusOk;
    if (isShort) {
        shortBlock(pSrcDstXrL, pSrcDstXrR, pScaleFactorR, SfbTableShort_MP3[bandRow(*pFH)], pIsSfbBound, ms, is);
    } else {
        longBlock(pSrcDstXrL, pSrcDstXrR, pScaleFactorR, SfbTableLong_MP3[bandRow(*pFH)], pIsSfbBound[0], ms, is);
    }
    return StatusOk;
}
