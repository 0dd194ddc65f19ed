// Repeatable test signals, the same on every target, and measures of error.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

namespace kolac::test {

class Random {
public:
    explicit Random(uint32_t seed = 1) : engine_(seed) {}

    /// Both bounds can occur.
    int between(int lowest, int highest) {
        return static_cast<int>(lowest + static_cast<int64_t>(engine_() % (int64_t{highest} - lowest + 1)));
    }

    /// From -1 to 1.
    double uniform() { return static_cast<double>(engine_()) / 0x1p31 - 1; }

private:
    std::mt19937 engine_;
};

/// White noise from -peak to peak.
template <class T = float>
std::vector<T> noise(size_t count, double peak = 1, uint32_t seed = 1) {
    Random random(seed);
    std::vector<T> values(count);
    for (T& value : values) value = static_cast<T>(peak * random.uniform());
    return values;
}

/// Any number, or any record of `re` and `im`.
template <class T>
std::complex<double> asComplex(const T& value) {
    if constexpr (requires { value.re; }) {
        return {static_cast<double>(value.re), static_cast<double>(value.im)};
    } else if constexpr (std::is_arithmetic_v<T>) {
        return static_cast<double>(value);
    } else {
        return value;
    }
}

// The measures give infinity when the lengths differ or a value is NaN, so that no bound can pass.

/// The largest magnitude of a difference.
template <class Actual, class Expected>
double maxError(const Actual& actual, const Expected& expected) {
    if (std::size(actual) != std::size(expected)) return INFINITY;
    double largest = 0;
    for (size_t i = 0; i < std::size(actual); ++i) {
        const double error = std::abs(asComplex(actual[i]) - asComplex(expected[i]));
        largest = std::isnan(error) ? INFINITY : std::max(largest, error);
    }
    return largest;
}

/// The RMS of the differences over the RMS of `expected`.
template <class Actual, class Expected>
double relativeError(const Actual& actual, const Expected& expected) {
    if (std::size(actual) != std::size(expected)) return INFINITY;
    double error = 0;
    double energy = 0;
    for (size_t i = 0; i < std::size(actual); ++i) {
        error += std::norm(asComplex(actual[i]) - asComplex(expected[i]));
        energy += std::norm(asComplex(expected[i]));
    }
    const double ratio = std::sqrt(error / energy);
    return std::isnan(ratio) ? INFINITY : ratio;
}

/// In dB.
template <class Actual, class Expected>
double signalToNoise(const Actual& actual, const Expected& expected) {
    return -20 * std::log10(relativeError(actual, expected));
}

}  // namespace kolac::test
