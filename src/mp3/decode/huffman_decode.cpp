// Huffman decoding of one granule and channel: the big-value pairs, then the count1 quadruples.
#include <algorithm>
#include <array>

#include "frame/bit_stream.h"
#include "frame/checks.h"
#include "mp3/codes.h"
#include "mp3/decode/huffman_tables.h"
#include "vector/fill.h"
#include "vector/lanes.h"
#include "vector/table_math.h"

namespace kolac::mp3 {
namespace {

// Reads the Huffman part of a granule. Each look at the stream loads the four bytes from the current one, and
// happens only while the position is not past the part's end: so no load reaches more than four bytes beyond it.
class PartReader {
public:
    PartReader(const uint8_t* byte, int offset, int nBits)
        : origin_(byte), bit_(static_cast<size_t>(offset)), end_(bit_ + static_cast<size_t>(nBits)) {}

    /// 25 bits or more of the stream from bit 31 down.
    uint32_t window() const { return loadBigEndian32(origin_ + bit_ / 8) << (bit_ % 8); }

    /// Whether the eight bytes from the current one end within four bytes of the part's last.
    bool hasWideWindow() const { return bit_ / 8 + 7 <= end_ / 8 + 3; }

    /// 57 bits or more of the stream from bit 63 down; only where hasWideWindow().
    uint64_t wideWindow() const {
        const uint8_t* const byte = origin_ + bit_ / 8;
        return (uint64_t{loadBigEndian32(byte)} << 32 | loadBigEndian32(byte + 4)) << (bit_ % 8);
    }
    void skip(int nBits) { bit_ += static_cast<size_t>(nBits); }
    bool isPastEnd() const { return bit_ > end_; }
    /// The bits left, negative past the end.
    int64_t remaining() const { return static_cast<int64_t>(end_) - static_cast<int64_t>(bit_); }
    size_t bit() const { return bit_; }
    void moveTo(size_t bit) { bit_ = bit; }
    const uint8_t* origin() const { return origin_; }

private:
    const uint8_t* origin_;
    size_t bit_;
    size_t end_;
};

// One value with its escape and sign bits, read from the top of `window`, which it moves on. Whether a sign bit
// follows is data: it is taken without a branch.
template <class Window>
KOLAC_INLINE int32_t finishValue(int magnitude, int linbits, Window& window, int& used) {
    constexpr int Top = 8 * sizeof(Window) - 1;
    if (linbits != 0 && magnitude == 15) {
        magnitude += static_cast<int>(window >> (Top + 1 - linbits));
        window <<= linbits;
        used += linbits;
    }
    const int present = magnitude != 0 ? 1 : 0;
    const int negative = static_cast<int>(window >> Top) & present;
    window <<= present;
    used += present;
    return (magnitude ^ -negative) + negative;
}

// The entry of the code at the top of `window`, through its subtable where the root entry is a node.
template <class Table, class Window>
KOLAC_INLINE PairEntry lookUp(Window window) {
    constexpr int Bits = 8 * sizeof(Window);
    const PairEntry entry = Table::Entries[static_cast<size_t>(window >> (Bits - Table::Root))];
    if (!entry.isNode()) return entry;
    const Window below = window << Table::Root;
    return Table::Entries[entry.subtable() + static_cast<int>(below >> (Bits - entry.length()))];
}

// Decodes `pairs` pairs with table `Number`, which has no escapes; false when they run past the end of the part.
template <int Number>
bool decodePlainPairs(PartReader& reader, int32_t* dst, int pairs) {
    // No escapes: at most 19 bits of code and two sign bits, so a window holds one pair and a wide window two.
    // The position stays in a register until the last pair.
    PartReader local = reader;
    const auto decodeOne = [&local](auto window, int32_t* pair) {
        const PairEntry entry = lookUp<PairTable<Number>>(window);
        int used = entry.length();
        window <<= used;
        pair[0] = finishValue(entry.x(), 0, window, used);
        pair[1] = finishValue(entry.y(), 0, window, used);
        local.skip(used);
        return window;
    };
    int i = 0;
    bool inside = true;
    for (; i + 2 <= pairs && local.hasWideWindow(); i += 2) {
        const uint64_t rest = decodeOne(local.wideWindow(), dst + 2 * i);
        if (local.isPastEnd()) {
            inside = false;
            break;
        }
        decodeOne(rest, dst + 2 * i + 2);
        if (local.isPastEnd()) {
            inside = false;
            break;
        }
    }
    for (; i < pairs && inside; ++i) {
        decodeOne(local.window(), dst + 2 * i);
        inside = !local.isPastEnd();
    }
    reader = local;
    return inside;
}

// Decodes `pairs` pairs with table `Number`; false when they run past the end of the part. Tables 16 and up all
// have escapes.
template <int Number>
bool decodePairs(PartReader& reader, int32_t* dst, int pairs, int linbits) {
    using Table = PairTable<Number>;
    if constexpr (Number < 16) return decodePlainPairs<Number>(reader, dst, pairs);
    PartReader local = reader;  // in a register until the last pair
    const auto decodeOne = [&local, linbits](int32_t* pair) {
        if (local.hasWideWindow()) {
            // Code, escape and sign bits take at most 45 bits: all within the wide window.
            uint64_t wide = local.wideWindow();
            const PairEntry entry = lookUp<Table>(wide);
            int used = entry.length();
            wide <<= used;
            pair[0] = finishValue(entry.x(), linbits, wide, used);
            pair[1] = finishValue(entry.y(), linbits, wide, used);
            local.skip(used);
            return !local.isPastEnd();
        }
        // Near the end of the part: one window for the code, one for each value.
        const PairEntry entry = lookUp<Table>(local.window());
        local.skip(entry.length());
        if (local.isPastEnd()) return false;
        for (int k = 0; k < 2; ++k) {
            uint32_t window = local.window();
            int used = 0;
            pair[k] = finishValue(k == 0 ? entry.x() : entry.y(), linbits, window, used);
            local.skip(used);
            if (local.isPastEnd()) return false;
        }
        return true;
    };
    bool inside = true;
    for (int i = 0; i < pairs && inside; ++i) inside = decodeOne(dst + 2 * i);
    reader = local;
    return inside;
}

using PairDecoder = bool (*)(PartReader&, int32_t*, int, int);

// By table number; null for the tables without codes.
constexpr PairDecoder PairDecoders[32] = {
    nullptr,         decodePairs<1>,  decodePairs<2>,  decodePairs<3>,  nullptr,         decodePairs<5>,
    decodePairs<6>,  decodePairs<7>,  decodePairs<8>,  decodePairs<9>,  decodePairs<10>, decodePairs<11>,
    decodePairs<12>, decodePairs<13>, nullptr,         decodePairs<15>, decodePairs<16>, decodePairs<16>,
    decodePairs<16>, decodePairs<16>, decodePairs<16>, decodePairs<16>, decodePairs<16>, decodePairs<16>,
    decodePairs<24>, decodePairs<24>, decodePairs<24>, decodePairs<24>, decodePairs<24>, decodePairs<24>,
    decodePairs<24>, decodePairs<24>,
};

// The four values of a quadruple, by its magnitudes' index 8v + 4w + 2x + y and the four bits that follow its code:
// each value that is not 0 takes the next of them as its sign, v first. Then the number of sign bits it took.
constexpr auto SignedQuads = [] {
    std::array<std::array<int32_t, 4>, 256> table{};
    for (int magnitudes = 0; magnitudes < 16; ++magnitudes) {
        for (int signs = 0; signs < 16; ++signs) {
            int next = 3;  // the bit that the next value that is not 0 takes, counted from the lowest
            for (int k = 0; k < 4; ++k) {
                const int magnitude = magnitudes >> (3 - k) & 1;
                const bool negative = magnitude != 0 && (signs >> next & 1) != 0;
                next -= magnitude;
                table[static_cast<size_t>(16 * magnitudes + signs)][static_cast<size_t>(k)] = negative ? -1 : magnitude;
            }
        }
    }
    return table;
}();
static_assert(SignedQuads[16 * 0b1011 + 0b0100][0] == 1 && SignedQuads[16 * 0b1011 + 0b0100][2] == -1 &&
              SignedQuads[16 * 0b1011 + 0b0100][3] == 1);
constexpr auto QuadSignBits =
    makeTable<int, 16>([](int m) { return (m & 1) + (m >> 1 & 1) + (m >> 2 & 1) + (m >> 3 & 1); });

// The count1 region from `index` on, within the part's remaining bits; returns the index after the last
// quadruple kept. The position ends exactly at the end of the part.
int decodeQuads(PartReader& reader, int32_t* dst, int index, bool tableB, size_t end) {
    while (index < 574 && reader.remaining() >= 1) {
        uint32_t window = reader.window();
        int magnitudes = 0;
        int used = 0;
        if (tableB) {
            magnitudes = static_cast<int>(~window >> 28);
            used = 4;
        } else {
            const int entry = QuadTableA[window >> 26];
            magnitudes = entry & 15;
            used = entry >> 4;
        }
        window <<= used;
        store(dst + index, load<int4>(SignedQuads[static_cast<size_t>(16 * magnitudes) + (window >> 28)].data()));
        reader.skip(used + QuadSignBits[static_cast<size_t>(magnitudes)]);
        index += 4;
    }
    // A last quadruple whose bits run past the end is not part of the granule.
    if (reader.remaining() < 0) index -= 4;
    reader.moveTo(end);
    return index;
}

struct Regions {
    int end[3];
    int count;
};

// The sum is taken in 64 bits: two counts near the 32-bit limit must not wrap into the band table.
bool hasUsableRegionCounts(const SideInfo_MP3& si) {
    return si.region0_count >= 0 && si.region1_count >= 0 && int64_t{si.region0_count} + si.region1_count < 21;
}

// A part of no bits: the side information is still checked as if regions were to be decoded.
Status decodeNothing(int32_t* dst, int* pNonZeroBound, const SideInfo_MP3& si) {
    const bool switching = si.window_switching_flag != 0;
    if (switching ? si.block_type == 0 : !hasUsableRegionCounts(si)) return StatusMp3BadSideInfo;
    for (int r = 0; r < (switching ? 2 : 3); ++r) {
        if (static_cast<unsigned>(si.table_select[r]) > 31) return StatusMp3BadSideInfo;
    }
    std::fill_n(dst, 576, 0);
    *pNonZeroBound = 0;
    return StatusOk;
}

Regions longBlockRegions(const SideInfo_MP3& si, const int16_t* longBands, int bigValueLines) {
    return {{std::min<int>(longBands[si.region0_count + 1], bigValueLines),
             std::min<int>(longBands[si.region0_count + si.region1_count + 2], bigValueLines), bigValueLines},
            3};
}

// The core of the three exports, after their checks.
Status decodePart(BitStreamPosition position, int32_t* dst, int* pNonZeroBound, const SideInfo_MP3& si, int hufSize,
                  const Regions& regions) {
    PartReader reader(*position.ppBitStream, *position.pOffset, hufSize);
    const size_t end = reader.bit() + static_cast<size_t>(hufSize);
    const auto stop = [&](Status status) {
        position.moveTo(const_cast<uint8_t*>(reader.origin()), reader.bit());
        return status;
    };
    int start = 0;
    for (int r = 0; r < regions.count; ++r) {
        const int table = si.table_select[r];
        if (static_cast<unsigned>(table) > 31) return stop(StatusMp3BadSideInfo);
        const int length = regions.end[r] - start;
        if (length <= 0) continue;
        if (PairDecoders[table] == nullptr) {
            ZeroFillStreaming_8u(dst + start, 4 * length);
        } else if (!PairDecoders[table](reader, dst + start, length / 2, HuffmanEncodeTable_MP3[table].linbits)) {
            return stop(StatusCodedDataOutOfRange);
        }
        start = regions.end[r];
    }
    const int bigValueLines = regions.end[regions.count - 1];
    const int index = decodeQuads(reader, dst, bigValueLines, si.count1table_select != 0, end);
    std::fill(dst + index, dst + 576, 0);
    int bound = index;
    while (bound > 0 && dst[bound - 1] == 0) --bound;
    *pNonZeroBound = bound;
    return stop(StatusOk);
}

Status checkCommon(uint8_t** ppBitStream, const int* pOffset, const int32_t* pDst, const int* pNonZeroBound,
                   const SideInfo_MP3* pSI, const FrameHeader_MP3* pFH) {
    if (anyNull(ppBitStream, pOffset, pDst, pNonZeroBound, pSI, pFH) || *ppBitStream == nullptr) {
        return StatusNullPointer;
    }
    return StatusOk;
}

Status decodeWithLongTable(uint8_t** ppBitStream, int* pOffset, int32_t* pDst, int* pNonZeroBound,
                           const SideInfo_MP3* pSI, const FrameHeader_MP3* pFH, int hufSize,
                           const int16_t* pSfbTableLong) {
    if (const Status status = checkCommon(ppBitStream, pOffset, pDst, pNonZeroBound, pSI, pFH); status != StatusOk) {
        return status;
    }
    const SideInfo_MP3& si = *pSI;
    if (static_cast<unsigned>(*pOffset) > 7 || hufSize < 0 || hufSize > si.part2_3_length) return StatusBadArgument;
    if (static_cast<unsigned>(si.big_values) > 288 || static_cast<unsigned>(si.block_type) > 3 ||
        static_cast<unsigned>(si.window_switching_flag) > 1 || static_cast<unsigned>(si.count1table_select) > 1) {
        return StatusMp3BadSideInfo;
    }
    if (static_cast<unsigned>(pFH->id) > 1 || pFH->layer != 1 || static_cast<unsigned>(pFH->samplingFreq) > 2) {
        return StatusMp3BadFrameHeader;
    }
    if (hufSize == 0) return decodeNothing(pDst, pNonZeroBound, si);
    const int lines = 2 * si.big_values;
    Regions regions{};
    if (si.window_switching_flag != 0) {
        if (si.block_type == 0) return StatusMp3BadSideInfo;
        const int region0 = pFH->id == 0 && si.block_type != 2 ? 54 : 36;
        regions = {{std::min(region0, lines), lines, lines}, 2};
    } else {
        if (!hasUsableRegionCounts(si)) return StatusMp3BadSideInfo;
        if (pSfbTableLong == nullptr) return StatusNullPointer;
        regions = longBlockRegions(si, pSfbTableLong + 23 * bandRow(*pFH), lines);
    }
    return decodePart({ppBitStream, pOffset}, pDst, pNonZeroBound, si, hufSize, regions);
}

// Region 0 of a window-switching block from the caller's tables. A mixed block's grows past the long part by
// `windows` short windows, three to each band from the band in which the long part ends.
int tableRegion0(const SideInfo_MP3& si, const int16_t* longBands, const int16_t* shortBands, const int16_t* mbp) {
    if (si.block_type != 2) return longBands[8];
    if (si.mixed_block_flag == 0) return 3 * shortBands[3];
    const int longEnd = longBands[std::clamp<int>(mbp[0], 0, 22)];
    int band = 0;
    while (band < 12 && 3 * shortBands[band + 1] <= longEnd) ++band;
    int end = longEnd;
    for (int w = 0; w < mbp[1]; ++w) {
        const int b = std::min(band + w / 3, 12);
        end += shortBands[b + 1] - shortBands[b];
    }
    return end;
}

// The checks of the form with caller tables, which come in an order of their own.
Status checkPartitionedForm(int offset, const SideInfo_MP3& si, const FrameHeader_MP3& fh, int hufSize) {
    if (static_cast<unsigned>(offset) > 7) return StatusBadArgument;
    if (static_cast<unsigned>(fh.id) > 1) return StatusMp3BadFrameHeader;
    if (static_cast<unsigned>(si.big_values) > 288 || static_cast<unsigned>(si.block_type) > 3 ||
        static_cast<unsigned>(si.window_switching_flag) > 1 || (si.window_switching_flag == 1 && si.block_type == 0)) {
        return StatusMp3BadSideInfo;
    }
    if (fh.layer != 1 || static_cast<unsigned>(fh.samplingFreq) > 2) return StatusMp3BadFrameHeader;
    if (static_cast<unsigned>(si.count1table_select) > 1 || hufSize < 0 || hufSize > si.part2_3_length) {
        return StatusMp3BadSideInfo;
    }
    return StatusOk;
}

}  // namespace
}  // namespace kolac::mp3

using namespace kolac;
using namespace kolac::mp3;

Status kolsHuffmanDecode_MP3_1u32s(uint8_t** ppBitStream, int* pOffset, int32_t* pDst, int* pNonZeroBound,
                                   const SideInfo_MP3* pSI, const FrameHeader_MP3* pFH, int hufSize) {
    return decodeWithLongTable(ppBitStream, pOffset, pDst, pNonZeroBound, pSI, pFH, hufSize, &SfbTableLong_MP3[0][0]);
}

Status kolsHuffmanDecodeSfb_MP3_1u32s(uint8_t** ppBitStream, int* pOffset, int32_t* pDst, int* pNonZeroBound,
                                      const SideInfo_MP3* pSI, const FrameHeader_MP3* pFH, int hufSize,
                                      const int16_t* pSfbTableLong) {
    return decodeWithLongTable(ppBitStream, pOffset, pDst, pNonZeroBound, pSI, pFH, hufSize, pSfbTableLong);
}

Status kolsHuffmanDecodeSfbMbp_MP3_1u32s(uint8_t** ppBitStream, int* pOffset, int32_t* pDst, int* pNonZeroBound,
                                         const SideInfo_MP3* pSI, const FrameHeader_MP3* pFH, int hufSize,
                                         const int16_t* pSfbTableLong, const int16_t* pSfbTableShort,
                                         const int16_t* pMbp) {
    if (const Status status = checkCommon(ppBitStream, pOffset, pDst, pNonZeroBound, pSI, pFH); status != StatusOk) {
        return status;
    }
    if (const Status status = checkPartitionedForm(*pOffset, *pSI, *pFH, hufSize); status != StatusOk) return status;
    const SideInfo_MP3& si = *pSI;
    if (hufSize == 0) return decodeNothing(pDst, pNonZeroBound, si);
    if (si.window_switching_flag == 0 && !hasUsableRegionCounts(si)) return StatusMp3BadSideInfo;
    const bool needsShort = si.window_switching_flag != 0 && si.block_type == 2;
    const bool needsPartition = needsShort && si.mixed_block_flag != 0;
    const bool needsLong = !needsShort || needsPartition;
    if ((needsLong && pSfbTableLong == nullptr) || (needsShort && pSfbTableShort == nullptr) ||
        (needsPartition && pMbp == nullptr)) {
        return StatusNullPointer;
    }
    const int lines = 2 * si.big_values;
    const int row = bandRow(*pFH);
    const int16_t* const longBands = needsLong ? pSfbTableLong + 23 * row : nullptr;
    Regions regions{};
    if (si.window_switching_flag != 0) {
        const int region0 = tableRegion0(si, longBands, needsShort ? pSfbTableShort + 14 * row : nullptr,
                                         needsPartition ? pMbp + 2 * row : nullptr);
        regions = {{std::min(region0, lines), lines, lines}, 2};
    } else {
        regions = longBlockRegions(si, longBands, lines);
    }
    return decodePart({ppBitStream, pOffset}, pDst, pNonZeroBound, si, hufSize, regions);
}
