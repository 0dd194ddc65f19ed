// sign(x) |x|^(4/3), the expansion that undoes quantizing.
#include <cmath>

#include "frame/checks.h"
#include "kolac/vector.h"
#include "vector/fixed_point.h"
#include "vector/power_four_thirds.h"
#include "vector/table_math.h"

namespace kolac {
namespace {

// i^(4/3) up to the largest magnitude of a Layer III stream, 15 plus a 13-bit escape.
constexpr auto Pow43Table_32f = makeTable<float, 8207>([](int i) { return math::pow(i, 4.0L / 3); });
static_assert(Pow43Table_32f[8] == 16.0f && Pow43Table_32f[8206] == 165516.78125f);

// a^(4/3) in Q12 for a from 128 to 16383.
constexpr int32_t Pow43Fixed(uint32_t a) {
    const auto [mantissa, shift] = pow43Polynomial(a);
    return mantissa >> shift;
}

// i^(4/3) in Q12: floored below 128, by the polynomial from there on.
constexpr auto Pow43ScaleTable_32s = makeTable<int32_t, 8192>(
    [](int i) { return i < 128 ? math::floor(4096 * math::pow(i, 4.0L / 3)) : Pow43Fixed(i); });
static_assert(Pow43ScaleTable_32s[8] == 16 << 12 && Pow43ScaleTable_32s[27] == 81 << 12);
static_assert(Pow43ScaleTable_32s[64] == 256 << 12 && Pow43ScaleTable_32s[125] == 625 << 12);
static_assert(Pow43ScaleTable_32s[8191] == 676304861);

// 2^(r / 4) in Q30, floored.
constexpr auto QuarterOctaves = makeTable<uint32_t, 4>([](int r) { return math::floor(math::exp2(30 + r / 4.0)); });
static_assert(QuarterOctaves[1] == 1276901416 && QuarterOctaves[2] == 1518500249);

// For the magnitudes that no stream holds and no table covers.
double directPower(uint32_t a) { return a * std::cbrt(static_cast<double>(a)); }

float floatPower(int16_t x) {
    const uint32_t a = magnitude(x);
    const float power = a < Pow43Table_32f.size() ? Pow43Table_32f[a] : static_cast<float>(directPower(a));
    return flipSign(power, static_cast<float>(x));
}

uint64_t powerQ12(uint32_t a) {
    if (a < Pow43ScaleTable_32s.size()) return Pow43ScaleTable_32s[a];
    if (a < 16384) return Pow43Fixed(a);
    return static_cast<int64_t>(4096 * directPower(a) + 0.5);
}

// The gain is 2^(quarterOctaves / 4).
void expandBand(const int16_t* src, int32_t* dst, int64_t len, int64_t quarterOctaves) {
    const uint32_t multiplier = QuarterOctaves[quarterOctaves & 3];
    // A product is 0 or from 2^42 to below 2^63, so the limits of the shift already saturate it or clear it.
    const auto shift = static_cast<int>(std::clamp<int64_t>(42 - (quarterOctaves >> 2), 0, 63));
    for (int64_t i = 0; i < len; ++i) {
        const int32_t y = saturate<int32_t>(static_cast<int64_t>(powerQ12(magnitude(src[i])) * multiplier >> shift));
        dst[i] = src[i] < 0 ? -y : y;
    }
}

}  // namespace
}  // namespace kolac

using namespace kolac;

Status kolsPow43_16s32f(const int16_t* src, float* dst, int len) {
    if (anyNull(src, dst)) return StatusNullPointer;
    if (len < 0) return StatusBadSize;
    for (int i = 0; i < len; ++i) dst[i] = floatPower(src[i]);
    return StatusOk;
}

Status kolsPow43Scale_16s32s_Sf(const int16_t* src, int32_t* dst, const int16_t* scaleFactor, const int32_t* bandOffset,
                                int offset, int bandsNumber, int groupLen, int extraScale) {
    if (anyNull(src, dst, scaleFactor, bandOffset)) return StatusNullPointer;
    if (bandsNumber < 0 || groupLen < 0) return StatusBadSize;
    for (int b = 0; b < bandsNumber; ++b) {
        const int64_t first = int64_t{groupLen} * bandOffset[b];
        const int64_t end = int64_t{groupLen} * bandOffset[b + 1];
        const int64_t quarterOctaves = int64_t{scaleFactor[b]} - offset - 4 * int64_t{extraScale};
        if (end > first) expandBand(src + first, dst + first, end - first, quarterOctaves);
    }
    return StatusOk;
}
