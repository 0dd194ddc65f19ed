// Code tables for the VLC tests: random prefix codes, the standards' pair codes in the layouts of the escape
// functions, and states that release themselves.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "kolac/vlc.h"
#include "support/bit_string.h"
#include "support/signals.h"
#include "vlc/standard_codes.h"

namespace kolac::test {

using Codes = std::vector<VlcCodeEntry>;

/// Bytes of any value, the same on every target.
inline std::vector<uint8_t> junkBytes(size_t count, uint32_t seed) {
    Random random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random.between(0, 255));
    return bytes;
}

/// A complete prefix code of `count` codes of at most `maxLength` bits, in shuffled order, with values drawn from
/// -valueLimit..valueLimit (distinct). Splitting the deepest leaf now and then makes the longest code long.
inline Codes randomPrefixCode(Random& random, int count, int maxLength, int valueLimit) {
    struct Leaf {
        uint32_t code;
        int length;
    };
    std::vector<Leaf> leaves = {{0, 0}};
    while (static_cast<int>(leaves.size()) < count) {
        size_t pick = static_cast<size_t>(random.between(0, static_cast<int>(leaves.size()) - 1));
        if (random.between(0, 3) == 0) {
            pick = static_cast<size_t>(std::ranges::max_element(leaves, {}, &Leaf::length) - leaves.begin());
        }
        if (leaves[pick].length == maxLength) continue;
        const Leaf parent = leaves[pick];
        leaves[pick] = {parent.code << 1, parent.length + 1};
        leaves.push_back({(parent.code << 1) | 1, parent.length + 1});
    }
    std::vector<int> values;
    while (static_cast<int>(values.size()) < count) {
        const int value = random.between(-valueLimit, valueLimit);
        if (std::ranges::find(values, value) == values.end()) values.push_back(value);
    }
    Codes codes;
    for (size_t i = 0; i < leaves.size(); ++i) {
        // Bits above the length must be ignored: fill them with junk.
        const uint32_t junk =
            leaves[i].length == 32 ? 0 : static_cast<uint32_t>(random.between(0, 255)) << leaves[i].length;
        codes.push_back({values[i], static_cast<int32_t>(leaves[i].code | junk), leaves[i].length});
    }
    for (size_t i = codes.size(); i > 1; --i)
        std::swap(codes[i - 1], codes[static_cast<size_t>(random.between(0, static_cast<int>(i) - 1))]);
    return codes;
}

inline const VlcCodeEntry& codeOf(const Codes& codes, int value) {
    return *std::ranges::find(codes, value, &VlcCodeEntry::value);
}

/// Writes the code of each value bit by bit, sharing nothing with the library.
inline void putCodes(BitString& bits, const Codes& codes, const std::vector<int16_t>& values) {
    for (const int16_t value : values) {
        const VlcCodeEntry& entry = codeOf(codes, value);
        bits.put(static_cast<uint32_t>(entry.code) & (entry.length == 32 ? ~0u : (1u << entry.length) - 1),
                 entry.length);
    }
}

/// A decoder or encoder state from InitAlloc, freed at the end of the scope.
template <class State, void (*Free)(State*)>
class Owned {
public:
    Owned() = default;
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { Free(state_); }

    State** operator&() { return &state_; }
    State* get() const { return state_; }
    operator State*() const { return state_; }

private:
    State* state_ = nullptr;
};

using DecodeState = Owned<VlcDecodeState, kolsVLCDecodeFree_32s>;
using TupleState = Owned<VlcDecodeUTupleState, kolsVLCDecodeUTupleFree_32s>;
using EncodeState = Owned<VlcEncodeState, kolsVLCEncodeFree_32s>;

inline std::vector<int32_t> singleStage(const Codes& codes) {
    return {std::ranges::max(codes, {}, &VlcCodeEntry::length).length};
}

// ---- The standards' pair codes. A signed pair's record carries the sign bits of its non-zero values.

enum class PairLayout { Aac, Mp3 };

/// For the signed-pair decoders: first * 256 + (second + 128), the code followed by its sign bits.
inline Codes signedPairDecodeCodes(std::span<const StandardCode> table) {
    Codes codes;
    for (const StandardCode& pair : table) {
        for (int sx : {1, -1}) {
            for (int sy : {1, -1}) {
                if ((pair.x == 0 && sx < 0) || (pair.y == 0 && sy < 0)) continue;
                int code = static_cast<int>(pair.code);
                int length = pair.length;
                if (pair.x != 0) code = code << 1 | (sx < 0), ++length;
                if (pair.y != 0) code = code << 1 | (sy < 0), ++length;
                codes.push_back({sx * pair.x * 256 + sy * pair.y + 128, code, length});
            }
        }
    }
    return codes;
}

/// For the encoders: the same codes with the value x * 64 + (y + 16), or x * 32 + (y + 15).
inline Codes pairEncodeCodes(std::span<const StandardCode> table, PairLayout layout) {
    Codes codes = signedPairDecodeCodes(table);
    for (VlcCodeEntry& entry : codes) {
        const int x = (entry.value + 16 * 256) / 256 - 16;  // value >> 8, for a first value of -16..16
        const int y = entry.value - 256 * x - 128;
        entry.value = layout == PairLayout::Aac ? x * 64 + y + 16 : x * 32 + y + 15;
    }
    return codes;
}

/// For the tuple decoders: two magnitudes of five bits, no sign bits.
inline Codes tupleCodes(std::span<const StandardCode> table) {
    Codes codes;
    for (const StandardCode& pair : table)
        codes.push_back({pair.x * 32 + pair.y, static_cast<int32_t>(pair.code), pair.length});
    return codes;
}

}  // namespace kolac::test
