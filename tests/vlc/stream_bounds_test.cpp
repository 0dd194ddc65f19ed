/*
 * Runs the eight decoders through one common signature and checks two limits: how far past the end
 * of a stream they read, and what they leave behind when the bits match no code. allDecoders wraps
 * each library call so that the tests can give its length in codes, whatever unit the call itself
 * uses. The first test places the end of readable memory right after the last word that a decoder
 * may touch, once for each address residue. The second removes one code from the tables and feeds
 * its bits to each decoder.
 */
#include <gtest/gtest.h>

#include "kolac/vlc.h"
#include "support/buffers.h"
#include "vlc/pair_coding.h"

namespace kolac::test {
namespace {

using Decode = std::function<Status(uint8_t**, int*, int16_t*, int)>;

// One decoder under test. The flags choose the reference coder that writes its stream, and whether
// the stream ends in an escape.
struct Decoder {
    const char* name;
    Decode decode;
    int codes;     // that one call decodes
    bool escapes;  // whether it reads the escapes of its convention
    bool mp3;
};

// All eight decoders over states from one table of the standards: the plain ones read the signed pairs' values
// whole, first * 256 + (second + 128).
std::vector<Decoder> allDecoders(const States& aacStates, const States& mp3States) {
    // The lambdas below copy these conventions and pointers, but all of them still lead to the
    // caller's states, which must outlive the list.
    const Convention aacCalls = aac(aacStates);
    // The linbits of 4 must agree with those that the test passes to mp3Reference.
    const Convention mp3Calls = mp3(mp3States, 4);
    // The four decoders without escapes use the AAC states, so their streams must come from the
    // AAC table; their mp3 flag is false for that reason.
    const VlcDecodeState* const plain = aacStates.signedPairs;
    const VlcDecodeUTupleState* const tuples = aacStates.magnitudes;
    return {
        {"one",
         [=](uint8_t** byte, int* offset, int16_t* dst, int) {
             return kolsVLCDecodeOne_1u16s(byte, offset, dst, plain);
         },
         1, false, false},
        {"block",
         [=](uint8_t** byte, int* offset, int16_t* dst, int len) {
             return kolsVLCDecodeBlock_1u16s(byte, offset, dst, len, plain);
         },
         9, false, false},
        {"tuple",
         [=](uint8_t** byte, int* offset, int16_t* dst, int) {
             return kolsVLCDecodeUTupleOne_1u16s(byte, offset, dst, tuples);
         },
         1, false, false},
        {"tuple block",
         [=](uint8_t** byte, int* offset, int16_t* dst, int len) {
             // The tuple and pair calls count values, two to a code, while the plain block call
             // above writes one value per code and takes the number of codes.
             return kolsVLCDecodeUTupleBlock_1u16s(byte, offset, dst, 2 * len, tuples);
         },
         9, false, false},
        {"AAC pairs",
         [=](uint8_t** byte, int* offset, int16_t* dst, int len) {
             return aacCalls.decodeSigned(byte, offset, dst, 2 * len);
         },
         9, true, false},
        {"AAC tuples",
         [=](uint8_t** byte, int* offset, int16_t* dst, int len) {
             return aacCalls.decodeTuples(byte, offset, dst, 2 * len);
         },
         9, true, false},
        {"MP3 pairs",
         [=](uint8_t** byte, int* offset, int16_t* dst, int len) {
             return mp3Calls.decodeSigned(byte, offset, dst, 2 * len);
         },
         9, true, true},
        {"MP3 tuples",
         [=](uint8_t** byte, int* offset, int16_t* dst, int len) {
             return mp3Calls.decodeTuples(byte, offset, dst, 2 * len);
         },
         9, true, true},
    };
}

TEST(VlcDecoders, ReadNoFurtherThanTheWordAfterTheirEnd) {
    const States aacStates(AacBook11, PairLayout::Aac);
    const States mp3States(Mp3Table16, PairLayout::Mp3);
    Random random(9);
    for (const Decoder& decoder : allDecoders(aacStates, mp3States)) {
        const int codes = decoder.codes;
        for (int offset = 0; offset < 8; ++offset) {
            // Escapes where the convention has them, so that the stream ends in one.
            Pairs pairs;
            for (int c = 0; c < codes; ++c) {
                pairs.push_back(static_cast<int16_t>(random.between(-14, 14)));
                // Only the very last value is an escape: 24 leaves 9 for the four linbits, and 200
                // is past the AAC limit of 16. The others stay within 14, below the escape entry
                // of either table, so decoders without escapes can read their streams too.
                pairs.push_back(static_cast<int16_t>(c + 1 == codes && decoder.escapes ? (decoder.mp3 ? 24 : 200)
                                                                                       : random.between(-14, 14)));
            }
            BitString bits;
            bits.put(0, offset);
            // The reference coder starts at bit 0, so its stream is copied bit by bit behind the
            // leading zeros to begin at the offset.
            const BitString coded = decoder.mp3 ? mp3Reference(Mp3Table16, pairs, 4) : aacReference(pairs);
            for (int i = 0; i < coded.size(); ++i)
                bits.put(coded.bytes()[static_cast<size_t>(i / 8)] >> (7 - i % 8) & 1, 1);
            const size_t end = static_cast<size_t>(bits.size()) / 8;  // the byte of the first bit left
            // The stream ends where the aligned word after the word of `end` ends, at each address residue.
            for (size_t total = end + 5; total <= end + 8; ++total) {
                SCOPED_TRACE(testing::Message() << decoder.name << ", offset " << offset << ", " << total << " bytes");
                const GuardedBytes stream(bits.bytes(), total - bits.bytes().size());
                uint8_t* byte = stream.data();
                int position = offset;
                Pairs decoded(pairs.size());
                ASSERT_EQ(decoder.decode(&byte, &position, decoded.data(), codes), StatusOk);
                // The plain decoders store a pair as one number, (3, -2) as 3 * 256 + 126 = 894,
                // which cannot be compared with the pairs. For decoders without escapes the status
                // and the final position are checked.
                if (decoder.escapes) {
                    EXPECT_EQ(decoded, pairs);
                }
                EXPECT_EQ(8 * static_cast<size_t>(byte - stream.data()) + static_cast<size_t>(position),
                          static_cast<size_t>(bits.size()));
            }
        }
    }
}

TEST(VlcDecoders, RefuseBitsThatBeginNoCode) {
    // Without the code of (14, 14) and its signs its bits begin nothing.
    std::vector<StandardCode> aacCodes(std::begin(AacBook11), std::end(AacBook11));
    std::vector<StandardCode> mp3Codes(std::begin(Mp3Table16), std::end(Mp3Table16));
    // No other code begins with the removed one or is the beginning of it, so its bits now lead to
    // an empty place in the table.
    std::erase_if(aacCodes, [](const StandardCode& code) { return code.x == 14 && code.y == 14; });
    std::erase_if(mp3Codes, [](const StandardCode& code) { return code.x == 14 && code.y == 14; });
    const States aacStates(aacCodes, PairLayout::Aac);
    const States mp3States(mp3Codes, PairLayout::Mp3);
    for (const Decoder& decoder : allDecoders(aacStates, mp3States)) {
        // Looked up in the full table, since the states were built without it.
        const StandardCode& missing = decoder.mp3 ? pairCode(Mp3Table16, 14, 14) : pairCode(AacBook11, 14, 14);
        BitString bits;
        // Three bits precede the code to give a start inside a byte, and the zeros behind it leave
        // enough stream for the decoders' look-ahead.
        bits.put(0, 3).put(missing.code, missing.length).put(0, 64);
        const ExactBuffer<> stream(bits.bytes(), 2);
        uint8_t* byte = stream.data();
        int offset = 3;
        Pairs decoded(4, 99);
        EXPECT_EQ(decoder.decode(&byte, &offset, decoded.data(), 2), StatusVlcBadInput) << decoder.name;
        // A refused first code must leave both parts of the position as they were, the byte
        // pointer as well as the bit offset.
        EXPECT_EQ(byte, stream.data());
        EXPECT_EQ(offset, 3);
    }
}

}  // namespace
}  // namespace kolac::test
