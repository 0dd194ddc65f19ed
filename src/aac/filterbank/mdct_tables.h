// The tables of the fixed-point AAC transforms: the rising half windows and, for each transform length, the
// pre- and post-twiddles and the FFT's own tables.
#pragma once

#include <cstdint>

namespace kolac {

enum WindowSequence_AAC { OnlyLong = 0, LongStart = 1, EightShort = 2, LongStop = 3 };

/// One transform length: N = 2n samples into n coefficients through an n/2-point FFT of `order`.
struct MdctTables_AAC {
    int n;
    int order;
    const int32_t* twiddle;  // n/2 pairs (cos, sin) of 2 pi (k + 1/8) / N in Q30
    const int32_t* fftTwiddle;
    const uint8_t* fftBitRevPairs;
};

extern const MdctTables_AAC LongMdct_AAC;   // N = 2048
extern const MdctTables_AAC ShortMdct_AAC;  // N = 256

/// The rising half of a window in Q31: shape 0 sine, 1 Kaiser-Bessel-derived; 1024 entries for long windows, 128
/// for short ones.
const int32_t* risingWindow(int shape, bool isLong);

}  // namespace kolac
