// The fixed-point banks' FFT: the AAC core in place over a block of complex words.
#pragma once

#include <array>
#include <cstdint>

#include "aac/filterbank/fft_core.h"
#include "kolac/types.h"

namespace kolac {

template <size_t N>
void fft(std::array<Complex_32sc, N>& data, int order, const int32_t* twiddles, const uint8_t* reversal) {
    FFTCore_32sc(reinterpret_cast<int32_t*>(data.data()), order, twiddles, reversal);
}

}  // namespace kolac
