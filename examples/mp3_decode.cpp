// mp3_decode IN OUT: decodes a Layer III stream to a WAV file, or to raw samples if OUT ends in ".pcm".
#include "mp3_decode/decoder.h"

int main(int argc, char** argv) {
    return examples::decoderMain("mp3_decode", "Layer III", examples::decodeMp3, {argv, static_cast<size_t>(argc)});
}
