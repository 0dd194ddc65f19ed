#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "mp3/psycho/model_fft.h"
#include "support/signals.h"

namespace kolac::test {
namespace {

using namespace kolac::mp3;

std::vector<std::complex<double>> dftHalf(const std::vector<int16_t>& x) {
    const size_t n = x.size();
    std::vector<std::complex<double>> result(n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k) {
        for (size_t i = 0; i < n; ++i)
            result[k] += double(x[i]) * std::polar(1.0, -2 * std::numbers::pi * double(i * k % n) / double(n));
    }
    return result;
}

std::vector<Complex_32sc> fft(const std::vector<int16_t>& x) {
    std::vector<Complex_32sc> lines(x.size() / 2 + 1, Complex_32sc{12345, 12345});
    EXPECT_EQ(x.size() == 1024 ? FFT1024_MP3_16s(x.data(), lines.data()) : FFT256_MP3_16s(x.data(), lines.data()),
              StatusOk);
    return lines;
}

TEST(ModelFft, MatchesTheDftAtBothLengths) {
    for (const size_t n : {1024u, 256u}) {
        const auto block = noise<int16_t>(n, 20000, static_cast<uint32_t>(n));
        const auto lines = fft(block);
        const auto expected = dftHalf(block);
        // Q14 twiddles over log2(n) stages: the error grows with the spectrum's size.
        EXPECT_LT(maxError(lines, expected), 2e-4 * 20000 * double(n)) << n;
        EXPECT_EQ(lines[0].im, 0);
        EXPECT_EQ(lines[n / 2].im, 0);
    }
}

TEST(ModelFft, SimpleBlocks) {
    for (const size_t n : {1024u, 256u}) {
        EXPECT_EQ(maxError(fft(std::vector<int16_t>(n)), std::vector<double>(n / 2 + 1)), 0) << n;
        auto ones = fft(std::vector<int16_t>(n, 1));
        EXPECT_EQ(ones[0].re, static_cast<int32_t>(n));
        ones[0] = {};
        EXPECT_LE(maxError(ones, std::vector<double>(n / 2 + 1)), 1.5) << n;
    }
    std::vector<int16_t> sine(1024);
    for (int i = 0; i < 1024; ++i)
        sine[i] = static_cast<int16_t>(std::lround(32767 * std::sin(2 * std::numbers::pi * 100 * i / 1024)));
    const auto lines = fft(sine);
    EXPECT_NEAR(std::abs(asComplex(lines[100])), 512 * 32767, 512 * 32767 * 1e-3);
    for (int k = 0; k <= 512; ++k) {
        if (k != 100) {
            EXPECT_LT(std::abs(asComplex(lines[k])), 512 * 32767 * 1e-3) << k;
        }
    }
    EXPECT_EQ(FFT1024_MP3_16s(nullptr, nullptr), StatusNullPointer);
    EXPECT_EQ(FFT256_MP3_16s(sine.data(), nullptr), StatusNullPointer);
}

}  // namespace
}  // namespace kolac::test
