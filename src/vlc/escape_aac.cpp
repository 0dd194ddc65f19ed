// Pairs with the escape of ISO/IEC 13818-7 code book 11: a magnitude of 16 in the code stands for 16..8191, whose
// true value follows the pair's code and sign bits as N - 4 ones, a zero and the N low bits (N = floor(log2 m)).
#include <bit>

#include "kolac/vlc.h"
#include "vector/table_math.h"
#include "vlc/escape_pairs.h"

namespace kolac::vlc {
namespace {

constexpr int EscapeMagnitude = 16;
constexpr int LargestMagnitude = 8191;
constexpr int EscapePeekBits = 21;

// N for the next 9 stream bits: 4 plus their leading ones. Nine ones (13) begin no escape.
constexpr auto EscapeLengthTable_AAC = makeTable<uint8_t, 512>([](int bits) {
    int ones = 0;
    while (ones < 9 && ((bits >> (8 - ones)) & 1) != 0) ++ones;
    return 4 + ones;
});
static_assert(EscapeLengthTable_AAC[0] == 4 && EscapeLengthTable_AAC[0x1FE] == 12 &&
              EscapeLengthTable_AAC[0x1FF] == 13);

// Replaces a coded value of +-16 by the escape that follows; false for nine ones.
KOLAC_INLINE bool readEscape(WordReader& reader, int coded, int16_t& value) {
    if (coded != EscapeMagnitude && coded != -EscapeMagnitude) {
        value = static_cast<int16_t>(coded);
        return true;
    }
    const uint32_t bits = reader.peek(EscapePeekBits);
    const int n = EscapeLengthTable_AAC[bits >> (EscapePeekBits - 9)];
    if (n > 12) return false;
    const int length = 2 * n - 3;
    const int magnitude = (1 << n) | static_cast<int>((bits >> (EscapePeekBits - length)) & BitMaskTable[n]);
    reader.skip(length);
    reader.refill();
    value = static_cast<int16_t>(coded < 0 ? -magnitude : magnitude);
    return true;
}

// Each code's value is first * 256 + (second + 128), its sign bits included in the code.
template <class Format>
Status decodeSignedPairs(WordReader& reader, const DecodeTable& state, int16_t* dst, int nPairs) {
    const Walk<Format> walk(state);
    for (int p = 0; p < nPairs; ++p, dst += 2) {
        typename Format::Entry entry;
        if (!takeCode(reader, walk, entry)) return StatusVlcBadInput;
        const int32_t value = walk.signedValue(entry);
        if (!readEscape(reader, value >> 8, dst[0]) || !readEscape(reader, (value & 0xFF) - 128, dst[1])) {
            return StatusVlcBadInput;
        }
    }
    return StatusOk;
}

// The first two magnitudes of each tuple, then their sign bits, then their escapes.
template <class Format>
Status decodeTuplePairs(WordReader& reader, const DecodeTable& state, int16_t* dst, int nPairs) {
    const Walk<Format> walk(state);
    const TupleLayout layout(state);
    for (int p = 0; p < nPairs; ++p, dst += 2) {
        typename Format::Entry entry;
        if (!takeCode(reader, walk, entry)) return StatusVlcBadInput;
        const int pair[2] = {readSigned(reader, layout.magnitude(entry, 0)),
                             readSigned(reader, layout.magnitude(entry, 1))};
        if (!readEscape(reader, pair[0], dst[0]) || !readEscape(reader, pair[1], dst[1])) return StatusVlcBadInput;
    }
    return StatusOk;
}

// EscapeSequence_AAC of a magnitude of 16..8191: N - 4 ones, a zero and the N low bits; and its length.
KOLAC_INLINE EncodeTable::Code escapeSequence(int magnitude) {
    const int n = std::bit_width(static_cast<unsigned>(magnitude | EscapeMagnitude)) - 1;
    return {(BitMaskTable[n - 4] << (n + 1)) | (static_cast<uint32_t>(magnitude) & BitMaskTable[n]), 2 * n - 3};
}

// The code of the clamped pair; false for a magnitude above 8191 or a pair that the table lacks.
KOLAC_INLINE bool pairCode(const EncodeTable& state, int x, int y, EncodeTable::Code& code) {
    if (absolute(x) > LargestMagnitude || absolute(y) > LargestMagnitude) return false;
    return state.lookUp(clampTo(x, EscapeMagnitude) * 64 + clampTo(y, EscapeMagnitude) + EscapeMagnitude, code);
}

}  // namespace
}  // namespace kolac::vlc

using namespace kolac;
using namespace kolac::vlc;

Status kolsVLCDecodeEscBlock_AAC_1u16s(uint8_t** ppBitStream, int* pOffset, int16_t* pDst, int len,
                                       const VlcDecodeState* pState) {
    return decodePairs(ppBitStream, pOffset, pDst, len, pState, false, StatusOk,
                       [&]<class Format>(Format, WordReader& reader, const DecodeTable& state, int nPairs) {
                           return decodeSignedPairs<Format>(reader, state, pDst, nPairs);
                       });
}

Status kolsVLCDecodeUTupleEscBlock_AAC_1u16s(uint8_t** ppBitStream, int* pOffset, int16_t* pDst, int len,
                                             const VlcDecodeUTupleState* pState) {
    return decodePairs(ppBitStream, pOffset, pDst, len, pState, true, StatusOk,
                       [&]<class Format>(Format, WordReader& reader, const DecodeTable& state, int nPairs) {
                           return decodeTuplePairs<Format>(reader, state, pDst, nPairs);
                       });
}

Status kolsVLCEncodeEscBlock_AAC_16s1u(const int16_t* pSrc, int len, uint8_t** ppBitStream, int* pOffset,
                                       const VlcEncodeState* pState) {
    return encodePairs(pSrc, len, ppBitStream, pOffset, pState, StatusOk,
                       [](WordWriter& writer, const EncodeTable& state, int x, int y) {
                           EncodeTable::Code code{};
                           if (!pairCode(state, x, y, code)) return false;
                           writer.put(code.bits, code.length);
                           for (const int value : {x, y}) {
                               if (absolute(value) < EscapeMagnitude) continue;
                               const EncodeTable::Code escape = escapeSequence(absolute(value));
                               writer.put(escape.bits, escape.length);
                           }
                           return true;
                       });
}

Status kolsVLCCountEscBits_AAC_16s32s(const int16_t* pSrc, int len, int32_t* pCountBits, const VlcEncodeState* pState) {
    return countPairs(pSrc, len, pCountBits, pState, StatusOk, [](const EncodeTable& state, int x, int y) {
        EncodeTable::Code code{};
        if (!pairCode(state, x, y, code)) return -1;
        int bits = code.length;
        for (const int value : {x, y}) {
            if (absolute(value) >= EscapeMagnitude) bits += escapeSequence(absolute(value)).length;
        }
        return bits;
    });
}
