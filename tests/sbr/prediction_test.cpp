/*
 * Checks the SBR linear prediction functions, in floating and fixed point, against a
 * covariance-method reference worked in double precision. Bands are laid out as one row per slot
 * and passed as lists of row pointers; the returned coefficients are compared with byDefinition,
 * or with closed-form values for silent, constant and geometric bands. The float comparisons run
 * through predictFloat, which feeds the same samples to three layouts, and the fixed-point ones
 * through two helpers that scale integer results back to doubles. A window of len slots needs len
 * + 2 rows, because each predicted sample looks back on the two before it.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <vector>

#include "kolac/sbr.h"
#include "support/buffers.h"
#include "support/signals.h"

namespace kolac::test {
namespace {

using Cx = std::complex<double>;

// The pair predicts x[n + 2] as -(alpha0 x[n + 1] + alpha1 x[n]); both zero means no prediction.
struct Coefficients {
    Cx alpha0, alpha1;
};

// The covariance method in double precision; x[t] for t = 0 .. len + 1.
Coefficients byDefinition(const std::vector<Cx>& x, double relaxation) {
    // The first two samples serve only as history, so ten samples give len = 8.
    const int len = static_cast<int>(x.size()) - 2;
    Cx phi01 = 0, phi02 = 0, phi12 = 0;
    double phi11 = 0, phi22 = 0;
    // phi01 and phi02 correlate the predicted sample with the ones one and two slots earlier;
    // phi11 and phi22 are the energies of those two lagged windows and phi12 is their cross term.
    for (int n = 0; n < len; ++n) {
        phi01 += x[n + 2] * std::conj(x[n + 1]);
        phi02 += x[n + 2] * std::conj(x[n]);
        phi11 += std::norm(x[n + 1]);
        phi12 += x[n + 1] * std::conj(x[n]);
        phi22 += std::norm(x[n]);
    }
    // By Cauchy-Schwarz |phi12|^2 never exceeds phi11 phi22, and equals it when every sample is
    // the same multiple of the one before. A relaxation below 1 then still leaves d positive, so
    // alpha1 is divided out instead of being forced to zero.
    const double d = phi11 * phi22 - std::norm(phi12) * relaxation;
    // alpha1 has to come first because alpha0 is solved from it. For x = 1, 2, 4, 8 the sums are
    // phi01 = 40, phi02 = 20, phi11 = 20, phi12 = 10 and phi22 = 5, so alpha1 = (400 - 400) / d =
    // 0 and alpha0 = -40 / 20 = -2. The zero tests cover silence.
    const Cx alpha1 = d != 0 ? (phi01 * phi12 - phi02 * phi11) / d : 0.0;
    const Cx alpha0 = phi11 != 0 ? -(phi01 + alpha1 * std::conj(phi12)) / phi11 : 0.0;
    // std::norm is the squared magnitude, so 16 means |alpha| = 4. One coefficient at the limit
    // clears both: alpha0 = 4 with alpha1 = 0.5 returns {0, 0}.
    if (std::norm(alpha0) >= 16 || std::norm(alpha1) >= 16) return {};
    return {alpha0, alpha1};
}

constexpr double FloatRelaxation = 1 - 0x1p-20;

// Rows of nBands bands over nSlots + 2 slots, in the three layouts.
struct FloatBands {
    // rows[t][k] is band k at slot t. There must be exactly nSlots + 2 rows, since predictFloat
    // sizes its per-row buffers from nSlots but walks rows.
    int nBands, nSlots;
    std::vector<std::vector<Complex_32fc>> rows;

    // Gathers column k into the time series byDefinition expects; zeroing the imaginary parts lets
    // the same complex reference serve the real layout.
    std::vector<Cx> band(int k, bool real) const {
        std::vector<Cx> x;
        for (const auto& row : rows) x.push_back(real ? Cx(row[k].re, 0) : asComplex(row[k]));
        return x;
    }
};

// Each slot uses two seeds of its own, seed + 2t and seed + 2t + 1, so neither two slots nor the
// two parts of one slot share a seed.
FloatBands noiseBands(int nBands, int nSlots, uint32_t seed) {
    FloatBands bands{nBands, nSlots, {}};
    for (int t = 0; t < nSlots + 2; ++t) {
        const auto re = noise(nBands, 1000, seed + 2 * t), im = noise(nBands, 1000, seed + 2 * t + 1);
        auto& row = bands.rows.emplace_back(nBands);
        for (int k = 0; k < nBands; ++k) row[k] = {re[k], im[k]};
    }
    return bands;
}

// Runs the three layouts on the same bands; the real layout sees the real parts.
struct FloatResults {
    std::vector<Cx> alpha0, alpha1, realAlpha0, realAlpha1;
};

FloatResults predictFloat(const FloatBands& bands, size_t misalignment = 0) {
    const int rowCount = bands.nSlots + 2;
    // Sized up front so the outer vectors never grow, and each inner vector is filled before its
    // data() is stored. The pointers in reRows and imRows therefore stay valid for the calls
    // below.
    std::vector<std::vector<float>> re(rowCount), im(rowCount);
    std::vector<const float*> reRows, imRows;
    // Held through pointers so that each buffer stays where it is while this vector grows. Only
    // this interleaved layout receives the misalignment.
    std::vector<std::unique_ptr<ExactBuffer<Complex_32fc>>> complexRows;
    std::vector<const Complex_32fc*> rows;
    for (const auto& row : bands.rows) {
        // One pointer is added per pass, so the size of each pointer list is the index of the
        // current row.
        auto& r = re[reRows.size()];
        auto& i = im[imRows.size()];
        for (const auto& value : row) r.push_back(value.re), i.push_back(value.im);
        reRows.push_back(r.data());
        imRows.push_back(i.data());
        complexRows.push_back(std::make_unique<ExactBuffer<Complex_32fc>>(row, misalignment));
        rows.push_back(complexRows.back()->data());
    }
    const int n = bands.nBands;
    std::vector<float> a0re(n), a0im(n), a1re(n), a1im(n), r0(n), r1(n);
    std::vector<Complex_32fc> a0(n), a1(n);
    EXPECT_EQ(kolsPredictCoef_SBR_C_32f_D2L(reRows.data(), imRows.data(), a0re.data(), a0im.data(), a1re.data(),
                                            a1im.data(), n, bands.nSlots),
              StatusOk);
    EXPECT_EQ(kolsPredictCoef_SBR_C_32fc_D2L(rows.data(), a0.data(), a1.data(), n, bands.nSlots), StatusOk);
    EXPECT_EQ(kolsPredictCoef_SBR_R_32f_D2L(reRows.data(), r0.data(), r1.data(), n, bands.nSlots), StatusOk);
    FloatResults results;
    // A NaN fails these comparisons too, as it is not below the tolerance. The interleaved results
    // stand for both complex layouts in what is returned.
    for (int k = 0; k < n; ++k) {
        // The split and the interleaved layouts differ only in the order of their operations.
        EXPECT_LT(std::abs(Cx(a0re[k], a0im[k]) - asComplex(a0[k])), 1e-4) << "band " << k;
        EXPECT_LT(std::abs(Cx(a1re[k], a1im[k]) - asComplex(a1[k])), 1e-4) << "band " << k;
        results.alpha0.push_back(asComplex(a0[k]));
        results.alpha1.push_back(asComplex(a1[k]));
        results.realAlpha0.push_back(r0[k]);
        results.realAlpha1.push_back(r1[k]);
    }
    return results;
}

TEST(FloatPrediction, EveryLayoutMatchesTheCovarianceMethod) {
    // None of the band counts is a multiple of four, so each case leaves bands over after the
    // groups of four.
    for (const auto& [nBands, nSlots, misalignment] : {std::tuple{7, 38, 0}, {9, 16, 8}, {3, 5, 4}, {2, 2, 0}}) {
        const FloatBands bands = noiseBands(nBands, nSlots, nBands * 100 + nSlots);
        const FloatResults results = predictFloat(bands, misalignment);
        for (int k = 0; k < nBands; ++k) {
            const Coefficients complex = byDefinition(bands.band(k, false), FloatRelaxation);
            const Coefficients real = byDefinition(bands.band(k, true), FloatRelaxation);
            EXPECT_LT(std::abs(results.alpha0[k] - complex.alpha0), 1e-4) << nBands << " bands, band " << k;
            EXPECT_LT(std::abs(results.alpha1[k] - complex.alpha1), 1e-4) << nBands << " bands, band " << k;
            EXPECT_LT(std::abs(results.realAlpha0[k] - real.alpha0), 1e-4) << nBands << " bands, band " << k;
            EXPECT_LT(std::abs(results.realAlpha1[k] - real.alpha1), 1e-4) << nBands << " bands, band " << k;
        }
    }
}

TEST(FloatPrediction, ResetsSilentGrowingAndOverflowingBands) {
    // Band 1 is silent, band 2 grows by -4 a slot (|alpha0| = 4 exactly), band 5 overflows single precision
    // and band 6 stands alone after the groups of four.
    FloatBands bands = noiseBands(7, 8, 3);
    for (int t = 0; t < 10; ++t) {
        bands.rows[t][1] = {0, 0};
        // Powers of -4 are exact in single precision, up to -4^9 = -262144, so the ratio between
        // slots carries no rounding error.
        bands.rows[t][2] = {static_cast<float>(std::pow(-4.0, t)), 0};
        // Squares near 9e60 are far beyond the float maximum of about 3.4e38 but fit a double, so
        // byDefinition would not show this reset; the expected zeros are written out instead.
        bands.rows[t][5] = {3e30f * static_cast<float>(t % 3 - 1), 1e30f};
        bands.rows[t][6] = {static_cast<float>(std::pow(-4.0, t)), 0};
    }
    const FloatResults results = predictFloat(bands);
    for (int k : {1, 2, 5, 6}) {
        EXPECT_EQ(results.alpha0[k], Cx(0)) << k;
        EXPECT_EQ(results.alpha1[k], Cx(0)) << k;
        EXPECT_EQ(results.realAlpha0[k], Cx(0)) << k;
        EXPECT_EQ(results.realAlpha1[k], Cx(0)) << k;
    }
    // Band 0 shares a group of four with the silent and the growing band, so this shows that a
    // reset does not spread to its neighbours.
    EXPECT_NE(results.alpha0[0], Cx(0));
}

TEST(FloatPrediction, IdenticalBandsGetIdenticalCoefficientsHoweverFaintAndWhereverTheySit) {
    // A constant band predicts itself: alpha0 = -1, alpha1 = 0 (phi01 = phi11 and phi02 phi11 = phi01 phi12 in
    // every rounding). Below a level of about 1e-11 the square of phi11 underflows although phi11 does not; with
    // five bands the fifth stands alone, with three or one every band does.
    for (const float level : {1e-3f, 1e-13f, 1e-20f}) {
        for (const int nBands : {5, 3, 1}) {
            FloatBands bands{nBands, 16, {}};
            bands.rows.assign(18, std::vector<Complex_32fc>(nBands, {level, level / 2}));
            const FloatResults results = predictFloat(bands);
            for (int k = 0; k < nBands; ++k) {
                // Exact equality is intended here: a tolerance would hide differences between
                // grouped and single bands.
                EXPECT_EQ(results.alpha0[k], Cx(-1)) << level << ", " << nBands << " bands, band " << k;
                EXPECT_EQ(results.alpha1[k], Cx(0)) << level << ", " << nBands << " bands, band " << k;
                EXPECT_EQ(results.realAlpha0[k], Cx(-1)) << level << ", " << nBands << " bands, band " << k;
                EXPECT_EQ(results.realAlpha1[k], Cx(0)) << level << ", " << nBands << " bands, band " << k;
            }
        }
    }
}

TEST(FloatPrediction, WritesNothingForCountsBelowOneAndChecksItsPointers) {
    const FloatBands bands = noiseBands(4, 4, 9);
    // Six entries match 4 slots + 2. They are all null, so a count below one has to return before
    // any row is read.
    std::vector<const float*> rows(6, nullptr);
    std::vector<const Complex_32fc*> complexRows(6, nullptr);
    float out[4] = {5, 5, 5, 5};
    Complex_32fc complexOut[4] = {};
    for (const auto& [nBands, nSlots] : {std::pair{4, 0}, {4, -1}, {0, 4}, {-2, 4}}) {
        EXPECT_EQ(kolsPredictCoef_SBR_C_32f_D2L(rows.data(), rows.data(), out, out, out, out, nBands, nSlots),
                  StatusOk);
        EXPECT_EQ(kolsPredictCoef_SBR_R_32f_D2L(rows.data(), out, out, nBands, nSlots), StatusOk);
        EXPECT_EQ(kolsPredictCoef_SBR_C_32fc_D2L(complexRows.data(), complexOut, complexOut, nBands, nSlots), StatusOk);
    }
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(kolsPredictCoef_SBR_C_32f_D2L(rows.data(), rows.data(), out, out, nullptr, out, 4, 4), StatusNullPointer);
    EXPECT_EQ(kolsPredictCoef_SBR_R_32f_D2L(nullptr, out, out, 4, 4), StatusNullPointer);
    EXPECT_EQ(kolsPredictCoef_SBR_C_32fc_D2L(complexRows.data(), complexOut, nullptr, 4, 4), StatusNullPointer);
}

// ---- Fixed point

constexpr double Q29 = 0x1p29;

struct FixedCase {
    std::vector<Complex_32sc> band;  // len + 2 samples
};

Coefficients predictFixedComplex(const std::vector<Complex_32sc>& band) {
    std::vector<std::vector<Complex_32sc>> rows;
    std::vector<const Complex_32sc*> list;
    // The {-1, -1} at index 0 is a decoy: reading the wrong column would replace the band by a
    // constant one.
    for (const auto& value : band) rows.push_back({{-1, -1}, value});  // the band is index 1 of each row
    for (const auto& row : rows) list.push_back(row.data());
    // The starting 7 makes a skipped write visible to exact comparisons, as 7 / 2^29 is not zero.
    Complex_32sc alpha0{7, 7}, alpha1{7, 7};
    EXPECT_EQ(kolsPredictOneCoef_SBRHQ_32sc_D2L(list.data(), &alpha0, &alpha1, 1, static_cast<int>(band.size()) - 2),
              StatusOk);
    return {asComplex(alpha0) / Q29, asComplex(alpha1) / Q29};
}

struct RealCoefficients {
    double alpha0, alpha1, reflection;
};

RealCoefficients predictFixedReal(const std::vector<int32_t>& band, int withAlpha) {
    std::vector<const int32_t*> list;
    // Each row is a single sample inside band itself, hence the band index 0 in the call; band
    // must outlive the call.
    for (const auto& value : band) list.push_back(&value);
    int32_t alpha0 = 7, alpha1 = 7, reflection = 7;
    EXPECT_EQ(kolsPredictOneCoef_SBRLP_32s_D2L(list.data(), &alpha0, &alpha1, &reflection, 0,
                                               static_cast<int>(band.size()) - 2, withAlpha),
              StatusOk);
    return {alpha0 / Q29, alpha1 / Q29, reflection / Q29};
}

std::vector<Complex_32sc> fixedNoise(int count, double peak, uint32_t seed) {
    // Generated in double because a float would round the peak 2147483647 up to 2^31, which
    // int32_t cannot hold.
    const auto re = noise<double>(count, peak, seed), im = noise<double>(count, peak, seed + 1);
    std::vector<Complex_32sc> band(count);
    for (int t = 0; t < count; ++t) band[t] = {static_cast<int32_t>(re[t]), static_cast<int32_t>(im[t])};
    return band;
}

std::vector<Cx> asDouble(const std::vector<Complex_32sc>& band) {
    std::vector<Cx> x;
    for (const auto& value : band) x.push_back(asComplex(value));
    return x;
}

TEST(FixedPrediction, FollowsTheCovarianceMethodAtEveryLevel) {
    // From small samples, where the joint scaling matters, to full scale, where the headroom does; and a tone
    // near 2^29 whose sums over 38 slots would overflow 64 bits without one more bit of headroom.
    std::vector<std::vector<Complex_32sc>> bands;
    for (const double peak : {300.0, 1e6, 2147483647.0}) {
        // 38 is the longest window the functions accept; 39 is refused in the last test.
        for (const int len : {38, 12, 3}) bands.push_back(fixedNoise(len + 2, peak, len));
    }
    // The reference stays valid because bands gains no further element after this.
    auto& tone = bands.emplace_back();
    for (int t = 0; t < 40; ++t) {
        // |z|^2 averages about 0.92^2 + 0.05^2 = 0.849 in units of 2^58, so 38 slots sum to
        // roughly 32.3 * 2^58, just over 2^63. The weak second tone also keeps d away from zero,
        // which a single complex tone would not.
        const Cx z = std::polar(0.92 * 0x1p29, 0.3 * t) + std::polar(0.05 * 0x1p29, 1.7 * t);
        tone.push_back({static_cast<int32_t>(z.real()), static_cast<int32_t>(z.imag())});
    }
    for (size_t i = 0; i < bands.size(); ++i) {
        // The complex function is held to the plain determinant, with a factor of 1, while the
        // real one below is held to the relaxed one.
        const Coefficients expected = byDefinition(asDouble(bands[i]), 1);
        const Coefficients actual = predictFixedComplex(bands[i]);
        EXPECT_LT(std::abs(actual.alpha0 - expected.alpha0), 2e-4) << "band " << i;
        EXPECT_LT(std::abs(actual.alpha1 - expected.alpha1), 2e-4) << "band " << i;

        std::vector<int32_t> real;
        std::vector<Cx> realDouble;
        for (const auto& value : bands[i]) real.push_back(value.re), realDouble.push_back(value.re);
        const Coefficients expectedReal = byDefinition(realDouble, FloatRelaxation);
        const RealCoefficients actualReal = predictFixedReal(real, 1);
        EXPECT_NEAR(actualReal.alpha0, expectedReal.alpha0.real(), 2e-4) << "band " << i;
        EXPECT_NEAR(actualReal.alpha1, expectedReal.alpha1.real(), 2e-4) << "band " << i;
        double phi01 = 0, phi11 = 0;
        // Written as n + 2 < size so that the unsigned arithmetic cannot wrap below zero.
        for (size_t n = 0; n + 2 < realDouble.size(); ++n) {
            phi01 += realDouble[n + 2].real() * realDouble[n + 1].real();
            phi11 += realDouble[n + 1].real() * realDouble[n + 1].real();
        }
        // The reflection value is the first-order predictor limited to [-1, 1], and it must come
        // out the same whether or not the alphas are requested.
        const double reflection = std::clamp(-phi01 / phi11, -1.0, 1.0);
        EXPECT_NEAR(actualReal.reflection, reflection, 2e-4) << "band " << i;
        EXPECT_NEAR(predictFixedReal(real, 0).reflection, reflection, 2e-4) << "band " << i;
        // With withAlpha at 0 the output is still written, as zero, replacing the initial 7.
        EXPECT_EQ(predictFixedReal(real, 0).alpha0, 0);
    }
}

TEST(FixedPrediction, AGeometricBandIsPredictedByItsRatioUntilTheRatioReachesFour) {
    for (const double r : {1.5, 2.0, 3.9, 4.5}) {
        std::vector<Complex_32sc> band;
        // Both parts grow by the same real ratio, so the phase stays constant and alpha0 has no
        // imaginary part. Truncation to integers (1000 * 1.5^5 = 7593.75 becomes 7593) is why the
        // checks need a tolerance.
        for (int t = 0; t < 6; ++t)
            band.push_back({static_cast<int32_t>(1000 * std::pow(r, t)), static_cast<int32_t>(300 * std::pow(r, t))});
        const Coefficients actual = predictFixedComplex(band);
        const double expected = r < 4 ? -r : 0;
        EXPECT_NEAR(actual.alpha0.real(), expected, 1e-3) << r;
        EXPECT_NEAR(actual.alpha0.imag(), 0, 1e-3) << r;
        EXPECT_NEAR(std::abs(actual.alpha1), 0, 1e-3) << r;
    }
    // The unclamped value is -r, so 0.9 passes through while 1.5 and 5.0 stop at -1. At 5.0 the
    // ratio is past the limit for the alphas, yet the reflection is still reported.
    for (const auto& [r, reflection] : {std::pair{0.9, -0.9}, {1.5, -1.0}, {5.0, -1.0}}) {
        std::vector<int32_t> band;
        for (int t = 0; t < 8; ++t) band.push_back(static_cast<int32_t>(1000 * std::pow(r, t)));
        for (const int withAlpha : {0, 1}) {
            EXPECT_NEAR(predictFixedReal(band, withAlpha).reflection, reflection, 2e-3) << r;
        }
    }
}

TEST(FixedPrediction, SilenceGivesZeros) {
    const std::vector<Complex_32sc> silence(10);
    const Coefficients complex = predictFixedComplex(silence);
    EXPECT_EQ(complex.alpha0, Cx(0));
    EXPECT_EQ(complex.alpha1, Cx(0));
    const RealCoefficients real = predictFixedReal(std::vector<int32_t>(10), 1);
    EXPECT_EQ(real.alpha0, 0);
    EXPECT_EQ(real.alpha1, 0);
    EXPECT_EQ(real.reflection, 0);
}

TEST(FixedPrediction, RefusesWhatItCannotHoldAndReadsNoRowsWithoutSlots) {
    // 41 rows are what a length of 39 would need, so the refusal is about the length and not about
    // missing data.
    std::vector<int32_t> samples(41, 1000);
    std::vector<const int32_t*> rows;
    for (const auto& value : samples) rows.push_back(&value);
    std::vector<Complex_32sc> complexSamples(41, {1000, 5});
    std::vector<const Complex_32sc*> complexRows;
    for (const auto& value : complexSamples) complexRows.push_back(&value);
    int32_t a0 = 7, a1 = 7, k = 7;
    Complex_32sc c0{7, 7}, c1{7, 7};
    EXPECT_EQ(kolsPredictOneCoef_SBRLP_32s_D2L(rows.data(), &a0, &a1, &k, 0, 39, 1), StatusBadSize);
    EXPECT_EQ(kolsPredictOneCoef_SBRHQ_32sc_D2L(complexRows.data(), &c0, &c1, 0, 39), StatusBadSize);
    // Five outputs still at 7 add up to 35, showing that the refused calls left them alone.
    EXPECT_EQ(a0 + a1 + k + c0.re + c1.im, 35);
    EXPECT_EQ(kolsPredictOneCoef_SBRLP_32s_D2L(rows.data(), &a0, nullptr, &k, 0, 4, 1), StatusNullPointer);
    EXPECT_EQ(kolsPredictOneCoef_SBRHQ_32sc_D2L(nullptr, &c0, &c1, 0, 4), StatusNullPointer);
    // A length of 4 covers rows 0 to 5, so entry 3 lies inside the window and must be noticed
    // before anything is written.
    rows[3] = nullptr;
    complexRows[3] = nullptr;
    EXPECT_EQ(kolsPredictOneCoef_SBRLP_32s_D2L(rows.data(), &a0, &a1, &k, 0, 4, 1), StatusNullPointer);
    EXPECT_EQ(kolsPredictOneCoef_SBRHQ_32sc_D2L(complexRows.data(), &c0, &c1, 0, 4), StatusNullPointer);
    EXPECT_EQ(a0 + a1 + k + c0.re + c1.im, 35);

    // Null entries show that no row is dereferenced when there are no slots. Unlike the float
    // functions, these still write their outputs, as zeros.
    std::vector<const int32_t*> noRows(2, nullptr);
    std::vector<const Complex_32sc*> noComplexRows(2, nullptr);
    for (const int len : {0, -5}) {
        EXPECT_EQ(kolsPredictOneCoef_SBRLP_32s_D2L(noRows.data(), &a0, &a1, &k, 0, len, 1), StatusOk);
        EXPECT_EQ(kolsPredictOneCoef_SBRHQ_32sc_D2L(noComplexRows.data(), &c0, &c1, 0, len), StatusOk);
        // OR is zero only if every operand is, whereas a sum could cancel.
        EXPECT_EQ(a0 | a1 | k | c0.re | c0.im | c1.re | c1.im, 0);
    }
}

}  // namespace
}  // namespace kolac::test
