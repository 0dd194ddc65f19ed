// The real float QMF banks of low-power SBR, on the orthonormal DCTs: the 32-band analysis through a DCT-III,
// the 64-band synthesis through a 64-point DCT-II and the down-sampled synthesis through a 32-point DCT-II.
#include <array>

#include "frame/checks.h"
#include "kolac/sbr.h"
#include "sbr/float/banks.h"
#include "sbr/float/state.h"
#include "transform/dct/dct.h"

namespace kolac {
namespace {

template <int Len, int Hint>
using Inverse = TransformOf<DctInverseState_32f, DctInverseGetSize_32f, DctInverseInit_32f, Len, Hint>;
template <int Len, int Hint>
using Forward = TransformOf<DctForwardState_32f, DctForwardGetSize_32f, DctForwardInit_32f, Len, Hint>;

constexpr FloatKind AnalysisReal = floatKind<Inverse<32, 2>>(float_bank::AnalysisReal, 320, 1327);
// One float more than the line: scratch that no output depends on, and the slack to keep a multiple of 16.
constexpr FloatKind SynthesisReal = floatKind<Forward<64, 1>>(float_bank::SynthesisReal, 1281, 5183);
constexpr FloatKind DownReal = floatKind<Forward<32, 1>>(float_bank::DownReal, 640, 2607);

/// y[k] = 2 sum_n u[n] cos(pi (2k + 1)(n - 48) / 64) by the orthonormal DCT-III, whose 1/sqrt 32 and 1/4 turn the
/// factors 8 sqrt 2 and 8 into the 2. u[16] has a zero coefficient.
void analyse(const std::array<float, 65>& u, const QmfFloatState_SBR_32f& state, uint8_t* work, float* dst) {
    std::array<float, 32> v;
    v[0] = 11.313708f * u[48];
    for (int m = 1; m < 16; ++m) v[m] = 8 * (u[48 - m] + u[48 + m]);
    for (int m = 16; m < 32; ++m) v[m] = 8 * (u[48 - m] - u[m - 16]);
    DctInverse_32f(v.data(), dst, state.transformState<DctInverseState_32f>(), work);
}

/// v(n) = (1/32) sum_k X[k] cos(pi (2k + 1)(n - M/2) / 2M) for M bands, by the orthonormal DCT-II of the row. One
/// position, v(3M/2), is zero for every input and keeps the zero of Init.
template <int M>
void synthesise(const float* x, const QmfFloatState_SBR_32f& state, uint8_t* work, float* v) {
    std::array<float, M> y;
    DctForward_32f(x, y.data(), state.transformState<DctForwardState_32f>(), work);
    // 1/sqrt 32 for 64 bands and 1/8 for 32 undo the DCT's sqrt(2/M); the first output also lacks sqrt 2.
    constexpr float Scale = M == 64 ? 0.17677669f : 0.125f;
    y[0] = y[0] * 1.4142135f * Scale;
    for (int q = 1; q < M; ++q) y[q] *= Scale;
    constexpr int Half = M / 2;
    for (int n = 0; n <= Half; ++n) v[n] = y[Half - n];
    for (int n = Half + 1; n < 3 * Half; ++n) v[n] = y[n - Half];
    for (int n = 3 * Half + 1; n < 2 * M; ++n) v[n] = -y[5 * Half - n];
}

}  // namespace
}  // namespace kolac

using namespace kolac;

Status kolsAnalysisFilterGetSize_SBR_RToR_32f(int* pStateSize, int* pInitBufSize, int* pWorkBufSize) {
    return getFloatStateSize(AnalysisReal, pStateSize, pInitBufSize, pWorkBufSize);
}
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
Status kolsSynthesisDownFilterInit_SBR_RToR_32f(QmfFloatState_SBR_32f** ppState, uint8_t* pStateMem,
                                                uint8_t* pInitBuf) {
    return initFloatState(DownReal, ppState, pStateMem, pInitBuf);
}

Status kolsAnalysisFilter_SBR_RToR_32f_D2L(const float* pSrc, float** ppDst, const float* pWindow, int nSlots,
                                           int offset, int kx, QmfFloatState_SBR_32f* pState, uint8_t* pWorkBuf) {
    if (anyNull(pState, pWindow)) return StatusNullPointer;
    if (pState->stateId != float_bank::AnalysisReal) return StatusWrongState;
    if (anyNull(pSrc, ppDst, pWorkBuf)) return StatusNullPointer;
    if (static_cast<unsigned>(kx) > float_bank::AnalysisBands) return StatusBadSize;
    for (int t = 0; t < nSlots; ++t) {
        const auto u = float_bank::windowAnalysisSlot(pSrc + float_bank::AnalysisBands * t, pWindow, *pState);
        analyse(u, *pState, pWorkBuf, ppDst[offset + t]);
        float_bank::clearFrom(ppDst[offset + t], kx);
    }
    return StatusOk;
}

Status kolsSynthesisFilter_SBR_RToR_32f_D2L(const float** ppSrc, float* pDst, const float* pWindow, int nSlots,
                                            QmfFloatState_SBR_32f* pState, uint8_t* pWorkBuf) {
    const Status status =
        float_bank::checkSynthesis(float_bank::SynthesisReal, pState, pWindow, pWorkBuf, false, ppSrc, pDst);
    if (status != StatusOk) return status;
    float_bank::synthesiseSlots(64, nSlots, pWindow, *pState, pDst,
                                [&](int t, float* v) { synthesise<64>(ppSrc[t], *pState, pWorkBuf, v); });
    return StatusOk;
}

Status kolsSynthesisDownFilter_SBR_RToR_32f_D2L(const float** ppSrc, float* pDst, const float* pWindow, int nSlots,
                                                QmfFloatState_SBR_32f* pState, uint8_t* pWorkBuf) {
    const Status status =
        float_bank::checkSynthesis(float_bank::DownReal, pState, pWindow, pWorkBuf, false, ppSrc, pDst);
    if (status != StatusOk) return status;
    float_bank::synthesiseSlots(32, nSlots, pWindow, *pState, pDst,
                                [&](int t, float* v) { synthesise<32>(ppSrc[t], *pState, pWorkBuf, v); });
    return StatusOk;
}
