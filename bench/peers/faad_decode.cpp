// FAAD2 decoding the ADTS stream to 16-bit samples.
#include <neaacdec.h>

#include "support/harness.h"
#include "support/streams.h"

namespace kolac::bench {
namespace {

// Decodes the ADTS stream frame by frame with a new FAAD2 decoder per iteration, so opening and
// closing it are part of the time.
void decode(benchmark::State& state) {
    // FAAD2 may read a few bytes past the frame it decodes.
    std::vector<uint8_t> stream = aacStream();
    stream.resize(stream.size() + 64);
    int frames = 0;
    for (auto _ : state) {
        const NeAACDecHandle decoder = NeAACDecOpen();
        unsigned long rate = 0;
        unsigned char channels = 0;
        long at = NeAACDecInit(decoder, stream.data(), static_cast<unsigned long>(stream.size()), &rate, &channels);
        frames = 0;
        // The end is taken from the unpadded stream, so the 64 added bytes are never decoded as a
        // frame.
        const size_t end = aacStream().size();
        // A negative result from the init call skips the loop and leaves the frame count at 0.
        while (at >= 0 && static_cast<size_t>(at) < end) {
            NeAACDecFrameInfo info;
            void* const pcm = NeAACDecDecode(decoder, &info, stream.data() + at, static_cast<unsigned long>(end - at));
            // Without the test for zero consumed bytes, the position would stand still and the
            // loop would never end.
            if (info.error != 0 || info.bytesconsumed == 0) break;
            benchmark::DoNotOptimize(pcm);
            at += static_cast<long>(info.bytesconsumed);
            ++frames;
        }
        NeAACDecClose(decoder);
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

const Timed timings[] = {{codecName("aac-decode", "faad"), decode}};

}  // namespace
}  // namespace kolac::bench
