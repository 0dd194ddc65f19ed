// The example encoder, and so every encoding step of the library, on arbitrary PCM and settings. What it accepts
// must encode without a failed call, and what it writes must decode frame for frame.
#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

#include "mp3/decoder.h"
#include "mp3_encode/encoder.h"
#include "support/input.h"

namespace kolac::fuzz {
namespace {

// Rates and Kbps each serve twice, as the source of ordinary draws and as the definition of valid
// settings. The index range 0 to 2 used for the rate is written out by hand, so it must change
// with this table.
constexpr std::array Rates = {32000, 44100, 48000};
constexpr std::array Kbps = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};

void encode(Input& input) {
    examples::Audio audio;
    examples::EncodeOptions options;
    // One value in 32 opens all three settings to wider ranges at once.
    const bool odd = input.between(0, 31) == 0;
    audio.sampleRate = odd ? input.any<int>() : Rates[static_cast<size_t>(input.between(0, 2))];
    audio.channels = odd ? input.between(0, 3) : input.between(1, 2);
    options.kbps = odd ? input.any<int>() : Kbps[static_cast<size_t>(input.between(0, Kbps.size() - 1))];
    options.scfsi = input.flag();
    // Validity is judged from the values and not from odd, because an odd draw can still land on a
    // supported set such as 44100, 2 and 128.
    const bool valid = std::find(Rates.begin(), Rates.end(), audio.sampleRate) != Rates.end() &&
                       (audio.channels == 1 || audio.channels == 2) &&
                       std::find(Kbps.begin(), Kbps.end(), options.kbps) != Kbps.end();
    const size_t frames = static_cast<size_t>(input.between(0, 3));
    // This counts samples per channel, from 0 up to 3 * 1152 + 1151 = 4607, so empty audio and a
    // partly filled last frame both occur.
    const size_t length = frames * 1152 + static_cast<size_t>(input.between(0, 1151));
    // A channel count of 0 still gets one channel's worth of samples.
    audio.samples = input.array<int16_t>(length * static_cast<size_t>(std::max(audio.channels, 1)));

    examples::EncodeReport report;
    examples::Bytes stream;
    try {
        stream = examples::encodeMp3(audio, options, &report);
    } catch (const std::runtime_error& error) {
        // A refusal is right for invalid settings and ends the run; for valid ones the reason is
        // printed before the check fails.
        if (valid) {
            std::fprintf(stderr, "%s\n", error.what());
            require(false, "valid settings encode");
        }
        return;
    }
    // Control gets here only if the encoder did not throw.
    require(valid, "invalid settings are refused");
    require(report.lengthMismatches == 0, "each granule is as long as its side information says");
    const examples::Recording decoded(examples::decodeMp3, stream);
    // Warnings are printed first, so their text is already out when the next check stops the run.
    for (const std::string& warning : decoded.warnings()) std::fprintf(stderr, "%s\n", warning.c_str());
    require(decoded.warnings().empty(), "every frame written decodes");
    require(decoded.frameCount() == report.frames, "as many frames decode as were written");
}

}  // namespace
}  // namespace kolac::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kolac::fuzz::Input input(data, size);
    kolac::fuzz::encode(input);
    return 0;
}
