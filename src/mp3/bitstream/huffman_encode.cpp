// The Huffman part of one granule and channel: big values in pairs with the tables of the three regions, the
// count1 quadruples, then stuffing bits of 1 up to the reserved size.
#include <algorithm>

#include "frame/checks.h"
#include "frame/placement.h"
#include "mp3/codes.h"
#include "vector/fixed_point.h"

namespace kolac::mp3 {
namespace {

struct Regions {
    int end[3];
};

Regions regionsOf(const SideInfo_MP3& si, int row, int bigValueLines) {
    if (si.window_switching_flag != 0 && si.block_type != 0) {
        return {{std::min(36, bigValueLines), bigValueLines, bigValueLines}};
    }
    const int16_t* table = SfbTableLong_MP3[row];
    const int end0 = std::min<int>(table[si.region0_count + 1], bigValueLines);
    const int end1 = std::min<int>(table[si.region0_count + si.region1_count + 2], bigValueLines);
    return {{end0, std::max(end0, end1), bigValueLines}};
}

// Whether every value of a region can be coded with table t (tables 0, 4 and 14 code only zeros).
bool fits(const int32_t* values, int len, int t) {
    const HuffmanEncodeEntry_MP3& entry = HuffmanEncodeTable_MP3[t];
    uint32_t limit = 0;
    if (entry.xlen != 0) limit = entry.linbits == 0 ? entry.xlen - 1 : 15 + (entry.linmax - 1);
    return std::all_of(values, values + len, [limit](int32_t v) { return magnitude(v) <= limit; });
}

// A code followed by up to two sign bits, in one write.
int encodePlainPair(uint8_t** stream, int* offset, const HuffmanEncodeEntry_MP3& entry, int32_t x, int32_t y) {
    const uint32_t ax = magnitude(x), ay = magnitude(y);
    const HuffmanCode code = entry.codes[ax * static_cast<uint32_t>(entry.xlen) + ay];
    uint32_t word = code.code;
    int length = code.length;
    for (const int32_t v : {x, y}) {
        if (v == 0) continue;
        word = (word << 1) | (v < 0 ? 1 : 0);
        ++length;
    }
    PutBits_MP3(stream, offset, word, length);
    return length;
}

// The code of the pair with magnitudes capped at 15, then escape and sign bits in one write.
int encodeEscapedPair(uint8_t** stream, int* offset, const HuffmanEncodeEntry_MP3& entry, int32_t x, int32_t y) {
    const uint32_t ax = magnitude(x), ay = magnitude(y);
    const HuffmanCode code = entry.codes[16 * std::min(ax, 15u) + std::min(ay, 15u)];
    PutBits_MP3(stream, offset, code.code, code.length);
    uint32_t tail = 0;
    int length = 0;
    for (const int32_t v : {x, y}) {
        const uint32_t a = magnitude(v);
        if (a >= 15) {
            tail = (tail << entry.linbits) | (a - 15);
            length += entry.linbits;
        }
        if (a != 0) {
            tail = (tail << 1) | (v < 0 ? 1 : 0);
            ++length;
        }
    }
    PutBits_MP3(stream, offset, tail, length);
    return code.length + length;
}

int HuffmanEncodePairs_MP3(uint8_t** stream, int* offset, const int32_t* values, int len, int t) {
    const HuffmanEncodeEntry_MP3& entry = HuffmanEncodeTable_MP3[t];
    if (entry.codes == nullptr || len < 1) return 0;
    const auto encode = entry.linbits == 0 ? encodePlainPair : encodeEscapedPair;
    int bits = 0;
    for (int i = 0; i < len; i += 2) bits += encode(stream, offset, entry, values[i], values[i + 1]);
    return bits;
}

int HuffmanEncodeQuads_MP3(uint8_t** stream, int* offset, const int32_t* values, int count1Len, int select) {
    const HuffmanCode* codes = HuffmanEncodeTable_MP3[32 + select].codes;
    int bits = 0;
    for (int i = 0; i < count1Len; i += 4) {
        uint32_t index = 0, signs = 0;
        int nSigns = 0;
        for (int j = 0; j < 4; ++j) {
            const int32_t v = values[i + j];
            index = 2 * index + (v != 0 ? 1 : 0);
            if (v == 0) continue;
            signs = (signs << 1) | (v < 0 ? 1 : 0);
            ++nSigns;
        }
        const HuffmanCode code = codes[index];
        PutBits_MP3(stream, offset, (uint32_t{code.code} << nSigns) | signs, code.length + nSigns);
        bits += code.length + nSigns;
    }
    return bits;
}

void PutStuffingBits_MP3(uint8_t** stream, int* offset, int n) {
    if (n <= 0) return;
    const int k = std::min(n, 8 - *offset);
    PutBits_MP3(stream, offset, (1u << k) - 1, k);
    const int whole = (n - k) / 8, rest = (n - k) % 8;
    std::fill_n(*stream, whole, uint8_t{0xFF});
    *stream += whole;
    if (rest != 0) {
        **stream = static_cast<uint8_t>(0xFF00 >> rest);
        *offset = rest;
    }
}

}  // namespace
}  // namespace kolac::mp3

using namespace kolac;
using namespace kolac::mp3;

Status kolsHuffmanEncode_MP3_32s1u(const int32_t* pSrcIx, uint8_t** ppBitStream, int* pOffset,
                                   const FrameHeader_MP3* pFH, const SideInfo_MP3* pSI, int count1Len, int hufSize) {
    if (anyNull(pSrcIx, ppBitStream, pOffset, pFH, pSI) || *ppBitStream == nullptr) return StatusNullPointer;
    if (static_cast<uint32_t>(*pOffset) > 7) return StatusBadArgument;
    const SideInfo_MP3& si = *pSI;
    // Sums, doublings and roundings of the caller's numbers are checked in 64 bits, where none can wrap.
    if (!inRange(2 * int64_t{si.big_values}, 0, 576) || si.region0_count < 0 || si.region1_count < 0 ||
        int64_t{si.region0_count} + si.region1_count >= 21 || static_cast<uint32_t>(si.count1table_select) > 1) {
        return StatusMp3BadSideInfo;
    }
    if (pFH->id != 1 || pFH->layer != 1 || static_cast<uint32_t>(pFH->samplingFreq) > 2) {
        return StatusMp3BadFrameHeader;
    }
    const int bigValueLines = 2 * si.big_values;
    const int64_t roundedQuadLines = roundUp(std::max<int64_t>(count1Len, 0), 4);
    if (bigValueLines + roundedQuadLines > 576) return StatusBadArgument;
    const auto quadLines = static_cast<int>(roundedQuadLines);

    // Every value must fit its table before a bit is written; the regions after a bad table are never reached.
    const Regions regions = regionsOf(si, 3 + pFH->samplingFreq, bigValueLines);
    for (int i = 0, first = 0; i < 3; first = regions.end[i++]) {
        if (static_cast<uint32_t>(si.table_select[i]) > 31) break;
        if (!fits(pSrcIx + first, regions.end[i] - first, si.table_select[i])) return StatusCodedDataOutOfRange;
    }
    const int32_t* quads = pSrcIx + bigValueLines;
    if (std::any_of(quads, quads + quadLines, [](int32_t v) { return magnitude(v) > 1; })) {
        return StatusCodedDataOutOfRange;
    }

    int bits = 0;
    for (int i = 0, first = 0; i < 3; first = regions.end[i++]) {
        if (static_cast<uint32_t>(si.table_select[i]) > 31) return StatusMp3BadSideInfo;
        bits +=
            HuffmanEncodePairs_MP3(ppBitStream, pOffset, pSrcIx + first, regions.end[i] - first, si.table_select[i]);
    }
    bits += HuffmanEncodeQuads_MP3(ppBitStream, pOffset, quads, quadLines, si.count1table_select);
    // A hufSize far below the bits written must not wrap into a long run of stuffing.
    PutStuffingBits_MP3(ppBitStream, pOffset, static_cast<int>(std::max<int64_t>(int64_t{hufSize} - bits, 0)));
    return StatusOk;
}
