/* kolAC: the MDCT and the DTS synthesis filter bank. See types.h for the rules that all functions share. */
#ifndef KOLAC_TRANSFORM_H
#define KOLAC_TRANSFORM_H

#include "kolac/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * ---- MDCT on floats
 *
 * The forward transform of N samples gives N/2 coefficients
 *     y[k] = 2 sum over n of x[n] cos(2 pi / N (n + 1/2 + N/4) (k + 1/2)),
 * and the inverse of N/2 coefficients gives N samples
 *     y[n] = 2/N sum over k of X[k] cos(2 pi / N (n + 1/2 + N/4) (k + 1/2)).
 * No window is applied. With a symmetric window w that has w[n]^2 + w[n + N/2]^2 = 1, applied before the forward
 * and after the inverse, blocks of N taken every N/2 samples overlap-add back to the input.
 *
 * N is 12, 36 or a power of two from 32 to 2^28. A state is built once for one length and direction and is only
 * read by the transforms, so one state may serve concurrent calls that have their own work buffers.
 */

typedef struct MdctForwardState_32f MdctForwardState_32f;
typedef struct MdctInverseState_32f MdctInverseState_32f;

/**
 * The memory that kolsMDCTFwdInit_32f needs, alignment slack included.
 *
 * @param len         N.
 * @param pSpecSize   Receives the bytes of the state.
 * @param pInitSize   Receives the bytes of the init buffer, 0 below N = 8192 (Init still wants a pointer then).
 * @param pWorkSize   Receives the bytes of a work buffer that serves every transform call.
 * @return StatusNullPointer; StatusBadSize for any other length; StatusOk.
 */
KOLAC_API Status kolsMDCTFwdGetSize_32f(int len, int* pSpecSize, int* pInitSize, int* pWorkSize);

/** kolsMDCTFwdGetSize_32f for the inverse state: the same sizes. */
KOLAC_API Status kolsMDCTInvGetSize_32f(int len, int* pSpecSize, int* pInitSize, int* pWorkSize);

/**
 * Builds a forward state in the caller's memory.
 *
 * @param ppState    Receives the state, pMemSpec rounded up to 64 bytes, which every later call takes.
 * @param len        N.
 * @param pMemSpec   The spec bytes of kolsMDCTFwdGetSize_32f. They stay the caller's.
 * @param pMemInit   The init bytes, needed (even if 0) for powers of two; free again when Init returns.
 * @return StatusBadSize (before any pointer is looked at); StatusNullPointer; StatusOk.
 */
KOLAC_API Status kolsMDCTFwdInit_32f(MdctForwardState_32f** ppState, int len, uint8_t* pMemSpec, uint8_t* pMemInit);

/** kolsMDCTFwdInit_32f for the inverse. */
KOLAC_API Status kolsMDCTInvInit_32f(MdctInverseState_32f** ppState, int len, uint8_t* pMemSpec, uint8_t* pMemInit);

/**
 * Builds a forward state in memory of its own. Release it with kolsMDCTFwdFree_32f.
 *
 * @return StatusNullPointer; StatusBadSize; StatusNoMemory, with nothing left allocated; StatusOk.
 */
KOLAC_API Status kolsMDCTFwdInitAlloc_32f(MdctForwardState_32f** ppState, int len);

/** kolsMDCTFwdInitAlloc_32f for the inverse. */
KOLAC_API Status kolsMDCTInvInitAlloc_32f(MdctInverseState_32f** ppState, int len);

/**
 * The bytes of work buffer that one transform on this state needs, alignment slack included.
 *
 * @return StatusNullPointer; StatusWrongState; StatusOk.
 */
KOLAC_API Status kolsMDCTFwdGetBufSize_32f(const MdctForwardState_32f* pState, int* pSize);

/** kolsMDCTFwdGetBufSize_32f for the inverse. */
KOLAC_API Status kolsMDCTInvGetBufSize_32f(const MdctInverseState_32f* pState, int* pSize);

/**
 * Retires a state: later calls on it answer StatusWrongState. Memory from InitAlloc is released; memory given to
 * Init stays the caller's.
 *
 * @return StatusNullPointer; StatusWrongState, also for a second Free; StatusOk.
 */
KOLAC_API Status kolsMDCTFwdFree_32f(MdctForwardState_32f* pState);

/** kolsMDCTFwdFree_32f for the inverse. */
KOLAC_API Status kolsMDCTInvFree_32f(MdctInverseState_32f* pState);

/**
 * The forward MDCT.
 *
 * @param pSrc     N samples, at any alignment.
 * @param pDst     Receives N/2 coefficients.
 * @param pBuffer  At least the kolsMDCTFwdGetBufSize_32f bytes, used from its next 64-byte boundary; or null, and
 *                 the call allocates one for its duration.
 * @return StatusNullPointer for the state; StatusWrongState; StatusNullPointer for pSrc or pDst; StatusNoMemory;
 *         StatusOk.
 */
KOLAC_API Status kolsMDCTFwd_32f(const float* pSrc, float* pDst, const MdctForwardState_32f* pState, uint8_t* pBuffer);

/** kolsMDCTFwd_32f in place: N samples in, N/2 coefficients out at the same place. */
KOLAC_API Status kolsMDCTFwd_32f_I(float* pSrcDst, const MdctForwardState_32f* pState, uint8_t* pBuffer);

/**
 * The inverse MDCT.
 *
 * @param pSrc     N/2 coefficients, at any alignment.
 * @param pDst     Receives N samples.
 * @param pBuffer  At least the kolsMDCTInvGetBufSize_32f bytes, or null. N = 12 and 36 do not use it, but a null
 *                 one is still allocated.
 * @return As kolsMDCTFwd_32f.
 */
KOLAC_API Status kolsMDCTInv_32f(const float* pSrc, float* pDst, const MdctInverseState_32f* pState, uint8_t* pBuffer);

/** kolsMDCTInv_32f in place: N/2 coefficients in, N samples out (the array holds N). */
KOLAC_API Status kolsMDCTInv_32f_I(float* pSrcDst, const MdctInverseState_32f* pState, uint8_t* pBuffer);

/*
 * ---- Forward MDCT on 16-bit samples
 *
 * The forward MDCT above, scaled by 2^-scaleFactor, rounded and saturated, for N a power of two from 32 to 2^28.
 * The samples are normalised to the 16-bit range block by block, so that the error does not grow as the level
 * falls: it is at most 2^(log2(N) + 2 - t - scaleFactor) + 1 units, where t, 0..15, is the number of bits by which
 * the largest magnitude of the block can be doubled while staying below 2 x 23169.
 */

typedef struct MdctForwardState_16s MdctForwardState_16s;

/**
 * The memory that kolsMDCTFwdInit_16s needs, alignment slack included.
 *
 * @return StatusNullPointer; StatusBadSize for any other length; StatusOk.
 */
KOLAC_API Status kolsMDCTFwdGetSize_16s(int len, int* pSpecSize, int* pInitSize, int* pWorkSize);

/**
 * Builds a state in the caller's memory.
 *
 * @param ppState   Receives the state, pMemSpec rounded up to 64 bytes, which every later call takes.
 * @param pMemInit  The init bytes of kolsMDCTFwdGetSize_16s; needed for every length.
 * @return StatusNullPointer (before the length is looked at); StatusBadSize; StatusOk.
 */
KOLAC_API Status kolsMDCTFwdInit_16s(MdctForwardState_16s** ppState, int len, uint8_t* pMemSpec, uint8_t* pMemInit);

/**
 * Builds a state in memory of its own. Release it with kolsMDCTFwdFree_16s.
 *
 * @return StatusNullPointer; StatusBadSize; StatusNoMemory, with nothing left allocated; StatusOk.
 */
KOLAC_API Status kolsMDCTFwdInitAlloc_16s(MdctForwardState_16s** ppState, int len);

/** @return StatusNullPointer; StatusWrongState; StatusOk. */
KOLAC_API Status kolsMDCTFwdGetBufSize_16s(const MdctForwardState_16s* pState, int* pSize);

/** Retires a state as kolsMDCTFwdFree_32f does. */
KOLAC_API Status kolsMDCTFwdFree_16s(MdctForwardState_16s* pState);

/**
 * The forward MDCT on 16-bit samples.
 *
 * @param pSrc         N samples.
 * @param pDst         Receives N/2 coefficients; may be pSrc.
 * @param scaleFactor  Any value.
 * @param pBuffer      At least the kolsMDCTFwdGetBufSize_16s bytes, or null.
 * @return StatusNullPointer for the state; StatusWrongState; StatusNullPointer for pSrc or pDst; StatusNoMemory;
 *         StatusOk.
 */
KOLAC_API Status kolsMDCTFwd_16s_Sfs(const int16_t* pSrc, int16_t* pDst, const MdctForwardState_16s* pState,
                                     int scaleFactor, uint8_t* pBuffer);

/*
 * ---- DTS synthesis filter bank (ETSI TS 102 114): 32 sub-band samples in, 32 PCM samples out per call
 *
 * The state keeps the delay line of one signal. It lies at the caller's pointer rounded up to 16 bytes, and every
 * call takes the pointer that was given to Init. A state is used by one call at a time.
 */

typedef struct SynthesisFilterState_DTS_32f SynthesisFilterState_DTS_32f;

/**
 * @param pSize  Receives the bytes of a state, alignment slack included: always 3083.
 * @return StatusNullPointer; StatusOk.
 */
KOLAC_API Status kolsSynthesisFilterGetSize_DTS_32f(int* pSize);

/**
 * Builds a state with a silent history in pMem, which holds the GetSize bytes and stays the caller's.
 *
 * @return StatusNullPointer; StatusOk.
 */
KOLAC_API Status kolsSynthesisFilterInit_DTS_32f(void* pMem);

/**
 * Builds a state in memory of its own. Release it with kolsSynthesisFilterFree_DTS_32f.
 *
 * @return StatusNullPointer; StatusNoMemory; StatusOk.
 */
KOLAC_API Status kolsSynthesisFilterInitAlloc_DTS_32f(SynthesisFilterState_DTS_32f** ppState);

/**
 * Releases the memory of a state from InitAlloc; a state from Init is left as it is and stays usable.
 *
 * @return StatusNullPointer; StatusWrongState; StatusOk.
 */
KOLAC_API Status kolsSynthesisFilterFree_DTS_32f(void* pState);

/**
 * Synthesizes 32 PCM samples from one sample of each of the 32 bands.
 *
 * @param pSrc        32 sub-band samples, band 0 first.
 * @param pDst        Receives 32 samples in time order.
 * @param filterType  0 for the prototype without perfect reconstruction, 1 for the one with it; the two may
 *                    alternate from call to call.
 * @param pState      The pointer given to Init, or the state from InitAlloc.
 * @return StatusNullPointer; StatusBadArgument for filterType; StatusWrongState; StatusOk.
 */
KOLAC_API Status kolsSynthesisFilter_DTS_32f(const float* pSrc, float* pDst, int filterType, void* pState);

#ifdef __cplusplus
}
#endif

#endif
