/*
 * Checks elementwise float, complex and 32-bit integer routines, two statistics and an ascending
 * sort through their returned status and their output. Expected values come from hand-worked
 * tables, from plain scalar code, or from a second run of the same routine on differently placed
 * data. Comparison is exact, by bit pattern where NaN or the sign of zero matters, apart from a
 * tolerance for the standard deviation. The tests share nothing but the two constants, so they can
 * run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

#include "support/buffers.h"
#include "support/float_bits.h"
#include "support/signals.h"
#include "vector/complex.h"
#include "vector/integer_arithmetic.h"
#include "vector/statistics.h"

namespace kolac::test {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Infinity = std::numeric_limits<float>::infinity();

TEST(MultiplyByScalar, OneKeepsEveryBitAndZeroClearsEverything) {
    const std::vector<float> special = {NaN, -Infinity, -5.0f, 0x1p-140f};
    std::vector<float> data = special;
    EXPECT_EQ(MultiplyByScalar_32f_I(1.0f, data.data(), 4), StatusOk);
    EXPECT_EQ(bitsOf(data), bitsOf(special));
    // Under IEEE rules NaN and -Infinity times -0 give NaN, and 0x1p-140 times -0 gives -0. The
    // all-zero bits expected here therefore cannot come from plain multiplication: a zero factor
    // of either sign has to clear the array.
    EXPECT_EQ(MultiplyByScalar_32f_I(-0.0f, data.data(), 4), StatusOk);
    EXPECT_EQ(bitsOf(data), std::vector<uint32_t>(4, 0));

    const auto values = noise(37);
    data = values;
    // Starting at element 1 shifts the data off the allocation's own alignment, and element 0
    // stands guard against a write before the start.
    EXPECT_EQ(MultiplyByScalar_32f_I(0.3f, data.data() + 1, 36), StatusOk);
    for (int i = 1; i < 37; ++i) EXPECT_EQ(data[i], values[i] * 0.3f);
    EXPECT_EQ(data[0], values[0]);

    // With a null pointer and a zero length together, the pointer is the one reported, so its
    // check comes first.
    EXPECT_EQ(MultiplyByScalar_32f_I(2.0f, nullptr, 0), StatusNullPointer);
    EXPECT_EQ(MultiplyByScalar_32f_I(2.0f, data.data(), 0), StatusBadSize);
}

TEST(ComplexArithmetic, MultipliesElementByElementEvenWhenTheResultFeedsTheNextStep) {
    // (1 + 2i)(3 + 4i) has the real part 1 * 3 - 2 * 4 = -5 and the imaginary part 1 * 4 + 2 * 3 =
    // 10.
    const Complex_32fc a = {1, 2}, b = {3, 4};
    Complex_32fc product;
    ASSERT_EQ(MultiplyComplex_32fc(&a, &b, &product, 1), StatusOk);
    EXPECT_EQ(product.re, -5.0f);
    EXPECT_EQ(product.im, 10.0f);

    constexpr int Len = 19;
    // x has one element more than y because the running product below writes to index n + 1, up to
    // 19.
    std::vector<Complex_32fc> x(Len + 1), y(Len);
    const auto parts = noise(4 * Len);
    for (int n = 0; n < Len; ++n) {
        x[n] = {parts[4 * n], parts[4 * n + 1]};
        y[n] = {parts[4 * n + 2], parts[4 * n + 3]};
    }
    const auto times = [](Complex_32fc p, Complex_32fc q) {
        return Complex_32fc{q.re * p.re - q.im * p.im, q.re * p.im + q.im * p.re};
    };
    // In place over the second source, and one element above the first: a running product.
    std::vector<Complex_32fc> inPlace = y;
    ASSERT_EQ(MultiplyComplex_32fc_I(x.data(), inPlace.data(), Len), StatusOk);
    std::vector<Complex_32fc> running = x;
    // The destination starts one element past the first source, so step n reads what step n - 1
    // wrote: running[2] is (x[0] * y[0]) * y[1]. A routine that loaded several elements of the
    // first source before storing would use the old x[1] instead.
    ASSERT_EQ(MultiplyComplex_32fc(running.data(), y.data(), running.data() + 1, Len), StatusOk);
    // Only x[0] enters the running product; the later elements are overwritten before they are
    // read.
    Complex_32fc expected = x[0];
    for (int n = 0; n < Len; ++n) {
        const Complex_32fc single = times(y[n], x[n]);
        EXPECT_EQ(inPlace[n].re, single.re);
        EXPECT_EQ(inPlace[n].im, single.im);
        expected = times(expected, y[n]);
        EXPECT_EQ(running[n + 1].re, expected.re) << n;
        EXPECT_EQ(running[n + 1].im, expected.im) << n;
    }
}

TEST(ComplexArithmetic, SplitsJoinsAndConjugatesBitForBit) {
    const std::vector<float> re = {1, NaN, -0.0f, Infinity, 0x1p-140f}, im = {0.0f, 2, -3, NaN, -Infinity};
    const int len = static_cast<int>(re.size());
    std::vector<Complex_32fc> joined(len);
    ASSERT_EQ(ComplexFromParts_32f(re.data(), im.data(), joined.data(), len), StatusOk);
    std::vector<float> reBack(len), imBack(len);
    ASSERT_EQ(SplitComplex_32fc(joined.data(), reBack.data(), imBack.data(), len), StatusOk);
    // NaN never equals itself and -0 equals 0, so a float comparison would fail on the first and
    // miss a lost sign on the second.
    EXPECT_EQ(bitsOf(reBack), bitsOf(re));
    EXPECT_EQ(bitsOf(imBack), bitsOf(im));

    // A null part stands for zeros. joined[2].re still holds -0 from the first join, so a zero bit
    // pattern shows that the element was written, and with +0. In the next join joined[4].im goes
    // from -Infinity to 0 in the same way.
    ASSERT_EQ(ComplexFromParts_32f(nullptr, im.data(), joined.data(), len), StatusOk);
    EXPECT_EQ(std::bit_cast<uint32_t>(joined[2].re), 0u);
    ASSERT_EQ(ComplexFromParts_32f(re.data(), nullptr, joined.data(), len), StatusOk);
    EXPECT_EQ(std::bit_cast<uint32_t>(joined[4].im), 0u);
    // Here the length is checked first, unlike in MultiplyByScalar_32f_I; two null parts are
    // reported only once the length is valid.
    EXPECT_EQ(ComplexFromParts_32f(nullptr, nullptr, joined.data(), 0), StatusBadSize);
    EXPECT_EQ(ComplexFromParts_32f(nullptr, nullptr, joined.data(), 4), StatusNullPointer);

    // Conjugation flips the sign bit alone, also in place and off an 8-byte boundary.
    for (const int count : {1, 2, 9}) {
        std::vector<Complex_32fc> source(count);
        for (int n = 0; n < count; ++n) source[n] = {static_cast<float>(n), n % 2 ? NaN : 0.0f};
        const ExactBuffer<Complex_32fc> dst(count, 4);
        ASSERT_EQ(Conjugate_32fc(source.data(), dst.data(), count), StatusOk);
        for (int n = 0; n < count; ++n) {
            EXPECT_EQ(dst[n].re, source[n].re);
            EXPECT_EQ(std::bit_cast<uint32_t>(dst[n].im), std::bit_cast<uint32_t>(source[n].im) ^ 0x80000000u);
        }
        // Conjugating a second time restores the sign: dst[0].im goes from 0 to -0 and back to 0.
        ASSERT_EQ(Conjugate_32fc(dst.data(), dst.data(), count), StatusOk);
        EXPECT_EQ(std::bit_cast<uint32_t>(dst[0].im), 0u);
    }
}

// Each row expects (a + b) / 2^scaleFactor, rounded half to even and then clamped, with no
// overflow on the way. {10, 0, 2} gives 2.5 and so 2. {INT32_MAX, INT32_MAX, 1} halves 2^32 - 2 to
// exactly INT32_MAX, where clamping the sum first would end at 2^30. The same sum is just under 1
// at factor 32 and rounds to 1, but just under 0.5 at 33 and rounds to 0. INT_MIN, whose negation
// does not fit an int, still has to leave a zero sum at 0.
TEST(AddSaturate, RoundsTheExactSumHalfToEvenAndSaturates) {
    const struct {
        int32_t a, b;
        int scaleFactor;
        int32_t sum;
    } cases[] = {
        {INT32_MAX, 1, 0, INT32_MAX},
        {INT32_MIN, -1, 0, INT32_MIN},
        {5, -7, 0, -2},
        {1, 0, 1, 0},
        {3, 0, 1, 2},
        {-1, 0, 1, 0},
        {-3, 0, 1, -2},
        {INT32_MAX, INT32_MAX, 1, INT32_MAX},
        {2, 0, 2, 0},
        {6, 0, 2, 2},
        {10, 0, 2, 2},
        {7, 0, 2, 2},
        {INT32_MAX, INT32_MAX, 32, 1},
        {INT32_MAX, 1, 32, 0},
        {INT32_MIN, INT32_MIN, 32, -1},
        {INT32_MAX, INT32_MAX, 33, 0},
        {-5, -9, 1000, 0},
        {1 << 30, 0, -1, INT32_MAX},
        {-(1 << 30), 0, -1, INT32_MIN},
        {3, 4, -1, 14},
        {1, 0, -31, INT32_MAX},
        {0, 0, -31, 0},
        {-1, 0, -40, INT32_MIN},
        {1, -1, INT_MIN, 0},
        {-1, 0, INT_MIN, INT32_MIN},
        {1, 0, INT_MAX, 0},
    };
    for (const auto& [a, b, scaleFactor, sum] : cases) {
        // In the middle of a longer array, so that the vector paths meet the value too.
        std::vector<int32_t> src(13, b), srcDst(13, a);
        ASSERT_EQ(AddSaturate_32s_ISfs(src.data(), srcDst.data(), 13, scaleFactor), StatusOk);
        EXPECT_EQ(srcDst, std::vector<int32_t>(13, sum)) << a << " + " << b << " at " << scaleFactor;
    }
    int32_t value = 1;
    EXPECT_EQ(AddSaturate_32s_ISfs(&value, &value, 0, 0), StatusBadSize);
    EXPECT_EQ(AddSaturate_32s_ISfs(nullptr, &value, 0, 0), StatusNullPointer);
}

TEST(AddSaturate, GivesTheSameValuesOnArraysOffTheirNaturalBoundary) {
    const std::vector<int32_t> a = noise<int32_t>(29, INT32_MAX, 5), b = noise<int32_t>(29, INT32_MAX, 6);
    for (const int scaleFactor : {0, 1, 2, 17, 32, 40, -1, -30, -31, INT_MIN}) {
        std::vector<int32_t> expected = a;
        // The run on ordinary vectors supplies the reference, so this test shows that the two
        // placements agree and leaves the values themselves to the table above.
        ASSERT_EQ(AddSaturate_32s_ISfs(b.data(), expected.data(), 29, scaleFactor), StatusOk);
        // Two bytes past a 4-byte boundary: the arrays may only be reached by unaligned accesses.
        const ExactBuffer<uint8_t> src(29 * 4, 2), srcDst(29 * 4, 6);
        // Copied as bytes, because storing through an int32_t pointer here would itself be a
        // misaligned access. Stepping by whole elements cannot bring either array to a 4-byte
        // boundary, as 2 + 4k is never a multiple of 4.
        std::memcpy(src.data(), b.data(), 29 * 4);
        std::memcpy(srcDst.data(), a.data(), 29 * 4);
        ASSERT_EQ(AddSaturate_32s_ISfs(reinterpret_cast<const int32_t*>(src.data()),
                                       reinterpret_cast<int32_t*>(srcDst.data()), 29, scaleFactor),
                  StatusOk);
        std::vector<int32_t> result(29);
        std::memcpy(result.data(), srcDst.data(), 29 * 4);
        EXPECT_EQ(result, expected) << "scale factor " << scaleFactor;
    }
}

TEST(ShiftRightArith, ShiftsTowardMinusInfinityAndKeepsTheSignAt32AndAbove) {
    const std::vector<int32_t> values = {-1, -3, INT32_MIN, INT32_MAX, 0, 5, -6, 7, 100};
    const auto shifted = [&](int shift) {
        std::vector<int32_t> data = values;
        EXPECT_EQ(ShiftRightArith_32s_I(shift, data.data(), 9), StatusOk);
        return data;
    };
    EXPECT_EQ(shifted(0), values);
    // The shift floors instead of dropping the fraction: -3 / 2 = -1.5 becomes -2.
    EXPECT_EQ(shifted(1), (std::vector<int32_t>{-1, -2, -(1 << 30), (1 << 30) - 1, 0, 2, -3, 3, 50}));
    EXPECT_EQ(shifted(31), (std::vector<int32_t>{-1, -1, -1, 0, 0, 0, -1, 0, 0}));
    // Counts past 31 act like 31, leaving -1 for a negative value and 0 otherwise, although the
    // C++ operator is undefined there.
    EXPECT_EQ(shifted(40), shifted(31));
    std::vector<int32_t> data = values;
    // A refused shift must leave the data as it was. If the length is zero as well, the length is
    // what gets reported.
    EXPECT_EQ(ShiftRightArith_32s_I(-1, data.data(), 9), StatusBadShift);
    EXPECT_EQ(data, values);
    EXPECT_EQ(ShiftRightArith_32s_I(-1, data.data(), 0), StatusBadSize);
}

TEST(Statistics, FindsExtremesAndTheSampleDeviation) {
    std::vector<int16_t> samples(17, 3);
    // The minimum sits in the seventeenth place, which a routine taking 8 or 16 elements at a time
    // reaches only in its remainder.
    samples.back() = INT16_MIN;
    samples[15] = INT16_MAX;
    int16_t least = 0, greatest = 0;
    ASSERT_EQ(FindMinMax_16s(samples.data(), 17, &least, &greatest), StatusOk);
    EXPECT_EQ(least, INT16_MIN);
    EXPECT_EQ(greatest, INT16_MAX);
    // The one-element run has to replace both results, which still hold the extremes of the first
    // run.
    ASSERT_EQ(FindMinMax_16s(samples.data(), 1, &least, &greatest), StatusOk);
    EXPECT_EQ(least, 3);
    EXPECT_EQ(greatest, 3);

    const float four[] = {1, 2, 3, 4};
    float deviation = -1;
    for (const int hint : {0, HintFast}) {
        // The squared distances from the mean 2.5 add up to 5; dividing by n - 1 = 3 gives 1.6667,
        // whose root is 1.29099. Dividing by n = 4 would give 1.118.
        ASSERT_EQ(StandardDeviation_32f(four, 4, &deviation, hint), StatusOk);
        EXPECT_EQ(deviation, 1.2909944f);
    }
    const float flat[] = {2, 2, 2, 2}, withNaN[] = {1, NaN, 3};
    ASSERT_EQ(StandardDeviation_32f(flat, 4, &deviation, 0), StatusOk);
    EXPECT_EQ(deviation, 0);
    ASSERT_EQ(StandardDeviation_32f(withNaN, 3, &deviation, HintFast), StatusOk);
    EXPECT_EQ(deviation, 0);
    // One value is refused, since the divisor n - 1 would be zero.
    EXPECT_EQ(StandardDeviation_32f(four, 1, &deviation, 0), StatusBadSize);
}

TEST(Statistics, DeviationDependsOnTheValuesAloneNotOnTheirAddress) {
    for (const int len : {2, 48, 8191, 8192 + 37}) {
        const auto values = noise(len, 100, len);
        double sum = 0, squares = 0;
        for (const float x : values) {
            sum += x;
            squares += double{x} * x;
        }
        // This is the n - 1 form without a separate mean: for 1, 2, 3, 4 it gives sqrt((4 * 30 -
        // 10 * 10) / (3 * 4)) = 1.29099.
        const double exact = std::sqrt((len * squares - sum * sum) / ((len - 1.0) * len));
        for (const int hint : {0, HintFast}) {
            float first = 0;
            for (const size_t offset : {0, 4, 8, 12, 20, 2}) {
                // Bytes, since the floats need not even lie at a multiple of 4.
                const ExactBuffer<uint8_t> bytes(values.size() * sizeof(float), offset);
                std::memcpy(bytes.data(), values.data(), values.size() * sizeof(float));
                float deviation = 0;
                const auto* const src = reinterpret_cast<const float*>(bytes.data());
                ASSERT_EQ(StandardDeviation_32f(src, len, &deviation, hint), StatusOk);
                // Offset 0 has to stay first in the list, as its result is the reference for the
                // others.
                if (offset == 0) first = deviation;
                // Float sums depend on how their terms are grouped, so exact equality means that
                // the grouping may not follow the address, not even at offset 2.
                EXPECT_EQ(deviation, first) << len << " values at offset " << offset << ", hint " << hint;
                // The tolerance is relative; 1e-7 leaves little beyond the rounding of the result
                // to float, which takes up to about 6e-8.
                EXPECT_NEAR(deviation, exact, exact * (hint == HintFast ? 1e-5 : 1e-7)) << len;
            }
        }
    }
}

TEST(Sort, OrdersAnyArrayAscending) {
    std::vector<std::vector<int32_t>> arrays = {{5}, std::vector<int32_t>(40, 7), {INT32_MAX, INT32_MIN, 0, -1, 1}};
    for (const int len : {9, 10, 11, 100, 1001}) {
        std::vector<int32_t> ascending(len);
        std::iota(ascending.begin(), ascending.end(), -len / 2);
        arrays.push_back(ascending);
        arrays.emplace_back(ascending.rbegin(), ascending.rend());
        const auto random = noise<double>(len, 1e9, len);
        arrays.emplace_back(random.begin(), random.end());
        // The remainder keeps the sign of the dividend, so at most 13 distinct values, -6 to 6,
        // are left.
        for (auto& value : arrays.back()) value %= 7;  // many equal values
    }
    // Taken by value, because the sort works in place and std::sort needs the same unsorted input
    // for the reference.
    for (auto array : arrays) {
        auto expected = array;
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(QuickSortAscending_32s_I(array.data(), static_cast<int>(array.size())), StatusOk);
        EXPECT_EQ(array, expected);
    }
    EXPECT_EQ(QuickSortAscending_32s_I(nullptr, 1), StatusNullPointer);
}

}  // namespace
}  // namespace kolac::test
