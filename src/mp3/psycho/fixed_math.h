// The encoder's non-linear integer arithmetic: normalisation, reciprocal, base-2 logarithm, a fixed power and
// the square root. Every result is exact to the bit, because the model's and the quantizer's decisions compare
// them. No helper divides, and none checks its argument: the ranges given are the callers' contracts.
#pragma once

#include <algorithm>
#include <cstdint>

#include "vector/fixed_point.h"

namespace kolac::mp3 {

/// The left shifts that bring the highest set bit of x to bit 30: 0 from 2^30 on (never a right shift), 30 for 0.
constexpr int normShift32(uint32_t x) { return x == 0 ? 30 : std::max(0, 30 - floorLog2(x)); }

/// floor(a b / 2^shift) of a 64-bit a and a 32-bit b, from the two 32-bit halves of a, so that no product needs
/// more than 64 bits; shift is 0..63 and the result fits in 64 bits.
constexpr int64_t mulShiftWide(int64_t a, int32_t b, int shift) {
    const int64_t high = (a >> 32) * b;  // below 2^62 in magnitude
    const int64_t low = static_cast<int64_t>(static_cast<uint64_t>(a) & 0xFFFFFFFFu) * b;
    const int64_t upper = high + (low >> 32);  // the product is upper 2^32 + (low mod 2^32)
    const auto lowWord = static_cast<uint64_t>(low) & 0xFFFFFFFFu;
    if (shift >= 32) return upper >> (shift - 32);
    return static_cast<int64_t>((static_cast<uint64_t>(upper) << (32 - shift)) + (lowWord >> shift));
}

/// The mantissa (the top word after normalisation) and the 64-bit normalisation count of hi 2^32 + lo.
constexpr int32_t Normalize_MP3_64u(uint32_t hi, uint32_t lo, uint32_t* pMant, int32_t* pShift) {
    if (hi != 0) {
        const int k = normShift32(hi);
        *pMant = k == 0 ? hi : (hi << k) | (lo >> (32 - k));
        *pShift = k;
    } else if (lo >= 0x80000000u) {
        *pMant = lo >> 1;
        *pShift = 31;
    } else {
        const int k = normShift32(lo);
        *pMant = lo << k;
        *pShift = k + 32;
    }
    return 0;
}

constexpr int32_t normalize64(uint64_t v, uint32_t* pMant, int32_t* pShift) {
    return Normalize_MP3_64u(static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v), pMant, pShift);
}

/// The cubic of Reciprocal_MP3_32u in a mantissa m: 2^61 / m within 0.4 % for m in [2^30, 2^31). A mantissa
/// from normalize64 needs no normalisation of its own (normShift32 gives it 0, and 0 stays 0), so callers that
/// hold one call this directly.
constexpr int32_t reciprocalOfMantissa(uint32_t mantissa) {
    constexpr int64_t C0 = -965766563, C1 = 1438104507, C2 = -790041808, C3 = 189646461;
    const uint64_t m = mantissa;
    const uint64_t m2 = (m * m) >> 32;
    const uint64_t m3 = (m2 * m) >> 32;
    const int64_t t = C1 * static_cast<int64_t>(m2) + C3 * (int64_t{1} << 32) + C0 * static_cast<int64_t>(m3) +
                      C2 * static_cast<int64_t>(m);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(t >> 27)));
}

/// 1/x ~ *pRecip 2^(*pShift - 61), for 1 <= x < 2^31: a cubic in the mantissa, within 0.4 %.
constexpr int32_t Reciprocal_MP3_32u(uint32_t x, int32_t* pRecip, int32_t* pShift) {
    const int s = normShift32(x);
    *pRecip = reciprocalOfMantissa(x << s);
    *pShift = s;
    return 0;
}

/// log2 x ~ *pExp + *pFrac / 2^14, for x < 2^31: a parabola in the Q15 mantissa.
constexpr int32_t Log2Fast_MP3_32u(uint32_t x, int32_t* pExp, int32_t* pFrac) {
    constexpr int32_t A = -5520, B = 32687, C = -27019;
    const int s = normShift32(x);
    const auto h = static_cast<int32_t>(static_cast<uint32_t>(x << s) >> 16);
    const int32_t q = (h * h) >> 14;
    const auto f = static_cast<uint32_t>(C * (1 << 14) + A * q + B * h);
    *pFrac = static_cast<int16_t>(static_cast<uint16_t>(f >> 14));
    *pExp = 30 - s;
    return 0;
}

/// Q16 factors by normalisation count, a geometric run of ratio about 0.877747.
inline constexpr uint32_t PowStepTable_MP3[31] = {
    65536, 57524, 50491, 44318, 38900, 34144, 29970, 26306, 23090, 20267, 17789, 15614, 13705, 12030, 10570, 9268,
    8135,  7140,  6267,  5501,  4829,  4238,  3720,  3265,  2866,  2516,  2208,  1938,  1701,  1493,  1311};

/// 2^31 (x / 2^31)^1.188, for x < 2^31.
constexpr int32_t PowApprox_MP3_32u(uint32_t x, int32_t* pDst) {
    constexpr int64_t A = -8791, B = 14513, C = 22631;
    const int s = normShift32(x);
    const uint64_t m = static_cast<uint32_t>(x << s);
    const uint64_t m2 = (m * m) >> 32;
    const int64_t t = C * (int64_t{1} << 31) + A * static_cast<int64_t>(m2) + B * static_cast<int64_t>(m);
    // x (t / 2^14) stays below 2^63: t / 2^14 is below 2^32 for every mantissa.
    const auto p = static_cast<int32_t>(
        static_cast<uint32_t>(static_cast<uint64_t>((int64_t{static_cast<int32_t>(x)} * (t >> 14)) >> 32)));
    *pDst =
        static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>((int64_t{p} * PowStepTable_MP3[s]) >> 16)));
    return 0;
}

/// 32 sqrt(hi 2^32 + lo), five fraction bits, for a value below 2^52.
constexpr int32_t Sqrt_MP3_64u(uint32_t hi, uint32_t lo, int32_t* pDst) {
    constexpr int64_t A = -13008, B = 28828, C = 10409, Sqrt2 = 23170;
    uint32_t mant = 0;
    int32_t n = 0;
    Normalize_MP3_64u(hi, lo, &mant, &n);
    const uint64_t m = mant;
    const uint64_t m2 = (m * m) >> 32;
    const int64_t a = A * static_cast<int64_t>(m2) + B * static_cast<int64_t>(m) + (m != 0 ? C << 31 : 0);
    int64_t v = a >> 15;
    if (n % 2 == 0) v = (Sqrt2 * v) >> 14;
    const int k = n / 2 - 5;
    if (k >= 0) {
        *pDst = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v >> k)));
    } else {
        *pDst = -k > 31 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v) << -k));
    }
    return 0;
}

constexpr int32_t sqrt64(uint64_t v) {
    int32_t root = 0;
    Sqrt_MP3_64u(static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v), &root);
    return root;
}

}  // namespace kolac::mp3
