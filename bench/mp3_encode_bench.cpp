// Whole-stream MP3 encoding of the music at 128 kbit/s joint stereo, against LAME at quality 5.
#include "mp3_encode/encoder.h"
#include "support/harness.h"
#include "support/streams.h"

namespace kolac::bench {
namespace {

void encode(benchmark::State& state) {
    const auto& audio = music();
    for (auto _ : state) {
        benchmark::DoNotOptimize(examples::encodeMp3(audio, {128, false}).data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * mp3FrameCount());
}

const Timed timings[] = {{codecName("mp3-encode", "kolac"), encode}};

const Ratio ratios[] = {
    Ratio({"MP3 encode, 44.1 kHz stereo 128k", "LAME quality 5", "mp3-encode/kolac", {"mp3-encode/lame"}, 0.5}),
};

}  // namespace
}  // namespace kolac::bench
