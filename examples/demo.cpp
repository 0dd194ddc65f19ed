// Shows the library at work: a few seconds of music (or a WAV file) encoded to MP3 and decoded again.
#include <chrono>
#include <cstdio>
#include <exception>

#include "common/decoding.h"
#include "common/music.h"
#include "kolac/kolac.h"
#include "mp3_decode/decoder.h"
#include "mp3_encode/encoder.h"
#include "mp3_encode/quality.h"

namespace {

// Runs the work once and returns the elapsed time in seconds. The steady clock is unaffected by
// changes of the system time. The work returns nothing, so callers bring results out through
// captured references.
template <class Work>
double seconds(Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const LibVersionRecord* version = kolacGetLibVersion();
        std::printf("%s %s\n", version->libraryName, version->versionText);
        // Without an argument the input is 5 s of stereo, 441000 samples over both channels, which
        // the next message counts as 882000 bytes at two bytes each.
        const examples::Audio input =
            argc > 1 ? examples::fromWav(examples::readFile(argv[1])) : examples::makeMusic(44100, 2, 5);
        const double duration = double(input.samplesPerChannel()) / input.sampleRate;
        std::printf("input: %.2f s, %d Hz, %d channel%s, %zu bytes of PCM\n", duration, input.sampleRate,
                    input.channels, input.channels == 1 ? "" : "s", 2 * input.samples.size());

        examples::Bytes stream;
        examples::EncodeReport report;
        // Duration divided by this time gives the speed: 5 s of sound encoded in 0.05 s is 100
        // times real time.
        const double encodeTime = seconds([&] { stream = examples::encodeMp3(input, {128, false}, &report); });
        std::printf("MP3 at 128 kbit/s: %zu bytes in %zu frames, encoded %.0f times faster than real time\n",
                    stream.size(), report.frames, duration / encodeTime);

        examples::Audio decoded;
        // Recording's constructor runs the whole decoder, so the time covers decoding, collecting
        // the samples and building the Audio.
        const double decodeTime = seconds([&] { decoded = examples::Recording(examples::decodeMp3, stream).audio(); });
        std::printf("decoded %.0f times faster than real time\n", duration / decodeTime);

        // Needs the report that encodeMp3 was given above, so the encoding has to come first.
        const auto snr = examples::snrDb(input, decoded, report.encoderDelay);
        std::printf("signal-to-noise ratio:");
        for (const double s : snr) std::printf(" %.1f dB", s);
        std::printf("\n");
        return 0;
    } catch (const std::exception& error) {
        // Exceptions thrown while reading, encoding or decoding end up here and become one line
        // and exit code 1.
        std::fprintf(stderr, "demo: %s\n", error.what());
        return 1;
    }
}
