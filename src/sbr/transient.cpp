// The SBR encoder's transient detector: differences of pair means of energy against an adaptive threshold.
#include <algorithm>

#include "frame/checks.h"
#include "kolac/sbr.h"
#include "vector/statistics.h"

namespace kolac {
namespace {

constexpr float ThresholdFloor = 128000.0f;

void scoreTransients(const float* energy, float* threshold, float* transient) {
    float deviation = 0;
    StandardDeviation_32f(energy + 16, 48, &deviation, HintFast);
    // The threshold carries over between calls: 300000 with a deviation of 100000 becomes 34000 +
    // 198000 = 232000. With the floor as first argument, a NaN sum yields the floor, so the
    // division below never meets zero.
    const float limit = std::max(ThresholdFloor, 0.34f * deviation + 0.66f * *threshold);
    *threshold = limit;
    const float inverse = 1.0f / limit;

    const auto pairMean = [energy](int i) { return (energy[i] + energy[i + 1]) * 0.5f; };
    // NaN fails the comparison and adds nothing. The two forms of the sum fix the bits.
    const auto addLeading = [&](int position, float d) {
        // A rise of 1.5 limits adds 0.5. Scores accumulate on what the caller left in `transient`.
        if (d > limit) transient[position] = (d * inverse - 1) + transient[position];
    };
    const auto addTrailing = [&](int position, float d) {
        if (d > limit) transient[position] = (transient[position] - 1) + d * inverse;
    };

    // Energies 12 to 63 are read and positions 16 to 60 can be written.
    for (int c = 16; c <= 60; c += 2) {
        const float d1 = pairMean(c) - pairMean(c - 2);
        // In pair means M this is M(c) + M(c + 2) - 2 M(c - 2); b3 widens the span by one pair on
        // each side.
        const float b2 = d1 + pairMean(c + 2) - pairMean(c - 2);
        const float b3 = b2 + pairMean(c + 2) - pairMean(c - 4);
        // The first step skips position 15, which lies before the scored range.
        if (c >= 18) {
            const float a2 = d1 + pairMean(c) - pairMean(c - 4);
            const float a3 = a2 + pairMean(c + 2) - pairMean(c - 4);
            addLeading(c - 1, d1);
            addLeading(c, d1);
            addTrailing(c - 1, a2);
            addTrailing(c - 1, a3);
        } else {
            addLeading(c, d1);
        }
        addTrailing(c, b2);
        addTrailing(c, b3);
    }
}

}  // namespace
}  // namespace kolac

using namespace kolac;

Status kolsDetectTransient_SBR_32f(const float* pSrc, float* pThreshold, float* pTransient) {
    if (anyNull(pSrc, pThreshold, pTransient)) return StatusNullPointer;
    scoreTransients(pSrc, pThreshold, pTransient);
    return StatusOk;
}
