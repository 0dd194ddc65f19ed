/*
 * Checks the AAC and MP3 escape coders for pairs against reference streams put together bit by
 * bit. A Convention offers one format's encoder, counter and two decoders through the same calls,
 * so one round-trip helper serves both formats. The reference builder is first compared with
 * worked examples and then supplies the expected bits for seeded random pairs. The other tests
 * cover an invalid escape, tuple tables too small to need escapes, and the values, states and
 * arguments that have to be refused.
 */
#include <gtest/gtest.h>

#include "kolac/vlc.h"
#include "support/buffers.h"
#include "vlc/pair_coding.h"

namespace kolac::test {
namespace {

// Pairs through the encoder, the counter and both decoders, at every offset and address residue.
void expectRoundTrip(const Convention& convention, const Pairs& pairs, const BitString& reference) {
    const size_t bits = static_cast<size_t>(reference.size());
    int32_t counted = -1;
    ASSERT_EQ(convention.count(pairs, &counted), StatusOk);
    EXPECT_EQ(counted, reference.size());
    for (int residue = 0; residue < 4; ++residue) {
        for (int offset = 0; offset < 8; ++offset) {
            SCOPED_TRACE(testing::Message() << "residue " << residue << ", offset " << offset);
            // Leaves at least eight junk bytes behind the last byte written: 10 bits from offset 7
            // end at bit 17, so bytes 0 to 2 are touched and 17 / 8 + 9 = 11 are allocated.
            const size_t nBytes = (offset + bits) / 8 + 9;
            // Junk around the stream reveals a stray write that a zeroed buffer could hide.
            const std::vector<uint8_t> junk = junkBytes(nBytes, static_cast<uint32_t>(nBytes + offset));
            const ExactBuffer stream(junk, static_cast<size_t>(residue));
            uint8_t* byte = stream.data();
            int position = offset;
            ASSERT_EQ(convention.encode(pairs, &byte, &position), StatusOk);
            const size_t end = static_cast<size_t>(offset) + bits;
            ASSERT_EQ(byte, stream.data() + end / 8);
            ASSERT_EQ(position, static_cast<int>(end % 8));
            // Only the written bits change.
            BitString expected;
            // Bits count from the top of each byte, so bit 10 is junk[1] >> 5 & 1, where the shift
            // binds before the mask. Junk up to the offset, the reference, and junk from `end` on
            // make up the whole buffer.
            for (size_t i = 0; i < static_cast<size_t>(offset); ++i) expected.put(junk[i / 8] >> (7 - i % 8) & 1, 1);
            for (size_t i = 0; i < bits; ++i) expected.put(reference.bytes()[i / 8] >> (7 - i % 8) & 1, 1);
            for (size_t i = end; i < 8 * nBytes; ++i) expected.put(junk[i / 8] >> (7 - i % 8) & 1, 1);
            ASSERT_EQ(stream.values(), expected.bytes());

            for (const auto& decode : {convention.decodeSigned, convention.decodeTuples}) {
                // One value more than was encoded makes the length odd, and the last value, part
                // of no pair, has to keep its 99. This needs an even number of values in `pairs`;
                // with an odd number the decoders would be asked for a pair that was never
                // encoded.
                Pairs decoded(pairs.size() + 1, 99);
                byte = stream.data();
                position = offset;
                ASSERT_EQ(decode(&byte, &position, decoded.data(), static_cast<int>(pairs.size()) + 1), StatusOk);
                EXPECT_EQ(Pairs(decoded.begin(), decoded.end() - 1), pairs);
                EXPECT_EQ(decoded.back(), 99);
                EXPECT_EQ(byte, stream.data() + end / 8);
                EXPECT_EQ(position, static_cast<int>(end % 8));
            }
        }
    }
}

// Magnitudes below `escaped` most of the time, and escaped ones up to `largest`.
Pairs randomPairs(Random& random, int count, int escaped, int largest) {
    // `count` is a number of values, not of pairs, and has to be even for the round trip: 400
    // gives 200 pairs.
    Pairs pairs(static_cast<size_t>(count));
    for (int16_t& value : pairs) {
        const int m = random.between(0, 3) == 0 ? random.between(escaped, largest) : random.between(0, escaped - 1);
        value = static_cast<int16_t>(random.between(0, 1) == 0 ? m : -m);
    }
    return pairs;
}

TEST(AacEscape, MatchesTheStandardsStreamWithBook11) {
    const States states(AacBook11, PairLayout::Aac);
    // The escapes of 20 and of 100 are 0 0100 and 110 100100.
    BitString worked;
    // The order is the pair's code, its signs, then its escapes. An escape is n ones, a zero and n
    // + 4 bits that are added to 2^(n + 4): 20 is 16 + 4 with n = 0, and 100 is 64 + 36 with n =
    // 2. The 0 of the second pair has no sign bit.
    worked.put(pairCode(AacBook11, 16, 3).code, pairCode(AacBook11, 16, 3).length).put(0b00, 2).put(0b00100, 5);
    worked.put(pairCode(AacBook11, 16, 0).code, pairCode(AacBook11, 16, 0).length).put(0b1, 1).put(0b110100100, 9);
    const Pairs examples = {20, 3, -100, 0};
    EXPECT_EQ(aacReference(examples).bytes(), worked.bytes());

    Random random(5);
    Pairs pairs = randomPairs(random, 400, 16, 8191);
    // These pairs pin the limits: 16 is the smallest escaped value, 8191 the largest, and (0, 0)
    // has neither signs nor escapes.
    pairs.insert(pairs.begin(), {20, 3, -100, 0, 8191, -8191, 16, -16, 0, 0});
    expectRoundTrip(aac(states), pairs, aacReference(pairs));
}

TEST(Mp3Escape, MatchesTheStandardsStreamWithTables16And24) {
    const States table16(Mp3Table16, PairLayout::Mp3);
    // (17, -3) with 2 escape bits: the code of (15, 3), 10, the sign 0, the sign 1.
    BitString worked;
    // Unlike in AAC, each value's escape bits stand right before its own sign. They hold the value
    // less 15, so 17 gives 10 and the sign 0, while -3 adds only its sign 1.
    worked.put(pairCode(Mp3Table16, 15, 3).code, pairCode(Mp3Table16, 15, 3).length).put(0b1001, 4);
    // (3, 20) with 4 escape bits: the code of (3, 15), the sign 0, 0101, the sign 0.
    BitString second;
    second.put(pairCode(Mp3Table16, 3, 15).code, pairCode(Mp3Table16, 3, 15).length).put(0b001010, 6);
    EXPECT_EQ(mp3Reference(Mp3Table16, {17, -3}, 2).bytes(), worked.bytes());
    EXPECT_EQ(mp3Reference(Mp3Table16, {3, 20}, 4).bytes(), second.bytes());
    expectRoundTrip(mp3(table16, 2), {17, -3}, worked);
    expectRoundTrip(mp3(table16, 4), {3, 20}, second);

    const States table24(Mp3Table24, PairLayout::Mp3);
    Random random(6);
    for (const int linbits : {0, 1, 4, 13}) {
        SCOPED_TRACE(testing::Message() << linbits << " escape bits");
        // The largest value is 15 plus an escape of all ones: 30 for 4 bits, 8206 for 13, and 15
        // itself for 0, where no escape bits follow.
        Pairs pairs = randomPairs(random, 200, 15, 15 + (1 << linbits) - 1);
        // The fixed pairs have 15 in both places, in neither, in the first and in the second.
        pairs.insert(pairs.begin(), {15, -15, 0, 0, -15, 0, 0, 15});
        expectRoundTrip(mp3(table16, linbits), pairs, mp3Reference(Mp3Table16, pairs, linbits));
        expectRoundTrip(mp3(table24, linbits), pairs, mp3Reference(Mp3Table24, pairs, linbits));
    }
}

TEST(AacEscape, StopsAtAnEscapeOfNineOnes) {
    const States states(AacBook11, PairLayout::Aac);
    const Convention convention = aac(states);
    BitString bits;
    bits.put(pairCode(AacBook11, 0, 1).code, pairCode(AacBook11, 0, 1).length).put(0, 1);
    // Eight ones are the longest valid run, and their 12 bits end at 8191; a ninth would start at
    // 8192.
    bits.put(pairCode(AacBook11, 16, 0).code, pairCode(AacBook11, 16, 0).length).put(0, 1).put(0x1FF, 9).put(0, 64);
    const ExactBuffer stream(bits.bytes(), 1);
    for (const auto& decode : {convention.decodeSigned, convention.decodeTuples}) {
        uint8_t* byte = stream.data();
        int offset = 0;
        Pairs decoded(4, 99);
        EXPECT_EQ(decode(&byte, &offset, decoded.data(), 4), StatusVlcBadInput);
        EXPECT_EQ(byte, stream.data());
        EXPECT_EQ(offset, 0);
        // The pair before the bad escape is already stored although the position has not moved, so
        // a failed call can leave changed output behind.
        EXPECT_EQ(Pairs(decoded.begin(), decoded.begin() + 2), (Pairs{0, 1}));
    }
}

TEST(PairEscapes, ReadTuplesOfEightBitEntries) {
    // Magnitudes of two bits need no escape, and their tables have 8-bit entries: 0 is (1, 2), 10 (0, 0), 11 (3, 0).
    const Codes codes = {{0b0110, 0, 1}, {0b0000, 2, 2}, {0b1100, 3, 2}};
    const int32_t widths[] = {2};
    TupleState state;
    ASSERT_EQ(kolsVLCDecodeUTupleInitAlloc_32s(codes.data(), 3, widths, 1, 2, 2, &state), StatusOk);
    BitString bits;
    // The stream splits into 0 10, 10 and 11 0, eight bits in all, so decoding ends at the start
    // of byte 1. No magnitude reaches the escape marks 16 and 15, so the 4 escape bits named in
    // the MP3 call are not read.
    bits.put(0b0, 1).put(0b10, 2).put(0b10, 2).put(0b11, 2).put(0b0, 1).put(0, 64);
    const ExactBuffer stream(bits.bytes());
    for (const bool aacLayout : {true, false}) {
        uint8_t* byte = stream.data();
        int offset = 0;
        Pairs decoded(6, 99);
        ASSERT_EQ(aacLayout ? kolsVLCDecodeUTupleEscBlock_AAC_1u16s(&byte, &offset, decoded.data(), 6, state)
                            : kolsVLCDecodeUTupleEscBlock_MP3_1u16s(&byte, &offset, 4, decoded.data(), 6, state),
                  StatusOk);
        EXPECT_EQ(decoded, (Pairs{-1, 2, 0, 0, 3, 0}));
        EXPECT_EQ(offset, 0);
        EXPECT_EQ(byte, stream.data() + 1);
    }
}

TEST(PairEscapes, RefuseWhatTheyCannotCode) {
    const States aacStates(AacBook11, PairLayout::Aac);
    const States mp3States(Mp3Table16, PairLayout::Mp3);
    const Convention conventions[] = {aac(aacStates), mp3(mp3States, 3)};
    // Each pair is one above its limit: AAC escapes end at 8191, and 3 escape bits at 15 + 7 = 22.
    const Pairs unfit[] = {{8192, 0}, {0, 15 + 8}};
    for (int c = 0; c < 2; ++c) {
        uint8_t bytes[16] = {};
        uint8_t* byte = bytes;
        int offset = 0;
        EXPECT_EQ(conventions[c].encode(Pairs{1, 1, 1}, &byte, &offset), StatusOk);  // the odd one is left out
        const StandardCode& code = c == 0 ? pairCode(AacBook11, 1, 1) : pairCode(Mp3Table16, 1, 1);
        EXPECT_EQ(8 * (byte - bytes) + offset, code.length + 2);
        offset = 0;
        byte = bytes;
        int32_t count = -1;
        EXPECT_EQ(conventions[c].encode(unfit[c], &byte, &offset), StatusVlcBadInput);
        EXPECT_EQ(byte, bytes);
        if (c == 0) {
            EXPECT_EQ(conventions[c].count(unfit[c], &count), StatusVlcBadInput);
        }
        // The braces make one element of value 3. A lone value forms no pair, so the calls succeed
        // with a count of 0.
        EXPECT_EQ(conventions[c].encode(Pairs{3}, &byte, &offset), StatusOk);
        EXPECT_EQ(conventions[c].count(Pairs{3}, &count), StatusOk);
        EXPECT_EQ(count, 0);
        offset = 8;
        int16_t decoded[2] = {};
        // A bad offset has a status of its own here, where the plain coders report
        // StatusVlcBadInput.
        EXPECT_EQ(conventions[c].encode(Pairs{1, 1}, &byte, &offset), StatusVlcBadBitOffset);
        EXPECT_EQ(conventions[c].decodeSigned(&byte, &offset, decoded, 2), StatusVlcBadBitOffset);
        offset = -1;
        EXPECT_EQ(conventions[c].decodeTuples(&byte, &offset, decoded, 2), StatusVlcBadBitOffset);
    }

    // States of the wrong kind.
    uint8_t bytes[16] = {};
    uint8_t* byte = bytes;
    int offset = 0;
    int16_t values[2] = {1, 1};
    int32_t count = 0;
    const auto* const decoder = reinterpret_cast<const VlcEncodeState*>(aacStates.signedPairs.get());
    const auto* const encoder = reinterpret_cast<const VlcDecodeState*>(aacStates.encoder.get());
    EXPECT_EQ(kolsVLCEncodeEscBlock_AAC_16s1u(values, 2, &byte, &offset, decoder), StatusWrongState);
    EXPECT_EQ(kolsVLCCountEscBits_MP3_16s32s(values, 2, 3, &count, decoder), StatusWrongState);
    EXPECT_EQ(kolsVLCDecodeEscBlock_MP3_1u16s(&byte, &offset, 3, values, 2, encoder), StatusWrongState);
    const Codes single = {{1, 0, 1}, {2, 1, 1}};
    const int32_t widths[] = {1};
    TupleState oneElement;
    // This state is valid but has one element per code, and the pair decoders need two.
    ASSERT_EQ(kolsVLCDecodeUTupleInitAlloc_32s(single.data(), 2, widths, 1, 1, 4, &oneElement), StatusOk);
    EXPECT_EQ(kolsVLCDecodeUTupleEscBlock_AAC_1u16s(&byte, &offset, values, 2, oneElement), StatusWrongState);
    EXPECT_EQ(kolsVLCDecodeUTupleEscBlock_MP3_1u16s(&byte, &offset, 0, values, 2, oneElement), StatusWrongState);

    // An escaped pair whose code is shorter than its two sign bits has no stream.
    const Codes tooShort = {{15 * 32 + 1 + 15, 1, 1}, {0 * 32 + 0 + 15, 0, 1}};
    // The encoder's table keys a pair as 32 * x + y + 15, the decoder's as 256 * x + y + 128. Both
    // give (15, 1) the one-bit code 1 and (0, 0) the code 0.
    const Codes tooShortDecoding = {{15 * 256 + 1 + 128, 1, 1}, {128, 0, 1}};
    EncodeState shortEncoder;
    DecodeState shortDecoder;
    ASSERT_EQ(kolsVLCEncodeInitAlloc_32s(tooShort.data(), 2, &shortEncoder), StatusOk);
    ASSERT_EQ(kolsVLCDecodeInitAlloc_32s(tooShortDecoding.data(), 2, widths, 1, &shortDecoder), StatusOk);
    // The 20 is looked up as 15, so the encoder and counter meet the one-bit code; the leading 1
    // of 0xFF below leads the decoder to it.
    const int16_t escaped[] = {20, 1};
    bytes[0] = 0xFF;
    offset = 0;
    EXPECT_EQ(kolsVLCEncodeEscBlock_MP3_16s1u(escaped, 2, 4, &byte, &offset, shortEncoder), StatusVlcBadInput);
    EXPECT_EQ(kolsVLCCountEscBits_MP3_16s32s(escaped, 2, 4, &count, shortEncoder), StatusVlcBadInput);
    EXPECT_EQ(kolsVLCDecodeEscBlock_MP3_1u16s(&byte, &offset, 4, values, 2, shortDecoder), StatusVlcBadInput);

    // These are the neighbours of the accepted range, 0 to 31. The states and the offset are
    // valid, so only the number of escape bits can cause the refusal.
    for (const int linbits : {-1, 32}) {
        EXPECT_EQ(kolsVLCEncodeEscBlock_MP3_16s1u(values, 2, linbits, &byte, &offset, mp3States.encoder),
                  StatusBadArgument);
        EXPECT_EQ(kolsVLCCountEscBits_MP3_16s32s(values, 2, linbits, &count, mp3States.encoder), StatusBadArgument);
        EXPECT_EQ(kolsVLCDecodeEscBlock_MP3_1u16s(&byte, &offset, linbits, values, 2, mp3States.signedPairs),
                  StatusBadArgument);
        EXPECT_EQ(kolsVLCDecodeUTupleEscBlock_MP3_1u16s(&byte, &offset, linbits, values, 2, mp3States.magnitudes),
                  StatusBadArgument);
    }
}

}  // namespace
}  // namespace kolac::test
