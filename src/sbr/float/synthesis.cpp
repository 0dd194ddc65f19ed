// The float QMF synthesis banks over a run of slots. The complex ones turn 64 bands into 64 samples through two
// 32-point FFTs, and 32 bands into 32 samples at half the rate through one zero-padded 64-point inverse FFT; the real
// ones of low-power SBR go through a DCT-II of 64 or 32 points.
#include <array>

#include "frame/checks.h"
#include "kolac/sbr.h"
#include "sbr/float/banks.h"
#include "transform/dct/dct.h"
#include "transform/fft/complex_fft.h"
#include "vector/complex.h"
#include "vector/fill.h"
#include "vector/table_math.h"

namespace kolac {
namespace {

constexpr Complex_32fc unit(double angle, double magnitude = 1) {
    return {static_cast<float>(magnitude * math::cos(angle)), static_cast<float>(magnitude * math::sin(angle))};
}

// ---- 64 bands

// exp(-i pi (4m + 1) / 256) and exp(-i pi p / 64) / 64, parts apart for the lanes.
constexpr auto PreCos = makeTable<float, 32>([](int m) { return math::cos(math::pi * (4 * m + 1) / 256); });
constexpr auto PreSin = makeTable<float, 32>([](int m) { return -math::sin(math::pi * (4 * m + 1) / 256); });
constexpr auto PostCos = makeTable<float, 32>([](int p) { return math::cos(math::pi * p / 64) / 64; });
constexpr auto PostSin = makeTable<float, 32>([](int p) { return -math::sin(math::pi * p / 64) / 64; });

template <class V>
KOLAC_INLINE Complex<V> rotated(Complex<V> z, const float* cosine, const float* sine) {
    return z * Complex<V>{load<V>(cosine), load<V>(sine)};
}

/// The parts of bands 2m and 63 - 2m for eight m from m on: the even bands rising and the odd bands falling.
struct BandParts {
    float8 evenRe, oddRe, evenIm, oddIm;
};

/// The real and imaginary parts of the even and of the odd bands of sixteen interleaved complex bands, in rising
/// order: rows of two bands, their halves eight bands apart, transposed.
KOLAC_INLINE std::array<float8, 4> partsOfSixteen(const Complex_32fc* x) {
    const auto row = [x](int k) { return joinHalves(load<float4>(x + k), load<float4>(x + k + 8)); };
    return transpose4(row(0), row(2), row(4), row(6));
}

/// The new block v(n) = (1/64) sum_k Re{X[k] exp(i pi (k + 1/2)(2n - 255) / 128)} of 64 bands, whose parts
/// `parts(m)` gives: C is the DCT-IV of the real parts and S the sine counterpart of the imaginary parts, both from
/// 32-point FFTs.
template <class Parts>
void modulateComplex(Parts parts, const QmfFloatState_SBR_32f& state, uint8_t* work, float* v) {
    using V = float8;
    constexpr int Lanes = laneCount<V>;
    std::array<Complex_32fc, 32> z1, z2;
    for (int m = 0; m < 32; m += Lanes) {
        const BandParts x = parts(m);
        storeComplex(z1.data() + m, rotated(Complex<V>{x.evenRe, x.oddRe}, PreCos.data() + m, PreSin.data() + m));
        storeComplex(z2.data() + m, rotated(Complex<V>{x.oddIm, x.evenIm}, PreCos.data() + m, PreSin.data() + m));
    }
    const auto* const fft = state.transformState<ComplexFftState_32fc>();
    ComplexFftForward_32fc(z1.data(), z1.data(), fft, work);
    ComplexFftForward_32fc(z2.data(), z2.data(), fft, work);
    // With the 1/64 in: C[2p] = w1.re, C[63 - 2p] = -w1.im, S[2p] = w2.re, S[63 - 2p] = w2.im, and
    // v[2p] = S - C at 2p, v[63 - 2p] = S - C at 63 - 2p, v[127 - 2p] = C + S at 2p, v[64 + 2p] = C + S at 63 - 2p.
    const auto post = [&](int p) {
        const Complex<V> w1 = rotated(loadComplex<V>(z1.data() + p), PostCos.data() + p, PostSin.data() + p);
        const Complex<V> w2 = rotated(loadComplex<V>(z2.data() + p), PostCos.data() + p, PostSin.data() + p);
        return SynthesisRuns<V>{w2.re - w1.re, reverse(w2.im + w1.im), w2.im - w1.im, reverse(w1.re + w2.re)};
    };
    storeSynthesisBlock<V>(v, post);
}

// ---- 32 bands at half the rate

// exp(i pi k / 128) and exp(i pi (4n - 255) / 256) / 64: with the inverse FFT's exp(2 pi i n k / 64) they make the
// kernel exp(i pi (k + 1/2)(2n - 127.5) / 64).
constexpr auto DownPreTwiddle = makeTable<Complex_32fc, 32>([](int k) { return unit(math::pi * k / 128); });
constexpr auto DownPostTwiddle =
    makeTable<Complex_32fc, 64>([](int n) { return unit(math::pi * (4 * n - 255) / 256, 1.0 / 64); });

void modulateDownComplex(const Complex_32fc* x, const QmfFloatState_SBR_32f& state, uint8_t* work, float* v) {
    std::array<Complex_32fc, 64> a, e;
    std::array<float, 64> imaginary;
    ZeroFill_32fc(a.data() + 32, 32);
    MultiplyComplex_32fc(x, DownPreTwiddle.data(), a.data(), 32);
    ComplexFftInverse_32fc(a.data(), e.data(), state.transformState<ComplexFftState_32fc>(), work);
    MultiplyComplex_32fc_I(DownPostTwiddle.data(), e.data(), 64);
    SplitComplex_32fc(e.data(), v, imaginary.data(), 64);
}

// ---- The real banks

/// v(n) = (1/32) sum_k X[k] cos(pi (2k + 1)(n - M/2) / 2M) for M bands, by the orthonormal DCT-II of the row. One
/// position, v(3M/2), is zero for every input and keeps the zero of Init.
template <int M>
void modulateReal(const float* x, const QmfFloatState_SBR_32f& state, uint8_t* work, float* v) {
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

Status kolsSynthesisFilter_SBR_CToR_32f_D2L(const float** ppSrcRe, const float** ppSrcIm, float* pDst,
                                            const float* pWindow, int nSlots, QmfFloatState_SBR_32f* pState,
                                            uint8_t* pWorkBuf) {
    const Status status =
        float_bank::checkSynthesis(float_bank::SynthesisSplit, pState, pWindow, pWorkBuf, true, ppSrcRe, ppSrcIm, pDst);
    if (status != StatusOk) return status;
    float_bank::synthesiseSlots(64, nSlots, pWindow, *pState, pDst, [&](int t, float* v) {
        const float* const re = ppSrcRe[t];
        const float* const im = ppSrcIm[t];
        // Bands 2m and 2m + 1 from m on, and the odd bands falling from 63 - 2m down, from 48 - 2m on.
        const auto parts = [=](int m) {
            return BandParts{
                loadDeinterleaved<float8>(re + 2 * m)[0], reverse(loadDeinterleaved<float8>(re + 48 - 2 * m)[1]),
                loadDeinterleaved<float8>(im + 2 * m)[0], reverse(loadDeinterleaved<float8>(im + 48 - 2 * m)[1])};
        };
        modulateComplex(parts, *pState, pWorkBuf, v);
    });
    return StatusOk;
}

Status kolsSynthesisFilter_SBR_CToR_32fc32f_D2L(const Complex_32fc** ppSrc, float* pDst, const float* pWindow,
                                                int nSlots, QmfFloatState_SBR_32f* pState, uint8_t* pWorkBuf) {
    const Status status =
        float_bank::checkSynthesis(float_bank::SynthesisComplex, pState, pWindow, pWorkBuf, false, ppSrc, pDst);
    if (status != StatusOk) return status;
    float_bank::synthesiseSlots(64, nSlots, pWindow, *pState, pDst, [&](int t, float* v) {
        std::array<std::array<float8, 4>, 4> blocks;
        for (int b = 0; b < 4; ++b) blocks[b] = partsOfSixteen(ppSrc[t] + 16 * b);
        // Bands 2m .. 2m + 15 lie in block m / 8, and bands 63 - 2m down to 49 - 2m in block 3 - m / 8.
        const auto parts = [&](int m) {
            const std::array<float8, 4>& even = blocks[m / 8];
            const std::array<float8, 4>& odd = blocks[3 - m / 8];
            return BandParts{even[0], reverse(odd[2]), even[1], reverse(odd[3])};
        };
        modulateComplex(parts, *pState, pWorkBuf, v);
    });
    return StatusOk;
}

Status kolsSynthesisDownFilter_SBR_CToR_32f_D2L(const float** ppSrcRe, const float** ppSrcIm, float* pDst,
                                                const float* pWindow, int nSlots, QmfFloatState_SBR_32f* pState,
                                                uint8_t* pWorkBuf) {
    const Status status =
        float_bank::checkSynthesis(float_bank::DownSplit, pState, pWindow, pWorkBuf, true, ppSrcRe, ppSrcIm, pDst);
    if (status != StatusOk) return status;
    float_bank::synthesiseSlots(32, nSlots, pWindow, *pState, pDst, [&](int t, float* v) {
        // A null row reads as zeros; so do two, which the join alone would leave unwritten.
        std::array<Complex_32fc, 32> row{};
        if (ppSrcRe[t] != nullptr || ppSrcIm[t] != nullptr)
            ComplexFromParts_32f(ppSrcRe[t], ppSrcIm[t], row.data(), 32);
        modulateDownComplex(row.data(), *pState, pWorkBuf, v);
    });
    return StatusOk;
}

Status kolsSynthesisDownFilter_SBR_CToR_32fc32f_D2L(const Complex_32fc** ppSrc, float* pDst, const float* pWindow,
                                                    int nSlots, QmfFloatState_SBR_32f* pState, uint8_t* pWorkBuf) {
    const Status status =
        float_bank::checkSynthesis(float_bank::DownComplex, pState, pWindow, pWorkBuf, false, ppSrc, pDst);
    if (status != StatusOk) return status;
    float_bank::synthesiseSlots(32, nSlots, pWindow, *pState, pDst,
                                [&](int t, float* v) { modulateDownComplex(ppSrc[t], *pState, pWorkBuf, v); });
    return StatusOk;
}

Status kolsSynthesisFilter_SBR_RToR_32f_D2L(const float** ppSrc, float* pDst, const float* pWindow, int nSlots,
                                            QmfFloatState_SBR_32f* pState, uint8_t* pWorkBuf) {
    const Status status =
        float_bank::checkSynthesis(float_bank::SynthesisReal, pState, pWindow, pWorkBuf, false, ppSrc, pDst);
    if (status != StatusOk) return status;
    float_bank::synthesiseSlots(64, nSlots, pWindow, *pState, pDst,
                                [&](int t, float* v) { modulateReal<64>(ppSrc[t], *pState, pWorkBuf, v); });
    return StatusOk;
}

Status kolsSynthesisDownFilter_SBR_RToR_32f_D2L(const float** ppSrc, float* pDst, const float* pWindow, int nSlots,
                                                QmfFloatState_SBR_32f* pState, uint8_t* pWorkBuf) {
    const Status status =
        float_bank::checkSynthesis(float_bank::DownReal, pState, pWindow, pWorkBuf, false, ppSrc, pDst);
    if (status != StatusOk) return status;
    float_bank::synthesiseSlots(32, nSlots, pWindow, *pState, pDst,
                                [&](int t, float* v) { modulateReal<32>(ppSrc[t], *pState, pWorkBuf, v); });
    return StatusOk;
}
