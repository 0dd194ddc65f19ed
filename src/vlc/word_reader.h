// The reader of all VLC decoders. It assembles the bytes up to the first multiple of 4 one at a time (nothing
// before the caller's byte is read), then loads aligned big-endian words: through refill(), never more than the
// word after the one that holds the next unconsumed bit. It keeps at least 33 bits ahead, so any field of up to
// 32 bits can be taken after each refill.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/bit_stream.h"
#include "vector/lanes.h"

namespace kolac::vlc {

class WordReader {
public:
    WordReader(uint8_t* byte, int offset) : start_(byte) {
        const uint8_t* next = byte;
        int loaded = 0;
        do {
            cache_ |= uint64_t{*next++} << (56 - loaded);
            loaded += 8;
        } while (reinterpret_cast<uintptr_t>(next) % 4 != 0);
        next_ = next;
        cache_ <<= offset;
        count_ = loaded - offset;
        refill();
    }

    /// After taking at most 32 bits since the last refill, one aligned word restores the 33 bits ahead.
    KOLAC_INLINE void refill() {
        if (count_ <= 32) {
            cache_ |= uint64_t{loadBigEndian32(next_)} << (32 - count_);
            next_ += 4;
            count_ += 32;
        }
    }

    /// refill() for when the word after the cache is known to lie within the stream. It is loaded whether or
    /// not it is needed, so that the load need not wait for the count: which word comes next depends on every
    /// code length before, and a branch on it would be mispredicted about every fourth code.
    KOLAC_INLINE void refillFromStream() {
        const uint64_t word = loadBigEndian32(next_);
        const uint64_t taken = 0 - static_cast<uint64_t>(count_ <= 32);
        cache_ |= (word << ((32 - count_) & 63)) & taken;
        next_ += taken & 4;
        count_ += static_cast<int>(taken & 32);
    }

    /// The bits ahead after a refill, at least.
    static constexpr int RefillBits = 33;

    /// The coming bits, the next one in bit 63; at least 33 of them are the stream's after a refill.
    KOLAC_INLINE uint64_t bits() const { return cache_; }

    /// 0..32 bits.
    KOLAC_INLINE uint32_t peek(int nBits) const { return static_cast<uint32_t>((cache_ >> 1) >> (63 - nBits)); }

    KOLAC_INLINE void skip(int nBits) {
        cache_ <<= nBits;
        count_ -= nBits;
    }

    KOLAC_INLINE uint32_t read(int nBits) {
        const uint32_t field = peek(nBits);
        skip(nBits);
        return field;
    }

    void storeTo(BitStreamPosition position) const {
        const size_t bit = 8 * static_cast<size_t>(next_ - start_) - static_cast<size_t>(count_);
        position.moveTo(start_, bit);
    }

private:
    uint8_t* start_;
    const uint8_t* next_;
    uint64_t cache_ = 0;  // the coming bits from bit 63 down
    int count_;           // how many of them are the stream's
};

}  // namespace kolac::vlc
