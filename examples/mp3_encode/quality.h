// How close a decoded signal comes to the original.
#pragma once

#include <vector>

#include "common/audio.h"

namespace examples {

/// The delay of `decoded` against `original`, 0..maxDelay samples, that leaves the least squared difference.
int findDelay(const Audio& original, const Audio& decoded, int maxDelay);

/// Per channel, 10 log10 of the signal's energy over the error's, over the original's length (or what the
/// decoded signal holds of it after `delay`).
std::vector<double> snrDb(const Audio& original, const Audio& decoded, int delay);

/// Per channel, the root mean square of the samples.
std::vector<double> rms(const Audio& audio);

}  // namespace examples
