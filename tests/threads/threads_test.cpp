// Threads that decode, encode and share read-only states at the same time. Each case runs in a fresh process and
// starts its threads together before the process has made any call of its own, so that the first use of any table
// the library builds lazily is raced too; only afterwards does the main thread compute what each must have found.
#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <thread>
#include <vector>

#include "aac_decode/aac_decoder.h"
#include "common/music.h"
#include "kolac/transform.h"
#include "kolac/vlc.h"
#include "mp3/decoder.h"
#include "mp3_encode/encoder.h"
#include "support/peers.h"
#include "support/signals.h"
#include "vlc/codes.h"

namespace kolac::test {
namespace {

constexpr int Threads = 6;

/// Runs job(t) for t = 0..Threads - 1 in threads that start at once, and returns what each returned.
template <class Result>
std::vector<Result> together(const std::function<Result(int)>& job) {
    std::vector<Result> results(Threads);
    std::latch start(Threads);
    std::vector<std::jthread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            results[static_cast<size_t>(t)] = job(t);
        });
    }
    threads.clear();
    return results;
}

std::vector<int16_t> decoded(std::span<const uint8_t> stream, bool floatSynthesis) {
    const examples::Recording recording(floatSynthesis ? examples::decodeMp3WithFloatSynthesis : examples::decodeMp3,
                                        stream);
    EXPECT_TRUE(recording.warnings().empty());
    return recording.samples();
}

TEST(Threads, EncodeAndDecodeLayerThreeStreamsAtOnce) {
    // Half the threads encode music of their own, the other half decode one shared stream.
    const auto music = [](int t) { return examples::makeMusic(t % 2 == 0 ? 44100 : 32000, 1 + t % 2, 0.3); };
    const auto encoded = [&](int t) {
        const examples::Bytes bytes = examples::encodeMp3(music(t), {});
        return std::vector<int16_t>(bytes.begin(), bytes.end());
    };
    const examples::Bytes shared = examples::encodeMp3(music(1), {});
    const auto job = [&](int t) { return t % 2 == 0 ? encoded(t) : decoded(shared, t % 4 == 3); };
    const auto results = together<std::vector<int16_t>>(job);
    for (int t = 0; t < Threads; ++t) EXPECT_EQ(results[static_cast<size_t>(t)], job(t)) << "thread " << t;
}

TEST(Threads, DecodeAacStreamsAtOnce) {
    const auto encoded = [](int channels, const std::string& options) {
        const examples::Bytes wav = examples::toWav(examples::makeMusic(44100, channels, 0.5));
        return runPeer("ffmpeg -v error -i in -c:a aac " + options + " -f adts out", wav).output;
    };
    const examples::Bytes streams[] = {encoded(2, "-b:a 96k"), encoded(1, "-profile:a aac_main -b:a 48k")};
    const auto job = [&](int t) {
        const examples::Recording recording(examples::decodeAac, streams[t % 2]);
        EXPECT_TRUE(recording.warnings().empty());
        return recording.samples();
    };
    const auto results = together<std::vector<int16_t>>(job);
    for (int t = 0; t < Threads; ++t) EXPECT_EQ(results[static_cast<size_t>(t)], job(t)) << "thread " << t;
}

TEST(Threads, ShareOneTransformState) {
    constexpr int Len = 512;
    MdctForwardState_32f* forward = nullptr;
    ASSERT_EQ(kolsMDCTFwdInitAlloc_32f(&forward, Len), StatusOk);
    int spec = 0, init = 0, work = 0;
    ASSERT_EQ(kolsMDCTFwdGetSize_32f(Len, &spec, &init, &work), StatusOk);
    const auto transform = [&](int t, bool ownBuffer) {
        const auto src = noise<float>(Len, 1, static_cast<uint32_t>(t + 1));
        std::vector<float> dst(Len / 2);
        std::vector<uint8_t> buffer(static_cast<size_t>(work));
        for (int repeat = 0; repeat < 50; ++repeat) {
            EXPECT_EQ(kolsMDCTFwd_32f(src.data(), dst.data(), forward, ownBuffer ? nullptr : buffer.data()), StatusOk);
        }
        return dst;
    };
    // Odd threads let the library find a work buffer of its own.
    const auto results = together<std::vector<float>>([&](int t) { return transform(t, t % 2 == 1); });
    for (int t = 0; t < Threads; ++t) EXPECT_EQ(results[static_cast<size_t>(t)], transform(t, false));
    EXPECT_EQ(kolsMDCTFwdFree_32f(forward), StatusOk);
}

TEST(Threads, ShareOneCodeTableState) {
    Random random(3);
    const Codes codes = randomPrefixCode(random, 200, 19, 1000);
    const auto stages = std::vector<int32_t>{7, 6, 6};
    DecodeState state;
    ASSERT_EQ(kolsVLCDecodeInitAlloc_32s(codes.data(), static_cast<int>(codes.size()), stages.data(),
                                         static_cast<int>(stages.size()), &state),
              StatusOk);
    const auto decode = [&](int t) {
        auto stream = junkBytes(4096, static_cast<uint32_t>(t + 7));
        std::vector<int16_t> values(1024);
        uint8_t* byte = stream.data();
        int offset = 0;
        EXPECT_EQ(kolsVLCDecodeBlock_1u16s(&byte, &offset, values.data(), static_cast<int>(values.size()), state),
                  StatusOk);
        return values;
    };
    const auto results = together<std::vector<int16_t>>(decode);
    for (int t = 0; t < Threads; ++t) EXPECT_EQ(results[static_cast<size_t>(t)], decode(t));
}

}  // namespace
}  // namespace kolac::test
