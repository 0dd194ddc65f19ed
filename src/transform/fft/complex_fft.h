// The power-of-two complex FFT on floats, interleaved and planar, of orders 0 to 28 (1 to 2^28 points).
//
// Forward: X[k] = sum of x[n] e^(-2 pi i n k / N); inverse: the same with e^(+2 pi i n k / N). Both in natural
// order, unnormalised unless the state's flag asks for a factor. Source and destination may be the same array.
#pragma once

#include <cstdint>

#include "frame/placement.h"
#include "kolac/types.h"

namespace kolac {

/// Normalisation flags of the FFT states.
enum FftFlag : int32_t {
    FftScaleForward = 1,  ///< the forward result times 1/N
    FftScaleInverse = 2,  ///< the inverse result times 1/N
    FftScaleBoth = 4,     ///< both times 1/sqrt(N)
    FftScaleNone = 8,
};

inline constexpr int32_t ComplexFftStateId = 4;
inline constexpr int32_t PlanarFftStateId = 5;
inline constexpr int32_t RealFftStateId = 6;

/// The header that the complex, planar and real FFT states share: 21 words, at a multiple of 64 bytes, followed
/// by the tables it points to. A built state cannot be moved: its tables are found from its own address.
struct FftStateHeader {
    int32_t stateId;
    int32_t order;
    int32_t forwardScale;  // 1 when the forward result is multiplied by `scale`
    int32_t inverseScale;
    float scale;
    int32_t hint;       // stored, read by nothing
    int32_t workBytes;  // of a work buffer at a multiple of 64, for one transform
    int32_t allocatedFlag;
    int32_t reserved0;
    Offset<int32_t> bitRevTable;
    Offset<float> twiddleTable;  // radix-4 twiddles of the core or of the innermost large-order block
    int32_t reserved1[2];
    Offset<Complex_32fc> forwardPostTwiddles;  // real FFT only
    Offset<Complex_32fc> inversePreTwiddles;   // real FFT only
    int32_t reserved2[3];
    Offset<float> planTables[2];  // the large-order level tables, outermost first
    int32_t reserved3;
};
static_assert(sizeof(FftStateHeader) == 84);

struct ComplexFftState_32fc : FftStateHeader {};
struct PlanarFftState_32f : FftStateHeader {};

// Set-up. GetSize reports state bytes (with the slack that rounding up to 64 takes), init bytes (0 when Init needs
// none) and work bytes (0 when a transform needs none). Orders 0 to 28; flags as above; the hint is stored only.
// Init places the state at pMemSpec rounded up to 64 and stores that address in *ppState; pMemInit is needed from
// order 11 and is free again on return.

Status ComplexFftGetSize_32fc(int order, int flag, int hint, int* pSpecSize, int* pInitSize, int* pWorkSize);
Status ComplexFftInit_32fc(ComplexFftState_32fc** ppState, int order, int flag, int hint, uint8_t* pMemSpec,
                           uint8_t* pMemInit);
Status ComplexFftInitAlloc_32fc(ComplexFftState_32fc** ppState, int order, int flag, int hint);
/// Clears stateId; releases the block only if InitAlloc made it.
Status ComplexFftFree_32fc(ComplexFftState_32fc* pState);
/// The work bytes of a built state, with the slack for rounding a buffer up to 64; 0 when none is needed.
Status ComplexFftGetBufSize_32fc(const ComplexFftState_32fc* pState, int* pSize);

Status PlanarFftGetSize_32f(int order, int flag, int hint, int* pSpecSize, int* pInitSize, int* pWorkSize);
Status PlanarFftInit_32f(PlanarFftState_32f** ppState, int order, int flag, int hint, uint8_t* pMemSpec,
                         uint8_t* pMemInit);

// Transforms. pBuffer holds the work bytes from its next 64-byte boundary, or is null: then a block is allocated
// for the call (StatusNoMemory when that fails, with nothing written). The state is only read.
// StatusNullPointer for the state, StatusWrongState, then StatusNullPointer for the arrays.

Status ComplexFftForward_32fc(const Complex_32fc* pSrc, Complex_32fc* pDst, const ComplexFftState_32fc* pState,
                              uint8_t* pBuffer);
Status ComplexFftInverse_32fc(const Complex_32fc* pSrc, Complex_32fc* pDst, const ComplexFftState_32fc* pState,
                              uint8_t* pBuffer);
/// Real parts in one array, imaginary parts in another. Each destination may be either source array.
Status PlanarFftForward_32f(const float* pSrcRe, const float* pSrcIm, float* pDstRe, float* pDstIm,
                            const PlanarFftState_32f* pState, uint8_t* pBuffer);

}  // namespace kolac
