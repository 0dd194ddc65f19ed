// What every QMF bank shares: a delay line of ten blocks used as a ring, the windowing loop that reads it, and the
// store of a new 64-band synthesis block.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "vector/fixed_point.h"
#include "vector/lanes.h"

namespace kolac {

/// The window rows' positions in the ring of a synthesis bank, in half blocks: rows 2a and 2a + 1 take the first
/// half of block 2a and the second half of block 2a + 1, counted from the newest.
inline constexpr std::array<int, 10> SynthesisRowOffsets = {0, 3, 4, 7, 8, 11, 12, 15, 16, 19};

/// The rows of an analysis bank, in blocks: five, each two blocks on from the last.
inline constexpr std::array<int, 5> AnalysisRowOffsets = {0, 2, 4, 6, 8};

/// out[n] = sum over rows j of window[j outLen + n] x line[(start + offsets[j] unit + n) mod ringLen], n < outLen,
/// summed in rising j, with start < ringLen and offsets[j] unit + outLen <= ringLen. A run of `chunk` values never
/// wraps: start and the offsets are multiples of it.
/// Fixed-point products keep the upper word and sums wrap; float ones are plain.
template <class T, size_t Rows>
KOLAC_INLINE void windowRing(const T* line, int ringLen, int start, const std::array<int, Rows>& offsets, int unit,
                             const T* window, int outLen, int chunk, T* out) {
    using V = std::conditional_t<std::is_same_v<T, float>, float8, int4>;
    const auto product = []<class W>(W a, W b) {
        if constexpr (LanesOf<W, float>) {
            return a * b;
        } else {
            return mulHigh(a, b);
        }
    };
    const auto sum = []<class W>(W a, W b) {
        if constexpr (LanesOf<W, float>) {
            return a + b;
        } else {
            return addWrap(a, b);
        }
    };
    for (int first = 0; first < outLen; first += chunk) {
        std::array<const T*, Rows> rows;
        for (size_t j = 0; j < Rows; ++j) {
            // Both terms lie below ringLen, so one subtraction wraps.
            const int at = start + offsets[j] * unit + first;
            rows[j] = line + (at >= ringLen ? at - ringLen : at);
        }
        forLanes<V>(chunk, [&]<class W>(W, int n) {
            if constexpr (std::is_same_v<W, int4>) {
                // The upper words are summed where the exact products hold them, in the odd lanes of the even and
                // of the odd products: lanes do not carry into each other, so each sum wraps as that of the upper
                // words alone would, and only the end picks them out.
                int4 even = bitCast<int4>(mulEvenLanes(load<W>(rows[0] + n), load<W>(window + first + n)));
                int4 odd = bitCast<int4>(mulOddLanes(load<W>(rows[0] + n), load<W>(window + first + n)));
                for (size_t j = 1; j < Rows; ++j) {
                    const int4 a = load<W>(rows[j] + n), b = load<W>(window + j * outLen + first + n);
                    even = addWrap(even, bitCast<int4>(mulEvenLanes(a, b)));
                    odd = addWrap(odd, bitCast<int4>(mulOddLanes(a, b)));
                }
                store(out + first + n, wordsAt<32>(bitCast<long2>(even), bitCast<long2>(odd)));
            } else {
                W acc = product(load<W>(rows[0] + n), load<W>(window + first + n));
                for (size_t j = 1; j < Rows; ++j) {
                    acc = sum(acc, product(load<W>(rows[j] + n), load<W>(window + j * outLen + first + n)));
                }
                store(out + first + n, acc);
            }
        });
    }
}

/// The four runs that a 64-band synthesis's post-rotation gives at p, in lanes of V: the rising values of the new
/// block at 2p and at 64 + 2p, and the values that fall into the same runs from the mirrored position.
template <class V>
struct SynthesisRuns {
    V low, lowFalling, high, highFalling;
};

/// Stores the 128 values of a new synthesis block from `runs(p)`, a SynthesisRuns: its rising runs at 2p and
/// 64 + 2p interleave with the falling runs of the mirrored p, 32 - lanes - p, so each call serves both ends.
template <class V, class T, class Runs>
KOLAC_INLINE void storeSynthesisBlock(T* v, Runs runs) {
    constexpr int Lanes = laneCount<V>;
    for (int p = 0; p < 16; p += Lanes) {
        const int q = 32 - Lanes - p;
        const SynthesisRuns<V> a = runs(p), b = runs(q);
        storeInterleaved(v + 2 * p, a.low, b.lowFalling);
        storeInterleaved(v + 64 + 2 * p, a.high, b.highFalling);
        storeInterleaved(v + 2 * q, b.low, a.lowFalling);
        storeInterleaved(v + 64 + 2 * q, b.high, a.highFalling);
    }
}

}  // namespace kolac
