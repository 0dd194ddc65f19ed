#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "kolac/vlc.h"
#include "support/buffers.h"
#include "support/companion.h"
#include "vlc/codes.h"

namespace kolac::test {
namespace {

TEST(VlcEncode, SizesItsDirectTable) {
    const struct {
        Codes codes;
        int size;
    } cases[] = {
        {{{-2, 0, 3}, {-1, 1, 3}, {0, 2, 3}, {1, 3, 3}, {2, 4, 3}}, 180},
        {{{7, 1, 1}}, 140},
    };
    for (const auto& [codes, size] : cases) {
        int reported = 0;
        EXPECT_EQ(kolsVLCEncodeGetSize_32s(codes.data(), static_cast<int>(codes.size()), &reported), StatusOk);
        EXPECT_EQ(reported, size);
    }
}

TEST(VlcEncode, RefusesTablesThatItCannotHold) {
    const Codes cases[] = {
        {{0, 0, 33}}, {{0, 0, -1}}, {{INT32_MIN, 0, 1}, {INT32_MAX, 1, 1}},  // a direct table of 2^32 values
    };
    for (const Codes& codes : cases) {
        int size = 0;
        uint8_t memory[256];
        VlcEncodeState* state = nullptr;
        const int n = static_cast<int>(codes.size());
        EXPECT_EQ(kolsVLCEncodeGetSize_32s(codes.data(), n, &size), StatusVlcBadInput);
        EXPECT_EQ(kolsVLCEncodeInit_32s(codes.data(), n, memory), StatusVlcBadInput);
        EXPECT_EQ(kolsVLCEncodeInitAlloc_32s(codes.data(), n, &state), StatusVlcBadInput);
    }
    const Codes one = {{0, 0, 1}};
    int size = 0;
    EXPECT_EQ(kolsVLCEncodeGetSize_32s(one.data(), 0, &size), StatusVlcBadInput);
    EXPECT_EQ(kolsVLCEncodeGetSize_32s(one.data(), 1, nullptr), StatusNullPointer);
    expectCleanAllocationFailures([&] {
        VlcEncodeState* state = nullptr;
        const Status status = kolsVLCEncodeInitAlloc_32s(one.data(), 1, &state);
        kolsVLCEncodeFree_32s(state);
        return status;
    });
}

// Encodes with a state built in the caller's memory at an odd address.
struct Encoder {
    explicit Encoder(const Codes& codes) : memory(size(codes), 5) {
        EXPECT_EQ(kolsVLCEncodeInit_32s(codes.data(), static_cast<int>(codes.size()), memory.data()), StatusOk);
    }
    static size_t size(const Codes& codes) {
        int bytes = 0;
        EXPECT_EQ(kolsVLCEncodeGetSize_32s(codes.data(), static_cast<int>(codes.size()), &bytes), StatusOk);
        return static_cast<size_t>(bytes);
    }
    const VlcEncodeState* state() const { return reinterpret_cast<const VlcEncodeState*>(memory.data()); }

    ExactBuffer<> memory;
};

TEST(VlcEncode, WritesAlignedWordsAndFillsTheRestWithOnes) {
    const Codes codes = {
        {1, 0b101, 3}, {2, static_cast<int32_t>(0x89ABCDEF), 32}, {3, 0b110011, 6}, {4, 0, 1}, {1, 0, 2}};
    const Encoder encoder(codes);
    const struct {
        std::vector<int16_t> values;
        int startByte, startOffset;
        std::vector<uint8_t> bytes;  // from the aligned word on, before: all zeros
        int endByte, endOffset;
    } cases[] = {
        // The rest of the word becomes ones; the first record of a value counts.
        {{1}, 0, 2, {0x2F, 0xFF, 0xFF, 0xFF, 0x00}, 0, 5},
        // A 32-bit code on a word boundary replaces the word.
        {{2}, 4, 0, {0x00, 0x00, 0x00, 0x00, 0x89, 0xAB, 0xCD, 0xEF, 0x00}, 8, 0},
        // A code that ends on the word's end leaves the next word alone.
        {{3, 3}, 2, 4, {0x00, 0x00, 0x0C, 0xF3, 0x00}, 4, 0},
        // A code that crosses into the next word keeps that word's later bits.
        {{3}, 3, 5, {0x00, 0x00, 0x00, 0x06, 0x60, 0x00, 0x00, 0x00}, 4, 3},
        // Bytes of the word before the caller's byte keep their values.
        {{4, 1}, 1, 7, {0x00, 0x00, 0xBF, 0xFF, 0x00}, 2, 3},
    };
    for (const auto& [values, startByte, startOffset, bytes, endByte, endOffset] : cases) {
        const ExactBuffer stream(std::vector<uint8_t>(12, 0));
        uint8_t* byte = stream.data() + startByte;
        int offset = startOffset;
        ASSERT_EQ(
            kolsVLCEncodeBlock_16s1u(values.data(), static_cast<int>(values.size()), &byte, &offset, encoder.state()),
            StatusOk);
        EXPECT_EQ(std::vector<uint8_t>(stream.begin(), stream.begin() + static_cast<int>(bytes.size())), bytes)
            << values.size() << " values at byte " << startByte;
        EXPECT_EQ(byte, stream.data() + endByte);
        EXPECT_EQ(offset, endOffset);
        if (values.size() == 1) {
            const ExactBuffer again(std::vector<uint8_t>(12, 0));
            byte = again.data() + startByte;
            offset = startOffset;
            ASSERT_EQ(kolsVLCEncodeOne_16s1u(values[0], &byte, &offset, encoder.state()), StatusOk);
            EXPECT_EQ(again.values(), stream.values());
        }
    }
}

TEST(VlcEncode, RefusesWhatItCannotCode) {
    // 0 lies between the values of the table but has no code; 9 lies outside.
    const Encoder encoder({{-1, 0, 1}, {1, 1, 1}});
    uint8_t bytes[8] = {};
    uint8_t* byte = bytes;
    int offset = 0;
    int32_t count = -1;
    for (const std::vector<int16_t>& values : {std::vector<int16_t>{1, 0}, {-1, 9}}) {
        EXPECT_EQ(kolsVLCEncodeBlock_16s1u(values.data(), 2, &byte, &offset, encoder.state()), StatusVlcBadInput);
        EXPECT_EQ(kolsVLCCountBits_16s32s(values.data(), 2, &count, encoder.state()), StatusVlcBadInput);
        EXPECT_EQ(kolsVLCEncodeOne_16s1u(values[1], &byte, &offset, encoder.state()), StatusVlcBadInput);
    }
    EXPECT_EQ(byte, bytes);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(count, -1);

    const int16_t one = 1;
    offset = 8;
    EXPECT_EQ(kolsVLCEncodeBlock_16s1u(&one, 1, &byte, &offset, encoder.state()), StatusVlcBadInput);
    EXPECT_EQ(kolsVLCEncodeOne_16s1u(one, &byte, &offset, encoder.state()), StatusVlcBadInput);
    offset = 0;
    EXPECT_EQ(kolsVLCEncodeBlock_16s1u(&one, 0, &byte, &offset, encoder.state()), StatusVlcBadInput);
    EXPECT_EQ(kolsVLCCountBits_16s32s(&one, 0, &count, encoder.state()), StatusVlcBadInput);
    EXPECT_EQ(kolsVLCEncodeBlock_16s1u(nullptr, 1, &byte, &offset, encoder.state()), StatusNullPointer);

    // A decoder state, and a freed one, are not encoder states.
    const Codes codes = {{0, 0, 1}, {1, 1, 1}};
    const int32_t widths[] = {1};
    DecodeState decoder;
    ASSERT_EQ(kolsVLCDecodeInitAlloc_32s(codes.data(), 2, widths, 1, &decoder), StatusOk);
    const auto* const wrong = reinterpret_cast<const VlcEncodeState*>(decoder.get());
    EXPECT_EQ(kolsVLCCountBits_16s32s(&one, 1, &count, wrong), StatusVlcBadInput);
    EXPECT_EQ(kolsVLCEncodeOne_16s1u(one, &byte, &offset, wrong), StatusVlcBadInput);
    kolsVLCEncodeFree_32s(const_cast<VlcEncodeState*>(encoder.state()));
    EXPECT_EQ(kolsVLCCountBits_16s32s(&one, 1, &count, encoder.state()), StatusVlcBadInput);
    kolsVLCEncodeFree_32s(nullptr);
}

TEST(VlcEncode, StoresOnlyWholeBytesAndWordsBeforeAValueItLacks) {
    // Value 1 has the 8-bit code 0; 5 has none. The writer stores once it holds 32 bits.
    const Encoder encoder({{1, 0, 8}, {2, 1, 1}});
    const struct {
        int startByte, codesBefore;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {0, 3, {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}},  // 24 bits held: nothing stored
        {0, 5, {0x00, 0x00, 0x00, 0x00, 0xAA, 0xAA}},  // one aligned word out, 8 bits held
        {1, 4, {0xAA, 0x00, 0xAA, 0xAA, 0xAA, 0xAA}},  // one byte out before the word boundary, 24 bits held
    };
    for (const auto& [startByte, codesBefore, bytes] : cases) {
        const ExactBuffer stream(std::vector<uint8_t>(8, 0xAA));
        std::vector<int16_t> values(static_cast<size_t>(codesBefore), 1);
        values.push_back(5);
        uint8_t* byte = stream.data() + startByte;
        int offset = 0;
        EXPECT_EQ(
            kolsVLCEncodeBlock_16s1u(values.data(), static_cast<int>(values.size()), &byte, &offset, encoder.state()),
            StatusVlcBadInput);
        EXPECT_EQ(std::vector<uint8_t>(stream.begin(), stream.begin() + 6), bytes) << codesBefore << " codes";
        EXPECT_EQ(byte, stream.data() + startByte);
        EXPECT_EQ(offset, 0);
    }
}

TEST(VlcCount, RefusesSumsAboveInt32) {
    // 2^26 values of 8191, each with a 32-bit code or in pairs of 32-bit codes and escapes: 2^31 bits and more.
    const std::vector<int16_t> values(size_t{1} << 26, 8191);
    const int len = static_cast<int>(values.size());
    const Codes plain = {{8191, 0, 32}};
    const Codes aacPair = {{16 * 64 + 16 + 16, 0, 32}};  // (16, 16): 32 + 21 + 21 bits with the escapes
    const Codes mp3Pair = {{15 * 32 + 15 + 15, 0, 32}};  // (15, 15): 32 + 31 + 31 bits with linbits 31
    EncodeState plainState;
    EncodeState aacState;
    EncodeState mp3State;
    ASSERT_EQ(kolsVLCEncodeInitAlloc_32s(plain.data(), 1, &plainState), StatusOk);
    ASSERT_EQ(kolsVLCEncodeInitAlloc_32s(aacPair.data(), 1, &aacState), StatusOk);
    ASSERT_EQ(kolsVLCEncodeInitAlloc_32s(mp3Pair.data(), 1, &mp3State), StatusOk);
    int32_t count = -1;
    EXPECT_EQ(kolsVLCCountBits_16s32s(values.data(), len - 2, &count, plainState), StatusOk);
    EXPECT_EQ(count, INT32_MAX - 63);
    count = -1;
    EXPECT_EQ(kolsVLCCountBits_16s32s(values.data(), len, &count, plainState), StatusVlcBadInput);
    EXPECT_EQ(kolsVLCCountEscBits_AAC_16s32s(values.data(), len, &count, aacState), StatusVlcBadInput);
    EXPECT_EQ(kolsVLCCountEscBits_MP3_16s32s(values.data(), len, 31, &count, mp3State), StatusVlcBadInput);
    EXPECT_EQ(count, -1);
    // Pairs of 74 bits on either side of the limit: 2147483700 bits and 2147483626.
    EXPECT_EQ(kolsVLCCountEscBits_AAC_16s32s(values.data(), 2 * 29020050, &count, aacState), StatusVlcBadInput);
    EXPECT_EQ(kolsVLCCountEscBits_AAC_16s32s(values.data(), 2 * 29020049, &count, aacState), StatusOk);
    EXPECT_EQ(count, 2147483626);
}

}  // namespace
}  // namespace kolac::test
