#include <gtest/gtest.h>

#include <string>

#include "common/decoding.h"
#include "common/music.h"
#include "mp3/decoder.h"
#include "support/peers.h"
#include "support/signals.h"

namespace kolac::test {
namespace {

// Streams from another encoder, decoded here and by another decoder; neither trims the encoder's delay.
TEST(Mp3DecodeInterop, StreamsFromAnotherEncoderMatchAnotherDecoderWithinOneUnit) {
    const struct {
        int rate, channels;
        const char* options;
    } cases[] = {
        {44100, 2, "-m s -b 192"}, {44100, 2, "-m j -V 2"}, {48000, 2, "-m j -b 320"}, {32000, 1, "-m m -b 48"},
        {22050, 2, "-m j -b 64"},  {24000, 1, "-m m -V 6"}, {16000, 2, "-m s -b 32"},  {44100, 2, "-m j -b 64 -q 0"},
    };
    for (const auto& [rate, channels, options] : cases) {
        const examples::Audio music = examples::makeMusic(rate, channels, 1.5);
        const std::string lame =
            std::string("lame --quiet -t --resample ") + std::to_string(rate / 1000.0) + " " + options + " in out";
        const examples::Bytes stream = runPeer(lame, examples::toWav(music)).output;
        const auto reference = examples::fromRaw(runPeer("mpg123 -q --no-gapless -s in > out", stream).output);
        const examples::Recording recording(examples::decodeMp3, stream);
        EXPECT_TRUE(recording.warnings().empty()) << options;
        EXPECT_LE(maxError(recording.samples(), reference), 1) << rate << " Hz, " << options;
    }
}

}  // namespace
}  // namespace kolac::test
