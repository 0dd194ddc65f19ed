// The complex FFT states, their set-up, and the entry points that choose a kernel, a core or the large-order path.
#include "transform/fft/complex_fft.h"

#include "frame/checks.h"
#include "frame/memory.h"
#include "transform/fft/fft_core.h"
#include "transform/fft/fft_tables.h"
#include "transform/fft/large_order.h"
#include "transform/fft/small_kernels.h"
#include "vector/complex.h"

namespace kolac {
namespace {

using namespace fft;

constexpr int MaxOrder = 28;
// Up to 64 points a transform is one kernel call that needs neither tables nor a work buffer.
constexpr int LastSmallOrder = 6;
constexpr int LastCoreOrder = 18;

// ---- The straight-line kernels, by order and then scaled by order.

template <class Io>
using Kernel = void (*)(const Io&, float);

// Entries 0 to 6 are the unscaled kernels of orders 0 to 6, entries 7 to 13 the scaled ones.
// Callers index with order + 7 when scaling, so a scaled 32-point transform is entry 12.
template <class Io, ScaleAt Scaled, ScaleAt ScaledLarge, int... Order>
constexpr std::array<Kernel<Io>, 14> kernelTable(std::integer_sequence<int, Order...>) {
    return {smallFft<Order, ScaleAt::Nowhere, Io>..., smallFft < Order, Order <= 4 ? Scaled : ScaledLarge, Io > ...};
}

// Interleaved kernels scale their outputs up to 16 points and their inputs from 32; the planar ones scale a
// 4-point transform between its layers and those of 32 and 64 points inside their last 8-point transforms.
template <bool Inverse>
constexpr auto InterleavedKernels =
    kernelTable<Interleaved<Inverse>, ScaleAt::Outputs, ScaleAt::Inputs>(std::make_integer_sequence<int, 7>{});

// Written out because kernelTable gives orders 0 to 4 a single place for the factor, while here
// order 2 scales inside and its neighbours scale their outputs. The index rule is the same: order,
// plus 7 when scaled.
constexpr std::array<Kernel<Planar>, 14> PlanarKernels = {
    smallFft<0, ScaleAt::Nowhere, Planar>, smallFft<1, ScaleAt::Nowhere, Planar>, smallFft<2, ScaleAt::Nowhere, Planar>,
    smallFft<3, ScaleAt::Nowhere, Planar>, smallFft<4, ScaleAt::Nowhere, Planar>, smallFft<5, ScaleAt::Nowhere, Planar>,
    smallFft<6, ScaleAt::Nowhere, Planar>, smallFft<0, ScaleAt::Outputs, Planar>, smallFft<1, ScaleAt::Outputs, Planar>,
    smallFft<2, ScaleAt::Inner, Planar>,   smallFft<3, ScaleAt::Outputs, Planar>, smallFft<4, ScaleAt::Outputs, Planar>,
    smallFft<5, ScaleAt::Inner, Planar>,   smallFft<6, ScaleAt::Inner, Planar>,
};

// ---- Sizes

void coreSizes(int order, int* spec, int* init, int* work) {
    // An int holds n up to order 28, but 8 n would then be 2^31 and overflow. That product is
    // therefore formed only in the branch that ends at order 18.
    const int n = 1 << order;
    // This is n + 4 rounded up to a multiple of 64. For order 7, 132 becomes 192, and the spec
    // size comes to 1088 + 192 + 192 = 1472 bytes.
    const int b = (n + 67) & ~63;
    if (order <= LastSmallOrder) {
        *spec = 148, *init = 0, *work = 0;
    } else if (order <= LastCoreOrder) {
        *spec = ((8 * n + 71) & ~63) + b + 192;
        *init = order <= ConstantSineOrder ? 0 : b + 64;
        *work = ((8 * n + 63) & ~63) + 64;
    } else {
        LargeOrderFftGetSize_32fc(order, spec, init, work);
        *spec += 192;
        *init += b + 64;
        // A work size of 0 means that no buffer is needed, and it has to stay 0 instead of turning
        // into 64 bytes of padding.
        if (*work > 0) *work += 64;
    }
}

// Fills the header, then lays the tables directly behind it in the same block, so the spec memory
// must have the size that coreSizes reports for this order. Small orders return after the header
// and never look at pMemInit.
Status initialize(FftStateHeader* state, int order, int flag, int hint, uint8_t* pMemInit) {
    if (const Status status = setUpHeader(state, order, flag, hint); status != StatusOk) return status;
    const int n = 1 << order;
    if (order <= LastSmallOrder) {
        state->stateId = ComplexFftStateId;
        return StatusOk;
    }
    // Without the init buffer no table is built, and the state stays unusable.
    SineTable sine{};
    if (const Status status = sineTableFor(order, pMemInit, &sine); status != StatusOk) return status;
    int32_t* afterHeader = reinterpret_cast<int32_t*>(state + 1);
    state->bitRevTable = afterHeader;
    if (order <= LastCoreOrder) {
        // The bit-reversal table comes first and its builder returns where the twiddles may start,
        // so the two calls cannot change places.
        float* twiddles = reinterpret_cast<float*>(BuildBitReversalTable_32s(order, afterHeader));
        state->twiddleTable = twiddles;
        BuildRadix4Twiddles_32f(order, sine.entries, sine.order, twiddles);
        // One complex value of 8 bytes per point, 1024 bytes for order 7. The 64 bytes that
        // coreSizes and ComplexFftGetBufSize_32fc add on top are not counted here.
        state->workBytes = roundUp(8 * n, 64);
    } else {
        BuildLargeOrderTables_32fc(state, order, sine.entries, sine.order, afterHeader, sine.initRest);
    }
    // The id is written after all tables, because the entry points take it as the sign that the
    // state is complete.
    state->stateId = ComplexFftStateId;
    return StatusOk;
}

/// The work buffer of a transform of orders 7 and up, and whether it could be had.
WorkBuffer workFor(const FftStateHeader* state, uint8_t* pBuffer) {
    // With no work bytes required, the caller's buffer is ignored, even if one was passed.
    return {state->workBytes < 1 ? nullptr : pBuffer, state->workBytes};
}

/// Orders 7 to 28 of one direction or layout; `area` is the core's working area when it may be the destination.
template <class Io, bool Planar = false>
void transform(const FftStateHeader* state, const Io& io, float* work, float* area, bool scaled) {
    const int order = state->order;
    const ptrdiff_t n = ptrdiff_t{1} << order;
    // The large-order path receives the scaled flag and deals with the factor itself, so it must
    // return before the scaling below. It also makes no use of area.
    if (order > LastCoreOrder) {
        largeOrderFft(state, io, order, work, scaled);
        return;
    }
    coreFft(io, area != nullptr ? area : work, n, order % 2 == 0, state->twiddleTable.get(), state->bitRevTable.get());
    if (!scaled) return;
    // Planar is the template flag here and hides the struct of that name. Planar results are two
    // separate runs of n floats; interleaved ones are a single run of 2 n floats.
    if constexpr (Planar) {
        MultiplyByScalar_32f_I(state->scale, io.dstRe, static_cast<int>(n));
        MultiplyByScalar_32f_I(state->scale, io.dstIm, static_cast<int>(n));
    } else {
        MultiplyByScalar_32f_I(state->scale, reinterpret_cast<float*>(io.dst), static_cast<int>(2 * n));
    }
}

/// Orders 7 to 28 with the caller's work buffer: out of line, so that the entry points stay light for the small
/// orders.
template <class Io, bool Planar = false>
[[gnu::noinline]] Status transformWithBuffer(const FftStateHeader* state, const Io& io, uint8_t* pBuffer, float* area,
                                             bool scaled) {
    // The buffer is obtained even when area will replace it for the core, so a failure here ends
    // the call in that case too.
    const WorkBuffer work = workFor(state, pBuffer);
    if (work.failed()) return StatusNoMemory;
    transform<Io, Planar>(state, io, work.get<float>(), area, scaled);
    return StatusOk;
}

template <bool Inverse>
Status complexFft(const Complex_32fc* pSrc, Complex_32fc* pDst, const ComplexFftState_32fc* pState, uint8_t* pBuffer) {
    if (pState == nullptr) return StatusNullPointer;
    if (pState->stateId != ComplexFftStateId) return StatusWrongState;
    if (anyNull(pSrc, pDst)) return StatusNullPointer;
    const Interleaved<Inverse> io{pSrc, pDst};
    // Each direction has its own flag for whether to scale, but both share one factor.
    const bool scaled = (Inverse ? pState->inverseScale : pState->forwardScale) != 0;
    if (pState->order <= LastSmallOrder) {
        InterleavedKernels<Inverse>[pState->order + (scaled ? 7 : 0)](io, pState->scale);
        return StatusOk;
    }
    // The destination serves as the working area when it is aligned and not the source.
    float* area = isAligned(pDst, 32) && pDst != pSrc ? reinterpret_cast<float*>(pDst) : nullptr;
    return transformWithBuffer(pState, io, pBuffer, area, scaled);
}

}  // namespace

Status ComplexFftGetSize_32fc(int order, int flag, int hint, int* pSpecSize, int* pInitSize, int* pWorkSize) {
    static_cast<void>(hint);
    if (const Status status = checkSizeQuery(order, flag, MaxOrder, pSpecSize, pInitSize, pWorkSize);
        status != StatusOk) {
        return status;
    }
    coreSizes(order, pSpecSize, pInitSize, pWorkSize);
    return StatusOk;
}

Status ComplexFftInit_32fc(ComplexFftState_32fc** ppState, int order, int flag, int hint, uint8_t* pMemSpec,
                           uint8_t* pMemInit) {
    if (ppState == nullptr) return StatusNullPointer;
    // The cast turns a negative order into a huge value, so one comparison rejects both ends: -1
    // becomes 4294967295.
    if (static_cast<unsigned>(order) > MaxOrder) return StatusBadFftOrder;
    if (pMemSpec == nullptr) return StatusNullPointer;
    auto* state = stateAt<ComplexFftState_32fc, 64>(pMemSpec);
    const Status status = initialize(state, order, flag, hint, pMemInit);
    // On failure the caller's pointer is left as it was.
    if (status != StatusOk) return status;
    *ppState = state;
    return StatusOk;
}

// Allocates the spec and init memory itself, but not the work buffer: its size is to be asked from
// ComplexFftGetBufSize_32fc and the buffer passed to each transform.
Status ComplexFftInitAlloc_32fc(ComplexFftState_32fc** ppState, int order, int flag, int hint) {
    if (ppState == nullptr) return StatusNullPointer;
    int specSize = 0, initSize = 0, workSize = 0;
    const Status sized = ComplexFftGetSize_32fc(order, flag, hint, &specSize, &initSize, &workSize);
    if (sized != StatusOk) return sized;
    OwnedBlock spec(AllocBlock_8u(specSize));
    if (!spec) return StatusNoMemory;
    const OwnedBlock init(initSize > 0 ? AllocBlock_8u(initSize) : nullptr);
    // A null init block is an error only if a size was asked for; otherwise null simply means that
    // none is needed.
    if (initSize > 0 && !init) return StatusNoMemory;
    ComplexFftState_32fc* state = nullptr;
    const Status status = ComplexFftInit_32fc(&state, order, flag, hint, spec.get(), init.get());
    if (status != StatusOk) return status;
    // From here the state owns its block. Before this point every early return frees it, and the
    // init block is freed on success as well.
    spec.release();
    state->allocatedFlag = 1;
    *ppState = state;
    return StatusOk;
}

Status ComplexFftFree_32fc(ComplexFftState_32fc* pState) {
    if (pState == nullptr) return StatusNullPointer;
    if (pState->stateId != ComplexFftStateId) return StatusWrongState;
    // Clearing the id first makes later calls on a state in caller-owned memory return
    // StatusWrongState.
    pState->stateId = 0;
    // The state's own address is handed back, so an allocated state has to lie at the very start
    // of its block.
    if (pState->allocatedFlag == 1) FreeBlock(pState);
    return StatusOk;
}

Status ComplexFftGetBufSize_32fc(const ComplexFftState_32fc* pState, int* pSize) {
    if (anyNull(pSize, pState)) return StatusNullPointer;
    if (pState->stateId != ComplexFftStateId) return StatusWrongState;
    *pSize = pState->workBytes >= 1 ? pState->workBytes + 64 : 0;
    return StatusOk;
}

Status PlanarFftGetSize_32f(int order, int flag, int hint, int* pSpecSize, int* pInitSize, int* pWorkSize) {
    return ComplexFftGetSize_32fc(order, flag, hint, pSpecSize, pInitSize, pWorkSize);
}

Status PlanarFftInit_32f(PlanarFftState_32f** ppState, int order, int flag, int hint, uint8_t* pMemSpec,
                         uint8_t* pMemInit) {
    if (ppState == nullptr) return StatusNullPointer;
    ComplexFftState_32fc* state = nullptr;
    const Status status = ComplexFftInit_32fc(&state, order, flag, hint, pMemSpec, pMemInit);
    if (status != StatusOk) return status;
    // The set-up is that of the complex transform; only the id differs. The complex entry points,
    // including the free and buffer size calls above, therefore refuse a planar state, and the
    // planar transform refuses a complex one.
    state->stateId = PlanarFftStateId;
    *ppState = static_cast<PlanarFftState_32f*>(static_cast<FftStateHeader*>(state));
    return StatusOk;
}

Status ComplexFftForward_32fc(const Complex_32fc* pSrc, Complex_32fc* pDst, const ComplexFftState_32fc* pState,
                              uint8_t* pBuffer) {
    return complexFft<false>(pSrc, pDst, pState, pBuffer);
}

Status ComplexFftInverse_32fc(const Complex_32fc* pSrc, Complex_32fc* pDst, const ComplexFftState_32fc* pState,
                              uint8_t* pBuffer) {
    return complexFft<true>(pSrc, pDst, pState, pBuffer);
}

Status PlanarFftForward_32f(const float* pSrcRe, const float* pSrcIm, float* pDstRe, float* pDstIm,
                            const PlanarFftState_32f* pState, uint8_t* pBuffer) {
    if (pState == nullptr) return StatusNullPointer;
    if (pState->stateId != PlanarFftStateId) return StatusWrongState;
    if (anyNull(pSrcRe, pSrcIm, pDstRe, pDstIm)) return StatusNullPointer;
    const Planar io{pSrcRe, pSrcIm, pDstRe, pDstIm};
    const bool scaled = pState->forwardScale != 0;
    if (pState->order <= LastSmallOrder) {
        PlanarKernels[pState->order + (scaled ? 7 : 0)](io, pState->scale);
        return StatusOk;
    }
    // No area is offered, since the core works in one run of 2 n floats and the planar
    // destinations are two arrays of n.
    return transformWithBuffer<Planar, true>(pState, io, pBuffer, nullptr, scaled);
}

}  // namespace kolac
