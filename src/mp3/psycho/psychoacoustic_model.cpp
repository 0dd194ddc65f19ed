// Psychoacoustic model 2 of ISO/IEC 11172-3 (annex D) in integers, with the encoder's frame decisions on top:
// block types, M/S and intensity stereo, and the intensity bound.
#include <algorithm>
#include <cstring>

#include "frame/checks.h"
#include "frame/placement.h"
#include "kolac/mp3.h"
#include "mp3/psycho/fixed_math.h"
#include "mp3/psycho/model_fft.h"
#include "mp3/psycho/model_stages.h"
#include "mp3/psycho/wide_sums.h"
#include "vector/lanes.h"
#include "vector/table_math.h"

namespace kolac::mp3 {
namespace {

static_assert(sizeof(PsychoacousticBlock_MP3) == 454 * 4 && sizeof(PsychoacousticOutput_MP3) == 37 * 4);

// Hann windows in Q15.
template <int N>
constexpr auto HannWindow = makeTable<int16_t, N>([](int i) {
    return std::min<int64_t>(32767, math::round(32768 * 0.5 * (1 - math::cos(2 * math::pi * (i + 0.5) / N))));
});
static_assert(HannWindow<256>[0] == 1 && HannWindow<1024>[511] == 32767);

// The first intensity band by bit-rate row and samplingFreq; long blocks take row bitRate - 3, short ones
// bitRate - 6.
constexpr int32_t IntensityBoundTable_MP3[6][3] = {{6, 6, 7},    {8, 8, 8},    {10, 10, 10},
                                                   {13, 12, 13}, {15, 15, 16}, {18, 18, 18}};

// The scratch that the caller's work buffer holds: spectra and unpredictability of both channels and the short
// partition energies of the four blocks.
struct Scratch {
    Complex_32sc longSpec[2][LongLines];
    Complex_32sc shortSpec[2][3][ShortLines];
    int32_t unpredictability[2][LongLines];
    int64_t enS[4][3][MaxShort];
};
static_assert(sizeof(Scratch) + 8 <= 25152);

// Instants i .. i + lanes - 1 of channel c. With two channels each 32-bit word holds one instant, the left
// sample in its low half, so the loads never leave the instants of the block.
template <class V, int Nch>
KOLAC_INLINE V channelSamples(const int16_t* src, int c, int i) {
    if constexpr (Scalar<V>) {
        return src[i * Nch + c];
    } else if constexpr (Nch == 1) {
        return convert<int32_t>(load<short4>(src + i));
    } else {
        const V words = load<V>(src + 2 * i);
        return c == 0 ? (words << 16) >> 16 : words >> 16;
    }
}

// The product fits in 31 bits and its floor by 2^15 in 16.
template <int N, int Nch>
void windowed(const int16_t* src, int c, int16_t* dst) {
    forLanes<int4>(N, [&]<class V>(V, int i) {
        const V x =
            channelSamples<V, Nch>(src, c, i) * convert<int32_t>(load<LanesLike<int16_t, V>>(&HannWindow<N>[i]));
        store(dst + i, convert<int16_t>(x >> 15));
    });
}

// The block of N instants from src, of channel c of nch.
template <int N>
void windowed(const int16_t* src, int nch, int c, int16_t* dst) {
    if (nch == 1) {
        windowed<N, 1>(src, c, dst);
    } else {
        windowed<N, 2>(src, c, dst);
    }
}

// The block-type table of the decision: what a granule gets from its channel's wish and the pending decision.
struct Decision {
    int32_t blockType, next;
};

Decision decide(bool longOk, int32_t next, int32_t& last) {
    if (longOk) {
        if (next == 0 || next == 3) {
            last = 0;
            return {next, 0};
        }
        if (next == 2) {
            last = 3;
            return {2, 3};
        }
        return {next, last};
    }
    last = 2;
    if (next == 0) return {1, 2};
    if (next == 3) return {2, 2};
    return {next, 2};
}

// What one call carries from the analysis to the decisions and the output.
struct Frame {
    int nGr, nch, ms, nBlocks;
    int32_t previousPe[4];  // the state's, for output granule 0
    int32_t next[2];        // the block type that each channel's next output granule must take
    int32_t last[2];
    int32_t pe[2][4];
    int32_t ratioLong[2][4][36];
    int32_t ratioShort[2][4][36];
};

void spectra(const int16_t* granule, const Frame& frame, Scratch& scratch, PsychoacousticState_MP3& state) {
    for (int c = 0; c < frame.nch; ++c) {
        int16_t block[1024];
        windowed<1024>(granule, frame.nch, c, block);
        FFT1024_MP3_16s(block, scratch.longSpec[c]);
        UnpredictLong_MP3(scratch.longSpec[c], &state.block[c], scratch.unpredictability[c]);
        for (int w = 0; w < 3; ++w) {
            windowed<256>(granule + (256 + 128 * w) * frame.nch, frame.nch, c, block);
            FFT256_MP3_16s(block, scratch.shortSpec[c][w]);
        }
        UnpredictShort_MP3(scratch.shortSpec[c][0], scratch.shortSpec[c][1], scratch.shortSpec[c][2],
                           scratch.unpredictability[c]);
    }
}

// A channel may keep long blocks unless its entropy is high or its short windows' energies differ widely.
void decideBlockTypes(int g, Frame& frame, const Scratch& scratch, int nShort, SideInfo_MP3* pSideInfo) {
    bool longOk[2] = {true, true};
    for (int c = 0; c < frame.nch; ++c) {
        const int32_t pe = frame.pe[g][c];
        int64_t e[3] = {};
        for (int w = 0; w < 3; ++w) {
            for (int p = 0; p < nShort; ++p) e[w] += scratch.enS[c][w][p];
        }
        const int64_t mx = std::max({e[0], e[1], e[2]}), mn = std::min({e[0], e[1], e[2]});
        longOk[c] = pe <= 1000 && mx <= 40 * mn && !(mx > 8 * mn && pe > 800);
    }
    if (frame.nch == 2 && !(longOk[0] && longOk[1])) longOk[0] = longOk[1] = false;
    for (int c = 0; c < frame.nch; ++c) {
        const Decision d = decide(longOk[c], frame.next[c], frame.last[c]);
        frame.next[c] = d.next;
        SideInfo_MP3& si = pSideInfo[g * frame.nch + c];
        si.block_type = d.blockType;
        si.window_switching_flag = d.blockType != 0 ? 1 : 0;
        si.mixed_block_flag = 0;
    }
}

// The perceptual entropy of one block over the long partitions.
int32_t perceptualEntropy(const int64_t* pEn, const int64_t* pThr, const int16_t* pBounds, int nLong) {
    constexpr int64_t Log10Of2 = 646456993;  // Q31
    int64_t acc = 0;
    for (int p = 0; p < nLong; ++p) {
        const int width = pBounds[p + 1] - pBounds[p];
        uint32_t mant = 0;
        int32_t shift = 0;
        normalize64(static_cast<uint64_t>(pThr[p] + 1), &mant, &shift);
        const int32_t r = reciprocalOfMantissa(mant);
        // en / (thr + 1) with eleven fraction bits, at least 1.
        const int64_t x = std::max<int64_t>(shiftBy(mulShiftWide(pEn[p], r, 31), 51 - shift), 2048);
        int32_t e = 0, f = 0, z = 0;
        if (x <= INT32_MAX) {
            Log2Fast_MP3_32u(static_cast<uint32_t>(x), &e, &f);
        } else {
            uint32_t m2 = 0;
            int32_t s2 = 0;
            normalize64(static_cast<uint64_t>(x), &m2, &s2);
            Log2Fast_MP3_32u(m2, &e, &f);
            z = s2 - 32;
        }
        const int64_t l = Log10Of2 * (e - 11 - z) + ((Log10Of2 * f) >> 14);
        acc += (width * l) >> 26;
    }
    return static_cast<int32_t>(acc >> 5);
}

void analyseGranule(int g, const int16_t* pSrc, Frame& frame, Scratch& scratch, PsychoacousticState_MP3& state,
                    const PsyRateParams_MP3& rate, SideInfo_MP3* pSideInfo) {
    spectra(pSrc + g * 576 * frame.nch, frame, scratch, state);
    LongEnergies energies;
    PartitionEnergyLong_MP3(scratch.longSpec, scratch.unpredictability, frame.nch, frame.ms, rate.longBounds,
                            rate.nLong, &energies);
    int64_t thr[4][MaxLong];
    ThresholdLong_MP3(energies, thr, rate, &state, frame.next, frame.nBlocks, frame.ms);
    for (int b = 0; b < frame.nBlocks; ++b) {
        frame.pe[g][b] = perceptualEntropy(energies.en[b], thr[b], rate.longBounds, rate.nLong);
    }
    PartitionEnergyShort_MP3(scratch.shortSpec, frame.nch, frame.ms, rate.shortBounds, rate.nShort, scratch.enS);
    int64_t thrS[4][3][MaxShort];
    ThresholdShort_MP3(scratch.enS, thrS, rate, &state, frame.nBlocks, frame.ms);
    decideBlockTypes(g, frame, scratch, rate.nShort, pSideInfo);
    for (int b = 0; b < frame.nBlocks; ++b) {
        SfbRatio_MP3(energies.en[b], thr[b], frame.ratioLong[g][b], rate.longSfbWeight, rate.longSfbPart, 21, 1);
        for (int w = 0; w < 3; ++w) {
            SfbRatio_MP3(scratch.enS[b][w], thrS[b][w], frame.ratioShort[g][b] + w, rate.shortSfbWeight,
                         rate.shortSfbPart, 12, 3);
        }
    }
}

int32_t outputPe(const Frame& frame, int g, int b) { return g == 0 ? frame.previousPe[b] : frame.pe[g - 1][b]; }

// M/S when both channels of every output granule share a block type and it costs no more entropy; intensity
// below 96 kbit/s, except in free format, which has no row of bounds.
void decideStereo(const Frame& frame, FrameHeader_MP3& header, const SideInfo_MP3* pSideInfo, int32_t* pIsSfbBound) {
    int msOn = 0;
    if (frame.ms != 0) {
        int64_t lr = 0, mid = 0;
        bool sameTypes = true;
        for (int g = 0; g < frame.nGr; ++g) {
            lr += int64_t{outputPe(frame, g, 0)} + outputPe(frame, g, 1);
            mid += int64_t{outputPe(frame, g, 2)} + outputPe(frame, g, 3);
            sameTypes = sameTypes && pSideInfo[g * 2].block_type == pSideInfo[g * 2 + 1].block_type;
        }
        msOn = sameTypes && mid <= lr ? 1 : 0;
    }
    const bool intensity = frame.nch == 2 && header.bitRate < 9 && header.bitRate > 0;
    header.modeExt = 2 * msOn + (intensity ? 1 : 0);
    if (!intensity) return;
    for (int g = 0; g < frame.nGr; ++g) {
        int32_t* bound = pIsSfbBound + 3 * g;
        if (pSideInfo[g * 2].block_type == 2) {
            std::fill_n(bound, 3, IntensityBoundTable_MP3[std::max(header.bitRate - 6, 0)][header.samplingFreq]);
        } else {
            bound[0] = IntensityBoundTable_MP3[std::max(header.bitRate - 3, 0)][header.samplingFreq];
        }
    }
}

void writeOutput(const Frame& frame, int msOn, const SideInfo_MP3* pSideInfo, PsychoacousticOutput_MP3* pPsyOut,
                 PsychoacousticState_MP3& state) {
    for (int g = 0; g < frame.nGr; ++g) {
        for (int c = 0; c < frame.nch; ++c) {
            const int b = 2 * msOn + c;
            const bool isShort = pSideInfo[g * frame.nch + c].block_type == 2;
            const PsychoacousticBlock_MP3& kept = state.block[b];
            const int32_t* ratios = isShort ? (g == 0 ? kept.ratioShort : frame.ratioShort[g - 1][b])
                                            : (g == 0 ? kept.ratioLong : frame.ratioLong[g - 1][b]);
            std::memcpy(pPsyOut[g * frame.nch + c].ratio, ratios, sizeof pPsyOut->ratio);
            pPsyOut[g * frame.nch + c].pe = outputPe(frame, g, b);
        }
    }
    const int last = frame.nGr - 1;
    for (int b = 0; b < frame.nBlocks; ++b) {
        std::memcpy(state.block[b].ratioLong, frame.ratioLong[last][b], sizeof frame.ratioLong[0][0]);
        std::memcpy(state.block[b].ratioShort, frame.ratioShort[last][b], sizeof frame.ratioShort[0][0]);
        state.block[b].pe = frame.pe[last][b];
    }
    for (int c = 0; c < frame.nch; ++c) state.block[c].nextBlockType = frame.next[c];
}

}  // namespace
}  // namespace kolac::mp3

using namespace kolac;
using namespace kolac::mp3;

Status kolsPsychoacousticModelTwo_MP3_16s(const int16_t* pSrc, PsychoacousticOutput_MP3* pPsyOut, int32_t* pIsSfbBound,
                                          SideInfo_MP3* pSideInfo, FrameHeader_MP3* pFrameHeader,
                                          PsychoacousticState_MP3* pPsyState, int32_t /*reserved*/,
                                          uint8_t* pWorkBuffer) {
    if (anyNull(pSrc, pFrameHeader, pSideInfo, pPsyOut, pPsyState, pWorkBuffer, pIsSfbBound)) {
        return StatusNullPointer;
    }
    FrameHeader_MP3& header = *pFrameHeader;
    if (static_cast<uint32_t>(header.samplingFreq) > 2) return StatusMp3BadFrameHeader;

    Frame frame{};
    frame.nGr = header.id == 1 ? 2 : 1;
    frame.nch = header.mode == 3 ? 1 : 2;
    frame.ms = header.mode == 1 ? 1 : 0;
    frame.nBlocks = frame.nch + 2 * frame.ms;
    PsychoacousticState_MP3& state = *pPsyState;
    for (int b = 0; b < frame.nBlocks; ++b) frame.previousPe[b] = state.block[b].pe;
    for (int c = 0; c < frame.nch; ++c) frame.next[c] = state.block[c].nextBlockType;

    const PsyRateParams_MP3& rate = psyRateParams(header.samplingFreq);
    auto& scratch = *stateAt<Scratch, 8>(pWorkBuffer);
    for (int g = 0; g < frame.nGr; ++g) analyseGranule(g, pSrc, frame, scratch, state, rate, pSideInfo);
    decideStereo(frame, header, pSideInfo, pIsSfbBound);
    writeOutput(frame, header.modeExt >> 1, pSideInfo, pPsyOut, state);
    return StatusOk;
}
