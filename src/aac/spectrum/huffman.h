// Huffman decoding of scale-factor differences and spectral lines, by look-up tables that the compiler builds
// from the lists of code words.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "aac/code_lists.h"
#include "frame/bit_stream.h"
#include "kolac/aac.h"

namespace kolac::aac {

// A table entry. A leaf holds its code word's length in bits 0..4, in bit 5 whether a value escapes, and, from bit 8
// on, up to four 6-bit two's-complement values, or (Wide) one value plus 64 in 8 bits. A link (length 0) sends the bits
// after the first RootBits to a second table: its offset from bit 8, its width from bit 24.
/// The flag of a leaf with a value of 16, the escape of book 11.
inline constexpr uint32_t EscapeLeaf = 32;

template <size_t N, int RootBits, bool Wide = false>
struct CodeTable {
    static constexpr int MaxLength = 19;

    static constexpr std::array<int, 1 << RootBits> longestByPrefix(const Code (&codes)[N]) {
        std::array<int, 1 << RootBits> longest{};
        for (const Code& code : codes) {
            if (code.length > RootBits) {
                const uint32_t prefix = code.bits >> (code.length - RootBits);
                longest[prefix] = std::max<int>(longest[prefix], code.length);
            }
        }
        return longest;
    }

    static constexpr size_t size(const Code (&codes)[N]) {
        size_t total = size_t{1} << RootBits;
        for (const int length : longestByPrefix(codes)) {
            if (length != 0) total += size_t{1} << (length - RootBits);
        }
        return total;
    }

    static constexpr uint32_t leaf(const Code& code) {
        uint32_t entry = code.length;
        if (Wide) return entry | static_cast<uint32_t>(code.values[0] + 64) << 8;
        for (int i = 0; i < 4; ++i) {
            entry |= (static_cast<uint32_t>(code.values[i]) & 63) << (8 + 6 * i);
            if (code.values[i] == 16) entry |= EscapeLeaf;
        }
        return entry;
    }

    template <size_t Size>
    static constexpr std::array<uint32_t, Size> build(const Code (&codes)[N]) {
        std::array<uint32_t, Size> table{};
        const auto longest = longestByPrefix(codes);
        std::array<uint32_t, 1 << RootBits> start{};
        uint32_t next = 1u << RootBits;
        for (size_t prefix = 0; prefix < longest.size(); ++prefix) {
            if (longest[prefix] == 0) continue;
            const int width = longest[prefix] - RootBits;
            start[prefix] = next;
            table[prefix] = next << 8 | static_cast<uint32_t>(width) << 24;
            next += 1u << width;
        }
        for (const Code& code : codes) {
            if (code.length <= RootBits) {
                const uint32_t first = code.bits << (RootBits - code.length);
                for (uint32_t i = 0; i < 1u << (RootBits - code.length); ++i) table[first + i] = leaf(code);
            } else {
                const uint32_t prefix = code.bits >> (code.length - RootBits);
                const int width = longest[prefix] - RootBits;
                const int rest = code.length - RootBits;
                const uint32_t first = start[prefix] + ((code.bits & ((1u << rest) - 1)) << (width - rest));
                for (uint32_t i = 0; i < 1u << (width - rest); ++i) table[first + i] = leaf(code);
            }
        }
        return table;
    }
};

/// The look-up table of a list of code words.
template <const auto& Codes, int RootBits, bool Wide>
inline constexpr auto codeTable = CodeTable<std::size(Codes), RootBits, Wide>::template build<
    CodeTable<std::size(Codes), RootBits, Wide>::size(Codes)>(Codes);

/// Looks up the code word that begins at bit 31 of `window`; the leaf's length says how many bits it took.
template <int RootBits>
[[gnu::always_inline]] inline uint32_t lookUp(const uint32_t* table, uint32_t window) {
    uint32_t entry = table[window >> (32 - RootBits)];
    if ((entry & 31) == 0) entry = table[(entry >> 8 & 0xFFFF) + ((window << RootBits) >> (32 - (entry >> 24)))];
    return entry;
}

/// The value of a Wide leaf.
[[gnu::always_inline]] constexpr int wideLeafValue(uint32_t entry) { return static_cast<int>(entry >> 8 & 0xFF) - 64; }

/// Value i of a leaf.
[[gnu::always_inline]] constexpr int leafValue(uint32_t entry, int i) {
    return static_cast<int32_t>(entry << (18 - 6 * i)) >> 26;
}

/// The next scale-factor difference, -60..60.
int readScaleFactorDiff(BitReader& r);

/// spectral_data of one channel into `spectrum` (1024 lines), section by section and group by group.
Status DecodeSpectralData_AAC(BitReader& r, int32_t* spectrum, int numGroups, const int32_t* groupLengths,
                              const int32_t* numSec, const uint8_t* sectCb, const uint8_t* sectEnd, int sfIndex,
                              int winLen);

/// `count` lines (a multiple of the book's dimension) of book 1..11. On failure the reader does not move.
Status DecodeSpectralSection_AAC(BitReader& r, int32_t* dst, int count, int book);

}  // namespace kolac::aac
