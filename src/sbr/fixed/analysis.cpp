// The fixed-point 32-band QMF analysis banks, complex and real: one slot of 32 samples a call, windowed from the
// ring and modulated on the fixed-point FFT core.
#include <array>

#include "frame/checks.h"
#include "kolac/sbr.h"
#include "sbr/delay_line.h"
#include "sbr/fixed/fft.h"
#include "sbr/fixed/state.h"
#include "sbr/fixed/tables.h"
#include "vector/fixed_point.h"

namespace kolac {
namespace {

constexpr int Bands = 32;
constexpr int RingLen = 320;

// Complex bank. Pre-twiddle W[m] = 2^30 exp(-i pi (4m + 1) / 256), truncated.
constexpr auto QmfAnalysisTwiddle_SBRHQ_32s = makeTable<Complex_32sc, 32>([](int m) {
    const double theta = math::pi * (4 * m + 1) / 256;
    return Complex_32sc{truncQ30(math::cos(theta)), truncQ30(-math::sin(theta))};
});

// Post-twiddle V[k] = 2^30 exp(-i pi k / 64), each part rounded to single precision first, which makes it exact.
constexpr auto QmfAnalysisPostTwiddle_SBRHQ_32s = makeTable<Complex_32sc, 32>([](int k) {
    const double phi = math::pi * k / 64;
    return Complex_32sc{truncQ30(static_cast<float>(math::cos(phi))), truncQ30(static_cast<float>(-math::sin(phi)))};
});
static_assert(QmfAnalysisPostTwiddle_SBRHQ_32s[0].re == 1 << 30 && QmfAnalysisPostTwiddle_SBRHQ_32s[0].im == 0);

// The parts of both tables apart, for the lanes.
template <size_t N>
constexpr std::array<int32_t, N> partOf(const std::array<Complex_32sc, N>& table, bool imaginary) {
    return makeTable<int32_t, N>([&](int i) { return imaginary ? table[i].im : table[i].re; });
}
constexpr auto PreTwiddleRe = partOf(QmfAnalysisTwiddle_SBRHQ_32s, false);
constexpr auto PreTwiddleIm = partOf(QmfAnalysisTwiddle_SBRHQ_32s, true);
constexpr auto PostTwiddleRe = partOf(QmfAnalysisPostTwiddle_SBRHQ_32s, false);
constexpr auto PostTwiddleIm = partOf(QmfAnalysisPostTwiddle_SBRHQ_32s, true);

// Real bank. P[n] = 2^30 exp(i pi (48 - n) / 64), truncated.
constexpr auto QmfAnalysisTwiddle_SBRLP_32s = makeTable<Complex_32sc, 64>([](int n) {
    const double psi = math::pi * (48 - n) / 64;
    return Complex_32sc{truncQ30(math::cos(psi)), truncQ30(math::sin(psi))};
});
static_assert(QmfAnalysisTwiddle_SBRLP_32s[16].im == 1 << 30 && QmfAnalysisTwiddle_SBRLP_32s[48].re == 1 << 30);

constexpr auto Order5Twiddles = makeFftTwiddleTable<5, FftTwiddleRounding::Truncate>();
constexpr auto Order5Reversal = makeFftBitRevPairs<5>();
constexpr auto Order6Twiddles = makeFftTwiddleTable<6, FftTwiddleRounding::AddHalfTruncate>();
constexpr auto Order6Reversal = makeFftBitRevPairs<6>();

/// Stores the slot reversed into the next block of the ring and windows the ring: u[n] of the standard over 4.
std::array<int32_t, 64> windowSlot(const int32_t* src, QmfFixedState& state) {
    const int block = state.nextBlock();
    int32_t* const line = state.delayLine();
    for (int n = 0; n < Bands; ++n) line[Bands * block + Bands - 1 - n] = src[n];
    std::array<int32_t, 64> u;
    windowRing(line, RingLen, Bands * block, AnalysisRowOffsets, Bands, QmfPrototypeEven_SBR_32s.data(), 64, Bands,
               u.data());
    return u;
}

void analyseComplex(const int32_t* src, Complex_32sc* dst, QmfFixedState& state) {
    using V = int4;
    constexpr int Lanes = laneCount<V>;
    const std::array<int32_t, 64> u = windowSlot(src, state);
    // u[64 - m] and u[32 - m] for four m, from whole vectors as the windowing stored them (a load across two
    // stores would wait for both). z[0] takes u[0] where every other z[m] takes -u[64 - m]: the vector after u[63]
    // holds -u[0] alone.
    const V first = load<V>(u.data());
    const V beyond = shuffle<0, 4, 4, 4>(negateWrap(first), V{});
    const auto falling = [&](int last) {
        const V high = last == 64 ? beyond : load<V>(u.data() + last);
        return reverse(shuffle<1, 2, 3, 4>(load<V>(u.data() + last - Lanes), high));
    };

    std::array<Complex_32sc, Bands> z;
    for (int m = 0; m < Bands; m += Lanes) {
        const V p = negateWrap(falling(64 - m));
        const V q = falling(32 - m);
        const V wr = load<V>(PreTwiddleRe.data() + m), wi = load<V>(PreTwiddleIm.data() + m);
        storeInterleaved(z.data() + m, subWrap(mulHigh(p, wr), mulHigh(q, wi)),
                         addWrap(mulHigh(p, wi), mulHigh(q, wr)));
    }
    fft(z, 5, Order5Twiddles.data(), Order5Reversal.data());
    std::array<int32_t, Bands> qr, qi;
    for (int k = 0; k < Bands; k += Lanes) {
        const auto [zr, zi] = loadDeinterleaved<V>(z.data() + k);
        const V vr = load<V>(PostTwiddleRe.data() + k), vi = load<V>(PostTwiddleIm.data() + k);
        store(qr.data() + k, subWrap(mulHigh(zr, vr), mulHigh(zi, vi)));
        store(qi.data() + k, addWrap(mulHigh(zr, vi), mulHigh(zi, vr)));
    }
    // Even bands from the first half in rising order, odd bands from the second half falling.
    for (int k = 0; k < 16; ++k) dst[2 * k] = {qr[k], qi[k]};
    for (int k = 16; k < Bands; ++k) dst[63 - 2 * k] = {negateWrap(qi[k]), negateWrap(qr[k])};
}

void analyseReal(const int32_t* src, int32_t* dst, QmfFixedState& state) {
    const std::array<int32_t, 64> u = windowSlot(src, state);
    std::array<Complex_32sc, 64> y;
    for (int n = 0; n < 64; ++n) {
        const Complex_32sc p = QmfAnalysisTwiddle_SBRLP_32s[n];
        y[n] = {mulHigh(u[n], p.re), mulHigh(u[n], p.im)};
    }
    fft(y, 6, Order6Twiddles.data(), Order6Reversal.data());
    // The real part of (-i)^k Y[k] / 4, each quarter turn with its own rounding.
    constexpr int32_t MinusOne = -(1 << 30);
    for (int k = 0; k < Bands; ++k) {
        switch (k % 4) {
            case 0: dst[k] = y[k].re >> 2; break;
            case 1: dst[k] = negateWrap(mulHigh(y[k].im, MinusOne)); break;
            case 2: dst[k] = mulHigh(y[k].re, MinusOne); break;
            default: dst[k] = negateWrap(y[k].im >> 2); break;
        }
    }
}

template <class Band>
void clearFrom(Band* dst, int kx) {
    for (int k = kx; k < Bands; ++k) dst[k] = Band{};
}

}  // namespace
}  // namespace kolac

using namespace kolac;

Status kolsAnalysisFilter_SBRHQ_32s32sc(const int32_t* pSrc, Complex_32sc* pDst, int kx, uint8_t* pState) {
    if (anyNull(pState, pSrc, pDst)) return StatusNullPointer;
    QmfFixedState* const state = fixedStateOf(pState, {fixed_bank::AnalysisComplex});
    if (state == nullptr) return StatusWrongState;
    if (static_cast<unsigned>(kx) > Bands) return StatusBadSize;
    analyseComplex(pSrc, pDst, *state);
    clearFrom(pDst, kx);
    return StatusOk;
}

Status kolsAnalysisFilter_SBRLP_32s(const int32_t* pSrc, int32_t* pDst, int kx, uint8_t* pState) {
    if (anyNull(pSrc, pDst, pState)) return StatusNullPointer;
    QmfFixedState* const state = fixedStateOf(pState, {fixed_bank::AnalysisReal});
    if (state == nullptr) return StatusWrongState;
    if (static_cast<unsigned>(kx) > Bands) return StatusBadSize;
    analyseReal(pSrc, pDst, *state);
    clearFrom(pDst, kx);
    return StatusOk;
}
