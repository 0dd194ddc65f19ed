// Split-radix decimation in frequency with L-shaped butterflies, a radix-2 pass and a table-driven bit reversal.
// The graph and the floors fix the bits; the schedule is free, so the butterflies of a block that share a kind of
// twiddle run in lanes.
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
KOLAC_INLINE int32_t dotHigh(int32_t a, int32_t c, int32_t b, int32_t s) {
    return static_cast<int32_t>((int64_t{a} * c + int64_t{b} * s) >> 32);
}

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

template <class V>
KOLAC_INLINE V gather(const int32_t* run, int first, int stride) {
    if constexpr (Scalar<V>) {
        return run[first];
    } else {
        V v{};
        for (int lane = 0; lane < laneCount<V>; ++lane) v[lane] = run[first + lane * stride];
        return v;
    }
}

struct Twiddles {
    const int32_t* cos;
    const int32_t* cos3;
    const int32_t* sin;
    const int32_t* sin3;
};

/// Butterflies j, j + 1, ... of a block. Below M/8 they take W^j and W^3j from entry j 2^g - 1; above it, where
/// W^j = -i conj(W^(M/4 - j)), they take the entry of M/4 - j with the parts exchanged.
template <class V, bool Mirrored>
KOLAC_INLINE void twiddledButterflies(int32_t* data, int block, int j, int quarter, int spacing, const Twiddles& w) {
    const auto [u, v] = lButterfly<V>(data, block + j, quarter);
    const int first = (Mirrored ? quarter - j : j) * spacing - 1;
    const int stride = Mirrored ? -spacing : spacing;
    const V c = gather<V>(w.cos, first, stride);
    const V s = gather<V>(w.sin, first, stride);
    const V c3 = gather<V>(w.cos3, first, stride);
    const V s3 = gather<V>(w.sin3, first, stride);
    if constexpr (Mirrored) {
        storeAt(data, block + j + 2 * quarter, rotate(u, s, c));
        storeAt(data, block + j + 3 * quarter, rotate(v, -s3, -c3));
    } else {
        storeAt(data, block + j + 2 * quarter, rotate(u, c, s));
        storeAt(data, block + j + 3 * quarter, rotate(v, c3, s3));
    }
}

/// floor(2x sqrt(1/2) / 2), the doubling in 32 bits.
KOLAC_INLINE int32_t timesSqrtHalf(int32_t x) { return mulHigh(shiftLeftWrap(x, 1), SqrtHalf); }

void lBlock(int32_t* data, int block, int length, int spacing, const Twiddles& w) {
    const int quarter = length / 4;
    const int eighth = length / 8;
    {
        const auto [u, v] = lButterfly<int32_t>(data, block, quarter);
        storeAt(data, block + 2 * quarter, u);
        storeAt(data, block + 3 * quarter, v);
    }
    if (quarter < 2) return;
    {
        const int t = block + eighth;
        const auto [u, v] = lButterfly<int32_t>(data, t, quarter);
        const int32_t ur = timesSqrtHalf(u.re), ui = timesSqrtHalf(u.im);
        const int32_t wr = timesSqrtHalf(negateWrap(v.re)), vi = timesSqrtHalf(v.im);
        storeAt<int32_t>(data, t + 2 * quarter, {addWrap(ur, ui), subWrap(ui, ur)});
        storeAt<int32_t>(data, t + 3 * quarter, {addWrap(wr, vi), subWrap(wr, vi)});
    }
    const int count = eighth - 1;
    forLanes<int4>(count, [&](auto lanes, int i) {
        twiddledButterflies<decltype(lanes), false>(data, block, 1 + i, quarter, spacing, w);
    });
    forLanes<int4>(count, [&](auto lanes, int i) {
        twiddledButterflies<decltype(lanes), true>(data, block, eighth + 1 + i, quarter, spacing, w);
    });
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
        forBlocks(n, length, [&](int block) { lBlock(pData, block, length, 1 << g, w); });
    }
    forBlocks(n, 2, [&](int i) {
        const auto x0 = loadAt<int32_t>(pData, i);
        const auto x1 = loadAt<int32_t>(pData, i + 1);
        storeAt<int32_t>(pData, i, {addWrap(x0.re, x1.re), addWrap(x0.im, x1.im)});
        storeAt<int32_t>(pData, i + 1, {subWrap(x0.re, x1.re), subWrap(x0.im, x1.im)});
    });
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
