// The reader that every AAC parser uses, and the habits the parsers share.
#pragma once

#include <cstdint>

#include "frame/bit_stream.h"
#include "kolac/aac.h"

namespace kolac::aac {

/// The next nBits bits (nBits + *pOffset at most 32) from one four-byte load at the current byte.
inline uint32_t ReadBits_AAC(uint8_t** ppBitStream, int* pOffset, int nBits) {
    const uint32_t word = loadBigEndian32(*ppBitStream) & (0xFFFFFFFFu >> *pOffset);
    const int end = *pOffset + nBits;
    *ppBitStream += end / 8;
    *pOffset = end % 8;
    return end == 0 ? 0 : word >> (32 - end);
}

/// Steps to the next byte of the buffer unless the position is already on a byte boundary.
inline void ByteAlign_AAC(uint8_t** ppBitStream, int* pOffset) {
    if (*pOffset != 0) {
        ++*ppBitStream;
        *pOffset = 0;
    }
}

/// A parser's reader over the caller's position, which it moves on leaving scope, after success or failure.
class Cursor : public BitReader {
public:
    explicit Cursor(BitStreamPosition position) : BitReader(position), position_(position) {}
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;
    ~Cursor() { storeTo(position_); }

private:
    BitStreamPosition position_;
};

/// A signed field of `bits` bits.
inline int signExtend(int value, int bits) {
    return static_cast<int>(static_cast<uint32_t>(value) << (32 - bits)) >> (32 - bits);
}

}  // namespace kolac::aac
