// Fixed-point arithmetic that is defined for every input. A template over V takes int32_t or int4.
#pragma once

#include <algorithm>
#include <bit>
#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "vector/lanes.h"

namespace kolac {

// ---- Modulo 2^32 (2^64 for int64 lanes)

template <class V>
using UnsignedLanes = LanesLike<std::make_unsigned_t<ElementOf<V>>, V>;

template <class V>
KOLAC_INLINE constexpr V addWrap(V a, std::type_identity_t<V> b) {
    return bitCast<V>(bitCast<UnsignedLanes<V>>(a) + bitCast<UnsignedLanes<V>>(b));
}

template <class V>
KOLAC_INLINE constexpr V subWrap(V a, std::type_identity_t<V> b) {
    return bitCast<V>(bitCast<UnsignedLanes<V>>(a) - bitCast<UnsignedLanes<V>>(b));
}

template <class V>
KOLAC_INLINE constexpr V negateWrap(V a) {
    return subWrap(V{}, a);
}

/// `count` is below the width of a lane.
template <class V>
KOLAC_INLINE constexpr V shiftLeftWrap(V a, int count) {
    return bitCast<V>(bitCast<UnsignedLanes<V>>(a) << count);
}

/// floor(a b / 2^Shift), of which the low 32 bits are kept.
template <int Shift>
KOLAC_INLINE constexpr int32_t mulShift(int32_t a, int32_t b) {
    return static_cast<int32_t>((int64_t{a} * b) >> Shift);
}

template <int Shift>
KOLAC_INLINE int4 mulShift(int4 a, int4 b) {
    return wordsAt<Shift>(mulEvenLanes(a, b), mulOddLanes(a, b));
}

/// The upper word of the 64-bit product.
template <class V>
KOLAC_INLINE constexpr V mulHigh(V a, std::type_identity_t<V> b) {
    return mulShift<32>(a, b);
}

// ---- Saturating

template <std::integral T>
KOLAC_INLINE constexpr T saturate(int64_t value) {
    return static_cast<T>(std::clamp<int64_t>(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

template <LanesOf<int32_t> V>
KOLAC_INLINE constexpr V addSaturate(V a, std::type_identity_t<V> b) {
    const V sum = addWrap(a, b);
    const V overflow = (sum ^ a) & (sum ^ b);
    return overflow < 0 ? (a >> 31) ^ INT32_MAX : sum;
}

/// value x 2^count for any count from 0 up, saturated to T, which has at most 32 bits.
template <std::signed_integral T>
KOLAC_INLINE constexpr T shiftLeftSaturate(int64_t value, int64_t count) {
    return saturate<T>(int64_t{saturate<int32_t>(value)} << std::min<int64_t>(count, 32));
}

// ---- Rounding. `count` is from 1 to one below the width of a lane.

/// value / 2^count, halves rounded up. The form used cannot overflow.
template <class V>
KOLAC_INLINE constexpr V shiftRound(V value, int count) {
    return (value >> count) + ((value >> (count - 1)) & 1);
}

/// value / 2^count, halves rounded to the even neighbour.
template <class V>
KOLAC_INLINE constexpr V shiftRoundEven(V value, int count) {
    const V halves = value >> (count - 1);
    const V whole = halves >> 1;
    const V roundsUp = value != (halves << (count - 1)) ? halves : halves & whole;
    return whole + (roundsUp & 1);
}

// ---- Magnitudes

/// |value|, which for the most negative value needs the unsigned type.
KOLAC_INLINE constexpr uint32_t magnitude(int32_t value) {
    return static_cast<uint32_t>(value < 0 ? negateWrap(value) : value);
}

/// The position of the highest set bit; -1 for 0.
template <std::integral T>
KOLAC_INLINE constexpr int floorLog2(T value) {
    return static_cast<int>(std::bit_width(static_cast<std::make_unsigned_t<T>>(value))) - 1;
}

/// 2^exponent for exponents from -126 to 127.
KOLAC_INLINE constexpr float powerOfTwo(int exponent) { return bitCast<float>((exponent + 127) << 23); }

}  // namespace kolac
