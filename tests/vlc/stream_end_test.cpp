// Every decoder against a decoder that matches codes bit by bit, with the readable memory ending where the
// reading contract lets it end: at the aligned word after the word that holds the first bit left.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "kolac/vlc.h"
#include "support/buffers.h"
#include "vlc/pair_coding.h"

namespace kolac::test {
namespace {

// Grows the code one bit at a time until it is one of the table's.
class BitByBitDecoder {
public:
    explicit BitByBitDecoder(const Codes& codes) {
        for (const VlcCodeEntry& entry : codes) {
            const uint32_t mask = entry.length == 32 ? ~0u : (1u << entry.length) - 1;
            values_[{entry.length, static_cast<uint32_t>(entry.code) & mask}] = entry.value;
        }
    }

    /// The value of the code at `bit`, which moves past it.
    int16_t decode(const std::vector<uint8_t>& bytes, size_t& bit) const {
        uint32_t code = 0;
        for (int length = 1; length <= 32; ++length, ++bit) {
            code = code << 1 | (bytes[bit / 8] >> (7 - bit % 8) & 1);
            if (const auto found = values_.find({length, code}); found != values_.end()) {
                ++bit;
                return static_cast<int16_t>(found->second);
            }
        }
        ADD_FAILURE() << "no code at bit " << bit;
        return 0;
    }

private:
    std::map<std::pair<int, uint32_t>, int32_t> values_;
};

constexpr int StreamCodes = 80;

// `bits` followed by zeros, so that the readable memory ends with the aligned word after the word of the byte
// that holds bit `end`; `residue` (0..3) places that byte within its word.
GuardedBytes endingAt(const BitString& bits, size_t end, size_t residue) {
    const size_t used = (end + 7) / 8;
    const std::vector<uint8_t> head(bits.bytes().begin(), bits.bytes().begin() + static_cast<ptrdiff_t>(used));
    return GuardedBytes(head, end / 8 + 8 - residue - used);
}

struct Table {
    int count, maxLength, valueLimit;
    std::vector<int32_t> widths;
    bool complete;  // else one code is left out, so that some bits begin no code
};

// Short and long codes; look-ahead within 16 bits and beyond; entries of 8, 16 and 32 bits, with values that
// fit above six bits of code length or only above fewer.
const Table Tables[] = {
    {12, 6, 20, {3, 3}, true},        {150, 14, 4000, {10, 4}, true},    {150, 14, 4000, {10, 4}, false},
    {300, 16, 30000, {16}, true},     {200, 24, 300, {12, 12}, true},    {60, 32, 32767, {11, 11, 10}, true},
    {100, 12, 1 << 28, {6, 6}, true}, {100, 12, 1 << 28, {6, 6}, false}, {40, 10, 500, {2, 2, 2, 2, 2}, true},
};

TEST(VlcDecode, AgreesWithABitByBitDecoderWhereverTheStreamEnds) {
    Random random(21);
    for (const Table& t : Tables) {
        Codes codes = randomPrefixCode(random, t.count, t.maxLength, t.valueLimit);
        if (!t.complete) codes.pop_back();
        const BitByBitDecoder reference(codes);
        DecodeState state;
        ASSERT_EQ(kolsVLCDecodeInitAlloc_32s(codes.data(), static_cast<int>(codes.size()), t.widths.data(),
                                             static_cast<int>(t.widths.size()), &state),
                  StatusOk);
        std::set<size_t> endsInWord;
        for (int offset = 0; offset < 8; ++offset) {
            // Mostly the shortest code, as in real streams, with long ones among them.
            const VlcCodeEntry shortest = std::ranges::min(codes, {}, &VlcCodeEntry::length);
            BitString bits;
            bits.put(0x5A, offset);
            for (int c = 0; c < StreamCodes; ++c) {
                const VlcCodeEntry& entry =
                    random.between(0, 2) == 0
                        ? codes[static_cast<size_t>(random.between(0, static_cast<int>(codes.size()) - 1))]
                        : shortest;
                bits.put(static_cast<uint32_t>(entry.code) & (entry.length == 32 ? ~0u : (1u << entry.length) - 1),
                         entry.length);
            }
            size_t end = static_cast<size_t>(offset);
            for (int k = 0; k <= StreamCodes; ++k) {
                std::vector<int16_t> expected;
                size_t bit = static_cast<size_t>(offset);
                size_t lastStart = bit;
                for (int c = 0; c < k; ++c) {
                    lastStart = bit;
                    expected.push_back(reference.decode(bits.bytes(), bit));
                }
                end = bit;
                endsInWord.insert(end % 32);
                for (size_t residue = 0; residue < 4; ++residue) {
                    SCOPED_TRACE(testing::Message() << t.count << " codes, offset " << offset << ", " << k
                                                    << " decoded, residue " << residue);
                    const GuardedBytes stream = endingAt(bits, end, residue);
                    uint8_t* byte = stream.data();
                    int position = offset;
                    std::vector<int16_t> decoded(static_cast<size_t>(k) + 1, 99);
                    ASSERT_EQ(kolsVLCDecodeBlock_1u16s(&byte, &position, decoded.data(), k, state), StatusOk);
                    EXPECT_EQ(std::vector<int16_t>(decoded.begin(), decoded.end() - 1), expected);
                    EXPECT_EQ(decoded.back(), 99);
                    EXPECT_EQ(8 * static_cast<size_t>(byte - stream.data()) + static_cast<size_t>(position), end);
                    if (k == 0) continue;
                    // The last code alone, from where the others left the position.
                    int16_t last = 99;
                    byte = stream.data() + lastStart / 8;
                    position = static_cast<int>(lastStart % 8);
                    ASSERT_EQ(kolsVLCDecodeOne_1u16s(&byte, &position, &last, state), StatusOk);
                    EXPECT_EQ(last, expected.back());
                    EXPECT_EQ(8 * static_cast<size_t>(byte - stream.data()) + static_cast<size_t>(position), end);
                }
            }
        }
        EXPECT_EQ(endsInWord.size(), 32u) << t.count << " codes";
    }
}

// Pairs with and without escapes, and their signs, through the escape decoders of both conventions.
TEST(VlcEscapeDecode, AgreesWithTheBitByBitCodersWhereverTheStreamEnds) {
    const States aacStates(AacBook11, PairLayout::Aac);
    const States mp3States(Mp3Table16, PairLayout::Mp3);
    constexpr int Linbits = 9;
    const Convention conventions[] = {aac(aacStates), mp3(mp3States, Linbits)};
    Random random(22);
    for (int mp3Side = 0; mp3Side < 2; ++mp3Side) {
        const Convention& convention = conventions[mp3Side];
        const int largest = mp3Side != 0 ? 15 + (1 << Linbits) - 1 : 8191;
        for (int offset = 0; offset < 8; ++offset) {
            Pairs pairs;
            for (int c = 0; c < 2 * StreamCodes; ++c) {
                const int kind = random.between(0, 5);
                const int magnitude = kind == 0 ? random.between(14, largest) : kind < 3 ? 0 : random.between(1, 8);
                pairs.push_back(static_cast<int16_t>(random.between(0, 1) != 0 ? -magnitude : magnitude));
            }
            BitString bits;
            bits.put(0x5A, offset);
            for (int k = 0; k <= StreamCodes; ++k) {
                const Pairs head(pairs.begin(), pairs.begin() + 2 * k);
                const BitString coded = mp3Side != 0 ? mp3Reference(Mp3Table16, head, Linbits) : aacReference(head);
                BitString stream = bits;
                for (int i = 0; i < coded.size(); ++i)
                    stream.put(coded.bytes()[static_cast<size_t>(i / 8)] >> (7 - i % 8) & 1, 1);
                const size_t end = static_cast<size_t>(stream.size());
                for (size_t residue = 0; residue < 4; ++residue) {
                    SCOPED_TRACE(testing::Message() << (mp3Side != 0 ? "MP3" : "AAC") << ", offset " << offset << ", "
                                                    << k << " pairs, residue " << residue);
                    const GuardedBytes guarded = endingAt(stream, end, residue);
                    for (const auto& decode : {convention.decodeSigned, convention.decodeTuples}) {
                        uint8_t* byte = guarded.data();
                        int position = offset;
                        Pairs decoded(head.size() + 1, 99);
                        ASSERT_EQ(decode(&byte, &position, decoded.data(), 2 * k + 1), StatusOk);
                        EXPECT_EQ(Pairs(decoded.begin(), decoded.end() - 1), head);
                        EXPECT_EQ(decoded.back(), 99);
                        EXPECT_EQ(8 * static_cast<size_t>(byte - guarded.data()) + static_cast<size_t>(position), end);
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace kolac::test
