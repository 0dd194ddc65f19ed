// mpg123 decoding the MP3 stream to 16-bit samples.
#include <mpg123.h>

#include "support/harness.h"
#include "support/streams.h"

namespace kolac::bench {
namespace {

// Feeds the whole MP3 stream to a new mpg123 handle in each iteration, then collects the decoded
// bytes until none are left.
void decode(benchmark::State& state) {
    const auto& stream = mp3Stream();
    // A stereo frame takes 2 * 2 * 1152 = 4608 bytes; 16 frames are added as headroom.
    std::vector<uint8_t> pcm(2 * 2 * 1152 * (mp3FrameCount() + 16));
    int frames = 0;
    for (auto _ : state) {
        mpg123_handle* const handle = mpg123_new(nullptr, nullptr);
        mpg123_param(handle, MPG123_FLAGS, MPG123_QUIET, 0);
        mpg123_open_feed(handle);
        size_t done = 0;
        mpg123_decode(handle, stream.data(), stream.size(), pcm.data(), pcm.size(), &done);
        // The first call may stop at the format announcement, before any audio, so
        // MPG123_NEW_FORMAT must continue the loop too. Other results end it.
        for (size_t more = 1; more != 0;) {
            size_t got = 0;
            const int result = mpg123_decode(handle, nullptr, 0, pcm.data() + done, pcm.size() - done, &got);
            done += got;
            more = result == MPG123_OK || result == MPG123_NEW_FORMAT ? 1 : 0;
        }
        // Frames are derived from the output size: 46080 bytes count as 10.
        frames = static_cast<int>(done / (2 * 2 * 1152));
        mpg123_delete(handle);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

const Timed timings[] = {{codecName("mp3-decode", "mpg123"), decode}};

}  // namespace
}  // namespace kolac::bench
