// Exact sums of 32 x 32-bit products in the lanes of int32_t or int4, and the 32-bit words cut from them. The
// AAC transforms round each sum of two products once, at a shift that may depend on the block.
#pragma once

#include <cstdint>
#include <type_traits>

#include "vector/lanes.h"

namespace kolac {

/// The 64-bit values behind four 32-bit lanes: lanes 0 and 2 in `even`, 1 and 3 in `odd`.
struct WideLanes {
    long2 even, odd;
};

template <class V>
using Wide = std::conditional_t<Scalar<V>, int64_t, WideLanes>;

KOLAC_INLINE int64_t product(int32_t a, int32_t b) { return int64_t{a} * b; }
KOLAC_INLINE WideLanes product(int4 a, int4 b) { return {mulEvenLanes(a, b), mulOddLanes(a, b)}; }

// Every use multiplies a 32-bit value by a Q30 or Q31 factor of at most 2^31 - 1, so two products and a
// rounding term stay inside 64 bits.
KOLAC_INLINE WideLanes operator+(WideLanes a, WideLanes b) { return {a.even + b.even, a.odd + b.odd}; }
KOLAC_INLINE WideLanes operator-(WideLanes a, WideLanes b) { return {a.even - b.even, a.odd - b.odd}; }
KOLAC_INLINE WideLanes operator+(WideLanes a, int64_t b) { return {a.even + b, a.odd + b}; }

/// The low word of floor(value / 2^count), for counts 0 to 32: bits count .. count + 31 of the value.
KOLAC_INLINE int32_t wordAt(int64_t value, int count) { return static_cast<int32_t>(value >> count); }

KOLAC_INLINE int4 wordAt(WideLanes value, int count) {
    using ulong2 = Lanes<uint64_t, 2>;
    const auto even = bitCast<uint4>(bitCast<ulong2>(value.even) >> count);
    const auto odd = bitCast<uint4>(bitCast<ulong2>(value.odd) >> count);
    return bitCast<int4>(shuffle<0, 4, 2, 6>(even, odd));
}

/// a c + b s, exactly.
template <class V>
KOLAC_INLINE Wide<V> dot(V a, V c, V b, V s) {
    return product(a, c) + product(b, s);
}

}  // namespace kolac
