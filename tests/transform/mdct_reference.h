// The MDCT and the DFT by their definitions, in double precision.
#pragma once

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace kolac::test {

/// cos(2 pi / N (n + 1/2 + N/4) (k + 1/2)), with the argument reduced exactly first: 2 (2n + 1 + N/2) (2k + 1) is
/// an integer, taken modulo 8N.
inline double mdctKernel(int len, int n, int k) {
    const long long turns = 2LL * (2 * n + 1 + len / 2) * (2 * k + 1) % (8LL * len);
    return std::cos(std::numbers::pi * static_cast<double>(turns) / (4.0 * len));
}

/// y[k] = 2 sum of x[n] cos(...), k < N/2.
template <class Sample>
std::vector<double> mdctByDefinition(const std::vector<Sample>& x) {
    const int len = static_cast<int>(x.size());
    std::vector<double> y(len / 2);
    for (int k = 0; k < len / 2; ++k) {
        double sum = 0;
        for (int n = 0; n < len; ++n) sum += static_cast<double>(x[n]) * mdctKernel(len, n, k);
        y[k] = 2 * sum;
    }
    return y;
}

/// y[n] = 2/N sum of X[k] cos(...), n < N.
inline std::vector<double> inverseMdctByDefinition(const std::vector<float>& coefficients) {
    const int len = 2 * static_cast<int>(coefficients.size());
    std::vector<double> y(len);
    for (int n = 0; n < len; ++n) {
        double sum = 0;
        for (int k = 0; k < len / 2; ++k) sum += coefficients[k] * mdctKernel(len, n, k);
        y[n] = 2.0 / len * sum;
    }
    return y;
}

/// X[k] = sum of x[n] e^(-2 pi i n k / N).
inline std::vector<std::complex<double>> dftByDefinition(const std::vector<std::complex<double>>& x) {
    const size_t len = x.size();
    std::vector<std::complex<double>> result(len);
    for (size_t k = 0; k < len; ++k) {
        for (size_t n = 0; n < len; ++n) {
            result[k] += x[n] * std::polar(1.0, -2 * std::numbers::pi * static_cast<double>(n * k % len) /
                                                    static_cast<double>(len));
        }
    }
    return result;
}

}  // namespace kolac::test
