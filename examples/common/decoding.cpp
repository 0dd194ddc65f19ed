#include "common/decoding.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace examples {

void Recording::onFrame(const Frame& frame) {
    if (frames_.empty()) sampleRate_ = frame.sampleRate;
    frames_.push_back({frame.channels, frame.samples.size()});
    samples_.insert(samples_.end(), frame.samples.begin(), frame.samples.end());
}

void Recording::onDamage(size_t byteOffset, std::string_view reason) {
    warnings_.push_back("skipped the frame at byte " + std::to_string(byteOffset) + ": " + std::string(reason));
}

Audio Recording::audio() const {
    Audio audio{.sampleRate = sampleRate_, .channels = 1, .samples = {}};
    for (const FrameShape& frame : frames_) audio.channels = std::max(audio.channels, frame.channels);
    auto sample = samples_.begin();
    for (const FrameShape& frame : frames_) {
        for (size_t i = 0; i < frame.sampleCount; ++i, ++sample) {
            for (int copy = 0; copy < audio.channels / frame.channels; ++copy) audio.samples.push_back(*sample);
        }
    }
    return audio;
}

int decoderMain(const char* program, const char* formatName, Decoder decode, std::span<char* const> arguments) {
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: %s IN OUT    (OUT is a WAV file, or raw samples if it ends in .pcm)\n", program);
        return 1;
    }
    try {
        const std::string input = arguments[1];
        const std::string output = arguments[2];
        const Recording recording(decode, readFile(input));
        if (recording.frameCount() == 0) {
            const std::string why = recording.warnings().empty() ? "" : " (" + recording.warnings().front() + ")";
            throw std::runtime_error(input + " holds no " + formatName + " frame that can be decoded" + why);
        }
        for (const std::string& warning : recording.warnings()) {
            std::fprintf(stderr, "%s: warning: %s\n", program, warning.c_str());
        }
        writeFile(output, output.ends_with(".pcm") ? toRaw(recording.samples()) : toWav(recording.audio()));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", program, error.what());
        return 1;
    }
}

size_t leadingTagBytes(std::span<const uint8_t> stream) {
    constexpr size_t HeaderBytes = 10;
    constexpr uint8_t HasFooter = 0x10;
    if (stream.size() < HeaderBytes || stream[0] != 'I' || stream[1] != 'D' || stream[2] != '3') return 0;
    size_t bodyBytes = 0;
    for (const uint8_t digit : stream.subspan(6, 4)) bodyBytes = bodyBytes << 7 | (digit & 0x7F);
    const size_t footerBytes = (stream[5] & HasFooter) != 0 ? HeaderBytes : 0;
    return std::min(HeaderBytes + bodyBytes + footerBytes, stream.size());
}

}  // namespace examples
