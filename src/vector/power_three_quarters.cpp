// |x|^(3/4), the compression that comes before quantizing.
#include <limits>

#include "frame/checks.h"
#include "kolac/vector.h"
#include "vector/fixed_point.h"
#include "vector/table_math.h"

namespace kolac {
namespace {

struct CoarsePower {
    uint16_t base;        // (i / 256)^(3/4) in Q16
    uint16_t reciprocal;  // 1 / i in Q22
};

// For the upper byte i = 128 + index of a normalised 16-bit mantissa.
constexpr auto Pow34BaseTable_32u = makeTable<CoarsePower, 128>([](int index) {
    const double i = 128 + index;
    return CoarsePower{static_cast<uint16_t>(math::round(65536 * math::pow(i / 256, 0.75))),
                       static_cast<uint16_t>(math::round(4194304 / i))};
});
static_assert(Pow34BaseTable_32u[0].base == 38968 && Pow34BaseTable_32u[127].reciprocal == 16448);

// (1 + (j + 2) / 32768)^(3/4) in Q14.
constexpr auto Pow34FineTable_16s =
    makeTable<int16_t, 256>([](int j) { return math::round(16384 * math::pow(1 + (j + 2) / 32768.0, 0.75)); });
static_assert(Pow34FineTable_16s[0] == 16385 && Pow34FineTable_16s[255] == 16480);

// 2^(-r / 4) in Q16, with 1.0 held one unit lower so that its product with a Q15 one stays below 2^31.
constexpr auto Pow34QuarterTable_32s =
    makeTable<int32_t, 4>([](int r) { return saturate<uint16_t>(math::round(65536 * math::exp2(-r / 4.0))); });
static_assert(Pow34QuarterTable_32s[0] == 65535 && Pow34QuarterTable_32s[1] == 55109);

// (mantissa / 65536)^(3/4) in Q15, for a mantissa from 32768 to 65535.
int32_t mantissaPower(uint32_t mantissa) {
    const auto [base, reciprocal] = Pow34BaseTable_32u[(mantissa >> 8) - 128];
    const int fraction = static_cast<int>(mantissa & 0xFF) >> 1;
    return shiftRound(base * Pow34FineTable_16s[shiftRound(reciprocal * fraction, 14)], 15);
}

int16_t fixedPower(int16_t x, int64_t inScaleFactor, int64_t scaleFactor) {
    if (x == 0) return 0;
    const int topBit = floorLog2(magnitude(x));
    // Four octaves of the input are three of the result; each octave left over is a bit less a quarter.
    const int64_t octaves = inScaleFactor + topBit - 7;
    const int64_t shift = scaleFactor - 3 * (octaves >> 2) - (octaves & 3) + 25;
    if (shift < 15) return INT16_MAX;
    if (shift > 31) return 0;
    const int32_t power = mantissaPower(magnitude(x) << (15 - topBit)) * Pow34QuarterTable_32s[octaves & 3];
    return saturate<int16_t>(shiftRoundEven(power, static_cast<int>(shift)));
}

// Of a magnitude. Zero up to 1e-37 and for NaN; NaN for infinity.
template <class V>
V floatPower(V a) {
    const V root = squareRoot(a);
    return blend(a > 1e-37f, root * squareRoot(root) + a * 0.0f, V{});
}

template <class V>
LanesLike<int16_t, V> roundedPower(V a) {
    const V limited = blend(a > 1e6f, splat<V>(31623.0f), floatPower(a));
    return narrowSaturate(roundToInt(blend(a <= std::numeric_limits<float>::max(), limited, V{})));
}

template <class Result, class Power>
Status applyToMagnitudes(const float* src, Result* dst, int len, Power power) {
    if (anyNull(src, dst)) return StatusNullPointer;
    if (len < 1) return StatusBadSize;
    const FloatEnvironment withoutTraps(Rounding::Callers);
    forLanes<float8>(len, [=]<class V>(V, int i) { store(dst + i, power(absolute(load<V>(src + i)))); });
    return alignmentStatus(src, dst);
}

}  // namespace
}  // namespace kolac

using namespace kolac;

Status kolsPow34_16s_Sfs(const int16_t* src, int inScaleFactor, int16_t* dst, int scaleFactor, int len) {
    if (len < 1) return StatusBadSize;
    if (anyNull(src, dst)) return StatusNullPointer;
    for (int i = 0; i < len; ++i) dst[i] = fixedPower(src[i], inScaleFactor, scaleFactor);
    return StatusOk;
}

Status kolsPow34_32f(const float* src, float* dst, int len) {
    return applyToMagnitudes(src, dst, len, [](auto a) { return floatPower(a); });
}

Status kolsPow34_32f16s(const float* src, int16_t* dst, int len) {
    return applyToMagnitudes(src, dst, len, [](auto a) { return roundedPower(a); });
}
