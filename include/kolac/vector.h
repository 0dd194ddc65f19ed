/* kolAC: sample utilities. See types.h for the rules that all functions share. */
#ifndef KOLAC_VECTOR_H
#define KOLAC_VECTOR_H

#include "kolac/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Channel layouts */

/**
 * Merges separate channels into frames, bit for bit: dst[n * nChannels + k] = src[k][n].
 *
 * @param src        nChannels pointers, each to len samples.
 * @param nChannels  1 or more.
 * @param len        Samples per channel, 1 or more.
 * @param dst        Receives nChannels * len samples.
 * @return StatusNullPointer for src or dst; StatusBadChannelCount; StatusBadSize; StatusNullPointer for a channel.
 *         Otherwise the result is complete, with StatusMisalignedData if dst or a channel is off a 16-byte
 *         boundary, else StatusOk.
 */
KOLAC_API Status kolsInterleave_16s(const int16_t* const* src, int nChannels, int len, int16_t* dst);

/** kolsInterleave_16s for floats. */
KOLAC_API Status kolsInterleave_32f(const float* const* src, int nChannels, int len, float* dst);

/**
 * Splits frames into separate channels, bit for bit: dst[k][n] = src[n * nChannels + k].
 *
 * @param src        nChannels * len samples.
 * @param nChannels  1 or more.
 * @param len        Samples per channel, 1 or more.
 * @param dst        nChannels pointers, each to room for len samples.
 * @return StatusNullPointer for src or dst; StatusBadChannelCount; StatusBadSize; StatusNullPointer for a channel.
 *         Otherwise the result is complete, with StatusMisalignedData if src or a channel is off a 16-byte
 *         boundary, else StatusOk.
 */
KOLAC_API Status kolsDeinterleave_16s(const int16_t* src, int nChannels, int len, int16_t* const* dst);

/** kolsDeinterleave_16s for floats. */
KOLAC_API Status kolsDeinterleave_32f(const float* src, int nChannels, int len, float* const* dst);

/**
 * Merges float channels into frames of 16-bit samples. Values are rounded to nearest (halves to even, whatever
 * the caller's rounding mode) and saturated. NaN gives 0 with one channel and 32767 with more. The caller's rounding
 * mode, exception masks, flush-to-zero and denormals-are-zero come back as they were, and the floating-point status
 * flags that the conversion raised stay raised.
 *
 * @param src        nChannels pointers, each to chanLen floats on the 16-bit scale (full scale is 32768).
 * @param nChannels  1 or more.
 * @param chanLen    Samples per channel, 1 or more.
 * @param dst        Receives nChannels * chanLen samples.
 * @return StatusNullPointer for dst; StatusBadSize for either count; StatusNullPointer for src or a channel;
 *         StatusOk, at any alignment.
 */
KOLAC_API Status kolsJoin_32f16s_D2L(const float* const* src, int nChannels, int chanLen, int16_t* dst);

/* ---- Block FIR filter: a FIR filter across a sequence of blocks, at each position of the block on its own */

typedef struct FIRBlockState_32f FIRBlockState_32f;

/**
 * Allocates a filter with a history of zeros.
 *
 * @param ppState   Receives the state, on success only. Release it with kolsFIRBlockFree_32f.
 * @param order     The number of taps, 1..32767.
 * @param blockLen  Samples per block, 1..32764.
 * @return StatusNullPointer; StatusBadFilterSize for a size below 1 or above 32767; StatusNoMemory, also for a
 *         blockLen of 32765..32767 and for a history of 2 GB or more; StatusOk.
 */
KOLAC_API Status kolsFIRBlockInitAlloc_32f(FIRBlockState_32f** ppState, int order, int blockLen);

/**
 * Filters one block: dst[i] is the sum over k of taps[k] times sample i of the block given k calls ago.
 *
 * @param src     blockLen samples.
 * @param dst     Receives blockLen samples; may be src.
 * @param pState  Its history advances by one block.
 * @param taps    `order` weights. They may change from call to call.
 * @return StatusNullPointer; StatusWrongState; StatusBadFilterSize for a damaged state. Otherwise the block is
 *         filtered, with StatusMisalignedData if src, dst or taps is off a 16-byte boundary, else StatusOk.
 */
KOLAC_API Status kolsFIRBlockOne_32f(const float* src, float* dst, FIRBlockState_32f* pState, const float* taps);

/**
 * Releases a filter.
 *
 * @return StatusNullPointer; StatusWrongState; StatusOk.
 */
KOLAC_API Status kolsFIRBlockFree_32f(FIRBlockState_32f* pState);

/* ---- Gains */

/**
 * Turns mantissas and exponents into floats: dst[n] = mant[n] * 2^(-15 - exp[n]).
 *
 * @param mant  len fractions in Q15.
 * @param exp   len exponents from -142 to 111. Others wrap modulo 256, with the factor 0 at 112 and infinity at 113.
 * @param len   1 or more.
 * @param dst   Receives len floats.
 * @return StatusNullPointer; StatusBadSize. Otherwise the result is complete, with StatusMisalignedData if any of
 *         the three arrays is off a 16-byte boundary, else StatusOk.
 */
KOLAC_API Status kolsMakeFloat_16s32f(const int16_t* mant, const int16_t* exp, int len, float* dst);

/**
 * Turns scale factors into gains: dst[n] = 2^((src[n] - offset) / 4), correctly rounded.
 *
 * @param src     len scale factors. A difference src[n] - offset outside -512..511 wraps modulo 1024.
 * @param offset  The scale factor of gain 1. It is limited to -33280..32255.
 * @param dst     Receives len gains.
 * @param len     1 or more.
 * @return StatusNullPointer; StatusBadSize; StatusOk.
 */
KOLAC_API Status kolsCalcSF_16s32f(const int16_t* src, int offset, float* dst, int len);

/**
 * Multiplies each band of an array by its own gain, in place.
 *
 * @param srcDst       Band b is the elements from bandOffset[b] up to, not including, bandOffset[b + 1].
 * @param scale        bandsNumber gains.
 * @param bandOffset   bandsNumber + 1 offsets inside srcDst; they are not checked. A band that does not end after
 *                     its start is skipped.
 * @param bandsNumber  1 or more.
 * @return StatusNullPointer; StatusBadSize; StatusOk.
 */
KOLAC_API Status kolsScale_32f_I(float* srcDst, const float* scale, const int32_t* bandOffset, int bandsNumber);

/* ---- The power laws of the MP3 and AAC quantizers */

/**
 * dst[n] = (|src[n]| * 2^inScaleFactor)^(3/4) * 2^-scaleFactor in fixed point, saturated at 32767. The result is
 * within -1..+4 of the rounded value, and within 1 when both scale factors are 0. Any scale factors are allowed.
 *
 * @param src, dst  len values each.
 * @return StatusBadSize for len below 1, before the pointers are looked at; StatusNullPointer; StatusOk.
 */
KOLAC_API Status kolsPow34_16s_Sfs(const int16_t* src, int inScaleFactor, int16_t* dst, int scaleFactor, int len);

/**
 * dst[n] = |src[n]|^(3/4), to a few units in the last place. Magnitudes up to 1e-37 and NaN give 0; an infinity
 * gives NaN. No input traps: the caller's rounding mode, exception masks, flush-to-zero and denormals-are-zero come
 * back as they were, and the floating-point status flags that the work raised stay raised.
 *
 * @param src, dst  len values each.
 * @return StatusNullPointer; StatusBadSize for len below 1. Otherwise the result is complete, with
 *         StatusMisalignedData if src or dst is off a 16-byte boundary, else StatusOk.
 */
KOLAC_API Status kolsPow34_32f(const float* src, float* dst, int len);

/**
 * dst[n] = |src[n]|^(3/4), rounded in the caller's rounding mode. Finite magnitudes above 1000000 give 31623; NaN
 * and the infinities give 0. No input traps. Sizes and statuses are those of kolsPow34_32f.
 */
KOLAC_API Status kolsPow34_32f16s(const float* src, int16_t* dst, int len);

/**
 * dst[n] = sign(src[n]) * |src[n]|^(4/3), correctly rounded.
 *
 * @param src, dst  len values each.
 * @return StatusNullPointer; StatusBadSize for len below 0; StatusOk.
 */
KOLAC_API Status kolsPow43_16s32f(const int16_t* src, float* dst, int len);

/**
 * Dequantizes band by band: dst[n] = sign(src[n]) * |src[n]|^(4/3) * 2^((scaleFactor[b] - offset) / 4 - extraScale),
 * truncated toward zero and saturated at +-2147483647. The 4/3 power is held with 12 fractional bits.
 *
 * @param src, dst     Band b is the elements from groupLen * bandOffset[b] up to groupLen * bandOffset[b + 1].
 * @param scaleFactor  bandsNumber values, in quarters of an octave.
 * @param bandOffset   bandsNumber + 1 offsets per window, which must keep the bands inside the arrays; they are
 *                     not checked. A band that does not end after its start is skipped.
 * @param offset       The scale factor of gain 1.
 * @param bandsNumber  0 or more.
 * @param groupLen     The number of windows whose lines a band holds, 0 or more.
 * @param extraScale   Bits by which the results are scaled down.
 * @return StatusNullPointer; StatusBadSize; StatusOk.
 */
KOLAC_API Status kolsPow43Scale_16s32s_Sf(const int16_t* src, int32_t* dst, const int16_t* scaleFactor,
                                          const int32_t* bandOffset, int offset, int bandsNumber, int groupLen,
                                          int extraScale);

/* ---- Psychoacoustics */

/**
 * Evaluates the spreading function of psychoacoustic model 2 (ISO/IEC 11172-3, annex D) for one pair of bands.
 *
 * @param src1, src2     Positions on the Bark scale. The function's argument is 3 (src2 - src1) if that is not
 *                       negative and 1.5 (src2 - src1) otherwise; outside -6..12 the result is 0.
 * @param inScaleFactor  The positions are in units of 2^inScaleFactor Bark. Any value is allowed.
 * @param dst            Receives one value in Q15, 0..32767, within 1.3 of the exact one.
 * @return StatusNullPointer; StatusOk.
 */
KOLAC_API Status kolsSpread_16s_Sfs(int16_t src1, int16_t src2, int inScaleFactor, int16_t* dst);

#ifdef __cplusplus
}
#endif

#endif
