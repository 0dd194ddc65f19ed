// The Layer III tables that the decoder's and the encoder's tools share, beside the generated ones.
#pragma once

#include <cstdint>

#include "kolac/mp3.h"
#include "mp3/tables.h"

namespace kolac::mp3 {

/// The number of a frame's channels.
constexpr int channelCount(const FrameHeader_MP3& header) { return header.mode == 3 ? 1 : 2; }

/// The row of the band tables: MPEG-2 rates 0..2, MPEG-1 rates 3..5.
constexpr int bandRow(const FrameHeader_MP3& header) { return header.id * 3 + header.samplingFreq; }

/// One code table of the encoder: values per dimension, escape width, 2^linbits (0 without escapes), and the
/// codes, of which there are xlen^2 (16 for a count1 table), null for the tables without codes.
struct HuffmanEncodeEntry_MP3 {
    int32_t xlen;
    int32_t linbits;
    int32_t linmax;
    const HuffmanCode* codes;
};

namespace detail {

constexpr HuffmanEncodeEntry_MP3 escaped(const HuffmanCode* codes, int linbits) {
    return {16, linbits, 1 << linbits, codes};
}

}  // namespace detail

/// Indexed by table number 0..31, then 32 for count1 table A and 33 for table B. ISO/IEC 11172-3 Table B.7 gives
/// the escape widths of tables 16..31.
inline constexpr HuffmanEncodeEntry_MP3 HuffmanEncodeTable_MP3[34] = {
    {0, 0, 0, nullptr},
    {2, 0, 0, HuffmanCodes1_MP3},
    {3, 0, 0, HuffmanCodes2_MP3},
    {3, 0, 0, HuffmanCodes3_MP3},
    {0, 0, 0, nullptr},
    {4, 0, 0, HuffmanCodes5_MP3},
    {4, 0, 0, HuffmanCodes6_MP3},
    {6, 0, 0, HuffmanCodes7_MP3},
    {6, 0, 0, HuffmanCodes8_MP3},
    {6, 0, 0, HuffmanCodes9_MP3},
    {8, 0, 0, HuffmanCodes10_MP3},
    {8, 0, 0, HuffmanCodes11_MP3},
    {8, 0, 0, HuffmanCodes12_MP3},
    {16, 0, 0, HuffmanCodes13_MP3},
    {0, 0, 0, nullptr},
    {16, 0, 0, HuffmanCodes15_MP3},
    detail::escaped(HuffmanCodes16_MP3, 1),
    detail::escaped(HuffmanCodes16_MP3, 2),
    detail::escaped(HuffmanCodes16_MP3, 3),
    detail::escaped(HuffmanCodes16_MP3, 4),
    detail::escaped(HuffmanCodes16_MP3, 6),
    detail::escaped(HuffmanCodes16_MP3, 8),
    detail::escaped(HuffmanCodes16_MP3, 10),
    detail::escaped(HuffmanCodes16_MP3, 13),
    detail::escaped(HuffmanCodes24_MP3, 4),
    detail::escaped(HuffmanCodes24_MP3, 5),
    detail::escaped(HuffmanCodes24_MP3, 6),
    detail::escaped(HuffmanCodes24_MP3, 7),
    detail::escaped(HuffmanCodes24_MP3, 8),
    detail::escaped(HuffmanCodes24_MP3, 9),
    detail::escaped(HuffmanCodes24_MP3, 11),
    detail::escaped(HuffmanCodes24_MP3, 13),
    {4, 0, 0, HuffmanCodesQuadA_MP3},
    {4, 0, 0, HuffmanCodesQuadB_MP3},
};
static_assert(HuffmanEncodeTable_MP3[23].linmax == 8192 && HuffmanEncodeTable_MP3[33].codes[0].code == 15);

/// ISO/IEC 11172-3: slen1 and slen2 of scalefac_compress 0..15.
inline constexpr uint8_t SlenTable_MP3[2][16] = {
    {0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4},
    {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3},
};

/// ISO/IEC 11172-3 Table B.6: pretab of the long bands 0..21.
inline constexpr uint8_t PretabTable_MP3[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};

/// The long bands at the start of a mixed block, and the short windows by which Huffman region 0 extends past
/// them, by row.
inline constexpr int16_t MixedBlockPartition_MP3[6][2] = {{6, 0}, {6, 0}, {6, 0}, {8, 0}, {8, 0}, {8, 0}};

/// Writes the nBits (0..31) low bits of `value` at bit *pOffset of *ppBitStream, first bit first: ORed into a byte
/// already begun, the rest of every further byte cleared. Moves the position past them.
void PutBits_MP3(uint8_t** ppBitStream, int* pOffset, uint32_t value, int nBits);

}  // namespace kolac::mp3
