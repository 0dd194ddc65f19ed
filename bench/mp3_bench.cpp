// Whole-stream MP3 decoding to 16 bits, frame by frame, against the other decoders on the same stream.
#include "mp3/decoder.h"
#include "support/harness.h"
#include "support/streams.h"

namespace kolac::bench {
namespace {

// Counts the frames and keeps their samples out of the optimiser's reach.
class Counting : public examples::FrameSink {
public:
    void onFrame(const examples::Frame& frame) override {
        benchmark::DoNotOptimize(frame.samples.data());
        ++frames;
    }
    int frames = 0;
};

template <examples::Decoder Decode>
void decode(benchmark::State& state) {
    const auto& stream = mp3Stream();
    int frames = 0;
    for (auto _ : state) {
        Counting sink;
        Decode(stream, sink);
        frames = sink.frames;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

const Timed timings[] = {
    {codecName("mp3-decode", "kolac"), decode<examples::decodeMp3>},
    {codecName("mp3-decode", "kolac-float-synthesis"), decode<examples::decodeMp3WithFloatSynthesis>},
};

const Ratio ratios[] = {
    Ratio({"MP3 decode, 44.1 kHz stereo 192k, to 16 bits", "mpg123", "mp3-decode/kolac", {"mp3-decode/mpg123"}, 1.0}),
    Ratio({"MP3 decode, 44.1 kHz stereo 192k", "FFmpeg float", "mp3-decode/kolac", {"mp3-decode/ffmpeg-float"}}),
    Ratio({"MP3 decode, 44.1 kHz stereo 192k", "FFmpeg fixed", "mp3-decode/kolac", {"mp3-decode/ffmpeg-fixed"}}),
    Ratio({"MP3 decode, 44.1 kHz stereo 192k", "libmad", "mp3-decode/kolac", {"mp3-decode/mad"}}),
};

}  // namespace
}  // namespace kolac::bench
