// The MP3 example program as a user runs it, file to file, against mpg123's program on the same 120-second
// stream: reading, decoding and writing, in the processor time (user and system) of the whole process.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/music.h"
#include "support/harness.h"
#include "support/peers.h"

extern char** environ;

namespace kolac::bench {
namespace {

namespace fs = std::filesystem;

fs::path temporary(const std::string& name) {
    return fs::temp_directory_path() / ("kolac-process-bench-" + std::to_string(getpid()) + "-" + name);
}

const std::string& streamPath() {
    static const std::string path = [] {
        const examples::Bytes wav = examples::toWav(examples::makeMusic(44100, 2, 120));
        const std::string file = temporary("in.mp3").string();
        examples::writeFile(file, test::runPeer("lame --quiet -b 128 in out", wav).output);
        return file;
    }();
    return path;
}

// Seconds of processor time that the command took, or a negative number if it failed.
double processSeconds(std::vector<std::string> command) {
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void wholeProcess(benchmark::State& state, const std::vector<std::string>& command) {
    for (auto _ : state) {
        const double seconds = processSeconds(command);
        if (seconds < 0) {
            state.SkipWithError("the program failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations());
}

// The files go when the run ends.
struct TemporaryFiles {
    ~TemporaryFiles() {
        for (const char* name : {"in.mp3", "out.wav", "out.pcm"}) fs::remove(temporary(name));
    }
} temporaryFiles;

const bool registered = [] {
    const std::string ours = temporary("out.wav").string(), theirs = temporary("out.pcm").string();
    benchmark::RegisterBenchmark("mp3-process/kolac", [ours](benchmark::State& state) {
        wholeProcess(state, {KOLAC_MP3_DECODE, streamPath(), ours});
    })->UseManualTime();
    benchmark::RegisterBenchmark("mp3-process/mpg123", [theirs](benchmark::State& state) {
        wholeProcess(state, {"mpg123", "-q", "-O", theirs, streamPath()});
    })->UseManualTime();
    return true;
}();

const Ratio ratios[] = {
    Ratio({"MP3 decode, whole process, 120 s 128k",
           "mpg123 -q -O",
           "mp3-process/kolac/manual_time",
           {"mp3-process/mpg123/manual_time"}}),
};

}  // namespace
}  // namespace kolac::bench
