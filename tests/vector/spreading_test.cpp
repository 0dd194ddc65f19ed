/*
 * Checks the spreading function, which turns the scaled distance between two 16-bit positions into
 * a 16-bit attenuation. One test holds recorded results, including extreme scale factors; the
 * other sweeps distances against a floating-point model of the same formula.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "kolac/vector.h"

namespace kolac::test {
namespace {

// The distance is (src2 - src1) * 2^inScaleFactor. The initial -1 lies outside the results
// expected here, so a call that stored nothing would show.
int16_t spread(int src1, int src2, int inScaleFactor) {
    int16_t value = -1;
    EXPECT_EQ(kolsSpread_16s_Sfs(static_cast<int16_t>(src1), static_cast<int16_t>(src2), inScaleFactor, &value),
              StatusOk);
    return value;
}

// 32768 x 10^(level / 10), with the constants as the Q23 arithmetic holds them.
double spreadByDefinition(double dz) {
    const double x = dz >= 0 ? 3 * dz : 1.5 * dz;
    // The cut-offs on x correspond to distances above 4 and below -4. At distance 0, x8 is 0 and
    // the level comes out at about 0 dB, so 32768 is capped to 32767.
    if (x > 12 || x < -6) return 0;
    const double a = x + 3979066 / 0x1p23;
    const double x8 = 8 * std::min((x - 0.5) * (x - 0.5) - 2 * (x - 0.5), 0.0);
    const double level = x8 + 132635538 / 0x1p23 + 7.5 * a - 17.5 * std::sqrt(1 + a * a);
    return std::min(32768 * std::pow(10, level / 10), 32767.0);
}

TEST(Spread, KnownValues) {
    // Equal scaled distances give equal results: 8 at scale -3 and 1 at scale 0 are both distance
    // 1 and give 237. Swapping the positions does not, since the two slopes differ.
    const struct {
        int src1, src2, inScaleFactor;
        int16_t result;
    } cases[] = {
        {0, 0, -3, 32767},
        {0, 1, -3, 27388},
        {0, 2, -3, 7914},
        {0, 4, -3, 802},
        {0, 8, -3, 237},
        {0, 16, -3, 0},
        {0, 32, -3, 0},
        {0, 33, -3, 0},
        {1, 0, -3, 30984},
        {2, 0, -3, 25851},
        {8, 0, -3, 661},
        {16, 0, -3, 0},
        {0, 1, -4, 31217},
        {0, 1, 0, 237},
        {0, 5, 0, 0},
        {5, 0, 0, 0},
        {-100, -100, 7, 32767},
        {-100, -100, INT_MIN, 32767},
        // Scale factors far outside any use: the distance is 0 or huge, never wrapped.
        {0, 1, INT_MIN, 32767},
        {0, 1, -40, 32767},
        {0, 1, 40, 0},
        {1, 0, INT_MAX, 0},
        {-32768, 32767, INT_MAX, 0},
    };
    for (const auto& [src1, src2, inScaleFactor, result] : cases) {
        EXPECT_EQ(spread(src1, src2, inScaleFactor), result) << src1 << ", " << src2 << " at " << inScaleFactor;
    }
    EXPECT_EQ(kolsSpread_16s_Sfs(0, 0, 0, nullptr), StatusNullPointer);
}

TEST(Spread, StaysWithinOneAndAThirdOfItsDefinition) {
    for (const int inScaleFactor : {-10, -6, -3, 0}) {
        for (int dz = -6 << 11; dz <= 12 << 11; ++dz) {
            // The same integers span -12 to 24 at scale -10 but thousands at scale 0; distances
            // beyond 13 are skipped.
            const double exact = spreadByDefinition(std::ldexp(dz, inScaleFactor));
            if (std::abs(std::ldexp(dz, inScaleFactor)) > 13) continue;
            ASSERT_NEAR(spread(0, dz, inScaleFactor), exact, 1.3) << dz << " at " << inScaleFactor;
        }
    }
}

}  // namespace
}  // namespace kolac::test
