// The quantization of one frame: per granule and channel the bit targets, the scale factors, the rate loop and
// the side information; then the reservoir and the stuffing.
#include <algorithm>
#include <cstring>

#include "frame/checks.h"
#include "mp3/codes.h"
#include "mp3/quantize/quantize_loop.h"
#include "vector/fill.h"
#include "vector/fixed_point.h"
#include "vector/lanes.h"

namespace kolac::mp3 {
namespace {

// The line from which the bandwidth limit clears the spectrum, by samplingFreq.
constexpr int32_t LineLimitTable_MP3[3] = {418, 384, 576};
constexpr int32_t RatioFloor = 214748;  // 0.0001 in Q31

struct Frame {
    const FrameHeader_MP3& header;
    int granules, channels;
    bool intensity;
    int meanBits;
};

// The coded bands of a pair: the right channel of an intensity frame stops at the bound.
void codedBands(const Frame& frame, int channel, bool isShort, const int32_t* bound, int32_t* sfbMax) {
    const bool limited = channel == 1 && frame.intensity;
    if (!isShort) {
        sfbMax[0] = limited ? std::clamp(bound[0], 0, 21) : 21;
        sfbMax[1] = sfbMax[2] = 0;
        return;
    }
    for (int w = 0; w < 3; ++w) sfbMax[w] = limited ? std::clamp(bound[w], 0, 12) : 12;
}

// body(first, end, index) for the lines of long bands 0 .. longBands - 1, or of the three windows of short bands
// 0 .. shortBands - 1, with the band's index in the scale-factor record.
template <class Body>
void forBands(bool isShort, const int16_t* table, int longBands, int shortBands, Body body) {
    if (!isShort) {
        for (int sfb = 0; sfb < longBands; ++sfb) body(table[sfb], table[sfb + 1], sfb);
        return;
    }
    for (int sfb = 0; sfb < shortBands; ++sfb) {
        const int start = table[sfb], width = table[sfb + 1] - start;
        for (int w = 0; w < 3; ++w) body(3 * start + w * width, 3 * start + (w + 1) * width, 3 * sfb + w);
    }
}

// Per band, the first line of its largest magnitude, the last band (which has no scale factor) included;
// returns the largest of all.
int32_t bandPeaks(const int32_t* x, bool isShort, const int16_t* table, int32_t* maxPos) {
    int32_t overall = 0;
    forBands(isShort, table, 22, 13, [&](int first, int end, int index) {
        int best = first;
        for (int i = first; i < end; ++i) {
            if (x[i] > x[best]) best = i;
        }
        maxPos[index] = best;
        overall = std::max(overall, x[best]);
    });
    return overall;
}

void energies(const int32_t* x, bool isShort, const int16_t* table, const int32_t* ratio, QuantLoopContext_MP3& ctx) {
    forBands(isShort, table, 21, 12, [&](int first, int end, int index) {
        uint32_t e = 0;
        for (int i = first; i < end; ++i) e += static_cast<uint32_t>(mulHigh(x[i], x[i]));
        ctx.energy[index] = static_cast<int32_t>(e);
        ctx.allowed[index] = mulHigh(ratio[index], static_cast<int32_t>(e));
    });
}

// What granule 0 sent for band i: its scale factor in the bits of its slen, which granule 1 reuses.
int8_t sentInGranule0(const int8_t* sf0, const SideInfo_MP3& si0, int i) {
    const int slen = SlenTable_MP3[i < 11 ? 0 : 1][si0.scalefac_compress & 15];
    return static_cast<int8_t>(si0.part2_3_length == 0 ? 0 : sf0[i] & ((1 << slen) - 1));
}

void reuseGranule0(int8_t* sf, const int8_t* sf0, const SideInfo_MP3& si0, const int32_t* scfsi) {
    constexpr int Groups[5] = {0, 6, 11, 16, 21};
    for (int group = 0; group < 4; ++group) {
        if (scfsi[group] == 0) continue;
        for (int i = Groups[group]; i < Groups[group + 1]; ++i) sf[i] = sentInGranule0(sf0, si0, i);
    }
}

// A decoder starts intensity after the right channel's last non-zero line, and would read the scale factors of
// the bands between it and the bound as positions: 7, no position, keeps those bands as they were coded.
bool markBandsBelowBound(const int32_t* ix, bool isShort, const int16_t* table, const int32_t* bound, int8_t* sf) {
    bool marked = false;
    if (!isShort) {
        int last = 575;
        while (last >= 0 && ix[last] == 0) --last;
        for (int sfb = 0; sfb < std::clamp(bound[0], 0, 21); ++sfb) {
            if (table[sfb] > last) {
                sf[sfb] = 7;
                marked = true;
            }
        }
        return marked;
    }
    for (int w = 0; w < 3; ++w) {
        int last = -1;  // the last band of window w with a non-zero line
        for (int sfb = 0; sfb < 13; ++sfb) {
            const int start = table[sfb], width = table[sfb + 1] - start;
            const int32_t* lines = ix + 3 * start + w * width;
            if (std::any_of(lines, lines + width, [](int32_t v) { return v != 0; })) last = sfb;
        }
        for (int sfb = last + 1; sfb < std::clamp(bound[w], 0, 12); ++sfb) {
            sf[3 * sfb + w] = 7;
            marked = true;
        }
    }
    return marked;
}

// The scale factors of an intensity frame's right channel sent without values: its positions from the bound up,
// 7 in every band below it. Sets scalefac_compress and part2Bits.
void sendPositionsOnly(int8_t* sf, SideInfo_MP3* si, bool isShort, const int16_t* table, const int32_t* bound,
                       const int32_t* scfsi, int granule, QuantLoopContext_MP3* ctx) {
    static constexpr int32_t NoLines[576] = {};
    markBandsBelowBound(NoLines, isShort, table, bound, sf);
    chooseScalefacCompress(sf, si, scfsi, ctx, granule);
}

// The longest part2_3_length of a pair that leaves the later pairs the bits reserved for them; a frame without
// reserved bits leaves its pairs to their targets alone.
int32_t pairCeiling(const FrameBitPlan_MP3& plan, const BitReservoir_MP3& res, int meanBits, int pair,
                    const int32_t* reserve) {
    int32_t after = 0;
    for (int later = pair + 1; later < 4; ++later) after += reserve[later];
    return after == 0 && reserve[pair] == 0 ? INT32_MAX : PairBitCeiling_MP3(plan, res, meanBits, pair, after);
}

struct PairRecords {
    int32_t* x;
    int8_t* sf;
    SideInfo_MP3* si;
    PsychoacousticOutput_MP3* psy;
    int32_t* count1Len;
    int32_t* hufSize;
};

struct PairContext {
    const Frame& frame;
    int g, c;
    const int8_t* sf0;  // granule 0's record and side information of the channel, in granule 1
    const SideInfo_MP3* si0;
    const int32_t* scfsi;
    const int32_t* bound;
    int32_t ceiling;  // the longest part2_3_length that leaves the later pairs their reserve
};

// The bits that the right channel of an MPEG-1 intensity frame needs whatever else it gets: its scale factors
// sent without values. They are set aside before any pair of the frame is coded.
int32_t positionsOnlyBits(const int8_t* sf0, const SideInfo_MP3& si0, const FrameHeader_MP3& header,
                          const int32_t* bound, const int32_t* scfsi, int granule) {
    int8_t sf[40];
    std::memcpy(sf, sf0, sizeof sf);
    SideInfo_MP3 si = si0;
    const bool isShort = si.block_type == 2;
    const int16_t* table = isShort ? SfbTableShort_MP3[bandRow(header)] : SfbTableLong_MP3[bandRow(header)];
    QuantLoopContext_MP3 ctx{};
    sendPositionsOnly(sf, &si, isShort, table, bound, scfsi, granule, &ctx);
    return ctx.part2Bits;
}

// In an MPEG-1 intensity frame, the bits of each right channel.
void reserveRightChannels(const Frame& frame, const int8_t* sf, const SideInfo_MP3* si, const int32_t* scfsi,
                          const int32_t* bound, int32_t* reserve) {
    if (!frame.intensity || frame.header.id != 1 || frame.channels != 2) return;
    for (int g = 0; g < frame.granules; ++g) {
        reserve[2 * g + 1] =
            positionsOnlyBits(sf + 40 * (2 * g + 1), si[2 * g + 1], frame.header, bound + 3 * g, scfsi + 4, g);
    }
}

// The clearing of what is not coded, the ratio floor and the magnitudes; returns the largest one.
int32_t prepare(const PairContext& p, PairRecords pair, bool isShort, const int16_t* table,
                const FrameBitPlan_MP3& plan, const BitReservoir_MP3& res, uint32_t* negative,
                QuantLoopContext_MP3& ctx) {
    int32_t* x = pair.x;
    if (plan.meanPerPair <= 764 && res.bitsHeld < static_cast<int32_t>((int64_t{res.maxBits} * 4080218931LL) >> 32) &&
        pair.psy->pe >= 500) {
        std::fill(x + LineLimitTable_MP3[p.frame.header.samplingFreq], x + 576, 0);
    }
    std::fill(x + (isShort ? 3 * table[12] : table[21]), x + 576, 0);
    int32_t* ratio = pair.psy->ratio;
    for (int i = 0; i < (isShort ? 36 : 21); ++i) ratio[i] = std::max(ratio[i] == 0 ? INT32_MAX : ratio[i], RatioFloor);
    // The signs as masks of all ones, which turn the magnitudes back by (v ^ m) - m.
    for (int i = 0; i < 576; i += 4) {
        const uint4 v = load<uint4>(x + i), sign = bitCast<uint4>(load<int4>(x + i) >> 31);
        store(negative + i, sign);
        store(x + i, (v ^ sign) - sign);
    }
    return bandPeaks(x, isShort, table, ctx.maxPos);
}

// An empty right channel of an intensity frame still sends its positions, and 7 below the bound: the pairs
// before it left it the bits.
void codeWithoutValues(const PairContext& p, PairRecords pair, bool isShort, const int16_t* table, bool mpeg1Intensity,
                       QuantLoopContext_MP3& ctx) {
    SideInfo_MP3& si = *pair.si;
    std::fill(pair.x, pair.x + 576, 0);
    ctx = QuantLoopContext_MP3{};
    if (!mpeg1Intensity) return;
    sendPositionsOnly(pair.sf, &si, isShort, table, p.bound, p.scfsi, p.g, &ctx);
    si.part2_3_length = ctx.part2Bits;
}

// Returns false when the pair cannot be coded within its ceiling, with nothing but its scale factors changed.
bool codeValues(const PairContext& p, PairRecords pair, bool isShort, const int16_t* table, bool mpeg1Intensity,
                int32_t ceiling, const uint32_t* negative, QuantLoopContext_MP3& ctx, int32_t* work) {
    SideInfo_MP3& si = *pair.si;
    int32_t* x = pair.x;
    int32_t level[40];
    Fill_32s(0, level, 40);
    Fill_32s(0, work, 576);
    energies(x, isShort, table, pair.psy->ratio, ctx);
    EstimateBandSteps_MP3(x, level, &si, pair.psy->ratio, &ctx);
    SetupScaleFactors_MP3(level, pair.sf, &p.frame.header, &si, p.scfsi, &ctx, p.g);
    // The decoder takes granule 0's scale factors in the groups that granule 1 reuses: so must the loop.
    if (p.si0 != nullptr && p.frame.header.id == 1 && !isShort && p.si0->block_type != 2) {
        reuseGranule0(pair.sf, p.sf0, *p.si0, p.scfsi);
        chooseScalefacCompress(pair.sf, &si, p.scfsi, &ctx, p.g);
    }
    int32_t bits = QuantizeInnerLoop_MP3(x, work, &si, &ctx, pair.sf, ctx.sfbMax, table, work + 576);
    if (ctx.part2Bits + bits > ceiling) {
        // The bits set aside for the later right channels' scale factors are not this pair's: climb on from here.
        if (ceiling - ctx.part2Bits <= 0) return false;
        ctx.maxHuffmanBits = ceiling - ctx.part2Bits;
        bits = QuantizeInnerLoop_MP3(x, work, &si, &ctx, pair.sf, ctx.sfbMax, table, work + 576);
    }
    if (mpeg1Intensity && markBandsBelowBound(work, isShort, table, p.bound, pair.sf)) {
        chooseScalefacCompress(pair.sf, &si, p.scfsi, &ctx, p.g);
    }
    si.part2_3_length = ctx.part2Bits + bits;
    for (int i = 0; i < 576; i += 4) {
        const uint4 sign = load<uint4>(negative + i);
        store(x + i, (load<uint4>(work + i) ^ sign) - sign);
    }
    return true;
}

void quantizePair(const PairContext& p, PairRecords pair, const FrameBitPlan_MP3& plan, const BitReservoir_MP3& res,
                  int32_t* work) {
    const FrameHeader_MP3& header = p.frame.header;
    SideInfo_MP3& si = *pair.si;
    const bool isShort = si.block_type == 2;
    const int16_t* table = isShort ? SfbTableShort_MP3[bandRow(header)] : SfbTableLong_MP3[bandRow(header)];
    QuantLoopContext_MP3 ctx{};
    codedBands(p.frame, p.c, isShort, p.bound, ctx.sfbMax);
    uint32_t negative[576];
    const int32_t peak = prepare(p, pair, isShort, table, plan, res, negative, ctx);

    const SideInfo_MP3 kept = si;
    si = SideInfo_MP3{};
    si.window_switching_flag = kept.window_switching_flag;
    si.block_type = kept.block_type;
    si.mixed_block_flag = kept.mixed_block_flag;
    const SideInfo_MP3 cleared = si;

    const PairTargets targets =
        PairBitTargets_MP3(plan, res, p.frame.meanBits, p.g * p.frame.channels + p.c, isShort ? 126 : 74);
    ctx.lowTarget = targets.lowTarget;
    ctx.maxHuffmanBits = targets.maxHuffmanBits;
    const bool mpeg1Intensity = header.id == 1 && p.c == 1 && p.frame.intensity;
    if (peak == 0 || ctx.maxHuffmanBits <= 0 ||
        !codeValues(p, pair, isShort, table, mpeg1Intensity, p.ceiling, negative, ctx, work)) {
        si = cleared;
        codeWithoutValues(p, pair, isShort, table, mpeg1Intensity, ctx);
    }
    si.global_gain = ctx.step + 210;
    *pair.count1Len = ctx.count1Lines;
    *pair.hufSize = ctx.hufBits;
}

}  // namespace
}  // namespace kolac::mp3

using namespace kolac;
using namespace kolac::mp3;

Status kolsQuantize_MP3_32s_I(int32_t* pSrcDstXr, int8_t* pScaleFactor, const int32_t* pScfsi, int32_t* pCount1Len,
                              int32_t* pHufSize, const FrameHeader_MP3* pFH, SideInfo_MP3* pSI,
                              PsychoacousticOutput_MP3* pPsyOut, const PsychoacousticState_MP3* pPsyState,
                              BitReservoir_MP3* pRes, int meanBits, const int32_t* pIsSfbBound, int32_t* pWork) {
    if (anyNull(pSrcDstXr, pScaleFactor, pScfsi, pCount1Len, pHufSize, pFH, pSI, pPsyOut, pPsyState, pRes, pIsSfbBound,
                pWork)) {
        return StatusNullPointer;
    }
    if (static_cast<uint32_t>(pFH->samplingFreq) > 2 || static_cast<uint32_t>(pFH->id) > 1) {
        return StatusMp3BadFrameHeader;
    }
    // A negative budget would divide by a zero demand; from 2^16 on meanBits 2^15 leaves 32 bits.
    if (meanBits < 0 || meanBits > 65535) return StatusBadArgument;

    const Frame frame{*pFH, pFH->id == 1 ? 2 : 1, pFH->mode == 3 ? 1 : 2, pFH->mode == 1 && (pFH->modeExt & 1) != 0,
                      meanBits};
    FrameBitPlan_MP3 plan{};
    PlanFrameBits_MP3(&plan, pSI, pPsyOut, pPsyState, meanBits, frame.granules, frame.channels);
    int32_t reserve[4] = {};
    reserveRightChannels(frame, pScaleFactor, pSI, pScfsi, pIsSfbBound, reserve);
    for (int g = 0; g < frame.granules; ++g) {
        for (int c = 0; c < frame.channels; ++c) {
            const int pair = g * frame.channels + c;
            SideInfo_MP3& si = pSI[pair];
            if (si.window_switching_flag != 0 && si.mixed_block_flag != 0) return StatusMp3BadSideInfo;
            if (si.window_switching_flag == 0 && si.block_type != 0) return StatusMp3BadSideInfo;
            const bool previous = g == 1;
            const PairContext context{frame,
                                      g,
                                      c,
                                      previous ? pScaleFactor + 40 * c : nullptr,
                                      previous ? &pSI[c] : nullptr,
                                      pScfsi + 4 * c,
                                      pIsSfbBound + 3 * g,
                                      pairCeiling(plan, *pRes, meanBits, pair, reserve)};
            quantizePair(context,
                         {pSrcDstXr + 576 * pair, pScaleFactor + 40 * pair, &si, pPsyOut + pair, pCount1Len + pair,
                          pHufSize + pair},
                         plan, *pRes, pWork);
            AccountPairBits_MP3(&plan, pair, si.part2_3_length);
        }
    }
    CloseFrameBits_MP3(plan, pRes, meanBits, pSI, pHufSize);
    return StatusOk;
}
