// An MPEG-1 Layer III encoder assembled from the library's primitives: the caller's share of the work (frame
// sizes and padding, the main-data queue, the flush) around the model, the filter bank, the stereo step, the
// quantization loop and the packers.
#pragma once

#include <cstdint>
#include <vector>

#include "common/audio.h"

namespace examples {

struct EncodeOptions {
    int kbps = 128;      // 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320
    bool scfsi = false;  // let granule 1 reuse granule 0's scale factors where both are long blocks
};

/// What an encoding did, for the tests and the demo.
struct EncodeReport {
    size_t frames = 0;
    std::vector<int> blockTypes;          // channel 0, one per granule
    size_t lengthMismatches = 0;          // granules whose written bits differ from part2_3_length
    size_t scfsiGranules = 0;             // granules sent with a scale-factor selection flag
    size_t overspentFrames = 0;           // frames after which the reservoir went below zero
    size_t rightWithoutScaleFactors = 0;  // intensity granules whose right channel has neither values nor scale factors
    int encoderDelay = 0;                 // the decoded signal is the input delayed by this many samples
};

/// Encodes 16-bit mono or stereo at 32, 44.1 or 48 kHz; joint stereo for two channels. Throws
/// std::runtime_error, with a line for the user, for anything else.
Bytes encodeMp3(const Audio& audio, const EncodeOptions& options, EncodeReport* report = nullptr);

/// The main function of `mp3_encode IN.wav OUT.mp3 [KBPS]`.
int encoderMain(int argc, char** argv);

}  // namespace examples
