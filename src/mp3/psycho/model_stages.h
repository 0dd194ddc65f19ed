// The stages of the encoder's psychoacoustic model, between the FFTs and the band ratios. Energies and
// thresholds are 64-bit integers in units of squared spectrum values; ratios and unpredictability are Q31.
#pragma once

#include <cstdint>

#include "kolac/mp3.h"
#include "mp3/psycho/rate_tables.h"

namespace kolac::mp3 {

inline constexpr int LongLines = 513;
inline constexpr int ShortLines = 129;
inline constexpr int MaxLong = 63;
inline constexpr int MaxShort = 42;
inline constexpr int32_t Unpredictable = 858993459;  // 0.4

/// The energies of the four channel blocks (left, right, mid, side) over the long partitions.
struct LongEnergies {
    int64_t en[4][MaxLong];
    int64_t cw[4][MaxLong];
};

/// d / (r + |rp|) in Q31, where rp and the angle are predicted from the two earlier values of the line.
int32_t predictLine(Complex_32sc x, int32_t r, Complex_32sc p1, int32_t r1, Complex_32sc p2, int32_t r2);

/// 32 |x|.
int32_t lineMagnitude(Complex_32sc x);

void UnpredictLong_MP3(const Complex_32sc* pSpec, PsychoacousticBlock_MP3* pBlock, int32_t* pC);
void UnpredictShort_MP3(const Complex_32sc* pS0, const Complex_32sc* pS1, const Complex_32sc* pS2, int32_t* pC);

/// spec and c hold [2][513]; mid and side come from left and right when ms is set.
void PartitionEnergyLong_MP3(const Complex_32sc (*pSpec)[LongLines], const int32_t (*pC)[LongLines], int nch, int ms,
                             const int16_t* pBounds, int nLong, LongEnergies* pOut);

/// spec holds [2][3][129]; writes enS[block][window][partition].
void PartitionEnergyShort_MP3(const Complex_32sc (*pSpec)[3][ShortLines], int nch, int ms, const int16_t* pBounds,
                              int nShort, int64_t (*pEnS)[3][MaxShort]);

/// Thresholds of the four blocks of one partition set, adjusted in place; e and t hold [4][stride].
void MsThresholdAdjust_MP3(const int64_t* pE, int64_t* pT, int stride, const int32_t* pMld, int count);

/// thr[b][p] of the analysed blocks; moves nbPrev1 and nbPrev2 on.
void ThresholdLong_MP3(const LongEnergies& energies, int64_t (*pThr)[MaxLong], const PsyRateParams_MP3& rate,
                       PsychoacousticState_MP3* pState, const int32_t* pNextBlockType, int nBlocks, int ms);

/// thrS[b][w][p] of the analysed blocks; moves nbShortPrev on.
void ThresholdShort_MP3(const int64_t (*pEnS)[3][MaxShort], int64_t (*pThrS)[3][MaxShort],
                        const PsyRateParams_MP3& rate, PsychoacousticState_MP3* pState, int nBlocks, int ms);

/// TH/EN per band in Q31 into pOut[s * stride].
void SfbRatio_MP3(const int64_t* pEn, const int64_t* pThr, int32_t* pOut, const int32_t* pWeight, const uint8_t* pPart,
                  int nBands, int stride);

}  // namespace kolac::mp3
