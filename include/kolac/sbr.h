/*
 * kolAC: the QMF filter banks of spectral band replication (SBR), the high-frequency generator's prediction
 * coefficients, the encoder's analysis tools and the parametric-stereo hybrid filter (ISO/IEC 14496-3).
 * See types.h for the rules that all functions share, and docs/sbr.md for the order of calls and the scales.
 *
 * Fixed-point banks (one time slot a call). A state is a caller block of the size that GetSize reports; the
 * caller passes the same block pointer, at any alignment, to Init, to every filter call and to Free. Sums wrap and
 * nothing saturates; products keep the upper word of the 64-bit product.
 *
 * Float banks (a run of time slots a call). A state is a caller block of the size that GetSize reports; Init
 * returns the handle to pass from then on, and the memory is the caller's to release (there is no Free). The
 * caller also keeps an initialisation buffer for Init and a work buffer for the filter calls, of the reported
 * sizes, and passes the window.
 */
#ifndef KOLAC_SBR_H
#define KOLAC_SBR_H

#include "kolac/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Fixed-point QMF bank states
 *
 * GetSize writes the bytes of a state: 1327 for the analysis banks, 5167 for the 64-band synthesis banks and 2607
 * for the down-sampled ones. Init builds a state with a cleared history in caller memory (Free then releases
 * nothing); InitAlloc allocates the block and builds the state in it (*ppState is left alone if that fails).
 * Free releases a block from InitAlloc. The down-sampled banks also run on the 64-band synthesis state of their
 * kind, sharing its history position; their Free accepts only their own state.
 *
 * Returns: StatusNullPointer; StatusNoMemory (InitAlloc); StatusWrongState (Free, for a state of another bank).
 */
KOLAC_API Status kolsAnalysisFilterGetSize_SBRHQ_32s32sc(int* pSize);
KOLAC_API Status kolsAnalysisFilterGetSize_SBRLP_32s(int* pSize);
KOLAC_API Status kolsSynthesisFilterGetSize_SBRHQ_32sc32s(int* pSize);
KOLAC_API Status kolsSynthesisFilterGetSize_SBRLP_32s(int* pSize);
KOLAC_API Status kolsSynthesisDownFilterGetSize_SBRHQ_32sc32s(int* pSize);
KOLAC_API Status kolsSynthesisDownFilterGetSize_SBRLP_32s(int* pSize);

KOLAC_API Status kolsAnalysisFilterInit_SBRHQ_32s32sc(uint8_t* pMem);
KOLAC_API Status kolsAnalysisFilterInit_SBRLP_32s(uint8_t* pMem);
KOLAC_API Status kolsSynthesisFilterInit_SBRHQ_32sc32s(uint8_t* pMem);
KOLAC_API Status kolsSynthesisFilterInit_SBRLP_32s(uint8_t* pMem);
KOLAC_API Status kolsSynthesisDownFilterInit_SBRHQ_32sc32s(uint8_t* pMem);
KOLAC_API Status kolsSynthesisDownFilterInit_SBRLP_32s(uint8_t* pMem);

KOLAC_API Status kolsAnalysisFilterInitAlloc_SBRHQ_32s32sc(uint8_t** ppState);
KOLAC_API Status kolsAnalysisFilterInitAlloc_SBRLP_32s(uint8_t** ppState);
KOLAC_API Status kolsSynthesisFilterInitAlloc_SBRHQ_32sc32s(uint8_t** ppState);
KOLAC_API Status kolsSynthesisFilterInitAlloc_SBRLP_32s(uint8_t** ppState);
KOLAC_API Status kolsSynthesisDownFilterInitAlloc_SBRHQ_32sc32s(uint8_t** ppState);
KOLAC_API Status kolsSynthesisDownFilterInitAlloc_SBRLP_32s(uint8_t** ppState);

KOLAC_API Status kolsAnalysisFilterFree_SBRHQ_32s32sc(uint8_t* pState);
KOLAC_API Status kolsAnalysisFilterFree_SBRLP_32s(uint8_t* pState);
KOLAC_API Status kolsSynthesisFilterFree_SBRHQ_32sc32s(uint8_t* pState);
KOLAC_API Status kolsSynthesisFilterFree_SBRLP_32s(uint8_t* pState);
KOLAC_API Status kolsSynthesisDownFilterFree_SBRHQ_32sc32s(uint8_t* pState);
KOLAC_API Status kolsSynthesisDownFilterFree_SBRLP_32s(uint8_t* pState);

/* ---- Fixed-point QMF banks, one time slot a call */

/**
 * Splits 32 new time samples into 32 complex QMF bands: pDst[k] = X[k] / 128, X being the standard's analysis
 * output, up to the rounding of the integer steps.
 *
 * @param pSrc    32 samples, oldest first. Full-scale 32-bit input is allowed when it does not add up coherently.
 * @param pDst    Receives 32 bands.
 * @param kx      0..32: bands kx..31 are set to zero. The history advances the same for any kx.
 * @param pState  The block of an "analysis, complex" state.
 * @return StatusNullPointer; StatusWrongState; StatusBadSize for kx; StatusOk.
 */
KOLAC_API Status kolsAnalysisFilter_SBRHQ_32s32sc(const int32_t* pSrc, Complex_32sc* pDst, int kx, uint8_t* pState);

/** The real (cosine-modulated) analysis of low-power SBR, scaled as the complex one. */
KOLAC_API Status kolsAnalysisFilter_SBRLP_32s(const int32_t* pSrc, int32_t* pDst, int kx, uint8_t* pState);

/**
 * Turns 64 complex QMF bands into 64 time samples, the standard's synthesis output (its 1/64 included). Applied to
 * the analysis output, the pair has a gain of 1/128.
 *
 * @param pSrc    64 bands. Parts must stay within about +-2^29 before the transform's headroom runs out.
 * @param pDst    Receives 64 samples in time order.
 * @param pState  The block of a "synthesis, complex" state.
 * @return StatusNullPointer; StatusWrongState; StatusOk.
 */
KOLAC_API Status kolsSynthesisFilter_SBRHQ_32sc32s(const Complex_32sc* pSrc, int32_t* pDst, uint8_t* pState);

/** The real synthesis of low-power SBR. Its output has half the level of the float real bank's. */
KOLAC_API Status kolsSynthesisFilter_SBRLP_32s(const int32_t* pSrc, int32_t* pDst, uint8_t* pState);

/**
 * Turns the lower 32 of 64 bands into 32 time samples at half the rate.
 *
 * @param pState  A down-sampled state of the same kind, or a 64-band synthesis state (of which it uses the first
 *                half of the history, interleaving two layouts in it until ten calls of one kind have passed).
 * @return StatusNullPointer; StatusWrongState; StatusOk.
 */
KOLAC_API Status kolsSynthesisDownFilter_SBRHQ_32sc32s(const Complex_32sc* pSrc, int32_t* pDst, uint8_t* pState);
KOLAC_API Status kolsSynthesisDownFilter_SBRLP_32s(const int32_t* pSrc, int32_t* pDst, uint8_t* pState);

/* ---- Float QMF bank states
 *
 * GetSize writes the bytes of the state block, of the initialisation buffer that Init needs and of the work
 * buffer that each filter call needs. Init builds the state with a cleared history in pStateMem (at any
 * alignment) and writes to *ppState the handle to pass from then on; the state holds addresses into itself and
 * cannot be moved. pInitBuf must not be null even where it is not used.
 *
 * Returns: StatusNullPointer; StatusOk.
 */
typedef struct QmfFloatState_SBR_32f QmfFloatState_SBR_32f;

KOLAC_API Status kolsAnalysisFilterGetSize_SBR_RToC_32f32fc(int* pStateSize, int* pInitBufSize, int* pWorkBufSize);
KOLAC_API Status kolsAnalysisFilterGetSize_SBR_RToC_32f(int* pStateSize, int* pInitBufSize, int* pWorkBufSize);
KOLAC_API Status kolsAnalysisFilterGetSize_SBR_RToR_32f(int* pStateSize, int* pInitBufSize, int* pWorkBufSize);
KOLAC_API Status kolsSynthesisFilterGetSize_SBR_CToR_32fc32f(int* pStateSize, int* pInitBufSize, int* pWorkBufSize);
KOLAC_API Status kolsSynthesisFilterGetSize_SBR_CToR_32f(int* pStateSize, int* pInitBufSize, int* pWorkBufSize);
KOLAC_API Status kolsSynthesisFilterGetSize_SBR_RToR_32f(int* pStateSize, int* pInitBufSize, int* pWorkBufSize);
KOLAC_API Status kolsSynthesisDownFilterGetSize_SBR_CToR_32fc32f(int* pStateSize, int* pInitBufSize, int* pWorkBufSize);
KOLAC_API Status kolsSynthesisDownFilterGetSize_SBR_CToR_32f(int* pStateSize, int* pInitBufSize, int* pWorkBufSize);
KOLAC_API Status kolsSynthesisDownFilterGetSize_SBR_RToR_32f(int* pStateSize, int* pInitBufSize, int* pWorkBufSize);

KOLAC_API Status kolsAnalysisFilterInit_SBR_RToC_32f32fc(QmfFloatState_SBR_32f** ppState, uint8_t* pStateMem,
                                                         uint8_t* pInitBuf);
KOLAC_API Status kolsAnalysisFilterInit_SBR_RToC_32f(QmfFloatState_SBR_32f** ppState, uint8_t* pStateMem,
                                                     uint8_t* pInitBuf);
KOLAC_API Status kolsAnalysisFilterInit_SBR_RToR_32f(QmfFloatState_SBR_32f** ppState, uint8_t* pStateMem,
                                                     uint8_t* pInitBuf);
KOLAC_API Status kolsSynthesisFilterInit_SBR_CToR_32fc32f(QmfFloatState_SBR_32f** ppState, uint8_t* pStateMem,
                                                          uint8_t* pInitBuf);
KOLAC_API Status kolsSynthesisFilterInit_SBR_CToR_32f(QmfFloatState_SBR_32f** ppState, uint8_t* pStateMem,
                                                      uint8_t* pInitBuf);
KOLAC_API Status kolsSynthesisFilterInit_SBR_RToR_32f(QmfFloatState_SBR_32f** ppState, uint8_t* pStateMem,
                                                      uint8_t* pInitBuf);
KOLAC_API Status kolsSynthesisDownFilterInit_SBR_CToR_32fc32f(QmfFloatState_SBR_32f** ppState, uint8_t* pStateMem,
                                                              uint8_t* pInitBuf);
KOLAC_API Status kolsSynthesisDownFilterInit_SBR_CToR_32f(QmfFloatState_SBR_32f** ppState, uint8_t* pStateMem,
                                                          uint8_t* pInitBuf);
KOLAC_API Status kolsSynthesisDownFilterInit_SBR_RToR_32f(QmfFloatState_SBR_32f** ppState, uint8_t* pStateMem,
                                                          uint8_t* pInitBuf);

/* ---- Float QMF banks, a run of time slots a call */

/**
 * Splits nSlots x 32 time samples into nSlots rows of 32 complex QMF bands, the standard's analysis output
 * X[k] = 2 sum_n u[n] exp(i pi (k + 1/2)(2n - 1/2) / 64).
 *
 * @param pSrc      32 x nSlots samples in time order.
 * @param ppDst     Rows; slot t is written to ppDst[offset + t]. Other rows are not touched.
 * @param pWindow   320 floats; the standard bank takes the even-indexed prototype coefficients c[2i].
 * @param nSlots    Slots to process; below 1 does nothing.
 * @param offset    The row of the first slot.
 * @param kx        0..32: bands kx..31 of each row are set to zero.
 * @param pState    The handle from the matching Init.
 * @param pWorkBuf  The work buffer.
 * @return StatusNullPointer for pState or pWindow; StatusWrongState; StatusNullPointer for pSrc, ppDst or
 *         pWorkBuf; StatusBadSize for kx; StatusOk. A run of slots may be split over calls with the same result.
 */
KOLAC_API Status kolsAnalysisFilter_SBR_RToC_32f32fc_D2L(const float* pSrc, Complex_32fc** ppDst, const float* pWindow,
                                                         int nSlots, int offset, int kx, QmfFloatState_SBR_32f* pState,
                                                         uint8_t* pWorkBuf);

/**
 * As kolsAnalysisFilter_SBR_RToC_32f32fc_D2L, with real and imaginary parts in two lists of rows.
 *
 * @return StatusNullPointer for pState, pWindow or pWorkBuf; StatusWrongState; StatusBadSize for kx;
 *         StatusNullPointer for pSrc, ppDstRe or ppDstIm; StatusOk.
 */
KOLAC_API Status kolsAnalysisFilter_SBR_RToC_32f_D2L(const float* pSrc, float** ppDstRe, float** ppDstIm,
                                                     const float* pWindow, int nSlots, int offset, int kx,
                                                     QmfFloatState_SBR_32f* pState, uint8_t* pWorkBuf);

/** The real analysis of low-power SBR, y[k] = 2 sum_n u[n] cos(pi (2k + 1)(n - 48) / 64), checked as the complex one.
 */
KOLAC_API Status kolsAnalysisFilter_SBR_RToR_32f_D2L(const float* pSrc, float** ppDst, const float* pWindow, int nSlots,
                                                     int offset, int kx, QmfFloatState_SBR_32f* pState,
                                                     uint8_t* pWorkBuf);

/**
 * Turns nSlots rows of 64 complex QMF bands into 64 x nSlots time samples, the standard's synthesis output. After
 * the analysis banks, the pair has a gain of 1.
 *
 * @param ppSrcRe, ppSrcIm  nSlots rows of 64 real and of 64 imaginary parts.
 * @param pDst      Receives 64 x nSlots samples.
 * @param pWindow   640 floats; the standard bank takes the prototype c.
 * @return StatusNullPointer for pState, pWindow or pWorkBuf; StatusWrongState; StatusNullPointer for ppSrcRe,
 *         ppSrcIm or pDst; StatusOk.
 */
KOLAC_API Status kolsSynthesisFilter_SBR_CToR_32f_D2L(const float** ppSrcRe, const float** ppSrcIm, float* pDst,
                                                      const float* pWindow, int nSlots, QmfFloatState_SBR_32f* pState,
                                                      uint8_t* pWorkBuf);

/** As above with rows of 64 Complex_32fc. Returns StatusNullPointer for pState or pWindow; StatusWrongState;
 *  StatusNullPointer for ppSrc, pDst or pWorkBuf; StatusOk. */
KOLAC_API Status kolsSynthesisFilter_SBR_CToR_32fc32f_D2L(const Complex_32fc** ppSrc, float* pDst, const float* pWindow,
                                                          int nSlots, QmfFloatState_SBR_32f* pState, uint8_t* pWorkBuf);

/** The real synthesis of low-power SBR, checked as the interleaved complex one. */
KOLAC_API Status kolsSynthesisFilter_SBR_RToR_32f_D2L(const float** ppSrc, float* pDst, const float* pWindow,
                                                      int nSlots, QmfFloatState_SBR_32f* pState, uint8_t* pWorkBuf);

/**
 * Turns nSlots rows of 32 QMF bands into 32 x nSlots time samples at half the rate of the 64-band synthesis.
 * The window is 320 floats (the standard bank takes c[2i]). In the split form a null row in one of the two lists
 * reads as zeros; a slot with both rows null is synthesised as all zero. Checks as the 64-band banks.
 */
KOLAC_API Status kolsSynthesisDownFilter_SBR_CToR_32f_D2L(const float** ppSrcRe, const float** ppSrcIm, float* pDst,
                                                          const float* pWindow, int nSlots,
                                                          QmfFloatState_SBR_32f* pState, uint8_t* pWorkBuf);
KOLAC_API Status kolsSynthesisDownFilter_SBR_CToR_32fc32f_D2L(const Complex_32fc** ppSrc, float* pDst,
                                                              const float* pWindow, int nSlots,
                                                              QmfFloatState_SBR_32f* pState, uint8_t* pWorkBuf);
KOLAC_API Status kolsSynthesisDownFilter_SBR_RToR_32f_D2L(const float** ppSrc, float* pDst, const float* pWindow,
                                                          int nSlots, QmfFloatState_SBR_32f* pState, uint8_t* pWorkBuf);

/* ---- The encoder's 64-band analysis bank. The caller slides its own window of 640 samples by 64 a slot. */

/** Writes the bytes of the state block and of the buffer that Init needs. Returns StatusNullPointer; StatusOk. */
KOLAC_API Status kolsAnalysisFilterEncGetSize_SBR_32f(int* pStateSize, int* pInitBufSize);

/** Builds the state in pStateMem, which stays the handle. Returns StatusNullPointer; StatusOk. */
KOLAC_API Status kolsAnalysisFilterEncInit_SBR_32f(uint8_t* pStateMem, uint8_t* pInitBuf);

/** Allocates and builds a state. Returns StatusNullPointer; StatusNoMemory, with *ppState null; StatusOk. */
KOLAC_API Status kolsAnalysisFilterEncInitAlloc_SBR_32f(uint8_t** ppState);

/** Releases a state from InitAlloc; one from Init is left alone. Returns StatusNullPointer; StatusWrongState. */
KOLAC_API Status kolsAnalysisFilterEncFree_SBR_32f(uint8_t* pState);

/**
 * One slot: pDst[k] = sum_n u(n) exp(i pi (k + 1/2)(2n + 1) / 128), u(n) = sum_j pSrc[639 - n - 128j] c(n + 128j).
 *
 * @param pSrc  The 640 latest samples in time order.
 * @param pDst  Receives 64 bands.
 * @return StatusNullPointer; StatusWrongState; StatusOk.
 */
KOLAC_API Status kolsAnalysisFilterEnc_SBR_32f32fc(const float* pSrc, Complex_32fc* pDst, uint8_t* pState);

/* ---- The encoder's transient detection and tonality estimation */

/**
 * Scores transients in 64 energies of consecutive time positions against a threshold that adapts from call to call.
 *
 * @param pSrc        64 energies; e[0..11] are not read.
 * @param pThreshold  In and out: max(128000, 0.34 sd + 0.66 old), sd the deviation of e[16..63].
 * @param pTransient  64 accumulators; only [16..60] change, each by the excess of three differences over the
 *                    threshold.
 * @return StatusNullPointer; StatusOk.
 */
KOLAC_API Status kolsDetectTransient_SBR_32f(const float* pSrc, float* pThreshold, float* pTransient);

/**
 * The tonality-to-noise ratios g / (1 - g) of one QMF band's two halves of 16 samples, g being the prediction gain
 * of a second-order predictor; 1000000 where the prediction is exact to 1e-6 or better, 0 for a silent half.
 *
 * @param pSrc      32 complex samples.
 * @param pMeanNrg  Receives the mean of the two halves' energies.
 * @return StatusNullPointer; StatusOk.
 */
KOLAC_API Status kolsEstimateTNR_SBR_32f(const Complex_32fc* pSrc, float* pTnr0, float* pTnr1, float* pMeanNrg);

/* ---- The high-frequency generator's prediction coefficients
 *
 * For each band, the covariance-method coefficients of a second-order predictor over nSlots slots: rows 0 and 1
 * are the two slots before the frame, so each list holds nSlots + 2 rows of at least nBands values. A band whose
 * coefficients reach magnitude 4, or overflow, gets both set to zero. Counts below 1 write nothing.
 *
 * Returns: StatusNullPointer; StatusOk.
 */
KOLAC_API Status kolsPredictCoef_SBR_C_32f_D2L(const float** ppSrcRe, const float** ppSrcIm, float* pAlpha0Re,
                                               float* pAlpha0Im, float* pAlpha1Re, float* pAlpha1Im, int nBands,
                                               int nSlots);
KOLAC_API Status kolsPredictCoef_SBR_C_32fc_D2L(const Complex_32fc** ppSrc, Complex_32fc* pAlpha0,
                                                Complex_32fc* pAlpha1, int nBands, int nSlots);
KOLAC_API Status kolsPredictCoef_SBR_R_32f_D2L(const float** ppSrc, float* pAlpha0, float* pAlpha1, int nBands,
                                               int nSlots);

/**
 * The coefficients of one band in fixed point, Q29. The complex form applies no relaxation to its determinant.
 *
 * @param ppSrc  len + 2 rows; element `band` of each is read.
 * @param len    Up to 38 slots; 0 or less gives zero coefficients without reading the rows.
 * @return StatusNullPointer for any pointer, a row included; StatusBadSize above 38; StatusOk.
 */
KOLAC_API Status kolsPredictOneCoef_SBRHQ_32sc_D2L(const Complex_32sc** ppSrc, Complex_32sc* pAlpha0,
                                                   Complex_32sc* pAlpha1, int band, int len);

/**
 * The real form, which also gives the first reflection coefficient -phi01 / phi11, limited to -1..1 (Q29).
 *
 * @param withAlpha  0 computes the reflection coefficient alone, leaving zero coefficients.
 * @return StatusNullPointer; StatusBadSize above 38; StatusOk.
 */
KOLAC_API Status kolsPredictOneCoef_SBRLP_32s_D2L(const int32_t** ppSrc, int32_t* pAlpha0, int32_t* pAlpha1,
                                                  int32_t* pReflection, int band, int len, int withAlpha);

/* ---- The parametric-stereo hybrid analysis filter */

/**
 * Splits one QMF band over the 32 slots of a frame with a 13-tap hybrid filter.
 *
 * @param pSrc        44 samples: slot t reads pSrc[t..t + 12], centred on pSrc[t + 6].
 * @param pDst        32 rows of 12 values; a filter of Q bands writes entries 0..Q - 1 of each row.
 * @param filterType  0: 2 real bands; 1: 4 bands; 2: 8 bands; 3: 8 bands, the other prototype; 4: 12 bands.
 * @return StatusNullPointer; StatusBadArgument for the type; StatusOk.
 */
KOLAC_API Status kolsAnalysisFilter_PS_32fc_D2(const Complex_32fc* pSrc, Complex_32fc* pDst, int filterType);

#ifdef __cplusplus
}
#endif

#endif
