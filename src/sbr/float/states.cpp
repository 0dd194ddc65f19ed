// Sizes and set-up of the nine float QMF bank states, which differ in their tag, transform and delay line: the
// complex banks stand on an FFT, the real banks of low-power SBR on an orthonormal DCT.
#include "frame/checks.h"
#include "kolac/sbr.h"
#include "sbr/float/state.h"
#include "transform/dct/dct.h"
#include "transform/fft/complex_fft.h"
#include "vector/fill.h"

namespace kolac {

namespace {

// Sizes and builds one memory block per bank: the transform's state at a 16-byte boundary, then
// the header, then the delay line. A FloatKind constant carries what varies, and the exported
// functions hand theirs to getFloatStateSize or initFloatState. Callers ask for the sizes, provide
// the memory, then initialise; both steps query the same transform, so the layout fits the size
// reported. The tag written at set-up is what a filter call compares to refuse a state of another
// bank.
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

// The handle returned points inside the block, behind the transform, so the caller has to keep
// pStateMem to release the memory.
Status initFloatState(const FloatKind& kind, QmfFloatState_SBR_32f** ppState, uint8_t* pStateMem, uint8_t* pInitBuf) {
    if (anyNull(ppState, pStateMem, pInitBuf)) return StatusNullPointer;
    int transformBytes = 0, initBytes = 0, workBytes = 0;
    // Only the transform's size is used here: it places the header, and has to be the value that
    // getFloatStateSize counted.
    kind.transformSizes(&transformBytes, &initBytes, &workBytes);
    uint8_t* const base = alignUp(pStateMem, 16);
    auto* const state = reinterpret_cast<QmfFloatState_SBR_32f*>(base + align16(transformBytes));
    state->stateId = kind.tag;
    // The first slot takes block 0, and takeBlock then goes on from the ring's end: 320 - 32 = 288
    // for analysis.
    state->delayIndex = 0;
    state->transform = kind.buildTransform(base, pInitBuf);
    auto* const line = reinterpret_cast<float*>(state + 1);
    state->delayLine = line;
    // Gives the first slots a silent past. The real synthesis also relies on it: it never writes
    // v(3M/2), place 96 of each 128 for 64 bands, which has to stay zero.
    ZeroFill_32f(line, kind.delayFloats);
    *ppState = state;
    return StatusOk;
}

namespace {

// The order, scale flag and hint go to GetSize and Init alike, so the two cannot disagree.
// transformState casts without a check, so the type named here has to match the one the filter
// asks for.
template <int Order>
using Planar = TransformOf<PlanarFftState_32f, PlanarFftGetSize_32f, PlanarFftInit_32f, Order, FftScaleNone, 2>;
template <int Order>
using Interleaved =
    TransformOf<ComplexFftState_32fc, ComplexFftGetSize_32fc, ComplexFftInit_32fc, Order, FftScaleNone, 2>;

// 1327 = 15 bytes of alignment slack + 32 of header + 4 x 320 for the line, ten blocks of 32
// floats. A new line length changes both numbers.
constexpr FloatKind AnalysisComplex = floatKind<Planar<5>>(float_bank::AnalysisComplex, 320, 1327);
// Same layout as the interleaved kind under another tag, so the two analysis filters refuse each
// other's states.
constexpr FloatKind AnalysisSplit = floatKind<Planar<5>>(float_bank::AnalysisSplit, 320, 1327);
// Ten blocks of 2 x 64 floats: 47 + 4 x 1280 = 5167.
constexpr FloatKind SynthesisComplex = floatKind<Interleaved<5>>(float_bank::SynthesisComplex, 1280, 5167);
constexpr FloatKind SynthesisSplit = floatKind<Interleaved<5>>(float_bank::SynthesisSplit, 1280, 5167);
constexpr FloatKind DownComplex = floatKind<Interleaved<6>>(float_bank::DownComplex, 640, 2607);
constexpr FloatKind DownSplit = floatKind<Interleaved<6>>(float_bank::DownSplit, 640, 2607);

// The DCTs take a length where the FFTs take an order: 32 here against 5 above.
template <int Len, int Hint>
using Inverse = TransformOf<DctInverseState_32f, DctInverseGetSize_32f, DctInverseInit_32f, Len, Hint>;
template <int Len, int Hint>
using Forward = TransformOf<DctForwardState_32f, DctForwardGetSize_32f, DctForwardInit_32f, Len, Hint>;

constexpr FloatKind AnalysisReal = floatKind<Inverse<32, 2>>(float_bank::AnalysisReal, 320, 1327);
// One float more than the line: scratch that no output depends on, and the slack to keep a multiple of 16.
constexpr FloatKind SynthesisReal = floatKind<Forward<64, 1>>(float_bank::SynthesisReal, 1281, 5183);
constexpr FloatKind DownReal = floatKind<Forward<32, 1>>(float_bank::DownReal, 640, 2607);

}  // namespace
}  // namespace kolac

using namespace kolac;

// A bank on split real and imaginary parts has the size of its interleaved twin: one query answers for both.
Status kolsAnalysisFilterGetSize_SBR_RToC_32f32fc(int* pStateSize, int* pInitBufSize, int* pWorkBufSize) {
    // Answers for the split bank only as long as AnalysisComplex and AnalysisSplit agree in
    // transform, line and fixed bytes.
    return getFloatStateSize(AnalysisComplex, pStateSize, pInitBufSize, pWorkBufSize);
}
// An alias needs its target defined in this same source file under exactly the quoted symbol name;
// decltype keeps the two signatures equal.
extern "C" decltype(kolsAnalysisFilterGetSize_SBR_RToC_32f32fc) kolsAnalysisFilterGetSize_SBR_RToC_32f
    __attribute__((alias("kolsAnalysisFilterGetSize_SBR_RToC_32f32fc")));
Status kolsSynthesisFilterGetSize_SBR_CToR_32fc32f(int* pStateSize, int* pInitBufSize, int* pWorkBufSize) {
    return getFloatStateSize(SynthesisComplex, pStateSize, pInitBufSize, pWorkBufSize);
}
extern "C" decltype(kolsSynthesisFilterGetSize_SBR_CToR_32fc32f) kolsSynthesisFilterGetSize_SBR_CToR_32f
    __attribute__((alias("kolsSynthesisFilterGetSize_SBR_CToR_32fc32f")));
Status kolsSynthesisDownFilterGetSize_SBR_CToR_32fc32f(int* pStateSize, int* pInitBufSize, int* pWorkBufSize) {
    return getFloatStateSize(DownComplex, pStateSize, pInitBufSize, pWorkBufSize);
}
extern "C" decltype(kolsSynthesisDownFilterGetSize_SBR_CToR_32fc32f) kolsSynthesisDownFilterGetSize_SBR_CToR_32f
    __attribute__((alias("kolsSynthesisDownFilterGetSize_SBR_CToR_32fc32f")));
Status kolsAnalysisFilterInit_SBR_RToC_32f32fc(QmfFloatState_SBR_32f** ppState, uint8_t* pStateMem, uint8_t* pInitBuf) {
    return initFloatState(AnalysisComplex, ppState, pStateMem, pInitBuf);
}
// Set-up is not shared as the size query is, because the tag has to differ.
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

Status kolsAnalysisFilterGetSize_SBR_RToR_32f(int* pStateSize, int* pInitBufSize, int* pWorkBufSize) {
    return getFloatStateSize(AnalysisReal, pStateSize, pInitBufSize, pWorkBufSize);
}
// Beyond the transform this asks for 16 bytes more than the complex synthesis, 5183 against 5167:
// the extra float, rounded up.
Status kolsSynthesisFilterGetSize_SBR_RToR_32f(int* pStateSize, int* pInitBufSize, int* pWorkBufSize) {
    return getFloatStateSize(SynthesisReal, pStateSize, pInitBufSize, pWorkBufSize);
}
Status kolsSynthesisDownFilterGetSize_SBR_RToR_32f(int* pStateSize, int* pInitBufSize, int* pWorkBufSize) {
    return getFloatStateSize(DownReal, pStateSize, pInitBufSize, pWorkBufSize);
}

Status kolsAnalysisFilterInit_SBR_RToR_32f(QmfFloatState_SBR_32f** ppState, uint8_t* pStateMem, uint8_t* pInitBuf) {
    return initFloatState(AnalysisReal, ppState, pStateMem, pInitBuf);
}
Status kolsSynthesisFilterInit_SBR_RToR_32f(QmfFloatState_SBR_32f** ppState, uint8_t* pStateMem, uint8_t* pInitBuf) {
    return initFloatState(SynthesisReal, ppState, pStateMem, pInitBuf);
}
// The ring is 640 floats in blocks of 64, so the first step goes from block 0 to 576.
Status kolsSynthesisDownFilterInit_SBR_RToR_32f(QmfFloatState_SBR_32f** ppState, uint8_t* pStateMem,
                                                uint8_t* pInitBuf) {
    return initFloatState(DownReal, ppState, pStateMem, pInitBuf);
}
