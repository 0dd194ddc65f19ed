// LAME encoding the music at 128 kbit/s, quality 5.
#include <lame/lame.h>

#include "support/harness.h"
#include "support/streams.h"

namespace kolac::bench {
namespace {

// Encodes the complete music with a new LAME encoder per iteration, so setup and flush count
// towards the time.
void encode(benchmark::State& state) {
    const auto& audio = music();
    const int frames = mp3FrameCount();
    // One byte per input sample plus 8192 is ample: stereo at 44.1 kHz has 88200 samples a second,
    // while 128 kbit/s makes 16000 bytes.
    std::vector<uint8_t> mp3(audio.samples.size() + 8192);
    for (auto _ : state) {
        lame_global_flags* const flags = lame_init();
        lame_set_in_samplerate(flags, audio.sampleRate);
        lame_set_num_channels(flags, audio.channels);
        lame_set_brate(flags, 128);
        lame_set_quality(flags, 5);
        lame_set_mode(flags, JOINT_STEREO);
        // Has to come after the settings and before the first samples, since it puts the chosen
        // parameters into effect.
        lame_init_params(flags);
        auto* const samples = const_cast<short*>(audio.samples.data());
        const int written = lame_encode_buffer_interleaved(flags, samples, static_cast<int>(audio.samplesPerChannel()),
                                                           mp3.data(), static_cast<int>(mp3.size()));
        // The flush delivers the frames still buffered in the encoder and appends them behind the
        // bytes already written.
        lame_encode_flush(flags, mp3.data() + written, static_cast<int>(mp3.size()) - written);
        lame_close(flags);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

const Timed timings[] = {{codecName("mp3-encode", "lame"), encode}};

}  // namespace
}  // namespace kolac::bench
