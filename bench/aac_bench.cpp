// Whole-stream AAC-LC decoding by the example decoder, against FFmpeg's fixed-point and float decoders and FAAD2.
#include "aac_decode/aac_decoder.h"
#include "support/harness.h"
#include "support/streams.h"

namespace kolac::bench {
namespace {

// Decodes the complete AAC stream from its first byte on every benchmark iteration, counts the
// frames through a sink, and sets the resulting time against the peer decoders by name.
void decode(benchmark::State& state) {
    const std::vector<uint8_t>& stream = aacStream();
    struct Counting : examples::FrameSink {
        int64_t frames = 0;
        void onFrame(const examples::Frame& frame) override {
            benchmark::DoNotOptimize(frame.samples.data());
            ++frames;
        }
    } sink;
    for (auto _ : state) {
        examples::ByteReader reader(stream);
        examples::decodeAac(reader, sink);
    }
    // The sink outlives the loop, so its count already covers the iterations together and must not
    // be multiplied by state.iterations().
    state.SetItemsProcessed(sink.frames);
}

const Timed timings[] = {{codecName("aac-decode", "kolac"), decode}};

// Initialisation within a file runs top to bottom, so this string has to stand before the ratios
// that use it.
const std::string ours = codecName("aac-decode", "kolac");
const Ratio ratios[] = {
    Ratio({"AAC-LC decode, stereo 160k", "FFmpeg aac_fixed", ours, {codecName("aac-decode", "ffmpeg-fixed")}, 0.6}),
    Ratio({"AAC-LC decode, stereo 160k", "FFmpeg aac (float)", ours, {codecName("aac-decode", "ffmpeg-float")}, 0}),
    Ratio({"AAC-LC decode, stereo 160k", "FAAD2", ours, {codecName("aac-decode", "faad")}, 0}),
};

}  // namespace
}  // namespace kolac::bench
