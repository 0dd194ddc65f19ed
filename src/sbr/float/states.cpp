// Sizes and set-up of the float QMF bank states, which differ in their tag, transform and delay line. This file
// holds the banks on an FFT; those on a DCT follow the same steps from their own file.
#include "frame/checks.h"
#include "kolac/sbr.h"
#include "sbr/float/state.h"
#include "transform/fft/complex_fft.h"
#include "vector/fill.h"

namespace kolac {

namespace {

constexpr int align16(int bytes) { return roundUp(bytes, 16); }

}  // namespace

Status getFloatStateSize(const FloatKind& kind, int* pStateSize, int* pInitBufSize, int* pWorkBufSize) {
    if (anyNull(pStateSize, pInitBufSize, pWorkBufSize)) return StatusNullPointer;
    int transformBytes = 0;
    kind.transformSizes(&transformBytes, pInitBufSize, pWorkBufSize);
    *pStateSize = align16(transformBytes) + kind.fixedBytes;
    *pInitBufSize += 4;
    *pWorkBufSize += 4;
    return StatusOk;
}

Status initFloatState(const FloatKind& kind, QmfFloatState_SBR_32f** ppState, uint8_t* pStateMem, uint8_t* pInitBuf) {
    if (anyNull(ppState, pStateMem, pInitBuf)) return StatusNullPointer;
    int transformBytes = 0, initBytes = 0, workBytes = 0;
    kind.transformSizes(&transformBytes, &initBytes, &workBytes);
    uint8_t* const base = alignUp(pStateMem, 16);
    auto* const state = reinterpret_cast<QmfFloatState_SBR_32f*>(base + align16(transformBytes));
    state->stateId = kind.tag;
    state->delayIndex = 0;
    state->transform = kind.buildTransform(base, pInitBuf);
    auto* const line = reinterpret_cast<float*>(state + 1);
    state->delayLine = line;
    ZeroFill_32f(line, kind.delayFloats);
    *ppState = state;
    return StatusOk;
}

namespace {

template <int Order>
void planarSizes(int* pState, int* pInit, int* pWork) {
    PlanarFftGetSize_32f(Order, FftScaleNone, 2, pState, pInit, pWork);
}

template <int Order>
void complexSizes(int* pState, int* pInit, int* pWork) {
    ComplexFftGetSize_32fc(Order, FftScaleNone, 2, pState, pInit, pWork);
}

template <int Order>
uint8_t* buildPlanar(uint8_t* memory, uint8_t* initBuffer) {
    PlanarFftState_32f* state = nullptr;
    PlanarFftInit_32f(&state, Order, FftScaleNone, 2, memory, initBuffer);
    return reinterpret_cast<uint8_t*>(state);
}

template <int Order>
uint8_t* buildComplex(uint8_t* memory, uint8_t* initBuffer) {
    ComplexFftState_32fc* state = nullptr;
    ComplexFftInit_32fc(&state, Order, FftScaleNone, 2, memory, initBuffer);
    return reinterpret_cast<uint8_t*>(state);
}

constexpr FloatKind AnalysisComplex{float_bank::AnalysisComplex, planarSizes<5>, buildPlanar<5>, 320, 1327};
constexpr FloatKind AnalysisSplit{float_bank::AnalysisSplit, planarSizes<5>, buildPlanar<5>, 320, 1327};
constexpr FloatKind SynthesisComplex{float_bank::SynthesisComplex, complexSizes<5>, buildComplex<5>, 1280, 5167};
constexpr FloatKind SynthesisSplit{float_bank::SynthesisSplit, complexSizes<5>, buildComplex<5>, 1280, 5167};
constexpr FloatKind DownComplex{float_bank::DownComplex, complexSizes<6>, buildComplex<6>, 640, 2607};
constexpr FloatKind DownSplit{float_bank::DownSplit, complexSizes<6>, buildComplex<6>, 640, 2607};

}  // namespace
}  // namespace kolac

using namespace kolac;

// A bank on split real and imaginary parts has the size of its interleaved twin: one query answers for both.
Status kolsAnalysisFilterGetSize_SBR_RToC_32f32fc(int* pStateSize, int* pInitBufSize, int* pWorkBufSize) {
    return getFloatStateSize(AnalysisComplex, pStateSize, pInitBufSize, pWorkBufSize);
}
Status kolsAnalysisFilterGetSize_SBR_RToC_32f(int* pStateSize, int* pInitBufSize, int* pWorkBufSize) {
    return kolsAnalysisFilterGetSize_SBR_RToC_32f32fc(pStateSize, pInitBufSize, pWorkBufSize);
}
Status kolsSynthesisFilterGetSize_SBR_CToR_32fc32f(int* pStateSize, int* pInitBufSize, int* pWorkBufSize) {
    return getFloatStateSize(SynthesisComplex, pStateSize, pInitBufSize, pWorkBufSize);
}
Status kolsSynthesisFilterGetSize_SBR_CToR_32f(int* pStateSize, int* pInitBufSize, int* pWorkBufSize) {
    return kolsSynthesisFilterGetSize_SBR_CToR_32fc32f(pStateSize, pInitBufSize, pWorkBufSize);
}
Status kolsSynthesisDownFilterGetSize_SBR_CToR_32fc32f(int* pStateSize, int* pInitBufSize, int* pWorkBufSize) {
    return getFloatStateSize(DownComplex, pStateSize, pInitBufSize, pWorkBufSize);
}
Status kolsSynthesisDownFilterGetSize_SBR_CToR_32f(int* pStateSize, int* pInitBufSize, int* pWorkBufSize) {
    return kolsSynthesisDownFilterGetSize_SBR_CToR_32fc32f(pStateSize, pInitBufSize, pWorkBufSize);
}
Status kolsAnalysisFilterInit_SBR_RToC_32f32fc(QmfFloatState_SBR_32f** ppState, uint8_t* pStateMem, uint8_t* pInitBuf) {
    return initFloatState(AnalysisComplex, ppState, pStateMem, pInitBuf);
}
Status kolsAnalysisFilterInit_SBR_RToC_32f(QmfFloatState_SBR_32f** ppState, uint8_t* pStateMem, uint8_t* pInitBuf) {
    return initFloatState(AnalysisSplit, ppState, pStateMem, pInitBuf);
}
Status kolsSynthesisFilterInit_SBR_CToR_32fc32f(QmfFloatState_SBR_32f** ppState, uint8_t* pStateMem,
                                                uint8_t* pInitBuf) {
    return initFloatState(SynthesisComplex, ppState, pStateMem, pInitBuf);
}
Status kolsSynthesisFilterInit_SBR_CToR_32f(QmfFloatState_SBR_32f** ppState, uint8_t* pStateMem, uint8_t* pInitBuf) {
    return initFloatState(SynthesisSplit, ppState, pStateMem, pInitBuf);
}
Status kolsSynthesisDownFilterInit_SBR_CToR_32fc32f(QmfFloatState_SBR_32f** ppState, uint8_t* pStateMem,
                                                    uint8_t* pInitBuf) {
    return initFloatState(DownComplex, ppState, pStateMem, pInitBuf);
}
Status kolsSynthesisDownFilterInit_SBR_CToR_32f(QmfFloatState_SBR_32f** ppState, uint8_t* pStateMem,
                                                uint8_t* pInitBuf) {
    return initFloatState(DownSplit, ppState, pStateMem, pInitBuf);
}