// a^(4/3) by a polynomial in the mantissa of a. The Q12 power table and the AAC inverse quantizer both take their
// results from this one evaluation, so its rounding is fixed in one place.
#pragma once

#include <cstdint>

#include "vector/fixed_point.h"

namespace kolac {

/// a^(4/3) for 128 <= a <= 16383 as `mantissa` / 2^`shift` in Q12. Before the shift, the mantissa keeps the bits
/// that a caller with a finer scale still wants.
struct Pow43Polynomial {
    int32_t mantissa;
    int shift;
};

constexpr Pow43Polynomial pow43Polynomial(uint32_t a) {
    constexpr int32_t Coefficients[] = {-457633446, 1445956062, -2036421417, 1707815404,
                                        -991941369, 535739478,  127541088,   -1613111};
    constexpr int32_t CubeRootsOfHalf[] = {1704458900, 1352829926, INT32_MAX};  // 2^(-1/3), 2^(-2/3), 1 in Q31
    // The mantissa lies in [2^30, 2^31), a shifted left by 17 and by its octaves below 8192.
    const int octavesBelowTop = 13 - floorLog2(a);
    const auto mantissa = static_cast<int32_t>(a << (17 + octavesBelowTop));
    int32_t value = 0;
    for (const int32_t coefficient : Coefficients) value = addWrap(mulHigh(value, mantissa), coefficient);
    const int32_t power = shiftLeftWrap(mulHigh(shiftLeftWrap(value, 4), CubeRootsOfHalf[octavesBelowTop % 3]), 1);
    return {power, (4 * octavesBelowTop + 1) / 3};
}

}  // namespace kolac
