/*
 * Buffers for tests that catch stray accesses in two ways. One surrounds the usable bytes with a
 * known pattern, poisoned under AddressSanitizer, and compares it on destruction. The other ends
 * the data at an inaccessible page, so touching that page faults at once.
 */
#include "support/buffers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(start, size)
#define ASAN_UNPOISON_MEMORY_REGION(start, size)
#endif

namespace kolac::test {
namespace {

constexpr size_t FenceBytes = 128;
constexpr uint8_t Junk = 0xA5;
constexpr size_t PageBytes = 4096;

bool isJunk(const uint8_t* first, const uint8_t* last) {
    return std::all_of(first, last, [](uint8_t byte) { return byte == Junk; });
}

}  // namespace

// The misalignment bytes count as part of the front fence, so they are checked too.
FencedBytes::FencedBytes(size_t size, size_t misalignment)
    : block_(static_cast<uint8_t*>(operator new (2 * FenceBytes + misalignment + size, std::align_val_t{64}))),
      data_(block_ + FenceBytes + misalignment),
      size_(size) {
    std::memset(block_, Junk, 2 * FenceBytes + misalignment + size);
    ASAN_POISON_MEMORY_REGION(block_, data_ - block_);
    ASAN_POISON_MEMORY_REGION(data_ + size, FenceBytes);
}

FencedBytes::~FencedBytes() {
    // Unpoisoning must come first, because the checks below read the fences themselves.
    ASAN_UNPOISON_MEMORY_REGION(block_, data_ + size_ + FenceBytes - block_);
    EXPECT_TRUE(isJunk(block_, data_)) << "written before a buffer of " << size_ << " bytes";
    EXPECT_TRUE(isJunk(data_ + size_, data_ + size_ + FenceBytes)) << "written after a buffer of " << size_ << " bytes";
    operator delete (block_, std::align_val_t{64});
}

// The last page stays inaccessible. For 5000 bytes without slack, 5000 / 4096 + 2 gives 3 pages:
// the guard starts at 8192 and the data at 3192. Empty input still gets one writable page. Slack
// needs no clearing, since fresh pages read as zero.
GuardedBytes::GuardedBytes(std::span<const uint8_t> bytes, size_t slack)
    : mappedBytes_(((bytes.size() + slack) / PageBytes + 2) * PageBytes) {
    const size_t guardAt = mappedBytes_ - PageBytes;
#ifdef _WIN32
    mapping_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, mappedBytes_, MEM_RESERVE, PAGE_NOACCESS));
    VirtualAlloc(mapping_, guardAt, MEM_COMMIT, PAGE_READWRITE);
#else
    mapping_ = static_cast<uint8_t*>(mmap(nullptr, mappedBytes_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(mapping_, guardAt, PROT_READ | PROT_WRITE);
#endif
    data_ = mapping_ + guardAt - slack - bytes.size();
    std::ranges::copy(bytes, data_);
}

GuardedBytes::~GuardedBytes() {
#ifdef _WIN32
    VirtualFree(mapping_, 0, MEM_RELEASE);
#else
    munmap(mapping_, mappedBytes_);
#endif
}

}  // namespace kolac::test
