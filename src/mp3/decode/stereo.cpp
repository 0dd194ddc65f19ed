/*
 * Turns two channels' lines into left and right in place: sum and difference below an intensity
 * bound, and above it the left line split or scaled by a per-band position. The long and short
 * entry points walk the bands and choose a kernel from id, ms and the position. The arithmetic
 * kernels share one lane loop that loads both channels before storing either. Nothing is kept
 * between calls.
 */
#include "mp3/decode/stereo.h"

#include <algorithm>

#include "vector/fixed_point.h"
#include "vector/lanes.h"
#include "vector/table_math.h"

namespace kolac::mp3 {
namespace {

// round(2^31 tan(p pi/12) / (1 + tan(p pi/12))) for p = 0..5, then 1 (less one unit) for 6 and for 7.
constexpr auto IntensityRatioTable_MP3 = makeTable<int32_t, 8>([](int p) {
    // The tangent has its pole at p = 6, where the ratio tends to 1; in Q31 that is 2^31, one more
    // than int32_t holds.
    if (p >= 6) return int64_t{INT32_MAX};
    const double t = math::sin(p * math::pi / 12) / math::cos(p * math::pi / 12);
    return math::round(0x1p31 * t / (1 + t));
});
static_assert(IntensityRatioTable_MP3[2] == 786033569 && IntensityRatioTable_MP3[5] == 1693666955);

// 2^(-k/4) in Q31, the first less one unit.
constexpr int32_t IntensityScaleTable_MP3[4] = {2147483647, 1805811301, 1518500250, 1276901417};

// floor(v f / 2^31), which for every v and f fits 32 bits.
template <class V>
KOLAC_INLINE V mulQ31(V v, V f) {
    return mulShift<31>(v, f);
}

template <class V>
KOLAC_INLINE V subSaturate(V a, V b) {
    const V difference = subWrap(a, b);
    // The sign bit is set only when a and b differ in sign and the wrapped difference has lost the
    // sign of a. INT32_MAX - (-1) wraps to INT32_MIN and is replaced by INT32_MAX.
    const V overflow = (a ^ b) & (a ^ difference);
    return overflow < 0 ? (a >> 31) ^ INT32_MAX : difference;
}

template <class Line>
void forLines(int32_t* L, int32_t* R, int count, Line line) {
    forLanes<int4>(count, [&]<class V>(V, int i) {
        V l = load<V>(L + i), r = load<V>(R + i);
        line(l, r);
        store(L + i, l);
        store(R + i, r);
    });
}

void midSide(int32_t* L, int32_t* R, int count) {
    forLines(L, R, count, []<class V>(V& l, V& r) {
        const V sum = addSaturate(l, r);
        r = subSaturate(l, r);
        l = sum;
    });
}

void intensityMpeg1(int32_t* L, int32_t* R, int count, int position) {
    forLines(L, R, count, [f = IntensityRatioTable_MP3[position]]<class V>(V& l, V& r) {
        const V left = mulQ31(l, splat<V>(f));
        // Subtracting, not multiplying again, makes the two outputs add up to the input exactly:
        // at position 2 a line of 1000 gives 366 and 634.
        r = subWrap(l, left);  // between 0 and l
        l = left;
    });
}

void intensityMpeg2(int32_t* L, int32_t* R, int count, int position, int isScale) {
    // The attenuation is 2^(-n/4), or 2^(-n/2) steps when isScale is 1. Position 5 with isScale 1
    // gives n = 6, so table entry 2 and a shift of 1: a line of 1000 becomes 707, then 353, on the
    // left, and the right keeps 1000.
    const int n = ((position + 1) >> 1) << isScale;
    const int32_t f = IntensityScaleTable_MP3[n % 4];
    // Position 127 with isScale 1 gives n / 4 = 32, too far a shift for a 32-bit lane.
    const int shift = std::min(n / 4, 31);
    const bool odd = (position & 1) != 0;
    forLines(L, R, count, [=]<class V>(V& l, V& r) {
        const V v = mulQ31(l, splat<V>(f)) >> shift;
        if (odd) {
            r = l;
            l = v;
        } else {
            r = v;
        }
    });
}

// An illegal MPEG-2 position under M/S: the right channel takes the left's lines.
void copyScaled(int32_t* L, int32_t* R, int count) {
    forLines(L, R, count, []<class V>(V& l, V& r) { r = mulQ31(l, splat<V>(INT32_MAX)); });
}

// One window's lines of a short band above the intensity bound; false for an MPEG-1 position outside 0..7.
bool intensityShortBand(int32_t* L, int32_t* R, int count, int p, int ms, int id, int isScale) {
    if (id == 1) {
        if (p < 0 || p > 7) return false;
        if (p == 7 && ms != 0) {
            std::copy_n(L, count, R);
        } else {
            intensityMpeg1(L, R, count, p);
        }
    } else if (p < 0) {
        if (ms != 0) {
            copyScaled(L, R, count);
        } else {
            std::fill_n(R, count, 0);
        }
    } else {
        intensityMpeg2(L, R, count, p, isScale);
    }
    return true;
}

}  // namespace

Status StereoDecodeLong_MP3_32s(int32_t* L, int32_t* R, const int8_t* pIsPos, int ms, int is, int isStartBand,
                                int bound, int id, const int16_t* sfbL, int isScale) {
    const int first = sfbL[isStartBand];
    // This runs even when is is zero, and bound does not limit it: isStartBand alone sets how far
    // M/S reaches.
    if (ms != 0) midSide(L, R, first);
    if (is == 0 || first >= bound) return StatusOk;
    // A band that starts below bound is processed whole, past bound if need be.
    for (int b = isStartBand; b < 22 && sfbL[b] < bound; ++b) {
        const int start = sfbL[b], count = sfbL[b + 1] - sfbL[b];
        const int p = pIsPos[b];
        if (id == 1) {
            // Must precede the table lookup, which has eight entries.
            if (p < 0 || p > 7) return StatusCodedDataOutOfRange;
            if (p == 7) {
                if (ms != 0) std::copy_n(L + start, count, R + start);
            } else {
                intensityMpeg1(L + start, R + start, count, p);
            }
        } else if (p < 0) {
            if (ms != 0) copyScaled(L + start, R + start, count);
        } else {
            intensityMpeg2(L + start, R + start, count, p, isScale);
        }
    }
    return StatusOk;
}

Status StereoDecodeShort_MP3_32s(int32_t* L, int32_t* R, const int8_t* pIsPos, int ms, int is,
                                 const int32_t* perWindowIsStart, int id, const int16_t* sfbS, int nLong, int start,
                                 const int32_t* bandBound, int isScale) {
    // The three windows of a band lie one after another: for a band from 4 to 8, window 2 starts
    // at 12 + 8 = 20.
    const auto lines = [sfbS](int band, int window) {
        const int width = sfbS[band + 1] - sfbS[band];
        return std::pair{3 * sfbS[band] + window * width, width};
    };
    if (ms != 0) {
        for (int w = 0; w < 3; ++w) {
            for (int b = start; b < perWindowIsStart[w]; ++b) {
                const auto [first, count] = lines(b, w);
                midSide(L + first, R + first, count);
            }
        }
    }
    if (is == 0) return StatusOk;
    for (int w = 0; w < 3; ++w) {
        for (int b = perWindowIsStart[w]; b < bandBound[w]; ++b) {
            const auto [first, count] = lines(b, w);
            // Needs perWindowIsStart[w] >= start, or the index falls back among the first nLong
            // positions.
            const int p = pIsPos[nLong + 3 * (b - start) + w];
            if (!intensityShortBand(L + first, R + first, count, p, ms, id, isScale)) {
                return StatusCodedDataOutOfRange;
            }
        }
    }
    return StatusOk;
}

}  // namespace kolac::mp3
