#pragma once

#include "common/audio.h"

namespace examples {

/// Makes dense, music-like sound in mono or stereo: plucked chords rich in harmonics, drum hits with sharp
/// attacks, and a bed of broadband noise, each at its own place in the stereo image.
Audio makeMusic(int sampleRate, int channels, double seconds);

}  // namespace examples
