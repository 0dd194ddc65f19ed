/*
 * Fills arrays with one value, writing past the caches when the buffer is too large for them. The
 * checked and unchecked entry points share one routine, which streams whole 16-byte blocks and
 * leaves the start and the remainder to ordinary stores. The zero fills run on bytes, since a
 * float of all zero bits is +0.
 */
#include "vector/fill.h"

#include <cstring>

#include "frame/checks.h"
#include "frame/placement.h"
#include "kolcore.h"
#include "vector/lanes.h"

namespace kolac {
namespace {

constexpr size_t StreamingThreshold = 2 << 20;

bool wouldFlushTheCaches(size_t nBytes) {
    // Small buffers return here, which spares them the cache query. If the query fails, the answer
    // is also false and the fill stays cached.
    if (nBytes <= StreamingThreshold) return false;
    int cacheBytes = 0;
    return kolGetMaxCacheSizeB(&cacheBytes) == 0 && cacheBytes > 0 && nBytes > static_cast<size_t>(cacheBytes);
}

template <class T>
void fillCached(T value, T* dst, size_t count) {
    if constexpr (sizeof(T) == 1) {
        std::memset(dst, value, count);
    } else {
        forLanes<Lanes<T, 4>>(count, [=]<class V>(V, size_t i) { store(dst + i, splat<V>(value)); });
    }
}

template <class T>
T* fill(T value, T* dst, size_t count) {
    constexpr size_t PerVector = sizeof(int4) / sizeof(T);
    size_t done = 0;
    // Without element alignment, no whole number of elements would reach the 64-byte boundary
    // sought below.
    if (isAligned(dst, sizeof(T)) && wouldFlushTheCaches(count * sizeof(T))) {
        // Counted in elements: an int32_t buffer 8 bytes past a boundary needs 56 bytes, so 14.
        done = alignUp(dst, 64) - dst;
        fillCached(value, dst, done);
        const auto pattern = bitCast<int4>(splat<Lanes<T, PerVector>>(value));
        for (; done + PerVector <= count; done += PerVector) storeStreaming(dst + done, pattern);
        finishStreaming();
    }
    // The tail after streaming, or the whole buffer if nothing was streamed.
    fillCached(value, dst + done, count - done);
    return dst;
}

Status zeroChecked(void* dst, int len, size_t elementBytes) {
    if (anyNull(dst)) return StatusNullPointer;
    if (len < 1) return StatusBadSize;
    fill<uint8_t>(0, static_cast<uint8_t*>(dst), len * elementBytes);
    return StatusOk;
}

}  // namespace

Status ZeroFill_8u(void* dst, int nBytes) { return zeroChecked(dst, nBytes, 1); }
Status ZeroFill_16s(int16_t* dst, int len) { return zeroChecked(dst, len, sizeof *dst); }
Status ZeroFill_32f(float* dst, int len) { return zeroChecked(dst, len, sizeof *dst); }
Status ZeroFill_32fc(Complex_32fc* dst, int len) { return zeroChecked(dst, len, sizeof *dst); }

Status Fill_32s(int32_t value, int32_t* dst, int len) {
    if (anyNull(dst)) return StatusNullPointer;
    if (len < 1) return StatusBadSize;
    fill(value, dst, len);
    return StatusOk;
}

void* ZeroFillStreaming_8u(void* dst, int nBytes) { return FillStreaming_8u(0, dst, nBytes); }
void* FillStreaming_8u(uint8_t value, void* dst, int nBytes) { return fill(value, static_cast<uint8_t*>(dst), nBytes); }
int32_t* FillStreaming_32s(int32_t value, int32_t* dst, int len) { return fill(value, dst, len); }

}  // namespace kolac
