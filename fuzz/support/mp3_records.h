// The Layer III records and tables for the argument fuzzers, every field from the boundary set.
#pragma once

#include "support/states.h"

namespace kolac::fuzz {

/// Frame headers: every field around 0..3 and the rate indices' ends.
inline FrameHeader_MP3* frameHeader(Draw& d) {
    auto* const header = d.record<FrameHeader_MP3>({1, 2, 3, 14, 15});
    // Mostly an MPEG-1 or MPEG-2 Layer III header, so that the calls get past their first checks.
    if (d.flag()) {
        header->id = d.between(0, 1);
        header->layer = 1;
        header->samplingFreq = d.between(0, 2);
        header->mode = d.between(0, 3);
        header->modeExt = d.between(0, 3);
        header->bitRate = d.between(1, 14);
    }
    return header;
}

/// `count` side-information records around the fields' limits.
inline SideInfo_MP3* sideInfo(Draw& d, int count) {
    return d.record<SideInfo_MP3>({1, 2, 3, 4, 7, 8, 15, 20, 21, 22, 31, 255, 288, 289, 511, 576, 4095}, count);
}

/// The channels of a header: 1 in mode 3, else 2, as far as the mode is one.
inline int channels(const FrameHeader_MP3& header) { return header.mode == 3 ? 1 : 2; }

/// The granules of a header: 2 for MPEG-1, else 1.
inline int granules(const FrameHeader_MP3& header) { return header.id == 1 ? 2 : 1; }

/// Band tables of `rows` x `columns` boundaries within 0..limit, rising, as the header describes them.
inline int16_t* bandTable(Draw& d, int rows, int columns, int limit) {
    int16_t* const table = d.block<int16_t>(rows * columns);
    for (int r = 0; r < rows; ++r) {
        int at = 0;
        for (int c = 0; c < columns; ++c) {
            at = d.flag() ? std::min(limit, at + d.between(0, 2 * limit / columns)) : d.between(at, limit);
            table[r * columns + c] = static_cast<int16_t>(at);
        }
    }
    return table;
}

/// 576 quantized or spectral values per channel, around the coders' limits.
inline int32_t* lines(Draw& d, int64_t count) {
    return d.array<int32_t>(count, {1, 15, 16, 8191, 8206, 8207, 1 << 28});
}

/// Room for `bits` of a stream at a bit offset, up to `most` bytes, and `slack` bytes more.
inline uint8_t* streamFor(Draw& d, int64_t bits, int most, int slack) {
    return d.stream(std::min<int64_t>((std::max<int64_t>(bits, 0) + 7 + 7) / 8, most), slack);
}

}  // namespace kolac::fuzz
