// What the model's stages share: shifts by a count of either sign, and sums of products of 64-bit values with
// Q31 weights, two blocks to a vector.
#pragma once

#include <algorithm>
#include <cstdint>

#include "vector/lanes.h"

namespace kolac::mp3 {

using ulong2 = Lanes<uint64_t, 2>;

/// v / 2^n for n from 0 up, v 2^-n (modulo 2^64) for negative n.
constexpr int64_t shiftBy(int64_t v, int n) {
    if (n >= 0) return v >> std::min(n, 63);
    return -n > 63 ? 0 : static_cast<int64_t>(static_cast<uint64_t>(v) << -n);
}

/// v 2^n for n of 0..62, limited to the 64-bit range.
constexpr int64_t shiftLeftSaturate64(int64_t v, int n) {
    if (v > INT64_MAX >> n) return INT64_MAX;
    if (v < INT64_MIN >> n) return INT64_MIN;
    return v * (int64_t{1} << n);
}

/// The values of two blocks, and their high words in place for a signed product.
struct SpreadPair {
    ulong2 value, high;
};

// The sum over a row of mulShiftWide(a, s, 31), two blocks to a vector. For a weight s >= 0,
// floor(a s / 2^31) = 2 (a >> 32) s + floor((a mod 2^32) s / 2^31), where both products fit in 64 bits; the sums
// wrap as the true total would not, so they are exact whenever it fits.
struct SpreadSum {
    ulong2 high{}, low{};

    /// w holds the weight in both lanes.
    KOLAC_INLINE void add(const SpreadPair& x, ulong2 w) {
        high += bitCast<ulong2>(mulEvenLanes(bitCast<int4>(x.high), bitCast<int4>(w)));
        low += mulEvenLanes(bitCast<uint4>(x.value), bitCast<uint4>(w)) >> 31;
    }

    KOLAC_INLINE ulong2 value() const { return 2 * high + low; }

    void store(int64_t* first, int64_t* second) const {
        const ulong2 v = value();
        *first = static_cast<int64_t>(v[0]);
        *second = static_cast<int64_t>(v[1]);
    }
};

}  // namespace kolac::mp3
