/*
 * Implements the services on top of the C runtime and CPUID. Blocks are aligned to 64 bytes and
 * must go back through kolFree, and the two processor queries ask the hardware anew at each call.
 */
#include "kolcore.h"

#include <cpuid.h>
#include <malloc.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

constexpr size_t BlockAlignment = 64;

// The two CPUID leaves that list the caches. They share one format, and a processor fills one or the other.
constexpr unsigned CacheLeaves[] = {4, 0x8000001D};
constexpr unsigned MaxCaches = 16;

// Multiplies out each cache that the leaf lists and keeps the largest. The fields hold one less
// than their value: 8 ways, 1 partition, 64-byte lines and 64 sets come as 7, 0, 63 and 63 and
// give 32768 bytes. An unsupported leaf yields 0.
uint64_t largestCacheIn(unsigned leaf) {
    uint64_t largest = 0;
    for (unsigned index = 0; index < MaxCaches; ++index) {
        unsigned kind = 0, geometry = 0, lastSet = 0, unused = 0;
        // Type 0 ends the list.
        if (!__get_cpuid_count(leaf, index, &kind, &geometry, &lastSet, &unused) || (kind & 0x1F) == 0) break;
        const uint64_t ways = (geometry >> 22) + 1;
        const uint64_t partitions = ((geometry >> 12) & 0x3FF) + 1;
        const uint64_t lineBytes = (geometry & 0xFFF) + 1;
        largest = std::max(largest, ways * partitions * lineBytes * (uint64_t{lastSet} + 1));
    }
    return largest;
}

}  // namespace

void* kolMalloc(int nBytes) {
    if (nBytes < 1) return nullptr;
#ifdef _WIN32
    return _aligned_malloc(nBytes, BlockAlignment);
#else
    void* block = nullptr;
    return posix_memalign(&block, BlockAlignment, nBytes) == 0 ? block : nullptr;
#endif
}

void kolFree(void* block) {
#ifdef _WIN32
    // Blocks from _aligned_malloc must not go to free.
    _aligned_free(block);
#else
    std::free(block);
#endif
}

int kolGetMaxCacheSizeB(int* pSize) {
    uint64_t largest = 0;
    for (const unsigned leaf : CacheLeaves) largest = std::max(largest, largestCacheIn(leaf));
    // On failure the caller's variable stays untouched.
    if (pSize == nullptr || largest == 0) return -1;
    *pSize = static_cast<int>(std::min<uint64_t>(largest, INT_MAX));
    return 0;
}

uint64_t kolGetEnabledCpuFeatures() {
    __builtin_cpu_init();  // a caller's load hook may run before ours
    uint64_t features = 0;
    if (__builtin_cpu_supports("sse")) features |= KolCpuSse;
    if (__builtin_cpu_supports("sse2")) features |= KolCpuSse2;
    if (__builtin_cpu_supports("sse3")) features |= KolCpuSse3;
    if (__builtin_cpu_supports("ssse3")) features |= KolCpuSsse3;
    if (__builtin_cpu_supports("sse4.1")) features |= KolCpuSse41;
    if (__builtin_cpu_supports("sse4.2")) features |= KolCpuSse42;
    if (__builtin_cpu_supports("avx")) features |= KolCpuAvx;
    return features;
}
