// The steps that the MDCT on floats and the one on 16-bit samples share: the fold of N samples into N/4 complex
// values, and the loads by which the twiddle steps reach the front and the mirrored back of a sequence.
//
// With Q = N/4, the forward MDCT folds the samples into a_i + j b_i, i = 0 .. Q - 1:
//     2i < Q:     a = -x[3Q + 2i] - x[3Q - 1 - 2i],   b = x[Q - 1 - 2i] - x[Q + 2i]
//     otherwise:  a = x[2i - Q] - x[3Q - 1 - 2i],      b = -x[5Q - 1 - 2i] - x[Q + 2i]
// and rotates each by e^(-j 2 pi (i + 1/8) / N). Q is odd for N = 12 and 36.
#pragma once

#include <array>
#include <concepts>

#include "vector/lanes.h"

namespace kolac::mdct {

/// x[0], x[2], x[4], ... and x[1], x[3], x[5], ... in the lanes of V; samples of 16 bits are widened.
template <Vector V, class Sample>
KOLAC_INLINE std::array<V, 2> loadPairs(const Sample* x) {
    if constexpr (std::same_as<Sample, ElementOf<V>>) {
        return loadDeinterleaved<V>(x);
    } else {
        static_assert(std::same_as<V, int4> && std::same_as<Sample, int16_t>);
        const short8 samples = load<short8>(x);
        return deinterleave(convert<int32_t>(short4(lowHalf(samples))), convert<int32_t>(short4(highHalf(samples))));
    }
}

/// x[0], x[2], x[4], ... in the lanes of V.
template <class V, class Sample>
KOLAC_INLINE V loadEveryOther(const Sample* x) {
    if constexpr (Scalar<V>) {
        return static_cast<V>(x[0]);
    } else {
        return loadPairs<V>(x)[0];
    }
}

/// x[0], x[-2], x[-4], ...: nothing above x[0] is read.
template <class V, class Sample>
KOLAC_INLINE V loadEveryOtherDown(const Sample* x) {
    if constexpr (Scalar<V>) {
        return static_cast<V>(x[0]);
    } else {
        return reverse(loadPairs<V>(x - 2 * laneCount<V> + 1)[1]);
    }
}

/// The fold, lane l holding a_(i + l) and b_(i + l); all lanes are on the same side of Q/2.
template <class V, class Sample>
KOLAC_INLINE std::array<V, 2> fold(const Sample* x, int quarter, int i) {
    const int q = quarter;
    if (2 * i < q) {
        const V a = -loadEveryOther<V>(x + 3 * q + 2 * i) - loadEveryOtherDown<V>(x + 3 * q - 1 - 2 * i);
        const V b = loadEveryOtherDown<V>(x + q - 1 - 2 * i) - loadEveryOther<V>(x + q + 2 * i);
        return {a, b};
    }
    const V a = loadEveryOther<V>(x + 2 * i - q) - loadEveryOtherDown<V>(x + 3 * q - 1 - 2 * i);
    const V b = -loadEveryOtherDown<V>(x + 5 * q - 1 - 2 * i) - loadEveryOther<V>(x + q + 2 * i);
    return {a, b};
}

/// Calls rotate(a, b, i) for every fold value, whole vectors first on each side of Q/2.
template <class V, class Sample, class Rotate>
KOLAC_INLINE void foldAll(const Sample* x, int quarter, Rotate rotate) {
    const int front = (quarter + 1) / 2;
    forLanes<V>(front, [&]<class W>(W, int i) {
        const auto [a, b] = fold<W>(x, quarter, i);
        rotate(a, b, i);
    });
    forLanes<V>(quarter - front, [&]<class W>(W, int j) {
        const auto [a, b] = fold<W>(x, quarter, front + j);
        rotate(a, b, front + j);
    });
}

/// Lanes of `table` from entry k on, or read downwards from entry k; entries of 16 bits are widened.
template <class V, class T>
KOLAC_INLINE V loadUp(const T* table, int k) {
    if constexpr (Scalar<V>) {
        return static_cast<V>(table[k]);
    } else if constexpr (std::same_as<T, ElementOf<V>>) {
        return load<V>(table + k);
    } else {
        return convert<ElementOf<V>>(load<LanesLike<T, V>>(table + k));
    }
}

template <class V, class T>
KOLAC_INLINE V loadDown(const T* table, int k) {
    return reverse(loadUp<V>(table, k - laneCount<V> + 1));
}

/// The table of a state: N/4 sines g sin(theta_k), then as many cosines.
template <class T>
struct Rotations {
    Rotations(const T* table, int quarter) : sines(table), cosines(table + quarter) {}

    template <class V>
    KOLAC_INLINE V sinesAt(int k) const {
        return loadUp<V>(sines, k);
    }
    template <class V>
    KOLAC_INLINE V cosinesAt(int k) const {
        return loadUp<V>(cosines, k);
    }
    template <class V>
    KOLAC_INLINE V sinesDownFrom(int k) const {
        return loadDown<V>(sines, k);
    }
    template <class V>
    KOLAC_INLINE V cosinesDownFrom(int k) const {
        return loadDown<V>(cosines, k);
    }

    /// (a + jb) e^(-j theta_k) g = (a c + b s) + j (b c - a s), for floats.
    template <class V>
    KOLAC_INLINE std::array<V, 2> rotate(V a, V b, int k) const {
        const V c = cosinesAt<V>(k), s = sinesAt<V>(k);
        return {a * c + b * s, b * c - a * s};
    }

    const T* sines;
    const T* cosines;
};

}  // namespace kolac::mdct
