/*
 * Encodes known spectral values with the library's own code tables, decodes them again and
 * compares lines, bound, status and bits consumed. putPair and putQuad append codes to a
 * BitString, Granule supplies the header and side info that tell the decoder how to read them, and
 * decode runs the plain form of the decoder on guarded bytes. The region and argument tests call
 * the decoder directly, because they also need the forms that take band tables and a partition.
 * The side info has to describe exactly what was written, since the stream itself carries no marks
 * between pairs and quadruples.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "kolac/mp3.h"
#include "mp3/codes.h"
#include "support/bit_string.h"
#include "support/buffers.h"
#include "support/signals.h"

namespace kolac::test {
namespace {

using mp3::HuffmanEncodeTable_MP3;

// Writes values with the standard's codes, bit by bit, as an encoder would.
void putPair(BitString& bits, int table, int x, int y) {
    // Tables with linbits are laid out 16 to a row whatever xlen says, the others xlen to a row,
    // so the row width has to be chosen before indexing.
    const auto& entry = HuffmanEncodeTable_MP3[table];
    // 15 is the escape value: a magnitude of 17 is looked up as 15, and the remaining 2 follows in
    // linbits bits.
    const int cx = std::min(std::abs(x), 15), cy = std::min(std::abs(y), 15);
    const auto code = entry.codes[(entry.linbits != 0 ? 16 : entry.xlen) * cx + cy];
    bits.put(code.code, code.length);
    // After the shared code come x's escape and sign, then y's. A zero has no sign bit, so writing
    // one would shift everything behind it.
    for (const int v : {x, y}) {
        if (entry.linbits != 0 && std::abs(v) >= 15) bits.put(std::abs(v) - 15, entry.linbits);
        if (v != 0) bits.put(v < 0 ? 1 : 0, 1);
    }
}

// Writes four values of magnitude 0 or 1, whose magnitudes form a four-bit index with v[0] on top:
// {1, 0, -1, 1} gives 8 + 2 + 1 = 11. The signs of the non-zero values follow in order. Larger
// magnitudes have no code here and would index a wrong entry.
void putQuad(BitString& bits, bool tableB, const int (&v)[4]) {
    const int index = 8 * std::abs(v[0]) + 4 * std::abs(v[1]) + 2 * std::abs(v[2]) + std::abs(v[3]);
    const auto code = HuffmanEncodeTable_MP3[tableB ? 33 : 32].codes[index];
    bits.put(code.code, code.length);
    for (const int value : v) {
        if (value != 0) bits.put(value < 0 ? 1 : 0, 1);
    }
}

// A long-block granule whose remaining fields are zero; tests change just what they are about.
struct Granule {
    FrameHeader_MP3 header{};
    SideInfo_MP3 si{};
    Granule() {
        header.id = header.layer = 1;  // 44.1 kHz
        // hufSize may not exceed this, so it is set high enough not to limit the tests that leave
        // it alone.
        si.part2_3_length = 4095;
        // Regions 0 and 1 take 15 + 1 and 4 + 1 bands, 21 together, which stays within the 22 long
        // bands.
        si.region0_count = 15;
        si.region1_count = 4;
    }
};

struct Decoded {
    Status status;
    std::vector<int32_t> values;
    // One past the last non-zero line, not the number of lines decoded.
    int bound;
    int consumed;  // bits
};

// Runs the plain decoder on a stream with four bytes of slack behind it. The lines start as 77 and
// the bound as -1, so anything the decoder leaves unwritten shows up in the comparison.
// startOffset is the bit within the first byte at which the part begins.
Decoded decode(const Granule& g, const std::vector<uint8_t>& bytes, int hufSize, int startOffset = 0) {
    const GuardedBytes stream(bytes, 4);
    uint8_t* p = stream.data();
    int offset = startOffset;
    std::vector<int32_t> values(576, 77);
    int bound = -1;
    const Status status = kolsHuffmanDecode_MP3_1u32s(&p, &offset, values.data(), &bound, &g.si, &g.header, hufSize);
    // Whole bytes advanced plus the change in bit offset: starting at bit 3 and ending at bit 1
    // two bytes on gives 16 + 1 - 3 = 14 bits.
    return {status, values, bound, static_cast<int>(8 * (p - stream.data()) + offset - startOffset)};
}

TEST(Mp3HuffmanDecode, EveryCodeOfEveryTableWithEscapesAndSigns) {
    Random random(5);
    for (int table = 1; table < 32; ++table) {
        const auto& entry = HuffmanEncodeTable_MP3[table];
        // Some table numbers have no codes and cannot be written.
        if (entry.codes == nullptr) continue;
        const int xlen = entry.linbits != 0 ? 16 : entry.xlen;
        Granule g;
        // With the same table in all three regions, the region boundaries have no influence on
        // this test.
        g.si.table_select[0] = g.si.table_select[1] = g.si.table_select[2] = table;
        std::vector<int32_t> expected;
        BitString bits;
        bits.put(5, 3);  // the part starts mid-byte
        // The largest tables give 16 * 16 = 256 pairs, or 512 lines, which leaves room for the
        // quadruple within 576.
        for (int i = 0; i < xlen * xlen; ++i) {
            int x = i / xlen, y = i % xlen;
            // A random escape on top of 15 covers the range up to the largest value that linbits
            // bits can hold.
            if (entry.linbits != 0 && x == 15) x += random.between(0, (1 << entry.linbits) - 1);
            if (entry.linbits != 0 && y == 15) y += random.between(0, (1 << entry.linbits) - 1);
            if (random.between(0, 1) != 0) x = -x;
            if (random.between(0, 1) != 0) y = -y;
            putPair(bits, table, x, y);
            expected.insert(expected.end(), {x, y});
        }
        // Counts pairs, not lines, and must be taken before the quadruple is added to expected.
        g.si.big_values = static_cast<int>(expected.size() / 2);
        // Then count1 quadruples of table B, and stuffing.
        g.si.count1table_select = 1;
        const int quad[4] = {1, 0, -1, 1};
        putQuad(bits, true, quad);
        expected.insert(expected.end(), std::begin(quad), std::end(quad));
        // The part excludes the three bits before it and includes the five stuffing bits written
        // next. The decoder has to report them as consumed without putting any non-zero line out
        // for them.
        const int hufSize = bits.size() - 3 + 5;
        bits.put(0x1F, 5);
        expected.resize(576);
        // The quadruple ends in 1, so the bound lies right behind it: 512 + 4 = 516 for a table of
        // 16 by 16.
        int bound = 576;
        while (bound > 0 && expected[bound - 1] == 0) --bound;
        const Decoded d = decode(g, bits.bytes(), hufSize, 3);
        ASSERT_EQ(d.status, StatusOk) << "table " << table;
        EXPECT_EQ(d.values, expected) << "table " << table;
        EXPECT_EQ(d.bound, bound) << "table " << table;
        EXPECT_EQ(d.consumed, hufSize) << "table " << table;
    }
}

TEST(Mp3HuffmanDecode, EveryQuadrupleOfBothCountOneTables) {
    for (const bool tableB : {false, true}) {
        Granule g;
        g.si.count1table_select = tableB ? 1 : 0;
        BitString bits;
        std::vector<int32_t> expected;
        // All 81 quadruples of -1, 0 and 1, which fill 324 of the 576 lines.
        for (int i = 0; i < 81; ++i) {
            // The base-3 digits of i, less one: 0 gives four times -1, 40 gives four zeros and 80
            // gives four ones. As the last quadruple ends in a non-zero value, the bound is the
            // full 324.
            const int quad[4] = {i / 27 - 1, i / 9 % 3 - 1, i / 3 % 3 - 1, i % 3 - 1};
            putQuad(bits, tableB, quad);
            expected.insert(expected.end(), std::begin(quad), std::end(quad));
        }
        expected.resize(576);
        const Decoded d = decode(g, bits.bytes(), bits.size());
        ASSERT_EQ(d.status, StatusOk) << "table " << (tableB ? "B" : "A");
        EXPECT_EQ(d.values, expected) << "table " << (tableB ? "B" : "A");
        EXPECT_EQ(d.bound, 324);
        EXPECT_EQ(d.consumed, bits.size());
    }
}

TEST(Mp3HuffmanDecode, CountOneRegionOfTableADropsAQuadrupleThatRunsPastTheEnd) {
    Granule g;
    g.si.big_values = 1;
    g.si.table_select[0] = 1;
    BitString bits;
    putPair(bits, 1, 1, -1);
    const int quads[][4] = {{0, 0, 0, 0}, {1, 1, -1, 1}, {0, -1, 0, 0}, {1, 0, 1, 1}};
    for (const auto& quad : quads) putQuad(bits, false, quad);
    const int hufSize = bits.size() - 2;  // the last quadruple lacks its final sign bit
    const Decoded d = decode(g, bits.bytes(), hufSize);
    ASSERT_EQ(d.status, StatusOk);
    std::vector<int32_t> expected = {1, -1, 0, 0, 0, 0, 1, 1, -1, 1, 0, -1};
    expected.resize(576);
    EXPECT_EQ(d.values, expected);
    EXPECT_EQ(d.bound, 12);
    EXPECT_EQ(d.consumed, hufSize);
}

TEST(Mp3HuffmanDecode, NoBitsGiveZerosAndLeaveThePosition) {
    Granule g;
    // The side info promises 100 pairs, yet a part of zero bits is not an error: it decodes to
    // silence and reads nothing.
    g.si.big_values = 100;
    g.si.table_select[0] = 7;
    const Decoded d = decode(g, {0xAA, 0xBB}, 0);
    EXPECT_EQ(d.status, StatusOk);
    EXPECT_EQ(d.values, std::vector<int32_t>(576, 0));
    EXPECT_EQ(d.bound, 0);
    EXPECT_EQ(d.consumed, 0);
}

// A corrupt granule whose big values need far more bits than it has: the decoder stops within four bytes of its
// end, which the guard page behind the stream and its four bytes of slack would catch.
TEST(Mp3HuffmanDecode, StopsAtTheEndOfACorruptPart) {
    for (const int table : {13, 24, 1}) {
        Granule g;
        // 288 pairs cover all 576 lines, and even at one bit a pair they could not fit into the 80
        // bits given.
        g.si.big_values = 288;
        g.si.table_select[0] = g.si.table_select[1] = g.si.table_select[2] = table;
        const std::vector<uint8_t> bytes(10, 0x00);  // long codes of table 13, escapes of table 24
        const Decoded d = decode(g, bytes, 80);
        EXPECT_EQ(d.status, StatusCodedDataOutOfRange) << table;
        // A pair begun before the end may run past it, so the position ends up beyond the part but
        // within a fixed distance.
        EXPECT_GT(d.consumed, 80) << table;
        EXPECT_LE(d.consumed, 80 + 45) << table;
    }
}

TEST(Mp3HuffmanDecode, RegionsFollowTheBandTables) {
    // Table 1 in region 0, table 0 (no codes) after it: region 0 ends at a band boundary.
    const struct {
        int id, samplingFreq, switching, blockType, mixed;
        std::vector<int16_t> partition;
        int region0;
    } cases[] = {
        {1, 0, 0, 0, 0, {}, 36},  // region0_count 7 at 44.1 kHz
        {1, 0, 1, 2, 0, {}, 36},     {0, 1, 1, 3, 0, {}, 54},
        {1, 0, 1, 2, 1, {8, 0}, 36}, {1, 0, 1, 2, 1, {8, 2}, 44},  // two windows of short band 3 more
        {1, 0, 1, 2, 0, {8, 0}, 36},
    };
    for (const auto& c : cases) {
        Granule g;
        g.header.id = c.id;
        g.header.samplingFreq = c.samplingFreq;
        g.si.window_switching_flag = c.switching;
        g.si.block_type = c.blockType;
        g.si.mixed_block_flag = c.mixed;
        g.si.region0_count = 7;
        g.si.region1_count = 2;
        g.si.table_select[0] = 1;
        // 120 lines of big values, more than region 0 in every case, so the lines behind it go
        // through table 0 and come out as zeros without using bits.
        g.si.big_values = 60;
        BitString bits;
        // Region 0 is filled with ones and nothing else is written. A boundary too early would
        // lose ones, and one too late would read pairs that are not there.
        for (int i = 0; i < c.region0 / 2; ++i) putPair(bits, 1, 1, 1);
        std::vector<uint8_t> bytes = bits.bytes();
        bytes.resize(bytes.size() + 4);
        std::vector<int16_t> mbp(12, 0);
        // Two entries to a row. The partition of a case replaces row 3, the one read for id 1 and
        // samplingFreq 0; with {8, 2} region 0 grows by two windows of 4 lines, from 36 to 44.
        for (int row = 0; row < 6; ++row) mbp[2 * row] = row < 3 ? 6 : 8;
        if (!c.partition.empty()) std::copy(c.partition.begin(), c.partition.end(), mbp.begin() + 6);
        uint8_t* p = bytes.data();
        int offset = 0;
        std::vector<int32_t> values(576);
        int bound = 0;
        const Status status =
            c.partition.empty()
                ? kolsHuffmanDecode_MP3_1u32s(&p, &offset, values.data(), &bound, &g.si, &g.header, bits.size())
                : kolsHuffmanDecodeSfbMbp_MP3_1u32s(&p, &offset, values.data(), &bound, &g.si, &g.header, bits.size(),
                                                    &mp3::SfbTableLong_MP3[0][0], &mp3::SfbTableShort_MP3[0][0],
                                                    mbp.data());
        ASSERT_EQ(status, StatusOk) << c.region0;
        EXPECT_EQ(bound, c.region0) << c.region0;
        EXPECT_EQ(std::count(values.begin(), values.end(), 1), c.region0) << c.region0;
    }
}

// Each case spoils a copy of a valid granule and names the status of the plain and of the
// partitioned form. Where a case breaks two rules, the status shows which check comes first. The
// stream pointer must not move on a refusal.
TEST(Mp3HuffmanDecode, ChecksInTheOrderOfEachForm) {
    Granule good;
    good.si.part2_3_length = 100;
    good.si.table_select[0] = 1;
    const struct {
        void (*spoil)(Granule&);
        int hufSize;
        Status plain, partitioned;
    } cases[] = {
        {[](Granule&) {}, 101, StatusBadArgument, StatusMp3BadSideInfo},
        {[](Granule&) {}, -1, StatusBadArgument, StatusMp3BadSideInfo},
        {[](Granule& g) { g.si.big_values = 289; }, 10, StatusMp3BadSideInfo, StatusMp3BadSideInfo},
        {[](Granule& g) { g.si.count1table_select = 2; }, 10, StatusMp3BadSideInfo, StatusMp3BadSideInfo},
        {[](Granule& g) { g.header.samplingFreq = 3; }, 10, StatusMp3BadFrameHeader, StatusMp3BadFrameHeader},
        {[](Granule& g) {
             // Both the header and big_values are wrong: the plain form reports the side info, the
             // partitioned form the header.
             g.header.id = 2;
             g.si.big_values = 300;
         },
         10, StatusMp3BadSideInfo, StatusMp3BadFrameHeader},
        {[](Granule& g) { g.si.window_switching_flag = 1; }, 0, StatusMp3BadSideInfo, StatusMp3BadSideInfo},
        {[](Granule& g) {
             // 16 + 7 = 23 bands, one more than the 22 long bands.
             g.si.region0_count = 15;
             g.si.region1_count = 6;
         },
         10, StatusMp3BadSideInfo, StatusMp3BadSideInfo},
        {[](Granule& g) { g.si.table_select[2] = 32; }, 0, StatusMp3BadSideInfo, StatusMp3BadSideInfo},
        // Region counts whose sum wraps in 32 bits, with and without Huffman bits.
        {[](Granule& g) { g.si.region0_count = INT32_MAX, g.si.region1_count = 1; }, 10, StatusMp3BadSideInfo,
         StatusMp3BadSideInfo},
        {[](Granule& g) { g.si.region0_count = 1, g.si.region1_count = INT32_MAX; }, 10, StatusMp3BadSideInfo,
         StatusMp3BadSideInfo},
        {[](Granule& g) { g.si.region0_count = 1, g.si.region1_count = INT32_MAX; }, 0, StatusMp3BadSideInfo,
         StatusMp3BadSideInfo},
    };
    const std::vector<uint8_t> bytes(32, 0xFF);
    for (const auto& c : cases) {
        Granule g = good;
        c.spoil(g);
        std::vector<uint8_t> copy = bytes;
        uint8_t* p = copy.data();
        int offset = 0, bound = 0;
        std::vector<int32_t> values(576);
        EXPECT_EQ(kolsHuffmanDecode_MP3_1u32s(&p, &offset, values.data(), &bound, &g.si, &g.header, c.hufSize),
                  c.plain);
        // No case here has block type 2, so the short band table and the partition may be null;
        // with block type 2 the same nulls are refused below.
        EXPECT_EQ(kolsHuffmanDecodeSfbMbp_MP3_1u32s(&p, &offset, values.data(), &bound, &g.si, &g.header, c.hufSize,
                                                    &mp3::SfbTableLong_MP3[0][0], nullptr, nullptr),
                  c.partitioned);
        EXPECT_EQ(p, copy.data());
    }
    uint8_t byte = 0;
    uint8_t* p = &byte;
    int offset = 0, bound = 0;
    std::vector<int32_t> values(576);
    EXPECT_EQ(kolsHuffmanDecodeSfb_MP3_1u32s(&p, &offset, values.data(), &bound, &good.si, &good.header, 10, nullptr),
              StatusNullPointer);
    good.si.window_switching_flag = 1;
    good.si.block_type = 2;
    EXPECT_EQ(kolsHuffmanDecodeSfbMbp_MP3_1u32s(&p, &offset, values.data(), &bound, &good.si, &good.header, 10,
                                                &mp3::SfbTableLong_MP3[0][0], nullptr, nullptr),
              StatusNullPointer);
    // A bit offset must lie in 0 to 7. It stays 8 for the last call too, where the null
    // destination is reported first.
    offset = 8;
    EXPECT_EQ(kolsHuffmanDecode_MP3_1u32s(&p, &offset, values.data(), &bound, &good.si, &good.header, 10),
              StatusBadArgument);
    EXPECT_EQ(kolsHuffmanDecode_MP3_1u32s(&p, &offset, nullptr, &bound, &good.si, &good.header, 10), StatusNullPointer);
}

}  // namespace
}  // namespace kolac::test
