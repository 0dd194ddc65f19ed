// Split-radix decimation in frequency with L-shaped butterflies, a radix-2 pass and a table-driven bit reversal.
// The graph and the floors fix the bits; the schedule is free, so the butterflies run in lanes: from blocks of 32
// on, four neighbours of every block of a stage with shared table entries; a block of 16 or of 8 as a whole in
// one vector; blocks of 4 and the radix-2 pass two complex values to a vector.
#include "aac/filterbank/fft_core.h"

#include <array>
#include <cstring>

#include "vector/fixed_point.h"
#include "vector/lanes.h"

namespace kolac {
namespace {

constexpr int32_t SqrtHalf = 1518500250;  // sqrt(1/2) in Q31

template <class V>
struct ComplexLanes {
    V re, im;
};

template <class V>
KOLAC_INLINE ComplexLanes<V> loadAt(const int32_t* data, int t) {
    if constexpr (Scalar<V>) {
        return {data[2 * t], data[2 * t + 1]};
    } else {
        const auto [re, im] = loadDeinterleaved<V>(data + 2 * t);
        return {re, im};
    }
}

template <class V>
KOLAC_INLINE void storeAt(int32_t* data, int t, ComplexLanes<V> x) {
    if constexpr (Scalar<V>) {
        data[2 * t] = x.re;
        data[2 * t + 1] = x.im;
    } else {
        storeInterleaved(data + 2 * t, x.re, x.im);
    }
}

/// floor((a c + b s) / 2^32), the sum exact. |a|, |b| <= 2^31 and |c|, |s| <= 2^30 keep it inside 64 bits.
KOLAC_INLINE int4 dotHigh(int4 a, int4 c, int4 b, int4 s) {
    return wordsAt<32>(mulEvenLanes(a, c) + mulEvenLanes(b, s), mulOddLanes(a, c) + mulOddLanes(b, s));
}

/// x (c - i s) with each part floor(sum of products / 2^30), the factors of x first multiplied by 4 in 32 bits.
template <class V>
KOLAC_INLINE ComplexLanes<V> rotate(ComplexLanes<V> x, V c, V s) {
    const V a = shiftLeftWrap(x.re, 2);
    const V b = shiftLeftWrap(x.im, 2);
    return {dotHigh(a, c, b, s), dotHigh(b, c, a, -s)};
}

/// The shared half of an L butterfly at t: the two sums stored, and u = a - i b, v = a + i b returned.
template <class V>
KOLAC_INLINE std::array<ComplexLanes<V>, 2> lButterfly(int32_t* data, int t, int quarter) {
    const auto x0 = loadAt<V>(data, t);
    const auto x1 = loadAt<V>(data, t + quarter);
    const auto x2 = loadAt<V>(data, t + 2 * quarter);
    const auto x3 = loadAt<V>(data, t + 3 * quarter);
    storeAt<V>(data, t, {addWrap(x0.re, x2.re), addWrap(x0.im, x2.im)});
    storeAt<V>(data, t + quarter, {addWrap(x1.re, x3.re), addWrap(x1.im, x3.im)});
    const V ar = subWrap(x0.re, x2.re);
    const V ai = subWrap(x0.im, x2.im);
    const V br = subWrap(x1.re, x3.re);
    const V bi = subWrap(x1.im, x3.im);
    return {{{addWrap(ar, bi), subWrap(ai, br)}, {subWrap(ar, bi), addWrap(ai, br)}}};
}

/// run[first], run[first + stride], ...; lane 0 borrows the entry of lane 1 where it has none of its own.
template <class V>
KOLAC_INLINE V gather(const int32_t* run, int first, int stride, bool borrow) {
    if constexpr (Scalar<V>) {
        return run[first];
    } else {
        V v{};
        for (int lane = 0; lane < laneCount<V>; ++lane)
            v[lane] = run[first + (lane == 0 && borrow ? 1 : lane) * stride];
        return v;
    }
}

struct Twiddles {
    const int32_t* cos;
    const int32_t* cos3;
    const int32_t* sin;
    const int32_t* sin3;
};

/// floor(2x sqrt(1/2) / 2), the doubling in 32 bits.
KOLAC_INLINE int32_t timesSqrtHalf(int32_t x) { return mulHigh(shiftLeftWrap(x, 1), SqrtHalf); }

/// The outputs of the two butterflies that take no table entry: j = 0 stores u and v as they are, j = M/8
/// turns them by an eighth with sqrt(1/2).
KOLAC_INLINE std::array<ComplexLanes<int32_t>, 2> untabled(ComplexLanes<int32_t> u, ComplexLanes<int32_t> v,
                                                           bool eighthTurn) {
    if (!eighthTurn) return {u, v};
    const int32_t ur = timesSqrtHalf(u.re), ui = timesSqrtHalf(u.im);
    const int32_t wr = timesSqrtHalf(negateWrap(v.re)), vi = timesSqrtHalf(v.im);
    return {{{addWrap(ur, ui), subWrap(ui, ur)}, {addWrap(wr, vi), subWrap(wr, vi)}}};
}

struct Stage {
    int quarter;  // M/4
    int spacing;  // 2^g: the step through the table
};

/// What u and v of butterflies j, j + 1, ... are multiplied by: u (uc - i us) and v (vc - i vs).
template <class V>
struct Factors {
    V uc, us, vc, vs;
};

/// The butterfly at j = 0, or at M/8 above it, takes no table entry.
KOLAC_INLINE bool isUntabled(int j, int quarter, bool mirrored) { return j == (mirrored ? quarter / 2 : 0); }

/// From j = 0 below M/8, from j = M/8 above it. Below M/8 the butterflies take W^j and W^3j from entry j 2^g - 1;
/// above it, where W^j = -i conj(W^(M/4 - j)), the entry of M/4 - j with the parts exchanged. In lanes, an
/// untabled butterfly borrows the entry of its neighbour and is replaced afterwards.
template <class V, bool Mirrored>
KOLAC_INLINE Factors<V> factorsAt(int j, const Stage& stage, const Twiddles& w) {
    const bool untabled = isUntabled(j, stage.quarter, Mirrored);
    if constexpr (Scalar<V>) {
        if (untabled) return {};
    }
    const int first = (Mirrored ? stage.quarter - j : j) * stage.spacing - 1;
    const int stride = Mirrored ? -stage.spacing : stage.spacing;
    const auto entries = [&](const int32_t* run) { return gather<V>(run, first, stride, untabled); };
    const V c = entries(w.cos), s = entries(w.sin), c3 = entries(w.cos3), s3 = entries(w.sin3);
    return Mirrored ? Factors<V>{s, c, -s3, -c3} : Factors<V>{c, s, c3, s3};
}

template <class V, bool Mirrored>
KOLAC_INLINE void butterflies(int32_t* data, int block, int j, const Stage& stage, const Factors<V>& f) {
    const int quarter = stage.quarter;
    const auto [u, v] = lButterfly<V>(data, block + j, quarter);
    std::array<ComplexLanes<V>, 2> out;
    if (isUntabled(j, quarter, Mirrored)) {
        if constexpr (Scalar<V>) {
            out = untabled(u, v, Mirrored);
        } else {
            out = {rotate(u, f.uc, f.us), rotate(v, f.vc, f.vs)};
            const auto [u0, v0] = untabled({u.re[0], u.im[0]}, {v.re[0], v.im[0]}, Mirrored);
            out[0].re[0] = u0.re, out[0].im[0] = u0.im, out[1].re[0] = v0.re, out[1].im[0] = v0.im;
        }
    } else {
        out = {rotate(u, f.uc, f.us), rotate(v, f.vc, f.vs)};
    }
    storeAt(data, block + j + 2 * quarter, out[0]);
    storeAt(data, block + j + 3 * quarter, out[1]);
}

/// The four butterflies of a block of M = 16 in the lanes of one vector: j = 0 plain, j = 1 and 3 with the same
/// table entry, j = 2 the eighth turn.
struct SixteenFactors {
    Factors<int4> f;
};

SixteenFactors sixteenFactors(const Stage& stage, const Twiddles& w) {
    const int k = stage.spacing - 1;
    const int32_t c = w.cos[k], s = w.sin[k], c3 = w.cos3[k], s3 = w.sin3[k];
    return {Factors<int4>{int4{0, c, 0, s}, int4{0, s, 0, c}, int4{0, c3, 0, -s3}, int4{0, s3, 0, -c3}}};
}

KOLAC_INLINE int4 timesSqrtHalf(int4 x) { return mulHigh(shiftLeftWrap(x, 1), splat<int4>(SqrtHalf)); }

/// Lane 0 of `plain`, lanes 1 and 3 of `rotated`, lane 2 of `eighth`.
KOLAC_INLINE int4 pickLanes(int4 plain, int4 rotated, int4 eighth) {
    return shuffle<0, 1, 6, 3>(shuffle<0, 5, 6, 7>(plain, rotated), eighth);
}

void lBlockOfSixteen(int32_t* data, int block, const SixteenFactors& factors) {
    const Factors<int4>& f = factors.f;
    const auto [u, v] = lButterfly<int4>(data, block, 4);
    const auto ru = rotate(u, f.uc, f.us);
    const auto rv = rotate(v, f.vc, f.vs);
    const int4 ur = timesSqrtHalf(u.re), ui = timesSqrtHalf(u.im);
    const int4 wr = timesSqrtHalf(negateWrap(v.re)), vi = timesSqrtHalf(v.im);
    storeAt<int4>(data, block + 8, {pickLanes(u.re, ru.re, addWrap(ur, ui)), pickLanes(u.im, ru.im, subWrap(ui, ur))});
    storeAt<int4>(data, block + 12, {pickLanes(v.re, rv.re, addWrap(wr, vi)), pickLanes(v.im, rv.im, subWrap(wr, vi))});
}

/// The two butterflies of a block of M = 8, j = 0 plain and j = 1 the eighth turn, two complex values to a
/// vector: lanes 0 and 1 hold j = 0, lanes 2 and 3 j = 1.
void lBlockOfEight(int32_t* data, int block) {
    int32_t* const x = data + 2 * block;
    const int4 x0 = load<int4>(x), x1 = load<int4>(x + 4), x2 = load<int4>(x + 8), x3 = load<int4>(x + 12);
    store(x, addWrap(x0, x2));
    store(x + 4, addWrap(x1, x3));
    const int4 a = subWrap(x0, x2);
    const int4 b = shuffle<1, 0, 3, 2>(subWrap(x1, x3));  // b.im, b.re
    const int4 u = addWrap(a, shuffle<0, 5, 2, 7>(b, negateWrap(b)));
    const int4 v = addWrap(a, shuffle<4, 1, 6, 3>(b, negateWrap(b)));
    // j = 1: u to (t(u.re) + t(u.im), t(u.im) - t(u.re)), v to (t(-v.re) + t(v.im), t(-v.re) - t(v.im)).
    const int4 tu = timesSqrtHalf(u);
    const int4 tv = timesSqrtHalf(shuffle<4, 1, 6, 3>(v, negateWrap(v)));
    const int4 su = shuffle<1, 0, 3, 2>(tu), sv = shuffle<1, 0, 3, 2>(tv);
    store(x + 8, shuffle<0, 1, 6, 7>(u, shuffle<0, 1, 2, 7>(addWrap(tu, su), subWrap(tu, su))));
    store(x + 12, shuffle<0, 1, 6, 7>(v, shuffle<0, 1, 2, 7>(addWrap(tv, sv), subWrap(sv, tv))));
}

// Blocks of four values and the radix-2 pass, two complex values to a vector of four lanes.

/// (a0, -a1, -a2, a3) on the parts of two complex values, wrapping.
KOLAC_INLINE int4 negateMiddle(int4 v) { return shuffle<0, 5, 6, 3>(v, negateWrap(v)); }

/// An L butterfly with M = 4 at t: x0 + x2, x1 + x3, u = a - i b and v = a + i b, none of them rotated.
KOLAC_INLINE void lBlockOfFour(int32_t* data, int t) {
    const int4 first = load<int4>(data + 2 * t);       // x0, x1
    const int4 second = load<int4>(data + 2 * t + 4);  // x2, x3
    store(data + 2 * t, addWrap(first, second));
    const int4 d = subWrap(first, second);  // a, b
    // u = (a.re + b.im, a.im - b.re), v = (a.re - b.im, a.im + b.re)
    store(data + 2 * t + 4, addWrap(shuffle<0, 1, 0, 1>(d), negateMiddle(shuffle<3, 2, 3, 2>(d))));
}

/// x[i] + x[i + 1] and x[i] - x[i + 1].
KOLAC_INLINE void radix2(int32_t* data, int i) {
    const int4 v = load<int4>(data + 2 * i);
    const int4 upper = shuffle<2, 3, 2, 3>(v);
    store(data + 2 * i, addWrap(shuffle<0, 1, 0, 1>(v), shuffle<0, 1, 6, 7>(upper, negateWrap(upper))));
}

/// Calls visit(P) for the block starts of a stage of block length M: first starts p = 0, 2d - M, ... with the
/// stride d = 2M growing fourfold after each.
template <class Visit>
KOLAC_INLINE void forBlocks(int n, int length, Visit visit) {
    for (int first = 0, stride = 2 * length; first < n; first = 2 * stride - length, stride *= 4) {
        for (int block = first; block < n; block += stride) visit(block);
    }
}

KOLAC_INLINE void exchange(int32_t* data, int a, int b) {
    uint64_t x, y;
    std::memcpy(&x, data + 2 * a, 8);
    std::memcpy(&y, data + 2 * b, 8);
    std::memcpy(data + 2 * a, &y, 8);
    std::memcpy(data + 2 * b, &x, 8);
}

}  // namespace

void FFTButterflies_32sc(int32_t* pData, int order, const int32_t* pCos, const int32_t* pCos3, const int32_t* pSin,
                         const int32_t* pSin3) {
    const int n = 1 << order;
    const Twiddles w{pCos, pCos3, pSin, pSin3};
    for (int g = 0; g <= order - 2; ++g) {
        const int length = n >> g;
        if (length == 4) {
            forBlocks(n, length, [&](int block) { lBlockOfFour(pData, block); });
        } else if (length == 8) {
            forBlocks(n, length, [&](int block) { lBlockOfEight(pData, block); });
        } else if (length == 16) {
            const auto factors = sixteenFactors(Stage{4, 1 << g}, w);
            forBlocks(n, length, [&](int block) { lBlockOfSixteen(pData, block, factors); });
        } else {
            // Four butterflies of every block at a time, which share their table entries.
            const Stage stage{length / 4, 1 << g};
            const int eighth = length / 8;
            for (int j = 0; j < eighth; j += 4) {
                const auto f = factorsAt<int4, false>(j, stage, w);
                forBlocks(n, length, [&](int block) { butterflies<int4, false>(pData, block, j, stage, f); });
            }
            for (int j = eighth; j < 2 * eighth; j += 4) {
                const auto f = factorsAt<int4, true>(j, stage, w);
                forBlocks(n, length, [&](int block) { butterflies<int4, true>(pData, block, j, stage, f); });
            }
        }
    }
    forBlocks(n, 2, [&](int i) { radix2(pData, i); });
}

void FFTCore_32sc(int32_t* pData, int order, const int32_t* pTwiddle, const uint8_t* pBitRevPairs) {
    const int run = (1 << order) / 8 - 1;
    FFTButterflies_32sc(pData, order, pTwiddle, pTwiddle + run, pTwiddle + 2 * run, pTwiddle + 3 * run);
    const int half = (1 << order) / 2;
    const uint8_t* entry = pBitRevPairs;
    for (; *entry != 0; entry += 2) {
        const int i = entry[0], j = entry[1];
        exchange(pData, i, j);
        exchange(pData, i + 1, j + half);
        exchange(pData, i + half, j + 1);
        exchange(pData, i + half + 1, j + half + 1);
    }
    exchange(pData, 1, half);
    for (++entry; *entry != 0; ++entry) exchange(pData, *entry + 1, *entry + half);
}

}  // namespace kolac
