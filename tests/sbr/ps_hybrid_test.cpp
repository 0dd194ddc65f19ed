/*
 * Tests the parametric stereo hybrid analysis filter by comparing it with its defining 13-tap sum
 * in double precision. A call turns 44 input samples into 32 rows of 12 values, of which the
 * filter type fills the first 2, 4, 8 or 12. Random input checks every type against byDefinition,
 * an impulse pins down the sign of the phase, and the last test covers refused arguments.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <numbers>

#include "kolac/sbr.h"
#include "support/buffers.h"
#include "support/signals.h"

namespace kolac::test {
namespace {

constexpr int Slots = 32;
// The distance between rows equals the widest type's band count, so narrower types leave a tail in
// each row.
constexpr int Pitch = 12;

// The prototypes' first seven taps, as the standard lists them.
constexpr double Prototypes[5][7] = {
    {0, 0.018994875, 0, -0.072931394, 0, 0.30596632, 0.5},
    {-0.059082113, -0.048714984, 0, 0.07778724, 0.16486304, 0.23279856, 0.25},
    {0.0074608293, 0.02270421, 0.045468658, 0.07266114, 0.098851085, 0.1179371, 0.125},
    {0.015656756, 0.037527163, 0.054178912, 0.08417044, 0.10307344, 0.12222452, 0.125},
    {0.0408118, 0.03812811, 0.051449083, 0.06399831, 0.07428314, 0.08100348, 0.083333336},
};
// Output bands for each type, in the order of the rows of Prototypes.
constexpr int Bands[5] = {2, 4, 8, 8, 12};

std::vector<Complex_32fc> band(uint32_t seed) {
    const auto re = noise(44, 1, seed), im = noise(44, 1, seed + 1);
    // 32 slots of 13 taps reach up to x[31 + 12], which makes 44 samples.
    std::vector<Complex_32fc> x(44);
    for (int i = 0; i < 44; ++i) x[i] = {re[i], im[i]};
    return x;
}

// row[q] = sum_m g[m] exp(-i 2 pi (q + 1/2)(m - 6) / Q) x(t + m); the real filter pair is g[m] and g[m] cos(pi (m -
// 6)).
std::complex<double> byDefinition(const std::vector<Complex_32fc>& x, int type, int t, int q) {
    std::complex<double> sum = 0;
    for (int m = 0; m < 13; ++m) {
        // The prototype is symmetric about tap 6, so tap 8 takes the stored value of tap 4.
        const double g = Prototypes[type][m < 7 ? m : 12 - m];
        const std::complex<double> weight =
            type == 0 ? g * (q == 0 ? 1.0 : std::cos(std::numbers::pi * (m - 6)))
                      : g * std::polar(1.0, -2 * std::numbers::pi * (q + 0.5) * (m - 6) / Bands[type]);
        sum += weight * asComplex(x[t + m]);
    }
    return sum;
}

TEST(PsHybrid, EveryFilterMatchesItsSumAndLeavesTheRestOfEachRow) {
    for (int type = 0; type < 5; ++type) {
        const ExactBuffer src(band(10 * type + 1));
        ExactBuffer<Complex_32fc> dst(Slots * Pitch);
        // The fill value marks what must not be written; for types 0 to 3 the columns past the
        // last band are checked for it.
        std::ranges::fill(dst, Complex_32fc{7, 7});
        ASSERT_EQ(kolsAnalysisFilter_PS_32fc_D2(src.data(), dst.data(), type), StatusOk);
        double worst = 0;
        for (int t = 0; t < Slots; ++t) {
            for (int q = 0; q < Pitch; ++q) {
                const auto value = asComplex(dst[Pitch * t + q]);
                if (q < Bands[type]) {
                    worst = std::max(worst, std::abs(value - byDefinition(src.values(), type, t, q)));
                } else {
                    EXPECT_EQ(value, std::complex<double>(7, 7)) << "type " << type << " slot " << t;
                }
            }
        }
        EXPECT_LT(worst, 1e-6) << "type " << type;
    }
}

TEST(PsHybrid, AnImpulseBeforeTheCentreTurnsByTheBandsPhase) {
    std::vector<Complex_32fc> x(44);
    // Slot 9 reads x[9] to x[21], so x[14] meets tap 5 and m - 6 is -1. The negative exponent then
    // becomes a positive turn: 45 degrees for band 0 and 135 for band 1.
    x[5 + 9] = {1, 0};  // slot 9, one tap before its centre
    std::vector<Complex_32fc> dst(Slots * Pitch);
    ASSERT_EQ(kolsAnalysisFilter_PS_32fc_D2(x.data(), dst.data(), 1), StatusOk);
    for (int q = 0; q < 4; ++q) {
        const auto expected = 0.23279856 * std::polar(1.0, std::numbers::pi * (q + 0.5) / 2);
        EXPECT_LT(std::abs(asComplex(dst[Pitch * 9 + q]) - expected), 1e-7) << q;
    }
    ASSERT_EQ(kolsAnalysisFilter_PS_32fc_D2(x.data(), dst.data(), 0), StatusOk);
    // Type 0 has real weights, and cos(-pi) = -1 flips the second band. With a single non-zero
    // input nothing is rounded in a sum, so equality is exact.
    EXPECT_EQ(asComplex(dst[Pitch * 9]), std::complex<double>(0.30596632f, 0));
    EXPECT_EQ(asComplex(dst[Pitch * 9 + 1]), std::complex<double>(-0.30596632f, 0));
}

TEST(PsHybrid, RefusesBadArgumentsBeforeWriting) {
    const std::vector<Complex_32fc> x(44);
    std::vector<Complex_32fc> dst(Slots * Pitch, Complex_32fc{3, 3});
    for (const int type : {5, -1})
        EXPECT_EQ(kolsAnalysisFilter_PS_32fc_D2(x.data(), dst.data(), type), StatusBadArgument);
    // Type 9 is invalid as well, so this fixes the order of the checks: null pointers are reported
    // before a bad type.
    EXPECT_EQ(kolsAnalysisFilter_PS_32fc_D2(nullptr, dst.data(), 9), StatusNullPointer);
    EXPECT_EQ(kolsAnalysisFilter_PS_32fc_D2(x.data(), nullptr, 0), StatusNullPointer);
    EXPECT_EQ(asComplex(dst[0]), std::complex<double>(3, 3));
}

}  // namespace
}  // namespace kolac::test
