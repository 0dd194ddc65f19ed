// The spreading function of psychoacoustic model 2 (ISO/IEC 11172-3, annex D), in Q23.
#include "frame/checks.h"
#include "kolac/vector.h"
#include "vector/fixed_point.h"
#include "vector/table_math.h"

namespace kolac {
namespace {

constexpr int32_t One = 1 << 23;
constexpr int32_t Half = One / 2;

// The three factors of 10^(level / 10), one for each of the level's upper bytes: Q31, Q30 and Q30.
constexpr auto SpreadPowCoarseTable_32s =
    makeTable<int32_t, 64>([](int h) { return math::round(0x1p31 * math::pow(10, (h - 64) / 5.0L)); });
constexpr auto SpreadPowMidTable_32s =
    makeTable<int32_t, 256>([](int m) { return math::round(0x1p30 * math::pow(10, m / 1280.0L)); });
constexpr auto SpreadPowFineTable_32s =
    makeTable<int32_t, 256>([](int l) { return math::round(0x1p30 * math::pow(10, l / 327680.0L)); });
static_assert(SpreadPowCoarseTable_32s[16] == 1 && SpreadPowCoarseTable_32s[63] == 1354970580);
static_assert(SpreadPowMidTable_32s[255] == 1698707561 && SpreadPowFineTable_32s[255] == 1075667552);

int32_t mulQ23(int32_t a, int32_t b) { return static_cast<int32_t>(shiftRound(int64_t{a} * b, 23)); }

// For a value of 1.0 or more.
int32_t squareRootQ23(int32_t value) {
    constexpr int32_t Sqrt2Q30 = 1518500250;
    const int normalisation = 30 - floorLog2(value);
    const int32_t m = value << normalisation;  // 0.5 to 1 in Q31

    // 1 / sqrt(m) in Q29: the parabola 0.83545 m^2 - 2.06621 m + 2.23395, then two Newton steps.
    int32_t y = (mulHigh(1794115214, mulShift<31>(m, m)) >> 1) - mulShift<31>(1109287981, m) + 1199343594;
    for (int step = 0; step < 2; ++step) y += mulShift<30>(y, (1 << 29) - mulShift<30>(mulShift<30>(y, y), m));

    const int exponent = 8 - normalisation;
    const int32_t root = mulShift<31>(y, m);
    return (exponent % 2 == 0 ? root : mulShift<30>(Sqrt2Q30, root)) >> (6 - exponent / 2);
}

// In dB, for an argument from -6 to 12.
int32_t spreadingLevel(int32_t x) {
    constexpr int32_t Centre = 3979066;  // 0.4743416
    constexpr int32_t Peak = 132635538;  // 15.8113883
    const int32_t a = x + Centre;
    const int32_t dip = std::min(mulQ23(x - Half, x - Half) - 2 * (x - Half), 0);
    return mulQ23(15 * Half, a) + 8 * dip - mulQ23(35 * Half, squareRootQ23(mulQ23(a, a) + One)) + Peak;
}

// 10^(level / 10) in Q15, for a level from -128 dB up.
int16_t levelToRatio(int32_t level) {
    if (level >= 0) return INT16_MAX;
    const int32_t coarse =
        mulShift<30>(SpreadPowCoarseTable_32s[(level >> 24) & 0x3F], SpreadPowMidTable_32s[(level >> 16) & 0xFF]);
    return static_cast<int16_t>(mulShift<46>(SpreadPowFineTable_32s[(level >> 8) & 0xFF], coarse));
}

int16_t spread(int distance, int64_t inScaleFactor) {
    // The slope is 3 upward and 1.5 downward.
    const int64_t shift = inScaleFactor + (distance < 0 ? 22 : 23);
    const int32_t x = shift >= 0 ? shiftLeftSaturate<int32_t>(3 * distance, shift)
                                 : shiftRound(3 * distance, static_cast<int>(std::min<int64_t>(-shift, 31)));
    return inRange(x, -6 * One, 12 * One) ? levelToRatio(spreadingLevel(x)) : int16_t{0};
}

}  // namespace
}  // namespace kolac

using namespace kolac;

Status kolsSpread_16s_Sfs(int16_t src1, int16_t src2, int inScaleFactor, int16_t* dst) {
    if (anyNull(dst)) return StatusNullPointer;
    *dst = spread(src2 - src1, inScaleFactor);
    return StatusOk;
}
