// The per-rate tables of the encoder's psychoacoustic model: partitions of the long (1024-point) and short
// (256-point) spectra, spreading between partitions, absolute thresholds, the mid/side factors, the conversion
// from partitions to scale-factor bands and the masking factor of short blocks.
#pragma once

#include <cstdint>

namespace kolac::mp3 {

struct PsyRateParams_MP3 {
    const int16_t* longBounds;   // nLong + 1 first lines; partition p covers [bounds[p], bounds[p + 1])
    const int16_t* shortBounds;  // nShort + 1, over the 129 lines of a short spectrum
    int32_t nLong;
    int32_t nShort;
    const int16_t* longSpreadRange;  // per partition, (first, end) of the partitions that spread into it
    const int32_t* longSpread;       // Q31 and non-negative, packed row after row in the order of the ranges
    const int16_t* shortSpreadRange;
    const int32_t* shortSpread;
    const int32_t* longMld;  // Q31
    const int32_t* shortMld;
    const int64_t* longQuiet;  // in the scale of the partition energies
    const int64_t* shortQuiet;
    const uint8_t* longSfbPart;  // 22: the partition of each band's first line
    const int32_t* longSfbWeight;
    const uint8_t* shortSfbPart;  // 13
    const int32_t* shortSfbWeight;
    const int32_t* shortSnr;  // Q31
};

/// The record of samplingFreq 0 (44.1 kHz), 1 (48 kHz) or 2 (32 kHz).
const PsyRateParams_MP3& psyRateParams(int samplingFreq);

}  // namespace kolac::mp3
