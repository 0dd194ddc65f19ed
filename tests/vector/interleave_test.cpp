/*
 * Tests the conversions between interleaved frames and separate channel arrays, for 16-bit and
 * float samples, and the join that also rounds floats to 16 bits. Round trips check the split on
 * its own before joining the channels again, so two matching mistakes cannot cancel out. The join
 * tests run under several settings of the SSE control register; each saves the caller's value
 * first and puts it back, because the register is state that later tests in the same thread would
 * inherit.
 */
#include <gtest/gtest.h>
#include <immintrin.h>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "kolac/vector.h"
#include "support/buffers.h"
#include "support/signals.h"

namespace kolac::test {
namespace {

// Channels that each lie `misalignment` bytes past a 64-byte boundary.
template <class Sample>
struct Channels {
    // The shift goes to the last channel alone. One misaligned channel must be enough to change
    // the status, and it is found only if the pointers are examined to the end.
    Channels(int nChannels, int len, size_t misalignment = 0) {
        for (int k = 0; k < nChannels; ++k) {
            buffers.push_back(std::make_unique<ExactBuffer<Sample>>(len, k == nChannels - 1 ? misalignment : 0));
            pointers.push_back(buffers.back()->data());
        }
    }

    // Owns the samples. Each buffer sits behind its own pointer, so its address stays put while
    // the vector grows, and a test may null an entry of pointers without losing the memory.
    std::vector<std::unique_ptr<ExactBuffer<Sample>>> buffers;
    std::vector<Sample*> pointers;
};

// These four overloads give the 16-bit and float routines one name, so that the template below can
// choose by sample type.
Status kolsDeinterleave(const int16_t* src, int nChannels, int len, int16_t* const* dst) {
    return kolsDeinterleave_16s(src, nChannels, len, dst);
}
Status kolsDeinterleave(const float* src, int nChannels, int len, float* const* dst) {
    return kolsDeinterleave_32f(src, nChannels, len, dst);
}
Status kolsInterleave(const int16_t* const* src, int nChannels, int len, int16_t* dst) {
    return kolsInterleave_16s(src, nChannels, len, dst);
}
Status kolsInterleave(const float* const* src, int nChannels, int len, float* dst) {
    return kolsInterleave_32f(src, nChannels, len, dst);
}

// Splits noise into channels, checks each sample's place, then joins the channels and expects the
// original frames. Both directions must report the same status, since both see the same shifted
// channel.
template <class Sample>
void expectRoundTrip(int nChannels, int len, size_t misalignment) {
    const auto frames = noise<Sample>(size_t(nChannels) * len, std::is_same_v<Sample, float> ? 1e3 : 32767, len);
    const ExactBuffer<Sample> src(frames);
    Channels<Sample> channels(nChannels, len, misalignment);
    const Status expected = misalignment % 16 == 0 ? StatusOk : StatusMisalignedData;
    ASSERT_EQ(kolsDeinterleave(src.data(), nChannels, len, channels.pointers.data()), expected);
    for (int k = 0; k < nChannels; ++k) {
        for (int n = 0; n < len; ++n) {
            // Sample k of frame n lies at n * nChannels + k: with 3 channels, channel 1 of frame 2
            // is element 7. Comparing bytes also tells 0 from -0 in the float case.
            ASSERT_EQ(std::memcmp(&channels.pointers[k][n], &frames[size_t(n) * nChannels + k], sizeof(Sample)), 0)
                << nChannels << " channels of " << len << ", channel " << k << ", frame " << n;
        }
    }
    const ExactBuffer<Sample> back(frames.size());
    std::vector<const Sample*> sources(channels.pointers.begin(), channels.pointers.end());
    ASSERT_EQ(kolsInterleave(sources.data(), nChannels, len, back.data()), expected);
    EXPECT_EQ(back.values(), frames) << nChannels << " channels of " << len;
}

TEST(Interleave, RoundTripsBitForBitForAnyShape) {
    for (const int nChannels : {1, 2, 3, 5, 6, 7, 239, 240}) {
        for (const int len : {1, 7, 15, 16, 8 * 5 + 7}) {
            for (const size_t misalignment : {0, 4}) {
                expectRoundTrip<int16_t>(nChannels, len, misalignment);
                expectRoundTrip<float>(nChannels, len, misalignment);
            }
        }
    }
}

TEST(Interleave, ChecksCountsBeforeChannelsAndWritesNothingOnError) {
    Channels<float> channels(3, 4);
    channels.pointers[1] = nullptr;
    std::vector<float> frames(12, 1.0f);
    *channels.buffers[0]->data() = 5;
    // Channel 0 is valid and would be written first, so its surviving 5 shows that the channel
    // pointers are checked before any sample is stored.
    EXPECT_EQ(kolsDeinterleave_32f(frames.data(), 3, 4, channels.pointers.data()), StatusNullPointer);
    EXPECT_EQ(*channels.buffers[0]->data(), 5);
    EXPECT_EQ(kolsDeinterleave_32f(frames.data(), 3, 0, channels.pointers.data()), StatusBadSize);
    // With several arguments wrong at once, the status shows the order of the checks: a null
    // array, then the channel count, then the length, then the single channels.
    EXPECT_EQ(kolsDeinterleave_32f(frames.data(), 0, 0, channels.pointers.data()), StatusBadChannelCount);
    EXPECT_EQ(kolsDeinterleave_32f(nullptr, 0, 0, channels.pointers.data()), StatusNullPointer);
    EXPECT_EQ(kolsInterleave_16s(nullptr, 1, 1, nullptr), StatusNullPointer);
}

// Puts one value in frame 7 of the last channel, among zeros, and returns it from the joined
// frames. With 3 channels it comes back at index 7 * 3 + 2 = 23.
int16_t joinOne(float value, int nChannels) {
    std::vector<std::vector<float>> channels(nChannels, std::vector<float>(11, 0.0f));
    channels.back()[7] = value;
    std::vector<const float*> pointers;
    for (const auto& channel : channels) pointers.push_back(channel.data());
    std::vector<int16_t> dst(11 * nChannels);
    EXPECT_EQ(kolsJoin_32f16s_D2L(pointers.data(), nChannels, 11, dst.data()), StatusOk);
    return dst[7 * nChannels + nChannels - 1];
}

TEST(Join, RoundsToNearestEvenWhateverTheCallersModeAndSaturates) {
    // 1.5 and 2.5 both give 2, which separates rounding to even from rounding halves up. 32767.5
    // would round to 32768 and is held at 32767.
    const struct {
        float value;
        int16_t sample;
    } cases[] = {
        {2.5f, 2},
        {-2.5f, -2},
        {1.5f, 2},
        {32766.5f, 32766},
        {32766.6f, 32767},
        {32767.5f, 32767},
        {40000, 32767},
        {-32767.5f, -32768},
        {-32768.5f, -32768},
        {-40000, -32768},
        {std::numeric_limits<float>::infinity(), 32767},
        {-std::numeric_limits<float>::infinity(), -32768},
    };
    const unsigned callers = _mm_getcsr();
    _mm_setcsr(callers | 0x6000);  // toward zero
    for (const auto& [value, sample] : cases) {
        for (const int nChannels : {1, 2, 3, 9, 11}) EXPECT_EQ(joinOne(value, nChannels), sample) << value;
    }
    // Read before the caller's value is restored: the join must leave the truncating mode as it
    // found it, although it rounds to nearest itself.
    EXPECT_EQ(_mm_getcsr() & 0x6000, 0x6000u);
    _mm_setcsr(callers);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // What a NaN becomes depends on the channel count: 0 for one channel, the largest sample for
    // two.
    EXPECT_EQ(joinOne(nan, 1), 0);
    EXPECT_EQ(joinOne(nan, 2), 32767);
}

TEST(Join, GivesTheCallerItsControlBitsBackAndTheFlagsItRaised) {
    const unsigned callers = _mm_getcsr();
    // Nearest, toward zero, denormals-are-zero with flush-to-zero, underflow already raised, invalid unmasked.
    for (const unsigned csr : {0x1F80u, 0x7F80u, 0x9FC0u, 0x1F90u, 0x1F00u}) {
        for (const int nChannels : {1, 2, 3, 9}) {
            std::vector<std::vector<float>> channels(nChannels, std::vector<float>(11, 0.5f));
            channels.back()[7] = std::numeric_limits<float>::quiet_NaN();
            std::vector<const float*> pointers;
            for (const auto& channel : channels) pointers.push_back(channel.data());
            std::vector<int16_t> dst(11 * nChannels);
            // The special setting surrounds the join alone. The caller's value returns before any
            // expectation runs, so the test's own code never works with invalid operations
            // unmasked.
            _mm_setcsr(csr);
            const Status status = kolsJoin_32f16s_D2L(pointers.data(), nChannels, 11, dst.data());
            const unsigned after = _mm_getcsr();
            _mm_setcsr(callers);
            EXPECT_EQ(status, StatusOk);
            // The low six bits are the sticky exception flags; the rest are the masks, rounding
            // mode and denormal controls, which must be unchanged. Further flags may appear, but
            // those set beforehand must survive.
            EXPECT_EQ(after & ~0x3Fu, csr & ~0x3Fu) << std::hex << csr << ", " << std::dec << nChannels;
            // Halves are inexact, and a NaN meets a comparison or a conversion: invalid.
            const unsigned flags = (csr & 0x3Fu) | 0x20u | 0x01u;
            EXPECT_EQ(after & flags, flags) << std::hex << csr << ", " << std::dec << nChannels;
        }
    }
}

TEST(Join, ChecksTheDestinationThenTheCountsThenTheChannelsAndNeverWarns) {
    const float samples[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const float* channels[4] = {samples, samples + 1, samples, nullptr};
    int16_t frames[24];
    EXPECT_EQ(kolsJoin_32f16s_D2L(channels, 0, 1, nullptr), StatusNullPointer);
    EXPECT_EQ(kolsJoin_32f16s_D2L(nullptr, 0, 1, frames), StatusBadSize);
    EXPECT_EQ(kolsJoin_32f16s_D2L(channels, 4, 1, frames), StatusNullPointer);
    // samples and samples + 1 cannot both be 16-byte aligned, yet the status is a plain StatusOk.
    // Output starts at frames[1], so the first frame is 1, 2, 1 in elements 1 to 3.
    EXPECT_EQ(kolsJoin_32f16s_D2L(channels, 3, 5, frames + 1), StatusOk);
    EXPECT_EQ(frames[1], 1);
    EXPECT_EQ(frames[2], 2);
}

}  // namespace
}  // namespace kolac::test
