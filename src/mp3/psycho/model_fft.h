// The real FFTs of the encoder's psychoacoustic model: the non-negative half of the unnormalised DFT of a
// windowed block of 1024 or 256 samples, through a complex FFT of half the length on 32-bit integers.
#pragma once

#include <cstdint>

#include "kolac/types.h"

namespace kolac::mp3 {

/// 1024 samples in, 513 lines out.
Status FFT1024_MP3_16s(const int16_t* pSrc, Complex_32sc* pDst);
/// 256 samples in, 129 lines out.
Status FFT256_MP3_16s(const int16_t* pSrc, Complex_32sc* pDst);

}  // namespace kolac::mp3
