// What the MP3 and the AAC decoder have in common: where their frames go, and their command line.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/audio.h"
#include "common/files.h"

namespace examples {

struct Frame {
    int sampleRate;
    int channels;
    std::span<const int16_t> samples;  // interleaved; valid during the call only
};

/// Receives what a decoder finds in a stream. The base class drops it.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void onFrame(const Frame& /*frame*/) {}

    /// The frame at `byteOffset` of the stream was skipped.
    virtual void onDamage(size_t /*byteOffset*/, std::string_view /*reason*/) {}
};

/// Decodes a whole stream as it reads it, in memory that does not grow with the stream. Padding for the library
/// is the decoder's business.
using Decoder = void (*)(ByteReader& stream, FrameSink& sink);

/// Keeps everything.
class Recording : public FrameSink {
public:
    Recording() = default;
    Recording(Decoder decode, std::span<const uint8_t> stream) {
        ByteReader reader(stream);
        decode(reader, *this);
    }

    void onFrame(const Frame& frame) final;
    void onDamage(size_t byteOffset, std::string_view reason) final;

    size_t frameCount() const { return frames_.size(); }
    const std::vector<std::string>& warnings() const { return warnings_; }

    /// Each frame with its own channel count.
    const std::vector<int16_t>& samples() const { return samples_; }

    /// At the first frame's rate. If any frame is stereo, mono frames go to both channels.
    Audio audio() const;

private:
    struct FrameShape {
        int channels;
        size_t sampleCount;
    };

    int sampleRate_ = 0;
    std::vector<FrameShape> frames_;
    std::vector<int16_t> samples_;
    std::vector<std::string> warnings_;
};

/// The main function of `program IN OUT`. OUT is a WAV file, or raw samples if its name ends in ".pcm"; it is
/// written as the frames come. The WAV file takes the first frame's rate and channel count: a later mono frame
/// goes to both channels, a later stereo frame into a mono file as the mean of its two.
/// `switches` are those that the caller took out of `arguments` already, for the usage line.
int decoderMain(const char* program, const char* formatName, Decoder decode, std::span<char* const> arguments,
                const char* switches = "");

/// The length of the tag with which `bytes` begin, 0 without one: ID3v2 (at the start or the end of a stream),
/// and ID3v1, APE and Lyrics3 after the last frame. The length may run past `bytes`, except for Lyrics3, which
/// has to end within them.
size_t tagBytes(std::span<const uint8_t> bytes);

}  // namespace examples
