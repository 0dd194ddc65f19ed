// Stereo decoding of dequantized lines: M/S below the intensity bound, intensity stereo above it.
#pragma once

#include <cstdint>

#include "kolac/types.h"

namespace kolac::mp3 {

/// Long bands: M/S on the lines below band isStartBand, intensity on the bands from it whose first line is below
/// `bound`. pIsPos holds the right channel's positions by band. StatusCodedDataOutOfRange for an MPEG-1 position
/// outside 0..7, the bands before it decoded.
Status StereoDecodeLong_MP3_32s(int32_t* L, int32_t* R, const int8_t* pIsPos, int ms, int is, int isStartBand,
                                int bound, int id, const int16_t* sfbL, int isScale);

/// Short bands in stream order, window by window: M/S below perWindowIsStart[w], intensity from there up to
/// bandBound[w]. Positions at nLong + 3 * (band - start) + window.
Status StereoDecodeShort_MP3_32s(int32_t* L, int32_t* R, const int8_t* pIsPos, int ms, int is,
                                 const int32_t* perWindowIsStart, int id, const int16_t* sfbS, int nLong, int start,
                                 const int32_t* bandBound, int isScale);

}  // namespace kolac::mp3
