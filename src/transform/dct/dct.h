// The orthonormal DCT-II ("forward") and DCT-III ("inverse") of any length from 1, on floats:
//   DCT-II:  y[k] = s(k) sum of x[n] cos(pi (2n + 1) k / (2N)),
//   DCT-III: y[n] = sum of s(k) x[k] cos(pi (2n + 1) k / (2N)),
// with s(0) = 1/sqrt(N) and s(k) = sqrt(2/N) otherwise, so that each undoes the other.
#pragma once

#include <cstdint>

#include "frame/placement.h"
#include "kolac/types.h"

namespace kolac {

inline constexpr int32_t DctForwardStateId = 21;
inline constexpr int32_t DctInverseStateId = 22;

/// 17 words at a multiple of 64 bytes; the tables start 128 bytes after it.
struct DctStateHeader {
    int32_t stateId;
    int32_t len;
    int32_t hint;       // stored, read by nothing
    int32_t workBytes;  // of a work buffer at a multiple of 64
    int32_t reserved;
    float scaleDc;  // 1/sqrt(N)
    float scaleAc;  // sqrt(2/N)
    int32_t smallFlag;
    int32_t pow2Flag;
    int32_t chirpFlag;
    int32_t chirpFftLen;
    Offset<float> cosTable;
    Offset<float> twiddles;
    Offset<Complex_32fc> chirpSplitTwiddles;
    Offset<Complex_32fc> chirp;
    Offset<Complex_32fc> chirpSpectrum;
    Offset<uint8_t> subState;  // a real FFT state (powers of two) or a complex one (chirp-z)
};
static_assert(sizeof(DctStateHeader) == 68);

struct DctForwardState_32f : DctStateHeader {};
struct DctInverseState_32f : DctStateHeader {};

/// StatusBadSize for len < 1 (before the pointers) and for lengths the state cannot hold.
Status DctForwardGetSize_32f(int len, int hint, int* pSpecSize, int* pInitSize, int* pWorkSize);
Status DctInverseGetSize_32f(int len, int hint, int* pSpecSize, int* pInitSize, int* pWorkSize);

/// The state at pMemSpec rounded up to 64, stored in *ppState. pMemInit holds the init bytes of GetSize, or is
/// null when they are 0. On failure stateId stays 0.
Status DctForwardInit_32f(DctForwardState_32f** ppState, int len, int hint, uint8_t* pMemSpec, uint8_t* pMemInit);
Status DctInverseInit_32f(DctInverseState_32f** ppState, int len, int hint, uint8_t* pMemSpec, uint8_t* pMemInit);

/// pBuffer holds the work bytes from its next 64-byte boundary, or is null (a block is then allocated for the
/// call, StatusNoMemory when that fails). pSrc may be pDst.
Status DctForward_32f(const float* pSrc, float* pDst, const DctForwardState_32f* pState, uint8_t* pBuffer);
Status DctInverse_32f(const float* pSrc, float* pDst, const DctInverseState_32f* pState, uint8_t* pBuffer);

}  // namespace kolac
