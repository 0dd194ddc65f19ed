// The float 32-band QMF analysis banks over a run of slots: the complex ones into interleaved or split rows through
// a 32-point planar FFT, the real one of low-power SBR through a 32-point DCT-III.
#include <array>

#include "frame/checks.h"
#include "kolac/sbr.h"
#include "sbr/float/banks.h"
#include "transform/dct/dct.h"
#include "transform/fft/complex_fft.h"
#include "vector/complex.h"
#include "vector/table_math.h"

namespace kolac {
namespace {

constexpr int Bands = float_bank::AnalysisBands;

// z[m] = exp(-i theta) (i u[32 - m] - u[64 - m]), theta = pi (4m + 1) / 256: as factors of u[64 - m] and u[32 - m].
constexpr auto PreCos = makeTable<float, 32>([](int m) { return -math::cos(math::pi * (4 * m + 1) / 256); });
constexpr auto PreSin = makeTable<float, 32>([](int m) { return math::sin(math::pi * (4 * m + 1) / 256); });

// 2 exp(-i pi j / 64), j = 0 .. 16, and room for a whole vector from j = 9.
constexpr auto PostCos = makeTable<float, 24>([](int j) { return 2 * math::cos(math::pi * j / 64); });
constexpr auto PostSin = makeTable<float, 24>([](int j) { return 2 * math::sin(math::pi * j / 64); });

/// X[k] = 2 sum_n u[n] exp(i pi (k + 1/2)(2n - 1/2) / 64), k < 32: `store(j, even, odd)` takes X[2j] and
/// X[2j + 1] for eight j at a time.
template <class Store>
void modulateComplex(const std::array<float, 65>& u, const QmfFloatState_SBR_32f& state, uint8_t* work, Store store) {
    using V = float8;
    constexpr int Lanes = laneCount<V>;
    alignas(32) std::array<float, Bands> zr, zi;
    // u[64 - m] and u[32 - m] for eight m, from whole vectors as the windowing stored them (a load across two
    // stores would wait for both); the vector after u[63] holds u[64] = -u[0] alone.
    const V first = load<V>(u.data());
    const V beyond = shuffle<0, 8, 8, 8, 8, 8, 8, 8>(-first, V{});
    const auto falling = [&](int last) {
        const V high = last == 64 ? beyond : load<V>(u.data() + last);
        return reverse(shuffle<1, 2, 3, 4, 5, 6, 7, 8>(load<V>(u.data() + last - Lanes), high));
    };
    for (int m = 0; m < Bands; m += Lanes) {
        const V a = falling(64 - m);
        const V b = falling(32 - m);
        const V c = load<V>(PreCos.data() + m), s = load<V>(PreSin.data() + m);
        kolac::store(zr.data() + m, a * c + b * s);
        kolac::store(zi.data() + m, b * -c + a * s);
    }
    PlanarFftForward_32f(zr.data(), zi.data(), zr.data(), zi.data(), state.transformState<PlanarFftState_32f>(), work);
    for (int j = 0; j < 16; j += Lanes) {
        const V c0 = load<V>(PostCos.data() + j), s0 = load<V>(PostSin.data() + j);
        const V c1 = load<V>(PostCos.data() + j + 1), s1 = load<V>(PostSin.data() + j + 1);
        const V er = load<V>(zr.data() + j), ei = load<V>(zi.data() + j);
        const V orr = reverse(load<V>(zr.data() + 32 - Lanes - j)), oi = -reverse(load<V>(zi.data() + 32 - Lanes - j));
        store(j, Complex<V>{er * c0 + ei * s0, ei * c0 - er * s0}, Complex<V>{orr * c1 + oi * s1, oi * c1 - orr * s1});
    }
}

/// y[k] = 2 sum_n u[n] cos(pi (2k + 1)(n - 48) / 64) by the orthonormal DCT-III, whose 1/sqrt 32 and 1/4 turn the
/// factors 8 sqrt 2 and 8 into the 2. u[16] has a zero coefficient.
void modulateReal(const std::array<float, 65>& u, const QmfFloatState_SBR_32f& state, uint8_t* work, float* dst) {
    std::array<float, 32> v;
    v[0] = 11.313708f * u[48];
    for (int m = 1; m < 16; ++m) v[m] = 8 * (u[48 - m] + u[48 + m]);
    for (int m = 16; m < 32; ++m) v[m] = 8 * (u[48 - m] - u[m - 16]);
    DctInverse_32f(v.data(), dst, state.transformState<DctInverseState_32f>(), work);
}

}  // namespace
}  // namespace kolac

using namespace kolac;

Status kolsAnalysisFilter_SBR_RToC_32f32fc_D2L(const float* pSrc, Complex_32fc** ppDst, const float* pWindow,
                                               int nSlots, int offset, int kx, QmfFloatState_SBR_32f* pState,
                                               uint8_t* pWorkBuf) {
    if (anyNull(pState, pWindow)) return StatusNullPointer;
    if (pState->stateId != float_bank::AnalysisComplex) return StatusWrongState;
    if (anyNull(pSrc, ppDst, pWorkBuf)) return StatusNullPointer;
    if (static_cast<unsigned>(kx) > Bands) return StatusBadSize;
    for (int t = 0; t < nSlots; ++t) {
        Complex_32fc* const row = ppDst[offset + t];
        const auto u = float_bank::windowAnalysisSlot(pSrc + Bands * t, pWindow, *pState);
        modulateComplex(u, *pState, pWorkBuf, [=]<class V>(int j, Complex<V> even, Complex<V> odd) {
            // Each half of a transposed vector is a pair of bands, 2j + 2i and 2j + 2i + 1 from the low half and
            // eight bands on from the high one.
            const std::array<V, 4> pairs = transpose4(even.re, even.im, odd.re, odd.im);
            for (int i = 0; i < 4; ++i) {
                store(row + 2 * j + 2 * i, lowHalf(pairs[i]));
                store(row + 2 * j + 2 * i + 8, highHalf(pairs[i]));
            }
        });
        for (int k = kx; k < Bands; ++k) ppDst[offset + t][k] = {0, 0};
    }
    return StatusOk;
}

Status kolsAnalysisFilter_SBR_RToC_32f_D2L(const float* pSrc, float** ppDstRe, float** ppDstIm, const float* pWindow,
                                           int nSlots, int offset, int kx, QmfFloatState_SBR_32f* pState,
                                           uint8_t* pWorkBuf) {
    if (anyNull(pState, pWindow, pWorkBuf)) return StatusNullPointer;
    if (pState->stateId != float_bank::AnalysisSplit) return StatusWrongState;
    if (static_cast<unsigned>(kx) > Bands) return StatusBadSize;
    if (anyNull(pSrc, ppDstRe, ppDstIm)) return StatusNullPointer;
    for (int t = 0; t < nSlots; ++t) {
        float* const re = ppDstRe[offset + t];
        float* const im = ppDstIm[offset + t];
        const auto u = float_bank::windowAnalysisSlot(pSrc + Bands * t, pWindow, *pState);
        modulateComplex(u, *pState, pWorkBuf, [=]<class V>(int j, Complex<V> even, Complex<V> odd) {
            storeInterleaved(re + 2 * j, even.re, odd.re);
            storeInterleaved(im + 2 * j, even.im, odd.im);
        });
        float_bank::clearFrom(re, kx);
        float_bank::clearFrom(im, kx);
    }
    return StatusOk;
}

Status kolsAnalysisFilter_SBR_RToR_32f_D2L(const float* pSrc, float** ppDst, const float* pWindow, int nSlots,
                                           int offset, int kx, QmfFloatState_SBR_32f* pState, uint8_t* pWorkBuf) {
    if (anyNull(pState, pWindow)) return StatusNullPointer;
    if (pState->stateId != float_bank::AnalysisReal) return StatusWrongState;
    if (anyNull(pSrc, ppDst, pWorkBuf)) return StatusNullPointer;
    if (static_cast<unsigned>(kx) > float_bank::AnalysisBands) return StatusBadSize;
    for (int t = 0; t < nSlots; ++t) {
        const auto u = float_bank::windowAnalysisSlot(pSrc + float_bank::AnalysisBands * t, pWindow, *pState);
        modulateReal(u, *pState, pWorkBuf, ppDst[offset + t]);
        float_bank::clearFrom(ppDst[offset + t], kx);
    }
    return StatusOk;
}
