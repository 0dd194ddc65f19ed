// Spectral Huffman decoding.
#include "aac/spectrum/huffman.h"

#include <algorithm>
#include <bit>

#include "aac/bands.h"

namespace kolac::aac {
namespace {

// Turns coded bits into quantized spectral lines and scale-factor differences through table
// look-ups whose first step takes nine bits. DecodeSpectralData_AAC walks groups and sections,
// DecodeSpectralSection_AAC picks the template that suits the book, and readCodeWord decodes one
// pair or quadruple with its signs and escapes. The bits come from one reader that moves forward,
// so sections must be decoded in stream order.
constexpr int ScaleFactorRoot = 9, SpectrumRoot = 9;

constexpr const auto& ScaleFactorTable = codeTable<ScaleFactorCodes, ScaleFactorRoot, true>;
// The one-bit code word 0 stands for a difference of 0.
static_assert(wideLeafValue(ScaleFactorTable[0]) == 0 && (ScaleFactorTable[0] & 31) == 1);

constexpr const auto& Book1 = codeTable<SpectrumCodes1, SpectrumRoot, false>;
constexpr const auto& Book2 = codeTable<SpectrumCodes2, SpectrumRoot, false>;
constexpr const auto& Book3 = codeTable<SpectrumCodes3, SpectrumRoot, false>;
constexpr const auto& Book4 = codeTable<SpectrumCodes4, SpectrumRoot, false>;
constexpr const auto& Book5 = codeTable<SpectrumCodes5, SpectrumRoot, false>;
constexpr const auto& Book6 = codeTable<SpectrumCodes6, SpectrumRoot, false>;
constexpr const auto& Book7 = codeTable<SpectrumCodes7, SpectrumRoot, false>;
constexpr const auto& Book8 = codeTable<SpectrumCodes8, SpectrumRoot, false>;
constexpr const auto& Book9 = codeTable<SpectrumCodes9, SpectrumRoot, false>;
constexpr const auto& Book10 = codeTable<SpectrumCodes10, SpectrumRoot, false>;
constexpr const auto& Book11 = codeTable<SpectrumCodes11, SpectrumRoot, false>;

// Every entry is set: each code is complete.
constexpr bool isComplete(const auto& table) {
    // A zero entry would look like a link of width 0, for which lookUp would shift by 32 bits,
    // undefined in C++. With none, any bit pattern ends in a leaf.
    return std::ranges::all_of(table, [](uint32_t entry) { return entry != 0; });
}
static_assert(isComplete(ScaleFactorTable) && isComplete(Book1) && isComplete(Book2) && isComplete(Book3) &&
              isComplete(Book4) && isComplete(Book5) && isComplete(Book6) && isComplete(Book7) && isComplete(Book8) &&
              isComplete(Book9) && isComplete(Book10) && isComplete(Book11));

// Indexed directly by book. Entry 0 is null, so book 0 must be dealt with before a look-up.
constexpr const uint32_t* BookTables[12] = {nullptr,      Book1.data(), Book2.data(),  Book3.data(),
                                            Book4.data(), Book5.data(), Book6.data(),  Book7.data(),
                                            Book8.data(), Book9.data(), Book10.data(), Book11.data()};

constexpr int EscapeValue = 16;

// One code word of a book with signs and escapes as its template arguments, into dst[0..Dimension).
template <int Dimension, bool Unsigned, bool Escapes>
[[gnu::always_inline]] inline bool readCodeWord(BitReader& r, const uint32_t* table, int32_t* dst) {
    uint32_t window = r.window();
    const uint32_t entry = lookUp<SpectrumRoot>(table, window);
    int length = static_cast<int>(entry & 31);
    int values[Dimension];
    for (int i = 0; i < Dimension; ++i) values[i] = leafValue(entry, i);
    if constexpr (Unsigned) {
        // A code word and its signs take at most 20 bits, within the window's 25. Each non-zero value takes the
        // next bit as its sign, without a branch: value ^ -s + s negates where s is 1.
        window <<= length;
        for (int i = 0; i < Dimension; ++i) {
            const int nonZero = values[i] != 0;
            const int negative = static_cast<int>(window >> 31) & nonZero;
            // Value 3 with sign bit 1 gives (3 ^ -1) + 1 = -4 + 1 = -3; a zero takes no bit from
            // the window.
            values[i] = (values[i] ^ -negative) + negative;
            window <<= nonZero;
            length += nonZero;
        }
    }
    r.skip(length);
    if constexpr (Escapes) {
        if ((entry & EscapeLeaf) == 0) {
            for (int i = 0; i < Dimension; ++i) dst[i] = values[i];
            return true;
        }
        for (int i = 0; i < Dimension; ++i) {
            // Both values may escape, and their escape words follow in value order. The signs are
            // already applied, hence the test for -16.
            if (values[i] != EscapeValue && values[i] != -EscapeValue) continue;
            // The prefix of 1 bits, its 0 and up to 12 bits of the word take at most 21 bits.
            const uint32_t escape = r.window();
            const int ones = std::countl_one(escape);
            // At most eight 1 bits are accepted, which limits the magnitude to 4096 + 4095 = 8191.
            if (ones > 8) return false;
            const int bits = 4 + ones;
            // The bits 10 00011 give ones = 1 and bits = 5, so word is 3 and the magnitude 32 + 3
            // = 35.
            const int word = static_cast<int>((escape << (ones + 1)) >> (32 - bits));
            r.skip(ones + 1 + bits);
            const int magnitude = (1 << bits) + word;
            values[i] = values[i] < 0 ? -magnitude : magnitude;
        }
    }
    for (int i = 0; i < Dimension; ++i) dst[i] = values[i];
    return true;
}

template <int Dimension, bool Unsigned, bool Escapes>
bool readCodeWords(BitReader& r, const uint32_t* table, int32_t* dst, int count) {
    // count must be a multiple of Dimension, because the last code word stores all its values.
    for (int i = 0; i < count; i += Dimension) {
        if (!readCodeWord<Dimension, Unsigned, Escapes>(r, table, dst + i)) return false;
    }
    return true;
}

}  // namespace

int readScaleFactorDiff(BitReader& r) {
    const uint32_t entry = lookUp<ScaleFactorRoot>(ScaleFactorTable.data(), r.window());
    r.skip(static_cast<int>(entry & 31));
    return wideLeafValue(entry);
}

Status DecodeSpectralSection_AAC(BitReader& r, int32_t* dst, int count, int book) {
    // Decoding runs on a copy that is written back only on success. After a failure, the lines
    // decoded so far remain in dst.
    BitReader section = r;
    const uint32_t* const table = BookTables[book];
    bool ok = true;
    // Books 1 to 4 code four lines per word, the others two. Words of books 1, 2, 5 and 6 hold
    // signed values; the rest are followed by sign bits. The default case serves books 7 to 10.
    switch (book) {
        case 1:
        case 2: ok = readCodeWords<4, false, false>(section, table, dst, count); break;
        case 3:
        case 4: ok = readCodeWords<4, true, false>(section, table, dst, count); break;
        case 5:
        case 6: ok = readCodeWords<2, false, false>(section, table, dst, count); break;
        case 11: ok = readCodeWords<2, true, true>(section, table, dst, count); break;
        default: ok = readCodeWords<2, true, false>(section, table, dst, count); break;
    }
    if (!ok) return StatusAacBadQuantValue;
    r = section;
    return StatusOk;
}

Status DecodeSpectralData_AAC(BitReader& r, int32_t* spectrum, int numGroups, const int32_t* groupLengths,
                              const int32_t* numSec, const uint8_t* sectCb, const uint8_t* sectEnd, int sfIndex,
                              int winLen) {
    const BandTable bands = bandTable(winLen, sfIndex);
    // This index runs on across groups: sectCb and sectEnd list the sections of all groups one
    // after another.
    int section = 0;
    int32_t* region = spectrum;
    for (int g = 0; g < numGroups; ++g) {
        const int windows = groupLengths[g];
        const int regionLength = winLen * windows;
        int line = 0;
        for (int s = 0; s < numSec[g]; ++s, ++section) {
            const int end = sectEnd[section];
            if (end > bands.count) return StatusCodedDataOutOfRange;
            // sectEnd is an exclusive band index. With 3 windows, an end offset of 8 after a
            // section that ended at offset 4 gives 24 - 12 = 12 lines.
            const int width = bands.offsets[end] * windows - line;
            const int book = sectCb[section];
            if (book == 12) return StatusAacBadCodebook;
            // Sections of book 0 or of a book above 12 take no bits from the reader here.
            if (book == 0 || book > 12) {
                std::fill_n(region + line, width, 0);
            } else if (const Status status = DecodeSpectralSection_AAC(r, region + line, width, book);
                       status != StatusOk) {
                return status;
            }
            line += width;
        }
        // Clears what lies above the last section, or the whole group when it has no sections.
        std::fill(region + line, region + regionLength, 0);
        region += regionLength;
    }
    return StatusOk;
}

}  // namespace kolac::aac
