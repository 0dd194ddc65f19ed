// Split-radix decimation in frequency on two planes, Q14 twiddles, then the untangling of the packed real input.
// Every sum wraps in 32 bits and every product is floored after its rounding offset, in the order below.
#include "mp3/psycho/model_fft.h"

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

// The twiddles of the stages of length L = 16 .. M, side by side for j = 1 .. L/4 - 1 from offset L/4 - 4: the
// pass tables' entries at index j (M / L) - 1, and above j = L/8 those of L/4 - j through cos(x) = sin(pi/2 - x)
// and its kin.
template <int M>
struct StageTwiddles {
    using T = PassTwiddles<M>;
    static constexpr auto make(int which) {
        std::array<int32_t, M / 2> table{};
        for (int length = 16; length <= M; length *= 2) {
            const int quarter = length / 4, eighth = length / 8;
            for (int j = 1; j < quarter; ++j) {
                if (j == eighth) continue;
                const bool low = j < eighth;
                const int k = (low ? j : quarter - j) * (M / length) - 1;
                const int32_t values[4] = {low ? T::cos1[k] : T::sin1[k], low ? T::sin1[k] : T::cos1[k],
                                           low ? T::cos3[k] : -T::sin3[k], low ? T::sin3[k] : -T::cos3[k]};
                table[quarter - 4 + j] = values[which];
            }
        }
        return table;
    }
    static constexpr auto c = make(0), s = make(1), c3 = make(2), s3 = make(3);
};

// The butterflies of the stage of length L over the block that starts at p.
template <int M>
void splitRadixBlock(Planes x, int p, int length) {
    using W = StageTwiddles<M>;
    const int quarter = length / 4;
    const int eighth = length / 8;
    const auto butterfly = [&](int j, auto rotate) {
        const int t0 = p + j, t1 = t0 + quarter, t2 = t1 + quarter, t3 = t2 + quarter;
        const int32_t ar = subWrap(x.re[t0], x.re[t2]), ai = subWrap(x.im[t0], x.im[t2]);
        const int32_t br = subWrap(x.re[t1], x.re[t3]), bi = subWrap(x.im[t1], x.im[t3]);
        x.re[t0] = addWrap(x.re[t0], x.re[t2]);
        x.im[t0] = addWrap(x.im[t0], x.im[t2]);
        x.re[t1] = addWrap(x.re[t1], x.re[t3]);
        x.im[t1] = addWrap(x.im[t1], x.im[t3]);
        // u = a - i b goes to t2, v = a + i b to t3, each turned by its twiddle.
        rotate(j, t2, t3, addWrap(ar, bi), subWrap(ai, br), subWrap(ar, bi), addWrap(ai, br));
    };
    butterfly(0, [&](int, int t2, int t3, int32_t ur, int32_t ui, int32_t vr, int32_t vi) {
        x.re[t2] = ur;
        x.im[t2] = ui;
        x.re[t3] = vr;
        x.im[t3] = vi;
    });
    if (length < 8) return;
    const auto general = [&](int j, int t2, int t3, int32_t ur, int32_t ui, int32_t vr, int32_t vi) {
        const int w = quarter - 4 + j;
        const int64_t c = W::c[w], s = W::s[w], c3 = W::c3[w], s3 = W::s3[w];
        x.re[t2] = roundQ14(ur * c + ui * s);
        x.im[t2] = roundQ14(ui * c - ur * s);
        x.re[t3] = roundQ14(vr * c3 + vi * s3);
        x.im[t3] = roundQ14(vi * c3 - vr * s3);
    };
    for (int j = 1; j < eighth; ++j) butterfly(j, general);
    // Each product by the square root of 1/2 is rounded by itself.
    butterfly(eighth, [&](int, int t2, int t3, int32_t ur, int32_t ui, int32_t vr, int32_t vi) {
        const auto r = [](int32_t y) { return roundQ14(int64_t{Sqrt1_2} * y); };
        x.re[t2] = addWrap(r(ur), r(ui));
        x.im[t2] = subWrap(r(ui), r(ur));
        const int32_t minusVr = r(negateWrap(vr));
        x.re[t3] = addWrap(minusVr, r(vi));
        x.im[t3] = subWrap(minusVr, r(vi));
    });
    for (int j = eighth + 1; j < quarter; ++j) butterfly(j, general);
}

// Visits the block starts of the split-radix pattern of the stage of length L.
template <class Body>
void forBlockStarts(int m, int length, Body body) {
    for (int p = 0, d = 2 * length; p < m; p = 2 * d - length, d *= 4) {
        for (int start = p; start < m; start += d) body(start);
    }
}

template <int M>
void fftPass(Planes x) {
    for (int length = M; length >= 4; length /= 2) {
        forBlockStarts(M, length, [&](int p) { splitRadixBlock<M>(x, p, length); });
    }
    forBlockStarts(M, 2, [&](int t) {
        const int32_t r0 = x.re[t], i0 = x.im[t];
        x.re[t] = addWrap(r0, x.re[t + 1]);
        x.im[t] = addWrap(i0, x.im[t + 1]);
        x.re[t + 1] = subWrap(r0, x.re[t + 1]);
        x.im[t + 1] = subWrap(i0, x.im[t + 1]);
    });
}

template <int M>
void bitReverse(int32_t* plane) {
    constexpr int Bits = std::countr_zero(static_cast<unsigned>(M));
    for (int i = 0; i < M; ++i) {
        int r = 0;
        for (int b = 0; b < Bits; ++b) r |= ((i >> b) & 1) << (Bits - 1 - b);
        if (r > i) std::swap(plane[i], plane[r]);
    }
}

template <int N, int G>
void realFft(const int16_t* src, Complex_32sc* dst) {
    constexpr int M = N / 2;
    using U = UntangleTwiddles<N>;
    int32_t re[M], im[M];
    for (int n = 0; n < M; ++n) {
        re[n] = int32_t{src[2 * n]} * (1 << G);
        im[n] = int32_t{src[2 * n + 1]} * (1 << G);
    }
    fftPass<M>({re, im});
    bitReverse<M>(re);
    bitReverse<M>(im);

    const auto scaled = [](int32_t y) { return addWrap(y, 1 << (G - 1)) >> G; };
    const auto put = [&](int k, int32_t r, int32_t i) { dst[k] = {scaled(r), scaled(i)}; };
    for (int m = 1; m < M / 2; ++m) {
        const int32_t hr = addWrap(re[m], re[M - m]) >> 1, hi = addWrap(im[m], im[M - m]) >> 1;
        const int32_t dr = subWrap(re[m], re[M - m]) >> 1, di = subWrap(im[m], im[M - m]) >> 1;
        const int64_t s = U::sine[m], c = U::cosine[m];
        const int32_t t1 = roundQ14(s * hi + c * dr), t2 = roundQ14(s * dr - c * hi);
        put(m, subWrap(hr, t2), subWrap(di, t1));
        put(M - m, addWrap(hr, t2), negateWrap(addWrap(di, t1)));
    }
    put(M / 2, re[M / 2], negateWrap(im[M / 2]));
    put(0, addWrap(re[0], im[0]), 0);
    put(M, subWrap(re[0], im[0]), 0);
}

}  // namespace

Status FFT1024_MP3_16s(const int16_t* pSrc, Complex_32sc* pDst) {
    if (anyNull(pSrc, pDst)) return StatusNullPointer;
    realFft<1024, 6>(pSrc, pDst);
    return StatusOk;
}

Status FFT256_MP3_16s(const int16_t* pSrc, Complex_32sc* pDst) {
    if (anyNull(pSrc, pDst)) return StatusNullPointer;
    realFft<256, 8>(pSrc, pDst);
    return StatusOk;
}

}  // namespace kolac::mp3
