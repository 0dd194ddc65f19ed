// Sound in memory, and its two file forms.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/files.h"

namespace examples {

struct Audio {
    int sampleRate = 0;
    int channels = 0;
    std::vector<int16_t> samples;  // interleaved

    size_t samplesPerChannel() const { return samples.size() / channels; }
};

/// Little-endian samples without a header.
Bytes toRaw(std::span<const int16_t> samples);
std::vector<int16_t> fromRaw(std::span<const uint8_t> bytes);

/// Throws std::runtime_error for sound that is too long for the format.
Bytes toWav(const Audio& audio);

/// The header of a WAV file whose samples follow it; throws std::runtime_error where they are too many for it.
Bytes wavHeader(int sampleRate, int channels, size_t dataBytes);

/// Throws std::runtime_error for anything but a WAV file of 16-bit PCM.
Audio fromWav(std::span<const uint8_t> file);

}  // namespace examples
