// The AAC decoder of the examples, and so every AAC parser and spectrum tool, on arbitrary streams.
#include <cstdint>
#include <span>

#include "aac_decode/aac_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    examples::FrameSink sink;
    examples::ByteReader reader(std::span<const uint8_t>(data, size));
    examples::decodeAac(reader, sink);
    return 0;
}
