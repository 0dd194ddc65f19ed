/*
 * kolAC: AAC coding tools. See types.h for the rules that all functions share.
 *
 * The parsers read the raw syntax of ISO/IEC 13818-7 and 14496-3 and take no length: they read as many bits as
 * the stream says. A caller that decodes untrusted data places each frame in a buffer followed by at least
 * KOLAC_AAC_PADDING readable bytes (zeros will do), and compares the position with the frame's end after each
 * call. Every reader also loads up to three bytes beyond the last bit that it consumes.
 *
 * Spectra are int32 lines with three fractional bits (the real value times 8) once inverse-quantized. An
 * eight-short spectrum leaves noiseless decoding in grouped-interleaved order (groups one after another; within
 * a group band by band, each band's lines window after window); kolsDeinterleaveSpectrum_AAC_32s turns it into
 * window order (window w at 128 * w), which noise substitution, TNS and the inverse MDCT expect.
 *
 * Window sequences: 0 only-long, 1 long-start, 2 eight-short, 3 long-stop. Window shapes: 0 sine, 1 KBD.
 * Per-band arrays (code books, scale factors, noise seeds) hold group g's bands at g * maxSfb + sfb.
 * Sampling-frequency indices run 0 (96 kHz) to 11 (8 kHz).
 */
#ifndef KOLAC_AAC_H
#define KOLAC_AAC_H

#include "kolac/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/**
 * The most bytes that one parser call can read from its starting byte on: 4929 for an ADIF header with sixteen full
 * program config elements (an individual channel stream takes at most 4017, a data stream element 514), plus the
 * reader's three bytes of look-ahead. A frame followed by this many readable bytes keeps every call of its
 * elements inside the buffer, as long as the caller starts no call beyond the frame's end.
 */
#define KOLAC_AAC_PADDING 4932

/** The statuses of the AAC tools. */
enum {
    StatusBadStep = -14,                  /**< A reset step below 1. */
    StatusAacBadChannelStep = -134,       /**< An output channel step other than 1 and 2. */
    StatusAacBadWindowShape = -135,       /**< A window shape other than 0 and 1. */
    StatusAacBadObjectType = -136,        /**< An audio object type above 16. */
    StatusAacBadScaleFlag = -137,         /**< A scalable-layer flag other than 0 and 1. */
    StatusAacBadDiffControlFlag = -138,   /**< A diff-control flag other than 0 and 1. */
    StatusAacBadMsFlag = -139,            /**< An M/S flag other than 0 and 1. */
    StatusAacBadToolFlag = -140,          /**< A tool or mode flag other than 0 and 1. */
    StatusAacBadChannelCount = -141,      /**< A channel count other than 1 and 2. */
    StatusAacBadMsMask = -142,            /**< An M/S mask other than 1 and 2. */
    StatusAacBadCommonWindow = -143,      /**< A common-window flag other than 0 and 1. */
    StatusAacBadWindowSequence = -144,    /**< A window sequence above 3. */
    StatusAacBadGroupCount = -145,        /**< Window groups that do not fit the frame's windows. */
    StatusAacBadWindowLength = -146,      /**< A window length other than 1024 and 128. */
    StatusAacBadSamplingIndex = -147,     /**< A sampling-frequency index above 11. */
    StatusAacBadBitOffset = -149,         /**< A bit offset outside 0..7. */
    StatusAacBadTnsMode = -151,           /**< A TNS encoder mode other than 1. */
    StatusAacBadTnsDirection = -152,      /**< A TNS direction other than 0 and 1. */
    StatusAacBadTnsCoef = -153,           /**< A TNS coefficient index outside -8..7. */
    StatusAacBadTnsCoefResolution = -154, /**< A TNS coefficient resolution other than 3 and 4. */
    StatusAacBadTnsOrder = -155,          /**< A TNS order above 12 (7 for short windows), or negative. */
    StatusAacBadTnsLength = -156,         /**< A TNS filter longer than the window's bands. */
    StatusAacBadTnsFilterCount = -157,    /**< More TNS filters than a window allows. */
    StatusAacBadSectionLength = -158,     /**< Sections that do not end at max_sfb. */
    StatusAacGainControlPresent = -159,   /**< The stream uses gain control, which the tools do not decode. */
    StatusAacBadPulseData = -160,         /**< Pulse data in a short frame, or pulses beyond the spectrum. */
    StatusAacBadPrediction = -161,        /**< A predictor band limit out of range. */
    StatusAacBadMaxSfb = -162,            /**< A band limit above the bands of the window. */
    StatusAacBadQuantValue = -163,        /**< A quantized magnitude above 8191. */
    StatusAacBadScaleFactor = -164,       /**< A scale factor or noise energy outside 0..255. */
    StatusAacBadCodebook = -166,          /**< A reserved or, in the LC form, unsupported code book. */
    StatusAacBadPceCount = -167,          /**< More program config elements than the caller's array holds. */
    StatusAacMainHeaderModeSet = -9999    /**< The scalable main header was parsed in full with its mode flag set. */
};

/* ---- Records. The caller owns them; fields are int32 unless shown otherwise. */

/** The fixed and variable ADTS header, as read. */
typedef struct ADTSFrameHeader_AAC {
    int32_t id;
    int32_t layer;
    int32_t protectionAbsent;
    int32_t profile; /**< The object type minus 1. */
    int32_t samplingFrequencyIndex;
    int32_t privateBit;
    int32_t channelConfiguration;
    int32_t originalCopy;
    int32_t home;
    int32_t reserved; /**< Never written. */
    int32_t copyrightIdentificationBit;
    int32_t copyrightIdentificationStart;
    int32_t frameLength; /**< Bytes, header included. */
    int32_t adtsBufferFullness;
    int32_t numRawDataBlocksInFrame; /**< The coded value plus 1. */
    int32_t crcCheck;                /**< Read, not verified; left unchanged without a CRC word. */
} ADTSFrameHeader_AAC;

/** A program_config_element. Only the first count entries of each array are written. */
typedef struct PrgCfgElt_AAC {
    int32_t elementInstanceTag;
    int32_t objectType;
    int32_t samplingFrequencyIndex;
    int32_t numFrontChannelElements;
    int32_t numSideChannelElements;
    int32_t numBackChannelElements;
    int32_t numLfeChannelElements;
    int32_t numAssocDataElements;
    int32_t numValidCcElements;
    int32_t monoMixdownPresent;
    int32_t monoMixdownElementNumber; /**< 0 when absent. */
    int32_t stereoMixdownPresent;
    int32_t stereoMixdownElementNumber; /**< 0 when absent. */
    int32_t matrixMixdownIdxPresent;
    int32_t matrixMixdownIdx;     /**< 0 when absent. */
    int32_t pseudoSurroundEnable; /**< 0 when absent. */
    int32_t frontElementIsCpe[16];
    int32_t frontElementTagSelect[16];
    int32_t sideElementIsCpe[16];
    int32_t sideElementTagSelect[16];
    int32_t backElementIsCpe[16];
    int32_t backElementTagSelect[16];
    int32_t lfeElementTagSelect[4];
    int32_t assocDataElementTagSelect[8];
    int32_t ccElementIsIndSw[16];
    int32_t validCcElementTagSelect[16];
    int32_t commentFieldBytes;
    uint8_t commentFieldData[256];
} PrgCfgElt_AAC;

/** The ADIF header, as read. */
typedef struct ADIFHeader_AAC {
    int32_t adifId;
    int32_t copyrightIdPresent;
    int32_t originalCopy;
    int32_t home;
    int32_t bitstreamType; /**< 0 constant rate, 1 variable. */
    int32_t bitrate;
    int32_t numProgramConfigElements; /**< The coded value plus 1. */
    int32_t adifBufferFullness[16];   /**< Written only for a constant rate. */
    uint8_t copyrightId[9];           /**< Written only when copyrightIdPresent is 1. */
} ADIFHeader_AAC;

/** One channel's ics_info. */
typedef struct IcsInfo_AAC {
    int32_t icsReservedBit;
    int32_t windowSequence;
    int32_t windowShape;
    int32_t maxSfb;
    int32_t scaleFactorGrouping; /**< Eight-short only; left unchanged otherwise. */
    int32_t predictorDataPresent;
    int32_t predictorReset;
    int32_t predictorResetGroupNumber; /**< Written only when predictorReset is 1. */
    uint8_t predictionUsed[44];        /**< Below the caller's predictor band limit. */
    int32_t numWindowGroups;
    int32_t windowGroupLength[8]; /**< Slots from numWindowGroups on are left unchanged. */
} IcsInfo_AAC;

/** The M/S flags of a channel pair: one row of 60 bands per window group. */
typedef struct MsUsed_AAC {
    uint8_t msUsed[8][60];
} MsUsed_AAC;

typedef struct ChanPairElt_AAC {
    int32_t commonWindow;
    int32_t msMaskPresent;
    MsUsed_AAC msUsed;
} ChanPairElt_AAC;

/** tns_data of one channel: the filters of all windows one after another. */
typedef struct TnsSideInfo_AAC {
    int32_t tnsDataPresent;
    int32_t nFilt[8];     /**< Per window. */
    int32_t coefRes[8];   /**< Per window, 3 or 4; left unchanged where nFilt is 0. */
    int32_t length[8];    /**< Per filter. */
    int32_t order[8];     /**< Per filter. */
    int32_t direction[8]; /**< One per filter of order above 0. */
    int32_t reserved[8];
    int8_t coef[60]; /**< Coefficient indices, order values per filter of order above 0. */
} TnsSideInfo_AAC;

/** ltp_data of one channel. */
typedef struct LtpSideInfo_AAC {
    int32_t ltpDataPresent;
    int32_t ltpLag;
    int16_t ltpCoef;     /**< Q14. */
    int16_t ltpCoefHigh; /**< Not written. */
    /** Long sequences: entry 0 repeats ltpDataPresent and entry 1 + sfb is band sfb's flag (0 from
        min(max_sfb, 40) on), so that the array serves as the prediction flags of the noise and LTP tools. */
    int32_t longUsed[41];
    int32_t reserved[20];
    int32_t shortUsed[8];
    int32_t shortLagPresent[8];
    int32_t shortLag[8]; /**< The lag of each used short window. */
} LtpSideInfo_AAC;

/** The scalable core layer's common header, and the LTP side information of the MPEG-4 ics_info. */
typedef struct MainHeader_AAC {
    int32_t windowSequence;
    int32_t windowShape;
    int32_t maxSfb;
    int32_t scaleFactorGrouping;
    int32_t numWindowGroups;
    int32_t windowGroupLength[8];
    int32_t msMaskPresent;
    MsUsed_AAC* pMsUsed; /**< The caller's flags; set it before a call that reads or writes them. */
    TnsSideInfo_AAC tns[2];
    LtpSideInfo_AAC ltp[2];
} MainHeader_AAC;

/** A scalable extension layer's header. */
typedef struct ExtensionHeader_AAC {
    int32_t msMaskPresent;
    int32_t maxSfb;
    MsUsed_AAC* pMsUsed; /**< The caller's flags (rows 0..3); set it before a call that reads them. */
    TnsSideInfo_AAC tns[2];
    int32_t diffControl[2][51];
} ExtensionHeader_AAC;

/** Section data of one channel: sections of all window groups one after another. */
typedef struct SectionData_AAC {
    uint8_t sectCb[120];
    uint8_t sectEnd[120]; /**< The band after each section. */
    int32_t numSec[8];    /**< Sections per window group. */
} SectionData_AAC;

/** One channel's decoding record: "in" fields are the caller's, "out" fields the noiseless decoder's. */
typedef struct ChanInfo_AAC {
    int32_t reserved0[2];           /**< The caller's. */
    int32_t samplingFrequencyIndex; /**< In. */
    int32_t predSfbMax;             /**< In: the Main-profile predictor band limit, 0 otherwise. */
    int32_t reserved4;              /**< The caller's. */
    int32_t winLen;                 /**< Out: 1024 or 128. */
    int32_t numWindows;             /**< Out: 1 or 8. */
    int32_t numSwb;                 /**< Out: the bands of that window length. */
    int32_t globalGain;             /**< Out. */
    int32_t pulseDataPresent;       /**< Out. */
    int32_t tnsDataPresent;         /**< Out. */
    int32_t gainControlDataPresent; /**< Out. */
    IcsInfo_AAC* pIcsInfo;          /**< In: the channel's ics_info. */
    int32_t reserved13;             /**< The caller's. */
    SectionData_AAC sectionData;    /**< Out. */
    int32_t tnsNumFilt[8];          /**< Out, as in TnsSideInfo_AAC; the coefficients go to the caller's array. */
    int32_t tnsCoefRes[8];
    int32_t tnsLength[8];
    int32_t tnsOrder[8];
    int32_t tnsDirection[8];
} ChanInfo_AAC;

/** The history of long-term prediction: 3072 time samples, the last two frames and the pending overlap. */
typedef int32_t LtpBuffer_AAC[3072];

/** The Main-profile predictors of one channel: built by kolsFDPInit_32f or kolsFDPInitAlloc_32f. */
typedef struct FDPState_32f FDPState_32f;

/* ---- Headers and auxiliary elements. Parsers that take *pOffset return StatusAacBadBitOffset outside 0..7. */

/**
 * Reads an ADTS header: 7 bytes, or 9 with the CRC word. The syncword is skipped unchecked; no field is judged.
 *
 * @param ppBitStream  The header's first byte; advanced past it.
 * @return StatusNullPointer (nothing written); StatusOk.
 */
KOLAC_API Status kolsUnpackADTSFrameHeader_AAC(uint8_t** ppBitStream, ADTSFrameHeader_AAC* pHdr);

/**
 * Reads an ADIF header with its program config elements.
 *
 * @param ppBitStream  The header's first byte (byte-aligned); advanced past the last element.
 * @param pPce         pceMax records.
 * @param pceMax       1..16.
 * @return StatusNullPointer; StatusAacBadPceCount for pceMax, or when the stream holds more elements than pceMax
 *         (the header fields are then written); StatusOk.
 */
KOLAC_API Status kolsUnpackADIFHeader_AAC(uint8_t** ppBitStream, ADIFHeader_AAC* pHdr, PrgCfgElt_AAC* pPce, int pceMax);

/** Reads a program_config_element after its element id; the comment field is byte-aligned. */
KOLAC_API Status kolsDecodePrgCfgElt_AAC(uint8_t** ppBitStream, int* pOffset, PrgCfgElt_AAC* pPce);

/**
 * Reads a data_stream_element after its element id.
 *
 * @param pData  Room for 510 bytes; receives *pDataCount of them.
 */
KOLAC_API Status kolsDecodeDatStrElt_AAC(uint8_t** ppBitStream, int* pOffset, int* pInstanceTag, int* pDataCount,
                                         uint8_t* pData);

/**
 * Reads a fill_element after its element id; the payload is delivered uninterpreted.
 *
 * @param pFillData  Room for 269 bytes; receives *pFillCount of them.
 */
KOLAC_API Status kolsDecodeFillElt_AAC(uint8_t** ppBitStream, int* pOffset, int* pFillCount, uint8_t* pFillData);

/* ---- Channel pair element and scalable headers */

/**
 * Reads the start of a channel_pair_element: common_window and, when it is 1, the shared ics_info and the M/S
 * mask. With common_window 0 only that bit is read.
 *
 * @param predSfbMax  The Main-profile predictor band limit, 0..41 (0 for other profiles).
 * @return StatusNullPointer; StatusAacBadBitOffset; StatusAacBadPrediction; StatusAacBadMaxSfb for a long-window
 *         max_sfb above 51; StatusOk. ms_used rows are written only for ms_mask_present 1.
 */
KOLAC_API Status kolsDecodeChanPairElt_AAC(uint8_t** ppBitStream, int* pOffset, IcsInfo_AAC* pIcsInfo,
                                           ChanPairElt_AAC* pChanPairElt, int predSfbMax);

/**
 * kolsDecodeChanPairElt_AAC in the MPEG-4 form: for object types other than 1 (Main) the ics_info carries LTP
 * side information, written into pLtpOwner for both channels.
 *
 * @param predSfbMax  0..51; for Main it must also be at most 41 (StatusAacBadPrediction).
 * @return StatusNullPointer; StatusAacBadBitOffset; StatusAacBadMaxSfb; StatusAacBadPrediction; StatusOk.
 */
KOLAC_API Status kolsDecodeChanPairElt_MP4_AAC(uint8_t** ppBitStream, int* pOffset, IcsInfo_AAC* pIcsInfo,
                                               ChanPairElt_AAC* pChanPairElt, MainHeader_AAC* pLtpOwner, int predSfbMax,
                                               int audioObjectType);

/**
 * Reads the scalable core layer's header: window, groups, the M/S mask of a pair and each channel's TNS and LTP.
 *
 * @param pHdr          Its pMsUsed must be valid when channelCount is 2.
 * @param channelCount  1 or 2.
 * @param modeFlag      0 or 1.
 * @return StatusNullPointer; StatusAacBadBitOffset; StatusAacBadChannelCount; StatusAacBadToolFlag;
 *         StatusNullPointer for a null pMsUsed with two channels; StatusAacBadMaxSfb above 60; StatusAacBadTnsOrder;
 * StatusAacMainHeaderModeSet when modeFlag is 1 (everything parsed); StatusOk.
 */
KOLAC_API Status kolsDecodeMainHeader_AAC(uint8_t** ppBitStream, int* pOffset, MainHeader_AAC* pHdr, int channelCount,
                                          int modeFlag);

/**
 * Reads a scalable extension layer's header.
 *
 * @param tnsFlag, msFlag, diffControlFlag  0 or 1 each.
 * @param sfbStart, sfbEnd                  0..51.
 * @param winSequence                       0..3.
 * @return StatusNullPointer (also for a null pMsUsed where flags are read); StatusAacBadBitOffset;
 *         StatusAacBadToolFlag; StatusAacBadMsFlag; StatusAacBadDiffControlFlag; StatusAacBadMaxSfb (also for a
 *         coded max_sfb above 60); StatusAacBadWindowSequence; StatusAacBadTnsOrder; StatusOk.
 *         Diff-control bits are read for bands without M/S: after ms_mask_present 2 there are none, after 0 or 3
 *         every band reads one, whatever the rows held.
 */
KOLAC_API Status kolsDecodeExtensionHeader_AAC(uint8_t** ppBitStream, int* pOffset, ExtensionHeader_AAC* pHdr,
                                               int tnsFlag, int msFlag, int diffControlFlag, int sfbStart, int sfbEnd,
                                               int winSequence);

/* ---- Noiseless decoding */

/**
 * Decodes one individual_channel_stream of the LC form up to the quantized spectrum: global gain, ics_info
 * (unless commonWin is 1), sections, scale factors, pulses, TNS data and the Huffman-coded lines.
 *
 * @param pChanInfo     In: samplingFrequencyIndex, predSfbMax (must be 0), pIcsInfo. Out: the rest.
 * @param pScaleFactor  Receives one value per band and group.
 * @param pSpectrum     Receives 1024 quantized lines (grouped-interleaved for eight-short).
 * @param pSfbCb        Receives one code book per band and group.
 * @param pTnsCoef      Receives up to 60 TNS coefficient indices.
 * @return StatusNullPointer; StatusAacBadBitOffset; StatusAacBadCommonWindow; StatusAacBadSamplingIndex;
 *         StatusAacBadPrediction; then the stream's errors: StatusAacBadMaxSfb, StatusAacBadSectionLength,
 *         StatusAacBadCodebook (also for noise bands), StatusAacBadScaleFactor, StatusAacBadPulseData,
 *         StatusAacBadTnsOrder, StatusAacGainControlPresent, StatusCodedDataOutOfRange, StatusAacBadQuantValue,
 *         StatusAacBadGroupCount; StatusOk. Without TNS data all eight tnsNumFilt entries are cleared.
 */
KOLAC_API Status kolsNoiselessDecoder_LC_AAC(uint8_t** ppBitStream, int* pOffset, int commonWin,
                                             ChanInfo_AAC* pChanInfo, int16_t* pScaleFactor, int32_t* pSpectrum,
                                             uint8_t* pSfbCb, int8_t* pTnsCoef);

/**
 * The MPEG-4 form of kolsNoiselessDecoder_LC_AAC: noise bands, Main prediction or LTP side information (into
 * pHdr) in ics_info, and the scalable layers' reduced syntax.
 *
 * @param scaleFlag  0: ics_info from the stream (unless commonWin) or pChanInfo->pIcsInfo, which must be valid;
 *                   1: window, band limit and groups from winSequence, maxSfb and pHdr; no pulses, TNS or gain
 *                   control are read.
 * @return StatusNullPointer; StatusAacBadBitOffset; StatusAacBadCommonWindow; StatusAacBadWindowSequence;
 *         StatusAacBadScaleFlag; StatusAacBadObjectType; StatusAacBadMaxSfb; StatusAacBadSamplingIndex;
 *         StatusNullPointer for a null pIcsInfo with scaleFlag 0; then, before section data, StatusAacBadMaxSfb for
 *         an eight-short max_sfb above 15 and StatusAacBadGroupCount for groups that do not add up to the windows;
 *         then the stream's errors as for the LC form; StatusOk.
 */
KOLAC_API Status kolsNoiselessDecode_AAC(uint8_t** ppBitStream, int* pOffset, MainHeader_AAC* pHdr,
                                         int16_t* pScaleFactor, int32_t* pSpectrum, uint8_t* pSfbCb, int8_t* pTnsCoef,
                                         ChanInfo_AAC* pChanInfo, int winSequence, int maxSfb, int commonWin,
                                         int scaleFlag, int audioObjectType);

/* ---- Spectrum tools */

/**
 * Inverse quantization, in place: each line x of a band with a spectral code book becomes
 * sign(x) |x|^(4/3) 2^((sf - 100) / 4) times 8, saturated to +-2147483647. Bands of code books 0, 13, 14 and 15
 * and lines above the last band are left as they are.
 *
 * @param numWinGroup    1 for winLen 1024; 1..8 for 128, with lengths of at least 1 adding up to at most 8.
 * @param maxSfb         0..51, and at most the bands of the window.
 * @return StatusNullPointer; StatusAacBadWindowLength; StatusAacBadGroupCount; StatusAacBadMaxSfb;
 *         StatusAacBadSamplingIndex; StatusAacBadMaxSfb; StatusAacBadGroupCount for a length below 1 or lengths
 *         adding up to more than the windows; StatusAacBadQuantValue for a magnitude above 8191 (earlier bands are
 *         converted); StatusOk.
 */
KOLAC_API Status kolsQuantInv_AAC_32s_I(int32_t* pSrcDstSpectrum, const int16_t* pScaleFactor, int numWinGroup,
                                        const int* pWinGroupLen, int maxSfb, const uint8_t* pSfbCb, int sfIndex,
                                        int winLen);

/**
 * M/S reconstruction of a pair, in place (L' = L + R, R' = L - R, wrapping), on bands marked in the mask or on
 * all bands for msMask 2; noise bands are skipped. For msMask 1 a marked intensity band has its code book
 * switched between 14 and 15 instead. Runs before kolsDecodeIsStereo_AAC_32s, on grouped-interleaved spectra.
 *
 * @return StatusNullPointer; StatusAacBadWindowLength; StatusAacBadGroupCount; StatusAacBadMaxSfb;
 *         StatusAacBadSamplingIndex; StatusAacBadMsMask; StatusAacBadMaxSfb; StatusAacBadGroupCount for a length
 *         below 1 or lengths adding up to more than the windows; StatusOk.
 */
KOLAC_API Status kolsDecodeMsStereo_AAC_32s_I(int32_t* pSrcDstL, int32_t* pSrcDstR, int msMask, const uint8_t* pMsUsed,
                                              uint8_t* pSfbCb, int numWinGroup, const int* pWinGroupLen, int maxSfb,
                                              int sfIndex, int winLen);

/**
 * Intensity stereo: builds the right channel's bands of code books 14 and 15 from the left channel,
 * R = +-L 2^(-pos/4), computed in 64 bits and saturated. Other bands of pDstR are not written.
 *
 * @param pScaleFactor, pSfbCb  The right channel's intensity positions and code books.
 * @return As kolsDecodeMsStereo_AAC_32s_I, without the mask check.
 */
KOLAC_API Status kolsDecodeIsStereo_AAC_32s(const int32_t* pSrcL, int32_t* pDstR, const int16_t* pScaleFactor,
                                            const uint8_t* pSfbCb, int numWinGroup, const int* pWinGroupLen, int maxSfb,
                                            int sfIndex, int winLen);

/**
 * Rewrites an eight-short spectrum from grouped-interleaved order into window order, clearing each window's
 * lines above the last band. pSrc and pDst must not overlap.
 *
 * @param winLen  128.
 * @return StatusNullPointer; StatusAacBadWindowLength; StatusAacBadGroupCount; StatusAacBadMaxSfb;
 *         StatusAacBadSamplingIndex; StatusAacBadMaxSfb; StatusAacBadGroupCount for a length below 1 or lengths
 *         adding up to more than 8; StatusOk. Windows beyond the groups are not written.
 */
KOLAC_API Status kolsDeinterleaveSpectrum_AAC_32s(const int32_t* pSrc, int32_t* pDst, int numWinGroup,
                                                  const int* pWinGroupLen, int maxSfb, int sfIndex, int winLen);

/**
 * Noise substitution on one channel, in window order: fills each band of code book 13 with noise of the band's
 * energy from the running seed. With one window group the band's prediction flag is cleared.
 *
 * @param pPredFlags    41 entries: entry 1 + sfb is band sfb's prediction or LTP flag (LtpSideInfo_AAC.longUsed);
 *                      bands from 40 on have none.
 * @param pNoiseEnergy  The scale-factor array: the noise energy of each noise band, signed. Beyond 83 the
 *                      gain keeps rising in quarter steps and lines saturate at +-2147483647, keeping their sign.
 * @param pRandomSeed   The caller's running seed, advanced by one step per line.
 * @return StatusNullPointer; StatusAacBadMaxSfb; StatusAacBadGroupCount; StatusAacBadSamplingIndex;
 *         StatusAacBadWindowLength; StatusAacBadMaxSfb; StatusAacBadGroupCount for a length below 1 or lengths
 *         adding up to more than the windows; StatusOk.
 */
KOLAC_API Status kolsDecodePNS_AAC_32s(int32_t* pSpec, int* pPredFlags, const uint8_t* pSfbCb,
                                       const int16_t* pNoiseEnergy, int maxSfb, int numWinGroup,
                                       const int* pWinGroupLen, int sfIndex, int winLen, uint32_t* pRandomSeed);

/**
 * kolsDecodePNS_AAC_32s for one channel of a pair. Channel 0 stores in pSeedStore the seed of each noise band
 * and window group; channel 1 repeats channel 0's noise on bands with the M/S flag set, window for window, and
 * otherwise draws from the running seed.
 *
 * @param channel     0 or 1. Both channels go band by band, the windows of a group inside.
 * @param pMsUsed     MsUsed_AAC rows. Clear the flag of a band that is noise in one channel only.
 * @param pSeedStore  One entry per band and group.
 * @return As kolsDecodePNS_AAC_32s, with StatusNullPointer also for pMsUsed and pSeedStore.
 */
KOLAC_API Status kolsDecodeMsPNS_AAC_32s(int32_t* pSpec, int* pPredFlags, const uint8_t* pSfbCb,
                                         const int16_t* pNoiseEnergy, int maxSfb, int numWinGroup,
                                         const int* pWinGroupLen, int sfIndex, int winLen, uint32_t* pRandomSeed,
                                         int channel, const uint8_t* pMsUsed, uint32_t* pSeedStore);

/* ---- Transforms. Window sequences: 0 only-long, 1 long-start, 2 eight-short, 3 long-stop; window shapes: 0
 * sine, 1 Kaiser-Bessel-derived. A frame is 1024 samples; each transform reads the shapes of both its halves. */

/**
 * The forward MDCT of a block of 2048 samples (the previous and the current half frame) into 1024 coefficients,
 * X[k] = 2 sum of z[i] cos(2 pi / N (i + N/4 + 1/2) (k + 1/2)) with z the windowed block. An eight-short call
 * transforms samples 0..255 alone into 128 coefficients and leaves pDst[128..] untouched.
 *
 * @param pSrc       2048 samples. Nothing is scaled: within +-2^17 every block keeps inside the transform's
 *                   headroom, and noise-like blocks do up to about +-2^20; beyond it results wrap.
 * @param pReserved  Any non-null pointer; not read.
 * @param pWork      2048 int32 of scratch.
 * @return StatusNullPointer; StatusAacBadWindowSequence above 3; StatusAacBadWindowShape; StatusOk.
 */
KOLAC_API Status kolsMDCTFwd_AAC_32s(const int32_t* pSrc, int32_t* pDst, const void* pReserved, int winSequence,
                                     int winShape, int prevWinShape, int32_t* pWork);

/**
 * The forward MDCT in place, its coefficients divided by 2N (4096; 512 for eight-short) and kept in range by a
 * block exponent, so that any input will do. The coefficients replace pSrcDst[0..1023] (eight-short: [0..127]);
 * the rest holds the windowed input.
 *
 * @param len  2048.
 * @return StatusNullPointer; StatusAacBadWindowSequence; StatusAacBadWindowShape; StatusBadSize; StatusOk.
 */
KOLAC_API Status kolsMDCTFwd_AAC_32s_I(int32_t* pSrcDst, int winSequence, int winShape, int prevWinShape, int len);

/**
 * The inverse MDCT of one frame with windowing and overlap-add, to 16-bit PCM: output i is (frame sample i +
 * pOverlap[i] + 4) >> 3, saturated, and pOverlap receives the frame's second half.
 *
 * @param pSrc         1024 coefficients in Q3 (eight-short: window w at 128 w, de-interleaved); overwritten.
 * @param pDst         1024 samples at pDst[i channelStep]; channelStep 2 leaves the other channel's alone.
 * @param pOverlap     1024 int32 that carry the overlap from frame to frame; zero before the first frame.
 * @param channelStep  1, or 2 for interleaved stereo.
 * @return StatusNullPointer; StatusAacBadWindowSequence; StatusAacBadWindowShape; StatusAacBadChannelStep;
 *         StatusOk.
 */
KOLAC_API Status kolsMDCTInv_AAC_32s16s(int32_t* pSrc, int16_t* pDst, int32_t* pOverlap, int winSequence, int winShape,
                                        int prevWinShape, int channelStep);

/**
 * The inverse MDCT in 32 bits, in place, with windowing and overlap-add: after kolsMDCTFwd_AAC_32s_I it gives back
 * the signal divided by 128. On a decoder's Q3 spectrum it gives 256 times the PCM of kolsMDCTInv_AAC_32s16s for
 * long frames and 32 times for eight-short ones. There is no headroom control: results beyond 32 bits wrap.
 *
 * @param pSrcDst   1024 coefficients in; 1024 samples out.
 * @param pOverlap  1024 int32, as for kolsMDCTInv_AAC_32s16s.
 * @param len       1024.
 * @return StatusNullPointer; StatusAacBadWindowSequence; StatusAacBadWindowShape; StatusBadSize; StatusOk.
 */
KOLAC_API Status kolsMDCTInv_AAC_32s_I(int32_t* pSrcDst, int32_t* pOverlap, int winSequence, int winShape,
                                       int prevWinShape, int len);

/* ---- Main-profile prediction: one second-order lattice predictor per spectral line, in single precision.
 * Encoder and decoder stay bit-identical. The state lies at the start of the caller's block, which needs no
 * alignment beyond that of a float. Band offsets are the first line of each band and, after the last band, its
 * end; lines outside the state are skipped. */

/**
 * @param len    Lines, 1 or more.
 * @param pSize  Receives 6 x (4 len rounded up to a multiple of 64) + 128 bytes.
 * @return StatusNullPointer; StatusBadSize for a len below 1 or one whose size does not fit an int; StatusOk.
 */
KOLAC_API Status kolsFDPGetSize_32f(int len, int* pSize);

/**
 * Builds a state of len lines in pMem, all of them reset, and stores pMem in *ppState.
 *
 * @return StatusNullPointer; StatusBadSize as for kolsFDPGetSize_32f; StatusOk.
 */
KOLAC_API Status kolsFDPInit_32f(FDPState_32f** ppState, int len, uint8_t* pMem);

/**
 * kolsFDPInit_32f in a block from the companion library; kolsFDPFree_32f releases it.
 *
 * @return StatusBadSize; StatusNoMemory; StatusNullPointer (the block is released again); StatusOk.
 */
KOLAC_API Status kolsFDPInitAlloc_32f(FDPState_32f** ppState, int len);

/**
 * Marks the state as freed, and releases its block if kolsFDPInitAlloc_32f allocated it.
 *
 * @return StatusNullPointer; StatusWrongState (also for a second call); StatusOk.
 */
KOLAC_API Status kolsFDPFree_32f(FDPState_32f* pState);

/** Resets every predictor. @return StatusNullPointer; StatusWrongState; StatusOk. */
KOLAC_API Status kolsFDPReset_32f(FDPState_32f* pState);

/**
 * Resets the predictors of lines firstLine, firstLine + step, ... (a reset group g of the standard is firstLine
 * g - 1 with step 30).
 *
 * @return StatusNullPointer; StatusBadSize for a negative firstLine; StatusBadStep for a step below 1;
 *         StatusWrongState; StatusOk.
 */
KOLAC_API Status kolsFDPResetGroup_32f(int firstLine, int step, FDPState_32f* pState);

/**
 * Resets the predictors of the bands whose flag is not 0.
 *
 * @param pBandOffset  nBands + 1 entries.
 * @return StatusNullPointer; StatusBadSize for nBands below 1; StatusWrongState; StatusOk.
 */
KOLAC_API Status kolsFDPResetSfb_32f(const int32_t* pBandOffset, int nBands, const uint8_t* pResetFlag,
                                     FDPState_32f* pState);

/**
 * The encoder's side: pDst = pSrc minus each line's prediction, for all the state's lines, and every predictor
 * updated with pSrc.
 *
 * @return StatusNullPointer; StatusWrongState; StatusMisalignedData (after the work) when pSrc or pDst is off a
 *         16-byte boundary; StatusOk.
 */
KOLAC_API Status kolsFDPFwd_32f(const float* pSrc, float* pDst, FDPState_32f* pState);

/**
 * The decoder's side, in place: each line of a band whose prediction_used flag is set gets its prediction added,
 * and every line of bands 0 .. nBands - 1 updates its predictor with the result.
 *
 * @param pSrcDst  The dequantized spectrum as floats, in the units of the decoder's choice.
 * @param pBandOffset  nBands + 1 entries.
 * @return StatusNullPointer; StatusBadSize for nBands below 1; StatusWrongState; StatusMisalignedData (after the
 *         work); StatusOk.
 */
KOLAC_API Status kolsFDPInv_32f_I(float* pSrcDst, const int32_t* pBandOffset, int nBands,
                                  const uint8_t* pPredictionUsed, FDPState_32f* pState);

/* ---- Temporal noise shaping */

/**
 * Undoes temporal noise shaping on one channel's spectrum, in place: the all-pole filter of each TNS filter over
 * its bands, up to min(maxSfb, the TNS band limit of the sampling index).
 *
 * @param pSrcDst     1024 lines in Q3, in window order (de-interleave short frames first: window w at 128 w).
 * @param pNumFilt    Filters per window (8 windows for winLen 128, else 1): at most 1 for short windows, 3 for long.
 * @param pLength     Per filter, of all windows one after another: its bands, counted down from the top.
 * @param pOrder      Per filter: 0..7 for short windows, 0..12 for long ones.
 * @param pCoefRes    Per window: 3 or 4 where a filter of order above 0 uses it.
 * @param pCoef       The coefficient indices (-8..7), order values per filter of order above 0.
 * @param pDirection  One per filter of order above 0: 0 upward, 1 downward.
 * @param reserved    Not read.
 * @param sfIndex     Sampling-frequency index 0..11.
 * @param winLen      1024 or 128.
 * These are the arrays of TnsSideInfo_AAC, or those of ChanInfo_AAC with the caller's coefficients.
 * @return StatusNullPointer; StatusAacBadWindowLength; StatusAacBadSamplingIndex; StatusAacBadMaxSfb above 51 or
 *         above the bands of the window; then, while filtering, StatusAacBadTnsFilterCount, StatusAacBadTnsLength,
 *         StatusAacBadTnsOrder (orders above 12 are refused), StatusAacBadTnsCoefResolution, StatusAacBadTnsCoef,
 *         StatusAacBadTnsDirection; StatusOk. After an error the windows and filters before the faulty entry are
 *         already filtered.
 */
KOLAC_API Status kolsDecodeTNS_AAC_32s_I(int32_t* pSrcDst, const int* pNumFilt, const int* pLength, const int* pOrder,
                                         const int* pCoefRes, const int8_t* pCoef, const int* pDirection, int maxSfb,
                                         int reserved, int sfIndex, int winLen);

/**
 * Applies temporal noise shaping, in place: the all-zero filter that kolsDecodeTNS_AAC_32s_I inverts (up to
 * rounding), with the same side information.
 *
 * @param mode  1.
 * @return As kolsDecodeTNS_AAC_32s_I, with StatusAacBadTnsMode for a mode other than 1 after the window length.
 */
KOLAC_API Status kolsEncodeTNS_AAC_32s_I(int32_t* pSrcDst, const int* pNumFilt, const int* pLength, const int* pOrder,
                                         const int* pCoefRes, const int8_t* pCoef, const int* pDirection, int maxSfb,
                                         int mode, int sfIndex, int winLen);

/* ---- Long-term prediction. Per frame: kolsLongTermPredict_AAC_32s, kolsMDCTFwd_AAC_32s on the prediction (and
 * kolsEncodeTNS_AAC_32s_I where the frame uses TNS), kolsLongTermReconstruct_AAC_32s, the decoder's TNS, and after
 * the synthesis kolsLtpUpdate_AAC_32s. The history is in the scale of the Q3 spectrum's time signal: 8 x PCM. */

/**
 * Brings the history up to date with the frame just decoded: the older samples move down by a frame, the new
 * frame's windowed first half is added (saturating) to the pending overlap, and its second half becomes the new
 * overlap. Eight-short blocks rise with the previous shape for block 0 and the current one after it.
 *
 * @param pSpec       The frame's final spectrum, 1024 lines in Q3 (eight-short: window w at 128 w).
 * @param pLtpBuffer  The channel's LtpBuffer_AAC, zero before the first frame.
 * @param pWork       6144 int32 of scratch.
 * @return StatusNullPointer; StatusAacBadWindowSequence; StatusAacBadWindowShape; StatusOk.
 */
KOLAC_API Status kolsLtpUpdate_AAC_32s(const int32_t* pSpec, int32_t* pLtpBuffer, int winSequence, int winShape,
                                       int prevWinShape, int32_t* pWork);

/**
 * The predicted time signal: 2048 samples of the history from the lag on, times the Q14 gain, for long
 * sequences; for eight-short, 256 samples for each window whose ltp_short_used is set (window w at 256 w; the
 * others are left as they are). Samples beyond the history are 0.
 *
 * @return StatusNullPointer; StatusAacBadWindowSequence; StatusBadArgument for a long lag outside 0..2048 or the
 *         lag of a used short window outside -256..2816 (nothing written); StatusOk.
 */
KOLAC_API Status kolsLongTermPredict_AAC_32s(const int32_t* pLtpBuffer, int32_t* pPredicted,
                                             const LtpSideInfo_AAC* pLtp, int winSequence);

/**
 * Adds the predicted spectrum to the decoded one (wrapping) in the bands 0..39 whose flag is set, or for
 * eight-short in the first 8 bands of each window whose flag is set.
 *
 * @param pLtpUsed  For long sequences &ltp.longUsed[0] (band sfb's flag at entry 1 + sfb), for eight-short
 *                  ltp.shortUsed.
 * @return StatusNullPointer; StatusAacBadWindowSequence; StatusAacBadSamplingIndex; StatusOk.
 */
KOLAC_API Status kolsLongTermReconstruct_AAC_32s(const int32_t* pPredictedSpec, int32_t* pSrcDstSpec,
                                                 const int* pLtpUsed, int winSequence, int sfIndex);

#ifdef __cplusplus
}
#endif

#endif
