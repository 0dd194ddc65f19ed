// The scale-factor bands of a window length and sampling index.
#pragma once

#include <cstdint>

#include "aac/code_lists.h"

namespace kolac::aac {

struct BandTable {
    int count;
    const int16_t* offsets;  // count + 1 entries, the last the window length
};

/// For a window length of 128 the short bands, for any other the long ones. sfIndex is 0..11.
inline BandTable bandTable(int winLen, int sfIndex) {
    if (winLen == 128) return {BandCountShort[sfIndex], BandOffsetsShort[sfIndex]};
    return {BandCountLong[sfIndex], BandOffsetsLong[sfIndex]};
}

/// Window groups as the spectrum tools take them: each at least one window, together at most `windows`.
inline bool groupsFit(int numGroups, const int* lengths, int windows) {
    int sum = 0;
    for (int g = 0; g < numGroups; ++g) {
        if (lengths[g] < 1 || lengths[g] > windows) return false;
        sum += lengths[g];
    }
    return sum <= windows;
}

}  // namespace kolac::aac
