// The bit reservoir and the sharing of a frame's bits among its granules and channels: a demand per pair from
// its perceptual entropy, a reservoir share from the block types of this frame and the next, two Huffman-bit
// targets per pair, and at the end of the frame the new reservoir level and the stuffing.
#include <algorithm>
#include <cstdint>

#include "frame/checks.h"
#include "mp3/psycho/fixed_math.h"
#include "mp3/quantize/quantize_loop.h"
#include "vector/fixed_point.h"

namespace kolac::mp3 {
namespace {

// ISO/IEC 11172-3 Layer III bit rates in kbit/s by index (0 is free format).
constexpr int32_t BitRates[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr int32_t SamplingRates[3] = {44100, 48000, 32000};

// The share of the reservoir that a pair may use, Q15, by the short pairs of this frame and of the next granule.
constexpr int16_t ReservoirShareTable_MP3[5][3] = {
    {13107, 6554, 3277}, {26214, 13107, 9830}, {29491, 22938, 13107}, {29491, 26214, 19661}, {31130, 26214, 22938},
};

}  // namespace

int32_t frameBytes(int samplingFreq, int bitRate) {
    return static_cast<int32_t>(int64_t{144000} * BitRates[bitRate] / SamplingRates[samplingFreq]);
}

void PlanFrameBits_MP3(FrameBitPlan_MP3* pPlan, const SideInfo_MP3* pSI, const PsychoacousticOutput_MP3* pPsyOut,
                       const PsychoacousticState_MP3* pPsyState, int meanBits, int granules, int channels) {
    const int pairs = granules * channels;
    *pPlan = {};
    if (pairs < 1 || pairs > 4) return;
    int shortThis = 0, shortNext = 0;
    // An entropy of any sign gives a demand down to -2^31, and a reservoir any level: every sum and difference of
    // the plan is formed in 64 bits, and only what goes back into a 32-bit target is limited to it.
    int64_t sum = 0;
    for (int pair = 0; pair < pairs; ++pair) {
        const int32_t pe = pPsyOut[pair].pe;
        if (pSI[pair].block_type == 2) {
            const int32_t s = sqrt64(static_cast<uint32_t>(pe));
            pPlan->demand[pair] = std::min((38 * s) >> 5, 1800);
            ++shortThis;
        } else {
            pPlan->demand[pair] =
                std::min(static_cast<int32_t>(static_cast<uint32_t>((int64_t{pe} * 203161) >> 16)), 1500);
        }
        sum += pPlan->demand[pair];
    }
    for (int c = 0; c < channels; ++c) shortNext += pPsyState->block[c].nextBlockType == 2 ? 1 : 0;
    pPlan->share = ReservoirShareTable_MP3[shortThis][shortNext];
    if (sum > meanBits) {
        // meanBits stays below 2^16, so the numerator fits in 32 bits.
        const auto f = static_cast<int32_t>((meanBits << 15) / sum);
        sum = 0;
        for (int pair = 0; pair < pairs; ++pair) {
            sum += pPlan->demand[pair] = static_cast<int32_t>((int64_t{pPlan->demand[pair]} * f) >> 15);
        }
    }
    pPlan->projected = sum;
    pPlan->granules = granules;
    pPlan->channels = channels;
    pPlan->meanPerPair = meanBits / pairs;
}

PairTargets PairBitTargets_MP3(const FrameBitPlan_MP3& plan, const BitReservoir_MP3& res, int meanBits, int pair,
                               int part2Max) {
    const int64_t d = plan.demand[pair];
    const int remaining = plan.granules * plan.channels - pair;
    const int64_t surplus = meanBits - plan.projected;
    int64_t t = d + surplus + res.bitsHeld - ((int64_t{res.maxBits} * 62259) >> 16);
    if (remaining > 2) {
        t >>= 1;
    } else if (remaining == 2) {
        t = 3 * t / 4;
    }
    const int64_t keep = (2 * int64_t{res.bitsHeld} * plan.share) >> 16;
    const int64_t demandTarget = d + (surplus + keep) / remaining;
    const int64_t budget = std::max(t, demandTarget);
    return {saturate<int32_t>(std::min<int64_t>(t - part2Max, 4095 - part2Max)),
            static_cast<int32_t>(std::clamp<int64_t>(budget - part2Max, 0, 4095 - part2Max)),
            saturate<int32_t>(budget)};
}

void AccountPairBits_MP3(FrameBitPlan_MP3* pPlan, int pair, int part2_3_length) {
    pPlan->projected = pPlan->projected - pPlan->demand[pair] + part2_3_length;
}

int32_t PairBitCeiling_MP3(const FrameBitPlan_MP3& plan, const BitReservoir_MP3& res, int meanBits, int pair,
                           int32_t reservedAfter) {
    int64_t pending = 0;  // the demands of this pair and the later ones, which stand in projected for their lengths
    for (int later = pair; later < plan.granules * plan.channels; ++later) pending += plan.demand[later];
    return saturate<int32_t>(int64_t{meanBits} + res.bitsHeld - (plan.projected - pending) - reservedAfter);
}

void CloseFrameBits_MP3(const FrameBitPlan_MP3& plan, BitReservoir_MP3* pRes, int meanBits, SideInfo_MP3* pSI,
                        int32_t* pHufSize) {
    const int64_t total = meanBits - plan.projected + pRes->bitsHeld;
    const int64_t excess = std::max<int64_t>(0, total - pRes->maxBits);
    const int64_t kept = total - excess;
    // Below -2^31 only a level that no frame left can go; it stays at the floor, a multiple of 8.
    pRes->bitsHeld = saturate<int32_t>(kept) & ~7;
    int64_t stuffing = excess + (kept & 7);
    for (int pair = 0; pair < plan.granules * plan.channels && stuffing > 0; ++pair) {
        const auto add = static_cast<int32_t>(std::min<int64_t>(4095 - pSI[pair].part2_3_length, stuffing));
        pSI[pair].part2_3_length += add;
        pHufSize[pair] += add;
        stuffing -= add;
    }
}

}  // namespace kolac::mp3

using namespace kolac;

Status kolsBitReservoirInit_MP3(BitReservoir_MP3* pRes, const FrameHeader_MP3* pFH) {
    if (anyNull(pRes, pFH)) return StatusNullPointer;
    if (pFH->id != 1) return StatusMp3BadFrameHeader;
    if (static_cast<uint32_t>(pFH->samplingFreq) > 2 || static_cast<uint32_t>(pFH->bitRate) > 14) {
        return StatusMp3BadFrameHeader;
    }
    pRes->bitsHeld = 0;
    pRes->maxBits = std::min(7680 - std::min(8 * mp3::frameBytes(pFH->samplingFreq, pFH->bitRate), 7680), 4088);
    return StatusOk;
}
