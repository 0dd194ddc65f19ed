// The material that the codec benchmarks share: a few seconds of dense, music-like sound and its streams, each
// made once per run by other codecs' programs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/audio.h"

namespace kolac::bench {

/// 44.1 kHz stereo, ten seconds.
const examples::Audio& music();

/// The music as MP3 at 192 kbit/s.
const std::vector<uint8_t>& mp3Stream();

/// The music as AAC-LC in ADTS at 160 kbit/s.
const std::vector<uint8_t>& aacStream();

/// The number of MP3 frames of 1152 samples per channel that the music fills, rounded up.
int mp3FrameCount();

/// The number of AAC frames of 1024 samples per channel in aacStream().
int aacFrameCount();

/// Benchmark names: "<work>/<who>", e.g. "mp3-decode/mpg123".
inline std::string codecName(const std::string& work, const std::string& who) { return work + "/" + who; }

}  // namespace kolac::bench
