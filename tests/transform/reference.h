// The transforms by their definitions, in double precision.
#pragma once

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace kolac::test {

using Spectrum = std::vector<std::complex<double>>;

/// sum of x[n] e^(sign 2 pi i n k / N): by the sum itself for odd lengths, else by splitting into even and odd
/// samples with factors that are each computed directly, so that the error stays near that of a double.
inline Spectrum dft(const Spectrum& x, int sign) {
    const size_t n = x.size();
    Spectrum factors(n);
    for (size_t k = 0; k < n; ++k) {
        factors[k] = std::polar(1.0, sign * 2 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n));
    }
    // Splits the samples at `stride` from `first` until they are odd in number.
    const auto split = [&](const auto& self, size_t first, size_t stride, size_t count) -> Spectrum {
        Spectrum y(count);
        if (count % 2 != 0) {
            for (size_t k = 0; k < count; ++k) {
                for (size_t j = 0; j < count; ++j) y[k] += x[first + j * stride] * factors[j * k % count * stride];
            }
            return y;
        }
        const Spectrum even = self(self, first, 2 * stride, count / 2);
        const Spectrum odd = self(self, first + stride, 2 * stride, count / 2);
        for (size_t k = 0; k < count / 2; ++k) {
            const std::complex<double> t = factors[k * stride] * odd[k];
            y[k] = even[k] + t;
            y[k + count / 2] = even[k] - t;
        }
        return y;
    };
    return split(split, 0, 1, n);
}

/// The orthonormal DCT-II (forward) or DCT-III, through one DFT of 2N points:
/// sum of x[n] cos(pi k (2n + 1) / 2N) is Re(e^(-i pi k / 2N) sum of x[n] e^(-2 pi i k n / 2N)).
inline std::vector<double> dctByDefinition(const std::vector<double>& x, bool forward) {
    const size_t n = x.size();
    const auto s = [&](size_t k) { return std::sqrt((k == 0 ? 1.0 : 2.0) / static_cast<double>(n)); };
    const auto half = [&](size_t k, int sign) {
        return std::polar(1.0, sign * std::numbers::pi * static_cast<double>(k) / (2.0 * static_cast<double>(n)));
    };
    Spectrum padded(2 * n);
    for (size_t k = 0; k < n; ++k) padded[k] = forward ? x[k] : s(k) * x[k] * half(k, 1);
    const Spectrum sums = dft(padded, forward ? -1 : 1);
    std::vector<double> y(n);
    for (size_t k = 0; k < n; ++k) y[k] = forward ? s(k) * (half(k, -1) * sums[k]).real() : sums[k].real();
    return y;
}

}  // namespace kolac::test
