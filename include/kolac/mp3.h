/*
 * kolAC: MPEG-1 and MPEG-2 Layer III (ISO/IEC 11172-3, 13818-3). See types.h for the rules that all functions
 * share, and docs/mp3.md for the order in which a decoder calls them.
 *
 * The library keeps no decoder context: a frame's parameters pass between the calls in the records below, which
 * the caller owns. MPEG-2 means the lower sampling rates (id 0), MPEG-1 id 1. A frame has nch = 1 channel in
 * mode 3 and 2 otherwise; the row of the band tables is id * 3 + samplingFreq (0..5).
 *
 * Readers touch up to four bytes after the last bit that they consume: keep that much readable memory after the
 * data.
 */
#ifndef KOLAC_MP3_H
#define KOLAC_MP3_H

#include "kolac/types.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    StatusMp3BadSideInfo = -170,   /**< A side-information field outside its values, or channels that disagree. */
    StatusMp3BadFrameHeader = -171 /**< A frame-header field outside its values. */
};

/** The 32-bit frame header after the sync word, each field right-aligned in its own word. */
typedef struct FrameHeader_MP3 {
    int32_t id;            /**< 1 MPEG-1, 0 MPEG-2 */
    int32_t layer;         /**< the field as coded: 1 is Layer III */
    int32_t protectionBit; /**< 0: a CRC word follows the header */
    int32_t bitRate;       /**< index 0..15 */
    int32_t samplingFreq;  /**< index 0..2: 44.1, 48, 32 kHz (MPEG-1); 22.05, 24, 16 kHz (MPEG-2) */
    int32_t paddingBit;
    int32_t privateBit;
    int32_t mode;    /**< 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel */
    int32_t modeExt; /**< in joint stereo: bit 1 M/S on, bit 0 intensity on */
    int32_t copyright;
    int32_t originalCopy;
    int32_t emphasis;
    int32_t CRC; /**< meaningful when protectionBit is 0 */
} FrameHeader_MP3;

/**
 * The side information of one granule and channel. A frame's records are in stream order, granule-major: the
 * record of granule g and channel c is element g * nch + c (MPEG-2 frames have one granule). A call that works on
 * a granule's two channels takes its first record and reads the next as channel 1.
 */
typedef struct SideInfo_MP3 {
    int32_t part2_3_length;    /**< bits of scale factors and Huffman data, 0..4095 */
    int32_t big_values;        /**< value pairs of the big-value region; 2 * big_values <= 576 */
    int32_t global_gain;       /**< 0..255 */
    int32_t scalefac_compress; /**< 0..15 (MPEG-1), 0..511 (MPEG-2) */
    int32_t window_switching_flag;
    int32_t block_type; /**< 0 normal, 1 start, 2 short, 3 stop */
    int32_t mixed_block_flag;
    int32_t table_select[3];  /**< Huffman table per region, 0..31 */
    int32_t subblock_gain[3]; /**< per short window, in steps of 8 quarter-steps */
    int32_t region0_count;
    int32_t region1_count;
    int32_t preflag; /**< MPEG-2: written by the scale-factor functions */
    int32_t scalefac_scale;
    int32_t count1table_select; /**< 0 table A, 1 table B */
} SideInfo_MP3;

/*
 * The other records are plain arrays:
 *
 * - Scale-factor selection flags: int32_t [nch][4], MPEG-1 only. Flag k of a channel set means that granule 1
 *   reuses granule 0's scale factors of group k (bands 0-5, 6-10, 11-15, 16-20).
 * - Scale factors: int8_t [40] per granule and channel; requantization takes a granule's two channels as 80
 *   bytes. Long blocks: band s at index s (21 holds 0). Short blocks: band s, window w at 3 * s + w (band 12 holds
 *   0). Mixed blocks: long bands 0 .. nLong-1 at s, short bands 3..12 at nLong + 3 * (s - 3) + w, nLong 8 for
 *   MPEG-1 and 6 for MPEG-2. Above the intensity bound the right channel holds intensity positions; an MPEG-2
 *   illegal position (all bits of its field set) is stored negated.
 * - Band tables: int16_t [6][23] long-block boundaries 0..576 and int16_t [6][14] short-block boundaries 0..192
 *   within one window, rows as above. A short band s of window w occupies, in stream order, the
 *   table[s+1] - table[s] lines from 3 * table[s] + w * (table[s+1] - table[s]).
 * - Mixed-block partition: int16_t [6][2]: the long bands at the start of a mixed block, and the short windows by
 *   which Huffman region 0 extends beyond them ({6, 0} in rows 0..2 and {8, 0} in rows 3..5 for the standards).
 */

/* ---- Frame header and side information. They start on a byte and leave *ppBitStream on the byte after them. */

/**
 * Reads the four header bytes (and the CRC word when protectionBit is 0). The sync bits are not looked at and no
 * field is range-checked.
 *
 * @return StatusNullPointer for any pointer or *ppBitStream; else StatusOk with *ppBitStream moved by 4 or 6.
 *         The CRC field is written only when the frame has one.
 */
KOLAC_API Status kolsUnpackFrameHeader_MP3(uint8_t** ppBitStream, FrameHeader_MP3* pFH);

/**
 * Writes the sync word and the header (and the CRC word when protectionBit is 0), each field masked to its width.
 *
 * @return StatusNullPointer for any pointer or *ppBitStream; else StatusOk with *ppBitStream moved by 4 or 6.
 */
KOLAC_API Status kolsPackFrameHeader_MP3(const FrameHeader_MP3* pFH, uint8_t** ppBitStream);

/**
 * Reads main_data_begin, private_bits, the scale-factor selection flags (MPEG-1) and the side information of the
 * frame: 17 or 32 bytes for MPEG-1, 9 or 17 for MPEG-2. With window switching region0_count becomes 8 for a
 * short block that is not mixed and 7 otherwise, and region1_count 20 - region0_count. Fields that the stream
 * does not carry keep the caller's values.
 *
 * @param pSI     2 * nch records (MPEG-1) or nch (MPEG-2).
 * @param pScfsi  4 * nch flags, written for MPEG-1 only.
 * @param pFH     Reads id, layer and mode.
 * @return StatusNullPointer for ppBitStream, pSI, pMainDataBegin, pPrivateBits, pScfsi, pFH, then *ppBitStream;
 *         StatusMp3BadFrameHeader for id above 1, layer not 1 or mode above 3; StatusMp3BadSideInfo for window
 *         switching with block type 0, after the records before it are complete; StatusOk.
 */
KOLAC_API Status kolsUnpackSideInfo_MP3(uint8_t** ppBitStream, SideInfo_MP3* pSI, int* pMainDataBegin,
                                        int* pPrivateBits, int* pScfsi, const FrameHeader_MP3* pFH);

/**
 * Writes the side information that kolsUnpackSideInfo_MP3 reads, each value masked to its width.
 *
 * @return StatusNullPointer for pSI, ppBitStream, *ppBitStream, pScfsi, pFH; StatusMp3BadFrameHeader for id
 *         above 1, layer not 1 or mode above 3; StatusMp3BadSideInfo for window switching with block type 0, after
 *         the bits before it are written; StatusOk.
 */
KOLAC_API Status kolsPackSideInfo_MP3(const SideInfo_MP3* pSI, uint8_t** ppBitStream, int mainDataBegin,
                                      int privateBits, const int* pScfsi, const FrameHeader_MP3* pFH);

/* ---- Scale factors, at a bit position */

/**
 * Reads the scale factors of one granule and channel into its 40-byte record. MPEG-1 long blocks of granule 1
 * skip the groups whose selection flag is set, and leave their bytes as they were. MPEG-2 stores preflag into pSI,
 * reduces mixed_block_flag of a short block to its lowest bit, and negates illegal intensity positions of the
 * intensity-coded right channel.
 *
 * @param pSI     This granule's and channel's record; reads scalefac_compress, block_type, mixed_block_flag.
 * @param pScfsi  This channel's four flags (MPEG-1).
 * @param pFH     Reads id and modeExt.
 * @return StatusNullPointer for ppBitStream, pOffset, pScaleFactor, pSI, pScfsi, pFH, then *ppBitStream;
 *         StatusBadArgument for *pOffset above 7, granule or channel above 1; StatusMp3BadSideInfo for
 *         scalefac_compress above 15 (MPEG-1) or 511 (MPEG-2); StatusMp3BadFrameHeader for modeExt above 3
 *         (MPEG-2); StatusOk.
 */
KOLAC_API Status kolsUnpackScaleFactors_MP3_1u8s(uint8_t** ppBitStream, int* pOffset, int8_t* pScaleFactor,
                                                 SideInfo_MP3* pSI, const int* pScfsi, const FrameHeader_MP3* pFH,
                                                 int granule, int channel);

/**
 * Writes the scale factors of one granule and channel, each as its low slen bits. In the MPEG-2 intensity-coded
 * right channel a negative entry (an illegal position) is written as all ones. MPEG-2 stores preflag into pSI.
 *
 * @return StatusNullPointer for pScaleFactor, ppBitStream, *ppBitStream, pOffset, pFH, pSI, pScfsi;
 *         StatusBadArgument for *pOffset above 7; StatusMp3BadSideInfo for scalefac_compress out of range;
 *         StatusMp3BadFrameHeader for modeExt above 3 (MPEG-2); StatusOk.
 */
KOLAC_API Status kolsPackScaleFactors_MP3_8s1u(const int8_t* pScaleFactor, uint8_t** ppBitStream, int* pOffset,
                                               const FrameHeader_MP3* pFH, SideInfo_MP3* pSI, const int* pScfsi,
                                               int granule, int channel);

/* ---- Huffman decoding */

/**
 * Decodes the Huffman part of one granule and channel into 576 quantized values in stream order (short blocks
 * band by band, window by window) and moves the bit position exactly hufSize bits on.
 *
 * @param pNonZeroBound  Receives 1 + the index of the last non-zero value, 0 if there is none.
 * @param pSI            This granule's and channel's record.
 * @param pFH            Reads id, layer and samplingFreq.
 * @param hufSize        The Huffman bits: part2_3_length less the scale-factor bits.
 * @return StatusNullPointer for any pointer, then *ppBitStream; StatusBadArgument for *pOffset above 7, a
 *         negative hufSize or one above part2_3_length; StatusMp3BadSideInfo for big_values above 288,
 *         block_type above 3, window_switching_flag or count1table_select above 1, region counts that do not
 *         fit, a table above 31; StatusMp3BadFrameHeader for id above 1, layer not 1, samplingFreq above 2;
 *         StatusCodedDataOutOfRange when the big values need more than hufSize bits. After the last two the
 *         values decoded so far are in pDst and *pNonZeroBound is not written.
 */
KOLAC_API Status kolsHuffmanDecode_MP3_1u32s(uint8_t** ppBitStream, int* pOffset, int32_t* pDst, int* pNonZeroBound,
                                             const SideInfo_MP3* pSI, const FrameHeader_MP3* pFH, int hufSize);

/** kolsHuffmanDecode_MP3_1u32s with the caller's long-block band table (int16_t [6][23]) for the regions. */
KOLAC_API Status kolsHuffmanDecodeSfb_MP3_1u32s(uint8_t** ppBitStream, int* pOffset, int32_t* pDst, int* pNonZeroBound,
                                                const SideInfo_MP3* pSI, const FrameHeader_MP3* pFH, int hufSize,
                                                const int16_t* pSfbTableLong);

/**
 * kolsHuffmanDecodeSfb_MP3_1u32s where region 0 of a window-switching block also comes from the tables: the
 * short-band table (int16_t [6][14]) and the mixed-block partition (int16_t [6][2]).
 *
 * @return As kolsHuffmanDecode_MP3_1u32s, in this order: StatusNullPointer, including a band table that the
 *         block needs; StatusBadArgument for *pOffset; StatusMp3BadFrameHeader for id; StatusMp3BadSideInfo for
 *         big_values, block_type and window switching; StatusMp3BadFrameHeader for layer and samplingFreq;
 *         StatusMp3BadSideInfo for count1table_select and for hufSize negative or above part2_3_length.
 */
KOLAC_API Status kolsHuffmanDecodeSfbMbp_MP3_1u32s(uint8_t** ppBitStream, int* pOffset, int32_t* pDst,
                                                   int* pNonZeroBound, const SideInfo_MP3* pSI,
                                                   const FrameHeader_MP3* pFH, int hufSize,
                                                   const int16_t* pSfbTableLong, const int16_t* pSfbTableShort,
                                                   const int16_t* pMbp);

/* ---- Requantization and stereo decoding */

/**
 * Dequantizes one granule, both channels, applies M/S and intensity stereo, and puts short-block lines into the
 * order of the 32 subbands of 18 lines (line j of window w at 18 * (j / 6) + 6 * w + j % 6).
 *
 * @param pSrcDstIsXr    int32_t [2][576]: in, the quantized values; out, lines in Q26 (2^26 is 1.0), truncated
 *                       toward zero and saturated.
 * @param pNonZeroBound  int32_t [2]: in, the Huffman decoder's bounds; out, 1 + the last non-zero line, or 0.
 * @param pScaleFactor   The two channels' scale-factor records, 80 bytes.
 * @param pSI            The granule's first record; the next is channel 1.
 * @param pFH            Reads id, samplingFreq, mode and modeExt.
 * @param pBuffer        576 words of scratch.
 * @return StatusNullPointer; StatusMp3BadFrameHeader; StatusMp3BadSideInfo when stereo decoding meets channels
 *         of different block types, or for a block type, flag or gain out of range; StatusBadArgument for a bound
 *         above 576; StatusCodedDataOutOfRange for a value above 8206, a subblock gain above 7 or an MPEG-1
 *         intensity position above 7. After the errors that follow the first checks the granule is partly done
 *         and is to be discarded.
 */
KOLAC_API Status kolsReQuantize_MP3_32s_I(int32_t* pSrcDstIsXr, int32_t* pNonZeroBound, const int8_t* pScaleFactor,
                                          const SideInfo_MP3* pSI, const FrameHeader_MP3* pFH, int32_t* pBuffer);

/** kolsReQuantize_MP3_32s_I with the caller's band tables (int16_t [6][23] and [6][14]). */
KOLAC_API Status kolsReQuantizeSfb_MP3_32s_I(int32_t* pSrcDstIsXr, int32_t* pNonZeroBound, const int8_t* pScaleFactor,
                                             const SideInfo_MP3* pSI, const FrameHeader_MP3* pFH, int32_t* pBuffer,
                                             const int16_t* pSfbTableLong, const int16_t* pSfbTableShort);

/* ---- Hybrid inverse MDCT */

/**
 * The decoder's hybrid stage for one granule of one channel: alias reduction (in place in pSrcXr), the windowed
 * inverse MDCT of each subband, overlap-add with pBuffer and frequency inversion. Subbands above the spectrum's
 * bound and the previous granule's count are cleared without arithmetic.
 *
 * @param pSrcXr           576 lines in Q26 as the requantizer leaves them.
 * @param pDst             576 subband samples in Q24: sample t of subband sb at 32 * t + sb.
 * @param pBuffer          576 words of overlap per channel, zero at the start of a stream.
 * @param nonZeroBound     The requantizer's bound, 0..576.
 * @param pPrevNumOfImdct  Per channel, 0 at the start of a stream: the subbands whose overlap may be non-zero.
 * @return StatusNullPointer; StatusBadArgument for nonZeroBound, blockType (0..3), mixedBlock (0..1) or
 *         *pPrevNumOfImdct (0..32) out of range; StatusOk. The outputs are not saturated.
 */
KOLAC_API Status kolsMDCTInv_MP3_32s(int32_t* pSrcXr, int32_t* pDst, int32_t* pBuffer, int nonZeroBound,
                                     int* pPrevNumOfImdct, int blockType, int mixedBlock);

/**
 * The windowed inverse MDCT of one subband alone: 18 lines (window-major for block type 2) to 36 values, without
 * alias reduction, overlap-add or frequency inversion.
 *
 * @return StatusNullPointer; StatusBadArgument for blockType outside 0..3; StatusOk.
 */
KOLAC_API Status kolsMDCTInvWindow_MP3_32s(const int32_t* pSrc, int32_t* pDst, int blockType);

/* ---- The 32-band polyphase filter bank in floats. A state takes 2091 bytes; it cannot be moved once built. */

typedef struct AnalysisFilterState_PQMF_MP3_32f AnalysisFilterState_PQMF_MP3_32f;
typedef struct SynthesisFilterState_PQMF_MP3_32f SynthesisFilterState_PQMF_MP3_32f;

/** *pSize = 2091, the bytes of either state with its alignment slack. @return StatusNullPointer; StatusOk. */
KOLAC_API Status kolsAnalysisFilterGetSize_PQMF_MP3_32f(int* pSize);

/** The same as kolsAnalysisFilterGetSize_PQMF_MP3_32f. */
KOLAC_API Status kolsSynthesisFilterGetSize_PQMF_MP3_32f(int* pSize);

/**
 * Builds an analysis state with a zero history at pMem rounded up to 16 and stores that address in *ppState.
 * @return StatusNullPointer; StatusOk.
 */
KOLAC_API Status kolsAnalysisFilterInit_PQMF_MP3_32f(AnalysisFilterState_PQMF_MP3_32f** ppState, uint8_t* pMem);

/** Allocates and builds an analysis state. @return StatusNullPointer; StatusNoMemory; StatusOk. */
KOLAC_API Status kolsAnalysisFilterInitAlloc_PQMF_MP3_32f(AnalysisFilterState_PQMF_MP3_32f** ppState);

/** Releases a state that InitAlloc built; one that Init built is left alone. @return StatusNullPointer;
 *  StatusWrongState; StatusOk. */
KOLAC_API Status kolsAnalysisFilterFree_PQMF_MP3_32f(AnalysisFilterState_PQMF_MP3_32f* pState);

/**
 * Splits 32 PCM samples of one channel into one sample of each of the 32 subbands.
 *
 * @param pSrc       Samples on the 16-bit scale (full scale 32768) at pSrc[k * pcmStride].
 * @param pDst       32 subband samples, subband 0 first, scaled by 2^-15.
 * @param pcmStride  1, or 2 for one channel of an interleaved pair.
 * @return StatusNullPointer; StatusBadArgument for pcmStride; StatusWrongState; StatusOk.
 */
KOLAC_API Status kolsAnalysisFilter_PQMF_MP3_32f(const float* pSrc, float* pDst,
                                                 AnalysisFilterState_PQMF_MP3_32f* pState, int pcmStride);

/** As the analysis Init, for a synthesis state. */
KOLAC_API Status kolsSynthesisFilterInit_PQMF_MP3_32f(SynthesisFilterState_PQMF_MP3_32f** ppState, uint8_t* pMem);

/** As the analysis InitAlloc, for a synthesis state. */
KOLAC_API Status kolsSynthesisFilterInitAlloc_PQMF_MP3_32f(SynthesisFilterState_PQMF_MP3_32f** ppState);

/** As the analysis Free, for a synthesis state. */
KOLAC_API Status kolsSynthesisFilterFree_PQMF_MP3_32f(SynthesisFilterState_PQMF_MP3_32f* pState);

/**
 * Merges one sample of each of the 32 subbands of one channel into 32 PCM samples, without rescaling.
 *
 * @param pSrc       32 subband samples.
 * @param pDst       Receives pDst[j * pcmStride], j = 0..31; with stride 2 the other floats stay as they were.
 * @param pcmStride  1 or 2.
 * @return StatusNullPointer; StatusBadArgument for pcmStride; StatusWrongState; StatusOk.
 */
KOLAC_API Status kolsSynthesisFilter_PQMF_MP3_32f(const float* pSrc, float* pDst,
                                                  SynthesisFilterState_PQMF_MP3_32f* pState, int pcmStride);

/* ---- The polyphase synthesis in fixed point */

/**
 * Merges one Q24 sample of each of the 32 subbands of one channel into 32 saturated 16-bit PCM samples.
 *
 * @param pHistory   512 words owned by the caller per channel, zero at the start of a stream.
 * @param pPos       The ring position, 0..15; each call moves it one step down.
 * @param pDst       Receives pDst[j * pcmStride], j = 0..31; with stride 2 the other samples stay as they were.
 * @param pcmStride  1 or 2.
 * @return StatusNullPointer; StatusBadArgument for pcmStride or *pPos out of range; StatusOk.
 */
KOLAC_API Status kolsSynthPQMF_MP3_32s16s(const int32_t* pSrc, int16_t* pDst, int32_t* pHistory, int* pPos,
                                          int pcmStride);

/* ==== Encoding, MPEG-1 only: the bit reservoir and the Huffman encoder take MPEG-1 frames alone ==== */

/**
 * The model's results for one granule and channel, an array [granules][nch] granule-major.
 * ratio: allowed noise over energy per scale-factor band, Q31 up to 2^31 - 1 (also for a band without energy).
 * Long blocks use ratio[0..20] (the others hold 0), short blocks ratio[3 * sfb + window], sfb 0..11.
 */
typedef struct PsychoacousticOutput_MP3 {
    int32_t ratio[36];
    int32_t pe; /**< perceptual entropy, 0 or more */
} PsychoacousticOutput_MP3;

/** One channel block of the model's history (left, right, mid, side). */
typedef struct PsychoacousticBlock_MP3 {
    int64_t nbPrev1[63];
    int64_t nbPrev2[63];
    int64_t nbShortPrev[42];
    Complex_32sc specPrev1[6];
    Complex_32sc specPrev2[6];
    int32_t magPrev1[6];
    int32_t magPrev2[6];
    int32_t pe;
    int32_t nextBlockType; /**< channels 0 and 1: 0 normal, 2 short, 3 stop for the next output granule */
    int32_t ratioLong[40];
    int32_t ratioShort[40];
} PsychoacousticBlock_MP3;

/** The model's state for one stream: zero-fill it before the first frame; 7264 bytes. */
typedef struct PsychoacousticState_MP3 {
    PsychoacousticBlock_MP3 block[4];
} PsychoacousticState_MP3;

/** The bit reservoir of one stream, built by kolsBitReservoirInit_MP3. */
typedef struct BitReservoir_MP3 {
    int32_t bitsHeld; /**< may go negative when a frame overspends */
    int32_t maxBits;  /**< at most 4088 */
} BitReservoir_MP3;

/**
 * Splits a window of 512 samples of one channel into one Q24 sample of each of the 32 subbands (2^24 stands for
 * full scale). Move the window on by 32 samples between calls: 18 calls make a granule.
 *
 * @param pSrc       The window, oldest sample first, at pSrc[n * pcmStride], n = 0..511.
 * @param pDst       32 subband samples, subband 0 first.
 * @param pcmStride  1, or 2 for one channel of interleaved stereo.
 * @return StatusNullPointer; StatusBadArgument for pcmStride; StatusOk.
 */
KOLAC_API Status kolsAnalysisPQMF_MP3_16s32s(const int16_t* pSrc, int32_t* pDst, int pcmStride);

/**
 * The encoder's hybrid stage for one granule of one channel: the windowed MDCT of each subband over this granule
 * and the previous one, alias reduction for long blocks, and the band-interleaved order for short ones. A mixed
 * block keeps its first 36 lines in frequency order.
 *
 * @param pSrc        576 subband samples in Q24, sample t of subband sb at 32 * t + sb.
 * @param pDst        576 lines in Q26.
 * @param blockType   0 normal, 1 start, 2 short, 3 stop.
 * @param mixedBlock  With block type 2, subbands 0 and 1 take the normal long window.
 * @param pFH         Reads id and samplingFreq, for block type 2 only.
 * @param pBuffer     576 words per channel: in, the previous granule's subband samples; out, a copy of pSrc.
 * @return StatusNullPointer; StatusBadArgument for blockType outside 0..3; StatusMp3BadFrameHeader for block type
 *         2 with id above 1 or samplingFreq above 2; StatusOk.
 */
KOLAC_API Status kolsMDCTFwd_MP3_32s(const int32_t* pSrc, int32_t* pDst, int blockType, int mixedBlock,
                                     const FrameHeader_MP3* pFH, int32_t* pBuffer);

/**
 * The perceptual analysis of one frame and the frame's decisions: the block type of every granule and channel,
 * M/S and intensity stereo (written into modeExt) and the intensity bound of each granule. The outputs lag one
 * granule behind the analysis: granule 0's come from the previous call.
 *
 * @param pSrc          Interleaved PCM: 576 * granules + 448 sample instants (1600 for MPEG-1).
 * @param pPsyOut       [granules][nch] results, written.
 * @param pIsSfbBound   [granules][3], the first intensity band per window (element 0 for long blocks); written
 *                      only when intensity stereo is chosen.
 * @param pSideInfo     [granules][nch]: window_switching_flag, block_type and mixed_block_flag written.
 * @param pFrameHeader  Reads id, bitRate, samplingFreq and mode; writes modeExt.
 * @param pPsyState     The stream's state.
 * @param reserved      Ignored.
 * @param pWorkBuffer   25152 bytes of scratch.
 * @return StatusNullPointer for pSrc, pFrameHeader, pSideInfo, pPsyOut, pPsyState, pWorkBuffer, pIsSfbBound;
 *         StatusMp3BadFrameHeader for samplingFreq above 2; StatusOk.
 */
KOLAC_API Status kolsPsychoacousticModelTwo_MP3_16s(const int16_t* pSrc, PsychoacousticOutput_MP3* pPsyOut,
                                                    int32_t* pIsSfbBound, SideInfo_MP3* pSideInfo,
                                                    FrameHeader_MP3* pFrameHeader, PsychoacousticState_MP3* pPsyState,
                                                    int32_t reserved, uint8_t* pWorkBuffer);

/**
 * The stereo step of one granule of a two-channel frame, in place: mid/side below the intensity bound and, above
 * it, both channels folded into the left with an intensity position (0..6) per band written into the right
 * channel's scale factors. With intensity off it writes the bound that means none: 22, or 13 per window.
 *
 * @param pScaleFactorR  The right channel's 40-byte scale-factor record.
 * @param pFH            Reads id, samplingFreq, mode and modeExt.
 * @param pSI            The granule's two records; reads block_type.
 * @param pIsSfbBound    This granule's three words: in with intensity on, out otherwise.
 * @return StatusNullPointer; StatusMp3BadFrameHeader for id above 1 or samplingFreq above 2; StatusMp3BadSideInfo
 *         when a stereo tool is on and the block types differ; StatusBadArgument for a bound outside 0..22 (short
 *         blocks 0..13); StatusOk.
 */
KOLAC_API Status kolsJointStereoEncode_MP3_32s_I(int32_t* pSrcDstXrL, int32_t* pSrcDstXrR, int8_t* pScaleFactorR,
                                                 const FrameHeader_MP3* pFH, const SideInfo_MP3* pSI,
                                                 int32_t* pIsSfbBound);

/**
 * Empties the reservoir and sets its capacity for the stream's rate.
 *
 * @return StatusNullPointer for pRes, then pFH; StatusMp3BadFrameHeader for id other than 1, samplingFreq above 2
 *         or bitRate above 14; StatusOk.
 */
KOLAC_API Status kolsBitReservoirInit_MP3(BitReservoir_MP3* pRes, const FrameHeader_MP3* pFH);

/**
 * Quantizes one frame: for every granule and channel the signed quantized values in place of the spectrum, the
 * scale factors and the side information (all but the window-switching fields, which it reads), then updates the
 * reservoir and spreads stuffing bits over part2_3_length and pHufSize.
 *
 * @param pSrcDstXr    [granules][nch][576]: in, lines below 2^28 in magnitude; out, values of at most 8191.
 * @param pScaleFactor [granules][nch][40]; the right channel's intensity positions from joint stereo stay. In
 *                     MPEG-1 they are always sent, with 7 in the bands below the bound that carry no value:
 *                     their bits are set aside before any pair of the frame is coded.
 * @param pScfsi       [nch][4] selection flags, honoured in granule 1.
 * @param pCount1Len   [granules][nch]: lines of the count1 region, out.
 * @param pHufSize     [granules][nch]: Huffman bits with stuffing, out; the Huffman encoder's last argument.
 * @param pPsyOut      The model's results; the used ratios are clamped in place.
 * @param pPsyState    Reads the next block-type decisions.
 * @param meanBits     The frame's main-data bits, 0 .. 65535.
 * @param pIsSfbBound  [granules][3], as joint stereo left them.
 * @param pWork        1152 words of scratch.
 * @return StatusNullPointer; StatusMp3BadFrameHeader for samplingFreq above 2 or id above 1; StatusBadArgument for
 *         a meanBits outside 0 .. 65535; StatusMp3BadSideInfo at a pair with a mixed block or with a block type
 *         other than 0 without window switching, after the pairs before it are complete and without touching the
 *         reservoir.
 */
KOLAC_API Status kolsQuantize_MP3_32s_I(int32_t* pSrcDstXr, int8_t* pScaleFactor, const int32_t* pScfsi,
                                        int32_t* pCount1Len, int32_t* pHufSize, const FrameHeader_MP3* pFH,
                                        SideInfo_MP3* pSI, PsychoacousticOutput_MP3* pPsyOut,
                                        const PsychoacousticState_MP3* pPsyState, BitReservoir_MP3* pRes, int meanBits,
                                        const int32_t* pIsSfbBound, int32_t* pWork);

/**
 * Writes the Huffman part of one granule and channel at a bit position, then stuffing bits (ones) up to hufSize.
 *
 * @param pSrcIx     576 quantized values in stream order.
 * @param pSI        Reads big_values, window_switching_flag, block_type, table_select, the region counts and
 *                   count1table_select.
 * @param pFH        Reads id, layer and samplingFreq.
 * @param count1Len  Values of the count1 region, a multiple of 4, from index 2 * big_values.
 * @param hufSize    The bits that the Huffman part must take.
 * @return StatusNullPointer; StatusBadArgument for *pOffset above 7 or more than 576 values;
 *         StatusMp3BadSideInfo for big_values, region counts or count1table_select out of range;
 *         StatusMp3BadFrameHeader for id other than 1, layer other than 1 or samplingFreq above 2;
 *         StatusCodedDataOutOfRange for a value that its table cannot code, before anything is written;
 *         StatusMp3BadSideInfo for a table above 31, after the regions before it.
 */
KOLAC_API Status kolsHuffmanEncode_MP3_32s1u(const int32_t* pSrcIx, uint8_t** ppBitStream, int* pOffset,
                                             const FrameHeader_MP3* pFH, const SideInfo_MP3* pSI, int count1Len,
                                             int hufSize);

#ifdef __cplusplus
}
#endif

#endif
