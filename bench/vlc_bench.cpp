// Variable-length coding on the pairs of ISO/IEC 13818-7 code book 11 with music-like statistics (small
// magnitudes far more often than large ones), against a decoder that walks a binary tree bit by bit; and the
// vector quantizer's pre-selection.
#include <array>

#include "kolac/vlc.h"
#include "support/harness.h"
#include "support/signals.h"
#include "vlc/codes.h"

namespace kolac::bench {
namespace {

constexpr int Codes = 1024;

// The codes, a fixed sequence of values and its coded bytes. The generator has a constant seed, so
// the decoders and the encoder work on the same data in each run.
struct Stream {
    test::Codes codes = test::signedPairDecodeCodes(test::AacBook11);
    std::vector<int16_t> values;
    std::vector<uint8_t> bytes;

    Stream() {
        test::Random random(17);
        for (int i = 0; i < Codes; ++i) {
            int x = 0;
            int y = 0;
            while (x < 15 && random.between(0, 2) != 0) ++x;  // about geometric
            while (y < 15 && random.between(0, 2) != 0) ++y;
            if (random.between(0, 1) != 0) x = -x;
            if (random.between(0, 1) != 0) y = -y;
            // Packs a pair into one number: x = 3 and y = -2 give 768 - 2 + 128 = 894. With y
            // between -15 and 15 the 128 keeps the low part within 113 to 143, so a negative y
            // does not borrow from x.
            values.push_back(static_cast<int16_t>(x * 256 + y + 128));
        }
        test::BitString bits;
        test::putCodes(bits, codes, values);
        // Zeros after the last code, so that a decoder reading ahead in whole words stays inside
        // the buffer.
        bits.put(0, 64);
        bytes = bits.bytes();
    }
};

const Stream& stream() {
    static const Stream shared;
    return shared;
}

// Times the library's block decoder with the given table widths. The two registrations below spend
// 14 bits in all, once split as 10 and 4 and once in a single stage.
void decodeByTable(benchmark::State& state, std::vector<int32_t> widths) {
    const Stream& data = stream();
    VlcDecodeState* decoder = nullptr;
    if (kolsVLCDecodeInitAlloc_32s(data.codes.data(), static_cast<int>(data.codes.size()), widths.data(),
                                   static_cast<int>(widths.size()), &decoder) != StatusOk) {
        state.SkipWithError("no state");
        return;
    }
    Aligned<uint8_t> bytes(data.bytes);
    Aligned<int16_t> dst(Codes);
    repeat(state, [&] {
        // The decoder moves both along as it reads, so each iteration starts again from the first
        // bit.
        uint8_t* byte = bytes.data();
        int offset = 0;
        kolsVLCDecodeBlock_1u16s(&byte, &offset, dst.data(), Codes, decoder);
    });
    // An item is one coded pair, which makes the table and tree decoders comparable per code.
    state.SetItemsProcessed(state.iterations() * Codes);
    kolsVLCDecodeFree_32s(decoder);
}

// The plainest decoder: one node of a binary tree per bit.
void decodeByTree(benchmark::State& state) {
    const Stream& data = stream();
    // Children are indices into the tree, with -1 for none. Indices stay valid when the vector
    // grows, which pointers would not.
    struct Node {
        int32_t child[2] = {-1, -1};
        int16_t value = 0;
    };
    std::vector<Node> tree(1);
    for (const VlcCodeEntry& entry : data.codes) {
        size_t node = 0;
        // The code's highest bit comes first in the stream, so it picks the branch at the root.
        for (int bit = entry.length - 1; bit >= 0; --bit) {
            const size_t side = (static_cast<uint32_t>(entry.code) >> bit) & 1;
            if (tree[node].child[side] < 0) {
                // The new node's index is the size before it is appended, so this line must
                // precede the append.
                tree[node].child[side] = static_cast<int32_t>(tree.size());
                tree.emplace_back();
            }
            node = static_cast<size_t>(tree[node].child[side]);
        }
        tree[node].value = static_cast<int16_t>(entry.value);
    }
    Aligned<uint8_t> bytes(data.bytes);
    Aligned<int16_t> dst(Codes);
    repeat(state, [&] {
        const uint8_t* const stream = bytes.data();
        size_t bit = 0;
        for (int i = 0; i < Codes; ++i) {
            size_t node = 0;
            // A node without child 0 counts as a leaf. That is enough as long as inner nodes have
            // both children, as in a complete prefix code.
            while (tree[node].child[0] >= 0) {
                // Bits are taken from the top of a byte down: bit 10 is in byte 1, shifted by 5.
                node = static_cast<size_t>(tree[node].child[(stream[bit / 8] >> (7 - bit % 8)) & 1]);
                ++bit;
            }
            dst.data()[i] = tree[node].value;
        }
    });
    state.SetItemsProcessed(state.iterations() * Codes);
}

void encode(benchmark::State& state) {
    const Stream& data = stream();
    VlcEncodeState* encoder = nullptr;
    if (kolsVLCEncodeInitAlloc_32s(data.codes.data(), static_cast<int>(data.codes.size()), &encoder) != StatusOk) {
        state.SkipWithError("no state");
        return;
    }
    Aligned<int16_t> src(data.values);
    // The output is the same codes again, so the stream's own size is enough, with 8 bytes to
    // spare for wide writes.
    Aligned<uint8_t> bytes(data.bytes.size() + 8);
    repeat(state, [&] {
        uint8_t* byte = bytes.data();
        int offset = 0;
        kolsVLCEncodeBlock_16s1u(src.data(), Codes, &byte, &offset, encoder);
    });
    state.SetItemsProcessed(state.iterations() * Codes);
    kolsVLCEncodeFree_32s(encoder);
}

// 256 code vectors of 16, four divisions of 16, eight candidates each.
void preselect(benchmark::State& state) {
    constexpr int Step = 16;
    constexpr int Height = 256;
    constexpr int Divisions = 4;
    constexpr int Candidates = 8;
    // All 256 code vectors lie one after another, 4096 floats in all.
    const std::vector<float> vectors = test::noise(Step * Height, 1, 41);
    VqCodeBookState_32f* book = nullptr;
    if (kolsVQCodeBookInitAlloc_32f(vectors.data(), &book, Step, Height) != StatusOk) {
        state.SkipWithError("no state");
        return;
    }
    const std::vector<float> src = test::noise(Step * Divisions, 1, 42);
    const std::vector<float> weights(Step * Divisions, 1.0f);
    const std::array<int, Divisions> lengths = {Step, Step, Step, Step};
    const std::array<int, Divisions> polarity = {1, 1, 0, 1};
    // Eight entries for each of the four divisions, 32 in all; sign has the same shape.
    std::array<int, Divisions * Candidates> index{};
    std::array<int, Divisions * Candidates> sign{};
    // No item count is set, so the reported time is that of one selection over all four divisions.
    repeat(state, [&] {
        kolsVQPreliminarySelect_32f(src.data(), weights.data(), Divisions, lengths.data(), index.data(), sign.data(),
                                    Candidates, polarity.data(), book);
    });
    kolsVQCodeBookFree_32f(book);
}

const Timed timings[] = {
    {"vlc/decode/kolac",
     [](benchmark::State& state) {
         decodeByTable(state, {10, 4});
     }},
    {"vlc/decode/kolac one stage", [](benchmark::State& state) { decodeByTable(state, {14}); }},
    {"vlc/decode/tree walk", decodeByTree},
    {"vlc/encode/kolac", encode},
    {"vq/preselect/kolac", preselect},
};

// A target of 0.25 asks the table decoder to be four times as fast as the walk.
const Ratio ratios[] = {
    Ratio({"VLC block decode", "bit-by-bit tree walk", "vlc/decode/kolac", {"vlc/decode/tree walk"}, 0.25}),
};

}  // namespace
}  // namespace kolac::bench
