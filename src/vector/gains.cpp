// Gains from exponents and scale factors, and their application to bands.
#include "frame/checks.h"
#include "kolac/vector.h"
#include "vector/fixed_point.h"
#include "vector/table_math.h"

namespace kolac {
namespace {

// 2^((i - 512) / 4). The first eight entries are denormal.
constexpr auto ScaleFactorPowerTable_32f = makeTable<float, 1024>([](int i) { return math::exp2((i - 512) / 4.0); });
// Entry 516 is 2^((516 - 512) / 4) = 2, and entry 0 checks that the denormal end is exact.
static_assert(ScaleFactorPowerTable_32f[0] == 0x1p-128f && ScaleFactorPowerTable_32f[516] == 2.0f);

void makeFloats(const int16_t* mant, const int16_t* exp, int len, float* dst) {
    // Each result is mant x 2^(-15 - exp): for exp = 0 the field is 112, the factor 2^-15, and a
    // mantissa of 16384 gives 0.5.
    forLanes<short4>(len, [=]<class V>(V, int i) {
        // 2^(-15 - exp) is written straight into a float's exponent field, which is why it wraps modulo 256.
        const auto field = (112 - convert<int32_t>(load<V>(exp + i))) & 0xFF;
        // A field of 0, as from exp = 112, makes the factor +0; a field of 255, as from exp =
        // -143, makes it infinity.
        const auto factor = bitCast<LanesLike<float, V>>(field << 23);
        store(dst + i, convert<float>(convert<int32_t>(load<V>(mant + i))) * factor);
    });
}

void lookUpGains(const int16_t* src, int offset, float* dst, int len) {
    // Together with the mask this yields 2^((src - offset) / 4) for differences from -512 to 511.
    // With src 104 and offset 100, 104 - 612 = -508 becomes entry 516, which is 2.
    const int firstEntry = saturate<int16_t>(int64_t{offset} + 512);
    for (int i = 0; i < len; ++i) dst[i] = ScaleFactorPowerTable_32f[(src[i] - firstEntry) & 1023];
}

void scaleBands(float* srcDst, const float* scale, const int32_t* bandOffset, int bandsNumber) {
    // Band b covers bandOffset[b] up to but not including bandOffset[b + 1], so the array holds
    // bandsNumber + 1 offsets.
    for (int b = 0; b < bandsNumber; ++b) {
        if (bandOffset[b + 1] <= bandOffset[b]) continue;
        float* const band = srcDst + bandOffset[b];
        forLanes<float4>(bandOffset[b + 1] - bandOffset[b],
                         [band, gain = scale[b]]<class V>(V, int i) { store(band + i, load<V>(band + i) * gain); });
    }
}

}  // namespace
}  // namespace kolac

using namespace kolac;

Status kolsMakeFloat_16s32f(const int16_t* mant, const int16_t* exp, int len, float* dst) {
    if (anyNull(mant, exp, dst)) return StatusNullPointer;
    if (len < 1) return StatusBadSize;
    makeFloats(mant, exp, len, dst);
    // Evaluated after the conversion, so the alignment of the pointers affects the returned status
    // but not the work.
    return alignmentStatus(mant, exp, dst);
}

Status kolsCalcSF_16s32f(const int16_t* src, int offset, float* dst, int len) {
    if (anyNull(src, dst)) return StatusNullPointer;
    if (len < 1) return StatusBadSize;
    lookUpGains(src, offset, dst, len);
    return StatusOk;
}

Status kolsScale_32f_I(float* srcDst, const float* scale, const int32_t* bandOffset, int bandsNumber) {
    if (anyNull(srcDst, scale, bandOffset)) return StatusNullPointer;
    if (bandsNumber < 1) return StatusBadSize;
    scaleBands(srcDst, scale, bandOffset, bandsNumber);
    return StatusOk;
}
