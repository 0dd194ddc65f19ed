// Copies, for buffers that do not overlap, and moves, for those that may. The checked ones return
// StatusNullPointer, then StatusBadSize for a count below 1. They are inline so that a fixed count costs no call.
#pragma once

#include <cstring>

#include "frame/checks.h"

namespace kolac {
namespace detail {

template <bool MayOverlap>
Status transfer(const void* src, void* dst, int len, size_t elementBytes) {
    if (anyNull(src, dst)) return StatusNullPointer;
    if (len < 1) return StatusBadSize;
    if constexpr (MayOverlap) {
        std::memmove(dst, src, len * elementBytes);
    } else {
        std::memcpy(dst, src, len * elementBytes);
    }
    return StatusOk;
}

}  // namespace detail

inline Status CopyBlock_8u(const void* src, void* dst, int nBytes) {
    return detail::transfer<false>(src, dst, nBytes, 1);
}

inline Status CopyBlock_32f(const float* src, float* dst, int len) {
    return detail::transfer<false>(src, dst, len, sizeof *dst);
}

inline Status MoveBlock_8u(const void* src, void* dst, int nBytes) {
    return detail::transfer<true>(src, dst, nBytes, 1);
}

inline Status MoveBlock_32f(const float* src, float* dst, int len) {
    return detail::transfer<true>(src, dst, len, sizeof *dst);
}

/// Returns `dst`.
inline void* CopyBlockUnchecked_8u(const void* src, void* dst, int nBytes) { return std::memcpy(dst, src, nBytes); }

}  // namespace kolac
