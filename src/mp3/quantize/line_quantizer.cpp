// The line quantizer and its inverse: a shift for the integer part of the step, one product for its quarter,
// then a table below 256 and short polynomials above; the inverse uses tables up to 128 and one polynomial.
#include <algorithm>
#include <bit>

#include "mp3/codes.h"
#include "mp3/quantize/quantize_loop.h"
#include "vector/fixed_point.h"
#include "vector/lanes.h"
#include "vector/power_four_thirds.h"
#include "vector/table_math.h"

namespace kolac::mp3 {
namespace {

// 2^(f/4) in Q29, f = 1..3.
constexpr int32_t QuantFracTable_MP3[4] = {0, 638450708, 759250125, 902905651};

// floor(y^(3/4) + 0.4054).
constexpr auto QuantSmallTable_MP3 =
    makeTable<int32_t, 256>([](int y) { return math::floor(math::pow(y, 0.75L) + 0.4054); });
static_assert(QuantSmallTable_MP3[0] == 0 && QuantSmallTable_MP3[1] == 1 && QuantSmallTable_MP3[255] == 64);

// (Q, P, R) of the octaves o = 5..11 of y.
constexpr int64_t QuantOctaveTable_MP3[7][3] = {
    {10978530, 324062684, 77669483}, {4613194, 272471948, 130802989}, {1938995, 229105831, 220162688},
    {815290, 192656354, 370390985},  {342796, 162004913, 623045816},  {144130, 136229718, 1047960546},
    {50463, 110668797, 1941318829},
};

// 2^(-f/4) in Q31.
constexpr int32_t DequantFracTable_MP3[4] = {2147483647, 1805811301, 1518500250, 1276901417};

// a^(4/3) 2^(-f/4), in Q28 for a = 1..3 and Q25 for a = 4..15.
constexpr auto DequantSmallTable_MP3 = [] {
    std::array<std::array<int32_t, 16>, 4> t{};
    for (int f = 0; f < 4; ++f) {
        for (int a = 1; a < 16; ++a) {
            t[f][a] = static_cast<int32_t>(
                math::round(math::pow(a, 4.0L / 3) * math::exp2(-f / 4.0) * (a < 4 ? 0x1p28 : 0x1p25)));
        }
    }
    return t;
}();
static_assert(DequantSmallTable_MP3[0][2] == 676414963 && DequantSmallTable_MP3[0][4] == 213057363);

// a^(4/3), in Q23 for a = 16..63 and Q21 for a = 64..128.
constexpr auto DequantMidTable_MP3 = makeTable<int32_t, 129>(
    [](int a) { return a < 16 ? 0 : math::round(math::pow(a, 4.0L / 3) * (a < 64 ? 0x1p23 : 0x1p21)); });
static_assert(DequantMidTable_MP3[16] == 338207482 && DequantMidTable_MP3[128] == 1352829926);

/// The upper word of a c, rounded half up.
KOLAC_INLINE constexpr int32_t roundedHighWord(int32_t a, int32_t c) {
    return static_cast<int32_t>((int64_t{a} * c + (int64_t{1} << 31)) >> 32);
}

KOLAC_INLINE int4 roundedHighWord(int4 a, int32_t c) {
    const int4 factor = splat<int4>(c);
    const long2 half = splat<long2>(int64_t{1} << 31);
    return wordsAt<32>(mulEvenLanes(a, factor) + half, mulOddLanes(a, factor) + half);
}

/// ix of the rounded step y = x 2^(f/4 - (26 - k)): a table below 256, short polynomials above.
int32_t fromStep(int64_t y) {
    if (y <= 0) return 0;
    if (y < 256) return QuantSmallTable_MP3[static_cast<size_t>(y)];
    if (y > 165108) return MaxIx + 1;
    if (y <= 1024) {
        const bool low = y <= 512;
        const int64_t a1 = (low ? 69158 : 14536) * y;
        const int64_t a2 = (a1 - (low ? 141725722 : 59579710)) * y;
        const int64_t a3 = (a2 >> 9) + (low ? 516649276 : 434432160);
        const int64_t a4 = a3 * y;
        const auto ix = static_cast<int32_t>(((a4 >> 10) + (low ? 21421594 : 35451886)) >> 21);
        return y == 738 ? ix - 1 : ix;
    }
    const int o = std::min(11, 5 + floorLog2(y >> 10));
    const int64_t* c = QuantOctaveTable_MP3[o - 5];
    const int64_t b2 = c[1] - ((y * c[0]) >> 9);
    return static_cast<int32_t>((((y * b2) >> 10) + c[2] + (1 << 20)) >> 21);
}

int32_t quantizeLine(int32_t x, int k, int f) {
    if (k < 26 && 24 - k >= 0 && (24 - k >= 31 || x < (int32_t{1} << (24 - k)))) return 0;
    // 8 x wraps as a 32-bit value, which only magnitudes from 2^28 up can make it do.
    const int64_t scaled = f == 0 ? x : roundedHighWord(shiftLeftWrap(x, 3), QuantFracTable_MP3[f]);
    int64_t y = 0;
    if (k < 26) {
        const int shift = 26 - k;
        y = shift > 62 ? 0 : (scaled + (int64_t{1} << (shift - 1))) >> shift;
    } else {
        y = scaled << std::min(k - 26, 31);
    }
    return fromStep(y);
}

// The steps of the common band steps, those with a right shift of 1 to 31, over lanes. There the early zero of
// quantizeLine changes nothing, the scaled value fits in 32 bits, and a negative one gives a step of 0.
constexpr int FirstLaneK = -5, LastLaneK = 25;

template <class V>
KOLAC_INLINE V roundedStep(V x, int k, int f) {
    using U = LanesLike<uint32_t, V>;
    const V scaled = f == 0 ? x : roundedHighWord(shiftLeftWrap(x, 3), QuantFracTable_MP3[f]);
    const int shift = 26 - k;
    const U y = (bitCast<U>(scaled) + (1u << (shift - 1))) >> shift;
    return bitCast<V>(y) & ~(scaled >> 31);
}

/// v 2^-count, a negative count shifting left with saturation.
constexpr int32_t shiftSaturate(int32_t v, int count) {
    return count >= 0 ? v >> std::min(count, 31) : shiftLeftSaturate<int32_t>(v, -int64_t{count});
}

}  // namespace

int32_t dequantize(int32_t a, int q) {
    if (a == 0) return 0;
    const int fr = q & 3, e = q >> 2;
    if (a < 4) return shiftSaturate(DequantSmallTable_MP3[fr][a], e + 2);
    // At e = 0 the entry is doubled rather than halved.
    if (a < 16) return shiftSaturate(DequantSmallTable_MP3[fr][a], e == 0 ? -1 : e - 1);
    // On both paths v is a^(4/3) 2^(27 - sh).
    int32_t v = 0;
    int sh = 0;
    if (a <= 128) {
        v = DequantMidTable_MP3[a];
        sh = a < 64 ? 4 : 6;
    } else {
        const auto [mantissa, shift] = pow43Polynomial(static_cast<uint32_t>(a));
        v = mantissa;
        sh = 15 - shift;
    }
    return shiftSaturate(mulHigh(DequantFracTable_MP3[fr], v), e - sh);
}

Status QuantizeLines_MP3_32s(const int32_t* pSrc, int32_t* pDst, int len, int bandStep) {
    const int n = -bandStep, k = n >> 2, f = n & 3;
    if (k < FirstLaneK || k > LastLaneK) {
        for (int i = 0; i < len; ++i) pDst[i] = quantizeLine(pSrc[i], k, f);
        return StatusOk;
    }
    forLanes<int4>(len, [&](auto v, int i) {
        using V = decltype(v);
        const V y = roundedStep(load<V>(pSrc + i), k, f);
        int32_t steps[laneCount<V>];
        store(steps, y);
        if (anySet(y > 255)) {
            for (int j = 0; j < laneCount<V>; ++j) pDst[i + j] = fromStep(steps[j]);
        } else if (!anySet(y > 1)) {
            // Steps 0 and 1 are their own values, and most of a spectrum's lines take them.
            store(pDst + i, y);
        } else {
            for (int j = 0; j < laneCount<V>; ++j) pDst[i + j] = QuantSmallTable_MP3[static_cast<size_t>(steps[j])];
        }
    });
    return StatusOk;
}

int32_t CalcQuantNoise_MP3(const int32_t* pXr, const int32_t* pIx, const SideInfo_MP3* pSI, const int8_t* pScaleFactor,
                           int step, const int32_t* pAllowed, const int32_t* pSfbMax, const int16_t* pSfbTable,
                           int32_t* pScratch, bool firstOnly) {
    const int scale = 2 * (pSI->scalefac_scale + 1);
    int32_t noisy = 0;
    const auto band = [&](int first, int end, int q, int index) {
        uint32_t error = 0;
        for (int i = first; i < end; ++i) {
            pScratch[i] = dequantize(pIx[i], q);
            // The difference of two words can need 33 bits, so it is squared in 64.
            const int64_t d = int64_t{pXr[i]} - pScratch[i];
            error += static_cast<uint32_t>((d * d) >> 32);
        }
        if ((static_cast<int32_t>(error) >> 1) > pAllowed[index]) ++noisy;
    };
    if (pSI->block_type != 2) {
        for (int sfb = 0; sfb < pSfbMax[0]; ++sfb) {
            const int q = scale * (pScaleFactor[sfb] + pSI->preflag * PretabTable_MP3[sfb]) - step;
            band(pSfbTable[sfb], pSfbTable[sfb + 1], q, sfb);
            if (firstOnly && noisy > 0) return noisy;
        }
        return noisy;
    }
    for (int sfb = 0; sfb < 12; ++sfb) {
        const int start = pSfbTable[sfb], width = pSfbTable[sfb + 1] - start;
        for (int w = 0; w < 3; ++w) {
            if (sfb >= pSfbMax[w]) continue;
            const int q = scale * pScaleFactor[3 * sfb + w] - step + 8 * pSI->subblock_gain[w];
            band(3 * start + w * width, 3 * start + (w + 1) * width, q, 3 * sfb + w);
            if (firstOnly && noisy > 0) return noisy;
        }
    }
    return noisy;
}

}  // namespace kolac::mp3
