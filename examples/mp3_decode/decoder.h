// A Layer III decoder on the library's public interface: what a caller adds to the library is finding the frames
// (tags, sync, frame lengths, free format, the CRC word), the main-data reservoir, and the order of the calls.
#pragma once

#include <cstdint>
#include <span>

#include "common/decoding.h"

namespace examples {

struct Mp3Options {
    bool floatSynthesis = false;  // the float synthesis bank in place of the fixed-point one
    // Skips the Info frame with which an encoder may begin a stream and, where its LAME tag gives them, drops the
    // encoder's delay and padding, so that the sound has the length of the encoder's input. Without it every
    // frame is decoded, the Info frame to silence.
    bool gapless = true;
};

/// Decodes a stream to 16-bit PCM, frame by frame.
void decodeMp3With(ByteReader& stream, FrameSink& sink, const Mp3Options& options);

/// With the default options: the fixed-point synthesis bank, gapless.
void decodeMp3(ByteReader& stream, FrameSink& sink);

/// Every frame as it is.
void decodeMp3Untrimmed(ByteReader& stream, FrameSink& sink);

/// Through the float synthesis bank, gapless.
void decodeMp3WithFloatSynthesis(ByteReader& stream, FrameSink& sink);

}  // namespace examples
