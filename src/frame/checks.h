// The words in which exports spell their argument checks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kolac/types.h"

namespace kolac {

template <class... Pointee>
constexpr bool anyNull(const Pointee*... pointers) {
    return ((pointers == nullptr) || ...);
}

/// Whether any of the first `count` pointers of a list of rows or channels is null.
template <class Pointee>
constexpr bool anyNullIn(Pointee* const* list, int count) {
    for (int i = 0; i < count; ++i) {
        if (list[i] == nullptr) return true;
    }
    return false;
}

/// Both bounds are inside the range.
constexpr bool inRange(int64_t value, int64_t lowest, int64_t highest) { return value >= lowest && value <= highest; }

inline bool isAligned(const void* pointer, size_t boundary) {
    return reinterpret_cast<uintptr_t>(pointer) % boundary == 0;
}

/// The status of a finished call that warns about data off a 16-byte boundary.
template <class... Pointee>
Status alignmentStatus(const Pointee*... pointers) {
    return (isAligned(pointers, 16) && ...) ? StatusOk : StatusMisalignedData;
}

}  // namespace kolac
