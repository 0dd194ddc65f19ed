// A place in a bit stream, and the reader that the codecs' parsers share. Bits go most significant first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kolac {

inline uint32_t loadBigEndian32(const uint8_t* bytes) {
    uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    return __builtin_bswap32(word);
}

inline void storeBigEndian32(uint8_t* bytes, uint32_t word) {
    word = __builtin_bswap32(word);
    std::memcpy(bytes, &word, sizeof word);
}

/// The caller's two variables: the current byte, and how many of its bits are already consumed.
struct BitStreamPosition {
    uint8_t** ppBitStream;
    int* pOffset;

    bool hasValidOffset() const { return static_cast<unsigned>(*pOffset) <= 7; }

    /// Moves to `bit` bits after the start of `origin`.
    void moveTo(uint8_t* origin, size_t bit) const {
        *ppBitStream = origin + bit / 8;
        *pOffset = static_cast<int>(bit % 8);
    }
};

/// Reads fields of 1 to 25 bits. Each read loads the four bytes that begin with the field's first bit, so it
/// touches at most three bytes after the last bit that it consumes and none before the starting byte.
/// The reader is a value that lives in registers: the caller's position moves only by storeTo().
class BitReader {
public:
    static constexpr int MaxFieldBits = 25;

    explicit BitReader(uint8_t* byte, int offset = 0) : origin_(byte), bit_(offset) {}
    explicit BitReader(BitStreamPosition position) : BitReader(*position.ppBitStream, *position.pOffset) {}

    /// The coming bits from bit 31 down; at least MaxFieldBits of them are the stream's.
    uint32_t window() const { return loadBigEndian32(currentByte()) << (bit_ % 8); }

    int peek(int nBits) const { return static_cast<int>(window() >> (32 - nBits)); }
    void skip(int nBits) { bit_ += nBits; }

    int read(int nBits) {
        const int field = peek(nBits);
        skip(nBits);
        return field;
    }

    bool readFlag() { return read(1) != 0; }
    void alignToByte() { bit_ = (bit_ + 7) & ~size_t{7}; }

    /// Counted from the first bit of the starting byte.
    size_t bitIndex() const { return bit_; }
    uint8_t* currentByte() const { return origin_ + bit_ / 8; }
    void storeTo(BitStreamPosition position) const { position.moveTo(origin_, bit_); }

private:
    uint8_t* origin_;
    size_t bit_;
};

}  // namespace kolac
