/*
 * Checks the fixed-point helpers of the psychoacoustic model in two ways. Tables of worked values
 * pin exact results, including those for zero, while random inputs compare the approximations with
 * floating-point math within stated tolerances. The bit-counting and wide-multiply helpers have no
 * tolerance and must match a simple reference exactly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "mp3/psycho/fixed_math.h"
#include "support/signals.h"

namespace kolac::test {
namespace {

using namespace kolac::mp3;

TEST(EncoderMath, TheWorkedExamplesComeOut) {
    // The mantissa is the upper 32 bits of v << shift, with the leading one at bit 30. For v = 1,
    // a shift of 62 gives 2^62 and so 2^30. The 5 in the last row falls below the mantissa and is
    // lost.
    const struct {
        uint64_t v;
        uint32_t mant;
        int32_t shift;
    } norms[] = {{0, 0, 62}, {1, 1u << 30, 62}, {1ull << 31, 1u << 30, 31}, {(1ull << 62) + 5, 1u << 30, 0}};
    for (const auto& [v, mant, shift] : norms) {
        uint32_t m = 0;
        int32_t s = 0;
        normalize64(v, &m, &s);
        EXPECT_EQ(m, mant) << v;
        EXPECT_EQ(s, shift) << v;
    }
    // The reciprocal is recip * 2^(shift - 61). For x = 2^30 that times x is 2141678020 / 2^31,
    // about 0.997. Powers of two share the mantissa and differ only in the shift.
    const struct {
        uint32_t x;
        int32_t recip, shift;
    } recips[] = {{1u << 30, 2141678020, 0},
                  {3u << 29, 1429924262, 0},
                  {0x7FFFFFFF, 1069787630, 0},
                  {1, 2141678020, 30},
                  {1u << 20, 2141678020, 10}};
    for (const auto& [x, recip, shift] : recips) {
        int32_t r = 0, s = 0;
        Reciprocal_MP3_32u(x, &r, &s);
        EXPECT_EQ(r, recip) << x;
        EXPECT_EQ(s, shift) << x;
    }
    // The fraction is in 1/16384 steps: for 3, 1 + 9591 / 16384 is 1.585. Zero gives a finite
    // negative fraction instead of failing.
    const struct {
        uint32_t x;
        int32_t e, f;
    } logs[] = {{3, 1, 9591}, {0, 0, -27019}, {1, 0, 148}, {1u << 20, 20, 148}, {0x7FFF0000, 30, 16274}};
    for (const auto& [x, e, f] : logs) {
        int32_t exponent = 0, fraction = 0;
        Log2Fast_MP3_32u(x, &exponent, &fraction);
        EXPECT_EQ(exponent, e) << x;
        EXPECT_EQ(fraction, f) << x;
    }
    // Both sides are Q31 fractions, and the power is 1.188: one half gives about 0.439. The exact
    // result for 10 is below one unit and comes out as 0.
    for (const auto& [x, p] :
         {std::pair<uint32_t, int32_t>{1u << 30, 943345664}, {0x7FFFFFFF, 2146205694}, {1000, 64}, {10, 0}}) {
        int32_t power = 0;
        PowApprox_MP3_32u(x, &power);
        EXPECT_EQ(power, p) << x;
    }
    // The root carries five fraction bits, so 2 gives 45 for 45.25. It is approximate: 100 gives
    // 319, not 320.
    for (const auto& [v, root] :
         {std::pair<uint64_t, int32_t>{0, 0}, {1, 32}, {2, 45}, {4, 64}, {100, 319}, {1000000, 31986}}) {
        EXPECT_EQ(sqrt64(v), root) << v;
    }
}

// The approximations against their definitions over the whole ranges the model uses.
TEST(EncoderMath, ApproximationsStayNearTheirDefinitions) {
    Random random(7);
    for (int i = 0; i < 20000; ++i) {
        // The random right shift spreads the inputs over all bit lengths, since plain uniform
        // values would nearly all be large. It can leave zero, which has no reciprocal or
        // logarithm to compare with.
        const uint32_t x = static_cast<uint32_t>(random.between(1, 0x7FFFFFFF)) >> random.between(0, 30);
        if (x == 0) continue;
        int32_t r = 0, s = 0;
        Reciprocal_MP3_32u(x, &r, &s);
        EXPECT_NEAR(r * std::ldexp(1.0, s - 61) * x, 1.0, 0.004) << x;
        int32_t e = 0, f = 0;
        Log2Fast_MP3_32u(x, &e, &f);
        EXPECT_NEAR(e + f / 16384.0, std::log2(x), 0.01) << x;
        int32_t p = 0;
        PowApprox_MP3_32u(x, &p);
        const double expected = std::ldexp(std::pow(std::ldexp(x, -31), 1.188), 31);
        // The extra 2 covers small results, where one percent is less than a unit.
        EXPECT_NEAR(p, expected, 0.01 * expected + 2) << x;
        // v stays below 2^52, which keeps 32 times its root below 2^31.
        const uint64_t v = (uint64_t{x} << random.between(0, 21)) + static_cast<uint32_t>(random.between(0, 1000));
        EXPECT_NEAR(sqrt64(v), 32 * std::sqrt(static_cast<double>(v)),
                    0.005 * 32 * std::sqrt(static_cast<double>(v)) + 1)
            << v;
    }
}

// The normalisation count by shifting until bit 30 is reached, at each bit length and its neighbours.
TEST(EncoderMath, NormalisationCountsReachTheTopBit) {
    // Zero counts as 30 and a value with bit 31 set as 0. For 5 the count is 28.
    const auto counted = [](uint32_t x) {
        int count = 0;
        while (x != 0 && x < (1u << 30)) x <<= 1, ++count;
        return x == 0 ? 30 : count;
    };
    for (int bits = 0; bits <= 32; ++bits) {
        // Zero bits needs its own case, as a shift by -1 is undefined. Its power - 1 wraps to all
        // ones, which adds a test of the largest input.
        const uint32_t power = bits == 0 ? 0 : 1u << (bits - 1);
        for (const uint32_t x : {power, power + 1, power - 1, power | (power >> 1), power + (power >> 3) + 5})
            EXPECT_EQ(normShift32(x), counted(x)) << x;
    }
}

TEST(EncoderMath, WideProductsAreExact) {
    Random random(3);
    for (int i = 0; i < 10000; ++i) {
        // Products below 2^63, which a long double holds exactly.
        const int spread = random.between(0, 31);
        // What spread adds to a it takes from b, so long and short factors both occur while the
        // product keeps its bound.
        const int64_t a = (int64_t{random.between(INT32_MIN, INT32_MAX)} << spread) + random.between(-999, 999);
        const int32_t b = random.between(INT32_MIN, INT32_MAX) >> spread;
        const int shift = random.between(0, 63);
        const long double product = static_cast<long double>(a) * b;
        // Floor, not truncation: -3 shifted by 1 must give -2, as an arithmetic shift does.
        EXPECT_EQ(mulShiftWide(a, b, shift), static_cast<int64_t>(std::floor(std::ldexp(product, -shift))))
            << a << " x " << b << " / 2^" << shift;
    }
    // Products of up to 94 bits.
    EXPECT_EQ(mulShiftWide(INT64_MAX, INT32_MAX, 63), INT32_MAX - 1);
    // The product is 2^94, and the result 2^31 no longer fits 32 bits, so the return value must be
    // 64 bits wide.
    EXPECT_EQ(mulShiftWide(INT64_MIN, INT32_MIN, 63), int64_t{1} << 31);
    // The exact quotient lies just above -(2^32 - 2), so rounding down lands on that value.
    EXPECT_EQ(mulShiftWide(INT64_MIN + 1, INT32_MAX, 62), -(int64_t{INT32_MAX} << 1));
}

}  // namespace
}  // namespace kolac::test
