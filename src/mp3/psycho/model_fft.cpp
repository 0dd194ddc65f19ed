// Split-radix decimation in frequency on two planes, Q14 twiddles, then the untangling of the packed real input.
// Every sum wraps in 32 bits and every product is floored after its rounding offset, in the order below.
#include "mp3/psycho/model_fft.h"

#include <array>
#include <bit>
#include <utility>

#include "frame/checks.h"
#include "vector/fixed_point.h"
#include "vector/table_math.h"

namespace kolac::mp3 {
namespace {

constexpr int32_t Q14(double x) { return static_cast<int32_t>(math::round(16384 * x)); }
constexpr int32_t Sqrt1_2 = 11585;
static_assert(Q14(0.70710678118654752) == Sqrt1_2);

// cos(2 pi k / M), sin(2 pi k / M), cos(6 pi k / M) and sin(6 pi k / M) for k = 1 .. M/8 - 1, at index k - 1.
template <int M>
struct PassTwiddles {
    static constexpr int Count = M / 8 - 1;
    static constexpr auto cos1 =
        makeTable<int32_t, Count>([](int i) { return Q14(math::cos(2 * math::pi * (i + 1) / M)); });
    static constexpr auto sin1 =
        makeTable<int32_t, Count>([](int i) { return Q14(math::sin(2 * math::pi * (i + 1) / M)); });
    static constexpr auto cos3 =
        makeTable<int32_t, Count>([](int i) { return Q14(math::cos(6 * math::pi * (i + 1) / M)); });
    static constexpr auto sin3 =
        makeTable<int32_t, Count>([](int i) { return Q14(math::sin(6 * math::pi * (i + 1) / M)); });
};
static_assert(PassTwiddles<512>::cos1[31] == 15137 && PassTwiddles<512>::sin1[31] == 6270);  // pi / 8

// sin and cos of 2 pi j / N for j = 0 .. N/4.
template <int N>
struct UntangleTwiddles {
    static constexpr auto sine =
        makeTable<int32_t, N / 4 + 1>([](int j) { return Q14(math::sin(2 * math::pi * j / N)); });
    static constexpr auto cosine =
        makeTable<int32_t, N / 4 + 1>([](int j) { return Q14(math::cos(2 * math::pi * j / N)); });
};
static_assert(UntangleTwiddles<1024>::sine[256] == 16384 && UntangleTwiddles<1024>::cosine[0] == 16384);

struct Planes {
    int32_t* re;
    int32_t* im;
};

KOLAC_INLINE int32_t roundQ14(int64_t sum) { return static_cast<int32_t>((sum + 8192) >> 14); }

// The twiddles of the stages of length L = 4 .. M, side by side for j = 0 .. L/4 - 1 from offset L/4 - 1: those
// of j = 0 turn by nothing, which a rounded product by 1.0 in Q14 does exactly; above it the pass tables' entries
// at index j (M / L) - 1, and above j = L/8 those of L/4 - j through cos(x) = sin(pi/2 - x) and its kin. Each
// stage rounds j = L/8 its own way and leaves its entry 0.
template <int M>
struct StageTwiddles {
    using T = PassTwiddles<M>;
    static constexpr auto make(int which) {
        std::array<int32_t, M / 2> table{};
        for (int length = 4; length <= M; length *= 2) {
            const int quarter = length / 4, eighth = length / 8;
            table[quarter - 1] = which % 2 == 0 ? 16384 : 0;
            for (int j = 1; j < quarter; ++j) {
                if (j == eighth) continue;
                const bool low = j < eighth;
                const int k = (low ? j : quarter - j) * (M / length) - 1;
                const int32_t values[4] = {low ? T::cos1[k] : T::sin1[k], low ? T::sin1[k] : T::cos1[k],
                                           low ? T::cos3[k] : -T::sin3[k], low ? T::sin3[k] : -T::cos3[k]};
                table[quarter - 1 + j] = values[which];
            }
        }
        return table;
    }
    static constexpr auto c = make(0), s = make(1), c3 = make(2), s3 = make(3);
};
static_assert(StageTwiddles<512>::c[0] == 16384 && StageTwiddles<512>::s3[3] == 0);

// round(a b + c d) in Q14, the sum exact in 64 bits.
template <class V>
KOLAC_INLINE V dotQ14(V a, V b, V c, V d) {
    if constexpr (Scalar<V>) {
        return roundQ14(int64_t{a} * b + int64_t{c} * d);
    } else {
        const long2 half = splat<long2>(8192);
        return wordsAt<14>(mulEvenLanes(a, b) + mulEvenLanes(c, d) + half,
                           mulOddLanes(a, b) + mulOddLanes(c, d) + half);
    }
}

// round(a b) in Q14.
template <class V>
KOLAC_INLINE V mulQ14(V a, V b) {
    if constexpr (Scalar<V>) {
        return roundQ14(int64_t{a} * b);
    } else {
        const long2 half = splat<long2>(8192);
        return wordsAt<14>(mulEvenLanes(a, b) + half, mulOddLanes(a, b) + half);
    }
}

// One butterfly on four points given as {re, im}: the sums stay in the first two, and u = a - i b goes to the
// third, v = a + i b to the fourth, each turned by `rotate`.
template <class V, class Rotate>
KOLAC_INLINE void butterfly(std::array<V, 2>& p0, std::array<V, 2>& p1, std::array<V, 2>& p2, std::array<V, 2>& p3,
                            Rotate rotate) {
    const V ar = subWrap(p0[0], p2[0]), ai = subWrap(p0[1], p2[1]), br = subWrap(p1[0], p3[0]),
            bi = subWrap(p1[1], p3[1]);
    p0 = {addWrap(p0[0], p2[0]), addWrap(p0[1], p2[1])};
    p1 = {addWrap(p1[0], p3[0]), addWrap(p1[1], p3[1])};
    const auto [ur, ui, vr, vi] = rotate(addWrap(ar, bi), subWrap(ai, br), subWrap(ar, bi), addWrap(ai, br));
    p2 = {ur, ui};
    p3 = {vr, vi};
}

// The butterflies from t0 on that V holds, their four points `quarter` apart.
template <class V, class Rotate>
KOLAC_INLINE void butterfly(Planes x, int t0, int quarter, Rotate rotate) {
    std::array<V, 2> p[4];
    for (int k = 0; k < 4; ++k) {
        const int t = t0 + k * quarter;
        p[k] = {load<V>(x.re + t), load<V>(x.im + t)};
    }
    butterfly(p[0], p[1], p[2], p[3], rotate);
    for (int k = 0; k < 4; ++k) {
        const int t = t0 + k * quarter;
        store(x.re + t, p[k][0]);
        store(x.im + t, p[k][1]);
    }
}

// No turn, for j = 0.
inline constexpr auto Unturned = [](auto ur, auto ui, auto vr, auto vi) { return std::array{ur, ui, vr, vi}; };

// The turn of j = L/8, by the square root of 1/2: each product is rounded by itself.
inline constexpr auto EighthTurn = []<class V>(V ur, V ui, V vr, V vi) {
    const auto r = [](V y) { return mulQ14(y, splat<V>(Sqrt1_2)); };
    const V minusVr = r(negateWrap(vr));
    return std::array{addWrap(r(ur), r(ui)), subWrap(r(ui), r(ur)), addWrap(minusVr, r(vi)), subWrap(minusVr, r(vi))};
};

// The two-point butterfly.
template <class V>
KOLAC_INLINE void pair(std::array<V, 2>& p0, std::array<V, 2>& p1) {
    const std::array<V, 2> a = p0;
    p0 = {addWrap(a[0], p1[0]), addWrap(a[1], p1[1])};
    p1 = {subWrap(a[0], p1[0]), subWrap(a[1], p1[1])};
}

// The turn of u by the twiddle (c, s) of j and of v by (c3, s3) of 3j.
template <class V>
KOLAC_INLINE auto turnBy(V c, V s, V c3, V s3) {
    return [=](V ur, V ui, V vr, V vi) {
        return std::array{dotQ14(ur, c, ui, s), dotQ14(ui, c, ur, negateWrap(s)), dotQ14(vr, c3, vi, s3),
                          dotQ14(vi, c3, vr, negateWrap(s3))};
    };
}

// The butterflies of the stage of length L over the block that starts at p.
template <int M>
void splitRadixBlock(Planes x, int p, int length) {
    using W = StageTwiddles<M>;
    const int quarter = length / 4;
    const int eighth = length / 8;
    // Butterfly L/8 goes through the general one with the others, then again from its saved inputs: each of its
    // products by the square root of 1/2 is rounded by itself.
    int32_t re[4], im[4];
    const bool special = length >= 8;
    if (special) {
        for (int k = 0; k < 4; ++k) re[k] = x.re[p + eighth + k * quarter], im[k] = x.im[p + eighth + k * quarter];
    }
    forLanes<int4>(quarter, [&]<class V>(V, int j) {
        const int w = quarter - 1 + j;
        butterfly<V>(x, p + j, quarter,
                     turnBy(load<V>(&W::c[w]), load<V>(&W::s[w]), load<V>(&W::c3[w]), load<V>(&W::s3[w])));
    });
    if (!special) return;
    butterfly<int32_t>({re, im}, 0, 1, EighthTurn);
    for (int k = 0; k < 4; ++k) x.re[p + eighth + k * quarter] = re[k], x.im[p + eighth + k * quarter] = im[k];
}

// Visits the block starts of the split-radix pattern of the stage of length L.
template <class Body>
constexpr void forBlockStarts(int m, int length, Body body) {
    for (int p = 0, d = 2 * length; p < m; p = 2 * d - length, d *= 4) {
        for (int start = p; start < m; start += d) body(start);
    }
}

template <int M, int L>
struct BlockStarts {
    static constexpr int count = [] {
        int n = 0;
        forBlockStarts(M, L, [&](int) { ++n; });
        return n;
    }();
    static constexpr auto starts = [] {
        std::array<int16_t, count> table{};
        int n = 0;
        forBlockStarts(M, L, [&](int p) { table[n++] = static_cast<int16_t>(p); });
        return table;
    }();
};
static_assert(BlockStarts<512, 4>::count == 85 && BlockStarts<512, 8>::starts[1] == 16);

// The N points of the blocks that start at starts[0 ..), one block to a lane, as {re, im}.
template <class V, int N>
KOLAC_INLINE std::array<std::array<V, 2>, N> loadBlocks(Planes x, const int16_t* starts) {
    std::array<std::array<V, 2>, N> p;
    if constexpr (Scalar<V>) {
        for (int k = 0; k < N; ++k) p[k] = {x.re[*starts + k], x.im[*starts + k]};
    } else {
        for (int part = 0; part < 2; ++part) {
            int32_t* plane = part == 0 ? x.re : x.im;
            for (int h = 0; h < N; h += 4) {
                const auto t = transpose4(load<V>(plane + starts[0] + h), load<V>(plane + starts[1] + h),
                                          load<V>(plane + starts[2] + h), load<V>(plane + starts[3] + h));
                for (int k = 0; k < 4; ++k) p[h + k][part] = t[k];
            }
        }
    }
    return p;
}

template <class V, size_t N>
KOLAC_INLINE void storeBlocks(Planes x, const int16_t* starts, const std::array<std::array<V, 2>, N>& p) {
    if constexpr (Scalar<V>) {
        for (size_t k = 0; k < N; ++k) x.re[*starts + k] = p[k][0], x.im[*starts + k] = p[k][1];
    } else {
        for (int part = 0; part < 2; ++part) {
            int32_t* plane = part == 0 ? x.re : x.im;
            for (size_t h = 0; h < N; h += 4) {
                const auto t = transpose4(p[h][part], p[h + 1][part], p[h + 2][part], p[h + 3][part]);
                for (int b = 0; b < 4; ++b) store(plane + starts[b] + h, t[b]);
            }
        }
    }
}

// The stages of length 16, 8 and 4 across blocks, the last two each with the two-point stages of the blocks
// that it leaves. Every lane has the same j, so the turns of length 16 are constants.
template <int M, int L>
void smallStage(Planes x) {
    using S = BlockStarts<M, L>;
    forLanes<int4>(S::count, [&]<class V>(V, int i) {
        auto p = loadBlocks<V, L>(x, S::starts.data() + i);
        if constexpr (L == 16) {
            const auto turn = [](int j) {
                using W = StageTwiddles<M>;
                return turnBy(splat<V>(W::c[3 + j]), splat<V>(W::s[3 + j]), splat<V>(W::c3[3 + j]),
                              splat<V>(W::s3[3 + j]));
            };
            butterfly(p[0], p[4], p[8], p[12], Unturned);
            butterfly(p[1], p[5], p[9], p[13], turn(1));
            butterfly(p[2], p[6], p[10], p[14], EighthTurn);
            butterfly(p[3], p[7], p[11], p[15], turn(3));
        } else if constexpr (L == 8) {
            butterfly(p[0], p[2], p[4], p[6], Unturned);
            butterfly(p[1], p[3], p[5], p[7], EighthTurn);
            pair(p[4], p[5]);
            pair(p[6], p[7]);
        } else {
            butterfly(p[0], p[1], p[2], p[3], Unturned);
            pair(p[0], p[1]);
        }
        storeBlocks(x, S::starts.data() + i, p);
    });
}

// The butterfly stages on M packed points. Below length 32 a block's quarter no longer fills two vectors, so the
// short stages go across blocks instead.
template <int M>
void fftPass(Planes x) {
    for (int length = M; length >= 32; length /= 2) {
        forBlockStarts(M, length, [&](int p) { splitRadixBlock<M>(x, p, length); });
    }
    smallStage<M, 16>(x);
    smallStage<M, 8>(x);
    smallStage<M, 4>(x);
}

void FFT1024Pass_MP3_32s(Planes x) { fftPass<512>(x); }
void FFT256Pass_MP3_32s(Planes x) { fftPass<128>(x); }

// The index with its log2 M bits in reverse order.
template <int M>
constexpr int bitReversed(int i) {
    constexpr int Bits = std::countr_zero(static_cast<unsigned>(M));
    int r = 0;
    for (int b = 0; b < Bits; ++b) r |= ((i >> b) & 1) << (Bits - 1 - b);
    return r;
}
static_assert(bitReversed<512>(1) == 256 && bitReversed<128>(3) == 96);

// The swaps of the reordering: each index below its reverse, with that reverse. A loop over all indices would
// pick them out by a branch that the processor cannot predict.
template <int M>
struct BitReversalSwaps {
    static constexpr int count = [] {
        int n = 0;
        for (int i = 0; i < M; ++i) n += bitReversed<M>(i) > i ? 1 : 0;
        return n;
    }();
    static constexpr auto pairs = [] {
        std::array<std::array<int16_t, 2>, count> table{};
        int n = 0;
        for (int i = 0; i < M; ++i) {
            const int r = bitReversed<M>(i);
            if (r > i) table[n++] = {static_cast<int16_t>(i), static_cast<int16_t>(r)};
        }
        return table;
    }();
};
static_assert(BitReversalSwaps<512>::count == 240 && BitReversalSwaps<128>::pairs[0][1] == 64);

template <int M>
void bitReverse(int32_t* re, int32_t* im) {
    for (const auto [i, r] : BitReversalSwaps<M>::pairs) {
        std::swap(re[i], re[r]);
        std::swap(im[i], im[r]);
    }
}

// z[n] = (x[2n] + i x[2n + 1]) 2^G: each pair of samples is one 32-bit word, the even sample in its low half.
template <int M, int G>
void pack(const int16_t* src, int32_t* re, int32_t* im) {
    forLanes<int4>(M, [&]<class V>(V, int n) {
        if constexpr (Scalar<V>) {
            re[n] = int32_t{src[2 * n]} * (1 << G);
            im[n] = int32_t{src[2 * n + 1]} * (1 << G);
        } else {
            const V words = load<V>(src + 2 * n);
            store(re + n, (words << 16) >> (16 - G));
            store(im + n, (words >> 16) << G);
        }
    });
}

template <int N, int G, void (*Pass)(Planes)>
void realFft(const int16_t* src, Complex_32sc* dst) {
    constexpr int M = N / 2;
    using U = UntangleTwiddles<N>;
    int32_t re[M], im[M];
    pack<M, G>(src, re, im);
    Pass({re, im});
    bitReverse<M>(re, im);

    const auto scaled = []<class V>(V y) { return addWrap(y, splat<V>(1 << (G - 1))) >> G; };
    const auto put = [&](int k, int32_t r, int32_t i) { dst[k] = {scaled(r), scaled(i)}; };
    // Lines m and M - m from bins m and M - m, the latter taken in reverse order so that the lanes pair up.
    forLanes<int4>(M / 2 - 1, [&]<class V>(V, int i) {
        const int m = 1 + i, mirror = M - m - (laneCount<V> - 1);
        const V rm = load<V>(re + m), im0 = load<V>(im + m);
        const V rr = reverse(load<V>(re + mirror)), ir = reverse(load<V>(im + mirror));
        const V hr = addWrap(rm, rr) >> 1, hi = addWrap(im0, ir) >> 1;
        const V dr = subWrap(rm, rr) >> 1, di = subWrap(im0, ir) >> 1;
        const V sine = load<V>(&U::sine[m]), cosine = load<V>(&U::cosine[m]);
        const V t1 = dotQ14(sine, hi, cosine, dr), t2 = dotQ14(sine, dr, negateWrap(cosine), hi);
        storeInterleaved(dst + m, scaled(subWrap(hr, t2)), scaled(subWrap(di, t1)));
        storeInterleaved(dst + mirror, reverse(scaled(addWrap(hr, t2))), reverse(scaled(negateWrap(addWrap(di, t1)))));
    });
    put(M / 2, re[M / 2], negateWrap(im[M / 2]));
    put(0, addWrap(re[0], im[0]), 0);
    put(M, subWrap(re[0], im[0]), 0);
}

}  // namespace

Status FFT1024_MP3_16s(const int16_t* pSrc, Complex_32sc* pDst) {
    if (anyNull(pSrc, pDst)) return StatusNullPointer;
    realFft<1024, 6, FFT1024Pass_MP3_32s>(pSrc, pDst);
    return StatusOk;
}

Status FFT256_MP3_16s(const int16_t* pSrc, Complex_32sc* pDst) {
    if (anyNull(pSrc, pDst)) return StatusNullPointer;
    realFft<256, 8, FFT256Pass_MP3_32s>(pSrc, pDst);
    return StatusOk;
}

}  // namespace kolac::mp3
