// The encoder state, the plain encoders and the bit counter.
#include <algorithm>
#include <bit>
#include <climits>

#include "frame/checks.h"
#include "frame/memory.h"
#include "kolac/vlc.h"
#include "vlc/encode_table.h"

namespace kolac::vlc {
namespace {

// With the formula in measure this leaves 128 bytes besides the two tables: the 64 up to the
// lengths and 64 to spare.
constexpr int HeaderBytes = 132;

// The dimensions that measure derives from the records. The counts are 64-bit because values from
// INT32_MIN to INT32_MAX span 2^32, which no int32 holds.
struct Layout {
    int32_t minValue;
    int64_t valueCount;
    int indexBits;
    int64_t size;
};

// Finds the value range in one pass and sizes the tables by that range, not by the number of
// records, so two records with distant values can need a large state.
Status measure(const VlcCodeEntry* records, int nEntries, Layout& layout) {
    if (nEntries < 1) return StatusVlcBadInput;
    int32_t least = INT32_MAX;
    int32_t largest = INT32_MIN;
    for (int i = 0; i < nEntries; ++i) {
        // A length of 0 is accepted and codes its value in no bits. The upper bound keeps the mask
        // shift in build within 0..31.
        if (!inRange(records[i].length, 0, 32)) return StatusVlcBadInput;
        least = std::min(least, records[i].value);
        largest = std::max(largest, records[i].value);
    }
    layout.minValue = least;
    layout.valueCount = int64_t{largest} - least + 1;
    // The bit width of the count itself gives more slots than values: 5 values take 3 bits and 8
    // slots, 8 values take 4 bits and 16 slots.
    layout.indexBits = static_cast<int>(std::bit_width(static_cast<uint64_t>(layout.valueCount)));
    // For the values 0..4 this is (4 + 8) * 4 + 132 = 180 bytes.
    layout.size = (layout.valueCount - 1 + (int64_t{1} << layout.indexBits)) * 4 + HeaderBytes;
    // The callers cast the size to int, and build casts valueCount to int32; this bound makes both
    // casts exact.
    if (layout.size > INT_MAX) return StatusVlcBadInput;
    return StatusOk;
}

void build(uint8_t* memory, int allocatedFlag, const VlcCodeEntry* records, int nEntries, const Layout& layout) {
    auto& state = *stateAt<EncodeTable, 64>(memory);
    state = {
        .stateId = EncodeStateId,
        .allocatedFlag = allocatedFlag,
        .minValue = layout.minValue,
        .indexBits = layout.indexBits,
        .valueCount = static_cast<int32_t>(layout.valueCount),
    };
    auto* const lengths = const_cast<int32_t*>(state.lengths());
    auto* const codes = const_cast<uint32_t*>(state.codes());
    // Gaps between the values keep this mark, by which lookUp rejects a value inside the range
    // that no record holds.
    std::fill_n(lengths, int64_t{1} << layout.indexBits, EncodeTable::NoCode);
    std::fill_n(codes, layout.valueCount, 0u);
    // From the last record to the first, so that the first of several with one value counts.
    for (int i = nEntries - 1; i >= 0; --i) {
        const int64_t index = int64_t{records[i].value} - layout.minValue;
        const int length = records[i].length;
        lengths[index] = length;
        // Bits above the length are cleared: length 3 gives the mask ~0u >> 29 = 7. Length 0 is
        // handled apart because a shift by 32 is undefined.
        codes[index] = length == 0 ? 0 : static_cast<uint32_t>(records[i].code) & (~0u >> (32 - length));
    }
}

// Writes the codes; after one that ends inside the aligned word it began in, the rest of that word is set to ones.
Status encodeValues(const int16_t* src, int len, BitStreamPosition position, const EncodeTable& state) {
    WordWriter writer(*position.ppBitStream, *position.pOffset);
    EncodeTable::Code code{};
    for (int i = 0; i < len - 1; ++i) {
        if (!state.lookUp(src[i], code)) return StatusVlcBadInput;
        writer.put(code.bits, code.length);
    }
    if (!state.lookUp(src[len - 1], code)) return StatusVlcBadInput;
    // Taken before the last put, which moves the writer on. With 10 bits of the word used, 22
    // remain, and a code of 5 bits leaves 17 to fill.
    const int avail = 32 - writer.bitInWord();
    writer.put(code.bits, code.length);
    writer.finish(position, code.length < avail ? avail - code.length : 0);
    return StatusOk;
}

// Reads *pOffset, so the callers test for null first. The cast turns a negative offset into a
// large number, and one comparison covers both ends of 0..7.
Status checkedEncoder(const EncodeTable*& state, const void* pState, const int* pOffset) {
    state = stateAt<EncodeTable, 64>(static_cast<const uint8_t*>(pState));
    if (state->stateId != EncodeStateId || static_cast<unsigned>(*pOffset) > 7) return StatusVlcBadInput;
    return StatusOk;
}

}  // namespace
}  // namespace kolac::vlc

using namespace kolac;
using namespace kolac::vlc;

Status kolsVLCEncodeGetSize_32s(const VlcCodeEntry* pCodeTable, int nEntries, int* pSize) {
    if (anyNull(pCodeTable, pSize)) return StatusNullPointer;
    Layout layout{};
    if (const Status status = measure(pCodeTable, nEntries, layout); status != StatusOk) return status;
    *pSize = static_cast<int>(layout.size);
    return StatusOk;
}

// pMem needs the size that kolsVLCEncodeGetSize_32s gives for the same table. The flag 0 keeps
// kolsVLCEncodeFree_32s from releasing the caller's memory.
Status kolsVLCEncodeInit_32s(const VlcCodeEntry* pCodeTable, int nEntries, uint8_t* pMem) {
    if (anyNull(pCodeTable, pMem)) return StatusNullPointer;
    Layout layout{};
    if (const Status status = measure(pCodeTable, nEntries, layout); status != StatusOk) return status;
    build(pMem, 0, pCodeTable, nEntries, layout);
    return StatusOk;
}

// Sets *ppState only on success, to the start of the block, which is the address that FreeBlock
// must later get.
Status kolsVLCEncodeInitAlloc_32s(const VlcCodeEntry* pCodeTable, int nEntries, VlcEncodeState** ppState) {
    if (anyNull(pCodeTable, ppState)) return StatusNullPointer;
    Layout layout{};
    if (const Status status = measure(pCodeTable, nEntries, layout); status != StatusOk) return status;
    auto* const block = static_cast<uint8_t*>(AllocBlock_8u(static_cast<int>(layout.size)));
    if (block == nullptr) return StatusNoMemory;
    build(block, 1, pCodeTable, nEntries, layout);
    *ppState = reinterpret_cast<VlcEncodeState*>(block);
    return StatusOk;
}

void kolsVLCEncodeFree_32s(VlcEncodeState* pState) {
    if (pState == nullptr) return;
    auto& state = *stateAt<EncodeTable, 64>(reinterpret_cast<uint8_t*>(pState));
    // Memory that holds no encoder is the caller's, whatever its words say.
    if (state.stateId != EncodeStateId) return;
    // Clearing the tag makes the encoders and the counter reject caller-owned memory after this
    // call, until it is initialized again.
    state.stateId = 0;
    if (state.allocatedFlag == 1) FreeBlock(pState);
}

// Codes a block of one value, so the ones that fill the rest of the word can follow each call's
// code.
Status kolsVLCEncodeOne_16s1u(int16_t value, uint8_t** ppBitStream, int* pOffset, const VlcEncodeState* pState) {
    if (anyNull(pState, ppBitStream, pOffset)) return StatusNullPointer;
    const EncodeTable* state = nullptr;
    if (const Status status = checkedEncoder(state, pState, pOffset); status != StatusOk) return status;
    return encodeValues(&value, 1, {ppBitStream, pOffset}, *state);
}

Status kolsVLCEncodeBlock_16s1u(const int16_t* pSrc, int len, uint8_t** ppBitStream, int* pOffset,
                                const VlcEncodeState* pState) {
    if (anyNull(pSrc, pState, ppBitStream, pOffset)) return StatusNullPointer;
    if (len < 1) return StatusVlcBadInput;
    const EncodeTable* state = nullptr;
    if (const Status status = checkedEncoder(state, pState, pOffset); status != StatusOk) return status;
    return encodeValues(pSrc, len, {ppBitStream, pOffset}, *state);
}

// Sums code lengths only; the ones that encodeValues may add after the last code are not counted.
Status kolsVLCCountBits_16s32s(const int16_t* pSrc, int len, int32_t* pCountBits, const VlcEncodeState* pState) {
    if (anyNull(pSrc, pCountBits, pState)) return StatusNullPointer;
    const auto& state = *stateAt<EncodeTable, 64>(reinterpret_cast<const uint8_t*>(pState));
    if (len < 1 || state.stateId != EncodeStateId) return StatusVlcBadInput;
    // 2^26 codes of 32 bits already make 2^31, one more than an int32 holds, so the sum is 64-bit
    // and storeBitCount tests it.
    int64_t bits = 0;
    EncodeTable::Code code{};
    for (int i = 0; i < len; ++i) {
        if (!state.lookUp(pSrc[i], code)) return StatusVlcBadInput;
        bits += code.length;
    }
    if (!storeBitCount(bits, pCountBits)) return StatusVlcBadInput;
    return StatusOk;
}
