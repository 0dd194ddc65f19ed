// The frame headers that the encoder's tests start from.
#pragma once

#include "kolac/mp3.h"

namespace kolac::test {

/// MPEG-1 Layer III without CRC, 44.1 kHz unless said otherwise.
inline FrameHeader_MP3 mpeg1Header(int mode = 1, int modeExt = 0, int bitRate = 9, int samplingFreq = 0) {
    FrameHeader_MP3 h{};
    h.id = 1;
    h.layer = 1;
    h.protectionBit = 1;
    h.bitRate = bitRate;
    h.samplingFreq = samplingFreq;
    h.mode = mode;
    h.modeExt = modeExt;
    return h;
}

}  // namespace kolac::test
