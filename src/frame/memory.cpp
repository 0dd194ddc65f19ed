/*
 * Passes allocation and release on to kolMalloc and kolFree, checking the counts first.
 */
#include "frame/memory.h"

#include <climits>

#include "kolcore.h"

namespace kolac {

void* AllocBlock_8u(int nBytes) { return nBytes < 1 ? nullptr : kolMalloc(nBytes); }

float* AllocBlock_32f(int nFloats) {
    constexpr int FloatBytes = sizeof(float);
    // Dividing the limit keeps the product below inside an int: at most 536870911 floats.
    if (nFloats < 1 || nFloats > INT_MAX / FloatBytes) return nullptr;
    return static_cast<float*>(kolMalloc(nFloats * FloatBytes));
}

void FreeBlock(void* block) { kolFree(block); }

}  // namespace kolac
