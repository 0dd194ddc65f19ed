// The internal tools of the encoder's quantization: the line quantizer and its noise measure, the rate loop
// with its Huffman bit count, the band-step estimate and scale factors, and the bit allocation. All of them
// work on one granule and channel (a pair) at a time, on magnitudes, in integers.
#pragma once

#include <cstdint>

#include "kolac/mp3.h"

namespace kolac::mp3 {

/// The working record of one pair.
struct QuantLoopContext_MP3 {
    int32_t part2Bits;    // scale-factor bits
    int32_t energy[40];   // per coded band, the sum of the upper words of x^2
    int32_t allowed[40];  // allowed distortion, indexed like the scale factors
    int32_t step;         // the global step; global_gain = step + 210
    int32_t maxPos[40];   // per band, the first line of its largest magnitude
    int32_t lowTarget;    // Huffman bits below which a pair under budget looks for finer steps
    int32_t maxHuffmanBits;
    int32_t count1Lines;
    int32_t hufBits;
    int32_t regionLines[3];
    int32_t sfbMax[3];  // coded bands: element 0 for long blocks, one per window for short blocks
};

inline constexpr int MaxIx = 8191;

/// ix = round(y^(3/4)) of y = x 2^(-bandStep/4 - 26), 8192 for values out of range. Every band step, those
/// above 0 too, is quantized by the same formula, which from step 12 on gives 0 for every magnitude below 2^28.
Status QuantizeLines_MP3_32s(const int32_t* pSrc, int32_t* pDst, int len, int bandStep);

/// The number of coded bands whose error exceeds their allowed distortion; with firstOnly it stops at the first.
int32_t CalcQuantNoise_MP3(const int32_t* pXr, const int32_t* pIx, const SideInfo_MP3* pSI, const int8_t* pScaleFactor,
                           int step, const int32_t* pAllowed, const int32_t* pSfbMax, const int16_t* pSfbTable,
                           int32_t* pScratch, bool firstOnly = false);

/// The reconstructed magnitude of ix = a at the band exponent q = -bandStep, saturated at 2^31 - 1.
int32_t dequantize(int32_t a, int q);

/// The table for one big-value region.
int32_t SelectRegionTable_MP3(const int32_t* pIx, int len);

/// The global step that meets the bit targets; returns the Huffman bits of the quantization left in pIx.
int32_t QuantizeInnerLoop_MP3(const int32_t* pXr, int32_t* pIx, SideInfo_MP3* pSI, QuantLoopContext_MP3* pCtx,
                              const int8_t* pScaleFactor, const int32_t* pSfbMax, const int16_t* pSfbTable,
                              int32_t* pScratch);

/// Partitions a quantization into regions, selects the tables and counts the Huffman bits.
int32_t countHuffmanBits(const int32_t* pIx, SideInfo_MP3* pSI, QuantLoopContext_MP3* pCtx, const int16_t* pSfbTable);

void EstimateBandSteps_MP3(const int32_t* pXr, int32_t* pLevel, const SideInfo_MP3* pSI, const int32_t* pRatio,
                           const QuantLoopContext_MP3* pCtx);

void SetupScaleFactors_MP3(int32_t* pLevel, int8_t* pScaleFactor, const FrameHeader_MP3* pFH, SideInfo_MP3* pSI,
                           const int32_t* pScfsiCh, QuantLoopContext_MP3* pCtx, int granule);

/// scalefac_compress and the part-2 bits of an MPEG-1 pair from its scale-factor record.
void chooseScalefacCompress(const int8_t* pScaleFactor, SideInfo_MP3* pSI, const int32_t* pScfsiCh,
                            QuantLoopContext_MP3* pCtx, int granule);

// ---- Bit allocation

struct FrameBitPlan_MP3 {
    int32_t demand[4];
    int32_t share;      // Q15
    int64_t projected;  // demands still to code and the bits of the pairs coded, of any size
    int32_t granules;
    int32_t channels;
    int32_t meanPerPair;
};

struct PairTargets {
    int32_t lowTarget;
    int32_t maxHuffmanBits;
    int32_t budget;  // before the clamp: the bits that the pair may take with its scale factors
};

void PlanFrameBits_MP3(FrameBitPlan_MP3* pPlan, const SideInfo_MP3* pSI, const PsychoacousticOutput_MP3* pPsyOut,
                       const PsychoacousticState_MP3* pPsyState, int meanBits, int granules, int channels);
PairTargets PairBitTargets_MP3(const FrameBitPlan_MP3& plan, const BitReservoir_MP3& res, int meanBits, int pair,
                               int part2Max);
void AccountPairBits_MP3(FrameBitPlan_MP3* pPlan, int pair, int part2_3_length);
/// The longest part2_3_length that pair may take within the frame's bits and the reservoir once the bits reserved
/// for the later pairs are set aside (negative when even those do not fit).
int32_t PairBitCeiling_MP3(const FrameBitPlan_MP3& plan, const BitReservoir_MP3& res, int meanBits, int pair,
                           int32_t reservedAfter);
void CloseFrameBits_MP3(const FrameBitPlan_MP3& plan, BitReservoir_MP3* pRes, int meanBits, SideInfo_MP3* pSI,
                        int32_t* pHufSize);

/// The frame length in bytes without padding, by samplingFreq 0..2 and bit-rate index 0..14.
int32_t frameBytes(int samplingFreq, int bitRate);

}  // namespace kolac::mp3
