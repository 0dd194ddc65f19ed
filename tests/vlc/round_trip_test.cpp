/*
 * Codes random values with random prefix codes and compares the library with a plain bit string
 * written from the same codes. Each case builds one encoder and one decoder, checks the bit count,
 * and then encodes the values at every address residue and bit offset. The encoder's output is
 * compared with the reference before the block decoder and the single decoder read it back, so a
 * failure shows which side went wrong. At the end the test confirms that the cases reached each
 * table entry width and a code of 32 bits.
 */
#include <gtest/gtest.h>

#include <set>

#include "kolac/vlc.h"
#include "support/buffers.h"
#include "vlc/codes.h"
#include "vlc/decode_table.h"

namespace kolac::test {
namespace {

// The arguments of randomPrefixCode, and the bits that each lookup stage of the decoder takes. The
// widths of a case add up to at least its maxLength.
struct CodeCase {
    int count, maxLength, valueLimit;
    std::vector<int32_t> widths;
};

// Small and large value ranges and entry counts, one stage and several, and codes of up to 32 bits.
const CodeCase Cases[] = {
    {2, 1, 1, {1}},
    {5, 4, 3, {2, 2}},
    {40, 9, 60, {9}},
    {40, 12, 60, {3, 3, 3, 3}},
    {300, 16, 1000, {8, 8}},
    {300, 24, 30000, {10, 14}},
    {200, 32, 200, {11, 11, 10}},
    {60, 32, 32767, {1, 31}},
    {900, 20, 32767, {4, 4, 4, 4, 4}},
};

// Bit 0 is the highest bit of the first byte. Bit 10, for example, is in byte 1, shifted down by
// 5.
bool bitAt(const uint8_t* bytes, size_t bit) { return (bytes[bit / 8] >> (7 - bit % 8) & 1) != 0; }

TEST(VlcRoundTrip, RandomPrefixCodesAgreeWithABitByBitCoder) {
    // One generator serves all cases in turn, so a case added or moved changes the codes of those
    // after it.
    Random random(3);
    std::set<int> entryWidths;
    bool sawCodeOf32Bits = false;
    for (const CodeCase& c : Cases) {
        const Codes codes = randomPrefixCode(random, c.count, c.maxLength, c.valueLimit);
        const int n = static_cast<int>(codes.size());
        DecodeState decoder;
        EncodeState encoder;
        ASSERT_EQ(
            kolsVLCDecodeInitAlloc_32s(codes.data(), n, c.widths.data(), static_cast<int>(c.widths.size()), &decoder),
            StatusOk);
        ASSERT_EQ(kolsVLCEncodeInitAlloc_32s(codes.data(), n, &encoder), StatusOk);
        // The width of the table's entries is the library's own choice, so it is collected here
        // and compared with the expected set after the loop.
        entryWidths.insert(vlc::decodeTableAt(decoder.get())->entryBits);
        sawCodeOf32Bits |= std::ranges::max(codes, {}, &VlcCodeEntry::length).length == 32;

        std::vector<int16_t> values(150);
        for (int16_t& value : values)
            value = static_cast<int16_t>(codes[static_cast<size_t>(random.between(0, n - 1))].value);
        BitString reference;
        putCodes(reference, codes, values);
        const size_t bits = static_cast<size_t>(reference.size());
        int32_t counted = 0;
        ASSERT_EQ(kolsVLCCountBits_16s32s(values.data(), 150, &counted, encoder), StatusOk);
        EXPECT_EQ(counted, reference.size());

        for (int residue = 0; residue < 4; ++residue) {
            for (int offset = 0; offset < 8; ++offset) {
                SCOPED_TRACE(testing::Message() << c.count << " codes, residue " << residue << ", offset " << offset);
                // Junk around the stream; the decoders may read two aligned words past its end.
                const size_t nBytes = (offset + bits) / 8 + 12;
                const std::vector<uint8_t> junk = junkBytes(nBytes, static_cast<uint32_t>(nBytes));
                const ExactBuffer stream(junk, static_cast<size_t>(residue));
                uint8_t* byte = stream.data();
                int position = offset;
                ASSERT_EQ(kolsVLCEncodeBlock_16s1u(values.data(), 150, &byte, &position, encoder), StatusOk);
                const size_t end = static_cast<size_t>(offset) + bits;
                EXPECT_EQ(byte, stream.data() + end / 8);
                EXPECT_EQ(position, static_cast<int>(end % 8));
                // The stream may begin inside a byte, whose bits before the offset belong to
                // someone else and must keep their junk.
                for (size_t i = 0; i < static_cast<size_t>(offset); ++i)
                    ASSERT_EQ(bitAt(stream.data(), i), bitAt(junk.data(), i));
                for (size_t i = 0; i < bits; ++i)
                    ASSERT_EQ(bitAt(stream.data(), offset + i), bitAt(reference.bytes().data(), i)) << i;
                // Past the aligned word of the end, nothing is written.
                const size_t wordEnd =
                    (static_cast<size_t>(residue) + end / 8) / 4 * 4 + 4 - static_cast<size_t>(residue);
                // With residue 3 and end / 8 = 6, the end lies at 9 from an aligned address, in
                // the word of 8 to 11. The next word starts at index 12 - 3 = 9, and the junk must
                // be intact from there.
                for (size_t i = wordEnd; i < nBytes; ++i) ASSERT_EQ(stream[i], junk[i]);

                std::vector<int16_t> decoded(150);
                byte = stream.data();
                position = offset;
                ASSERT_EQ(kolsVLCDecodeBlock_1u16s(&byte, &position, decoded.data(), 150, decoder), StatusOk);
                EXPECT_EQ(decoded, values);
                EXPECT_EQ(byte, stream.data() + end / 8);
                EXPECT_EQ(position, static_cast<int>(end % 8));

                // The same stream again, one code per call: each call must leave the position
                // where the next code begins.
                byte = stream.data();
                position = offset;
                for (int16_t& value : decoded)
                    ASSERT_EQ(kolsVLCDecodeOne_1u16s(&byte, &position, &value, decoder), StatusOk);
                EXPECT_EQ(decoded, values);
                EXPECT_EQ(byte, stream.data() + end / 8);
            }
        }
    }
    // If a change to the cases or to the generator loses an entry width or the longest code, the
    // test fails here instead of quietly covering less.
    EXPECT_EQ(entryWidths, (std::set<int>{8, 16, 32}));
    EXPECT_TRUE(sawCodeOf32Bits);
}

}  // namespace
}  // namespace kolac::test
