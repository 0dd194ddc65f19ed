#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/decoding.h"
#include "common/files.h"
#include "common/music.h"
#include "mp3/decoder.h"
#include "support/peers.h"
#include "support/signals.h"

namespace kolac::test {
namespace {

namespace fs = std::filesystem;

std::vector<int16_t> referenceOf(const fs::path& stream) {
    fs::path reference = stream;
    return examples::fromRaw(examples::readFile(reference.replace_extension(".pcm").string()));
}

// Each reference holds the stream's samples, each frame with its own channel count; it may end a frame early.
TEST(Mp3Decode, ConformanceStreamsWithinOneUnitThroughEitherSynthesis) {
    const std::string folder = KOLAC_CONFORMANCE_DIR;
    if (folder.empty()) GTEST_SKIP() << "KOLAC_CONFORMANCE_DIR is not set";
    int streams = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".bit") continue;
        ++streams;
        const examples::Bytes stream = examples::readFile(entry.path().string());
        const std::vector<int16_t> reference = referenceOf(entry.path());
        for (const auto decoder : {examples::decodeMp3, examples::decodeMp3WithFloatSynthesis}) {
            const examples::Recording recording(decoder, stream);
            std::vector<int16_t> samples = recording.samples();
            ASSERT_GE(samples.size(), reference.size()) << entry.path();
            EXPECT_LE(samples.size() - reference.size(), 1152u * 2) << entry.path();
            samples.resize(reference.size());
            EXPECT_LE(maxError(samples, reference), 1) << entry.path();
        }
    }
    EXPECT_GT(streams, 0) << "no streams in " << folder;
}

examples::Bytes encodedMusic() {
    const examples::Audio music = examples::makeMusic(44100, 2, 1.0);
    return runPeer("lame --quiet -t -b 128 in out", examples::toWav(music)).output;
}

TEST(Mp3Decode, SkipsADamagedFrameAndGoesOn) {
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

TEST(Mp3Decode, FindsFramesAfterTagsAndJunk) {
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

TEST(Mp3Decode, ProgramFailsWithOneLineOnAMissingFileOrOneWithoutFrames) {
    const fs::path junk = fs::temp_directory_path() / "kolac-mp3-junk.bin";
    examples::writeFile(junk.string(), examples::Bytes(5000, 0x55));
    const fs::path out = fs::temp_directory_path() / "kolac-mp3-out.wav";
    for (const std::string& input : {std::string("/nonexistent/stream.mp3"), junk.string()}) {
        std::string arg0 = "mp3_decode", in = input, output = out.string();
        char* const arguments[] = {arg0.data(), in.data(), output.data()};
        EXPECT_EQ(examples::decoderMain("mp3_decode", "Layer III", examples::decodeMp3, arguments), 1) << input;
        EXPECT_FALSE(fs::exists(out));
    }
    fs::remove(junk);
}

}  // namespace
}  // namespace kolac::test
