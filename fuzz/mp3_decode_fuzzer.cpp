// Whole Layer III streams through the example decoder, which calls every decoding step of the library: the
// library must hold to its slack and never trust what the stream claims.
#include <cstddef>
#include <cstdint>
#include <span>

#include "mp3_decode/decoder.h"

namespace {

// Untrimmed, every frame is whole; trimmed, a frame may be cut but is never empty.
class Sink : public examples::FrameSink {
public:
    explicit Sink(bool trimmed) : trimmed_(trimmed) {}
    void onFrame(const examples::Frame& frame) override {
        const size_t granule = 576 * static_cast<size_t>(frame.channels);
        if (trimmed_ ? frame.samples.empty() || frame.samples.size() > 2 * granule
                     : frame.samples.size() % granule != 0) {
            __builtin_trap();
        }
    }

private:
    bool trimmed_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> stream(data, size);
    for (const auto decode :
         {examples::decodeMp3, examples::decodeMp3Untrimmed, examples::decodeMp3WithFloatSynthesis}) {
        examples::ByteReader reader(stream);
        Sink sink(decode != examples::decodeMp3Untrimmed);
        decode(reader, sink);
    }
    return 0;
}
