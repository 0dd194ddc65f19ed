// Requantization of a granule: |ix|^(4/3) scaled by the gains, stereo decoding, and short blocks put into the
// order of the subbands.
#include <algorithm>
#include <cstring>

#include "frame/checks.h"
#include "mp3/codes.h"
#include "mp3/decode/stereo.h"
#include "vector/copy.h"
#include "vector/fill.h"
#include "vector/fixed_point.h"
#include "vector/lanes.h"
#include "vector/table_math.h"

namespace kolac::mp3 {
namespace {

using Products = Lanes<uint64_t, 2>;

constexpr int LargestValue = 8206;  // 15 and a 13-bit escape

// round(2^14 n^(4/3)).
constexpr auto PowerTable43_MP3 =
    makeTable<uint32_t, LargestValue + 1>([](int n) { return math::round(0x1p14 * math::pow(n, 4.0L / 3)); });
static_assert(PowerTable43_MP3[1] == 1 << 14 && PowerTable43_MP3[8] == 16 << 14);

// 2^(30 + r/4), truncated.
constexpr auto QuarterSteps = makeTable<uint64_t, 4>([](int r) { return math::floor(math::exp2(30 + r / 4.0)); });
static_assert(QuarterSteps[1] == 1276901416 && QuarterSteps[3] == 1805811301);

// The largest magnitude whose line fits 31 bits, by 4 shift + r for the shifts below 32: up to it a line needs no
// saturation. From a shift of 32 up no value in range reaches 2^31.
constexpr auto UnsaturatedLimits = makeTable<uint32_t, 128>([](int i) {
    const int shift = i / 4;
    const uint64_t step = QuarterSteps[static_cast<size_t>(i % 4)];
    int low = 0, high = LargestValue + 1;  // the line of low fits, that of high does not or is past the table
    while (high - low > 1) {
        const int middle = (low + high) / 2;
        (PowerTable43_MP3[static_cast<size_t>(middle)] * step >> shift <= INT32_MAX ? low : high) = middle;
    }
    return low;
});
static_assert(PowerTable43_MP3[LargestValue] * QuarterSteps[3] >> 32 <= INT32_MAX);

bool isPairInRange(const int32_t* values, int i, int len) {
    return magnitude(values[i]) <= LargestValue && (i + 1 >= len || magnitude(values[i + 1]) <= LargestValue);
}

// Four lines at a time from the start, while all four are in range, for a shift from 0 to 63; returns how many
// were done. Lines whose magnitudes stay within `limit` need no saturation; a group with one above it goes through
// `line`, one by one.
template <class Line>
int reQuantizeQuadruples(const int32_t* pSrc, int32_t* pDst, int len, int shift, uint32_t limit, uint64_t step,
                         Line line) {
    const uint4 stepLanes = splat<uint4>(static_cast<uint32_t>(step));
    int i = 0;
    for (; i + 4 <= len; i += 4) {
        const int4 x = load<int4>(pSrc + i);
        const int4 sign = x >> 31;
        // In unsigned lanes, where the magnitude of the most negative value does not overflow.
        const uint4 m = (bitCast<uint4>(x) ^ bitCast<uint4>(sign)) - bitCast<uint4>(sign);
        if (anySet(m > limit)) {
            if (anySet(m > LargestValue)) break;
            for (int k = i; k < i + 4; ++k) pDst[k] = line(pSrc[k]);
            continue;
        }
        const uint4 powers = {PowerTable43_MP3[m[0]], PowerTable43_MP3[m[1]], PowerTable43_MP3[m[2]],
                              PowerTable43_MP3[m[3]]};
        const auto even = bitCast<long2>(mulEvenLanes(powers, stepLanes) >> shift);
        // The product takes the low word of each 64-bit lane: the odd lanes are moved down onto them.
        const auto odd =
            bitCast<long2>(mulEvenLanes(bitCast<uint4>(bitCast<Products>(powers) >> 32), stepLanes) >> shift);
        store(pDst + i, (wordsAt<0>(even, odd) ^ sign) - sign);
    }
    return i;
}

// |x|^(4/3) x 2^(26 - e/4), truncated and saturated, with x's sign; e in quarter-steps of attenuation.
Status ReQuantizeLines_MP3_32s(const int32_t* pSrc, int32_t* pDst, int len, int e) {
    const int q = -e >= 0 ? -e / 4 : -((e + 3) / 4);  // floor(-e / 4)
    const int shift = 18 - q;
    const uint64_t step = QuarterSteps[-e - 4 * q];
    // Every exponent from the side information shifts by 7 or more; a shift of 64 or more leaves nothing.
    const int usedShift = std::clamp(shift, 0, 63);
    const uint64_t keep = shift >= 64 ? 0 : UINT64_MAX;
    const auto line = [=](int32_t x) {
        const uint64_t p = (PowerTable43_MP3[magnitude(x)] * step & keep) >> usedShift;
        const auto m = static_cast<int32_t>(std::min<uint64_t>(shift < 0 && p != 0 ? UINT64_MAX : p, INT32_MAX));
        const int32_t sign = x >> 31;
        return (m ^ sign) - sign;
    };
    int i = 0;
    if (shift >= 0 && shift < 64) {
        const uint32_t limit =
            shift >= 32 ? LargestValue : UnsaturatedLimits[static_cast<size_t>(4 * shift - e - 4 * q)];
        i = reQuantizeQuadruples(pSrc, pDst, len, shift, limit, step, line);
    }
    // A pair is stored only when both of its values are in range.
    for (; i < len; i += 2) {
        if (!isPairInRange(pSrc, i, len)) return StatusCodedDataOutOfRange;
        pDst[i] = line(pSrc[i]);
        if (i + 1 < len) pDst[i + 1] = line(pSrc[i + 1]);
    }
    return StatusOk;
}

struct ShortChannel {
    int start = 0, nLong = 0;
    int32_t bandBound[3] = {};
    int32_t lineBound[3] = {};
    int maxLine() const { return std::max({lineBound[0], lineBound[1], lineBound[2]}); }
};

struct Granule {
    int32_t* xr[2];
    int32_t* bounds;
    const int8_t* sf[2];
    const SideInfo_MP3* si;
    const FrameHeader_MP3* fh;
    int32_t* buffer;
    const int16_t* sfbL;
    const int16_t* sfbS;
    int nch;
    bool ms, is;
    ShortChannel shortBlock[2];
    uint8_t map[2][40];
    int8_t positions[40];  // the right channel's intensity positions, with those of the last bands filled in
    int isStart;
    int32_t perWindowIsStart[3];
    int32_t* out[2];  // where each channel's dequantized lines go
};

bool isShort(const SideInfo_MP3& si) { return si.block_type == 2; }
bool isMixed(const SideInfo_MP3& si) { return si.block_type == 2 && si.mixed_block_flag != 0; }

// The band of window w of short band b in stream order: first line and width.
std::pair<int, int> shortLines(const int16_t* sfbS, int b, int w) {
    const int width = sfbS[b + 1] - sfbS[b];
    return {3 * sfbS[b] + w * width, width};
}

void analyseShort(Granule& g, int c) {
    ShortChannel& channel = g.shortBlock[c];
    const SideInfo_MP3& si = g.si[c];
    channel.start = si.mixed_block_flag != 0 ? 3 : 0;
    channel.nLong = si.mixed_block_flag != 0 ? (g.fh->id == 1 ? 8 : 6) : 0;
    const int bound = g.bounds[c];
    int last = channel.start - 1;
    for (int k = 12; k >= channel.start; --k) {
        if (3 * g.sfbS[k] < bound) {
            last = k;
            break;
        }
    }
    for (int w = 0; w < 3; ++w) {
        channel.bandBound[w] = channel.start;
        channel.lineBound[w] = g.sfbS[channel.start];
        for (int b = last; b >= channel.start; --b) {
            const auto [first, width] = shortLines(g.sfbS, b, w);
            int j = width - 1;
            while (j >= 0 && g.xr[c][first + j] == 0) --j;
            if (j >= 0) {
                channel.bandBound[w] = b + 1;
                channel.lineBound[w] = g.sfbS[b] + j + 1;
                break;
            }
        }
    }
}

Status checkGranule(Granule& g) {
    const FrameHeader_MP3& fh = *g.fh;
    if (static_cast<unsigned>(fh.id) > 1 || static_cast<unsigned>(fh.samplingFreq) > 2 ||
        static_cast<unsigned>(fh.mode) > 3 || static_cast<unsigned>(fh.modeExt) > 3) {
        return StatusMp3BadFrameHeader;
    }
    g.nch = channelCount(fh);
    g.ms = fh.mode == 1 && (fh.modeExt & 2) != 0;
    g.is = fh.mode == 1 && (fh.modeExt & 1) != 0;
    if ((g.ms || g.is) &&
        (g.si[0].block_type != g.si[1].block_type || g.si[0].mixed_block_flag != g.si[1].mixed_block_flag)) {
        return StatusMp3BadSideInfo;
    }
    for (int c = 0; c < g.nch; ++c) {
        if (static_cast<unsigned>(g.si[c].block_type) > 3 || static_cast<unsigned>(g.si[c].mixed_block_flag) > 1) {
            return StatusMp3BadSideInfo;
        }
        if (static_cast<unsigned>(g.bounds[c]) > 576) return StatusBadArgument;
        if (isShort(g.si[c])) analyseShort(g, c);
    }
    return StatusOk;
}

bool isIllegal(const Granule& g, int position) { return g.fh->id == 1 ? position == 7 : position < 0; }

// The last long band (21) and the last short band (12) carry no position. They take that of the band below when
// it is in the intensity region too, the centre otherwise.
void fillLastPositions(Granule& g) {
    std::memcpy(g.positions, g.sf[1], 40);
    const int8_t centre = g.fh->id == 1 ? 3 : 0;
    const SideInfo_MP3& si = g.si[0];
    if (!isShort(si)) {
        g.positions[21] = g.isStart <= 20 ? g.positions[20] : centre;
        return;
    }
    const ShortChannel& channel = g.shortBlock[0];
    for (int w = 0; w < 3; ++w) {
        const int index = channel.nLong + 3 * (12 - channel.start) + w;
        g.positions[index] = g.perWindowIsStart[w] <= 11 ? g.positions[index - 3] : centre;
    }
}

// The long bands of a long or mixed block: isStart, and the M/S gains below it and in illegal intensity bands.
void buildLongGainMap(Granule& g) {
    const SideInfo_MP3& si = g.si[0];
    int v = g.is ? g.bounds[1] : std::max(g.bounds[0], g.bounds[1]);
    int limit = 22;
    if (isMixed(si)) {
        v = std::min(v, 36);
        limit = g.shortBlock[0].nLong;
    }
    for (int k = 21; k >= 0; --k) {
        if (g.sfbL[k] < v) {
            g.isStart = k + 1;
            break;
        }
    }
    if (!isShort(si)) fillLastPositions(g);
    if (!g.ms) return;
    std::fill_n(g.map[0], g.isStart, 2);
    std::fill_n(g.map[1], g.isStart, 2);
    if (!g.is) return;
    for (int b = g.isStart; b < limit; ++b) {
        if (isIllegal(g, isShort(si) ? g.sf[1][b] : g.positions[b])) g.map[0][b] = 2;
    }
}

// The short bands: the intensity bound of each window, the M/S gains, and one band bound for both channels.
void buildShortGainMap(Granule& g) {
    ShortChannel* const channels = g.shortBlock;
    for (int w = 0; w < 3; ++w) {
        g.perWindowIsStart[w] =
            g.is ? channels[1].bandBound[w] : std::max(channels[0].bandBound[w], channels[1].bandBound[w]);
    }
    fillLastPositions(g);
    const int start = channels[0].start, nLong = channels[0].nLong;
    for (int w = 0; w < 3; ++w) {
        const auto index = [=](int b) { return nLong + 3 * (b - start) + w; };
        if (g.ms) {
            for (int b = start; b < g.perWindowIsStart[w]; ++b) g.map[0][index(b)] = g.map[1][index(b)] = 2;
        }
        if (g.ms && g.is) {
            for (int b = g.perWindowIsStart[w]; b < channels[0].bandBound[w]; ++b) {
                if (isIllegal(g, g.positions[index(b)])) g.map[0][index(b)] = 2;
            }
        }
        channels[0].bandBound[w] = channels[1].bandBound[w] =
            std::max(channels[0].bandBound[w], channels[1].bandBound[w]);
    }
}

void buildGainMaps(Granule& g) {
    std::memset(g.map, 0, sizeof g.map);
    g.isStart = 0;
    if (!g.ms && !g.is) return;
    const SideInfo_MP3& si = g.si[0];
    if (!isShort(si) || isMixed(si)) buildLongGainMap(g);
    if (isShort(si)) buildShortGainMap(g);
}

int longExponent(const Granule& g, int c, int band) {
    const SideInfo_MP3& si = g.si[c];
    const int sf = std::abs(g.sf[c][band]);
    return ((PretabTable_MP3[band] * si.preflag + sf) << (si.scalefac_scale + 1)) + g.map[c][band] + 210 -
           si.global_gain;
}

Status dequantizeLong(const Granule& g, int c, const int32_t* src, int32_t* dst, int lineLimit) {
    for (int b = 0; b < 22 && g.sfbL[b] < lineLimit; ++b) {
        const int first = g.sfbL[b];
        const Status status =
            ReQuantizeLines_MP3_32s(src + first, dst + first, g.sfbL[b + 1] - first, longExponent(g, c, b));
        if (status != StatusOk) return status;
    }
    return StatusOk;
}

Status dequantizeShort(Granule& g, int c, int32_t* dst) {
    const SideInfo_MP3& si = g.si[c];
    const ShortChannel& channel = g.shortBlock[c];
    if (isMixed(si)) {
        if (const Status status = dequantizeLong(g, c, g.xr[c], dst, 36); status != StatusOk) return status;
    }
    for (int w = 0; w < 3; ++w) {
        if (static_cast<unsigned>(si.subblock_gain[w]) > 7) return StatusCodedDataOutOfRange;
        const int gain = 8 * si.subblock_gain[w];
        for (int b = channel.start; b < channel.bandBound[w]; ++b) {
            const int index = channel.nLong + 3 * (b - channel.start) + w;
            const int e =
                (std::abs(g.sf[c][index]) << (si.scalefac_scale + 1)) + g.map[c][index] + 210 - si.global_gain + gain;
            const auto [first, width] = shortLines(g.sfbS, b, w);
            const Status status = ReQuantizeLines_MP3_32s(g.xr[c] + first, dst + first, width, e);
            if (status != StatusOk) return status;
        }
    }
    return StatusOk;
}

Status dequantize(Granule& g) {
    bool shortSeen = false;
    for (int c = 0; c < g.nch; ++c) {
        const SideInfo_MP3& si = g.si[c];
        if (static_cast<unsigned>(si.global_gain) > 255 || static_cast<unsigned>(si.scalefac_scale) > 1 ||
            static_cast<unsigned>(si.preflag) > 1) {
            return StatusMp3BadSideInfo;
        }
        if (!isShort(si)) {
            g.out[c] = g.xr[c];
            if (g.bounds[c] > 0) {
                if (const Status status = dequantizeLong(g, c, g.xr[c], g.xr[c], g.bounds[c]); status != StatusOk) {
                    return status;
                }
            }
            continue;
        }
        g.out[c] = shortSeen ? g.xr[0] : g.buffer;
        shortSeen = true;
        if (const Status status = dequantizeShort(g, c, g.out[c]); status != StatusOk) return status;
    }
    return StatusOk;
}

Status decodeStereo(Granule& g) {
    int32_t* const bounds = g.bounds;
    const SideInfo_MP3& si = g.si[0];
    const int isScale = g.si[1].scalefac_compress & 1;
    const int id = g.fh->id;
    if (!isShort(si)) {
        bounds[0] = bounds[1] = std::max(bounds[0], bounds[1]);
        return StereoDecodeLong_MP3_32s(g.out[0], g.out[1], g.positions, g.ms, g.is, g.isStart, bounds[0], id, g.sfbL,
                                        isScale);
    }
    if (isMixed(si)) {
        bounds[0] = std::min(bounds[0], 36);
        const Status status = StereoDecodeLong_MP3_32s(g.out[0], g.out[1], g.sf[1], g.ms, g.is, g.isStart, bounds[0],
                                                       id, g.sfbL, isScale);
        if (status != StatusOk) return status;
    }
    const ShortChannel& channel = g.shortBlock[0];
    const Status status = StereoDecodeShort_MP3_32s(g.out[0], g.out[1], g.positions, g.ms, g.is, g.perWindowIsStart, id,
                                                    g.sfbS, channel.nLong, channel.start, channel.bandBound, isScale);
    bounds[0] = bounds[1] = 3 * std::max(g.shortBlock[0].maxLine(), g.shortBlock[1].maxLine());
    return status;
}

// Short-block lines from stream order into the six slots of each window in every 18-line subband.
void reorderShort(Granule& g, int c) {
    const ShortChannel& channel = g.shortBlock[c];
    const int32_t* const src = g.out[c];
    int32_t* const dst = g.xr[c];
    const bool mixed = isMixed(g.si[c]);
    if (mixed) std::copy_n(src, 36, dst);
    const int end = 18 * ((g.bounds[c] + 17) / 18);
    // A caller's short table whose band 3 starts below line 12 has more short lines than the 540 after a mixed
    // block's 36; those beyond the granule's slots of a window are dropped.
    const int slots = (576 - (mixed ? 36 : 0)) / 3;
    for (int w = 0; w < 3; ++w) {
        int32_t* const base = dst + (mixed ? 36 : 0) + 6 * w;
        int k = 0;
        const auto at = [base](int i) { return base + 18 * (i / 6) + i % 6; };
        for (int b = channel.start; b < channel.bandBound[w]; ++b) {
            const auto [first, width] = shortLines(g.sfbS, b, w);
            const int count = std::min(width, slots - k);
            for (int j = 0; j < count; ++j, ++k) *at(k) = src[first + j];
        }
        for (; at(k) < dst + end; ++k) *at(k) = 0;
    }
    g.bounds[c] = end;
}

Status requantize(Granule& g) {
    if (const Status status = checkGranule(g); status != StatusOk) return status;
    buildGainMaps(g);
    if (const Status status = dequantize(g); status != StatusOk) return status;
    if (g.ms || g.is) {
        if (const Status status = decodeStereo(g); status != StatusOk) return status;
    } else {
        for (int c = 0; c < g.nch; ++c) {
            if (isShort(g.si[c])) g.bounds[c] = 3 * g.shortBlock[c].maxLine();
        }
    }
    for (int c = g.nch - 1; c >= 0; --c) {
        if (isShort(g.si[c])) reorderShort(g, c);
        int bound = g.bounds[c];
        while (bound > 0 && g.xr[c][bound - 1] == 0) --bound;
        g.bounds[c] = bound;
    }
    return StatusOk;
}

}  // namespace
}  // namespace kolac::mp3

using namespace kolac;
using namespace kolac::mp3;

Status kolsReQuantizeSfb_MP3_32s_I(int32_t* pSrcDstIsXr, int32_t* pNonZeroBound, const int8_t* pScaleFactor,
                                   const SideInfo_MP3* pSI, const FrameHeader_MP3* pFH, int32_t* pBuffer,
                                   const int16_t* pSfbTableLong, const int16_t* pSfbTableShort) {
    if (anyNull(pSrcDstIsXr, pNonZeroBound, pScaleFactor, pSI, pFH, pBuffer, pSfbTableLong, pSfbTableShort)) {
        return StatusNullPointer;
    }
    Granule g{};
    g.xr[0] = pSrcDstIsXr;
    g.xr[1] = pSrcDstIsXr + 576;
    g.bounds = pNonZeroBound;
    g.sf[0] = pScaleFactor;
    g.sf[1] = pScaleFactor + 40;
    g.si = pSI;
    g.fh = pFH;
    g.buffer = pBuffer;
    const int row =
        static_cast<unsigned>(pFH->id) <= 1 && static_cast<unsigned>(pFH->samplingFreq) <= 2 ? bandRow(*pFH) : 0;
    g.sfbL = pSfbTableLong + 23 * row;
    g.sfbS = pSfbTableShort + 14 * row;
    return requantize(g);
}

Status kolsReQuantize_MP3_32s_I(int32_t* pSrcDstIsXr, int32_t* pNonZeroBound, const int8_t* pScaleFactor,
                                const SideInfo_MP3* pSI, const FrameHeader_MP3* pFH, int32_t* pBuffer) {
    return kolsReQuantizeSfb_MP3_32s_I(pSrcDstIsXr, pNonZeroBound, pScaleFactor, pSI, pFH, pBuffer,
                                       &SfbTableLong_MP3[0][0], &SfbTableShort_MP3[0][0]);
}
