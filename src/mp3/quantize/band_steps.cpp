// The scale factors of a pair, fixed once before the rate loop: each coded band's coarsest tolerable step from
// its peak and its masking ratio, and the scale factors relative to the coarsest band.
#include <algorithm>

#include "mp3/codes.h"
#include "mp3/psycho/fixed_math.h"
#include "mp3/quantize/quantize_loop.h"

namespace kolac::mp3 {
namespace {

// Classes of the masking ratio (Q31, descending) and the margin of each class in 1/64 of log2.
constexpr int32_t MaskingRatioThresholds_MP3[19] = {
    374521148, 142163417, 74088186, 45311905, 30494268, 21904333, 16535624, 12884902, 10307922, 8589935,
    7086696,   6012954,   5153961,  4509716,  3865471,  3435974,  3006477,  2791729,  2576980};
constexpr int32_t MaskingStepOffsets_MP3[20] = {11,  91,  139, 174, 200, 223, 241, 257, 272, 285,
                                                296, 307, 317, 326, 334, 342, 349, 356, 363, 369};

int32_t bandLevel(int32_t peak, int32_t ratio) {
    if (peak == 0) return 0;
    int k = 0;
    while (k < 19 && !(ratio > MaskingRatioThresholds_MP3[k])) ++k;
    int32_t e = 0, f = 0;
    Log2Fast_MP3_32u(static_cast<uint32_t>(peak), &e, &f);
    return (64 * e + (f >> 8) - MaskingStepOffsets_MP3[k] - 1656) >> 4;
}

// Which bands of the record a pair codes: long bands below sfbMax[0], short bands below their window's sfbMax.
bool coded(const QuantLoopContext_MP3& ctx, bool isShort, int index) {
    return isShort ? index / 3 < ctx.sfbMax[index % 3] : index < ctx.sfbMax[0];
}

}  // namespace

void EstimateBandSteps_MP3(const int32_t* pXr, int32_t* pLevel, const SideInfo_MP3* pSI, const int32_t* pRatio,
                           const QuantLoopContext_MP3* pCtx) {
    const bool isShort = pSI->block_type == 2;
    const int count = isShort ? 36 : 21;
    for (int i = 0; i < count; ++i) {
        if (!coded(*pCtx, isShort, i)) continue;
        pLevel[i] = bandLevel(pXr[pCtx->maxPos[i]], pRatio[i]);
    }
}

void chooseScalefacCompress(const int8_t* pScaleFactor, SideInfo_MP3* pSI, const int32_t* pScfsiCh,
                            QuantLoopContext_MP3* pCtx, int granule) {
    const bool isShort = pSI->block_type == 2;
    const bool reuse = granule == 1 && !isShort;
    const auto maxOf = [&](int first, int end, int group) {
        if (reuse && group >= 0 && pScfsiCh[group] != 0) return 0;
        return static_cast<int>(*std::max_element(pScaleFactor + first, pScaleFactor + end));
    };
    int maxA = 0, maxB = 0;
    if (isShort) {
        maxA = maxOf(0, 18, -1);
        maxB = maxOf(18, 36, -1);
    } else {
        maxA = std::max({0, maxOf(0, 6, 0), maxOf(6, 11, 1)});
        maxB = std::max({0, maxOf(11, 16, 2), maxOf(16, 21, 3)});
    }
    int c = 0;
    while (c < 15 && !(maxA < (1 << SlenTable_MP3[0][c]) && maxB < (1 << SlenTable_MP3[1][c]))) ++c;
    pSI->scalefac_compress = c;
    const int slen1 = SlenTable_MP3[0][c], slen2 = SlenTable_MP3[1][c];
    if (isShort) {
        pCtx->part2Bits = 18 * (slen1 + slen2);
    } else if (reuse) {
        pCtx->part2Bits = (pScfsiCh[0] ? 0 : 6 * slen1) + (pScfsiCh[1] ? 0 : 5 * slen1) +
                          (pScfsiCh[2] ? 0 : 5 * slen2) + (pScfsiCh[3] ? 0 : 5 * slen2);
    } else {
        pCtx->part2Bits = 11 * slen1 + 10 * slen2;
    }
}

void SetupScaleFactors_MP3(int32_t* pLevel, int8_t* pScaleFactor, const FrameHeader_MP3* pFH, SideInfo_MP3* pSI,
                           const int32_t* pScfsiCh, QuantLoopContext_MP3* pCtx, int granule) {
    const bool isShort = pSI->block_type == 2;
    const int n = isShort ? 3 * std::max({pCtx->sfbMax[0], pCtx->sfbMax[1], pCtx->sfbMax[2]}) : pCtx->sfbMax[0];
    const auto empty = [&](int i) { return pLevel[i] == 0 || !coded(*pCtx, isShort, i); };
    int32_t maxLevel = 0;
    for (int i = 0; i < n; ++i) {
        if (!empty(i)) maxLevel = std::max(maxLevel, pLevel[i]);
    }
    int32_t sf[36] = {};
    for (int i = 0; i < n; ++i) sf[i] = empty(i) ? 0 : (maxLevel - pLevel[i]) >> 1;
    const int split = std::min(n, isShort ? 18 : 11);
    const int32_t a = std::max(0, *std::max_element(sf, sf + std::max(split, 1)));
    const int32_t b = split < n ? std::max(0, *std::max_element(sf + split, sf + n)) : 0;
    pSI->scalefac_scale = a >= 16 || b >= 8 ? 1 : 0;
    for (int i = 0; i < n; ++i) {
        if (!empty(i)) sf[i] = std::min(sf[i] / (pSI->scalefac_scale + 1), i < split ? 15 : 7);
    }
    pSI->preflag = 0;
    pCtx->step = maxLevel;
    // Entries beyond a window's coded bands keep what they hold: intensity positions in the right channel.
    for (int i = 0; i < n; ++i) {
        if (coded(*pCtx, isShort, i)) pScaleFactor[i] = static_cast<int8_t>(sf[i]);
    }
    if (pFH->id == 1) {
        chooseScalefacCompress(pScaleFactor, pSI, pScfsiCh, pCtx, granule);
    } else {
        pCtx->part2Bits = 0;
    }
}

}  // namespace kolac::mp3
