// The prototype window in Q30, and the quarter turns of the fixed-point banks. Each table has its own rounding,
// and the last bits of every output follow it.
#pragma once

#include <array>
#include <cstdint>

#include "kolac/types.h"
#include "sbr/prototype_table.h"
#include "vector/table_math.h"

namespace kolac {

/// trunc(2^30 v), for |v| below 2.
constexpr int32_t truncQ30(double v) { return static_cast<int32_t>(v * 0x1p30); }

/// round(2^30 v), halves away from zero.
constexpr int32_t roundQ30(double v) { return static_cast<int32_t>(math::round(v * 0x1p30)); }

/// c[i] in Q30: the single-precision coefficient times 2^30, truncated.
constexpr auto QmfPrototype_SBR_32s = makeTable<int32_t, 640>([](int i) { return truncQ30(QmfPrototype_SBR_32f[i]); });
static_assert(QmfPrototype_SBR_32s[320] == 916694784);  // c[320] = 0.85373855

/// E[i] = c[2i] in Q30.
constexpr auto QmfPrototypeEven_SBR_32s = makeTable<int32_t, 320>([](int i) { return QmfPrototype_SBR_32s[2 * i]; });

/// 2^30 i^k.
constexpr Complex_32sc quarterTurns(int k) {
    constexpr int32_t One = 1 << 30;
    constexpr Complex_32sc Powers[4] = {{One, 0}, {0, One}, {-One, 0}, {0, -One}};
    return Powers[k % 4];
}

}  // namespace kolac
