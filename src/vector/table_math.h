// Tables that the compiler computes, and the elementary functions for their formulas.
//
// The functions work with a 64-bit mantissa and round once to double, so a result that a double can hold exactly
// comes out exactly. They are for constant expressions only: at run time they would depend on the x87 unit's mode.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <numbers>

namespace kolac {

/// The table whose entry i is formula(i), converted to T. Round in the formula where T is an integer.
template <class T, size_t N, class Formula>
constexpr std::array<T, N> makeTable(Formula formula) {
    std::array<T, N> table{};
    for (size_t i = 0; i < N; ++i) table[i] = static_cast<T>(formula(static_cast<int>(i)));
    return table;
}

namespace math {
namespace detail {

using Wide = long double;

inline constexpr Wide Ln2 = std::numbers::ln2_v<Wide>;

constexpr int64_t nearest(Wide x) { return static_cast<int64_t>(x < 0 ? x - 0.5L : x + 0.5L); }

/// first + first ratio(1) + first ratio(1) ratio(2) + ..., until the sum no longer moves.
template <class Ratio>
constexpr Wide series(Wide first, Ratio ratio) {
    Wide tail = 0;
    Wide term = first * ratio(1);
    for (int n = 2; tail + term != tail; ++n) {
        tail += term;
        term *= ratio(n);
    }
    return first + tail;
}

constexpr Wide exp2(Wide x) {
    const int64_t whole = nearest(x);
    const Wide y = (x - static_cast<Wide>(whole)) * Ln2;
    Wide result = series(1, [y](int n) { return y / n; });
    Wide factor = whole < 0 ? 0.5L : 2.0L;
    for (int64_t bits = whole < 0 ? -whole : whole; bits != 0; bits /= 2) {
        if (bits % 2 != 0) result *= factor;
        if (bits > 1) factor *= factor;
    }
    return result;
}

constexpr Wide log2(Wide x) {
    int whole = 0;
    for (; x > 1.5L; x /= 2) ++whole;
    for (; x < 0.75L; x *= 2) --whole;
    const Wide z = (x - 1) / (x + 1);
    return whole + series(2 * z, [z](int n) { return z * z * (2 * n - 1) / (2 * n + 1); }) / Ln2;
}

/// sin(x + quarterTurns pi / 2)
constexpr Wide sine(Wide x, int quarterTurns) {
    // pi / 2 in two pieces, the first so short that its multiples are exact.
    constexpr Wide HalfPiHead = 0x1.921FB544p0L;
    constexpr Wide HalfPiTail = 0x1.0B4611A626331452p-34L;
    const int64_t turns = nearest(x / HalfPiHead);
    const Wide r = (x - static_cast<Wide>(turns) * HalfPiHead) - static_cast<Wide>(turns) * HalfPiTail;
    const int64_t quadrant = (turns + quarterTurns) & 3;
    const Wide value = quadrant % 2 == 0 ? series(r, [r](int n) { return -r * r / (2 * n * (2 * n + 1)); })
                                         : series(1, [r](int n) { return -r * r / (2 * n * (2 * n - 1)); });
    return quadrant < 2 ? value : -value;
}

}  // namespace detail

inline constexpr double pi = std::numbers::pi;

constexpr double abs(double x) { return x < 0 ? -x : x; }

constexpr int64_t floor(double x) {
    const auto truncated = static_cast<int64_t>(x);
    return static_cast<double>(truncated) > x ? truncated - 1 : truncated;
}

/// Halves are rounded up.
constexpr int64_t round(double x) { return floor(x + 0.5); }

constexpr double exp2(double x) { return static_cast<double>(detail::exp2(x)); }
constexpr double exp(double x) { return static_cast<double>(detail::exp2(x / detail::Ln2)); }
constexpr double log2(double x) { return static_cast<double>(detail::log2(x)); }

/// For a base of 0 or more. The exponent is wide so that 4.0L / 3 keeps its last bits.
constexpr double pow(double base, long double exponent) {
    return base == 0 ? 0 : static_cast<double>(detail::exp2(exponent * detail::log2(base)));
}

constexpr double sqrt(double x) { return pow(x, 0.5L); }
constexpr double sin(double x) { return static_cast<double>(detail::sine(x, 0)); }
constexpr double cos(double x) { return static_cast<double>(detail::sine(x, 1)); }

}  // namespace math
}  // namespace kolac
