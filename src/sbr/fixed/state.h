// The state that every fixed-point QMF bank keeps: a 32-byte header at the caller's block rounded up to 16, then
// a delay line of ten blocks used as a ring.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "frame/placement.h"

namespace kolac {

struct QmfFixedState {
    int32_t stateId;
    int32_t allocatedFlag;
    int32_t blockIndex;  // 0..9, the block of the newest slot
    int32_t reserved[5];

    int32_t* delayLine() { return reinterpret_cast<int32_t*>(this + 1); }

    /// Steps to the block of the slot to come and returns its index.
    int nextBlock() {
        blockIndex = blockIndex == 0 ? 9 : blockIndex - 1;
        return blockIndex;
    }
};
static_assert(sizeof(QmfFixedState) == 32);

namespace fixed_bank {

// The tags of the six banks.
inline constexpr int32_t AnalysisComplex = stateTag('a');
inline constexpr int32_t AnalysisReal = stateTag('b');
inline constexpr int32_t SynthesisComplex = stateTag('c');
inline constexpr int32_t SynthesisReal = stateTag('d');
inline constexpr int32_t DownComplex = stateTag('e');
inline constexpr int32_t DownReal = stateTag('f');

}  // namespace fixed_bank

/// The state in the caller's block, or null when its tag is none of `accepted`.
inline QmfFixedState* fixedStateOf(uint8_t* block, std::initializer_list<int32_t> accepted) {
    auto* const state = stateAt<QmfFixedState, 16>(block);
    for (const int32_t tag : accepted) {
        if (state->stateId == tag) return state;
    }
    return nullptr;
}

}  // namespace kolac
