// The encoders' state: the length and the code of each value between the table's least and largest, by index.
#pragma once

#include <cstdint>

#include "frame/checks.h"
#include "frame/placement.h"
#include "vector/lanes.h"
#include "vlc/word_writer.h"

namespace kolac::vlc {

inline constexpr int32_t EncodeStateId = stateTag(0x5F);

// The lengths always start LengthsOffset bytes after the header, so the state needs no pointer to itself.
struct EncodeTable {
    int32_t minValue;
    int32_t indexBits;  // 2^indexBits length slots come before the codes
    int32_t allocatedFlag;
    int32_t stateId;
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

/// The checks of the escape encoders and counters after their null pointers: the bit offset where there is one,
/// then the tag. Null after a failure.
inline const EncodeTable* checkedEncoderState(const void* pState, Status wrongState, Status& status) {
    const auto* const state = stateAt<EncodeTable, 64>(static_cast<const uint8_t*>(pState));
    status = StatusOk;
    if (state->stateId != EncodeStateId) status = wrongState;
    return status == StatusOk ? state : nullptr;
}

inline int absolute(int value) { return value < 0 ? -value : value; }

inline int clampTo(int value, int limit) { return value < -limit ? -limit : value > limit ? limit : value; }

}  // namespace kolac::vlc
