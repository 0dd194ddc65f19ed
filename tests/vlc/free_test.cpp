/*
 * Tests the free functions of the decoder, tuple decoder and encoder states with memory that they
 * must not release. The first test hands each one a plain block; the second swaps a live decoder
 * and encoder, then codes one bit to show that both survived. The companion's count of live
 * blocks, reset at the start of each test, tells whether a release took place.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "kolac/vlc.h"
#include "support/buffers.h"
#include "support/companion.h"
#include "vlc/codes.h"

namespace kolac::test {
namespace {

// Value 0 is the bit 0 and value 1 the bit 1, so one lookup stage of one bit covers both codes.
const Codes Pair = {{0, 0, 1}, {1, 1, 1}};
const int32_t Widths[] = {1};

// A block in which every word is 1: wherever a header keeps its allocation flag, it reads "allocated".
TEST(VlcFree, LeavesABlockThatHoldsNoStateAlone) {
    const ExactBuffer<int32_t> block(256);
    std::fill(block.begin(), block.end(), 1);
    companion() = {};
    kolsVLCDecodeFree_32s(reinterpret_cast<VlcDecodeState*>(block.data()));
    kolsVLCDecodeUTupleFree_32s(reinterpret_cast<VlcDecodeUTupleState*>(block.data()));
    kolsVLCEncodeFree_32s(reinterpret_cast<VlcEncodeState*>(block.data()));
    EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](int32_t word) { return word == 1; }));
    EXPECT_EQ(companion().liveBlocks, 0);
}

TEST(VlcFree, ReleasesOnlyAStateOfItsOwnKind) {
    companion() = {};
    VlcDecodeState* decoder = nullptr;
    VlcEncodeState* encoder = nullptr;
    ASSERT_EQ(kolsVLCDecodeInitAlloc_32s(Pair.data(), 2, Widths, 1, &decoder), StatusOk);
    ASSERT_EQ(kolsVLCEncodeInitAlloc_32s(Pair.data(), 2, &encoder), StatusOk);
    // Each state goes to the other kind's function. An accepted one would bring the count below 2.
    kolsVLCDecodeFree_32s(reinterpret_cast<VlcDecodeState*>(encoder));
    kolsVLCEncodeFree_32s(reinterpret_cast<VlcEncodeState*>(decoder));
    EXPECT_EQ(companion().liveBlocks, 2);

    // Both still work: the bit of value 1 is written and read back.
    uint8_t bytes[8] = {};
    uint8_t* byte = bytes;
    int offset = 0;
    EXPECT_EQ(kolsVLCEncodeOne_16s1u(1, &byte, &offset, encoder), StatusOk);
    // Coding moved the position on by a bit, so it is set back before that bit is read.
    byte = bytes;
    offset = 0;
    int16_t value = 0;
    EXPECT_EQ(kolsVLCDecodeOne_1u16s(&byte, &offset, &value, decoder), StatusOk);
    EXPECT_EQ(value, 1);

    kolsVLCDecodeFree_32s(decoder);
    kolsVLCEncodeFree_32s(encoder);
    EXPECT_EQ(companion().liveBlocks, 0);
}

}  // namespace
}  // namespace kolac::test
