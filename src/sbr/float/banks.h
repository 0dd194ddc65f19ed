// The steps that the float banks of one direction share: the ring, the windowing and the checks.
#pragma once

#include <array>

#include "frame/checks.h"
#include "sbr/delay_line.h"
#include "sbr/float/state.h"

namespace kolac::float_bank {

inline constexpr int AnalysisBands = 32;
inline constexpr int AnalysisRingLen = 320;

/// Fills the next block with the slot, reversed, windows the ring into u[0..63], sets u[64] = -u[0], and steps.
inline std::array<float, 65> windowAnalysisSlot(const float* src, const float* window, QmfFloatState_SBR_32f& state) {
    const int block = state.takeBlock(AnalysisBands, AnalysisRingLen);
    float* const line = state.delayLine.get();
    for (int n = 0; n < AnalysisBands; ++n) line[block + AnalysisBands - 1 - n] = src[n];
    std::array<float, 65> u;
    windowRing(line, AnalysisRingLen, block, AnalysisRowOffsets, AnalysisBands, window, 64, AnalysisBands, u.data());
    u[64] = -u[0];
    return u;
}

inline void clearFrom(float* row, int kx) {
    for (int k = kx; k < AnalysisBands; ++k) row[k] = 0;
}

/// Runs `modulate(t, block)` for each slot into the next block of a synthesis ring of `bands` bands (64, or 32
/// down-sampled), then windows the ring into the slot's samples.
template <class Modulate>
void synthesiseSlots(int bands, int nSlots, const float* window, QmfFloatState_SBR_32f& state, float* dst,
                     Modulate modulate) {
    const int blockLen = 2 * bands;
    float* const line = state.delayLine.get();
    for (int t = 0; t < nSlots; ++t) {
        const int block = state.takeBlock(blockLen, 10 * blockLen);
        modulate(t, line + block);
        windowRing(line, 10 * blockLen, block, SynthesisRowOffsets, bands, window, bands, bands, dst + bands * t);
    }
}

/// The checks of the synthesis banks, in their order: the split form wants its work buffer first.
template <class... Rows>
Status checkSynthesis(int32_t tag, QmfFloatState_SBR_32f* state, const float* window, uint8_t* work, bool split,
                      const Rows*... rows) {
    if (anyNull(state, window) || (split && work == nullptr)) return StatusNullPointer;
    if (state->stateId != tag) return StatusWrongState;
    if (anyNull(rows...) || work == nullptr) return StatusNullPointer;
    return StatusOk;
}

}  // namespace kolac::float_bank
