// Scale factors of one granule and channel, both ways.
#include "frame/bit_stream.h"
#include "frame/checks.h"
#include "mp3/codes.h"

namespace kolac::mp3 {
namespace {

// A run of `count` values of `width` bits each.
struct Run {
    // A width of 0 takes no bits from the stream, yet its `count` values still occupy places in
    // the record.
    int count, width;
};

// The values of one granule and channel in stream order, at most five runs; the record is filled from index 0.
struct Layout {
    Run runs[5];
    int runCount;
    int total() const {
        int sum = 0;
        for (int i = 0; i < runCount; ++i) sum += runs[i].count;
        return sum;
    }
};

// ISO/IEC 11172-3: the four groups of long-block bands that the selection flags refer to.
constexpr int GroupStart[5] = {0, 6, 11, 16, 21};

// `compress` must be 0 to 15. Each short band has three values, one per window, so 18 covers six
// bands. The mixed form begins with 8 long bands and three short ones, which gives 35 values in
// all instead of 36.
Layout mpeg1ShortLayout(int compress, bool mixed) {
    const int slen1 = SlenTable_MP3[0][compress], slen2 = SlenTable_MP3[1][compress];
    if (mixed) return {{{8, slen1}, {9, slen1}, {18, slen2}}, 3};
    return {{{18, slen1}, {18, slen2}}, 2};
}

struct Mpeg2Shape {
    Layout layout;
    int preflag;
};

// Splits `c`, which callers have limited to 0 to 511, into four field widths, and picks the table
// row that says how many values use each width. The ranges pack the widths as mixed-radix digits.
Mpeg2Shape mpeg2Shape(int c, int kind, bool intensityRight) {
    int slen[4] = {};
    int row = 0, preflag = 0;
    if (!intensityRight) {
        if (c < 400) {
            // For example, 250 gives 250 >> 4 = 15, hence widths 3 and 0, then 10 >> 2 = 2 and 250
            // % 4 = 2.
            slen[0] = (c >> 4) / 5, slen[1] = (c >> 4) % 5, slen[2] = (c % 16) >> 2, slen[3] = c % 4;
        } else if (c < 500) {
            slen[0] = ((c - 400) >> 2) / 5, slen[1] = ((c - 400) >> 2) % 5, slen[2] = (c - 400) % 4, row = 1;
        } else {
            // Only this range turns the preflag on: 505 gives widths 1 and 2, with the last two
            // widths 0.
            slen[0] = (c - 500) / 3, slen[1] = (c - 500) % 3, row = 2, preflag = 1;
        }
    } else {
        // The lowest bit plays no part in the widths here. For example, 401 gives i = 200, which
        // is 20 into the middle range: widths 1, 1, 0 and 0.
        const int i = c >> 1;
        if (i < 180) {
            slen[0] = i / 36, slen[1] = (i % 36) / 6, slen[2] = (i % 36) % 6, row = 3;
        } else if (i < 244) {
            slen[0] = ((i - 180) % 64) >> 4, slen[1] = ((i - 180) % 16) >> 2, slen[2] = (i - 180) % 4, row = 4;
        } else {
            slen[0] = (i - 244) / 3, slen[1] = (i - 244) % 3, row = 5;
        }
    }
    Mpeg2Shape shape{{{}, 4}, preflag};
    for (int k = 0; k < 4; ++k) shape.layout.runs[k] = {NrOfSfbTable_MP3[row][kind][k], slen[k]};
    return shape;
}

bool isIntensityRight(const FrameHeader_MP3& header, int channel) { return (header.modeExt & 1) != 0 && channel == 1; }

// Reads the runs into record[0 ..]; when `negateAllOnes`, a value with all its bits set is stored negated.
int readRuns(BitReader& reader, const Layout& layout, int8_t* record, bool negateAllOnes) {
    int index = 0;
    for (int r = 0; r < layout.runCount; ++r) {
        const auto [count, width] = layout.runs[r];
        for (int i = 0; i < count; ++i, ++index) {
            // A zero width must not reach the reader, whose peek would then shift a 32-bit word by
            // 32.
            const int value = width == 0 ? 0 : reader.read(width);
            // With width 3, a 7 is stored as -7. Width 0 is excluded because its only value, 0,
            // would also equal the all-ones pattern.
            const bool illegal = negateAllOnes && width != 0 && value == (1 << width) - 1;
            record[index] = static_cast<int8_t>(illegal ? -value : value);
        }
    }
    return index;
}

// The inverse of readRuns: a negative value becomes -1, which PutBits_MP3 masks to `width` ones,
// so -7 in a 3-bit run goes out as 111.
void writeRuns(uint8_t** stream, int* offset, const Layout& layout, const int8_t* record, bool negativeAsAllOnes) {
    int index = 0;
    for (int r = 0; r < layout.runCount; ++r) {
        const auto [count, width] = layout.runs[r];
        for (int i = 0; i < count; ++i, ++index) {
            const int value = negativeAsAllOnes && record[index] < 0 ? -1 : record[index];
            PutBits_MP3(stream, offset, static_cast<uint32_t>(value), width);
        }
    }
}

// Gives the column of NrOfSfbTable_MP3: 0 for long blocks, 1 for short and 2 for mixed.
int blockKind(const SideInfo_MP3& si) {
    if (si.block_type != 2) return 0;
    return si.mixed_block_flag == 0 ? 1 : si.mixed_block_flag == 1 ? 2 : 0;
}

void readMpeg1(BitReader& reader, int8_t* record, const SideInfo_MP3& si, const int* scfsi, int granule) {
    const int compress = si.scalefac_compress;
    // Long blocks code 21 bands, 0 to 20, so the place after them is cleared. For short blocks the
    // runs below overwrite it.
    record[21] = 0;
    if (si.block_type == 2) {
        const int end = readRuns(reader, mpeg1ShortLayout(compress, si.mixed_block_flag != 0), record, false);
        // The last short band has no coded values, so its three windows get zeros: places 36 to
        // 38, or 35 to 37 when mixed.
        for (int i = end; i < end + 3; ++i) record[i] = 0;
        return;
    }
    for (int group = 0; group < 4; ++group) {
        // In the second granule a set flag means that the group is not in the stream. The record
        // keeps what it holds, so the caller must pass one that already contains the values to be
        // shared.
        if (granule != 0 && scfsi[group] != 0) continue;
        // Groups 0 and 1 use the first width, groups 2 and 3 the second. Group 1, for instance,
        // has 11 - 6 = 5 values from place 6 on.
        const Layout run{{{GroupStart[group + 1] - GroupStart[group], SlenTable_MP3[group / 2][compress]}}, 1};
        readRuns(reader, run, record + GroupStart[group], false);
    }
}

void readMpeg2(BitReader& reader, int8_t* record, SideInfo_MP3& si, bool intensityRight) {
    if (si.block_type == 2) si.mixed_block_flag &= 1;
    const Mpeg2Shape shape = mpeg2Shape(si.scalefac_compress, blockKind(si), intensityRight);
    // With this kind of header the side information has no preflag bit, so the flag is derived
    // from scalefac_compress and stored for later steps.
    si.preflag = shape.preflag;
    const int end = readRuns(reader, shape.layout, record, intensityRight);
    for (int i = end; i < end + 3; ++i) record[i] = 0;
}

}  // namespace
}  // namespace kolac::mp3

using namespace kolac;
using namespace kolac::mp3;

Status kolsUnpackScaleFactors_MP3_1u8s(uint8_t** ppBitStream, int* pOffset, int8_t* pScaleFactor, SideInfo_MP3* pSI,
                                       const int* pScfsi, const FrameHeader_MP3* pFH, int granule, int channel) {
    if (anyNull(ppBitStream, pOffset, pScaleFactor, pSI, pScfsi, pFH) || *ppBitStream == nullptr) {
        return StatusNullPointer;
    }
    if (static_cast<unsigned>(*pOffset) > 7 || static_cast<unsigned>(granule) > 1 ||
        static_cast<unsigned>(channel) > 1) {
        return StatusBadArgument;
    }
    const int compress = pSI->scalefac_compress;
    // The limits match the 4-bit and 9-bit fields of the side information, and they keep the table
    // lookups and range splits within bounds.
    if (static_cast<unsigned>(compress) > (pFH->id == 1 ? 15u : 511u)) return StatusMp3BadSideInfo;
    if (pFH->id != 1 && static_cast<unsigned>(pFH->modeExt) > 3) return StatusMp3BadFrameHeader;
    const BitStreamPosition position{ppBitStream, pOffset};
    BitReader reader(position);
    if (pFH->id == 1) {
        readMpeg1(reader, pScaleFactor, *pSI, pScfsi, granule);
    } else {
        readMpeg2(reader, pScaleFactor, *pSI, isIntensityRight(*pFH, channel));
    }
    // The caller's position moves only here, so a call that fails a check leaves it unchanged.
    reader.storeTo(position);
    return StatusOk;
}

Status kolsPackScaleFactors_MP3_8s1u(const int8_t* pScaleFactor, uint8_t** ppBitStream, int* pOffset,
                                     const FrameHeader_MP3* pFH, SideInfo_MP3* pSI, const int* pScfsi, int granule,
                                     int channel) {
    if (anyNull(pScaleFactor, ppBitStream) || *ppBitStream == nullptr || anyNull(pOffset, pFH, pSI, pScfsi)) {
        return StatusNullPointer;
    }
    if (static_cast<unsigned>(*pOffset) > 7) return StatusBadArgument;
    const int compress = pSI->scalefac_compress;
    if (pFH->id == 1) {
        if (static_cast<unsigned>(compress) > 15) return StatusMp3BadSideInfo;
        if (pSI->block_type == 2) {
            writeRuns(ppBitStream, pOffset, mpeg1ShortLayout(compress, pSI->mixed_block_flag != 0), pScaleFactor,
                      false);
        } else {
            for (int group = 0; group < 4; ++group) {
                // Must skip the same groups as readMpeg1, or the reader would lose its place in
                // the stream.
                if (granule != 0 && pScfsi[group] != 0) continue;
                const Layout run{{{GroupStart[group + 1] - GroupStart[group], SlenTable_MP3[group / 2][compress]}}, 1};
                writeRuns(ppBitStream, pOffset, run, pScaleFactor + GroupStart[group], false);
            }
        }
    } else {
        if (static_cast<unsigned>(compress) > 511) return StatusMp3BadSideInfo;
        if (static_cast<unsigned>(pFH->modeExt) > 3) return StatusMp3BadFrameHeader;
        const bool intensityRight = isIntensityRight(*pFH, channel);
        const Mpeg2Shape shape = mpeg2Shape(compress, blockKind(*pSI), intensityRight);
        // The record is updated even when packing, so that its preflag agrees with the
        // scalefac_compress just used.
        pSI->preflag = shape.preflag;
        writeRuns(ppBitStream, pOffset, shape.layout, pScaleFactor, intensityRight);
    }
    return StatusOk;
}
