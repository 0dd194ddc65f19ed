// A FIR filter across a sequence of blocks. The past blocks lie in a ring of order - 1 slots.
#include "frame/checks.h"
#include "frame/memory.h"
#include "frame/placement.h"
#include "kolac/vector.h"
#include "vector/fill.h"
#include "vector/lanes.h"

struct FIRBlockState_32f {
    float* delayBuffer;
    int16_t order;
    int16_t blockLen;
    int16_t blockStride;  // floats from slot to slot
    int16_t ringCursor;   // the slot of the newest past block
    int32_t stateId;
};

namespace kolac {
namespace {

// A tag that no other kind of state, and no count or offset in one, holds where this one keeps it.
constexpr int32_t BlockFirId = stateTag('l');

// The header block is as long as the headers of the other kinds of state, so that their checks of a state's
// kind, handed this one, read inside it.
constexpr int HeaderBytes = 64;
static_assert(sizeof(FIRBlockState_32f) <= HeaderBytes);

void filterBlock(const float* src, float* dst, FIRBlockState_32f& state, const float* taps) {
    const int len = state.blockLen;
    const int slots = state.order - 1;
    const auto tap = [taps](int delay) { return load<float>(taps + delay); };
    if (slots == 0) {
        forLanes<float8>(len, [=, gain = tap(0)]<class V>(V, int i) { store(dst + i, load<V>(src + i) * gain); });
        return;
    }

    state.ringCursor = static_cast<int16_t>((state.ringCursor + 1) % slots);
    const auto slot = [&](int delay) {
        return state.delayBuffer + (state.ringCursor - delay + slots) % slots * state.blockStride;
    };

    // The order of the sum fixes the bits: the oldest block and the current one first, then from new to old.
    forLanes<float8>(len, [=, ring = slot(0), first = tap(0), last = tap(slots)]<class V>(V, int i) {
        const V oldest = load<V>(ring + i);
        const V current = load<V>(src + i);
        store(ring + i, current);
        store(dst + i, oldest * last + current * first);
    });
    for (int delay = 1; delay < slots; ++delay) {
        forLanes<float8>(len, [=, past = slot(delay), gain = tap(delay)]<class V>(V, int i) {
            store(dst + i, load<V>(past + i) * gain + load<V>(dst + i));
        });
    }
}

}  // namespace
}  // namespace kolac

using namespace kolac;

Status kolsFIRBlockInitAlloc_32f(FIRBlockState_32f** ppState, int order, int blockLen) {
    if (anyNull(ppState)) return StatusNullPointer;
    if (!inRange(order, 1, INT16_MAX) || !inRange(blockLen, 1, INT16_MAX)) return StatusBadFilterSize;
    const int blockStride = roundUp(blockLen, 4);
    if (blockStride > INT16_MAX) return StatusNoMemory;

    OwnedBlock header(AllocBlock_8u(HeaderBytes));
    if (!header) return StatusNoMemory;
    float* const delayBuffer = AllocBlock_32f(order * blockStride);
    if (delayBuffer == nullptr) return StatusNoMemory;
    ZeroFill_32f(delayBuffer, order * blockStride);

    *ppState = header.release<FIRBlockState_32f>();
    **ppState = {
        .delayBuffer = delayBuffer,
        .order = static_cast<int16_t>(order),
        .blockLen = static_cast<int16_t>(blockLen),
        .blockStride = static_cast<int16_t>(blockStride),
        .ringCursor = 0,
        .stateId = BlockFirId,
    };
    return StatusOk;
}

Status kolsFIRBlockOne_32f(const float* src, float* dst, FIRBlockState_32f* pState, const float* taps) {
    if (anyNull(src, dst, pState, taps)) return StatusNullPointer;
    if (pState->stateId != BlockFirId) return StatusWrongState;
    if (pState->blockLen < 1 || !inRange(pState->ringCursor, 0, pState->order - 1)) return StatusBadFilterSize;
    filterBlock(src, dst, *pState, taps);
    return alignmentStatus(src, dst, taps);
}

Status kolsFIRBlockFree_32f(FIRBlockState_32f* pState) {
    if (anyNull(pState)) return StatusNullPointer;
    if (pState->stateId != BlockFirId) return StatusWrongState;
    FreeBlock(pState->delayBuffer);
    FreeBlock(pState);
    return StatusOk;
}
