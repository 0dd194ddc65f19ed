// Whole Layer III streams through the example decoder, which calls every decoding step of the library: the
// library must hold to its slack and never trust what the stream claims.
#include <cstddef>
#include <cstdint>
#include <span>

#include "mp3_decode/decoder.h"

namespace {

class Sink : public examples::FrameSink {
public:
    void onFrame(const examples::Frame& frame) override {
        if (frame.samples.size() % (576 * static_cast<size_t>(frame.channels)) != 0) __builtin_trap();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> stream(data, size);
    Sink sink;
    examples::decodeMp3(stream, sink);
    examples::decodeMp3WithFloatSynthesis(stream, sink);
    return 0;
}
