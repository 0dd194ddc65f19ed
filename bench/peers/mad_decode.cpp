// libmad decoding the MP3 stream, then rounding its fixed-point samples to 16 bits.
#include <mad.h>

#include <algorithm>

#include "support/harness.h"
#include "support/streams.h"

namespace kolac::bench {
namespace {

// Decodes the MP3 stream with libmad, from fresh state in each iteration, and brings its
// fixed-point output to interleaved 16 bits through toSample.
int16_t toSample(mad_fixed_t value) {
    // Adds half an output step before the shift, so that it rounds: with 28 fraction bits, 0.5 is
    // 2^27, and adding 4096 and shifting by 13 gives 16384.
    value += 1L << (MAD_F_FRACBITS - 16);
    // Clamping comes after the rounding, which may itself pass full scale; 1.0 thus ends as 32767.
    value = std::clamp<mad_fixed_t>(value, -MAD_F_ONE, MAD_F_ONE - 1);
    return static_cast<int16_t>(value >> (MAD_F_FRACBITS + 1 - 16));
}

void decode(benchmark::State& state) {
    const auto& stream = mp3Stream();
    std::vector<int16_t> pcm(2 * 1152);
    int frames = 0;
    for (auto _ : state) {
        mad_stream input;
        mad_frame frame;
        mad_synth synth;
        mad_stream_init(&input);
        mad_frame_init(&frame);
        mad_synth_init(&synth);
        mad_stream_buffer(&input, stream.data(), stream.size());
        frames = 0;
        // A damaged frame is skipped, while running out of input is not recoverable and ends the
        // loop.
        while (mad_frame_decode(&frame, &input) == 0 || MAD_RECOVERABLE(input.error)) {
            if (input.error != MAD_ERROR_NONE) continue;
            mad_synth_frame(&synth, &frame);
            for (int n = 0; n < synth.pcm.length; ++n) {
                for (int k = 0; k < synth.pcm.channels; ++k) pcm[2 * n + k] = toSample(synth.pcm.samples[k][n]);
            }
            benchmark::DoNotOptimize(pcm.data());
            ++frames;
        }
        mad_synth_finish(&synth);
        mad_frame_finish(&frame);
        mad_stream_finish(&input);
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

const Timed timings[] = {{codecName("mp3-decode", "mad"), decode}};

}  // namespace
}  // namespace kolac::bench
