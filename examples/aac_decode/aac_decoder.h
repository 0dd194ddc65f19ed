// An AAC decoder built on the library's public header: ADTS and ADIF streams, mono and stereo, with the LC, Main
// and LTP object types.
#pragma once

#include <cstdint>
#include <span>

#include "common/decoding.h"

namespace examples {

/// Decodes an ADTS or ADIF stream; a damaged frame is reported and skipped.
void decodeAac(ByteReader& stream, FrameSink& sink);

/// What decodeAac found in a stream: which tools its frames used, for the tests that name them.
struct AacToolUse {
    int frames = 0;
    int shortFrames = 0, startFrames = 0, stopFrames = 0;
    int msBands = 0, intensityBands = 0, noiseBands = 0, tnsFilters = 0;
    int ltpFrames = 0, predictionFrames = 0, pulseFrames = 0;
    int objectType = 0;  // 1 Main, 2 LC, 4 LTP
};

/// decodeAac, counting the tools.
void decodeAac(ByteReader& stream, FrameSink& sink, AacToolUse& use);

}  // namespace examples
