/*
 * Converts arrays between 16-bit samples and wider types. The narrowing entry points check their
 * arguments, choose a scaling and rounding step, and pass it to a lane loop that runs it on whole
 * vectors and then on single elements. Saturation is their last step, so a result out of range
 * ends at the nearer limit instead of wrapping.
 */
#include "vector/conversion.h"

#include "frame/checks.h"
#include "vector/fixed_point.h"

namespace kolac {
namespace {

// `adjust` prepares each scaled value for a conversion under `rounding`.
template <class Adjust>
void convertFloats(const float* src, int16_t* dst, int len, float gain, Rounding rounding, Adjust adjust) {
    // Must outlive the loop: roundToSample rounds in whatever mode is in force.
    const FloatEnvironment environment(rounding);
    forLanes<float8>(len, [=]<class V>(V, int i) { store(dst + i, roundToSample(adjust(load<V>(src + i) * gain))); });
}

template <class Scale>
void narrow(const int32_t* src, int16_t* dst, int len, Scale scale) {
    forLanes<int4>(len, [=]<class V>(V, int i) { store(dst + i, narrowSaturate(scale(load<V>(src + i)))); });
}

}  // namespace

Status FloatToInt_32f16s_Sfs(const float* src, int16_t* dst, int len, int roundMode, int scaleFactor) {
    if (anyNull(src, dst)) return StatusNullPointer;
    if (len < 1) return StatusBadSize;
    // The negated factor stays within -126..127, the exponents powerOfTwo accepts; a factor of 3
    // gives a gain of 0.125.
    const float gain = powerOfTwo(-std::clamp(scaleFactor, -127, 126));
    if (roundMode == RoundTowardZero || roundMode == RoundNearestEven) {
        const Rounding rounding = roundMode == RoundNearestEven ? Rounding::Nearest : Rounding::TowardZero;
        // The comparison fails for NaN alone, which thus becomes 0 before roundToSample would turn
        // it into 32767.
        convertFloats(src, dst, len, gain, rounding, []<class V>(V v) { return blend(absolute(v) >= 0, v, V{}); });
    } else {
        // The addition must truncate too: rounded to nearest, 0.49999997 + 0.5 would reach 1.
        convertFloats(src, dst, len, gain, Rounding::TowardZero,
                      []<class V>(V v) { return v + flipSign(splat<V>(0.5f), v); });
    }
    return StatusOk;
}

Status SaturateNarrow_32s16s_Sfs(const int32_t* src, int16_t* dst, int len, int scaleFactor) {
    if (anyNull(src, dst)) return StatusNullPointer;
    if (len < 1) return StatusBadSize;
    // Even -2^31 / 2^32 is just -0.5, which rounds to the even neighbour 0, so nothing survives a
    // shift of 32 or more.
    if (scaleFactor > 31) {
        std::fill_n(dst, len, 0);
    } else if (scaleFactor > 0) {
        narrow(src, dst, len, [=](auto x) { return shiftRoundEven(x, scaleFactor); });
    } else {
        // Saturating first keeps the shift inside 32 bits, and 15 places saturate everything but 0.
        const int count = -std::max(scaleFactor, -15);
        narrow(src, dst, len, [=](auto x) { return shiftLeftWrap(convert<int32_t>(narrowSaturate(x)), count); });
    }
    return StatusOk;
}

Status IntToFloat_16s32f(const int16_t* src, float* dst, int len) {
    if (anyNull(src, dst)) return StatusNullPointer;
    if (len < 1) return StatusBadSize;
    forLanes<short4>(len,
                     [=]<class V>(V, int i) { store(dst + i, convert<float>(convert<int32_t>(load<V>(src + i)))); });
    return StatusOk;
}

}  // namespace kolac
