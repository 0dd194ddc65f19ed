// What the polyphase synthesis banks in floats and in fixed point share: the fast DCT, the arrangement of the
// history, and the window laid out for it.
//
// A call stores its block of 64 matrixed values V (the standard's, of which 32 determine the rest) at ring
// position Q (0..15) of a 512-word history:
//
//   word Q                                V[0]
//   word 16 + 248 (Q % 2) + Q / 2         V[48]
//   word 24 + 248 (1 - Q % 2) + 16 k + Q  V[15 - k], k = 0..14
//   word 24 + 248 (Q % 2) + 16 k + Q      V[49 + k]
//
// Output sample j sums, over the last 16 blocks, one window coefficient times one of their values. For j = 1..15
// and 17..31 all these values lie in one row of 16 words (row 15 - j, or j - 17, of the table of the parity that
// the current block does not have), one word per block: so each sample is the dot product of a row with the
// window, rotated to the current position.
#pragma once

#include <array>
#include <cstdint>

#include "mp3/tables.h"
#include "vector/lanes.h"
#include "vector/table_math.h"

namespace kolac::mp3 {

namespace detail {

// 1 / (2 cos((2k + 1) pi / (2N))).
template <int N>
constexpr auto LeeFactors = makeTable<double, N / 2>([](int k) {
    return 0.5 / math::cos((2 * k + 1) * math::pi / (2 * N));
});

}  // namespace detail

/// out[k] = sum over n of in[n] cos(pi k (2n + 1) / (2N)), by Lee's decomposition: the sums and the scaled
/// differences of the two halves go through transforms of half the length.
template <int N, class T>
KOLAC_INLINE void dctII(const T* in, T* out) {
    if constexpr (N == 1) {
        out[0] = in[0];
    } else {
        T s[N / 2], d[N / 2], even[N / 2], odd[N / 2];
        for (int k = 0; k < N / 2; ++k) {
            s[k] = in[k] + in[N - 1 - k];
            d[k] = (in[k] - in[N - 1 - k]) * static_cast<T>(detail::LeeFactors<N>[k]);
        }
        dctII<N / 2>(s, even);
        dctII<N / 2>(d, odd);
        for (int j = 0; j < N / 2; ++j) {
            out[2 * j] = even[j];
            out[2 * j + 1] = j + 1 < N / 2 ? odd[j] + odd[j + 1] : odd[j];
        }
    }
}

namespace detail {

// Four factors from a table of doubles, in the precision of the lanes.
template <class D4>
KOLAC_INLINE D4 factors(const double* f) {
    if constexpr (std::same_as<D4, double4>) {
        return load<D4>(f);
    } else {
        return convert<float>(load<double4>(f));
    }
}

// o[j] + o[j + 1] over a sequence of `Count` vectors, o past the end being 0.
template <int Count, class D4>
KOLAC_INLINE void pairSums(D4* o) {
    for (int i = 0; i < Count; ++i) {
        const D4 next = i + 1 < Count ? o[i + 1] : D4{};
        o[i] += shuffle<1, 2, 3, 4>(o[i], next);
    }
}

// out[2j] = even[j], out[2j + 1] = odd[j] + odd[j + 1]: the recombination of one level.
template <int Count, class D4>
KOLAC_INLINE void recombine(const D4* even, D4* odd, D4* out) {
    pairSums<Count>(odd);
    for (int i = 0; i < Count; ++i) {
        const auto [low, high] = interleave(even[i], odd[i]);
        out[2 * i] = low;
        out[2 * i + 1] = high;
    }
}

// The sums and the scaled differences of the two halves of a sequence of 2 Count vectors.
template <int Count, class D4>
KOLAC_INLINE void split(const D4* v, D4* sums, D4* differences, const double* f) {
    for (int i = 0; i < Count; ++i) {
        const D4 mirror = reverse(v[2 * Count - 1 - i]);
        sums[i] = v[i] + mirror;
        differences[i] = (v[i] - mirror) * factors<D4>(f + 4 * i);
    }
}

}  // namespace detail

/// dctII<32> four lanes at a time (in double precision for doubles, in single for floats): three levels of
/// Lee's decomposition on whole vectors, the last two across eight 4-point transforms side by side.
template <class T>
KOLAC_INLINE void dctII32(const T* in, T* out) {
    using D4 = Lanes<T, 4>;
    D4 x[8];
    for (int i = 0; i < 8; ++i) x[i] = load<D4>(in + 4 * i);
    D4 level1[8];  // the sums (16 values), then the differences
    detail::split<4>(x, level1, level1 + 4, detail::LeeFactors<32>.data());
    D4 level2[8];  // four sequences of 8
    for (int h = 0; h < 2; ++h) {
        detail::split<2>(level1 + 4 * h, level2 + 4 * h, level2 + 4 * h + 2, detail::LeeFactors<16>.data());
    }
    D4 level3[8];  // eight sequences of 4
    for (int q = 0; q < 4; ++q)
        detail::split<1>(level2 + 2 * q, level3 + 2 * q, level3 + 2 * q + 1, detail::LeeFactors<8>.data());
    // The 4-point transforms, four sequences to a group, one element of each per vector.
    const auto f4a = static_cast<T>(detail::LeeFactors<4>[0]), f4b = static_cast<T>(detail::LeeFactors<4>[1]);
    const auto f2 = static_cast<T>(detail::LeeFactors<2>[0]);
    D4 level4[8];
    for (int g = 0; g < 2; ++g) {
        const auto [t0, t1, t2, t3] =
            transpose4(level3[4 * g], level3[4 * g + 1], level3[4 * g + 2], level3[4 * g + 3]);
        const D4 a = t0 + t3, b = t1 + t2, c = (t0 - t3) * f4a, d = (t1 - t2) * f4b;
        const D4 odd0 = c + d, odd1 = (c - d) * f2;
        const auto [r0, r1, r2, r3] = transpose4(a + b, odd0 + odd1, (a - b) * f2, odd1);
        level4[4 * g] = r0, level4[4 * g + 1] = r1, level4[4 * g + 2] = r2, level4[4 * g + 3] = r3;
    }
    D4 back3[8];
    for (int q = 0; q < 4; ++q) detail::recombine<1>(level4 + 2 * q, level4 + 2 * q + 1, back3 + 2 * q);
    D4 back2[8];
    for (int h = 0; h < 2; ++h) detail::recombine<2>(back3 + 4 * h, back3 + 4 * h + 2, back2 + 4 * h);
    D4 result[8];
    detail::recombine<4>(back2, back2 + 4, result);
    for (int i = 0; i < 8; ++i) store(out + 4 * i, result[i]);
}

/// Where the block at `position` keeps its values.
struct BlockPlace {
    int position;
    int v0() const { return position; }
    int v48() const { return 16 + 248 * (position % 2) + position / 2; }
    int v15Minus(int k) const { return 24 + 248 * (1 - position % 2) + 16 * k + position; }
    int v49Plus(int k) const { return 24 + 248 * (position % 2) + 16 * k + position; }
};

/// Stores the matrixed values of the block whose DCT is X at `position`.
template <class T>
KOLAC_INLINE void storeBlock(T* history, int position, const T* X) {
    const BlockPlace place{position};
    history[place.v0()] = X[16];
    history[place.v48()] = -X[0];
    for (int k = 0; k < 15; ++k) {
        history[place.v15Minus(k)] = X[31 - k];
        history[place.v49Plus(k)] = -X[1 + k];
    }
}

/// The window coefficient of output j for the block stored m calls ago, with the sign that the symmetries of
/// window and values give it: D[512 - k] = -D[k] (D[k] when k is a multiple of 64), V[17..31] = -V[15..1],
/// V[32] = -V[0], V[33..47] = V[63..49].
struct Coefficient {
    int index;  // into D[0..256]
    int sign;
};

constexpr Coefficient coefficientOf(int j, int m) {
    const int i = m / 2;
    const int k = m % 2 == 0 ? 64 * i + j : 64 * i + 32 + j;
    int sign = 1;
    int index = k;
    if (k > 256) {
        index = 512 - k;
        if (k % 64 != 0) sign = -sign;
    }
    // The value's own mirror: V_m[j] for even m, V_m[32 + j] for odd m.
    const int n = m % 2 == 0 ? j : 32 + j;
    if ((n >= 17 && n <= 32)) sign = -sign;
    return {index, sign};
}

/// For output j: the window row laid out twice over, so that 16 consecutive entries from 16 - Q serve the
/// columns 0..15 of a history row when the current block is at Q.
template <class T, class Make>
constexpr auto makeRotatedWindow(Make make) {
    std::array<std::array<T, 32>, 32> table{};
    for (int j = 0; j < 32; ++j) {
        for (int x = 0; x < 32; ++x) table[j][x] = make(coefficientOf(j, x % 16));
    }
    return table;
}

/// The history row that output j reads: its first word.
constexpr int rowOf(int j, int position) {
    const int other = 1 - position % 2;
    if (j == 0) return 0;
    return 24 + 248 * other + 16 * (j < 16 ? 15 - j : j - 17);
}

}  // namespace kolac::mp3
