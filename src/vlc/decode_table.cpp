// Decoder states: sizing and building the look-up table from the caller's code table.
#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <span>

#include "frame/checks.h"
#include "frame/memory.h"
#include "kolac/vlc.h"
#include "vector/statistics.h"
#include "vlc/decode_table.h"

namespace kolac::vlc {
namespace {

constexpr int MaxCodeBits = 32;
constexpr int SortedCountLimit = 1024;  // below this many codes the prefixes are counted by sorting

uint32_t maskedCode(const VlcCodeEntry& record) {
    return static_cast<uint32_t>(record.code) & BitMaskTable[record.length];
}

// What GetSize, Init and InitAlloc all derive from the table, in the same order.
struct Layout {
    int maxLen = 0;
    int nStages = 0;
    int widths[MaxCodeBits] = {};  // cut to add up to maxLen
    int lenFieldBits = 0;
    int64_t entryCount = 0;
    int entryBits = 0;
    bool direct = false;  // entries in the direct format
    int64_t size = 0;
};

// The number of distinct `bits`-bit prefixes among the codes longer than `bits`: each needs a sub-table.
int64_t countPrefixes(const VlcCodeEntry* records, int nEntries, int bits) {
    const auto prefix = [bits](const VlcCodeEntry& record) { return maskedCode(record) >> (record.length - bits); };
    int64_t distinct = 0;
    if (nEntries < SortedCountLimit) {
        int32_t sorted[SortedCountLimit];
        int n = 0;
        for (int i = 0; i < nEntries; ++i) {
            if (records[i].length > bits) sorted[n++] = static_cast<int32_t>(prefix(records[i]));
        }
        if (n == 0) return 0;
        QuickSortAscending_32s_I(sorted, n);
        for (int i = 0; i < n; ++i) distinct += i == 0 || sorted[i] != sorted[i - 1];
        return distinct;
    }
    for (int i = 0; i < nEntries; ++i) {
        if (records[i].length <= bits) continue;
        bool seen = false;
        for (int j = 0; j < i && !seen; ++j)
            seen = records[j].length > bits && prefix(records[j]) == prefix(records[i]);
        distinct += !seen;
    }
    return distinct;
}

}  // namespace

// E: the root and, for each distinct prefix of the codes that go on past a stage, a sub-table of the next.
void VLCDecodeCountEntries_32s(const VlcCodeEntry* pCodeTable, int nEntries, const int* pWidths, int nStages,
                               int64_t* pEntries) {
    int64_t entries = (int64_t{1} << pWidths[0]) + 1;
    int bits = 0;
    for (int s = 0; s + 1 < nStages; ++s) {
        bits += pWidths[s];
        entries += countPrefixes(pCodeTable, nEntries, bits) * ((int64_t{1} << pWidths[s + 1]) + 1);
    }
    *pEntries = entries;
}

namespace {

int entryBitsFor(int64_t bits) { return bits <= 8 ? 8 : bits <= 16 ? 16 : 32; }

// The checks and sizing steps shared by plain and tuple states, up to the entry count.
Status measureTable(const VlcCodeEntry* records, int nEntries, const int32_t* widths, int nStages, Layout& layout) {
    if (nEntries < 1) return StatusVlcBadTable;
    int shortest = MaxCodeBits;
    for (int i = 0; i < nEntries; ++i) {
        layout.maxLen = std::max(layout.maxLen, records[i].length);
        shortest = std::min(shortest, records[i].length);
    }
    if (shortest < 1 || layout.maxLen > MaxCodeBits) return StatusVlcBadTable;

    int64_t sum = 0;
    for (int s = 0;; ++s) {
        if (s >= nStages || widths[s] < 1) return StatusVlcBadTable;
        if (sum + widths[s] >= layout.maxLen) {
            layout.widths[s] = static_cast<int>(layout.maxLen - sum);
            layout.nStages = s + 1;
            break;
        }
        layout.widths[s] = widths[s];
        sum += widths[s];
    }
    layout.lenFieldBits =
        std::bit_width(static_cast<unsigned>(*std::max_element(layout.widths, layout.widths + layout.nStages)));
    VLCDecodeCountEntries_32s(records, nEntries, layout.widths, layout.nStages, &layout.entryCount);
    return StatusOk;
}

// The least b >= 1 with 2^b - 1 >= E + 1: the bits of a link.
int indexBits(int64_t entryCount) {
    return std::max(1, static_cast<int>(std::bit_width(static_cast<uint64_t>(entryCount + 1))));
}

// The direct format keeps six bits below the value and the link positions; its unfilled mark has all the
// position bits set, so no link may reach it.
bool fitsDirect(const Layout& layout, int valueBits) {
    const int aboveShift = layout.entryBits - EntryFormat<uint32_t, true>::DirectShift;
    return layout.entryBits >= 16 && valueBits <= aboveShift && layout.entryCount < (int64_t{1} << aboveShift) - 1;
}

Status finishSize(Layout& layout, int headerBytes) {
    layout.size = layout.entryCount * (layout.entryBits / 8) + headerBytes;
    if (layout.size > INT_MAX) return StatusVlcBadTable;
    return StatusOk;
}

Status measurePlain(const VlcCodeEntry* records, int nEntries, const int32_t* widths, int nStages, Layout& layout) {
    if (const Status status = measureTable(records, nEntries, widths, nStages, layout); status != StatusOk) {
        return status;
    }
    int64_t maxAbs = 0;
    bool holdsPowerOfTwo = false;  // whether the table holds +2^valueBits
    for (int i = 0; i < nEntries; ++i) maxAbs = std::max(maxAbs, std::abs(int64_t{records[i].value}));
    const int valueBits = maxAbs <= 1 ? 0 : static_cast<int>(std::bit_width(static_cast<uint64_t>(maxAbs - 1)));
    for (int i = 0; i < nEntries; ++i) holdsPowerOfTwo |= records[i].value == int64_t{1} << valueBits;

    const int valueFieldBits = valueBits + layout.lenFieldBits + 2;
    layout.entryBits = entryBitsFor(std::max<int64_t>(valueFieldBits, indexBits(layout.entryCount) + 1));
    // The signed field holds -2^valueBits .. 2^valueBits - 1; a wider entry takes the one value above.
    if (holdsPowerOfTwo && valueFieldBits == layout.entryBits && layout.entryBits < 32) layout.entryBits *= 2;
    // The bits that the signed values need.
    layout.direct = fitsDirect(layout, valueBits + 1 + (holdsPowerOfTwo ? 1 : 0));
    return finishSize(layout, 152);
}

Status measureTuple(const VlcCodeEntry* records, int nEntries, const int32_t* widths, int nStages, int nElements,
                    int elementBits, Layout& layout) {
    if (nElements < 1 || elementBits < 1) return StatusBadArgument;
    if (const Status status = measureTable(records, nEntries, widths, nStages, layout); status != StatusOk) {
        return status;
    }
    const int64_t tupleBits = int64_t{nElements} * elementBits;
    const int64_t neededBits = std::max<int64_t>(tupleBits + layout.lenFieldBits + 1, indexBits(layout.entryCount) + 1);
    if (neededBits > 32) return StatusBadArgument;
    layout.entryBits = entryBitsFor(neededBits);
    layout.direct = fitsDirect(layout, static_cast<int>(tupleBits));
    return finishSize(layout, 164);
}

template <class Format>
Status fillTable(const Format& format, typename Format::Entry* table, const VlcCodeEntry* records, int nEntries,
                 const Layout& layout) {
    using Entry = typename Format::Entry;
    const int64_t entryCount = layout.entryCount;
    std::fill(table, table + entryCount, Format::Unfilled);
    table[0] = static_cast<Entry>(layout.widths[0]);
    int64_t next = (int64_t{1} << layout.widths[0]) + 1;  // where the next sub-table goes

    for (int i = 0; i < nEntries; ++i) {
        const int len = records[i].length;
        const uint32_t code = maskedCode(records[i]);
        int64_t current = 0;
        int before = 0;
        for (int s = 0;; ++s) {
            const int width = layout.widths[s];
            const int after = before + width;
            if (after >= len) {
                const int r = len - before;
                const int64_t first = current + 1 + (int64_t{code & BitMaskTable[r]} << (width - r));
                const Entry leaf = format.leaf(static_cast<uint32_t>(records[i].value), r);
                std::fill(table + first, table + first + (int64_t{1} << (width - r)), leaf);
                break;
            }
            Entry& slot = table[current + 1 + ((code >> (len - after)) & BitMaskTable[width])];
            if (slot == Format::Unfilled) {
                const int64_t subTableEntries = (int64_t{1} << layout.widths[s + 1]) + 1;
                if (next + subTableEntries > entryCount) return StatusVlcBadTable;
                slot = Format::link(static_cast<uint32_t>(next));
                table[next] = static_cast<Entry>(layout.widths[s + 1]);
                current = next;
                next += subTableEntries;
            } else if (Format::isLeaf(slot)) {
                return StatusVlcBadTable;  // a shorter code is a prefix of this one
            } else {
                current = Format::position(slot);
                if (current >= entryCount) return StatusVlcBadTable;
            }
            before = after;
        }
    }
    return StatusOk;
}

// Whether every slot that the walk can reach from the sub-table at `position` holds a leaf or a link: a link
// always leads to a later sub-table, and the depth is at most the number of stages.
template <class Format>
bool reachesOnlyCodes(const typename Format::Entry* table, uint32_t position) {
    const int64_t slots = int64_t{1} << table[position];
    for (int64_t slot = 1; slot <= slots; ++slot) {
        const uint32_t entry = table[position + slot];
        if (Format::isLeaf(entry)) continue;
        if (entry == Format::Unfilled || !reachesOnlyCodes<Format>(table, Format::position(entry))) return false;
    }
    return true;
}

// Builds the table again with a wider root than the caller's, in the entries that the caller's stages take, so
// that most codes end at the first look-up: the widest of a few that fits, its codes all in one further stage.
// Only the direct format's length field holds any width. False if none fits; the table is then spoilt.
template <class Format>
bool fillWithWiderRoot(const Format& format, typename Format::Entry* table, const VlcCodeEntry* records, int nEntries,
                       const Layout& layout) {
    constexpr int Tries = 3;
    if (!Format::Direct) return false;
    int width = layout.maxLen;
    while (width > layout.widths[0] && (int64_t{1} << width) + 1 > layout.entryCount) --width;
    for (const int narrowest = std::max(layout.widths[0] + 1, width - Tries + 1); width >= narrowest; --width) {
        Layout wide = layout;
        wide.nStages = width == layout.maxLen ? 1 : 2;
        wide.widths[0] = width;
        wide.widths[1] = layout.maxLen - width;
        if (fillTable(format, table, records, nEntries, wide) == StatusOk) return true;
    }
    return false;
}

// Codes of a complete table never fail and take the shortest length or more each. A block's codes before the
// last so many are thus followed by 127 bits of stream or more after the first of each two: enough for the
// cache's 63 bits and the eight bytes that top it up.
int tailCodesFor(const VlcCodeEntry* records, int nEntries) {
    const int shortest =
        std::ranges::min(std::span(records, static_cast<size_t>(nEntries)), {}, &VlcCodeEntry::length).length;
    return 127 / shortest + 2;
}

Status build(uint8_t* memory, int allocatedFlag, const VlcCodeEntry* records, int nEntries, const Layout& layout,
             int nElements, int elementBits) {
    DecodeTable& state = *decodeTableAt(memory);
    state = {
        .stateId = DecodeStateId,
        .allocatedFlag = allocatedFlag,
        .maxLen = layout.maxLen,
        .entryCount = static_cast<int32_t>(layout.entryCount),
        .entryBits = layout.entryBits,
        .valueShift = layout.direct ? EntryFormat<uint32_t, true>::DirectShift : layout.lenFieldBits + 1,
        .direct = layout.direct ? 1 : 0,
        .complete = 0,
        .tailCodes = tailCodesFor(records, nEntries),
        .nElements = nElements,
        .elementBits = elementBits,
        .tupleBits = nElements * elementBits,
    };
    return withEntryFormat(state, [&]<class Format>(const Format& format) -> Status {
        auto* const table = state.entries<typename Format::Entry>();
        // The caller's stages decide which tables are refused. Every code then decodes as the last of the
        // records that begin the bits, whatever the stages, so a wider root that fits changes no result; where
        // it meets a code through a shorter one's leaf, the caller's stages are built again.
        if (const Status status = fillTable(format, table, records, nEntries, layout); status != StatusOk) {
            return status;
        }
        if (!fillWithWiderRoot(format, table, records, nEntries, layout)) {
            fillTable(format, table, records, nEntries, layout);
        }
        state.complete = reachesOnlyCodes<Format>(table, 0) ? 1 : 0;
        return StatusOk;
    });
}

// The three set-up calls of either kind of state, given its sizing and tuple layout.
template <class Measure>
Status getSize(const VlcCodeEntry* records, const int32_t* widths, int* pSize, Measure measure) {
    if (anyNull(records, widths, pSize)) return StatusNullPointer;
    Layout layout;
    if (const Status status = measure(layout); status != StatusOk) return status;
    *pSize = static_cast<int>(layout.size);
    return StatusOk;
}

template <class Measure>
Status init(const VlcCodeEntry* records, int nEntries, const int32_t* widths, uint8_t* pMem, int nElements,
            int elementBits, Measure measure) {
    if (anyNull(records, widths, pMem)) return StatusNullPointer;
    Layout layout;
    if (const Status status = measure(layout); status != StatusOk) return status;
    return build(pMem, 0, records, nEntries, layout, nElements, elementBits);
}

template <class State, class Measure>
Status initAlloc(const VlcCodeEntry* records, int nEntries, const int32_t* widths, State** ppState, int nElements,
                 int elementBits, Measure measure) {
    if (anyNull(records, widths, ppState)) return StatusNullPointer;
    Layout layout;
    if (const Status status = measure(layout); status != StatusOk) return status;
    auto* const block = static_cast<uint8_t*>(AllocBlock_8u(static_cast<int>(layout.size)));
    if (block == nullptr) return StatusNoMemory;
    *ppState = reinterpret_cast<State*>(block);
    return build(block, 1, records, nEntries, layout, nElements, elementBits);
}

}  // namespace
}  // namespace kolac::vlc

using namespace kolac;
using namespace kolac::vlc;

Status kolsVLCDecodeGetSize_32s(const VlcCodeEntry* pCodeTable, int nEntries, const int32_t* pStageWidths, int nStages,
                                int* pSize) {
    return getSize(pCodeTable, pStageWidths, pSize,
                   [=](Layout& layout) { return measurePlain(pCodeTable, nEntries, pStageWidths, nStages, layout); });
}

Status kolsVLCDecodeInit_32s(const VlcCodeEntry* pCodeTable, int nEntries, const int32_t* pStageWidths, int nStages,
                             uint8_t* pMem) {
    return init(pCodeTable, nEntries, pStageWidths, pMem, 0, 0,
                [=](Layout& layout) { return measurePlain(pCodeTable, nEntries, pStageWidths, nStages, layout); });
}

Status kolsVLCDecodeInitAlloc_32s(const VlcCodeEntry* pCodeTable, int nEntries, const int32_t* pStageWidths,
                                  int nStages, VlcDecodeState** ppState) {
    return initAlloc(pCodeTable, nEntries, pStageWidths, ppState, 0, 0,
                     [=](Layout& layout) { return measurePlain(pCodeTable, nEntries, pStageWidths, nStages, layout); });
}

void kolsVLCDecodeFree_32s(VlcDecodeState* pState) {
    if (pState == nullptr) return;
    DecodeTable& state = *decodeTableAt(reinterpret_cast<uint8_t*>(pState));
    // Memory that holds no decoder is the caller's, whatever its words say.
    if (state.stateId != DecodeStateId) return;
    state.stateId = 0;
    if (state.allocatedFlag == 1) FreeBlock(pState);
}

Status kolsVLCDecodeUTupleGetSize_32s(const VlcCodeEntry* pCodeTable, int nEntries, const int32_t* pStageWidths,
                                      int nStages, int nElements, int elementBits, int* pSize) {
    return getSize(pCodeTable, pStageWidths, pSize, [=](Layout& layout) {
        return measureTuple(pCodeTable, nEntries, pStageWidths, nStages, nElements, elementBits, layout);
    });
}

Status kolsVLCDecodeUTupleInit_32s(const VlcCodeEntry* pCodeTable, int nEntries, const int32_t* pStageWidths,
                                   int nStages, int nElements, int elementBits, uint8_t* pMem) {
    return init(pCodeTable, nEntries, pStageWidths, pMem, nElements, elementBits, [=](Layout& layout) {
        return measureTuple(pCodeTable, nEntries, pStageWidths, nStages, nElements, elementBits, layout);
    });
}

Status kolsVLCDecodeUTupleInitAlloc_32s(const VlcCodeEntry* pCodeTable, int nEntries, const int32_t* pStageWidths,
                                        int nStages, int nElements, int elementBits, VlcDecodeUTupleState** ppState) {
    return initAlloc(pCodeTable, nEntries, pStageWidths, ppState, nElements, elementBits, [=](Layout& layout) {
        return measureTuple(pCodeTable, nEntries, pStageWidths, nStages, nElements, elementBits, layout);
    });
}

// A tuple state is a decoder state with more header fields after the same ones: one function has both names.
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wattribute-alias"  // the two pointer types differ
#endif
extern "C" void kolsVLCDecodeUTupleFree_32s(VlcDecodeUTupleState* pState)
    __attribute__((alias("kolsVLCDecodeFree_32s")));
