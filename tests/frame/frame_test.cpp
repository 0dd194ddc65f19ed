/*
 * Checks the low-level pieces that the rest of the library rests on: the version record, the
 * attach hook, block memory, state placement and the bit reader. The hook and memory tests watch
 * what the library asks for through companion(), a shared recorder that outlives a single test.
 * They therefore assign it a fresh value before counting, and a nonzero count left by an earlier
 * step would break the sums. The placement and reader tests work on local arrays whose alignment
 * and bits are fixed, so that each expected address and value can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "frame/bit_stream.h"
#include "frame/checks.h"
#include "frame/load_hook.h"
#include "frame/memory.h"
#include "frame/placement.h"
#include "kolac/kolac.h"
#include "support/companion.h"

namespace kolac::test {
namespace {

TEST(Version, IsOneConstantRecord) {
    const LibVersionRecord* version = kolacGetLibVersion();
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(kolacGetLibVersion(), version);
    EXPECT_EQ(version->majorVersion, 7);
    EXPECT_EQ(version->minorVersion, 1);
    EXPECT_EQ(version->updateVersion, 0);
    EXPECT_EQ(version->revision, 36264);
    EXPECT_EQ(std::memcmp(version->cpuCode, "z6\0\0", 4), 0);
    EXPECT_STREQ(version->libraryName, "kolAC AVX (z6)");
    EXPECT_STREQ(version->versionText, "7.1.0 (r36264)");
    EXPECT_STREQ(version->buildDate, "Jul 23 2012");
}

TEST(LoadHook, AsksForTheFeaturesOnceAndNeverFails) {
    companion() = {};
    // The four calls share one query between them: the count is taken after the loop, so it does
    // not matter which reason triggers it.
    for (const uint32_t reason : {0u, 1u, 2u, 3u}) EXPECT_EQ(LibraryAttachHook(reason), 1) << "reason " << reason;
    EXPECT_EQ(companion().featureQueries, 1);
}

TEST(Memory, AsksTheCompanionOnlyForSensibleCounts) {
    // 536870911 floats take 2147483644 bytes, the last multiple of 4 that an int holds; one float
    // more would need 2147483648.
    const struct {
        int count;
        bool floats;
        int requestBytes;  // 0: no request at all
    } cases[] = {
        {0, false, 0},        {-5, false, 0}, {1, false, 1}, {0, true, 0}, {3, true, 12}, {536870911, true, 2147483644},
        {536870912, true, 0},  // 4 bytes each would not fit an int
        {INT_MAX, true, 0},
    };
    for (const auto& [count, floats, requestBytes] : cases) {
        companion() = {.failingRequest = 0};  // so that nothing is really allocated
        // The cast to void* gives both arms of the conditional a common type, which float* and
        // uint8_t* lack.
        void* const block = floats ? static_cast<void*>(AllocBlock_32f(count)) : AllocBlock_8u(count);
        EXPECT_EQ(block, nullptr);
        EXPECT_EQ(companion().requests, requestBytes == 0 ? 0 : 1) << count << (floats ? " floats" : " bytes");
        if (requestBytes != 0) {
            EXPECT_EQ(companion().lastRequestBytes, requestBytes) << count;
        }
    }
    companion() = {};
    // The sizes lie on both sides of 64, so alignment cannot come from a convenient length.
    for (int bytes : {1, 63, 64, 1000}) {
        void* const block = AllocBlock_8u(bytes);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(isAligned(block, BlockAlignment));
        FreeBlock(block);
    }
    EXPECT_EQ(companion().liveBlocks, 0);
}

TEST(Memory, WorkBufferTakesTheCallersFromItsNextBoundaryOrMakesOne) {
    companion() = {};
    alignas(64) uint8_t callers[256];
    {
        // The array starts on a 64-byte boundary, so the next one after callers + 1 is callers +
        // 64. The 100 bytes from there end at 164, inside the 256.
        const WorkBuffer work(callers + 1, 100);
        EXPECT_FALSE(work.failed());
        EXPECT_EQ(work.get(), callers + 64);
        EXPECT_EQ(companion().requests, 0);
    }
    {
        const WorkBuffer work(nullptr, 100);
        EXPECT_FALSE(work.failed());
        EXPECT_EQ(companion().liveBlocks, 1);
    }
    // The scope has closed, so the buffer's destructor must have returned the block it made.
    EXPECT_EQ(companion().liveBlocks, 0);
    companion() = {.failingRequest = 0};
    EXPECT_TRUE(WorkBuffer(nullptr, 100).failed());
    // A length of 0 with no caller's memory counts as success, unlike the 100 bytes above.
    EXPECT_FALSE(WorkBuffer(nullptr, 0).failed());
}

TEST(Placement, RoundsUpAndTagsStates) {
    static_assert(roundUp(0, 64) == 0 && roundUp(1, 64) == 64 && roundUp(64, 64) == 64 && roundUp(65, 16) == 80);
    alignas(64) uint8_t memory[128];
    EXPECT_EQ(reinterpret_cast<uint8_t*>(stateAt<int, 64>(memory + 1)), memory + 64);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(stateAt<int, 16>(memory + 16)), memory + 16);

    // The tag reads 'k', 'A', 'M', 'C' in memory, as the DTS state's does.
    const int32_t tag = stateTag('k');
    // The argument takes the lowest byte, 0x6B, which a little-endian machine stores first.
    EXPECT_EQ(tag, 0x434D416B);
    char bytes[4];
    std::memcpy(bytes, &tag, 4);
    EXPECT_EQ(std::string(bytes, 4), "kAMC");
}

TEST(Placement, OffsetsPointIntoTheirOwnBlockWhereverItLies) {
    struct Header {
        Offset<float> table;
        Offset<float> none;
    };
    alignas(16) uint8_t block[64];
    auto* const header = reinterpret_cast<Header*>(block);
    float* const table = reinterpret_cast<float*>(block + 32);
    header->table = table;
    header->none = nullptr;
    EXPECT_EQ(header->table.get(), table);
    EXPECT_TRUE(static_cast<bool>(header->table));
    EXPECT_FALSE(static_cast<bool>(header->none));
    static_assert(sizeof(Header) == 8, "four bytes each, on every target");

    // A copy of the whole block is a state of its own.
    alignas(16) uint8_t copy[64];
    std::memcpy(copy, block, sizeof block);
    // The fields hold distances, not addresses, so the copied header finds its table at copy + 32
    // and not in the first block.
    EXPECT_EQ(reinterpret_cast<Header*>(copy)->table.get(), reinterpret_cast<float*>(copy + 32));
}

TEST(BitReader, ReadsFieldsMostSignificantFirstAndMovesThePosition) {
    uint8_t stream[8] = {0b1011'0011, 0b1100'0000, 0xFF, 0x00, 0x12, 0x34, 0x56, 0x78};
    uint8_t* byte = stream;
    int offset = 2;
    const BitStreamPosition position{&byte, &offset};
    BitReader reader(position);
    // Starting at bit 2 of 1011'0011, three bits give 110. The next five take the last three bits,
    // 011, and two bits of the second byte, 11.
    EXPECT_EQ(reader.read(3), 0b110);
    EXPECT_EQ(reader.read(5), 0b01111);
    EXPECT_FALSE(reader.readFlag());
    // Five bits are left in the second byte, then come 0xFF, 0x00 and the upper half of 0x12: 5 +
    // 8 + 8 + 4 = 25.
    EXPECT_EQ(reader.read(25), 0b00000'11111111'00000000'0001);
    reader.storeTo(position);
    // 2 + 3 + 5 + 1 + 25 = 36 bits from the start, which is byte 4, bit 4; aligning then moves on
    // to byte 5.
    EXPECT_EQ(byte, stream + 4);
    EXPECT_EQ(offset, 4);
    reader.alignToByte();
    EXPECT_EQ(reader.currentByte(), stream + 5);
}

}  // namespace
}  // namespace kolac::test
