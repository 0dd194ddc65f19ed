// Inverse quantization: sign(x) |x|^(4/3) 2^((sf - 100) / 4), with three fractional bits.
#include <algorithm>

#include "aac/bands.h"
#include "frame/checks.h"
#include "kolac/aac.h"
#include "vector/fixed_point.h"
#include "vector/power_four_thirds.h"
#include "vector/table_math.h"

namespace kolac::aac {
namespace {

// Converts quantized integers to fixed-point spectral lines, band by band, in place. The entry
// point checks the layout, the channel loop finds each spectral band and its scale factor, and the
// band routine splits the gain into a whole power of two and a quarter-step fraction. Magnitudes
// below 16 come from a small table prepared per band; larger ones are computed line by line from a
// power table or a polynomial. Tables are built at compile time.
constexpr double quarterPowerOfTwo(int r) { return math::exp2(-r / 4.0); }
constexpr double fourThirds(int k) { return math::pow(k, 4.0L / 3); }

// k^(4/3) 2^(-r/4), scaled by 2^28 for k = 1..3 and by 2^25 for k = 4..15. Entry 0 of a row is unused.
constexpr auto SmallPowers = [] {
    std::array<std::array<int32_t, 16>, 4> table{};
    for (int r = 0; r < 4; ++r) {
        for (int k = 1; k < 16; ++k) {
            // The scales keep entries within 31 bits: 15^(4/3) is about 37, which fits at 2^25 but
            // not at 2^26. Values up to 3 have room for three more bits of precision.
            table[r][k] =
                static_cast<int32_t>(math::round(fourThirds(k) * quarterPowerOfTwo(r) * (k < 4 ? 0x1p28 : 0x1p25)));
        }
    }
    return table;
}();
static_assert(SmallPowers[0][1] == 1 << 28 && SmallPowers[0][8] == 16 << 25);

// k^(4/3) for k = 16..128, scaled by 2^23 below 64 and by 2^21 from there.
constexpr auto Powers =
    makeTable<int32_t, 129>([](int k) { return k < 16 ? 0 : math::round(fourThirds(k) * (k < 64 ? 0x1p23 : 0x1p21)); });
// 64^(4/3) is 2^8, and at the finer scale of 2^23 it would be 2^31, one more than an int32_t
// holds. That is why the scale changes at 64.
static_assert(Powers[64] == 256 << 21);

// 2^(-r/4) in Q31; 1 itself is one below 2^31.
constexpr auto Fractions = makeTable<int32_t, 4>(
    [](int r) { return r == 0 ? int64_t{INT32_MAX} : math::round(quarterPowerOfTwo(r) * 0x1p31); });

// The negative limit is -Largest, not INT32_MIN, so a saturated value can still be negated.
constexpr int32_t Largest = INT32_MAX;

// value x 2^-count for any count, toward minus infinity, saturated to +-Largest.
constexpr int32_t scaleSaturate(int64_t value, int count) {
    // Shifting by 64 or more is undefined, so the count stops at 63. This branch does not
    // saturate: the value must already fit in 32 bits.
    if (count >= 0) return static_cast<int32_t>(value >> std::min(count, 63));
    return static_cast<int32_t>(
        std::clamp<int64_t>(shiftLeftSaturate<int32_t>(value, -int64_t{count}), -Largest, Largest));
}

// One line's magnitude; a is 1..8191.
int32_t dequantize(int a, int c, int r) {
    if (a < 4) return scaleSaturate(SmallPowers[r][a], 25 - c);
    if (a < 16) return scaleSaturate(SmallPowers[r][a], 22 - c);
    int exponent = 0;
    int32_t m = 0;
    if (a <= 128) {
        m = Powers[a];
        // The high half of a Q31 by Q23 product has 22 fractional bits, 19 too many; from 64 on
        // the table has 21, which leaves 17 too many.
        exponent = a < 64 ? 19 : 17;
    } else {
        // Q12 after its shift; the Q31 fraction halves it and the result keeps 9 fewer fractional bits.
        const auto polynomial = pow43Polynomial(static_cast<uint32_t>(a));
        m = polynomial.mantissa;
        exponent = polynomial.shift + 8;
    }
    return scaleSaturate(mulHigh(Fractions[r], m), exponent - c);
}

constexpr int HighestMagnitude = 8191;

Status QuantInvBand_AAC_32s(int32_t* lines, int len, int scale) {
    // Rounds scale / 4 up, so that r is 0..3 and 2^(scale/4) = 2^c 2^(-r/4). For scale -10, c is
    // -2 and r is 2.
    const int c = (scale + 3) >> 2;
    const int r = 4 * c - scale;
    // Most lines are small: their results, one per magnitude, serve the whole band.
    int32_t small[16];
    small[0] = 0;
    const int lowShift = 25 - c, highShift = 22 - c;
    // No entry needs a left shift here, so plain shifts suffice, held to 31 because a larger count
    // is undefined for 32 bits. Otherwise the gain is so high that results may overflow and the
    // saturating path is taken: scale 100 gives c = 25 and a highShift of -3.
    if (highShift >= 0) {
        for (int a = 1; a < 4; ++a) small[a] = SmallPowers[r][a] >> std::min(lowShift, 31);
        for (int a = 4; a < 16; ++a) small[a] = SmallPowers[r][a] >> std::min(highShift, 31);
    } else {
        for (int a = 1; a < 16; ++a) small[a] = dequantize(a, c, r);
    }
    for (int i = 0; i < len; ++i) {
        const int32_t x = lines[i];
        const int32_t sign = x >> 31;
        const uint32_t a = magnitude(x);
        int32_t y = 0;
        if (a < 16) {
            y = small[a];
        } else {
            // An oversized value stops the band at once; lines before it are already converted.
            if (a > HighestMagnitude) return StatusAacBadQuantValue;
            y = dequantize(static_cast<int>(a), c, r);
        }
        // Restores the sign without a branch: sign is 0 or -1, and -1 negates y. At scale 0, x =
        // -2 gives 20, then -20, which is -2.5.
        lines[i] = (y ^ sign) - sign;
    }
    return StatusOk;
}

// Bands with book 0 carry no lines, and for 13 to 15 the scale-factor array holds a noise level or
// a stereo position, which must not be used as a gain.
bool isSpectralBook(int book) { return book != 0 && book < 13; }

Status dequantizeChannel(int32_t* spectrum, const int16_t* scaleFactors, int numGroups, const int* groupLengths,
                         int maxSfb, const uint8_t* sfbCb, const BandTable& bands, int winLen) {
    int32_t* region = spectrum;
    for (int g = 0; g < numGroups; ++g) {
        const int windows = groupLengths[g];
        for (int sfb = 0; sfb < maxSfb; ++sfb) {
            const int band = g * maxSfb + sfb;
            if (!isSpectralBook(sfbCb[band])) continue;
            const int first = bands.offsets[sfb] * windows, end = bands.offsets[sfb + 1] * windows;
            const Status status = QuantInvBand_AAC_32s(region + first, end - first, scaleFactors[band] - 100);
            if (status != StatusOk) return status;
        }
        region += winLen * windows;
    }
    return StatusOk;
}

}  // namespace
}  // namespace kolac::aac

using namespace kolac;
using namespace kolac::aac;

Status kolsQuantInv_AAC_32s_I(int32_t* pSrcDstSpectrum, const int16_t* pScaleFactor, int numWinGroup,
                              const int* pWinGroupLen, int maxSfb, const uint8_t* pSfbCb, int sfIndex, int winLen) {
    if (anyNull(pSrcDstSpectrum, pScaleFactor, pWinGroupLen, pSfbCb)) return StatusNullPointer;
    if (winLen != 128 && winLen != 1024) return StatusAacBadWindowLength;
    const int windows = winLen == 1024 ? 1 : 8;
    if (!inRange(numWinGroup, 1, windows)) return StatusAacBadGroupCount;
    if (!inRange(maxSfb, 0, 51)) return StatusAacBadMaxSfb;
    if (static_cast<unsigned>(sfIndex) > 11) return StatusAacBadSamplingIndex;
    const BandTable bands = bandTable(winLen, sfIndex);
    // The band loop reads the offset after the last band, so maxSfb may not exceed the table's
    // count.
    if (maxSfb > bands.count) return StatusAacBadMaxSfb;
    if (!groupsFit(numWinGroup, pWinGroupLen, windows)) return StatusAacBadGroupCount;
    return dequantizeChannel(pSrcDstSpectrum, pScaleFactor, numWinGroup, pWinGroupLen, maxSfb, pSfbCb, bands, winLen);
}
