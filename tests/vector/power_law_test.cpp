/*
 * Tests the power functions used around quantization: the 3/4 power on 16-bit integers and on
 * floats, and the 4/3 power with band gains in fixed point and as plain floats. References come
 * from the standard library's pow or from pure integer arithmetic, and the allowed error is stated
 * for each routine and range. Small helpers wrap the library calls and check their status, so the
 * tests deal with vectors of results. One test pins exact bits by a digest instead of an error
 * bound.
 */
#include <gtest/gtest.h>
#include <immintrin.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "kolac/vector.h"
#include "support/buffers.h"
#include "support/digest.h"

namespace kolac::test {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Infinity = std::numeric_limits<float>::infinity();

std::vector<int16_t> everyInt16() {
    std::vector<int16_t> values;
    // The counter is an int because an int16_t could never exceed INT16_MAX and end the loop.
    // Value x lands at index x + 32768, so 0 is element 32768.
    for (int x = INT16_MIN; x <= INT16_MAX; ++x) values.push_back(static_cast<int16_t>(x));
    return values;
}

// Computes (|x| * 2^inScaleFactor)^(3/4) * 2^-scaleFactor for each sample, saturated to 16 bits.
// For 1000 at 4 and 2 that is 16000^(3/4) / 4 = 355.7, giving 356.
std::vector<int16_t> pow34(const std::vector<int16_t>& src, int inScaleFactor, int scaleFactor) {
    std::vector<int16_t> dst(src.size());
    EXPECT_EQ(kolsPow34_16s_Sfs(src.data(), inScaleFactor, dst.data(), scaleFactor, static_cast<int>(src.size())),
              StatusOk);
    return dst;
}

TEST(Pow34Fixed, StaysWithinItsBoundOfTheRoundedValueOverTheWholeDomain) {
    const auto src = everyInt16();
    for (const auto& [inScaleFactor, scaleFactor] : {std::pair{0, 0}, {4, 2}, {-5, -3}, {7, 6}, {-20, -14}, {3, 9}}) {
        const auto dst = pow34(src, inScaleFactor, scaleFactor);
        const bool unscaled = inScaleFactor == 0 && scaleFactor == 0;
        for (size_t i = 0; i < src.size(); ++i) {
            const double exact = std::pow(std::abs(src[i]) * std::exp2(inScaleFactor), 0.75) * std::exp2(-scaleFactor);
            const double rounded = std::min(std::nearbyint(exact), 32767.0);
            const double error = dst[i] - rounded;
            // Without scaling the result may be off by one either way. With scaling it may be one
            // too small but up to four too large, so the bound is deliberately lopsided.
            ASSERT_TRUE(unscaled ? std::abs(error) <= 1
                                 : (error >= -1 && error <= 4) || (rounded == 32767 && error == 0))
                << src[i] << " at " << inScaleFactor << ", " << scaleFactor << ": " << dst[i] << " for " << exact;
        }
    }
}

TEST(Pow34Fixed, KnownValuesAndValuesThatRoundToZero) {
    // Some entries differ from the nearest integer within the routine's bound: 32767^(3/4) is
    // about 2435.4 and gives 2436, and 2^-1 gives 1. The INT_MIN and INT_MAX rows demand a limit
    // of 0 or 32767 whatever the shift would be.
    const struct {
        int16_t x;
        int inScaleFactor, scaleFactor;
        int16_t result;
    } cases[] = {
        {1, 0, 0, 1},
        {16, 0, 0, 8},
        {-16, 0, 0, 8},
        {81, 0, 0, 27},
        {4096, 0, 0, 512},
        {32767, 0, 0, 2436},
        {-32768, 0, 0, 2436},
        {0, 0, 0, 0},
        {32767, 7, 0, 32767},
        {32767, 8, 0, 32767},
        {1000, 4, 2, 356},
        {1, 0, 1, 1},
        // 2^-2 and 2^-30 round to 0, however far the shift goes.
        {1, 0, 2, 0},
        {1, 0, 30, 0},
        {32767, 0, 40, 0},
        {1, INT_MIN, 0, 0},
        {1, 0, INT_MAX, 0},
        {1, INT_MAX, 0, 32767},
        {-1, 0, INT_MIN, 32767},
    };
    for (const auto& [x, inScaleFactor, scaleFactor, result] : cases) {
        // Three equal samples are converted and the middle one is read.
        EXPECT_EQ(pow34({x, x, x}, inScaleFactor, scaleFactor)[1], result)
            << x << " at " << inScaleFactor << ", " << scaleFactor;
    }
    int16_t dst;
    // The length is checked before the pointers here, so a null source with length 0 is a size
    // error. The float version below checks in the opposite order.
    EXPECT_EQ(kolsPow34_16s_Sfs(nullptr, 0, &dst, 0, 0), StatusBadSize);
    EXPECT_EQ(kolsPow34_16s_Sfs(nullptr, 0, &dst, 0, 1), StatusNullPointer);
}

TEST(Pow34Float, IsAccurateAndHasItsSpecialCases) {
    std::vector<float> src = {16.0f,
                              -16.0f,
                              0.0f,
                              -0.0f,
                              0x1p-140f,
                              1e-37f,
                              1e-36f,
                              NaN,
                              Infinity,
                              -Infinity,
                              1000000.0f,
                              2000000.0f,
                              std::numeric_limits<float>::max(),
                              0.3f,
                              12345.678f};
    // Adds values from 2^-20 to just under 2^20 with varied mantissas.
    for (int i = 0; i < 200; ++i) src.push_back(std::ldexp(1.0f + static_cast<float>(i) / 200, i % 40 - 20));
    const int len = static_cast<int>(src.size());
    // Each buffer is shifted off its alignment, so both calls return the warning, and the results
    // checked below are those delivered along with it.
    const ExactBuffer<float> in(src, 4), out(len, 8);
    const ExactBuffer<int16_t> samples(len, 2);
    ASSERT_EQ(kolsPow34_32f(in.data(), out.data(), len), StatusMisalignedData);
    ASSERT_EQ(kolsPow34_32f16s(in.data(), samples.data(), len), StatusMisalignedData);
    for (int i = 0; i < len; ++i) {
        const float a = std::abs(src[i]);
        const double exact = std::pow(static_cast<double>(a), 0.75);
        // Zeros, NaN and inputs up to 1e-37 must give exactly +0, which the bit pattern tells from
        // -0. 1e-36 is already held to the relative error bound.
        if (std::isnan(a) || a <= 1e-37f) {
            EXPECT_EQ(std::bit_cast<uint32_t>(out[i]), 0u) << src[i];
        } else if (std::isinf(a)) {
            EXPECT_TRUE(std::isnan(out[i]));
        } else {
            EXPECT_NEAR(out[i], exact, exact * 4e-7) << src[i];
        }
        // The 16-bit version turns NaN and infinity into 0, unlike the float version, which gives
        // NaN for infinity. Above 1e6 it stays at 31623, the rounded 3/4 power of 1e6, and does
        // not go on to 32767.
        const double sample = std::isnan(a) || std::isinf(a) ? 0 : a > 1e6f ? 31623 : std::nearbyint(exact);
        EXPECT_EQ(samples[i], sample) << src[i];
    }
    EXPECT_EQ(kolsPow34_32f(nullptr, out.data(), 0), StatusNullPointer);
    EXPECT_EQ(kolsPow34_32f16s(in.data(), samples.data(), 0), StatusBadSize);
}

TEST(Pow34Float, NeitherTrapsNorChangesTheCallersControlBitsAndKeepsTheFlagsItRaised) {
    const float src[8] = {0.0f, 0x1p-140f, NaN, Infinity, 5.0f, -0.0f, 1e7f, 1.0f};
    float dst[8];
    int16_t samples[8];
    const unsigned callers = _mm_getcsr();
    // Invalid operation and denormal operand unmasked, denormals-are-zero set.
    for (const unsigned csr : {(0x1F80u & ~0x0180u) | 0x40u, 0x1F80u | 0x40u, 0x1F80u | 0x6000u, 0x1F80u | 0x10u}) {
        // Both calls run under the special setting and the caller's value returns before the
        // expectations. An unmasked exception raised inside a call would trap, so merely reaching
        // the checks proves part of the test.
        _mm_setcsr(csr);
        const Status status = kolsPow34_32f(src, dst, 8);
        const Status narrowing = kolsPow34_32f16s(src, samples, 8);
        const unsigned after = _mm_getcsr();
        _mm_setcsr(callers);
        // A status above StatusOk is accepted because nothing here fixes the alignment of these
        // stack arrays.
        EXPECT_GE(status, StatusOk);
        EXPECT_GE(narrowing, StatusOk);
        EXPECT_EQ(after & ~0x3Fu, csr & ~0x3Fu) << std::hex << csr;
        // Roots of 5 are inexact, and infinity times zero is invalid.
        const unsigned flags = (csr & 0x3Fu) | 0x20u | 0x01u;
        EXPECT_EQ(after & flags, flags) << std::hex << csr;
        EXPECT_EQ(dst[0], 0.0f);
        EXPECT_EQ(samples[2], 0);
    }
}

// floor(4096 i^(4/3)) is the largest integer whose cube does not exceed 2^36 i^4.
int64_t pow43Q12ByIntegers(uint64_t i) {
    // Fits 64 bits only for i up to 127: 127^4 is below 2^28, while 128^4 << 36 would be 2^64.
    const uint64_t target = i * i * i * i << 36;
    // The search keeps low^3 <= target < high^3; 2^22 cubed is 2^66, above any target. For i = 8
    // the target is 2^48, and low ends at 2^16 = 4096 * 16. Since high - low > 1 in the loop, mid
    // is at least 1 and the division is defined.
    uint64_t low = 0, high = 1 << 22;
    while (high - low > 1) {
        const uint64_t mid = (low + high) / 2;
        (mid * mid <= target / mid ? low : high) = mid;  // mid^3 <= target, without overflow
    }
    return static_cast<int64_t>(low);
}

// Converts the whole vector as one band of one group with gain 2^(s / 4), keeping the sign. For x
// = 2 and s = 4 that is 2.52 * 2 = 5.04, truncated to 5.
std::vector<int32_t> pow43Scale(const std::vector<int16_t>& src, int s) {
    const int16_t scaleFactor = static_cast<int16_t>(s);
    const int32_t offsets[] = {0, static_cast<int32_t>(src.size())};
    std::vector<int32_t> dst(src.size());
    EXPECT_EQ(kolsPow43Scale_16s32s_Sf(src.data(), dst.data(), &scaleFactor, offsets, 0, 1, 1, 0), StatusOk);
    return dst;
}

TEST(Pow43Scale, HoldsTheFourThirdsPowerWithTwelveFractionalBits) {
    // With s = 48 the gain is 2^12, so the results are the Q12 powers themselves.
    std::vector<int16_t> src;
    for (int x = 0; x <= 16383; ++x) src.push_back(static_cast<int16_t>(x));
    const auto q12 = pow43Scale(src, 48);
    // Below 128 the integer search gives the exact floor, so no tolerance is needed; above it the
    // reference would overflow.
    for (int x = 0; x < 128; ++x) ASSERT_EQ(q12[x], pow43Q12ByIntegers(x)) << x;
    for (int x = 128; x <= 16383; ++x) {
        const double exact = 4096 * std::pow(static_cast<double>(x), 4.0 / 3);
        const double error = q12[x] - exact;
        // The table's entries are within -12.1 to +3.3 units; above it the same polynomial runs unnormalised.
        const bool inBound = x < 8192 ? error >= -12.2 && error <= 3.4 : std::abs(error) < 1e-7 * exact;
        ASSERT_TRUE(inBound) << x << ": " << error << " from " << q12[x];
    }
    // Beyond the tables the power is computed directly.
    for (const int x : {16384, 20000, 32767, -32768}) {
        // With s = 0 the gain is 1 and the result is the bare power: -32768 has magnitude 2^15,
        // and its 4/3 power is 2^20. The magnitudes are compared, to within one unit.
        const double exact = 4096 * std::pow(std::abs(x), 4.0 / 3) * std::exp2(-12);
        EXPECT_NEAR(std::abs(pow43Scale({static_cast<int16_t>(x)}, 0)[0]), std::trunc(exact), 1) << x;
    }
}

TEST(Pow43Scale, KeepsEveryBitOfItsQ12Powers) {
    // The polynomial's results are rounded in its own way, so only their recorded fingerprint can pin them: a change
    // to its arithmetic, or to the AAC inverse quantizer that shares it, must not move a bit.
    const auto q12 = pow43Scale(everyInt16(), 48);
    EXPECT_EQ(digest(std::span<const int32_t>(q12)), 24620258436846901u);
}

TEST(Pow43Scale, TruncatesTowardZeroAndSaturatesBothWays) {
    // Truncation shows on the negative side: -3 at s = 2 is about -6.12 and gives -6, not -7.
    // Saturation is symmetric, so the lowest result is -INT32_MAX rather than INT32_MIN.
    const struct {
        int16_t x;
        int s;
        int32_t result;
    } cases[] = {
        {1, 0, 1},
        {8, 0, 16},
        {-8, 0, -16},
        {8191, 0, 165113},
        {8192, 0, 165140},
        {16383, 0, 416093},
        {3, 2, 6},
        {2, 4, 5},
        {-3, 2, -6},
        {8191, 60, INT32_MAX},
        {-8191, 60, -INT32_MAX},
        {1, -87, 0},
        {1, 120, 1 << 30},
        {1, 123, 1805811301},
        {1, 168, INT32_MAX},
        // Larger gains saturate instead of vanishing.
        {1, 172, INT32_MAX},
        {-1, 172, -INT32_MAX},
        {4, 189, INT32_MAX},
        {1, 32767, INT32_MAX},
        {0, 32767, 0},
        {32767, -32768, 0},
    };
    for (const auto& [x, s, result] : cases) EXPECT_EQ(pow43Scale({x}, s)[0], result) << x << " at " << s;
}

TEST(Pow43Scale, ConvertsBandsOfGroupsAndSkipsEmptyOnes) {
    const std::vector<int16_t> src(12, 8);
    const int16_t scaleFactors[] = {4, 4, 8};
    const int32_t offsets[] = {0, 2, 2, 3};  // the second band is empty
    std::vector<int32_t> dst(12, -1);
    // The 4 is subtracted from each scale factor, so 4 gives gain 1 and 8 gives gain 2, turning
    // 8^(4/3) = 16 into 16 and 32. Offsets count per group member: with three, the bands cover
    // elements 0 to 5 and 6 to 8, and the last three keep their -1.
    ASSERT_EQ(kolsPow43Scale_16s32s_Sf(src.data(), dst.data(), scaleFactors, offsets, 4, 3, 3, 0), StatusOk);
    EXPECT_EQ(dst, (std::vector<int32_t>{16, 16, 16, 16, 16, 16, 32, 32, 32, -1, -1, -1}));
    ASSERT_EQ(kolsPow43Scale_16s32s_Sf(src.data(), dst.data(), scaleFactors, offsets, 4, 3, 3, 1), StatusOk);
    EXPECT_EQ(dst[8], 16) << "extraScale 1 halves every gain";
    // A count of zero is valid and converts nothing, whereas the negative count further down is a
    // size error.
    ASSERT_EQ(kolsPow43Scale_16s32s_Sf(src.data(), dst.data(), scaleFactors, offsets, 0, 0, 3, 0), StatusOk);
    ASSERT_EQ(kolsPow43Scale_16s32s_Sf(src.data(), dst.data(), scaleFactors, offsets, 0, 3, 0, 0), StatusOk);
    EXPECT_EQ(dst[11], -1);
    EXPECT_EQ(kolsPow43Scale_16s32s_Sf(src.data(), dst.data(), scaleFactors, offsets, 0, -1, 3, 0), StatusBadSize);
    EXPECT_EQ(kolsPow43Scale_16s32s_Sf(src.data(), dst.data(), nullptr, offsets, 0, -1, 3, 0), StatusNullPointer);
}

TEST(Pow43Float, IsCorrectlyRoundedWithTheSign) {
    std::vector<int16_t> src = everyInt16();
    std::vector<float> dst(src.size());
    ASSERT_EQ(kolsPow43_16s32f(src.data(), dst.data(), static_cast<int>(src.size())), StatusOk);
    for (size_t i = 0; i < src.size(); ++i) {
        const long double magnitude = std::abs(src[i]);
        const float exact = static_cast<float>(std::pow(magnitude, 4.0L / 3));
        const float expected = src[i] < 0 ? -exact : exact;
        // Up to 8206 the result must equal the long double reference rounded to float. Beyond that
        // a relative difference of 2^-23 is allowed, which is at least one unit in the last place.
        if (magnitude <= 8206) {
            ASSERT_EQ(dst[i], expected) << src[i];
        } else {
            ASSERT_NEAR(dst[i], expected, std::abs(expected) * 0x1p-23) << src[i];
        }
    }
    // The input 0 must give +0 and not -0, which an ordinary float comparison would let pass.
    EXPECT_EQ(std::bit_cast<uint32_t>(dst[32768]), 0u);
    EXPECT_EQ(kolsPow43_16s32f(src.data(), dst.data(), 0), StatusOk);
    EXPECT_EQ(kolsPow43_16s32f(src.data(), dst.data(), -1), StatusBadSize);
    EXPECT_EQ(kolsPow43_16s32f(nullptr, dst.data(), 0), StatusNullPointer);
}

}  // namespace
}  // namespace kolac::test
