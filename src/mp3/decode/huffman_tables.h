// Look-up tables for decoding the big-value and count1 codes, built by the compiler from the code lists.
#pragma once

#include <array>
#include <cstdint>

#include "mp3/codes.h"

namespace kolac::mp3 {

/// A table entry. A leaf gives the pair and the bits of its code, counted from the start of the code; a node
/// sends the walk to a subtable indexed by the next `width` bits.
struct PairEntry {
    static constexpr uint32_t Node = 1u << 31;

    uint32_t bits;

    constexpr bool isNode() const { return (bits & Node) != 0; }
    constexpr int length() const { return static_cast<int>(bits & 31); }  // also the width of a node
    constexpr int x() const { return static_cast<int>(bits >> 8 & 15); }
    constexpr int y() const { return static_cast<int>(bits >> 12 & 15); }
    constexpr int subtable() const { return static_cast<int>(bits >> 8 & 0xFFFF); }
};

namespace detail {

inline constexpr int RootBits = 9;

constexpr int longestCode(const HuffmanCode* codes, int count) {
    int longest = 0;
    for (int i = 0; i < count; ++i) longest = codes[i].length > longest ? codes[i].length : longest;
    return longest;
}

constexpr int rootBits(const HuffmanCode* codes, int count) {
    const int longest = longestCode(codes, count);
    return longest < RootBits ? longest : RootBits;
}

// The longest code that begins with the root index `prefix`, and 0 if none is longer than the root.
constexpr int longestUnder(const HuffmanCode* codes, int count, int root, int prefix) {
    int longest = 0;
    for (int i = 0; i < count; ++i) {
        const int length = codes[i].length;
        if (length > root && codes[i].code >> (length - root) == prefix && length > longest) longest = length;
    }
    return longest;
}

constexpr int entryCount(const HuffmanCode* codes, int count) {
    const int root = rootBits(codes, count);
    int entries = 1 << root;
    for (int prefix = 0; prefix < 1 << root; ++prefix) {
        const int longest = longestUnder(codes, count, root, prefix);
        if (longest != 0) entries += 1 << (longest - root);
    }
    return entries;
}

// Every index of `width` bits receives the code that it begins with: at the root (skipped 0) the codes that fit
// it, in a subtable the codes that begin with the root index `prefix`. The codes are prefix-free and complete.
template <size_t N>
constexpr void place(std::array<PairEntry, N>& table, int start, int width, const HuffmanCode* codes, int count,
                     int xlen, int skipped, int prefix) {
    for (int i = 0; i < count; ++i) {
        const int length = codes[i].length - skipped;
        if (length < 1 || length > width) continue;
        if (skipped != 0 && codes[i].code >> length != prefix) continue;
        const int code = codes[i].code & ((1 << length) - 1);
        const uint32_t leaf = static_cast<uint32_t>(codes[i].length) | static_cast<uint32_t>(i / xlen) << 8 |
                              static_cast<uint32_t>(i % xlen) << 12;
        for (int rest = 0; rest < 1 << (width - length); ++rest) {
            table[start + (code << (width - length) | rest)] = {leaf};
        }
    }
}

template <size_t N>
constexpr std::array<PairEntry, N> build(const HuffmanCode* codes, int count, int xlen) {
    std::array<PairEntry, N> table{};
    const int root = rootBits(codes, count);
    place(table, 0, root, codes, count, xlen, 0, 0);
    int next = 1 << root;
    for (int prefix = 0; prefix < 1 << root; ++prefix) {
        const int longest = longestUnder(codes, count, root, prefix);
        if (longest == 0) continue;
        const int width = longest - root;
        table[prefix] = {PairEntry::Node | static_cast<uint32_t>(next) << 8 | static_cast<uint32_t>(width)};
        place(table, next, width, codes, count, xlen, root, prefix);
        next += 1 << width;
    }
    return table;
}

// Kraft's sum of a complete prefix code is 1.
constexpr bool isComplete(const HuffmanCode* codes, int count) {
    uint64_t sum = 0;
    for (int i = 0; i < count; ++i) sum += uint64_t{1} << (32 - codes[i].length);
    return sum == uint64_t{1} << 32;
}

}  // namespace detail

/// The decoding table of the big-value code table `Number` (1..15 without 4 and 14, 16 or 24).
template <int Number>
struct PairTable {
    static constexpr const HuffmanEncodeEntry_MP3& Source = HuffmanEncodeTable_MP3[Number];
    static constexpr int Count = Source.xlen * Source.xlen;
    static_assert(detail::isComplete(Source.codes, Count));
    static constexpr int Root = detail::rootBits(Source.codes, Count);
    static constexpr auto Entries =
        detail::build<detail::entryCount(Source.codes, Count)>(Source.codes, Count, Source.xlen);
};

/// Count1 table A by its next six bits: the magnitudes' index 8v + 4w + 2x + y, and the code's length above it.
inline constexpr auto QuadTableA = [] {
    std::array<uint8_t, 64> table{};
    for (int i = 0; i < 16; ++i) {
        const auto [code, length] = HuffmanCodesQuadA_MP3[i];
        for (int rest = 0; rest < 1 << (6 - length); ++rest) {
            table[code << (6 - length) | rest] = static_cast<uint8_t>(i | length << 4);
        }
    }
    return table;
}();
static_assert(detail::isComplete(HuffmanCodesQuadA_MP3, 16) && QuadTableA[63] == (1 << 4));

}  // namespace kolac::mp3
