// Vector lanes. A kernel is a template over its lane type V, which is a vector such as float8 or a plain scalar:
// the tail of a loop is the same code with one lane. Arithmetic, comparisons and v[i] are the compiler's own vector
// extensions. This is the only file that names processor instructions.
//
// Plain AVX has 256-bit floats and doubles but only 128-bit integers: use int8 for masks and conversions alone.
#pragma once

#include <immintrin.h>

#include <array>
#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

/// For the small steps of a kernel, whose vectors must stay in registers.
#define KOLAC_INLINE [[gnu::always_inline]] inline

namespace kolac {

// ---- Types

template <class V>
concept Scalar = std::is_arithmetic_v<V>;

template <class V>
concept Vector = !Scalar<V> && !std::is_class_v<V> && !std::is_pointer_v<V> && requires(V v) {
    v[0];
};

namespace detail {

template <class T, int N>
struct VectorOf {
    typedef T type __attribute__((vector_size(sizeof(T) * N)));
};

template <class T>
struct VectorOf<T, 1> {
    using type = T;
};

template <class V>
struct ElementOf {
    using type = V;
};

template <Vector V>
struct ElementOf<V> {
    using type = std::remove_cvref_t<decltype(std::declval<V&>()[0])>;
};

template <class V>
struct [[gnu::packed, gnu::may_alias]] Unaligned {
    V value;
};

}  // namespace detail

template <class T, int N>
using Lanes = typename detail::VectorOf<T, N>::type;

template <class V>
using ElementOf = typename detail::ElementOf<V>::type;

template <class V>
inline constexpr int laneCount = sizeof(V) / sizeof(ElementOf<V>);

/// As many lanes as V has, of type T.
template <class T, class V>
using LanesLike = Lanes<T, laneCount<V>>;

template <class V, class T>
concept LanesOf = std::same_as<ElementOf<V>, T>;

using float4 = Lanes<float, 4>;
using float8 = Lanes<float, 8>;
using double2 = Lanes<double, 2>;
using double4 = Lanes<double, 4>;
using short4 = Lanes<int16_t, 4>;
using short8 = Lanes<int16_t, 8>;
using int4 = Lanes<int32_t, 4>;
using int8 = Lanes<int32_t, 8>;
using uint4 = Lanes<uint32_t, 4>;
using long2 = Lanes<int64_t, 2>;

// ---- Loops

/// Calls body(V{}, i) for each whole vector of [0, count), then body(ElementOf<V>{}, i) for what is left.
template <class V, std::integral Index, class Body>
KOLAC_INLINE void forLanes(Index count, Body body) {
    constexpr Index Step = laneCount<V>;
    const Index whole = count - count % Step;
    for (Index i = 0; i < whole; i += Step) body(V{}, i);
    for (Index i = whole; i < count; ++i) body(ElementOf<V>{}, i);
}

// ---- Memory. Any address will do.

template <class V>
KOLAC_INLINE V load(const void* source) {
    return static_cast<const detail::Unaligned<V>*>(source)->value;
}

template <class V>
KOLAC_INLINE void store(void* destination, V v) {
    static_cast<detail::Unaligned<V>*>(destination)->value = v;
}

/// Stores past the caches, at a multiple of 16. End a run of these with finishStreaming().
KOLAC_INLINE void storeStreaming(void* destination, int4 v) {
    _mm_stream_si128(static_cast<__m128i*>(destination), reinterpret_cast<__m128i>(v));
}

KOLAC_INLINE void finishStreaming() { _mm_sfence(); }

// ---- Conversions

template <class V>
KOLAC_INLINE constexpr V splat(ElementOf<V> value) {
    return value - V{};  // subtracting +0 keeps a negative zero
}

template <class To, class From>
KOLAC_INLINE constexpr To bitCast(From v) {
    return __builtin_bit_cast(To, v);
}

/// Lane by lane as static_cast<T>. From floating point to integer use roundToInt instead.
template <class T, class V>
KOLAC_INLINE LanesLike<T, V> convert(V v) {
    if constexpr (Scalar<V>) {
        return static_cast<T>(v);
    } else if constexpr (std::same_as<V, int4> && std::same_as<T, double>) {
        return _mm256_cvtepi32_pd(bitCast<__m128i>(v));
    } else if constexpr (std::same_as<V, float4> && std::same_as<T, double>) {
        return _mm256_cvtps_pd(v);
    } else if constexpr (std::same_as<V, short4> && std::same_as<T, int32_t>) {
        return bitCast<int4>(_mm_cvtepi16_epi32(_mm_set_epi64x(0, bitCast<int64_t>(v))));
    } else {
        return __builtin_convertvector(v, LanesLike<T, V>);
    }
}

/// Rounds in the mode in force. NaN and values outside the range give INT32_MIN.
KOLAC_INLINE int32_t roundToInt(float v) { return _mm_cvtss_si32(_mm_set_ss(v)); }
KOLAC_INLINE int32_t roundToInt(double v) { return _mm_cvtsd_si32(_mm_set_sd(v)); }
KOLAC_INLINE int4 roundToInt(float4 v) { return bitCast<int4>(_mm_cvtps_epi32(v)); }
KOLAC_INLINE int8 roundToInt(float8 v) { return bitCast<int8>(_mm256_cvtps_epi32(v)); }
KOLAC_INLINE int4 roundToInt(double4 v) { return bitCast<int4>(_mm256_cvtpd_epi32(v)); }

/// Saturates eight lanes to 16 bits: those of `low`, then those of `high`.
KOLAC_INLINE short8 packSaturate(int4 low, int4 high) {
    return bitCast<short8>(_mm_packs_epi32(bitCast<__m128i>(low), bitCast<__m128i>(high)));
}

// ---- Rearranging

/// Lane i of the result is lane Index[i] of a and b laid end to end.
template <int... Index, Vector V>
KOLAC_INLINE auto shuffle(V a, V b) {
    return __builtin_shufflevector(a, b, Index...);
}

template <int... Index, Vector V>
KOLAC_INLINE auto shuffle(V v) {
    return __builtin_shufflevector(v, v, Index...);
}

namespace detail {

template <int First, int Step, class V, int... I>
KOLAC_INLINE auto everyStep(V a, V b, std::integer_sequence<int, I...>) {
    return shuffle<(First + Step * I)...>(a, b);
}

template <int First, class V, int... I>
KOLAC_INLINE V alternate(V a, V b, std::integer_sequence<int, I...>) {
    return shuffle<(First + I / 2 + I % 2 * laneCount<V>)...>(a, b);
}

template <int N>
using Count = std::make_integer_sequence<int, N>;

}  // namespace detail

template <Vector V>
KOLAC_INLINE auto lowHalf(V v) {
    return detail::everyStep<0, 1>(v, v, detail::Count<laneCount<V> / 2>{});
}

template <Vector V>
KOLAC_INLINE auto highHalf(V v) {
    return detail::everyStep<laneCount<V> / 2, 1>(v, v, detail::Count<laneCount<V> / 2>{});
}

template <Vector V>
KOLAC_INLINE auto joinHalves(V low, V high) {
    return detail::everyStep<0, 1>(low, high, detail::Count<2 * laneCount<V>>{});
}

template <class V>
KOLAC_INLINE V reverse(V v) {
    if constexpr (Scalar<V>) {
        return v;
    } else {
        return detail::everyStep<laneCount<V> - 1, -1>(v, v, detail::Count<laneCount<V>>{});
    }
}

/// a0 b0 a1 b1 ..., in two vectors.
template <class V>
KOLAC_INLINE std::array<V, 2> interleave(V a, V b) {
    constexpr detail::Count<laneCount<V>> All;
    if constexpr (Scalar<V>) {
        return {a, b};
    } else {
        return {detail::alternate<0>(a, b, All), detail::alternate<laneCount<V> / 2>(a, b, All)};
    }
}

/// The even and the odd lanes of a and b laid end to end: the inverse of interleave.
template <class V>
KOLAC_INLINE std::array<V, 2> deinterleave(V a, V b) {
    constexpr detail::Count<laneCount<V>> All;
    if constexpr (Scalar<V>) {
        return {a, b};
    } else if constexpr (std::same_as<V, float8>) {
        // Spelled out, because AVX shuffles within 128-bit halves and the compiler's own sequence is longer.
        const V low = shuffle<0, 1, 2, 3, 8, 9, 10, 11>(a, b);
        const V high = shuffle<4, 5, 6, 7, 12, 13, 14, 15>(a, b);
        return {shuffle<0, 2, 8, 10, 4, 6, 12, 14>(low, high), shuffle<1, 3, 9, 11, 5, 7, 13, 15>(low, high)};
    } else {
        return {detail::everyStep<0, 2>(a, b, All), detail::everyStep<1, 2>(a, b, All)};
    }
}

/// Writes a0 b0 a1 b1 ...
template <class V>
KOLAC_INLINE void storeInterleaved(void* destination, V a, V b) {
    const auto [first, second] = interleave(a, b);
    store(destination, first);
    store(static_cast<char*>(destination) + sizeof(V), second);
}

/// Reads a0 b0 a1 b1 ... as {a, b}.
template <class V>
KOLAC_INLINE std::array<V, 2> loadDeinterleaved(const void* source) {
    return deinterleave(load<V>(source), load<V>(static_cast<const char*>(source) + sizeof(V)));
}

/// Transposes a 4 x 4 matrix of 32-bit lanes; with eight lanes, each half of the rows is a matrix of its own.
template <Vector V>
KOLAC_INLINE std::array<V, 4> transpose4(V a, V b, V c, V d) {
    if constexpr (laneCount<V> == 8) {
        const V ab01 = shuffle<0, 8, 1, 9, 4, 12, 5, 13>(a, b), ab23 = shuffle<2, 10, 3, 11, 6, 14, 7, 15>(a, b);
        const V cd01 = shuffle<0, 8, 1, 9, 4, 12, 5, 13>(c, d), cd23 = shuffle<2, 10, 3, 11, 6, 14, 7, 15>(c, d);
        return {shuffle<0, 1, 8, 9, 4, 5, 12, 13>(ab01, cd01), shuffle<2, 3, 10, 11, 6, 7, 14, 15>(ab01, cd01),
                shuffle<0, 1, 8, 9, 4, 5, 12, 13>(ab23, cd23), shuffle<2, 3, 10, 11, 6, 7, 14, 15>(ab23, cd23)};
    } else {
        const auto [ab01, ab23] = interleave(a, b);
        const auto [cd01, cd23] = interleave(c, d);
        return {shuffle<0, 1, 4, 5>(ab01, cd01), shuffle<2, 3, 6, 7>(ab01, cd01), shuffle<0, 1, 4, 5>(ab23, cd23),
                shuffle<2, 3, 6, 7>(ab23, cd23)};
    }
}

/// Saturates int32 lanes to 16 bits.
template <LanesOf<int32_t> V>
KOLAC_INLINE LanesLike<int16_t, V> narrowSaturate(V v) {
    if constexpr (Scalar<V>) {
        return static_cast<int16_t>(v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : v);
    } else if constexpr (laneCount<V> == 4) {
        return lowHalf(packSaturate(v, v));
    } else {
        return packSaturate(lowHalf(v), highHalf(v));
    }
}

// ---- Arithmetic

/// `whenTrue` in the lanes where `mask`, the result of a comparison, holds.
template <class Mask, class V>
KOLAC_INLINE V blend(Mask mask, V whenTrue, V whenFalse) {
    if constexpr (sizeof(V) == 32 && sizeof(ElementOf<V>) >= 4) {
        // Without AVX2 the compiler would take `?:` apart lane by lane. A comparison sets every bit of a lane, so
        // the sign bit of each 32-bit word selects it: one instruction.
        return bitCast<V>(
            _mm256_blendv_ps(bitCast<__m256>(whenFalse), bitCast<__m256>(whenTrue), bitCast<__m256>(mask)));
    } else if constexpr (sizeof(V) == 32) {
        const __m256 bits = bitCast<__m256>(mask);
        return bitCast<V>(_mm256_or_ps(_mm256_and_ps(bits, bitCast<__m256>(whenTrue)),
                                       _mm256_andnot_ps(bits, bitCast<__m256>(whenFalse))));
    } else {
        return mask ? whenTrue : whenFalse;
    }
}

/// Gives b when either is NaN.
template <class V>
KOLAC_INLINE V minimum(V a, V b) {
    if constexpr (std::same_as<V, float8>) {
        return _mm256_min_ps(a, b);
    } else if constexpr (std::same_as<V, double4>) {
        return _mm256_min_pd(a, b);
    } else {
        return a < b ? a : b;
    }
}

/// Gives b when either is NaN.
template <class V>
KOLAC_INLINE V maximum(V a, V b) {
    if constexpr (std::same_as<V, float8>) {
        return _mm256_max_ps(a, b);
    } else if constexpr (std::same_as<V, double4>) {
        return _mm256_max_pd(a, b);
    } else {
        return a > b ? a : b;
    }
}

template <LanesOf<float> V>
KOLAC_INLINE V absolute(V v) {
    return bitCast<V>(bitCast<LanesLike<int32_t, V>>(v) & INT32_MAX);
}

/// `v` with its sign bit inverted in the lanes where that of `sign` is set.
template <LanesOf<float> V>
KOLAC_INLINE V flipSign(V v, V sign) {
    using Bits = LanesLike<int32_t, V>;
    return bitCast<V>(bitCast<Bits>(v) ^ (bitCast<Bits>(sign) & INT32_MIN));
}

/// The largest integer not above v.
KOLAC_INLINE double roundDown(double v) { return __builtin_floor(v); }
KOLAC_INLINE double4 roundDown(double4 v) { return _mm256_floor_pd(v); }

KOLAC_INLINE float squareRoot(float v) { return __builtin_sqrtf(v); }
KOLAC_INLINE double squareRoot(double v) { return __builtin_sqrt(v); }
KOLAC_INLINE float8 squareRoot(float8 v) { return _mm256_sqrt_ps(v); }

/// Combines the two halves with `combine` until one lane is left.
template <class V, class Combine>
KOLAC_INLINE ElementOf<V> reduce(V v, Combine combine) {
    if constexpr (Scalar<V>) {
        return v;
    } else if constexpr (laneCount<V> == 2) {
        return static_cast<ElementOf<V>>(combine(v[0], v[1]));
    } else {
        return reduce(combine(lowHalf(v), highHalf(v)), combine);
    }
}

/// Whether any bit is set: in particular, whether a comparison holds in any lane.
template <class V>
KOLAC_INLINE bool anySet(V v) {
    if constexpr (Scalar<V>) {
        return v != 0;
    } else if constexpr (sizeof(V) == 16) {
        return _mm_testz_si128(bitCast<__m128i>(v), bitCast<__m128i>(v)) == 0;
    } else {
        return _mm256_testz_si256(bitCast<__m256i>(v), bitCast<__m256i>(v)) == 0;
    }
}

/// The exact products of lanes 0 and 2.
KOLAC_INLINE long2 mulEvenLanes(int4 a, int4 b) {
    return bitCast<long2>(_mm_mul_epi32(bitCast<__m128i>(a), bitCast<__m128i>(b)));
}

/// The exact products of lanes 1 and 3.
KOLAC_INLINE long2 mulOddLanes(int4 a, int4 b) { return mulEvenLanes(shuffle<1, 1, 3, 3>(a), shuffle<1, 1, 3, 3>(b)); }

/// Bits Shift .. Shift + 31 of the 64-bit values that stand for the even and the odd lanes.
template <int Shift>
KOLAC_INLINE int4 wordsAt(long2 even, long2 odd) {
    static_assert(Shift >= 0 && Shift <= 32);
    const __m128i low = _mm_srli_epi64(bitCast<__m128i>(even), Shift);
    const __m128i high = Shift == 32 ? bitCast<__m128i>(odd) : _mm_slli_epi64(bitCast<__m128i>(odd), 32 - Shift);
    return bitCast<int4>(_mm_blend_epi16(low, high, 0xCC));
}

// ---- Unsigned 64-bit lanes

/// The exact unsigned products of lanes 0 and 2.
KOLAC_INLINE Lanes<uint64_t, 2> mulEvenLanes(uint4 a, uint4 b) {
    return bitCast<Lanes<uint64_t, 2>>(_mm_mul_epu32(bitCast<__m128i>(a), bitCast<__m128i>(b)));
}

// ---- Sums across the lanes of eight vectors

/// Lane i: the sum of the eight lanes of v[i], as ((0 + 1) + (2 + 3)) + ((4 + 5) + (6 + 7)). Each pairing is two
/// in-lane shuffles and an addition, which are quicker than the horizontal addition that does the same.
KOLAC_INLINE float8 laneSums(const float8* v) {
    const auto pairs = [](float8 a, float8 b) {
        return shuffle<0, 2, 8, 10, 4, 6, 12, 14>(a, b) + shuffle<1, 3, 9, 11, 5, 7, 13, 15>(a, b);
    };
    // The sums of the low halves of v[0..3], then those of their high halves; the same for v[4..7].
    const float8 low = pairs(pairs(v[0], v[1]), pairs(v[2], v[3]));
    const float8 high = pairs(pairs(v[4], v[5]), pairs(v[6], v[7]));
    return shuffle<0, 1, 2, 3, 8, 9, 10, 11>(low, high) + shuffle<4, 5, 6, 7, 12, 13, 14, 15>(low, high);
}

// ---- The floating-point environment

enum class Rounding { Nearest, TowardZero, Callers };

/// Masks every floating-point exception and selects a rounding mode for the length of a scope. Afterwards the
/// caller's rounding mode, exception masks, flush-to-zero and denormals-are-zero are as they were, and the status
/// flags are those the caller had plus those the scope raised.
class FloatEnvironment {
public:
    explicit FloatEnvironment(Rounding rounding) : callers_(_mm_getcsr()) {
        unsigned wanted = callers_ | _MM_MASK_MASK;
        if (rounding != Rounding::Callers) wanted &= ~unsigned{_MM_ROUND_MASK};
        if (rounding == Rounding::TowardZero) wanted |= _MM_ROUND_TOWARD_ZERO;
        if (wanted != callers_) _mm_setcsr(wanted);
        // The compiler does not know that arithmetic depends on the register; pinning its loads and stores does.
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    FloatEnvironment(const FloatEnvironment&) = delete;
    FloatEnvironment& operator=(const FloatEnvironment&) = delete;
    ~FloatEnvironment() {
        std::atomic_signal_fence(std::memory_order_seq_cst);
        const unsigned now = _mm_getcsr();
        const unsigned restored = callers_ | (now & _MM_EXCEPT_MASK);
        if (restored != now) _mm_setcsr(restored);
    }

private:
    unsigned callers_;
};

// ---- Lane numbers

/// 0, 1, 2 ... in the lanes.
template <class V>
KOLAC_INLINE constexpr V iota() {
    V v{};
    for (int i = 0; i < laneCount<V>; ++i) v[i] = static_cast<ElementOf<V>>(i);
    return v;
}

// ---- Halves

/// `low` in the low half and, in the high half, v's low half (From = 0) or its own high half (From = 4): one
/// insertion or one blend, which the compiler would otherwise spell as slower moves across the halves.
template <int From>
KOLAC_INLINE float8 withLowHalf(float4 low, float8 v) {
    static_assert(From == 0 || From == 4);
    const __m256 wide = _mm256_castps128_ps256(low);
    if constexpr (From == 0) {
        return _mm256_insertf128_ps(wide, _mm256_castps256_ps128(v), 1);
    } else {
        return _mm256_blend_ps(wide, v, 0xF0);
    }
}

// ---- Products of 16-bit pairs

/// Lane i: a[2i] b[2i] + a[2i + 1] b[2i + 1], exact unless all four factors are -32768.
KOLAC_INLINE int4 mulAddPairs(short8 a, short8 b) {
    return bitCast<int4>(_mm_madd_epi16(bitCast<__m128i>(a), bitCast<__m128i>(b)));
}

// ---- A value that the optimiser takes as it comes

/// `value`, about which the compiler may assume nothing further. Where one value serves two uses, it keeps them
/// from being merged into a form that is slower on the chain of dependent steps: say, a mask that a shift
/// instruction applies by itself, computed once for both the shift and a count. A float or vector product passed
/// through it is rounded before anything adds to it, even where the compiler would fuse it despite the build's
/// ban on contraction.
template <class T>
KOLAC_INLINE T opaque(T value) {
    if constexpr (std::is_integral_v<T>) {
        __asm__("" : "+r"(value));
    } else {
        __asm__("" : "+x"(value));
    }
    return value;
}

// ---- Floored products in double lanes

/// Rounds toward minus infinity for the length of a scope, within a FloatEnvironment (which has masked the
/// exceptions); afterwards the mode is as it was, and the status flags raised in the scope stay raised.
class RoundingDown {
public:
    RoundingDown() : outer_(_mm_getcsr()) {
        _mm_setcsr((outer_ & ~unsigned{_MM_ROUND_MASK}) | _MM_ROUND_DOWN);
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    RoundingDown(const RoundingDown&) = delete;
    RoundingDown& operator=(const RoundingDown&) = delete;
    ~RoundingDown() {
        std::atomic_signal_fence(std::memory_order_seq_cst);
        _mm_setcsr(outer_ | (_mm_getcsr() & _MM_EXCEPT_MASK));
    }

private:
    unsigned outer_;
};

/// 1.5 x 2^52: a double from which an integer n within 2^51 of 0 keeps n mod 2^32 in its low 32 bits.
inline constexpr double FloorBias = 0x1.8p52;

/// FloorBias + floor(a b), exactly, under RoundingDown, wherever a b lies within 2^51 of 0 (the exact product, which
/// need not be a double): the rounded product lies between floor(a b), a double, and a b, and adding the bias drops
/// what it has below the units. Not fused where the processor could: the product and the sum then go to
/// different units, which is faster when these make up a loop.
KOLAC_INLINE double4 mulFloorBiased(double4 a, double4 b) { return a * b + FloorBias; }

/// Lane i: the sum of the lanes of v[i].
KOLAC_INLINE double4 laneSums(const double4* v) {
    const __m256d ab = _mm256_hadd_pd(v[0], v[1]), cd = _mm256_hadd_pd(v[2], v[3]);
    // ab holds the sums of the low halves of v[0], v[1], then those of their high halves; cd the same for v[2..3].
    return _mm256_add_pd(_mm256_permute2f128_pd(ab, cd, 0x20), _mm256_permute2f128_pd(ab, cd, 0x31));
}

/// The low 32 bits of each lane.
KOLAC_INLINE int4 lowWords(double4 v) {
    const __m256 words = _mm256_castpd_ps(v);
    return bitCast<int4>(
        _mm_shuffle_ps(_mm256_castps256_ps128(words), _mm256_extractf128_ps(words, 1), _MM_SHUFFLE(2, 0, 2, 0)));
}

}  // namespace kolac
