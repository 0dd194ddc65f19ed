/*
 * Checks that multiplying 32-bit integers in doubles yields the upper word of the exact 64-bit
 * product, rounded down. It also checks the scope object that switches to rounding down, which has
 * to put the previous mode back yet keep the exception flags.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "support/signals.h"
#include "vector/lanes.h"

namespace kolac::test {
namespace {

// The upper word of the signed 64-bit product; C++20 shifts a negative value arithmetically, which floors.
int32_t upperWord(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<int64_t>(a) * b >> 32); }

TEST(FlooredProducts, GiveTheUpperWordOfEveryProductOf32BitIntegers) {
    // The extremes, and values on either side of the 16-bit halves, where a split product would carry.
    std::vector<int32_t> values = {
        INT32_MIN, INT32_MIN + 1, -65537, -65536, -65535, -32769,     -32768,      -1,         0,         1,
        32767,     32768,         65535,  65536,  65537,  0x7FFF8000, -0x7FFF8000, 0x7FFFFFFE, INT32_MAX, 0x12345678};
    Random random(3);
    while (values.size() % 4 != 0 || values.size() < 64) values.push_back(random.between(INT32_MIN, INT32_MAX));
    const FloatEnvironment environment(Rounding::Nearest);
    // Declared after `environment`, whose nearest mode it overrides. The direction matters: for -1
    // x 1 the upper word is -1, while -2^-32 rounded to nearest would give 0.
    const RoundingDown down;
    for (const int32_t a : values) {
        for (size_t i = 0; i < values.size(); i += 4) {
            const double4 b{double(values[i]), double(values[i + 1]), double(values[i + 2]), double(values[i + 3])};
            const double4 biased = mulFloorBiased(splat<double4>(a), b * 0x1p-32);
            const int4 words = lowWords(biased);
            for (int lane = 0; lane < 4; ++lane) {
                const int32_t expected = upperWord(a, values[i + static_cast<size_t>(lane)]);
                ASSERT_EQ(words[lane], expected) << a << " x " << values[i + static_cast<size_t>(lane)];
                ASSERT_EQ(biased[lane] - FloorBias, expected);
            }
        }
    }
}

TEST(FlooredProducts, RoundDownOnlyWithinTheirScopeAndKeepTheFlagsRaisedThere) {
    const FloatEnvironment environment(Rounding::Nearest);
    // volatile keeps the subtraction from being worked out at compile time, where the rounding
    // mode would not count.
    volatile double tiny = 0x1p-60;
    _mm_setcsr(_mm_getcsr() & ~unsigned{_MM_EXCEPT_MASK});
    {
        const RoundingDown down;
        EXPECT_LT(1.0 - tiny, 1.0);
    }
    EXPECT_EQ(_mm_getcsr() & _MM_EXCEPT_MASK, unsigned{_MM_EXCEPT_INEXACT});
    // Comes after the flag check, because this subtraction is inexact too and would hide a lost
    // flag.
    EXPECT_EQ(1.0 - tiny, 1.0);
}

}  // namespace
}  // namespace kolac::test
