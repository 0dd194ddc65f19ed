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

/// out[k] = sum over n of in[n] cos(pi k (2n + 1) / 64), four lanes at a time (in double precision for doubles, in
/// single for floats) by Lee's decomposition: the sums and the scaled differences of the two halves go through
/// transforms of half the length. The first two levels work on whole vectors; then lane s carries the s-th of the
/// four sequences of 8, so that the levels below, and the way back up to the second, need no shuffle.
template <class T>
KOLAC_INLINE void dctII32(const T* in, T* out) {
    using D4 = Lanes<T, 4>;
    D4 x[8];
    for (int i = 0; i < 8; ++i) x[i] = load<D4>(in + 4 * i);
    D4 level1[8];  // the sums (16 values), then the differences
    detail::split<4>(x, level1, level1 + 4, detail::LeeFactors<32>.data());
    D4 level2[8];  // four sequences of 8, two vectors each
    for (int h = 0; h < 2; ++h) {
        detail::split<2>(level1 + 4 * h, level2 + 4 * h, level2 + 4 * h + 2, detail::LeeFactors<16>.data());
    }
    // v[e]: element e of each sequence.
    const auto [v0, v1, v2, v3] = transpose4(level2[0], level2[2], level2[4], level2[6]);
    const auto [v4, v5, v6, v7] = transpose4(level2[1], level2[3], level2[5], level2[7]);
    const D4 v[8] = {v0, v1, v2, v3, v4, v5, v6, v7};
    const D4 f8 = detail::factors<D4>(detail::LeeFactors<8>.data());
    D4 sums[4], differences[4];
    for (int i = 0; i < 4; ++i) {
        sums[i] = v[i] + v[7 - i];
        differences[i] = (v[i] - v[7 - i]) * splat<D4>(f8[i]);
    }
    const auto f4a = static_cast<T>(detail::LeeFactors<4>[0]), f4b = static_cast<T>(detail::LeeFactors<4>[1]);
    const auto f2 = static_cast<T>(detail::LeeFactors<2>[0]);
    const auto dct4 = [&](const D4* t, D4* r) {
        const D4 a = t[0] + t[3], b = t[1] + t[2], c = (t[0] - t[3]) * f4a, d = (t[1] - t[2]) * f4b;
        const D4 odd0 = c + d, odd1 = (c - d) * f2;
        r[0] = a + b, r[1] = odd0 + odd1, r[2] = (a - b) * f2, r[3] = odd1;
    };
    D4 even4[4], odd4[4];
    dct4(sums, even4);
    dct4(differences, odd4);
    // Back up. Each sequence of 8, element by element:
    D4 r[8];
    for (int e = 0; e < 4; ++e) {
        r[2 * e] = even4[e];
        r[2 * e + 1] = odd4[e] + (e < 3 ? odd4[e + 1] : D4{});
    }
    // the two sequences of 16, elements 2e and 2e + 1 of the first in lanes 0 and 1 of m[e], of the second in 2, 3;
    D4 m[8];
    for (int e = 0; e < 8; ++e) m[e] = shuffle<0, 5, 2, 7>(r[e], r[e] + (e < 7 ? r[e + 1] : D4{}));
    // and the 32 outputs, whose odd ones are the sums of neighbours in the second sequence.
    for (int e = 0; e < 8; ++e) {
        const D4 odd = m[e] + shuffle<1, 0, 3, 6>(m[e], e < 7 ? m[e + 1] : D4{});
        store(out + 4 * e, shuffle<0, 6, 1, 7>(m[e], odd));
    }
}

/// Where the block at `position` keeps its values.
struct BlockPlace {
    int position;
    int v0() const { return position; }
    int v48() const { return 16 + 248 * (position % 2) + position / 2; }
    int v15Minus(int k) const { return 24 + 248 * (1 - position % 2) + 16 * k + position; }
    int v49Plus(int k) const { return 24 + 248 * (position % 2) + 16 * k + position; }
};

/// Stores the matrixed values of the block whose DCT is X at `position`. All of X is read into vectors before the
/// first store, and each value goes from its lane to its word: as a loop over words, the compiler would first check
/// at run time whether the stores overlap X and each other.
template <class T>
KOLAC_INLINE void storeBlock(T* history, int position, const T* X) {
    using D4 = Lanes<T, 4>;
    D4 negatedLow[4], high[4];  // -X[0 .. 15], X[16 .. 31]
    for (int g = 0; g < 4; ++g) {
        negatedLow[g] = -load<D4>(X + 4 * g);
        high[g] = load<D4>(X + 16 + 4 * g);
    }
    const BlockPlace place{position};
    history[place.v0()] = high[0][0];
    history[place.v48()] = negatedLow[0][0];
    // Rows are 16 words apart: fixed distances from two pointers.
    T* const mirrored = history + place.v15Minus(0);
    T* const negated = history + place.v49Plus(0);
#pragma GCC unroll 15
    for (int k = 0; k < 15; ++k) {
        mirrored[16 * k] = high[(15 - k) / 4][(15 - k) % 4];
        negated[16 * k] = negatedLow[(1 + k) / 4][(1 + k) % 4];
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
