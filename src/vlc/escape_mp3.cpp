// Big-value pairs with the escape of ISO/IEC 11172-3: a magnitude of 15 in the code stands for 15 plus linbits
// escape bits, and each non-zero value's sign bit follows its own escape bits.
#include "kolac/vlc.h"
#include "vlc/escape_pairs.h"

namespace kolac::vlc {
namespace {

constexpr int EscapeMagnitude = 15;

// linbits escape bits, then the sign: +-(15 + escape), of which the low 16 bits are kept.
KOLAC_INLINE int16_t readEscaped(WordReader& reader, int linbits) {
    const uint32_t bits = reader.read(linbits + 1);
    const uint32_t magnitude = EscapeMagnitude + (bits >> 1);
    reader.refill();
    return static_cast<int16_t>((bits & 1) != 0 ? 0u - magnitude : magnitude);
}

// Each code's value is x * 256 + (y + 128), with the signs of x and y after it as though no escape followed.
template <class Format>
Status decodeSignedPairs(WordReader& reader, const DecodeTable& state, int linbits, int16_t* dst, int nPairs) {
    const Walk<Format> walk(state);
    for (int p = 0; p < nPairs; ++p, dst += 2) {
        const auto leaf = walk(reader.bits());
        if (leaf.used < 0) return StatusVlcBadInput;
        const int32_t value = walk.signedValue(leaf.entry);
        const int x = value >> 8;
        const int y = (value & 0xFF) - 128;
        if (absolute(x) == EscapeMagnitude) {
            // The code's sign bits are in truth the escape bits that come first.
            const int signs = y != 0 ? 2 : 1;
            if (leaf.used < signs) return StatusVlcBadInput;
            reader.skip(leaf.used - signs);
            reader.refill();
            dst[0] = readEscaped(reader, linbits);
            dst[1] = absolute(y) == EscapeMagnitude ? readEscaped(reader, linbits)
                                                    : static_cast<int16_t>(readSigned(reader, absolute(y)));
        } else if (absolute(y) == EscapeMagnitude) {
            reader.skip(leaf.used - 1);
            reader.refill();
            dst[0] = static_cast<int16_t>(x);
            dst[1] = readEscaped(reader, linbits);
        } else {
            reader.skip(leaf.used);
            dst[0] = static_cast<int16_t>(x);
            dst[1] = static_cast<int16_t>(y);
        }
        reader.refill();
    }
    return StatusOk;
}

// The first two magnitudes of each tuple; each then reads its escape and sign, or its sign, or nothing.
template <class Format>
Status decodeTuplePairs(WordReader& reader, const DecodeTable& state, int linbits, int16_t* dst, int nPairs) {
    const Walk<Format> walk(state);
    const TupleLayout layout(state);
    for (int p = 0; p < nPairs; ++p, dst += 2) {
        typename Format::Entry entry;
        if (!takeCode(reader, walk, entry)) return StatusVlcBadInput;
        for (int k = 0; k < 2; ++k) {
            const int magnitude = layout.magnitude(entry, k);
            dst[k] = magnitude == EscapeMagnitude ? readEscaped(reader, linbits)
                                                  : static_cast<int16_t>(readSigned(reader, magnitude));
            reader.refill();
        }
    }
    return StatusOk;
}

// linbits + 1 bits, an escape and a sign, must fit a field of the reader and the writer.
Status checkedLinbits(int linbits) { return inRange(linbits, 0, 31) ? StatusOk : StatusBadArgument; }

// The code of the clamped pair; false for a pair that the table lacks, and for an escaped pair whose code is
// shorter than the sign bits that it must give up to the escapes.
KOLAC_INLINE bool pairCode(const EncodeTable& state, int x, int y, EncodeTable::Code& code) {
    if (!state.lookUp(clampTo(x, EscapeMagnitude) * 32 + clampTo(y, EscapeMagnitude) + EscapeMagnitude, code)) {
        return false;
    }
    const bool escaped = absolute(x) >= EscapeMagnitude || absolute(y) >= EscapeMagnitude;
    return !escaped || code.length >= (x != 0) + (y != 0);
}

// The pair's Huffman code, then for x and for y: the escape if the magnitude is 15 or more, the sign if not 0.
// False for a pair that the table lacks and for an escape that needs more than linbits bits.
KOLAC_INLINE bool writePair(WordWriter& writer, const EncodeTable& state, int x, int y, int linbits) {
    EncodeTable::Code code{};
    if (!pairCode(state, x, y, code)) return false;
    if (absolute(x) < EscapeMagnitude && absolute(y) < EscapeMagnitude) {
        writer.put(code.bits, code.length);
        return true;
    }
    const int signs = (x != 0) + (y != 0);
    const int64_t escapeLimit = int64_t{1} << linbits;
    if (absolute(x) - EscapeMagnitude >= escapeLimit || absolute(y) - EscapeMagnitude >= escapeLimit) {
        return false;
    }
    writer.put(code.bits >> signs, code.length - signs);
    for (const int value : {x, y}) {
        if (absolute(value) >= EscapeMagnitude)
            writer.put(static_cast<uint32_t>(absolute(value) - EscapeMagnitude), linbits);
        if (value != 0) writer.put(value < 0 ? 1 : 0, 1);
    }
    return true;
}

}  // namespace
}  // namespace kolac::vlc

using namespace kolac;
using namespace kolac::vlc;

Status kolsVLCDecodeEscBlock_MP3_1u16s(uint8_t** ppBitStream, int* pOffset, int linbits, int16_t* pDst, int len,
                                       const VlcDecodeState* pState) {
    return decodePairs(ppBitStream, pOffset, pDst, len, pState, false, checkedLinbits(linbits),
                       [&]<class Format>(Format, WordReader& reader, const DecodeTable& state, int nPairs) {
                           return decodeSignedPairs<Format>(reader, state, linbits, pDst, nPairs);
                       });
}

Status kolsVLCDecodeUTupleEscBlock_MP3_1u16s(uint8_t** ppBitStream, int* pOffset, int linbits, int16_t* pDst, int len,
                                             const VlcDecodeUTupleState* pState) {
    return decodePairs(ppBitStream, pOffset, pDst, len, pState, true, checkedLinbits(linbits),
                       [&]<class Format>(Format, WordReader& reader, const DecodeTable& state, int nPairs) {
                           return decodeTuplePairs<Format>(reader, state, linbits, pDst, nPairs);
                       });
}

Status kolsVLCEncodeEscBlock_MP3_16s1u(const int16_t* pSrc, int len, int linbits, uint8_t** ppBitStream, int* pOffset,
                                       const VlcEncodeState* pState) {
    return encodePairs(pSrc, len, ppBitStream, pOffset, pState, checkedLinbits(linbits),
                       [linbits](WordWriter& writer, const EncodeTable& state, int x, int y) {
                           return writePair(writer, state, x, y, linbits);
                       });
}

Status kolsVLCCountEscBits_MP3_16s32s(const int16_t* pSrc, int len, int linbits, int32_t* pCountBits,
                                      const VlcEncodeState* pState) {
    return countPairs(
        pSrc, len, pCountBits, pState, checkedLinbits(linbits), [linbits](const EncodeTable& state, int x, int y) {
            EncodeTable::Code code{};
            if (!pairCode(state, x, y, code)) return -1;
            return code.length + linbits * ((absolute(x) >= EscapeMagnitude) + (absolute(y) >= EscapeMagnitude));
        });
}
