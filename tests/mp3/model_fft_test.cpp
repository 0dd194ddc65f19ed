/*
 * Checks the real-input FFTs of 1024 and 256 points in two ways: against a direct DFT within a
 * tolerance, and bit for bit against a plain model of the same integer arithmetic. dftHalf gives
 * the first reference and fftBySteps the second, while fft picks the function by block length and
 * checks its status. The model treats the n real samples as n / 2 complex ones, runs a split-radix
 * transform, restores the order and separates the real spectrum. Rounding and wrapping at each
 * step are part of what is compared.
 */
#include <gtest/gtest.h>

#include <bit>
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
        // The phase repeats every n, so reducing i * k first keeps the angle small and exact: 1023
        // * 512 becomes 512 for n = 1024.
        for (size_t i = 0; i < n; ++i)
            result[k] += double(x[i]) * std::polar(1.0, -2 * std::numbers::pi * double(i * k % n) / double(n));
    }
    return result;
}

// The transform's integer steps one butterfly at a time, with twiddles from the cosines themselves: its output
// to the bit.
std::vector<Complex_32sc> fftBySteps(const std::vector<int16_t>& x) {
    // g is the number of extra fraction bits. Full scale has 15 bits and the complex transform can
    // add 9 or 7, so 15 + 6 + 9 and 15 + 8 + 7 both come to 30.
    const int n = static_cast<int>(x.size()), m = n / 2, g = n == 1024 ? 6 : 8;
    const auto q14 = [](double v) { return std::lround(16384 * v); };
    const auto wrap = [](int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); };
    // Adding half before the shift rounds to nearest with halves upwards: 8192 gives 1 and -8192
    // gives 0.
    const auto floorQ14 = [&](int64_t v) { return wrap((v + 8192) >> 14); };
    std::vector<int64_t> re(m), im(m);  // each value wrapped to 32 bits when stored
    // Even samples become real parts and odd samples imaginary parts, which halves the transform
    // length.
    for (int i = 0; i < m; ++i) re[i] = x[2 * i] * (1 << g), im[i] = x[2 * i + 1] * (1 << g);
    // Visits the starts of the blocks that have this length in a split-radix transform, where a
    // block splits into one half and two quarters. For m = 512 and length 128 they are 0, 256 and
    // 384; the lines from 128 to 255 are already split into shorter blocks.
    const auto forStarts = [&](int length, const auto& body) {
        for (int p = 0, d = 2 * length; p < m; p = 2 * d - length, d *= 4) {
            for (int start = p; start < m; start += d) body(start);
        }
    };
    for (int length = m; length >= 4; length /= 2) {
        const int q = length / 4;
        forStarts(length, [&](int start) {
            for (int j = 0; j < q; ++j) {
                const int t = start + j;
                // The differences must be taken before the sums overwrite the first half of the
                // block.
                const int64_t ar = wrap(re[t] - re[t + 2 * q]), ai = wrap(im[t] - im[t + 2 * q]);
                const int64_t br = wrap(re[t + q] - re[t + 3 * q]), bi = wrap(im[t + q] - im[t + 3 * q]);
                re[t] = wrap(re[t] + re[t + 2 * q]), im[t] = wrap(im[t] + im[t + 2 * q]);
                re[t + q] = wrap(re[t + q] + re[t + 3 * q]), im[t + q] = wrap(im[t + q] + im[t + 3 * q]);
                // u is a - ib and v is a + ib. They feed the two quarter-length transforms after
                // rotation by one and three times the angle.
                const int64_t ur = wrap(ar + bi), ui = wrap(ai - br), vr = wrap(ar - bi), vi = wrap(ai + br);
                int64_t out[4] = {ur, ui, vr, vi};
                // At 45 degrees each product is rounded on its own, with 11585 as 16384 / sqrt(2),
                // whereas the general case rounds the sum of two products once. Merging the two
                // branches would change the last bits.
                if (2 * j == q) {
                    const auto r = [&](int64_t y) { return floorQ14(11585 * y); };
                    out[0] = wrap(r(ur) + r(ui)), out[1] = wrap(r(ui) - r(ur));
                    out[2] = wrap(r(-vr) + r(vi)), out[3] = wrap(r(-vr) - r(vi));
                } else if (j != 0) {
                    const double angle = 2 * std::numbers::pi * j / length;
                    const int64_t c = q14(std::cos(angle)), s = q14(std::sin(angle));
                    const int64_t c3 = q14(std::cos(3 * angle)), s3 = q14(std::sin(3 * angle));
                    out[0] = floorQ14(ur * c + ui * s), out[1] = floorQ14(ui * c - ur * s);
                    out[2] = floorQ14(vr * c3 + vi * s3), out[3] = floorQ14(vi * c3 - vr * s3);
                }
                re[t + 2 * q] = out[0], im[t + 2 * q] = out[1], re[t + 3 * q] = out[2], im[t + 3 * q] = out[3];
            }
        });
    }
    // The blocks of length 2 that remain need no twiddles.
    forStarts(2, [&](int t) {
        const int64_t r0 = re[t], i0 = im[t];
        re[t] = wrap(r0 + re[t + 1]), im[t] = wrap(i0 + im[t + 1]);
        re[t + 1] = wrap(r0 - re[t + 1]), im[t + 1] = wrap(i0 - im[t + 1]);
    });
    std::vector<int64_t> zr(m), zi(m);
    const int bits = std::countr_zero(static_cast<unsigned>(m));
    for (int i = 0; i < m; ++i) {
        int r = 0;
        // The results lie in bit-reversed order; with 9 bits, index 1 belongs at 256.
        for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
        zr[r] = re[i], zi[r] = im[i];
    }
    std::vector<int64_t> outRe(m + 1), outIm(m + 1);
    for (int k = 1; k < m / 2; ++k) {
        const int64_t hr = wrap(zr[k] + zr[m - k]) >> 1, hi = wrap(zi[k] + zi[m - k]) >> 1;
        const int64_t dr = wrap(zr[k] - zr[m - k]) >> 1, di = wrap(zi[k] - zi[m - k]) >> 1;
        const double angle = 2 * std::numbers::pi * k / n;
        const int64_t s = q14(std::sin(angle)), c = q14(std::cos(angle));
        const int64_t t1 = floorQ14(s * hi + c * dr), t2 = floorQ14(s * dr - c * hi);
        outRe[k] = wrap(hr - t2), outIm[k] = wrap(di - t1);
        outRe[m - k] = wrap(hr + t2), outIm[m - k] = wrap(-(di + t1));
    }
    outRe[m / 2] = zr[m / 2], outIm[m / 2] = wrap(-zi[m / 2]);
    outRe[0] = wrap(zr[0] + zi[0]), outRe[m] = wrap(zr[0] - zi[0]);
    std::vector<Complex_32sc> lines(m + 1);
    // Removes the g extra bits with rounding; the sum wraps to 32 bits before the shift, not after
    // it.
    const auto scaled = [&](int64_t y) { return wrap(y + (1 << (g - 1))) >> g; };
    for (int k = 0; k <= m; ++k) lines[k] = {scaled(outRe[k]), scaled(outIm[k])};
    return lines;
}

std::vector<Complex_32sc> fft(const std::vector<int16_t>& x) {
    // The filler makes a line that was not written fail the comparison.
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
        // The first and last line of a real signal's spectrum have no imaginary part, and the
        // integer steps keep that exactly.
        EXPECT_EQ(lines[0].im, 0);
        EXPECT_EQ(lines[n / 2].im, 0);
    }
}

TEST(ModelFft, FollowsItsIntegerStepsToTheBit) {
    for (const size_t n : {1024u, 256u}) {
        // Ordinary levels, and full scale, which carries the stages to the edge of 32 bits.
        for (const double peak : {3000.0, 32767.0}) {
            const auto block = noise<int16_t>(n, peak, 7);
            const auto lines = fft(block), expected = fftBySteps(block);
            for (size_t k = 0; k < lines.size(); ++k) {
                ASSERT_EQ(lines[k].re, expected[k].re) << n << " points, peak " << peak << ", line " << k;
                ASSERT_EQ(lines[k].im, expected[k].im) << n << " points, peak " << peak << ", line " << k;
            }
        }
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
    // A sine of exactly 100 periods falls into one line, with half the block length times its
    // amplitude, 512 * 32767. The other lines must stay below a thousandth of that.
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
