/*
 * Tests block fills, moves and copies over a range of lengths, offsets and overlaps. Memory is
 * given known contents, the routine runs, and the bytes are counted or compared with a saved
 * pattern. The test of large fills sets the cache size that companion() reports and reads back how
 * often it was asked; it restores the defaults at its end, so that later tests do not inherit the
 * setting.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "support/buffers.h"
#include "support/companion.h"
#include "vector/copy.h"
#include "vector/fill.h"

namespace kolac::test {
namespace {

// Sizes around the kernels' boundaries; ExactBuffer fails a test on any write outside them.
constexpr int FillSizes[] = {1, 31, 255, 256, 257, 32768 + 17, 40000 + 3};

TEST(Fill, WritesExactlyItsBytesAtEveryOffset) {
    for (const int bytes : FillSizes) {
        for (const size_t offset : {0, 1, 3, 8, 31, 63}) {
            const ExactBuffer<uint8_t> buffer(bytes, offset);
            ASSERT_EQ(ZeroFill_8u(buffer.data(), bytes), StatusOk);
            EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), bytes) << bytes << " at " << offset;
            // Writes another value over the zeros, so a byte that this fill skips lowers the
            // count.
            FillStreaming_8u(2, buffer.data(), bytes);
            EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 2), bytes) << bytes << " at " << offset;
        }
    }
    const ExactBuffer<int32_t> words(5, 4);
    ASSERT_EQ(Fill_32s(7, words.data(), 5), StatusOk);
    EXPECT_EQ(words.values(), std::vector<int32_t>(5, 7));
}

TEST(Fill, StreamsOnlyBuffersLargerThanBothTwoMegabytesAndTheLargestCache) {
    // 524288 floats are exactly 2 MiB, a size that must be settled without asking for the cache;
    // one float more takes one query. The zeros must come out the same whether the query fails or
    // reports a cache smaller or larger than the buffer.
    constexpr int Floats = (2 << 20) / 4;
    const struct {
        int len;
        int cacheBytes;  // 0 makes the query fail
        int queries;
    } cases[] = {{Floats, 1 << 20, 0}, {Floats + 1, 1 << 20, 1}, {Floats + 1, 0, 1}, {Floats + 1, 64 << 20, 1}};
    for (const auto& [len, cacheBytes, queries] : cases) {
        const ExactBuffer<float> buffer(len, 4);
        std::fill(buffer.begin(), buffer.end(), 1.0f);
        // The assignment also puts the remaining members back to their defaults, so the query
        // count starts anew for each row.
        companion() = {.cacheBytes = cacheBytes};
        ASSERT_EQ(ZeroFill_32f(buffer.data(), len), StatusOk);
        EXPECT_EQ(companion().cacheQueries, queries) << len;
        EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0.0f), len) << len << " with a cache of " << cacheBytes;
    }
    // A misaligned 32-bit fill never streams, but fills all the same.
    const ExactBuffer<uint8_t> bytes(3 << 20 | 4, 2);
    companion() = {.cacheBytes = 1 << 20};
    // The buffer's 3145732 bytes make the 786433 words passed here. Every byte of -1 is 0xFF, so
    // the result can be counted in bytes despite the misalignment.
    FillStreaming_32s(-1, reinterpret_cast<int32_t*>(bytes.data()), (3 << 20) / 4 + 1);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0xFF), 3 << 20 | 4);
    companion() = {};
}

TEST(Fill, RefusesNullAndEmptyBuffers) {
    int16_t sample = 5;
    EXPECT_EQ(ZeroFill_16s(&sample, 0), StatusBadSize);
    EXPECT_EQ(sample, 5);
    EXPECT_EQ(ZeroFill_8u(nullptr, 0), StatusNullPointer);
    EXPECT_EQ(ZeroFill_32fc(nullptr, 1), StatusNullPointer);
    EXPECT_EQ(Fill_32s(1, nullptr, 1), StatusNullPointer);
}

TEST(Copy, MovesKeepWhatTheSourceHeldWhateverTheOverlap) {
    for (const int bytes : {1, 63, 64, 65, 32767, 32768}) {
        for (const int shift : {-1, 1, -17, 17}) {
            // Twenty spare bytes on either side leave room for the shifts of up to 17. The pattern
            // repeats only after 256 bytes, so data that lands 1 or 17 places off shows up.
            std::vector<uint8_t> memory(bytes + 40);
            std::iota(memory.begin(), memory.end(), uint8_t{0});
            const std::vector<uint8_t> before = memory;
            uint8_t* const src = memory.data() + 20;
            ASSERT_EQ(MoveBlock_8u(src, src + shift, bytes), StatusOk);
            // Compares with the saved copy, since an overlapping move overwrites part of its own
            // source.
            EXPECT_TRUE(std::equal(src + shift, src + shift + bytes, before.begin() + 20)) << bytes << ", " << shift;
            // Nothing outside the destination moved.
            EXPECT_TRUE(std::equal(memory.begin(), memory.begin() + 20 + std::min(shift, 0), before.begin()));
        }
    }
    float floats[3] = {1, 2, 3};
    EXPECT_EQ(MoveBlock_32f(floats, floats, 3), StatusOk);
    EXPECT_EQ(floats[2], 3);
}

TEST(Copy, CopiesExactlyItsBytesAtEveryOffset) {
    for (const int bytes : {32767, 32768}) {
        std::vector<uint8_t> pattern(bytes);
        std::iota(pattern.begin(), pattern.end(), uint8_t{3});
        for (size_t offset = 0; offset < 16; offset += 5) {
            const ExactBuffer src(pattern, offset);
            // Source offsets 0, 5, 10 and 15 meet destination offsets 15, 10, 5 and 0, so the two
            // are never aligned alike.
            const ExactBuffer<uint8_t> dst(bytes, 15 - offset);
            ASSERT_EQ(CopyBlock_8u(src.data(), dst.data(), bytes), StatusOk);
            EXPECT_EQ(dst.values(), pattern);
        }
    }
    float one = 1;
    EXPECT_EQ(CopyBlock_32f(&one, &one + 1, 0), StatusBadSize);
    EXPECT_EQ(CopyBlock_32f(&one, nullptr, 0), StatusNullPointer);
    EXPECT_EQ(MoveBlock_8u(nullptr, &one, 1), StatusNullPointer);
}

}  // namespace
}  // namespace kolac::test
