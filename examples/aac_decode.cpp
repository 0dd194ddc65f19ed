// Decodes an ADTS or ADIF stream to WAV.
#include "aac_decode/aac_decoder.h"

int main(int argc, char** argv) {
    const auto decode = [](examples::ByteReader& stream, examples::FrameSink& sink) {
        examples::decodeAac(stream, sink);
    };
    return examples::decoderMain("aac_decode", "AAC", decode, {argv, static_cast<size_t>(argc)});
}
