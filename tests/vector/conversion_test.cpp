/*
 * Checks the conversions from float to 16-bit integers, from 32-bit to 16-bit integers, and from
 * 16-bit integers to float. Tables fix rounding, scaling and saturation at values where similar
 * methods part ways, and a sweep compares the integer narrowing with exact arithmetic. One helper
 * puts a single value through the float conversion; another runs a call under a chosen SSE control
 * register, so that its settings and exception flags can be examined afterwards. Scaling divides
 * by 2 to the scale factor, so a negative factor multiplies.
 */
#include <gtest/gtest.h>
#include <immintrin.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "support/buffers.h"
#include "vector/conversion.h"

namespace kolac::test {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Infinity = std::numeric_limits<float>::infinity();
// These are bits of the MXCSR register. Its exception flags fill the low six bits, mask 0x3F, and
// stay set until cleared; the control bits lie above them.
constexpr unsigned DenormalsAreZero = 0x40;
constexpr unsigned Invalid = 0x01;
constexpr unsigned Overflow = 0x08;
constexpr unsigned Inexact = 0x20;

// Runs `body` with the control register at `csr`, and returns what the register held afterwards.
template <class Body>
unsigned afterRunningWith(unsigned csr, Body body) {
    // The caller's register is put back only after the result has been read, so the flags raised
    // by `body` are returned without leaking into the caller.
    const unsigned callers = _mm_getcsr();
    _mm_setcsr(csr);
    body();
    const unsigned after = _mm_getcsr();
    _mm_setcsr(callers);
    return after;
}

int16_t convertOne(float value, int roundMode, int scaleFactor = 0) {
    // The value sits among others, so that the vector path meets it.
    std::vector<float> src(19, 1.0f);
    src[9] = value;
    std::vector<int16_t> dst(19);
    EXPECT_EQ(FloatToInt_32f16s_Sfs(src.data(), dst.data(), 19, roundMode, scaleFactor), StatusOk);
    return dst[9];
}

// Mode 0 drops the fraction, mode 1 rounds halves to even, and the other modes tried, 2, -1 and 7,
// round halves away from zero: 2.5 gives 2, 2 and 3. The input 0.49999997 catches rounding done by
// adding 0.5 and truncating, because that float sum comes to 1.0. NaN gives 0 in modes 0 and 1 but
// 32767 in the others.
TEST(FloatToInt16, RoundsByItsModeAndSaturates) {
    const struct {
        float value;
        int16_t towardZero, nearest, halfAway;
    } cases[] = {
        {0.5f, 0, 0, 1},
        {1.5f, 1, 2, 2},
        {2.5f, 2, 2, 3},
        {-0.5f, 0, 0, -1},
        {-1.5f, -1, -2, -2},
        {-2.5f, -2, -2, -3},
        {1.9f, 1, 2, 2},
        {-1.9f, -1, -2, -2},
        {0.49999997f, 0, 0, 0},
        {-0.49999997f, 0, 0, 0},
        {-0.0f, 0, 0, 0},
        {32766.5f, 32766, 32766, 32767},
        {-32767.5f, -32767, -32768, -32768},
        {32767.5f, 32767, 32767, 32767},
        {40000, 32767, 32767, 32767},
        {1e10f, 32767, 32767, 32767},
        {Infinity, 32767, 32767, 32767},
        {-32768.5f, -32768, -32768, -32768},
        {-1e10f, -32768, -32768, -32768},
        {-Infinity, -32768, -32768, -32768},
        {NaN, 0, 0, 32767},
    };
    for (const auto& [value, towardZero, nearest, halfAway] : cases) {
        EXPECT_EQ(convertOne(value, 0), towardZero) << value;
        EXPECT_EQ(convertOne(value, 1), nearest) << value;
        for (const int mode : {2, -1, 7}) EXPECT_EQ(convertOne(value, mode), halfAway) << value << " in mode " << mode;
    }
}

TEST(FloatToInt16, ScalesByPowersOfTwo) {
    // Scaling comes before rounding and clamping: 5 / 2 = 2.5 gives 2 in mode 1 and 3 in mode 2,
    // 32768 / 2^15 fits as 1, and 0.5 * 2^16 = 32768 clamps to 32767.
    EXPECT_EQ(convertOne(3.0f, 1, 1), 2);
    EXPECT_EQ(convertOne(5.0f, 1, 1), 2);
    EXPECT_EQ(convertOne(5.0f, 2, 1), 3);
    EXPECT_EQ(convertOne(0.75f, 1, -1), 2);
    EXPECT_EQ(convertOne(32768.0f, 1, 15), 1);
    EXPECT_EQ(convertOne(0.5f, 1, -16), 32767);
}

TEST(FloatToInt16, GivesTheCallerItsControlBitsBackAndTheFlagsItRaised) {
    // Rounding toward zero, denormals-are-zero and flush-to-zero set, every exception masked.
    const unsigned unusual = 0x1F80 | 0x6000 | DenormalsAreZero | 0x8000;
    const std::vector<float> values = {0.5f, 1.5f, -2.5f, NaN, 1e10f, 0x1p-140f};
    const std::vector<float> inRange = {0.5f, 1.5f, -2.5f, 7.0f, -100.25f, 3.75f};
    // The settings are the default, the unusual controls together, flags raised beforehand, and
    // last a register with invalid operations unmasked. Under that last one a NaN would trap
    // unless the routine masks exceptions while it works.
    for (const unsigned csr :
         {0x1F80u, unusual, 0x1F80u | DenormalsAreZero, unusual | Invalid, 0x1F80u | Overflow, 0x1F80u & ~0x80u}) {
        for (const int mode : {0, 1, 2}) {
            for (const bool withNaN : {false, true}) {
                std::vector<int16_t> dst(values.size());
                const float* src = withNaN ? values.data() : inRange.data();
                const unsigned after = afterRunningWith(
                    csr, [&] { EXPECT_EQ(FloatToInt_32f16s_Sfs(src, dst.data(), 6, mode, 0), StatusOk); });
                const auto where = [&] { return testing::Message() << std::hex << csr << " in mode " << mode; };
                EXPECT_EQ(after & ~0x3Fu, csr & ~0x3Fu) << where();
                // Each value but 7.0 loses a fraction, and a NaN meets a comparison or a conversion.
                const unsigned raised = Inexact | (withNaN ? Invalid : 0);
                // Only a missing flag fails: those set before the call and those the data must
                // raise have to be present, while others, such as the denormal flag for 0x1p-140,
                // may be set as well.
                EXPECT_EQ(after & 0x3Fu & (csr | raised), (csr | raised) & 0x3Fu) << where();
                // The mode argument decides even when the caller's register asks for rounding
                // toward zero, so 0.5 still becomes 1 in mode 2.
                EXPECT_EQ(dst[0], mode == 2 ? 1 : 0);
                if (withNaN) {
                    EXPECT_EQ(dst[3], mode == 2 ? 32767 : 0);
                }
            }
        }
    }
}

TEST(SaturateNarrow, RoundsHalfToEvenForAnyScaleFactor) {
    const struct {
        int scaleFactor;
        std::vector<int32_t> values;
        std::vector<int16_t> expected;
    } cases[] = {
        {0, {40000, -40000, 5}, {32767, -32768, 5}},
        {1, {1, 3, 5, 7, -1, -3, -5, 65534, 65535, -65537}, {0, 2, 2, 4, 0, -2, -2, 32767, 32767, -32768}},
        {31, {1 << 30, (1 << 30) + 1, INT32_MAX, -(1 << 30), -(1 << 30) - 1, INT32_MIN}, {0, 1, 1, 0, -1, -1}},
        // Beyond 31 every value rounds to 0.
        {32, {INT32_MAX, INT32_MIN, 1 << 30, -1}, {0, 0, 0, 0}},
        {40, {INT32_MAX, INT32_MIN, (1 << 30) + 1}, {0, 0, 0}},
        {INT_MAX, {INT32_MAX, INT32_MIN}, {0, 0}},
        {-1, {16383, 16384, -16385}, {32766, 32767, -32768}},
        {-15, {1, -1, 0}, {32767, -32768, 0}},
        {-20, {1, -1, 0}, {32767, -32768, 0}},
        {INT_MIN, {1, -1, 0}, {32767, -32768, 0}},
    };
    for (const auto& [scaleFactor, values, expected] : cases) {
        std::vector<int16_t> dst(values.size());
        ASSERT_EQ(SaturateNarrow_32s16s_Sfs(values.data(), dst.data(), static_cast<int>(values.size()), scaleFactor),
                  StatusOk);
        EXPECT_EQ(dst, expected) << "scale factor " << scaleFactor;
    }
}

TEST(SaturateNarrow, AgreesWithExactArithmeticOnEveryVectorPath) {
    std::vector<int32_t> values;
    // The counter has 64 bits because it must pass INT32_MAX for the loop to end. The step is odd,
    // so the low bits that decide the rounding vary from value to value.
    for (int64_t v = INT32_MIN; v <= INT32_MAX; v += 65521 * 1021) values.push_back(static_cast<int32_t>(v));
    values.insert(values.end(), {INT32_MAX, INT32_MAX - 1, INT32_MIN + 1, 3, -3});
    // From -15 down, nonzero values land on a limit of int16_t, and from 32 up every value rounds
    // to 0, so the range crosses both turning points.
    for (int scaleFactor = -17; scaleFactor <= 33; ++scaleFactor) {
        const ExactBuffer<int32_t> src(values, 4);
        const ExactBuffer<int16_t> dst(values.size(), 2);
        ASSERT_EQ(SaturateNarrow_32s16s_Sfs(src.data(), dst.data(), static_cast<int>(values.size()), scaleFactor),
                  StatusOk);
        for (size_t i = 0; i < values.size(); ++i) {
            // Scaling by a power of two changes only the exponent, so the next line does the only
            // rounding.
            const long double exact = std::ldexp(static_cast<long double>(values[i]), -scaleFactor);
            const long double rounded = std::nearbyint(exact);  // halves to even in the default mode
            ASSERT_EQ(dst[i], std::clamp<long double>(rounded, INT16_MIN, INT16_MAX))
                << values[i] << " at " << scaleFactor;
        }
    }
}

TEST(Conversions, RefuseNullPointersFirstThenEmptyArrays) {
    float f = 0;
    int16_t s = 0;
    int32_t w = 0;
    EXPECT_EQ(FloatToInt_32f16s_Sfs(nullptr, &s, 0, 1, 0), StatusNullPointer);
    EXPECT_EQ(FloatToInt_32f16s_Sfs(&f, &s, 0, 1, 0), StatusBadSize);
    EXPECT_EQ(SaturateNarrow_32s16s_Sfs(&w, nullptr, 1, 0), StatusNullPointer);
    EXPECT_EQ(SaturateNarrow_32s16s_Sfs(&w, &s, 0, 0), StatusBadSize);
    EXPECT_EQ(IntToFloat_16s32f(nullptr, &f, 0), StatusNullPointer);
    EXPECT_EQ(IntToFloat_16s32f(&s, &f, 0), StatusBadSize);
}

TEST(IntToFloat, IsExact) {
    for (const int len : {1, 3, 15, 16, 17, 100}) {
        std::vector<int16_t> values(len);
        // Alternates between values near both ends of int16_t. The 24-bit significand of a float
        // holds each of them, so no tolerance is needed.
        for (int i = 0; i < len; ++i) values[i] = static_cast<int16_t>(i % 2 ? INT16_MIN + i : INT16_MAX - i);
        const ExactBuffer<int16_t> src(values, 2);
        const ExactBuffer<float> dst(len, 4);
        ASSERT_EQ(IntToFloat_16s32f(src.data(), dst.data(), len), StatusOk);
        for (int i = 0; i < len; ++i) EXPECT_EQ(dst[i], values[i]);
    }
}

}  // namespace
}  // namespace kolac::test
