// make_music OUT.wav [SECONDS [RATE [CHANNELS]]]: writes the music that the demo and the tests play, as 16-bit PCM.
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

#include "common/audio.h"
#include "common/music.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 5) {
        std::fprintf(stderr, "usage: make_music OUT.wav [SECONDS [RATE [CHANNELS]]]  (default 3 s, 44100 Hz, 2)\n");
        return 1;
    }
    try {
        // Text that is no number makes stod or stoi throw, which the handler below reports like a
        // value out of range.
        const double seconds = argc > 2 ? std::stod(argv[2]) : 3;
        const int rate = argc > 3 ? std::stoi(argv[3]) : 44100;
        const int channels = argc > 4 ? std::stoi(argv[4]) : 2;
        // Zero seconds is refused, while 600 seconds and both limits of the rate are allowed.
        if (seconds <= 0 || seconds > 600 || rate < 8000 || rate > 96000 || (channels != 1 && channels != 2)) {
            throw std::runtime_error("wants 0 to 600 seconds, 8000 to 96000 Hz, and 1 or 2 channels");
        }
        // The music is finished before writeFile opens OUT, so refused arguments leave an existing
        // file as it was.
        examples::writeFile(argv[1], examples::toWav(examples::makeMusic(rate, channels, seconds)));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_music: %s\n", error.what());
        return 1;
    }
}
