// The fixed-point complex FFT of the AAC transforms and of the fixed-point QMF banks, with the makers of the two
// tables that each caller keeps for the order it uses.
#pragma once

#include <array>
#include <cstdint>

#include "vector/table_math.h"

namespace kolac {

/// The forward, unnormalised DFT X[k] = sum of x[n] e^(-2 pi i n k / N), N = 2^order, in place on N complex values
/// (real part first), natural order in and out, for orders 3 to 9. The split-radix graph and the floor of each
/// product fix the result to the bit. Sums wrap: the caller keeps every butterfly difference within +-2^29.
/// No checks; the tables are those that the makers below give for the same order.
void FFTCore_32sc(int32_t* pData, int order, const int32_t* pTwiddle, const uint8_t* pBitRevPairs);

/// The butterfly passes alone, which leave the spectrum in bit-reversed order. The four arguments after the order
/// are the starts of the twiddle table's runs.
void FFTButterflies_32sc(int32_t* pData, int order, const int32_t* pCos, const int32_t* pCos3, const int32_t* pSin,
                         const int32_t* pSin3);

/// How a twiddle v becomes Q30: trunc(v 2^30 + 1/2), which for negative values is not rounding to nearest, or
/// trunc(v 2^30). The bits of the transform follow the rule of its table.
enum class FftTwiddleRounding { AddHalfTruncate, Truncate };

template <int Order>
inline constexpr int fftTwiddleRunLength = (1 << Order) / 8 - 1;

/// Four runs of N/8 - 1 values; entry k - 1 of each, for theta = 2 pi k / N: cos theta, cos 3 theta, sin theta,
/// sin 3 theta, in Q30.
template <int Order, FftTwiddleRounding Rounding>
constexpr std::array<int32_t, 4 * fftTwiddleRunLength<Order>> makeFftTwiddleTable() {
    constexpr int Run = fftTwiddleRunLength<Order>;
    std::array<int32_t, 4 * Run> table{};
    for (int k = 1; k <= Run; ++k) {
        const double theta = 2 * math::pi * k / (1 << Order);
        const double values[] = {math::cos(theta), math::cos(3 * theta), math::sin(theta), math::sin(3 * theta)};
        for (int r = 0; r < 4; ++r) {
            const double scaled = values[r] * 0x1p30 + (Rounding == FftTwiddleRounding::AddHalfTruncate ? 0.5 : 0);
            table[r * Run + k - 1] = static_cast<int32_t>(scaled);
        }
    }
    return table;
}

namespace detail {

constexpr int reverseBits(int index, int order) {
    int reversed = 0;
    for (int bit = 0; bit < order; ++bit) reversed |= ((index >> bit) & 1) << (order - 1 - bit);
    return reversed;
}

}  // namespace detail

/// The bytes of the bit-reversal list of an order: the pairs, a 0, the singles other than 0, a 0.
constexpr int fftBitRevPairsSize(int order) {
    int size = 2;
    for (int i = 2; i < (1 << order) / 2; i += 2) {
        const int j = detail::reverseBits(i, order);
        size += i < j ? 2 : i == j ? 1 : 0;
    }
    return size;
}

/// The m-bit bit reversal through indices of the first half. A pair (i, j) of even i < j = rev(i) stands for four
/// exchanges: i with j, i + 1 with j + N/2, i + N/2 with j + 1 and i + N/2 + 1 with j + N/2 + 1. A single s, even with
/// rev(s) = s, stands for s + 1 with s + N/2; the single 0 is implied. Pairs by rising i, then singles falling.
template <int Order>
constexpr std::array<uint8_t, fftBitRevPairsSize(Order)> makeFftBitRevPairs() {
    static_assert(Order >= 3 && Order <= 9, "indices of the first half must fit a byte");
    constexpr int Half = (1 << Order) / 2;
    std::array<uint8_t, fftBitRevPairsSize(Order)> list{};
    size_t next = 0;
    for (int i = 2; i < Half; i += 2) {
        const int j = detail::reverseBits(i, Order);
        if (i < j) {
            list[next++] = static_cast<uint8_t>(i);
            list[next++] = static_cast<uint8_t>(j);
        }
    }
    list[next++] = 0;
    for (int s = Half - 2; s > 0; s -= 2) {
        if (detail::reverseBits(s, Order) == s) list[next++] = static_cast<uint8_t>(s);
    }
    list[next] = 0;
    return list;
}

static_assert(fftBitRevPairsSize(9) == 2 * 56 + 1 + 15 + 1);

}  // namespace kolac
