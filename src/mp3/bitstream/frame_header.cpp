// The frame header and the side information, both ways.
#include "frame/bit_stream.h"
#include "frame/checks.h"
#include "mp3/codes.h"

namespace kolac::mp3 {
namespace {

// The header after the 12 sync bits, in stream order: the record's fields 1 to 12 and their widths.
constexpr int HeaderWidths[12] = {1, 2, 1, 4, 2, 1, 1, 2, 2, 1, 1, 2};

// Treats the record as an array that starts at id, so the twelve members from id on must stay
// adjacent 32-bit integers in the order of HeaderWidths.
int32_t* headerField(FrameHeader_MP3& header, int i) { return &header.id + i; }
const int32_t* headerField(const FrameHeader_MP3& header, int i) { return &header.id + i; }

// The unsigned casts turn negative values into huge ones, so one comparison checks both ends of a
// range.
bool isUsableHeader(const FrameHeader_MP3& header) {
    return static_cast<unsigned>(header.id) <= 1 && header.layer == 1 && static_cast<unsigned>(header.mode) <= 3;
}

struct SideInfoShape {
    int nch, granules, mainDataBits, privateBits, compressBits;
    bool mpeg1;
};

// Each shape adds up to whole bytes. With id 1 and two channels, 9 + 3 + 8 selection flags + 4
// records of 59 bits make 256 bits, or 32 bytes; with id 0 and one channel, 8 + 1 + 63 make 72
// bits, or 9 bytes.
SideInfoShape shapeOf(const FrameHeader_MP3& header) {
    const int nch = channelCount(header);
    if (header.id == 1) return {nch, 2, 9, nch == 1 ? 5 : 3, 4, true};
    return {nch, 1, 8, nch == 1 ? 1 : 2, 9, false};
}

// A record's fields in stream order, each with its width; which fields appear depends on the record itself.
// `visit(field, width)` reads or writes one; it returns false to stop after window switching with block type 0.
template <class Record, class Visit>
bool visitRecord(Record& si, const SideInfoShape& shape, Visit visit) {
    visit(si.part2_3_length, 12);
    visit(si.big_values, 9);
    visit(si.global_gain, 8);
    visit(si.scalefac_compress, shape.compressBits);
    visit(si.window_switching_flag, 1);
    // Only the low bit is tested because only that bit goes into the stream, so the branch taken
    // always matches the flag written. Both branches take 22 bits, which keeps the record's length
    // the same.
    if ((si.window_switching_flag & 1) != 0) {
        if (!visit.blockTypeFollows()) return false;
        visit(si.block_type, 2);
        visit(si.mixed_block_flag, 1);
        visit(si.table_select[0], 5);
        visit(si.table_select[1], 5);
        for (auto& gain : si.subblock_gain) visit(gain, 3);
        // Only a reader can learn of a zero block type this late; by now it has consumed the
        // fields above.
        if (si.block_type == 0) return false;
    } else {
        for (auto& table : si.table_select) visit(table, 5);
        visit(si.region0_count, 4);
        visit(si.region1_count, 3);
    }
    if (shape.mpeg1) visit(si.preflag, 1);
    visit(si.scalefac_scale, 1);
    visit(si.count1table_select, 1);
    return true;
}

// The block type is unknown until it is read, so this visitor always lets the walk go on.
struct FieldReader {
    BitReader& reader;
    void operator()(int32_t& field, int width) const { field = reader.read(width); }
    static bool blockTypeFollows() { return true; }
};

struct FieldWriter {
    uint8_t** stream;
    int* offset;
    const SideInfo_MP3* record;
    void operator()(const int32_t& field, int width) const {
        PutBits_MP3(stream, offset, static_cast<uint32_t>(field), width);
    }
    // The packer stops right after the flag of a record that it cannot write.
    bool blockTypeFollows() const { return record->block_type != 0; }
};

}  // namespace
}  // namespace kolac::mp3

using namespace kolac;
using namespace kolac::mp3;

Status kolsUnpackFrameHeader_MP3(uint8_t** ppBitStream, FrameHeader_MP3* pFH) {
    if (anyNull(ppBitStream, pFH) || *ppBitStream == nullptr) return StatusNullPointer;
    const uint8_t* const bytes = *ppBitStream;
    // The mask drops the 12 sync bits and leaves 20, which is the sum of HeaderWidths. The shift
    // therefore runs from 19 for the first field down to 0 for the last.
    const uint32_t word = (uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3]) & 0xFFFFF;
    int shift = 20;
    for (int i = 0; i < 12; ++i) {
        shift -= HeaderWidths[i];
        *headerField(*pFH, i) = static_cast<int32_t>((word >> shift) & ((1u << HeaderWidths[i]) - 1));
    }
    *ppBitStream += 4;
    // A protection bit of 0 means that a 16-bit CRC follows the header. Otherwise the CRC member
    // keeps its old value.
    if (pFH->protectionBit == 0) {
        pFH->CRC = bytes[4] << 8 | bytes[5];
        *ppBitStream += 2;
    }
    return StatusOk;
}

Status kolsPackFrameHeader_MP3(const FrameHeader_MP3* pFH, uint8_t** ppBitStream) {
    if (anyNull(pFH, ppBitStream) || *ppBitStream == nullptr) return StatusNullPointer;
    int offset = 0;
    // 12 sync bits and 20 field bits bring the offset back to 0 with the pointer four bytes on, so
    // the CRC starts on a byte.
    PutBits_MP3(ppBitStream, &offset, 0xFFF, 12);
    for (int i = 0; i < 12; ++i) PutBits_MP3(ppBitStream, &offset, *headerField(*pFH, i), HeaderWidths[i]);
    if (pFH->protectionBit == 0) {
        PutBits_MP3(ppBitStream, &offset, static_cast<uint32_t>(pFH->CRC) >> 8, 8);
        PutBits_MP3(ppBitStream, &offset, static_cast<uint32_t>(pFH->CRC), 8);
    }
    return StatusOk;
}

Status kolsUnpackSideInfo_MP3(uint8_t** ppBitStream, SideInfo_MP3* pSI, int* pMainDataBegin, int* pPrivateBits,
                              int* pScfsi, const FrameHeader_MP3* pFH) {
    if (anyNull(ppBitStream, pSI, pMainDataBegin, pPrivateBits, pScfsi, pFH) || *ppBitStream == nullptr) {
        return StatusNullPointer;
    }
    if (!isUsableHeader(*pFH)) return StatusMp3BadFrameHeader;
    const SideInfoShape shape = shapeOf(*pFH);
    BitReader reader(*ppBitStream);
    *pMainDataBegin = reader.read(shape.mainDataBits);
    *pPrivateBits = reader.read(shape.privateBits);
    // Four selection flags per channel, present only with id 1; otherwise pScfsi is left
    // untouched.
    if (shape.mpeg1) {
        for (int k = 0; k < 4 * shape.nch; ++k) pScfsi[k] = reader.read(1);
    }
    // A bad record ends the loop, not the function, so the caller's pointer still moves past every
    // byte that was begun.
    Status status = StatusOk;
    // Records lie granule by granule with the channels side by side: with two channels, index 2 is
    // the first channel of the second granule.
    for (int r = 0; r < shape.granules * shape.nch; ++r) {
        SideInfo_MP3& si = pSI[r];
        if (!visitRecord(si, shape, FieldReader{reader})) {
            status = StatusMp3BadSideInfo;
            break;
        }
        if (si.window_switching_flag == 1) {
            // The stream carries no region counts with window switching, so they are filled in: 8
            // and 12 for pure short blocks, 7 and 13 for the rest.
            si.region0_count = si.block_type == 2 && si.mixed_block_flag == 0 ? 8 : 7;
            si.region1_count = 20 - si.region0_count;
        } else {
            // These fields were not in the stream. Clearing them matters because the scale factor
            // code tests block_type without looking at the window switching flag.
            si.block_type = 0;
            si.mixed_block_flag = 0;
        }
    }
    *ppBitStream = reader.currentByte() + (reader.bitIndex() % 8 != 0 ? 1 : 0);
    return status;
}

Status kolsPackSideInfo_MP3(const SideInfo_MP3* pSI, uint8_t** ppBitStream, int mainDataBegin, int privateBits,
                            const int* pScfsi, const FrameHeader_MP3* pFH) {
    if (anyNull(pSI, ppBitStream) || *ppBitStream == nullptr || anyNull(pScfsi, pFH)) return StatusNullPointer;
    if (!isUsableHeader(*pFH)) return StatusMp3BadFrameHeader;
    const SideInfoShape shape = shapeOf(*pFH);
    int offset = 0;
    PutBits_MP3(ppBitStream, &offset, static_cast<uint32_t>(mainDataBegin), shape.mainDataBits);
    PutBits_MP3(ppBitStream, &offset, static_cast<uint32_t>(privateBits), shape.privateBits);
    if (shape.mpeg1) {
        for (int k = 0; k < 4 * shape.nch; ++k) PutBits_MP3(ppBitStream, &offset, pScfsi[k], 1);
    }
    for (int r = 0; r < shape.granules * shape.nch; ++r) {
        // On failure the records before this one, and this one up to its flag, are already
        // written, and the caller's pointer has moved with them.
        if (!visitRecord(pSI[r], shape, FieldWriter{ppBitStream, &offset, &pSI[r]})) {
            return StatusMp3BadSideInfo;
        }
    }
    return StatusOk;
}
