#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "kolac/sbr.h"
#include "support/signals.h"

namespace kolac::test {
namespace {

TEST(TransientDetection, ScoresAStepAroundItsEdge) {
    std::vector<float> energy(64, 0);
    std::fill(energy.begin() + 40, energy.end(), 1000000.0f);
    std::vector<float> transient(64, 0);
    float threshold = 0;
    ASSERT_EQ(kolsDetectTransient_SBR_32f(energy.data(), &threshold, transient.data()), StatusOk);

    // The deviation of 24 zeros and 24 steps is 1000000 sqrt(576 / 2256); the three differences at the edge are
    // one, two and three steps, and one pair further out they lose a step each.
    const double limit = 0.34 * 1000000 * std::sqrt(576.0 / 2256);
    EXPECT_NEAR(threshold, limit, 0.05);
    const double near = 6000000 / limit - 3, middle = 3000000 / limit - 2, far = 1000000 / limit - 1;
    std::vector<double> expected(64, 0);
    expected[39] = expected[40] = near;
    expected[38] = expected[41] = middle;
    expected[37] = expected[42] = far;
    EXPECT_LT(maxError(transient, expected), 1e-4);
    EXPECT_NEAR(transient[40], 31.9245, 1e-4);
}

TEST(TransientDetection, LeavesFlatEnergyAndTheOuterPositionsAlone) {
    std::vector<float> energy = noise(64, 1e9, 3);
    for (int i = 12; i < 64; ++i) energy[i] = 5000;
    energy[0] = NAN;  // not read
    std::vector<float> transient(64, 1.5f);
    float threshold = 150000;
    ASSERT_EQ(kolsDetectTransient_SBR_32f(energy.data(), &threshold, transient.data()), StatusOk);
    EXPECT_EQ(threshold, 128000.0f);  // 0.66 x 150000 is below the floor
    EXPECT_EQ(transient, std::vector<float>(64, 1.5f));

    // Whatever the energies, positions outside 16..60 keep their scores.
    energy = noise(64, 1e9, 4);
    ASSERT_EQ(kolsDetectTransient_SBR_32f(energy.data(), &threshold, transient.data()), StatusOk);
    for (int i : {0, 15, 61, 63}) EXPECT_EQ(transient[i], 1.5f) << i;
    EXPECT_EQ(kolsDetectTransient_SBR_32f(energy.data(), nullptr, transient.data()), StatusNullPointer);
}

std::vector<Complex_32fc> tone(double frequency, double amplitude, int count = 32) {
    std::vector<Complex_32fc> x(count);
    for (int n = 0; n < count; ++n) {
        const auto z = std::polar(amplitude, 2 * std::numbers::pi * frequency * n);
        x[n] = {static_cast<float>(z.real()), static_cast<float>(z.imag())};
    }
    return x;
}

TEST(Tonality, PureTonesAreAsTonalAsCanBe) {
    // Rounding puts the prediction gain of some tones just above 1; they too must come out most tonal.
    Random random(5);
    for (int i = 0; i < 300; ++i) {
        const auto x = tone(random.uniform() / 2, 1 + 1000 * (random.uniform() + 1));
        float tnr0 = 0, tnr1 = 0, energy = 0;
        ASSERT_EQ(kolsEstimateTNR_SBR_32f(x.data(), &tnr0, &tnr1, &energy), StatusOk);
        EXPECT_GT(tnr0, 1e4) << "tone " << i;
        EXPECT_GT(tnr1, 1e4) << "tone " << i;
    }
    const auto x = tone(0.125, 1);
    float tnr0 = 0, tnr1 = 0, energy = 0;
    ASSERT_EQ(kolsEstimateTNR_SBR_32f(x.data(), &tnr0, &tnr1, &energy), StatusOk);
    EXPECT_EQ(tnr0, 1000000.0f);
    EXPECT_NEAR(energy, 14, 1e-4);  // 14 unit samples in each half
}

TEST(Tonality, NoiseIsHardlyTonalAndSilenceNotAtAll) {
    auto x = tone(0, 0);
    const auto re = noise(16, 100, 7), im = noise(16, 100, 8);
    for (int n = 0; n < 16; ++n) x[n] = {re[n], im[n]};
    float tnr0 = -1, tnr1 = -1, energy = -1;
    ASSERT_EQ(kolsEstimateTNR_SBR_32f(x.data(), &tnr0, &tnr1, &energy), StatusOk);
    EXPECT_GT(tnr0, 0);
    EXPECT_LT(tnr0, 2);
    EXPECT_EQ(tnr1, 0);  // the silent half
    double firstEnergy = 0;
    for (int n = 2; n < 16; ++n) firstEnergy += std::norm(asComplex(x[n]));
    EXPECT_NEAR(energy, firstEnergy / 2, 1e-6 * firstEnergy);
    EXPECT_EQ(kolsEstimateTNR_SBR_32f(x.data(), &tnr0, nullptr, &energy), StatusNullPointer);
}

}  // namespace
}  // namespace kolac::test
