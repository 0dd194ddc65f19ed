// The decoders' multi-stage look-up table, and the walk through it that every decoder shares.
//
// A sub-table is a width element w followed by 2^w slots; the root starts at entry 0. A slot is a leaf (the code
// bits r that this stage consumes, and the value), a link (the position of the next sub-table's width element)
// or the unfilled mark. How an entry holds these is its format (EntryFormat below).
#pragma once

#include <cstdint>
#include <type_traits>

#include "frame/bit_stream.h"
#include "frame/checks.h"
#include "frame/placement.h"
#include "kolac/vlc.h"
#include "vector/lanes.h"
#include "vector/table_math.h"
#include "vlc/word_reader.h"

namespace kolac::vlc {

inline constexpr int32_t DecodeStateId = stateTag(0x60);

// Entry n is 2^n - 1: the mask of an n-bit field, up to 32 bits.
inline constexpr auto BitMaskTable =
    makeTable<uint32_t, 33>([](int n) { return n == 32 ? ~uint32_t{0} : (uint32_t{1} << n) - 1; });
static_assert(BitMaskTable[0] == 0 && BitMaskTable[5] == 31 && BitMaskTable[32] == 0xFFFFFFFF);
inline constexpr int StateAlignment = 64;

// The header of a plain or a tuple decoder state. The table always starts TableOffset bytes after it, so the
// state needs no pointer to itself.
struct DecodeTable {
    int32_t stateId;
    int32_t allocatedFlag;
    int32_t maxLen;      // the longest code: the look-ahead of each step
    int32_t entryCount;  // E
    int32_t entryBits;   // 8, 16 or 32
    int32_t valueShift;  // where a leaf's value begins
    int32_t direct;      // 1 for entries in the direct format
    int32_t complete;    // 1 when every bit pattern begins a code
    int32_t tailCodes;   // of a block, those read without refillBytes() (complete tables)
    int32_t nElements;   // 0 in a plain state
    int32_t elementBits;
    int32_t tupleBits;  // nElements * elementBits

    static constexpr int TableOffset = 64;

    template <class Entry>
    const Entry* entries() const {
        return reinterpret_cast<const Entry*>(reinterpret_cast<const uint8_t*>(this) + TableOffset);
    }
    template <class Entry>
    Entry* entries() {
        return reinterpret_cast<Entry*>(reinterpret_cast<uint8_t*>(this) + TableOffset);
    }
};
static_assert(sizeof(DecodeTable) <= DecodeTable::TableOffset);

// The two formats of an entry. In the flagged format, which every table fits, bit 0 tells a leaf (1) from a link
// (0); a leaf keeps r in bits 1..L and its value from bit L + 1 up, a link its position from bit 1 up. In the
// direct format a leaf keeps r in bits 0..5 and a link has 0 there, with the value or the position from bit 6 up:
// shifting the 64-bit cache by a root leaf itself takes r, so nothing but that shift stands between a loaded
// entry and the next look-up. Values read back the same in both, so the builder takes the direct format wherever
// they and the positions fit.
template <class EntryType, bool IsDirect>
struct EntryFormat {
    using Entry = EntryType;
    static constexpr bool Direct = IsDirect;
    static constexpr int DirectShift = 6;  // the bits of a shift count of the 64-bit cache
    static constexpr Entry Unfilled = static_cast<Entry>(Direct ? ~Entry{63} : ~Entry{1});

    explicit EntryFormat(int shift) : valueShift(shift), lengthMask(BitMaskTable[shift - 1]) {}

    KOLAC_INLINE static bool isLeaf(uint32_t entry) { return (entry & (Direct ? 63 : 1)) != 0; }
    /// The code bits that a leaf consumes in its stage.
    KOLAC_INLINE int length(uint32_t entry) const {
        return static_cast<int>(Direct ? entry & 63 : (entry >> 1) & lengthMask);
    }
    static uint32_t position(uint32_t entry) { return entry >> (Direct ? DirectShift : 1); }
    static Entry link(uint32_t position) { return static_cast<Entry>(position << (Direct ? DirectShift : 1)); }
    Entry leaf(uint32_t value, int r) const {
        return static_cast<Entry>((value << shift()) + (Direct ? static_cast<uint32_t>(r) : 2u * r + 1));
    }
    /// A leaf's value, read as signed.
    KOLAC_INLINE int32_t signedValue(Entry entry) const {
        return static_cast<int32_t>(static_cast<std::make_signed_t<Entry>>(entry)) >> shift();
    }
    /// Where the value begins: a constant in the direct format.
    KOLAC_INLINE int shift() const { return Direct ? DirectShift : valueShift; }

    int valueShift;
    uint32_t lengthMask;  // of r in the flagged format
};

/// The state that a caller's pointer stands for: it is rounded up again on every call.
template <class Pointer>
auto* decodeTableAt(Pointer* state) {
    using Memory = std::conditional_t<std::is_const_v<Pointer>, const uint8_t, uint8_t>;
    return stateAt<DecodeTable, StateAlignment>(reinterpret_cast<Memory*>(state));
}

/// A decoded leaf: its entry as stored, and the bits that the code took; used < 0 for bits that begin no code.
template <class Entry>
struct Leaf {
    Entry entry;
    int used;
    uint32_t shift;  // used in its low six bits: for a root leaf in the direct format, the entry itself
};

/// Writes to *pEntries the number of look-up entries that the table needs with the given (cut) stage widths.
void VLCDecodeCountEntries_32s(const VlcCodeEntry* pCodeTable, int nEntries, const int* pWidths, int nStages,
                               int64_t* pEntries);

/// What a walk needs of the state, read once per call.
template <class Format>
struct Walk {
    using Entry = typename Format::Entry;

    explicit Walk(const DecodeTable& state)
        : table(state.entries<Entry>()), rootShift(64 - table[0]), format(state.valueShift) {}

    /// The leaf for `window`, the coming stream bits from bit 63 down (at least maxLen of them valid).
    KOLAC_INLINE Leaf<Entry> operator()(uint64_t window) const {
        const uint32_t entry = table[1 + (window >> rootShift)];
        if (Format::isLeaf(entry)) [[likely]]
            return {static_cast<Entry>(entry), format.length(entry), Format::Direct ? entry : format.length(entry)};
        return onFromRoot(window, static_cast<Entry>(entry));
    }

    // Through the links of the further stages.
    Leaf<Entry> onFromRoot(uint64_t window, Entry entry) const {
        int before = 64 - rootShift;  // the bits of the stages passed
        for (;;) {
            if (entry == Format::Unfilled) return {entry, -1, 0};
            const uint32_t subTable = Format::position(entry);
            const int width = table[subTable];
            entry = table[subTable + 1 + ((window << before) >> (64 - width))];
            if (Format::isLeaf(entry)) {
                const int used = before + format.length(entry);
                return {entry, used, static_cast<uint32_t>(used)};
            }
            before += width;
        }
    }

    KOLAC_INLINE int32_t signedValue(Entry entry) const { return format.signedValue(entry); }

    const Entry* table;
    int rootShift;
    Format format;
};

/// Decodes the next code and moves past it; false for bits that begin no code.
template <class Format, class Entry = typename Format::Entry>
KOLAC_INLINE bool takeCode(WordReader& reader, const Walk<Format>& walk, Entry& entry) {
    const Leaf<Entry> leaf = walk(reader.bits());
    if (leaf.used < 0) return false;
    entry = leaf.entry;
    reader.skip(leaf.used, leaf.shift);
    reader.refill();
    return true;
}

/// Where the magnitudes of a tuple leaf lie: element 0 in the highest bits of the value.
struct TupleLayout {
    explicit TupleLayout(const DecodeTable& state)
        : top(state.tupleBits + state.valueShift),
          elementBits(state.elementBits),
          mask(BitMaskTable[state.elementBits]) {}

    KOLAC_INLINE int magnitude(uint32_t entry, int k) const {
        return static_cast<int>((entry >> (top - elementBits * (k + 1))) & mask);
    }

    int top;
    int elementBits;
    uint32_t mask;
};

/// Calls body(format) with the entry format of the state: the width and the format are chosen once per call.
template <class Body>
KOLAC_INLINE auto withEntryFormat(const DecodeTable& state, Body body) {
    const int shift = state.valueShift;
    switch (state.entryBits) {
        case 16:
            return state.direct != 0 ? body(EntryFormat<uint16_t, true>(shift))
                                     : body(EntryFormat<uint16_t, false>(shift));
        case 32:
            return state.direct != 0 ? body(EntryFormat<uint32_t, true>(shift))
                                     : body(EntryFormat<uint32_t, false>(shift));
        default: return body(EntryFormat<uint8_t, false>(shift));
    }
}

/// The checks of every decoder, in order: null pointers, the bit offset, the state's tag. Null after a failure.
inline const DecodeTable* checkedDecoderState(uint8_t** ppBitStream, const int* pOffset, const void* pDst,
                                              const void* pState, Status badOffset, Status wrongState, Status& status) {
    status = StatusNullPointer;
    if (anyNull(ppBitStream, pOffset, pDst, pState)) return nullptr;
    status = badOffset;
    if (static_cast<unsigned>(*pOffset) > 7) return nullptr;
    const DecodeTable* const state = decodeTableAt(static_cast<const uint8_t*>(pState));
    status = wrongState;
    if (state->stateId != DecodeStateId) return nullptr;
    status = StatusOk;
    return state;
}

/// Runs kernel(format, reader) from the caller's position, and moves the position only if it succeeds.
template <class Kernel>
Status runDecoder(uint8_t** ppBitStream, int* pOffset, const DecodeTable& state, Kernel kernel) {
    WordReader reader(*ppBitStream, *pOffset);
    const Status status = withEntryFormat(state, [&](auto format) { return kernel(format, reader); });
    if (status == StatusOk) reader.storeTo({ppBitStream, pOffset});
    return status;
}

}  // namespace kolac::vlc
