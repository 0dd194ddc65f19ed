// The writer of all VLC encoders. Bits gather in a 64-bit accumulator; bytes up to the first multiple of 4 are
// stored one at a time, then whole aligned big-endian words. The bits of the first byte before the position keep
// their values, and nothing before the caller's byte is written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/bit_stream.h"
#include "vector/lanes.h"

namespace kolac::vlc {

class WordWriter {
public:
    WordWriter(uint8_t* byte, int offset)
        : next_(byte), pending_(offset == 0 ? 0 : uint64_t{byte[0]} >> (8 - offset) << (64 - offset)), count_(offset) {}

    /// Appends the low nBits (0..32) of `bits`; the bits above them must be 0.
    KOLAC_INLINE void put(uint32_t bits, int nBits) {
        pending_ |= (uint64_t{bits} << 1) << (63 - count_ - nBits);
        count_ += nBits;
        while (count_ >= 32) [[unlikely]] {
                if (reinterpret_cast<uintptr_t>(next_) % 4 == 0) {
                    storeBigEndian32(next_, static_cast<uint32_t>(pending_ >> 32));
                    next_ += 4;
                    pending_ <<= 32;
                    count_ -= 32;
                } else {
                    storeByte();
                }
            }
    }

    /// The bit position within its aligned 32-bit word, 0..31.
    int bitInWord() const { return static_cast<int>((reinterpret_cast<uintptr_t>(next_) % 4 * 8 + count_) % 32); }

    /// Moves the caller's position to the end, appends `onesAfter` (0..32) one bits beyond it, and stores what is
    /// pending; the last byte keeps its bits after that.
    void finish(BitStreamPosition position, int onesAfter = 0) {
        position.moveTo(next_, static_cast<size_t>(count_));
        put(onesAfter == 0 ? 0 : ~0u >> (32 - onesAfter), onesAfter);
        while (count_ >= 8) storeByte();
        if (count_ > 0) {
            const uint8_t kept = *next_ & static_cast<uint8_t>(0xFF >> count_);
            *next_ = static_cast<uint8_t>(pending_ >> 56) | kept;
        }
    }

private:
    KOLAC_INLINE void storeByte() {
        *next_++ = static_cast<uint8_t>(pending_ >> 56);
        pending_ <<= 8;
        count_ -= 8;
    }

    uint8_t* next_;     // the next byte to store
    uint64_t pending_;  // the bits not yet stored, from bit 63 down
    int count_;
};

}  // namespace kolac::vlc
