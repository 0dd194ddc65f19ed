// The names under which the other libraries' transforms are timed, so that every table row finds them.
#pragma once

#include <string>

namespace kolac::bench {

/// "fft/<points>/<who>": a forward complex FFT on single-precision floats, out of place.
inline std::string fftName(int points, const std::string& who) { return "fft/" + std::to_string(points) + "/" + who; }

/// "mdct/<window length>/<forward|inverse>/<who>": a float MDCT from `window` samples to window / 2 lines, or
/// back to `window` samples.
inline std::string mdctName(int window, bool inverse, const std::string& who) {
    return "mdct/" + std::to_string(window) + (inverse ? "/inverse/" : "/forward/") + who;
}

/// FFTW's 64-point FFT, the yardstick of the filter banks.
inline const std::string Yardstick = fftName(64, "fftw");

}  // namespace kolac::bench
