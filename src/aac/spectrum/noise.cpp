// Perceptual noise substitution: noise of the coded energy in the bands of the noise code book.
#include <algorithm>

#include "aac/bands.h"
#include "frame/checks.h"
#include "kolac/aac.h"
#include "vector/fixed_point.h"
#include "vector/table_math.h"

namespace kolac::aac {
namespace {

// Fills the bands marked with book 13 with pseudo-random lines of a given energy. Both entry
// points pass their arguments through check, which sets up a NoiseBands; its walk then generates
// noise of unit energy for each marked band and window and scales it. The seed advances one step
// per line and lives with the caller, so the order of the walk is part of the result. The
// single-channel walk goes window by window, the paired one band by band.
constexpr int NoiseBook = 13;
// Bands with a prediction or LTP flag: LtpSideInfo_AAC.longUsed holds entry 1 + sfb for sfb below 40.
constexpr int FlaggedBands = 40;

// 2^64 / (10^10 sqrt(n)), which makes a band of n lines of the generator's values of about unit energy.
constexpr auto NoiseLevels =
    makeTable<int64_t, 97>([](int n) { return n == 0 ? 0 : math::round(0x1p64 / (1e10 * math::sqrt(n))); });
static_assert(NoiseLevels[1] == 1844674407 && NoiseLevels[4] == 922337204 && NoiseLevels[96] == 188271293);

// 2^(k/4) in Q30.
constexpr int32_t EnergySteps[4] = {1073741824, 1276901416, 1518500250, 1805811301};

// One less than EnergySteps[2]: this value is cut, that one is rounded. Sharing one constant could
// change output bits.
constexpr int32_t SqrtTwoQ30 = 1518500249;

uint32_t nextSeed(uint32_t seed) { return seed * 1664525u + 1013904223u; }

int NormalizeShift_AAC_32s(int32_t value, int& shift) {
    shift = 0;
    // value must be positive, as 0 would never reach 2^30. 2^28 becomes 2^30 with shift 2.
    while (value < 1 << 30) {
        value <<= 1;
        ++shift;
    }
    return value;
}

// A quadratic fit to 1 / sqrt(value / 2^31) in Q30, for values from 2^30 to below 2^31. At 2^30 it
// gives about 1.407, where the exact result is 1.414.
int32_t InvSqrt_AAC_32s(uint32_t value) {
    const int64_t v = value;
    const int64_t square = static_cast<int64_t>((static_cast<uint64_t>(value) * value) >> 32);
    return static_cast<int32_t>((-16760 * v + 13563 * square + 39107824713728) / (1 << 14));
}

// Noise of unit energy over len lines (1..96).
void GenerateNoiseBand_AAC_32s(int32_t* dst, int len, uint32_t& seed) {
    const int64_t level = NoiseLevels[len];
    int32_t energy = 0;
    for (int i = 0; i < len; ++i) {
        seed = nextSeed(seed);
        const int32_t value = static_cast<int32_t>((level * static_cast<int32_t>(seed)) >> 30);
        dst[i] = value;
        const int64_t square = int64_t{value} * value;
        // Squares are counted in units of 2^33 to keep the sum small.
        energy = addWrap(energy, static_cast<int32_t>((square >> 32) >> 1));
    }
    // A sum that is 0 or has wrapped negative cannot be normalized, so the lines stay as
    // generated.
    if (energy <= 0) return;
    int shift = 0;
    const int32_t normalized = NormalizeShift_AAC_32s(energy, shift);
    const int64_t r = InvSqrt_AAC_32s(static_cast<uint32_t>(normalized));
    // The lines are multiplied by 2^(shift / 2) / 2 to undo the normalization, an odd shift
    // contributing sqrt(2). Shift 3 gives k = 0 and then sqrt(2); shifts 0 and 1 give k = -1, a
    // halving. The squares of the band then add up to about 2^62, which is 1 in Q31.
    const int k = shift / 2 - 1;
    for (int i = 0; i < len; ++i) {
        int64_t t = (r * dst[i]) >> 30;
        t = k < 0 ? t >> 1 : static_cast<int64_t>(static_cast<uint64_t>(t) << k);
        if (shift % 2 != 0) t = (t * SqrtTwoQ30) >> 30;
        dst[i] = static_cast<int32_t>(static_cast<uint32_t>(t));
    }
}

// Scales unit noise to the energy e, in quarter steps of 2^(e/4). The gain of the usual energies, 0..83, has 32
// bits; beyond it the product is formed in one step, floored, and saturated to +-2^31 - 1 in both directions.
void scaleNoiseBand(int32_t* lines, int len, int energy) {
    // This shift floors, so negative energies split correctly: -1 gives whole = -1 and the step
    // 2^(3/4).
    const int whole = energy >> 2;
    const int64_t step = EnergySteps[energy & 3];
    if (energy >= 0 && energy <= 83) {
        // Up to energy 83 the gain stays below 2^31. Both paths multiply by 2^(energy/4 - 28):
        // energy 8 has the gain 4096, and 4096 / 2^38 = 2^-26.
        const int64_t gain = (step << whole) >> 20;
        for (int i = 0; i < len; ++i) lines[i] = static_cast<int32_t>(((lines[i] * gain) >> 32) >> 6);
        return;
    }
    // For very low energies the shift passes 63, the largest defined for int64_t, hence the limit
    // below. From energy 232 on it is 0 or negative and becomes a saturating left shift.
    const int shift = 58 - whole;
    for (int i = 0; i < len; ++i) {
        const int64_t product = lines[i] * step;
        const int64_t scaled =
            shift > 0 ? product >> std::min(shift, 63) : int64_t{shiftLeftSaturate<int32_t>(product, -int64_t{shift})};
        lines[i] = static_cast<int32_t>(std::clamp<int64_t>(scaled, -INT32_MAX, INT32_MAX));
    }
}

// sfbCb and energies hold maxSfb entries per group, shared by the windows of that group, while
// spectrum is in window order.
struct NoiseBands {
    int32_t* spectrum;
    int* predFlags;
    const uint8_t* sfbCb;
    const int16_t* energies;
    int maxSfb, numGroups;
    const int* groupLengths;
    BandTable bands;
    int winLen;

    void fill(int window, int sfb, int energy, uint32_t& seed) const {
        const int first = bands.offsets[sfb], len = bands.offsets[sfb + 1] - first;
        int32_t* const lines = spectrum + window * winLen + first;
        GenerateNoiseBand_AAC_32s(lines, len, seed);
        scaleNoiseBand(lines, len, energy);
    }

    void clearPrediction(int sfb) const {
        // When the same flags go to kolsLongTermReconstruct_AAC_32s for a long window, it adds
        // nothing to a band cleared here.
        if (numGroups == 1 && sfb < FlaggedBands) predFlags[1 + sfb] = 0;
    }

    // Window by window, band by band.
    void substitute(uint32_t& seed) const {
        int window = 0;
        for (int g = 0; g < numGroups; ++g) {
            for (int w = 0; w < groupLengths[g]; ++w, ++window) {
                for (int sfb = 0; sfb < maxSfb; ++sfb) {
                    const int band = g * maxSfb + sfb;
                    if (sfbCb[band] != NoiseBook) continue;
                    clearPrediction(sfb);
                    fill(window, sfb, energies[band], seed);
                }
            }
        }
    }

    // Band by band, the windows of a group inside, so that channel 1 can repeat channel 0's noise of a band
    // window for window from the one seed that channel 0 stored for the band.
    void substitutePair(uint32_t& seed, int channel, const uint8_t* msUsed, uint32_t* seedStore) const {
        int firstWindow = 0;
        for (int g = 0; g < numGroups; ++g) {
            for (int sfb = 0; sfb < maxSfb; ++sfb) {
                const int band = g * maxSfb + sfb;
                if (sfbCb[band] != NoiseBook) continue;
                clearPrediction(sfb);
                // copy advances by itself through the windows of the group, so the shared seed
                // stays put while channel 1 repeats. Channel 0 has to be decoded first and with
                // the same maxSfb, which is part of the store's index.
                uint32_t copy = seedStore[band];
                // msUsed has a fixed stride of 60 bands per group, unlike the arrays indexed by
                // band.
                const bool repeats = channel == 1 && msUsed[g * 60 + sfb] == 1;
                if (channel == 0) seedStore[band] = seed;
                for (int w = 0; w < groupLengths[g]; ++w)
                    fill(firstWindow + w, sfb, energies[band], repeats ? copy : seed);
            }
            firstWindow += groupLengths[g];
        }
    }
};

struct Arguments {
    int32_t* pSpec;
    int* pPredFlags;
    const uint8_t* pSfbCb;
    const int16_t* pNoiseEnergy;
    int maxSfb, numWinGroup;
    const int* pWinGroupLen;
    int sfIndex, winLen;
};

// The index and length are checked before bandTable receives them, and out is written only on
// success.
Status check(const Arguments& a, NoiseBands& out) {
    if (static_cast<unsigned>(a.maxSfb) > 51) return StatusAacBadMaxSfb;
    if (!inRange(a.numWinGroup, 1, 8)) return StatusAacBadGroupCount;
    if (static_cast<unsigned>(a.sfIndex) > 11) return StatusAacBadSamplingIndex;
    if (a.winLen != 128 && a.winLen != 1024) return StatusAacBadWindowLength;
    const BandTable bands = bandTable(a.winLen, a.sfIndex);
    if (a.maxSfb > bands.count) return StatusAacBadMaxSfb;
    if (!groupsFit(a.numWinGroup, a.pWinGroupLen, a.winLen == 1024 ? 1 : 8)) return StatusAacBadGroupCount;
    out = {a.pSpec, a.pPredFlags, a.pSfbCb, a.pNoiseEnergy, a.maxSfb, a.numWinGroup, a.pWinGroupLen, bands, a.winLen};
    return StatusOk;
}

}  // namespace
}  // namespace kolac::aac

using namespace kolac;
using namespace kolac::aac;

Status kolsDecodePNS_AAC_32s(int32_t* pSpec, int* pPredFlags, const uint8_t* pSfbCb, const int16_t* pNoiseEnergy,
                             int maxSfb, int numWinGroup, const int* pWinGroupLen, int sfIndex, int winLen,
                             uint32_t* pRandomSeed) {
    if (anyNull(pSpec, pPredFlags, pSfbCb, pNoiseEnergy, pWinGroupLen, pRandomSeed)) return StatusNullPointer;
    NoiseBands noise{};
    const Arguments a{pSpec, pPredFlags, pSfbCb, pNoiseEnergy, maxSfb, numWinGroup, pWinGroupLen, sfIndex, winLen};
    if (const Status status = check(a, noise); status != StatusOk) return status;
    // The caller's seed is advanced in place, so the next call continues the sequence; a rejected
    // call leaves it unchanged.
    noise.substitute(*pRandomSeed);
    return StatusOk;
}

Status kolsDecodeMsPNS_AAC_32s(int32_t* pSpec, int* pPredFlags, const uint8_t* pSfbCb, const int16_t* pNoiseEnergy,
                               int maxSfb, int numWinGroup, const int* pWinGroupLen, int sfIndex, int winLen,
                               uint32_t* pRandomSeed, int channel, const uint8_t* pMsUsed, uint32_t* pSeedStore) {
    if (anyNull(pSpec, pPredFlags, pSfbCb, pNoiseEnergy, pWinGroupLen, pRandomSeed, pMsUsed, pSeedStore)) {
        return StatusNullPointer;
    }
    NoiseBands noise{};
    const Arguments a{pSpec, pPredFlags, pSfbCb, pNoiseEnergy, maxSfb, numWinGroup, pWinGroupLen, sfIndex, winLen};
    if (const Status status = check(a, noise); status != StatusOk) return status;
    noise.substitutePair(*pRandomSeed, channel, pMsUsed, pSeedStore);
    return StatusOk;
}
