// A Layer III decoder on the library's public interface: what a caller adds to the library is finding the frames
// (tags, sync, frame lengths, free format, the CRC word), the main-data reservoir, and the order of the calls.
#pragma once

#include <cstdint>
#include <span>

#include "common/decoding.h"

namespace examples {

/// Decodes a whole stream to 16-bit PCM, frame by frame, through the fixed-point synthesis bank.
void decodeMp3(std::span<const uint8_t> stream, FrameSink& sink);

/// The same through the float synthesis bank.
void decodeMp3WithFloatSynthesis(std::span<const uint8_t> stream, FrameSink& sink);

}  // namespace examples
