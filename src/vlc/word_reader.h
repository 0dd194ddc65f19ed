// The reader of all VLC decoders. It assembles the bytes up to the first multiple of 4 one at a time (nothing
// before the caller's byte is read), then loads aligned big-endian words: through refill(), never more than the
// word after the one that holds the next unconsumed bit. It keeps at least 33 bits ahead, so any field of up to
// 32 bits can be taken after each refill.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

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

    /// For where the stream is known to reach 64 bits past the cache: tops the cache up to 56..63 bits with the
    /// eight bytes that follow it. The load's address comes from the refill before, so it need not wait for the
    /// code just taken, and whole bytes make the count's update a bitwise or. Fewer than 64 bits must be ahead.
    /// The loads stay unaligned until realign().
    KOLAC_INLINE void refillBytes() {
        uint64_t bytes;
        std::memcpy(&bytes, next_, sizeof bytes);
        cache_ |= __builtin_bswap64(bytes) >> count_;
        next_ += (63 - count_) >> 3;
        count_ |= 56;
    }

    /// Back to refill()'s aligned words, at the same place.
    void realign() {
        const size_t bit = consumedBits();
        *this = WordReader(start_ + bit / 8, static_cast<int>(bit % 8));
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

    /// skip(nBits) with a `shift` whose low six bits are nBits: the shift instruction masks the count itself,
    /// so the cache need not wait for nBits to be cut out of a look-up entry.
    KOLAC_INLINE void skip(int nBits, uint32_t shift) {
        cache_ <<= opaque(shift) & 63;
        count_ -= nBits;
    }

    KOLAC_INLINE uint32_t read(int nBits) {
        const uint32_t field = peek(nBits);
        skip(nBits);
        return field;
    }

    void storeTo(BitStreamPosition position) const { position.moveTo(start_, consumedBits()); }

private:
    size_t consumedBits() const { return 8 * static_cast<size_t>(next_ - start_) - static_cast<size_t>(count_); }

    uint8_t* start_;
    const uint8_t* next_;
    uint64_t cache_ = 0;  // the coming bits from bit 63 down
    int count_;           // how many of them are the stream's
};

}  // namespace kolac::vlc
