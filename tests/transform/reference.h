// The transforms by their definitions, in double precision.
#pragma once

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace kolac::test {

using Spectrum = std::vector<std::complex<double>>;

/// sum of x[n] e^(sign 2 pi i n k / N). With N = r 2^p, r odd: the DFTs of r points of the 2^p decimated
/// sequences by their sums, then p radix-2 stages, every factor computed directly in double precision.
inline Spectrum dft(const Spectrum& x, int sign) {
    const size_t n = x.size();
    Spectrum factors(n);
    for (size_t k = 0; k < n; ++k) {
        factors[k] = std::polar(1.0, sign * 2 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n));
    }
    size_t bits = 0;
    while (n >> bits > 0 && (n >> bits) % 2 == 0) ++bits;
    const size_t r = n >> bits, blocks = size_t{1} << bits;
    Spectrum y(n);
    for (size_t block = 0; block < blocks; ++block) {
        size_t first = 0;  // the sequence whose place this block is: the bit reversal of `block`
        for (size_t b = 0; b < bits; ++b) first |= ((block >> b) & 1) << (bits - 1 - b);
        for (size_t k = 0; k < r; ++k) {
            std::complex<double> sum = 0;
            for (size_t t = 0; t < r; ++t) sum += x[first + t * blocks] * factors[t * k % r * blocks];
            y[block * r + k] = sum;
        }
    }
    for (size_t length = 2 * r; length <= n; length *= 2) {
        for (size_t start = 0; start < n; start += length) {
            for (size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> e = y[start + k], o = factors[k * (n / length)] * y[start + k + length / 2];
                y[start + k] = e + o;
                y[start + k + length / 2] = e - o;
            }
        }
    }
    return y;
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
