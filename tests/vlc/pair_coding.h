// The pair conventions of the standards, written bit by bit, and the library's four functions of each.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "kolac/vlc.h"
#include "vlc/codes.h"

namespace kolac::test {

using Pairs = std::vector<int16_t>;

// The pair must be in the table, because the search result is dereferenced without a comparison
// with the end. The callers ensure this by clamping magnitudes to the value that stands for an
// escape. The result refers into the table, which must outlive it.
inline const StandardCode& pairCode(std::span<const StandardCode> table, int x, int y) {
    return *std::ranges::find_if(table, [=](const StandardCode& code) { return code.x == x && code.y == y; });
}

// The stream of each convention, written bit by bit from the standards' descriptions.
inline BitString aacReference(const Pairs& pairs) {
    BitString bits;
    // Values are taken two at a time; an odd one at the end would be left out.
    for (size_t p = 0; p + 1 < pairs.size(); p += 2) {
        const int x = pairs[p];
        const int y = pairs[p + 1];
        // The table knows magnitudes only. Everything from 16 up shares the entry 16, which
        // announces an escape.
        const StandardCode& code = pairCode(AacBook11, std::min(std::abs(x), 16), std::min(std::abs(y), 16));
        bits.put(code.code, code.length);
        // Both signs come before either escape, x first, and a zero has no sign bit.
        for (const int value : {x, y}) {
            if (value != 0) bits.put(value < 0, 1);
        }
        for (const int value : {x, y}) {
            const int m = std::abs(value);
            if (m < 16) continue;
            // The loop ends with n as the place of the highest set bit, at least 4. For m = 200 it
            // gives n = 7: three ones, a zero, then the low seven bits, 200 - 128 = 72. For m = 16
            // there are no ones, only the zero and four zero bits.
            int n = 4;
            while (m >> (n + 1) != 0) ++n;
            bits.put((1u << (n - 4)) - 1, n - 4).put(0, 1).put(static_cast<uint32_t>(m) & ((1u << n) - 1), n);
        }
    }
    return bits;
}

// Unlike the AAC order, each value's extra bits stand directly before its own sign, and x is
// finished before y begins.
inline BitString mp3Reference(std::span<const StandardCode> table, const Pairs& pairs, int linbits) {
    BitString bits;
    for (size_t p = 0; p + 1 < pairs.size(); p += 2) {
        const int x = pairs[p];
        const int y = pairs[p + 1];
        const StandardCode& code = pairCode(table, std::min(std::abs(x), 15), std::min(std::abs(y), 15));
        bits.put(code.code, code.length);
        for (const int value : {x, y}) {
            // A magnitude of exactly 15 still writes its linbits, all zero. With linbits = 4, 24
            // is written as 9, and 30 is the largest magnitude that fits.
            if (std::abs(value) >= 15) bits.put(static_cast<uint32_t>(std::abs(value) - 15), linbits);
            if (value != 0) bits.put(value < 0, 1);
        }
    }
    return bits;
}

// The four functions of one convention, for a given table.
struct Convention {
    std::function<Status(const Pairs&, uint8_t**, int*)> encode;
    std::function<Status(const Pairs&, int32_t*)> count;
    // The last argument counts values, not pairs, as the encoding calls do with the size of their
    // vector.
    std::function<Status(uint8_t**, int*, int16_t*, int)> decodeSigned;
    std::function<Status(uint8_t**, int*, int16_t*, int)> decodeTuples;
};

// The states of the three kinds for one of the standards' tables.
struct States {
    // The layout matters to the encoder's codes alone; both decoder tables are built from the same
    // codes under either convention. Failures are reported with EXPECT because the ASSERT macros
    // return from the function, which a constructor does not allow.
    States(std::span<const StandardCode> table, PairLayout layout) {
        const Codes signedCodes = signedPairDecodeCodes(table);
        const Codes tuples = tupleCodes(table);
        const Codes encoding = pairEncodeCodes(table, layout);
        // A first stage of eight bits and three of four cover 20 bits together.
        const int32_t widths[] = {8, 4, 4, 4};
        EXPECT_EQ(kolsVLCDecodeInitAlloc_32s(signedCodes.data(), static_cast<int>(signedCodes.size()), widths, 4,
                                             &signedPairs),
                  StatusOk);
        EXPECT_EQ(kolsVLCDecodeUTupleInitAlloc_32s(tuples.data(), static_cast<int>(tuples.size()), widths, 4, 2, 5,
                                                   &magnitudes),
                  StatusOk);
        EXPECT_EQ(kolsVLCEncodeInitAlloc_32s(encoding.data(), static_cast<int>(encoding.size()), &encoder), StatusOk);
    }

    DecodeState signedPairs;
    TupleState magnitudes;
    EncodeState encoder;
};

// The calls keep a reference to the states, which must therefore outlive the result.
inline Convention aac(const States& states) {
    return {
        [&](const Pairs& pairs, uint8_t** byte, int* offset) {
            return kolsVLCEncodeEscBlock_AAC_16s1u(pairs.data(), static_cast<int>(pairs.size()), byte, offset,
                                                   states.encoder);
        },
        [&](const Pairs& pairs, int32_t* count) {
            return kolsVLCCountEscBits_AAC_16s32s(pairs.data(), static_cast<int>(pairs.size()), count, states.encoder);
        },
        [&](uint8_t** byte, int* offset, int16_t* dst, int len) {
            return kolsVLCDecodeEscBlock_AAC_1u16s(byte, offset, dst, len, states.signedPairs);
        },
        [&](uint8_t** byte, int* offset, int16_t* dst, int len) {
            return kolsVLCDecodeUTupleEscBlock_AAC_1u16s(byte, offset, dst, len, states.magnitudes);
        },
    };
}

// Each call has its own copy of linbits, since the parameter ends with this function; the states
// are held by reference and must outlive the result.
inline Convention mp3(const States& states, int linbits) {
    return {
        [&states, linbits](const Pairs& pairs, uint8_t** byte, int* offset) {
            return kolsVLCEncodeEscBlock_MP3_16s1u(pairs.data(), static_cast<int>(pairs.size()), linbits, byte, offset,
                                                   states.encoder);
        },
        [&states, linbits](const Pairs& pairs, int32_t* count) {
            return kolsVLCCountEscBits_MP3_16s32s(pairs.data(), static_cast<int>(pairs.size()), linbits, count,
                                                  states.encoder);
        },
        [&states, linbits](uint8_t** byte, int* offset, int16_t* dst, int len) {
            return kolsVLCDecodeEscBlock_MP3_1u16s(byte, offset, linbits, dst, len, states.signedPairs);
        },
        [&states, linbits](uint8_t** byte, int* offset, int16_t* dst, int len) {
            return kolsVLCDecodeUTupleEscBlock_MP3_1u16s(byte, offset, linbits, dst, len, states.magnitudes);
        },
    };
}

}  // namespace kolac::test
