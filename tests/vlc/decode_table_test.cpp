/*
 * Tests how a list of variable-length codes becomes a multi-stage lookup table and what the
 * decoder then reads from it. The calls go in a fixed order: ask for the size, initialise memory
 * of that size, decode from a byte pointer and bit offset, and free if the library allocated the
 * state. Two helpers cover the first steps and a third runs the whole path on a bit string. The
 * tests look at the table's layout, the refusal of unusable codes or stage widths, the precedence
 * of overlapping records, and who owns the memory after a failure.
 */
#include <gtest/gtest.h>

#include <climits>

#include "kolac/vlc.h"
#include "support/buffers.h"
#include "support/companion.h"
#include "vlc/codes.h"
#include "vlc/decode_table.h"

namespace kolac::test {
namespace {

// Codes 0, 10 and 11 for 0, +1 and -1.
const Codes Worked = {{0, 0, 1}, {1, 2, 2}, {-1, 3, 2}};

// Returns the bytes that init needs for these codes and widths; memory given to initIn must be at
// least this large. The -1 remains if the call stores nothing.
int sizeOf(const Codes& codes, const std::vector<int32_t>& widths) {
    int size = -1;
    EXPECT_EQ(kolsVLCDecodeGetSize_32s(codes.data(), static_cast<int>(codes.size()), widths.data(),
                                       static_cast<int>(widths.size()), &size),
              StatusOk);
    return size;
}

Status initIn(const ExactBuffer<>& memory, const Codes& codes, const std::vector<int32_t>& widths) {
    return kolsVLCDecodeInit_32s(codes.data(), static_cast<int>(codes.size()), widths.data(),
                                 static_cast<int>(widths.size()), memory.data());
}

// Decodes the codes of a bit string, most significant first, with a state built from `codes`.
std::vector<int16_t> decodeBits(const Codes& codes, const std::vector<int32_t>& widths, BitString bits, int count) {
    // The state is built in memory shifted by 3 bytes, so init and decoding must both cope with an
    // address that has no useful alignment.
    const ExactBuffer<> memory(static_cast<size_t>(sizeOf(codes, widths)), 3);
    EXPECT_EQ(initIn(memory, codes, widths), StatusOk);
    // Zero bits follow the codes so that a decoder looking ahead of the current code still reads
    // inside the exactly sized stream. The string was passed by value, so the caller's copy does
    // not grow.
    bits.put(0, 64);
    const ExactBuffer<> stream(bits.bytes());
    uint8_t* byte = stream.data();
    int offset = 0;
    std::vector<int16_t> values(static_cast<size_t>(count));
    EXPECT_EQ(kolsVLCDecodeBlock_1u16s(&byte, &offset, values.data(), count,
                                       reinterpret_cast<const VlcDecodeState*>(memory.data())),
              StatusOk);
    return values;
}

TEST(VlcDecodeTable, LaysOutTheWorkedExample) {
    const ExactBuffer<> memory(158);
    ASSERT_EQ(sizeOf(Worked, {1, 1}), 158);
    ASSERT_EQ(initIn(memory, Worked, {1, 1}), StatusOk);
    const vlc::DecodeTable& state = *vlc::decodeTableAt(memory.data());
    ASSERT_EQ(state.entryBits, 8);
    const uint8_t* table = state.entries<uint8_t>();
    // Each stage is its width followed by its entries. A value is held as value * 4 + 3, so 0, +1
    // and -1 become 3, 7 and 0xFF. The even entry 6 is twice 3, the index where the second stage
    // begins.
    EXPECT_EQ(std::vector<uint8_t>(table, table + 6), (std::vector<uint8_t>{1, 3, 6, 1, 7, 0xFF}));

    // One stage: the width is cut to the longest code.
    EXPECT_EQ(sizeOf(Worked, {4}), 157);
    BitString bits;
    // Read from the left this is 0, 10, 11, 0 and one spare 0; four values are asked for.
    bits.put(0b0101100, 7);
    EXPECT_EQ(decodeBits(Worked, {4}, bits, 4), (std::vector<int16_t>{0, 1, -1, 0}));
}

TEST(VlcDecodeTable, RefusesTablesThatItCannotWalk) {
    // Two statuses are kept because the size query can accept what init refuses: for 0, 10 and 01
    // the conflict between 0 and 01 shows up only when the table is filled. Widths must be
    // positive and together reach the longest code, which must have 1 to 32 bits.
    const struct {
        Codes codes;
        std::vector<int32_t> widths;
        Status size, init;
    } cases[] = {
        {Worked, {2, 0}, StatusOk, StatusOk},  // a width after the cut is not looked at
        {Worked, {1, 0, 1}, StatusVlcBadTable, StatusVlcBadTable},
        {Worked, {1}, StatusVlcBadTable, StatusVlcBadTable},
        {Worked, {}, StatusVlcBadTable, StatusVlcBadTable},
        {{}, {4}, StatusVlcBadTable, StatusVlcBadTable},
        {{{0, 0, 1}, {1, 1, 33}}, {8, 8, 8, 9}, StatusVlcBadTable, StatusVlcBadTable},
        {{{0, 0, 0}, {1, 1, 1}}, {1}, StatusVlcBadTable, StatusVlcBadTable},
        {{{0, 0, 1}, {1, 2, 2}, {2, 1, 2}}, {1, 1}, StatusOk, StatusVlcBadTable},  // 01 runs through the leaf 0
        {{{0, 0, 1}, {1, 1, 31}}, {31}, StatusVlcBadTable, StatusVlcBadTable},     // 2^31 + 1 entries
        {{{0, 0, 1}, {1, 1, 32}}, {32}, StatusVlcBadTable, StatusVlcBadTable},
    };
    for (const auto& [codes, widths, sizeStatus, initStatus] : cases) {
        // Empty lists at a valid address.
        const VlcCodeEntry* const records = codes.empty() ? Worked.data() : codes.data();
        // An empty vector may have a null data pointer, which would be reported as such and hide
        // the check wanted here. The counts below still come from the case, so they stay 0.
        const int32_t* const stages = widths.empty() ? &sizeStatus : widths.data();
        const int n = static_cast<int>(codes.size());
        const int nStages = static_cast<int>(widths.size());
        int size = 0;
        EXPECT_EQ(kolsVLCDecodeGetSize_32s(records, n, stages, nStages, &size), sizeStatus);
        // Where no size was given, 64 bytes serve as a destination, since init is expected to
        // refuse as well.
        const ExactBuffer<> memory(sizeStatus == StatusOk ? static_cast<size_t>(size) : 64);
        EXPECT_EQ(kolsVLCDecodeInit_32s(records, n, stages, nStages, memory.data()), initStatus);
    }
    int size = 0;
    const int32_t widths[] = {1};
    EXPECT_EQ(kolsVLCDecodeGetSize_32s(nullptr, 1, widths, 1, &size), StatusNullPointer);
    EXPECT_EQ(kolsVLCDecodeInit_32s(Worked.data(), 3, widths, 1, nullptr), StatusNullPointer);
    EXPECT_EQ(kolsVLCDecodeInitAlloc_32s(Worked.data(), 3, nullptr, 1, nullptr), StatusNullPointer);
}

TEST(VlcDecodeTable, RefusesStageCountsBelowOne) {
    // Widths that would serve the table: only their count is wrong, and none of them may be read.
    const ExactBuffer<int32_t> widths(std::vector<int32_t>{1, 1});
    for (const int nStages : {0, -1, -2, INT_MIN}) {
        int size = -1;
        const ExactBuffer<> memory(256);
        // Snapshot for the comparison below: a refused init must not have written a single byte of
        // the caller's memory.
        const std::vector<uint8_t> before = memory.values();
        EXPECT_EQ(kolsVLCDecodeGetSize_32s(Worked.data(), 3, widths.data(), nStages, &size), StatusVlcBadTable)
            << nStages;
        EXPECT_EQ(kolsVLCDecodeInit_32s(Worked.data(), 3, widths.data(), nStages, memory.data()), StatusVlcBadTable);
        EXPECT_EQ(kolsVLCDecodeUTupleGetSize_32s(Worked.data(), 3, widths.data(), nStages, 2, 4, &size),
                  StatusVlcBadTable);
        EXPECT_EQ(kolsVLCDecodeUTupleInit_32s(Worked.data(), 3, widths.data(), nStages, 2, 4, memory.data()),
                  StatusVlcBadTable);
        EXPECT_EQ(size, -1);
        EXPECT_EQ(memory.values(), before);
        VlcDecodeState* state = nullptr;
        VlcDecodeUTupleState* tuples = nullptr;
        EXPECT_EQ(kolsVLCDecodeInitAlloc_32s(Worked.data(), 3, widths.data(), nStages, &state), StatusVlcBadTable);
        EXPECT_EQ(kolsVLCDecodeUTupleInitAlloc_32s(Worked.data(), 3, widths.data(), nStages, 2, 4, &tuples),
                  StatusVlcBadTable);
        // A bad stage count is refused before anything is handed out, so there is no block to
        // free. A conflict found while filling the table behaves differently, as a later test
        // shows.
        EXPECT_EQ(state, nullptr);
        EXPECT_EQ(tuples, nullptr);
    }
}

TEST(VlcDecodeTable, SizesByDistinctPrefixes) {
    // Repeats of a short code share their prefixes with nothing: the table keeps the size of the code without them.
    Codes repeated = Worked;
    for (int i = 0; i < 4; ++i) repeated.push_back({0, 0, 1});
    EXPECT_EQ(sizeOf(repeated, {1, 1}), 158);
    EXPECT_EQ(decodeBits(repeated, {1, 1}, BitString().put(0b01011, 5), 3), (std::vector<int16_t>{0, 1, -1}));

    // Below 1024 codes and above, counted two ways, the same prefixes give the same size.
    Random random(7);
    Codes large = randomPrefixCode(random, 1023, 20, 30000);
    const int size = sizeOf(large, {6, 7, 7});
    // The copy brings the list from 1023 to 1024 codes without adding a new prefix, so a size
    // counted per record would change and one counted per distinct prefix does not.
    large.push_back(large.front());
    EXPECT_EQ(sizeOf(large, {6, 7, 7}), size);
}

TEST(VlcDecodeTable, LaterRecordOfACodeWins) {
    // The one-bit code 0 is listed first with 5 and last with 7, and only the last may be decoded.
    const Codes twice = {{5, 0, 1}, {1, 2, 2}, {-1, 3, 2}, {7, 0, 1}};
    EXPECT_EQ(decodeBits(twice, {2}, BitString().put(0b0, 1), 1), (std::vector<int16_t>{7}));
}

// Records whose codes begin one another without crossing a stage: each pattern of the longest code's length
// decodes as the last record whose code begins it, however the table is laid out inside.
TEST(VlcDecodeTable, DecodesEachPatternAsTheLastRecordThatBeginsIt) {
    Random random(12);
    // The code is complete before the extra records are added, so each pattern has at least one
    // match.
    Codes extended = randomPrefixCode(random, 60, 10, 300);
    for (int i = 0; i < 30; ++i) {
        // One bit more or less than a code of 3 to 9 bits, which keeps it within one of the stages below.
        const VlcCodeEntry& record = extended[static_cast<size_t>(random.between(0, 59))];
        const int length = record.length + (random.between(0, 1) != 0 ? 1 : -1);
        // With stages of 5 bits, lengths 1 to 5 lie in the first and 6 to 10 in the second.
        // Turning a length of 5 into 6 would cross over, as 4 / 5 is 0 and 5 / 5 is 1, so it is
        // skipped.
        if (record.length < 3 || record.length > 9 || (length - 1) / 5 != (record.length - 1) / 5) continue;
        // A longer code gains a random last bit and a shorter one loses its last bit. This must be
        // worked out before the push_back, which may move the elements and leave record dangling.
        const int32_t code = length > record.length ? record.code << 1 | random.between(0, 1) : record.code >> 1;
        extended.push_back({random.between(-300, 300), code, length});
    }
    const struct {
        Codes codes;
        std::vector<int32_t> widths;
    } cases[] = {
        {{{1, 1, 1}, {2, 1, 2}, {300, 1, 3}, {-300, 3, 4}, {5, 0, 3}, {-7, 0b011, 3}}, {1, 3}},
        {extended, {5, 5}},
    };
    for (const auto& [codes, widths] : cases) {
        const int maxLen = std::ranges::max(codes, {}, &VlcCodeEntry::length).length;
        DecodeState state;
        ASSERT_EQ(kolsVLCDecodeInitAlloc_32s(codes.data(), static_cast<int>(codes.size()), widths.data(),
                                             static_cast<int>(widths.size()), &state),
                  StatusOk);
        // Tries each pattern of the longest length, 16 for the first case. There 0110 begins with
        // 01 and with 011; the record for 011 comes later, so -7 is expected and 3 bits are
        // consumed.
        for (uint32_t pattern = 0; pattern < 1u << maxLen; ++pattern) {
            const VlcCodeEntry* last = nullptr;
            for (const VlcCodeEntry& record : codes) {
                // Bits of a record's code above its length carry no meaning and may be junk, so
                // they are masked off before comparing. The scan does not stop at the first match,
                // because a later one replaces it.
                const uint32_t mask = (1u << record.length) - 1;
                if ((pattern >> (maxLen - record.length)) == (static_cast<uint32_t>(record.code) & mask))
                    last = &record;
            }
            BitString bits;
            bits.put(pattern, maxLen).put(0, 64);
            const ExactBuffer<> stream(bits.bytes());
            uint8_t* byte = stream.data();
            int offset = 0;
            int16_t value = 0;
            const Status status = kolsVLCDecodeOne_1u16s(&byte, &offset, &value, state);
            SCOPED_TRACE(testing::Message() << "pattern " << pattern << " of " << maxLen << " bits");
            if (last == nullptr) {
                EXPECT_EQ(status, StatusVlcBadInput);
                continue;
            }
            ASSERT_EQ(status, StatusOk);
            EXPECT_EQ(value, last->value);
            // The decoder moves the byte pointer and the bit offset. Together they must show the
            // length of the winning record, not that of the full pattern.
            EXPECT_EQ(8 * (byte - stream.data()) + offset, last->length);
        }
    }
}

TEST(VlcDecodeTable, HoldsTheLargestPositiveValueWhereTheFieldIsFull) {
    // valueBits + L + 2 fills an 8- or a 16-bit entry exactly; +2^valueBits needs the wider one.
    for (const int largest : {32, 8192}) {
        // With entries of value * 4 + 3, 32 would need 131, beyond a signed byte, while -32 needs
        // -125 and fits. At 8192 the same happens at 16 bits: 32771 against -32765.
        const Codes codes = {{largest, 0, 1}, {-largest, 2, 2}, {0, 3, 2}};
        EXPECT_EQ(decodeBits(codes, {1, 1}, BitString().put(0b01011, 5), 3),
                  (std::vector<int16_t>{static_cast<int16_t>(largest), static_cast<int16_t>(-largest), 0}));
    }
}

TEST(VlcDecodeTable, DeliversTheLow16BitsOfWideValues) {
    // The low 16 bits of -0x12345 are 0xDCBB, which read as a signed number is -0x2345.
    const Codes codes = {{0x12345, 0, 1}, {-0x12345, 1, 1}};
    EXPECT_EQ(decodeBits(codes, {1}, BitString().put(0b01, 2), 2), (std::vector<int16_t>{0x2345, -0x2345}));
}

TEST(VlcDecodeTable, InitAllocLeavesARefusedBlockToFree) {
    // Clears the allocation record, so the live blocks counted below come from this test alone.
    companion() = {};
    const Codes throughLeaf = {{0, 0, 1}, {1, 2, 2}, {2, 1, 2}};
    const int32_t widths[] = {1, 1};
    VlcDecodeState* state = nullptr;
    EXPECT_EQ(kolsVLCDecodeInitAlloc_32s(throughLeaf.data(), 3, widths, 2, &state), StatusVlcBadTable);
    // The conflict is found after the block was allocated, and the pointer is still handed out.
    // The caller must free it despite the error status, or it leaks.
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(companion().liveBlocks, 1);
    kolsVLCDecodeFree_32s(state);
    EXPECT_EQ(companion().liveBlocks, 0);
    kolsVLCDecodeFree_32s(nullptr);

    expectCleanAllocationFailures([&] {
        VlcDecodeState* built = nullptr;
        const Status status = kolsVLCDecodeInitAlloc_32s(Worked.data(), 3, widths, 2, &built);
        // Freed whatever the status, because a failed call may leave a block and freeing null is
        // allowed.
        kolsVLCDecodeFree_32s(built);
        return status;
    });
}

TEST(VlcDecodeTable, FreeRetiresAStateInTheCallersMemory) {
    const int32_t widths[] = {1, 1};
    const ExactBuffer<> memory(158);
    ASSERT_EQ(initIn(memory, Worked, {1, 1}), StatusOk);
    auto* const state = reinterpret_cast<VlcDecodeState*>(memory.data());
    uint8_t bytes[8] = {};
    uint8_t* byte = bytes;
    int offset = 0;
    int16_t value = 0;
    // Cleared after the state is built, so any request counted afterwards comes from the free
    // call.
    companion() = {};
    kolsVLCDecodeFree_32s(state);
    EXPECT_EQ(companion().requests, 0);
    // Freeing a state in the caller's memory leaves that memory alone as far as the allocator is
    // concerned, but the state must refuse to decode from then on. A new init on the same bytes
    // makes it usable again.
    EXPECT_EQ(kolsVLCDecodeOne_1u16s(&byte, &offset, &value, state), StatusVlcBadInput);
    EXPECT_EQ(kolsVLCDecodeInit_32s(Worked.data(), 3, widths, 2, memory.data()), StatusOk);
    EXPECT_EQ(kolsVLCDecodeOne_1u16s(&byte, &offset, &value, state), StatusOk);
}

}  // namespace
}  // namespace kolac::test
