/*
 * Runs the example MP3 decoder end to end. The first test walks a folder of .bit streams, decodes
 * each with float synthesis off and on, and compares the samples with the .pcm file beside it. The
 * second checks that the command-line program returns 1 and leaves no output file for unusable
 * input.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/decoding.h"
#include "common/files.h"
#include "mp3_decode/decoder.h"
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
        for (const bool floatSynthesis : {false, true}) {
            examples::Recording recording;
            examples::ByteReader reader(stream);
            examples::decodeMp3With(reader, recording, {.floatSynthesis = floatSynthesis, .gapless = false});
            std::vector<int16_t> samples = recording.samples();
            // Must hold before the sizes are subtracted, since an unsigned difference would wrap.
            // The surplus allowed below is one stereo frame, 1152 * 2 = 2304 samples.
            ASSERT_GE(samples.size(), reference.size()) << entry.path();
            EXPECT_LE(samples.size() - reference.size(), 1152u * 2) << entry.path();
            samples.resize(reference.size());
            EXPECT_LE(maxError(samples, reference), 1) << entry.path();
        }
    }
    // A folder without .bit files would otherwise pass with nothing compared.
    EXPECT_GT(streams, 0) << "no streams in " << folder;
}

TEST(Mp3Decode, ProgramFailsWithOneLineOnAMissingFileOrOneWithoutFrames) {
    const fs::path junk = fs::temp_directory_path() / "kolac-mp3-junk.bin";
    // An MP3 frame header starts with a 0xFF byte, so a run of 0x55 holds no frame to find.
    examples::writeFile(junk.string(), examples::Bytes(5000, 0x55));
    const fs::path out = fs::temp_directory_path() / "kolac-mp3-out.wav";
    for (const std::string& input : {std::string("/nonexistent/stream.mp3"), junk.string()}) {
        // Mutable strings, as the argument array takes char* and not const char*.
        std::string arg0 = "mp3_decode", in = input, output = out.string();
        char* const arguments[] = {arg0.data(), in.data(), output.data()};
        EXPECT_EQ(examples::decoderMain("mp3_decode", "Layer III", examples::decodeMp3, arguments), 1) << input;
        EXPECT_FALSE(fs::exists(out));
    }
    fs::remove(junk);
}

}  // namespace
}  // namespace kolac::test
