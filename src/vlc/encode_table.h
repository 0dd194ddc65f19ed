// The encoders' state: the length and the code of each value between the table's least and largest, by index.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/checks.h"
#include "frame/placement.h"
#include "vector/lanes.h"
#include "vlc/word_writer.h"

namespace kolac::vlc {

inline constexpr int32_t EncodeStateId = stateTag(0x5F);

// The lengths always start LengthsOffset bytes after the header, so the state needs no pointer to itself. The
// tag and the flag lie where a decoder state keeps its own, so that neither kind of state passes the other's check.
struct EncodeTable {
    int32_t stateId;
    int32_t allocatedFlag;
    int32_t minValue;
    int32_t indexBits;   // 2^indexBits length slots come before the codes
    int32_t valueCount;  // max - min + 1

    static constexpr int LengthsOffset = 64;
    static constexpr int32_t NoCode = -1;  // the length of a value that no record holds

    const int32_t* lengths() const {
        return reinterpret_cast<const int32_t*>(reinterpret_cast<const uint8_t*>(this) + LengthsOffset);
    }
    const uint32_t* codes() const { return reinterpret_cast<const uint32_t*>(lengths() + (int64_t{1} << indexBits)); }

    struct Code {
        uint32_t bits;
        int length;
    };

    /// False for a value that the table lacks.
    KOLAC_INLINE bool lookUp(int32_t value, Code& code) const {
        const int64_t index = int64_t{value} - minValue;
        if (static_cast<uint64_t>(index) >= static_cast<uint64_t>(valueCount)) return false;
        code = {codes()[index], lengths()[index]};
        return code.length != NoCode;
    }
};
static_assert(sizeof(EncodeTable) <= EncodeTable::LengthsOffset);
static_assert(offsetof(EncodeTable, stateId) == 0 && offsetof(EncodeTable, allocatedFlag) == 4);

/// The checks of the escape encoders and counters after their null pointers: the bit offset where there is one,
/// then the tag. Null after a failure.
inline const EncodeTable* checkedEncoderState(const void* pState, Status wrongState, Status& status) {
    const auto* const state = stateAt<EncodeTable, 64>(static_cast<const uint8_t*>(pState));
    status = StatusOk;
    if (state->stateId != EncodeStateId) status = wrongState;
    return status == StatusOk ? state : nullptr;
}

/// Writes a counter's sum of bits; false, with nothing written, for a sum that an int32 cannot hold.
inline bool storeBitCount(int64_t bits, int32_t* pCountBits) {
    if (bits > INT32_MAX) return false;
    *pCountBits = static_cast<int32_t>(bits);
    return true;
}

inline int absolute(int value) { return value < 0 ? -value : value; }

inline int clampTo(int value, int limit) { return value < -limit ? -limit : value > limit ? limit : value; }

}  // namespace kolac::vlc
