// The bit writer of every Layer III packer.
#include "mp3/codes.h"

namespace kolac::mp3 {

void PutBits_MP3(uint8_t** ppBitStream, int* pOffset, uint32_t value, int nBits) {
    if (nBits == 0) return;
    const int offset = *pOffset;
    const int end = offset + nBits;
    // The new bits, top-aligned in 64: at most 7 + 31 of them.
    const uint64_t bits = (uint64_t{value} & ((uint64_t{1} << nBits) - 1)) << (64 - end);
    uint8_t* const byte = *ppBitStream;
    const auto first = static_cast<uint8_t>(bits >> 56);
    byte[0] = offset == 0 ? first : static_cast<uint8_t>(byte[0] | first);
    for (int i = 1; i < (end + 7) / 8; ++i) byte[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    *ppBitStream = byte + end / 8;
    *pOffset = end % 8;
}

}  // namespace kolac::mp3
