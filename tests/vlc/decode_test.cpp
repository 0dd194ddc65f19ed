/*
 * Drives the variable-length decoders with tiny code tables whose streams can be followed bit by
 * bit. A table record is a value, its code and the code's length, and the stage widths given with
 * a table add up to its longest code. A state is built first; decode calls then advance the
 * caller's byte pointer and bit offset, so consecutive calls continue one stream. The tuple tests
 * add packed magnitudes with sign bits behind the code, and cover caller memory, layout limits and
 * a state of the wrong kind.
 */
#include <gtest/gtest.h>

#include "kolac/vlc.h"
#include "support/buffers.h"
#include "support/companion.h"
#include "vlc/codes.h"

namespace kolac::test {
namespace {

// The code 0 stands for 0, 10 for 1 and 11 for -1, so no code is the start of another.
const Codes Worked = {{0, 0, 1}, {1, 2, 2}, {-1, 3, 2}};
const int32_t TwoStages[] = {1, 1};

TEST(VlcDecode, DecodesTheWorkedBlockAndKeepsItsPlace) {
    DecodeState state;
    ASSERT_EQ(kolsVLCDecodeInitAlloc_32s(Worked.data(), 3, TwoStages, 2, &state), StatusOk);
    // 0x5C is 0101 1100, which splits into 0, 10, 11, 10 and a last 0. The first four codes take 1
    // + 2 + 2 + 2 = 7 bits, so the block call stays in byte 0 at offset 7, and the fifth code uses
    // up the byte.
    const ExactBuffer<> stream({0x5C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    uint8_t* byte = stream.data();
    int offset = 0;
    int16_t values[5] = {9, 9, 9, 9, 9};
    ASSERT_EQ(kolsVLCDecodeBlock_1u16s(&byte, &offset, values, 4, state), StatusOk);
    EXPECT_EQ(std::vector<int16_t>(values, values + 5), (std::vector<int16_t>{0, 1, -1, 1, 9}));
    EXPECT_EQ(byte, stream.data());
    EXPECT_EQ(offset, 7);
    ASSERT_EQ(kolsVLCDecodeOne_1u16s(&byte, &offset, values + 4, state), StatusOk);
    EXPECT_EQ(values[4], 0);
    EXPECT_EQ(byte, stream.data() + 1);
    EXPECT_EQ(offset, 0);

    ASSERT_EQ(kolsVLCDecodeBlock_1u16s(&byte, &offset, values, 0, state), StatusOk);
    EXPECT_EQ(byte, stream.data() + 1);
    // Offsets run from 0 to 7, and a refused call leaves the offset as it was.
    for (const int bad : {8, -1}) {
        offset = bad;
        EXPECT_EQ(kolsVLCDecodeBlock_1u16s(&byte, &offset, values, 1, state), StatusVlcBadInput);
        EXPECT_EQ(kolsVLCDecodeOne_1u16s(&byte, &offset, values, state), StatusVlcBadInput);
        EXPECT_EQ(offset, bad);
    }
    // The offset is still -1 from the loop, so the null pointer is reported ahead of the bad
    // offset.
    EXPECT_EQ(kolsVLCDecodeOne_1u16s(&byte, &offset, nullptr, state), StatusNullPointer);
}

// Magnitude tuples: (1, 0, 2, 0) is 0, (0, 0, 0, 0) is 10 and (3, 3, 3, 3) is 11, with elements of two bits.
const Codes Tuples = {{0b01001000, 0, 1}, {0, 2, 2}, {0xFF, 3, 2}};

TEST(VlcTuple, InitAllocFailsCleanly) {
    const int allocations = expectCleanAllocationFailures([] {
        VlcDecodeUTupleState* state = nullptr;
        const Status status = kolsVLCDecodeUTupleInitAlloc_32s(Tuples.data(), 3, TwoStages, 2, 4, 2, &state);
        kolsVLCDecodeUTupleFree_32s(state);
        return status;
    });
    EXPECT_EQ(allocations, 1);
}

TEST(VlcTuple, DecodesMagnitudesAndTheirSigns) {
    TupleState state;
    ASSERT_EQ(kolsVLCDecodeUTupleInitAlloc_32s(Tuples.data(), 3, TwoStages, 2, 4, 2, &state), StatusOk);
    BitString bits;
    // Signs follow the code in element order, one bit for each nonzero magnitude, with 1 for
    // negative: here 1 and 0 turn (1, 0, 2, 0) into -1, 0, 2, 0.
    bits.put(0b0, 1).put(0b10, 2);     // -1, 0, 2, 0
    bits.put(0b10, 2);                 // 0, 0, 0, 0, and no sign bits
    bits.put(0b11, 2).put(0b0110, 4);  // 3, -3, -3, 3
    bits.put(0b0, 1).put(0b01, 2);     // 1, 0, -2, 0
    bits.put(0, 64);
    const ExactBuffer stream(bits.bytes());
    uint8_t* byte = stream.data();
    int offset = 0;
    std::vector<int16_t> values(16, 9);
    ASSERT_EQ(kolsVLCDecodeUTupleOne_1u16s(&byte, &offset, values.data(), state), StatusOk);
    EXPECT_EQ(offset, 3);
    // A length of 15 holds three whole tuples, so 12 values are written, exactly what the vector
    // has left after the first four. They take 2 + 6 + 3 bits, which moves the position from bit 3
    // to bit 14: byte 1, offset 6.
    ASSERT_EQ(kolsVLCDecodeUTupleBlock_1u16s(&byte, &offset, values.data() + 4, 15, state), StatusOk);
    EXPECT_EQ(values, (std::vector<int16_t>{-1, 0, 2, 0, 0, 0, 0, 0, 3, -3, -3, 3, 1, 0, -2, 0}));
    EXPECT_EQ(byte, stream.data() + 1);
    EXPECT_EQ(offset, 6);

    // Seven values hold one tuple, three none.
    byte = stream.data();
    offset = 0;
    std::ranges::fill(values, 9);
    ASSERT_EQ(kolsVLCDecodeUTupleBlock_1u16s(&byte, &offset, values.data(), 7, state), StatusOk);
    EXPECT_EQ(std::vector<int16_t>(values.begin(), values.begin() + 8),
              (std::vector<int16_t>{-1, 0, 2, 0, 9, 9, 9, 9}));
    // This call continues behind the tuple just read; since no tuple fits, the position stays
    // there.
    ASSERT_EQ(kolsVLCDecodeUTupleBlock_1u16s(&byte, &offset, values.data(), 3, state), StatusOk);
    EXPECT_EQ(offset, 3);
}

TEST(VlcTuple, BuildsInCallerMemoryOfTheReportedSize) {
    int size = 0;
    ASSERT_EQ(kolsVLCDecodeUTupleGetSize_32s(Tuples.data(), 3, TwoStages, 2, 4, 2, &size), StatusOk);
    const ExactBuffer<> memory(static_cast<size_t>(size), 3);  // off a 64-byte boundary, no spare byte
    ASSERT_EQ(kolsVLCDecodeUTupleInit_32s(Tuples.data(), 3, TwoStages, 2, 4, 2, memory.data()), StatusOk);
    // The memory itself becomes the state, so it has to outlive the decoding, and no free call is
    // paired with it.
    const auto* const state = reinterpret_cast<const VlcDecodeUTupleState*>(memory.data());
    BitString bits;
    bits.put(0b11, 2).put(0b0110, 4).put(0, 64);  // 3, -3, -3, 3
    const ExactBuffer stream(bits.bytes());
    uint8_t* byte = stream.data();
    int offset = 0;
    int16_t values[4] = {};
    ASSERT_EQ(kolsVLCDecodeUTupleOne_1u16s(&byte, &offset, values, state), StatusOk);
    EXPECT_EQ(std::vector<int16_t>(values, values + 4), (std::vector<int16_t>{3, -3, -3, 3}));
    EXPECT_EQ(offset, 6);
    EXPECT_EQ(kolsVLCDecodeUTupleInit_32s(Tuples.data(), 3, TwoStages, 2, 0, 2, memory.data()), StatusBadArgument);
    EXPECT_EQ(kolsVLCDecodeUTupleInit_32s(Tuples.data(), 3, TwoStages, 2, 4, 2, nullptr), StatusNullPointer);
}

TEST(VlcTuple, ReadsSignsPastThirtyTwoBits) {
    // A 31-bit code for the tuple (1, 1, 1, 1) and four sign bits: 35 bits for one tuple, then one more.
    const Codes codes = {{0b1111, 1, 31}, {0, 1, 1}, {0b0100, 0, 31}};
    // The stages take 16 and then 15 bits, together the 31 of the longest codes. Those two codes
    // differ only in their last bit, so the second stage is needed to tell them apart.
    const int32_t widths[] = {16, 15};
    TupleState state;
    ASSERT_EQ(kolsVLCDecodeUTupleInitAlloc_32s(codes.data(), 3, widths, 2, 4, 1, &state), StatusOk);
    BitString bits;
    bits.put(1, 31).put(0b1010, 4).put(0b1, 1).put(0, 64);
    const ExactBuffer stream(bits.bytes(), 3);
    uint8_t* byte = stream.data();
    int offset = 0;
    std::vector<int16_t> values(8, 9);
    ASSERT_EQ(kolsVLCDecodeUTupleBlock_1u16s(&byte, &offset, values.data(), 8, state), StatusOk);
    EXPECT_EQ(values, (std::vector<int16_t>{-1, 1, -1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(8 * (byte - stream.data()) + offset, 36);
}

TEST(VlcTuple, ChecksItsLayout) {
    const struct {
        int nEntries, nElements, elementBits;
        std::vector<int32_t> widths;
        Status status;
    } cases[] = {
        {0, 0, 2, {1, 1}, StatusBadArgument},  // before the table's own checks
        {3, 4, 0, {1, 1}, StatusBadArgument}, {0, 4, 2, {1, 1}, StatusVlcBadTable},
        {3, 4, 8, {1, 1}, StatusBadArgument},  // 32 bits of magnitudes, 1 of length and the flag: 34
        {3, 4, 7, {1, 1}, StatusOk},
    };
    // The size query and the allocating call have to agree on each layout.
    for (const auto& [nEntries, nElements, elementBits, widths, status] : cases) {
        int size = 0;
        EXPECT_EQ(
            kolsVLCDecodeUTupleGetSize_32s(Tuples.data(), nEntries, widths.data(), 2, nElements, elementBits, &size),
            status)
            << nElements << " x " << elementBits;
        TupleState state;
        EXPECT_EQ(
            kolsVLCDecodeUTupleInitAlloc_32s(Tuples.data(), nEntries, widths.data(), 2, nElements, elementBits, &state),
            status);
    }
    int size = 0;
    EXPECT_EQ(kolsVLCDecodeUTupleGetSize_32s(Tuples.data(), 3, TwoStages, 2, 4, 2, &size), StatusOk);
    EXPECT_EQ(size, 6 * 2 + 164);  // 8 bits of magnitudes need 16-bit entries

    // A plain state has no tuples.
    DecodeState plain;
    ASSERT_EQ(kolsVLCDecodeInitAlloc_32s(Worked.data(), 3, TwoStages, 2, &plain), StatusOk);
    uint8_t bytes[8] = {};
    uint8_t* byte = bytes;
    int offset = 0;
    int16_t values[4];
    // The cast gets past the type check, so the refusal has to come from what the state holds at
    // run time.
    const auto* const notTuples = reinterpret_cast<const VlcDecodeUTupleState*>(plain.get());
    EXPECT_EQ(kolsVLCDecodeUTupleOne_1u16s(&byte, &offset, values, notTuples), StatusVlcBadInput);
    EXPECT_EQ(kolsVLCDecodeUTupleBlock_1u16s(&byte, &offset, values, 4, notTuples), StatusVlcBadInput);
}

}  // namespace
}  // namespace kolac::test
