// mp3_decode [--no-gapless] IN OUT: decodes a Layer III stream to a WAV file, or to raw samples if OUT ends in
// ".pcm". With --no-gapless every frame is decoded as it is, the encoder's delay and padding kept.
#include <algorithm>
#include <string_view>
#include <vector>

#include "mp3_decode/decoder.h"

int main(int argc, char** argv) {
    std::vector<char*> arguments(argv, argv + argc);
    examples::Decoder decode = examples::decodeMp3;
    const auto untrimmed = std::find_if(arguments.begin(), arguments.end(),
                                        [](const char* a) { return std::string_view(a) == "--no-gapless"; });
    if (untrimmed != arguments.end()) {
        arguments.erase(untrimmed);
        decode = examples::decodeMp3Untrimmed;
    }
    return examples::decoderMain("mp3_decode", "Layer III", decode, arguments, "[--no-gapless] ");
}
