/*
 * Builds the codec benchmarks' shared input on first use and keeps it for the run: music() is made
 * once, and the two streams are its WAV form put through lame and ffmpeg.
 */
#include "support/streams.h"

#include "common/music.h"
#include "support/peers.h"

namespace kolac::bench {
namespace {

constexpr int SampleRate = 44100;
constexpr double Seconds = 10;

// ADTS frames begin with the twelve set bits of the sync word and carry their own length.
int countAdtsFrames(const std::vector<uint8_t>& stream) {
    int frames = 0;
    for (size_t at = 0; at + 7 <= stream.size() && stream[at] == 0xFF && (stream[at + 1] & 0xF0) == 0xF0; ++frames) {
        // Thirteen bits across three bytes, header included: low bits 0, then 0x2E and 0xE0, give
        // 368 + 7 = 375.
        const size_t length = (stream[at + 3] & 3) << 11 | stream[at + 4] << 3 | stream[at + 5] >> 5;
        // Less than a header is no frame, and a length of 0 would keep the loop in place.
        if (length < 7) break;
        at += length;
    }
    return frames;
}

}  // namespace

const examples::Audio& music() {
    static const examples::Audio audio = examples::makeMusic(SampleRate, 2, Seconds);
    return audio;
}

const std::vector<uint8_t>& mp3Stream() {
    static const std::vector<uint8_t> stream =
        test::runPeer("lame --quiet -b 192 --cbr in out", examples::toWav(music())).output;
    return stream;
}

const std::vector<uint8_t>& aacStream() {
    static const std::vector<uint8_t> stream =
        test::runPeer("ffmpeg -v error -f wav -i in -c:a aac -b:a 160k -f adts out", examples::toWav(music())).output;
    return stream;
}

// 441000 samples per channel give 383.
int mp3FrameCount() { return static_cast<int>((music().samplesPerChannel() + 1151) / 1152); }

int aacFrameCount() {
    static const int frames = countAdtsFrames(aacStream());
    return frames;
}

}  // namespace kolac::bench
