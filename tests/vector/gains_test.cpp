/*
 * Compares the gain routines with values worked out by hand or in wider precision: floats built
 * from 16-bit mantissas and exponents, quarter-octave gains taken from differences, and the
 * in-place scaling of bands. Results are compared exactly, without a tolerance, so one that is
 * merely close fails. Each test builds its own input and shares no state with the others.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kolac/vector.h"
#include "support/buffers.h"

namespace kolac::test {
namespace {

// The value is mant * 2^-(15 + exp): 3 with exponent 2 gives 3 * 2^-17. With exponent 112, 1 would
// be 2^-127, below the normal floats, and is expected as 0.
TEST(MakeFloat, ScalesMantissasByTheirExponents) {
    const struct {
        int16_t mant, exp;
        float value;
    } cases[] = {
        {16384, 0, 0.5f}, {-32768, 0, -1.0f},  {1, -15, 1.0f},       {32767, 111, 32767 * 0x1p-126f},
        {1, 112, 0.0f},   {1, -142, 0x1p127f}, {3, 2, 3 * 0x1p-17f},
    };
    std::vector<int16_t> mant, exp;
    for (const auto& c : cases) {
        mant.push_back(c.mant);
        exp.push_back(c.exp);
    }
    const int len = static_cast<int>(mant.size());
    const ExactBuffer<float> dst(len);
    ASSERT_GE(kolsMakeFloat_16s32f(mant.data(), exp.data(), len, dst.data()), StatusOk);
    for (int i = 0; i < len; ++i) EXPECT_EQ(dst[i], cases[i].value) << cases[i].mant << ", " << cases[i].exp;

    // At exponent 113 even a zero mantissa does not give zero: NaN is expected, as from zero times
    // an infinite scale.
    const int16_t zero = 0, infinite = 113;
    float nan = 0;
    ASSERT_GE(kolsMakeFloat_16s32f(&zero, &infinite, 1, &nan), StatusOk);
    EXPECT_TRUE(std::isnan(nan));
}

TEST(MakeFloat, WarnsAboutMisalignedArraysAfterTheSameResult) {
    const ExactBuffer<int16_t> mant(std::vector<int16_t>(9, 1000)), exp(std::vector<int16_t>(9, -3));
    const ExactBuffer<int16_t> oddExp(std::vector<int16_t>(9, -3), 2);
    const ExactBuffer<float> aligned(9), shifted(9, 4);
    EXPECT_EQ(kolsMakeFloat_16s32f(mant.data(), exp.data(), 9, aligned.data()), StatusOk);
    EXPECT_EQ(kolsMakeFloat_16s32f(mant.data(), exp.data(), 9, shifted.data()), StatusMisalignedData);
    EXPECT_EQ(aligned.values(), shifted.values());
    // This call overwrites aligned, so the second comparison with shifted shows that a shifted
    // exponent array changes the status but not the values.
    EXPECT_EQ(kolsMakeFloat_16s32f(mant.data(), oddExp.data(), 9, aligned.data()), StatusMisalignedData);
    EXPECT_EQ(aligned.values(), shifted.values());
    EXPECT_EQ(aligned[0], 1000 * 0x1p-12f);
    EXPECT_EQ(kolsMakeFloat_16s32f(mant.data(), exp.data(), 0, aligned.data()), StatusBadSize);
}

TEST(CalcSF, GivesQuarterOctaveGainsCorrectlyRounded) {
    // Every difference against 2^(d / 4) in double precision, rounded once: the same as the correct rounding.
    std::vector<int16_t> src;
    for (int d = -512; d <= 511; ++d) src.push_back(static_cast<int16_t>(d + 100));
    std::vector<float> dst(src.size());
    for (const int len : {1, 3, 7, 9, 1024}) {
        ASSERT_EQ(kolsCalcSF_16s32f(src.data(), 100, dst.data(), len), StatusOk);
        for (int i = 0; i < len; ++i) {
            ASSERT_EQ(dst[i], static_cast<float>(std::exp2((i - 512) / 4.0L))) << "difference " << i - 512;
        }
    }
    const int16_t ends[] = {0, 4, -4, 511, 512, -512, 32767};
    float gains[7];
    // The seventh entry, 32767, is kept for the call with the large offset. Difference 512, one
    // past the top of the range, gives the same 2^-128 as -512.
    ASSERT_EQ(kolsCalcSF_16s32f(ends, 0, gains, 6), StatusOk);
    EXPECT_EQ(gains[0], 1.0f);
    EXPECT_EQ(gains[1], 2.0f);
    EXPECT_EQ(gains[2], 0.5f);
    EXPECT_EQ(gains[3], static_cast<float>(std::exp2(127.75L)));
    EXPECT_EQ(gains[4], 0x1p-128f);
    EXPECT_EQ(gains[5], 0x1p-128f);
    // An offset beyond the 16-bit range is limited to it: with 40000, 32767 reads the first entry.
    ASSERT_EQ(kolsCalcSF_16s32f(ends + 6, 40000, gains, 1), StatusOk);
    EXPECT_EQ(gains[0], 0x1p-128f);
}

TEST(Scale, MultipliesEachBandByItsGainAndSkipsEmptyOnes) {
    std::vector<float> data(14, 1.0f);
    const float gains[] = {2, 3, 5};
    // Band k runs from offsets[k] up to, not including, offsets[k + 1]: gain 3 touches nothing, 5
    // applies to elements 4 to 9, and elements 10 to 13 keep their 1.
    const int32_t offsets[] = {0, 4, 4, 10};
    ASSERT_EQ(kolsScale_32f_I(data.data(), gains, offsets, 3), StatusOk);
    EXPECT_EQ(data, (std::vector<float>{2, 2, 2, 2, 5, 5, 5, 5, 5, 5, 1, 1, 1, 1}));
    EXPECT_EQ(kolsScale_32f_I(data.data(), gains, offsets, 0), StatusBadSize);
    EXPECT_EQ(kolsScale_32f_I(data.data(), gains, nullptr, 3), StatusNullPointer);
}

}  // namespace
}  // namespace kolac::test
