#include <gtest/gtest.h>

#include <string>

#include "common/decoding.h"
#include "common/music.h"
#include "mp3_decode/decoder.h"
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

examples::Bytes encodedMusic() {
    const examples::Audio music = examples::makeMusic(44100, 2, 1.0);
    return runPeer("lame --quiet -t -b 128 in out", examples::toWav(music)).output;
}

TEST(Mp3DecodeInterop, SkipsADamagedFrameAndGoesOn) {
    const examples::Bytes clean = encodedMusic();
    const examples::Recording intact(examples::decodeMp3, clean);
    ASSERT_GT(intact.frameCount(), 20u);
    EXPECT_TRUE(intact.warnings().empty());

    // Frame 10's first record switches windows with block type 0, which no stream may.
    examples::Bytes damaged = clean;
    const size_t frameBytes = 417;  // 128 kbit/s at 44.1 kHz, without padding
    size_t at = 0;
    for (int frame = 0; frame < 10; ++frame) at += frameBytes + ((damaged[at + 2] & 2) != 0 ? 1 : 0);
    ASSERT_EQ(damaged[at], 0xFF);
    damaged[at + 10] = static_cast<uint8_t>((damaged[at + 10] | 0x04) & ~0x03);  // side-information bits 53..55
    const examples::Recording recording(examples::decodeMp3, damaged);
    EXPECT_EQ(recording.frameCount(), intact.frameCount() - 1);
    ASSERT_EQ(recording.warnings().size(), 1u);
    EXPECT_NE(recording.warnings()[0].find(std::to_string(at)), std::string::npos) << recording.warnings()[0];
}

TEST(Mp3DecodeInterop, FindsFramesAfterTagsAndJunk) {
    const examples::Bytes clean = encodedMusic();
    const examples::Recording intact(examples::decodeMp3, clean);
    examples::Bytes tagged = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 20};
    tagged.resize(30, 0xFF);  // a tag body of sync-like bytes
    tagged.insert(tagged.end(), {0xFF, 0xFB, 0x12});
    tagged.insert(tagged.end(), clean.begin(), clean.end());
    examples::Bytes trailer(128, 0);
    trailer[0] = 'T', trailer[1] = 'A', trailer[2] = 'G';
    tagged.insert(tagged.end(), trailer.begin(), trailer.end());
    const examples::Recording recording(examples::decodeMp3, tagged);
    EXPECT_EQ(recording.samples(), intact.samples());
    EXPECT_EQ(recording.warnings().size(), 1u);  // the three stray bytes
}

}  // namespace
}  // namespace kolac::test
