/*
 * Implements the allocation, cache-size and CPU-feature calls on top of one record per thread,
 * which counts requests and chooses which one fails.
 */
#include "support/companion.h"

#include <cstring>
#include <new>

#include "kolcore.h"

using kolac::test::companion;

kolac::test::Companion& kolac::test::companion() {
    thread_local Companion state;
    return state;
}

void* kolMalloc(int nBytes) {
    companion().lastRequestBytes = nBytes;
    // Compares the count before incrementing it, so 0 refuses the first request and -1 none. A
    // refused request still counts, which expectCleanAllocationFailures relies on.
    if (companion().requests++ == companion().failingRequest) return nullptr;
    void* const block = operator new (nBytes, std::align_val_t{64}, std::nothrow);
    if (block == nullptr) return nullptr;
    ++companion().liveBlocks;
    return std::memset(block, 0xA5, nBytes);  // so that nothing can rely on fresh memory being zero
}

void kolFree(void* block) {
    --companion().liveBlocks;
    operator delete (block, std::align_val_t{64});
}

int kolGetMaxCacheSizeB(int* pSize) {
    ++companion().cacheQueries;
    *pSize = companion().cacheBytes;
    return *pSize > 0 ? 0 : -1;
}

uint64_t kolGetEnabledCpuFeatures() {
    ++companion().featureQueries;
    return 0;
}
