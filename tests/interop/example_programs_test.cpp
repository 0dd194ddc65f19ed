// The example programs as a user runs them, on files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/decoding.h"
#include "common/music.h"
#include "mp3_decode/decoder.h"
#include "support/peers.h"

namespace kolac::test {
namespace {

namespace fs = std::filesystem;

// Named for this process: other test processes may run at the same time.
fs::path temporary(const std::string& name) {
    return fs::temp_directory_path() / ("kolac-programs-" + std::to_string(getpid()) + "-" + name);
}

struct ProgramRun {
    // The program's exit code, or -1 if it did not exit normally.
    int status;
    long peakKiB;  // the largest resident set
};

ProgramRun runProgram(const std::string& name, const std::vector<std::string>& arguments) {
    // The measuring program starts the named one and prints its peak on standard output. Single
    // quotes protect spaces in paths, so no argument may contain a single quote itself.
    std::string command = std::string("'") + KOLAC_PEAK_MEMORY + "' '" + KOLAC_PROGRAM_DIR + "/" + name + "'";
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    const fs::path figure = temporary("peak");
    const int status = std::system((command + " >'" + figure.string() + "'").c_str());
    const examples::Bytes printed = examples::readFile(figure.string());
    fs::remove(figure);
    // The leading 0 lets empty output read as 0, where std::stol would throw; \"0\" before
    // \"5120\" still reads as 5120.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::stol("0" + std::string(printed.begin(), printed.end()))};
}

examples::Bytes repeated(const examples::Bytes& bytes, int times) {
    examples::Bytes out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// Ten minutes take no more memory than one: both programs read and write as they go. A sanitizer's own
// bookkeeping would hide the figure.
TEST(ExamplePrograms, PeakMemoryDoesNotGrowWithTheStream) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "memory figures under a sanitizer";
#endif
    const examples::Bytes wav = examples::toWav(examples::makeMusic(44100, 2, 60));
    // Each stream is one minute long and is made of frames that can simply be repeated. For MP3,
    // -t leaves out the Info frame, which would otherwise state the length of a single minute and
    // recur in the middle.
    const struct {
        const char* program;
        examples::Bytes minute;
    } cases[] = {
        {"mp3_decode", runPeer("lame --quiet -t -b 128 in out", wav).output},
        {"aac_decode", runPeer("ffmpeg -v error -i in -c:a aac -b:a 128k -f adts out", wav).output},
    };
    for (const auto& [program, minute] : cases) {
        std::vector<long> peaks;
        for (const int minutes : {1, 10}) {
            const fs::path stream = temporary("stream");
            examples::writeFile(stream.string(), repeated(minute, minutes));
            // Both lengths use the same file names, so stream and output are removed before the
            // next round.
            const ProgramRun run = runProgram(program, {stream.string(), temporary("out.wav").string()});
            EXPECT_EQ(run.status, 0) << program;
            peaks.push_back(run.peakKiB);
            fs::remove(stream);
            fs::remove(temporary("out.wav"));
        }
        // Ten minutes of 16-bit stereo at 44.1 kHz come to about 101 MiB of samples, so a program
        // that held its output would far exceed 24 MiB. The second limit catches slower growth: at
        // most 1 MiB between one minute and ten.
        EXPECT_LT(peaks[1], 24 * 1024) << program;
        EXPECT_LE(peaks[1], peaks[0] + 1024)
            << program << ": " << peaks[0] << " KiB for 1 minute, " << peaks[1] << " KiB for 10";
    }
}

// The WAV file's header gives the length of what follows it, and the switch keeps the encoder's delay and padding.
TEST(ExamplePrograms, Mp3DecodeWritesWhatTheDecoderGivesWithOrWithoutGaplessTrimming) {
    // Encoded without -t, so the Info frame with the delay and padding is present and trimming has
    // something to act on.
    const examples::Bytes stream =
        runPeer("lame --quiet -b 128 in out", examples::toWav(examples::makeMusic(44100, 2, 1.0))).output;
    const fs::path in = temporary("in.mp3"), wav = temporary("out.wav"), pcm = temporary("out.pcm");
    examples::writeFile(in.string(), stream);
    for (const bool gapless : {true, false}) {
        // The same decoder run inside the test gives the expected samples, so a difference points
        // to the program's own file handling or switches.
        const examples::Recording recording(gapless ? examples::decodeMp3 : examples::decodeMp3Untrimmed, stream);
        std::vector<std::string> arguments = {in.string(), wav.string()};
        // The switch goes in front, which leaves the output name last for the replacement further
        // down.
        if (!gapless) arguments.insert(arguments.begin(), "--no-gapless");
        ASSERT_EQ(runProgram("mp3_decode", arguments).status, 0);
        const examples::Bytes file = examples::readFile(wav.string());
        // Makes sure that the header's bytes 40 to 43 exist before they are read.
        ASSERT_GE(file.size(), 44u);
        // The length is stored low byte first. The top byte is widened before its shift, since 128
        // or more shifted by 24 would not fit an int.
        const size_t dataBytes = file[40] | file[41] << 8 | file[42] << 16 | size_t{file[43]} << 24;
        EXPECT_EQ(dataBytes, file.size() - 44);
        EXPECT_EQ(examples::fromWav(file).samples, recording.samples()) << "gapless " << gapless;

        // Only the output name changes; with .pcm the program writes bare samples, which are read
        // back without a header.
        arguments.back() = pcm.string();
        ASSERT_EQ(runProgram("mp3_decode", arguments).status, 0);
        EXPECT_EQ(examples::fromRaw(examples::readFile(pcm.string())), recording.samples()) << "gapless " << gapless;
    }
    for (const fs::path& file : {in, wav, pcm}) fs::remove(file);
}

}  // namespace
}  // namespace kolac::test
