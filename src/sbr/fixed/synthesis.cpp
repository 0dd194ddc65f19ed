// The fixed-point QMF synthesis banks: 64 bands a slot into 64 samples, and the down-sampled banks, 32 bands into
// 32 samples. Each modulates on the fixed-point FFT core into the next block of the ring, then windows the ring.
#include <array>

#include "frame/checks.h"
#include "kolac/sbr.h"
#include "sbr/delay_line.h"
#include "sbr/fixed/fft.h"
#include "sbr/fixed/state.h"
#include "sbr/fixed/tables.h"
#include "vector/complex.h"
#include "vector/fill.h"
#include "vector/fixed_point.h"

namespace kolac {
namespace {

// ---- 64 bands

constexpr int RingLen = 1280;
constexpr int BlockLen = 128;

/// A rotation by a constant angle in three products: S = round(2^30 sin), D = round(2^30 (cos + sin)) and
/// E = D - 2 S.
struct Rotation {
    int32_t s, d, e;
};

constexpr Rotation rotation(double angle) {
    const int32_t s = roundQ30(math::sin(angle));
    const int32_t d = roundQ30(math::cos(angle) + math::sin(angle));
    return {s, d, static_cast<int32_t>(d - 2 * s)};
}

/// (a + i b) exp(-i angle) / 4, lane by lane. The product of the sum a + b is exact: it is formed as a s + b s.
template <class V>
KOLAC_INLINE Complex<V> rotate(V a, V b, V s, V d, V e) {
    V t;
    if constexpr (Scalar<V>) {
        t = static_cast<int32_t>(((int64_t{a} + b) * s) >> 32);
    } else {
        t = wordsAt<32>(mulEvenLanes(a, s) + mulEvenLanes(b, s), mulOddLanes(a, s) + mulOddLanes(b, s));
    }
    return {addWrap(mulHigh(a, e), t), subWrap(mulHigh(b, d), t)};
}

/// The three constants of each rotation of a table, apart for the lanes.
template <size_t N>
struct Rotations {
    std::array<int32_t, N> s, d, e;
};

template <size_t N, class Angle>
constexpr Rotations<N> rotations(Angle angle) {
    Rotations<N> table{};
    for (size_t i = 0; i < N; ++i) {
        const Rotation r = rotation(angle(static_cast<int>(i)));
        table.s[i] = r.s, table.d[i] = r.d, table.e[i] = r.e;
    }
    return table;
}

template <class V, size_t N>
KOLAC_INLINE Complex<V> rotate(V a, V b, const Rotations<N>& table, int i) {
    return rotate(a, b, load<V>(table.s.data() + i), load<V>(table.d.data() + i), load<V>(table.e.data() + i));
}

// For pi (4m + 1) / 256, m = 0 .. 31.
constexpr auto QmfSynthesisPreTwiddle_SBRHQ_32s = rotations<32>([](int m) { return math::pi * (4 * m + 1) / 256; });

// For pi k / 64, k = 0 .. 16: the angles up to an eighth turn, which serve the whole half turn. Entry k of the
// table below holds the angle of min(k, 32 - k).
constexpr auto QmfSynthesisPostTwiddle_SBRHQ_32s =
    rotations<32>([](int k) { return math::pi * (k <= 16 ? k : 32 - k) / 64; });
static_assert(QmfSynthesisPostTwiddle_SBRHQ_32s.d[0] == 1 << 30 && QmfSynthesisPostTwiddle_SBRHQ_32s.s[0] == 0);

// Real bank: Q[n] = 2^30 exp(i pi (32 - n) / 128), truncated.
constexpr auto QmfSynthesisPostTwiddle_SBRLP_32s = makeTable<Complex_32sc, 128>([](int n) {
    const double psi = math::pi * (32 - n) / 128;
    return Complex_32sc{truncQ30(math::cos(psi)), truncQ30(math::sin(psi))};
});

constexpr auto Order5Twiddles = makeFftTwiddleTable<5, FftTwiddleRounding::Truncate>();
constexpr auto Order5Reversal = makeFftBitRevPairs<5>();
constexpr auto Order7Twiddles = makeFftTwiddleTable<7, FftTwiddleRounding::Truncate>();
constexpr auto Order7Reversal = makeFftBitRevPairs<7>();

void windowFullBand(QmfFixedState& state, int block, int32_t* dst) {
    windowRing(state.delayLine(), RingLen, BlockLen * block, SynthesisRowOffsets, BlockLen / 2,
               QmfPrototype_SBR_32s.data(), 64, 64, dst);
}

/// The real and imaginary parts of the even and of the odd bands of eight complex bands, in rising order.
KOLAC_INLINE std::array<int4, 4> partsOfEight(const Complex_32sc* x) {
    const auto row = [x](int k) { return load<int4>(x + k); };
    return transpose4(row(0), row(2), row(4), row(6));
}

void synthesiseComplex(const Complex_32sc* x, int32_t* dst, QmfFixedState& state) {
    using V = int4;
    constexpr int Lanes = laneCount<V>;
    // Bands 2m .. 2m + 7 lie in block m / 4, and bands 63 - 2m down to 57 - 2m in block 7 - m / 4.
    std::array<std::array<V, 4>, 8> blocks;
    for (int i = 0; i < 8; ++i) blocks[i] = partsOfEight(x + 8 * i);
    // The real parts of the even bands with those of the odd bands from the top, the imaginary parts the other way.
    std::array<Complex_32sc, 32> a, b;
    for (int m = 0; m < 32; m += Lanes) {
        const std::array<V, 4>& even = blocks[m / 4];
        const std::array<V, 4>& odd = blocks[7 - m / 4];
        const Complex<V> ra = rotate(even[0], reverse(odd[2]), QmfSynthesisPreTwiddle_SBRHQ_32s, m);
        const Complex<V> rb = rotate(reverse(odd[3]), even[1], QmfSynthesisPreTwiddle_SBRHQ_32s, m);
        storeInterleaved(a.data() + m, ra.re, ra.im);
        storeInterleaved(b.data() + m, rb.re, rb.im);
    }
    fft(a, 5, Order5Twiddles.data(), Order5Reversal.data());
    fft(b, 5, Order5Twiddles.data(), Order5Reversal.data());

    // R = FA[k] exp(-i pi k / 64) / 4 and T likewise from FB; from k = 16 on, exp(-i pi k / 64) is
    // -i exp(i pi (32 - k) / 64). Then v[2k] = T.re - R.re, v[127 - 2k] = T.re + R.re, v[63 - 2k] = T.im + R.im and
    // v[64 + 2k] = T.im - R.im.
    const auto post = [&](int k) {
        const auto turn = [k](Complex_32sc* z) {
            const auto [zr, zi] = loadDeinterleaved<V>(z + k);
            if (k < 16) return rotate(zr, zi, QmfSynthesisPostTwiddle_SBRHQ_32s, k);
            const Complex<V> turned = rotate(zr, negateWrap(zi), QmfSynthesisPostTwiddle_SBRHQ_32s, k);
            return Complex<V>{negateWrap(turned.im), negateWrap(turned.re)};
        };
        const Complex<V> r = turn(a.data()), t = turn(b.data());
        return SynthesisRuns<V>{subWrap(t.re, r.re), reverse(addWrap(t.im, r.im)), subWrap(t.im, r.im),
                                reverse(addWrap(t.re, r.re))};
    };
    const int block = state.nextBlock();
    int32_t* const v = state.delayLine() + BlockLen * block;
    storeSynthesisBlock<V>(v, post);
    windowFullBand(state, block, dst);
}

void synthesiseReal(const int32_t* x, int32_t* dst, QmfFixedState& state) {
    std::array<Complex_32sc, 128> y;
    for (int k = 0; k < 64; ++k) {
        const Complex_32sc p = quarterTurns(k);
        y[k] = {mulHigh(x[k], p.re), mulHigh(x[k], p.im)};
    }
    ZeroFill_32f(reinterpret_cast<float*>(y.data() + 64), 128);
    fft(y, 7, Order7Twiddles.data(), Order7Reversal.data());

    const int block = state.nextBlock();
    int32_t* const v = state.delayLine() + BlockLen * block;
    for (int n = 0; n < BlockLen; ++n) {
        const Complex_32sc q = QmfSynthesisPostTwiddle_SBRLP_32s[n];
        v[n] = subWrap(mulHigh(q.re, y[n].re), mulHigh(y[n].im, q.im));
    }
    windowFullBand(state, block, dst);
}

// ---- 32 bands at half the rate

constexpr int DownRingLen = 640;
constexpr int DownBlockLen = 64;

// Complex bank: T[k] = 2^30 exp(-i pi k / 128), and C, S of pi (4n + 1) / 256, all truncated.
constexpr auto QmfDownPreTwiddle_SBRHQ_32s = makeTable<Complex_32sc, 32>([](int k) {
    const double angle = math::pi * k / 128;
    return Complex_32sc{truncQ30(math::cos(angle)), truncQ30(-math::sin(angle))};
});
constexpr auto QmfDownPostTwiddle_SBRHQ_32s = makeTable<Complex_32sc, 64>([](int n) {
    const double omega = math::pi * (4 * n + 1) / 256;
    return Complex_32sc{truncQ30(math::cos(omega)), truncQ30(math::sin(omega))};
});

// Real bank: Q[n] = 2^30 exp(i pi (16 - n) / 64), truncated.
constexpr auto QmfDownTwiddle_SBRLP_32s = makeTable<Complex_32sc, 64>([](int n) {
    const double chi = math::pi * (16 - n) / 64;
    return Complex_32sc{truncQ30(math::cos(chi)), truncQ30(math::sin(chi))};
});

constexpr auto Order6Twiddles = makeFftTwiddleTable<6, FftTwiddleRounding::AddHalfTruncate>();
constexpr auto Order6Reversal = makeFftBitRevPairs<6>();

/// Transforms y, whose upper half the caller leaves for this to clear, and writes the next block from it.
template <class Post>
void modulateDown(std::array<Complex_32sc, 64>& y, int32_t* dst, QmfFixedState& state, Post post) {
    ZeroFill_32fc(reinterpret_cast<Complex_32fc*>(y.data() + 32), 32);
    fft(y, 6, Order6Twiddles.data(), Order6Reversal.data());
    const int block = state.nextBlock();
    int32_t* const v = state.delayLine() + DownBlockLen * block;
    for (int n = 0; n < DownBlockLen; ++n) v[n] = post(y[n], n);
    windowRing(state.delayLine(), DownRingLen, DownBlockLen * block, SynthesisRowOffsets, DownBlockLen / 2,
               QmfPrototypeEven_SBR_32s.data(), 32, 32, dst);
}

void synthesiseDownComplex(const Complex_32sc* x, int32_t* dst, QmfFixedState& state) {
    std::array<Complex_32sc, 64> y;
    for (int k = 0; k < 32; ++k) {
        const Complex_32sc t = QmfDownPreTwiddle_SBRHQ_32s[k];
        y[k] = {addWrap(mulHigh(x[k].re, t.re), mulHigh(x[k].im, t.im)),
                addWrap(mulHigh(negateWrap(x[k].im), t.re), mulHigh(x[k].re, t.im))};
    }
    modulateDown(y, dst, state, [](Complex_32sc z, int n) {
        const Complex_32sc w = QmfDownPostTwiddle_SBRHQ_32s[n];
        return subWrap(mulHigh(z.re, negateWrap(w.re)), mulHigh(z.im, w.im));
    });
}

void synthesiseDownReal(const int32_t* x, int32_t* dst, QmfFixedState& state) {
    std::array<Complex_32sc, 64> y;
    for (int k = 0; k < 32; ++k) {
        const Complex_32sc p = quarterTurns(k);
        y[k] = {mulHigh(x[k], p.re), mulHigh(x[k], p.im)};
    }
    modulateDown(y, dst, state, [](Complex_32sc z, int n) {
        const Complex_32sc q = QmfDownTwiddle_SBRLP_32s[n];
        return subWrap(mulHigh(q.re, z.re), mulHigh(q.im, z.im));
    });
}

}  // namespace
}  // namespace kolac

using namespace kolac;

Status kolsSynthesisFilter_SBRHQ_32sc32s(const Complex_32sc* pSrc, int32_t* pDst, uint8_t* pState) {
    if (anyNull(pSrc, pDst, pState)) return StatusNullPointer;
    QmfFixedState* const state = fixedStateOf(pState, {fixed_bank::SynthesisComplex});
    if (state == nullptr) return StatusWrongState;
    synthesiseComplex(pSrc, pDst, *state);
    return StatusOk;
}

Status kolsSynthesisFilter_SBRLP_32s(const int32_t* pSrc, int32_t* pDst, uint8_t* pState) {
    if (anyNull(pSrc, pDst, pState)) return StatusNullPointer;
    QmfFixedState* const state = fixedStateOf(pState, {fixed_bank::SynthesisReal});
    if (state == nullptr) return StatusWrongState;
    synthesiseReal(pSrc, pDst, *state);
    return StatusOk;
}

Status kolsSynthesisDownFilter_SBRHQ_32sc32s(const Complex_32sc* pSrc, int32_t* pDst, uint8_t* pState) {
    if (anyNull(pSrc, pDst, pState)) return StatusNullPointer;
    QmfFixedState* const state = fixedStateOf(pState, {fixed_bank::DownComplex, fixed_bank::SynthesisComplex});
    if (state == nullptr) return StatusWrongState;
    synthesiseDownComplex(pSrc, pDst, *state);
    return StatusOk;
}

Status kolsSynthesisDownFilter_SBRLP_32s(const int32_t* pSrc, int32_t* pDst, uint8_t* pState) {
    if (anyNull(pSrc, pDst, pState)) return StatusNullPointer;
    QmfFixedState* const state = fixedStateOf(pState, {fixed_bank::DownReal, fixed_bank::SynthesisReal});
    if (state == nullptr) return StatusWrongState;
    synthesiseDownReal(pSrc, pDst, *state);
    return StatusOk;
}
