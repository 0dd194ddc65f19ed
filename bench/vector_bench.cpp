// The stereo layout utilities on one MP3 frame's worth of samples, against a plain copy of the larger buffer.
#include <cstring>

#include "kolac/vector.h"
#include "support/harness.h"
#include "support/signals.h"

namespace kolac::bench {
namespace {

constexpr int Frames = 1152;

// Runs an operation on 2304 samples, both channels together, in aligned buffers of the source and
// result types.
template <class Source, class Result, class Operation>
void timeStereo(benchmark::State& state, Operation operation) {
    Aligned<Source> src(test::noise<Source>(2 * Frames, 30000));
    Aligned<Result> dst(2 * Frames);
    // Lets the buffer's address escape, so that the clobber in repeat makes the compiler treat the
    // results as used and keep the writes.
    benchmark::DoNotOptimize(dst.data());
    repeat(state, [&] { operation(src.data(), dst.data()); });
}

template <class Sample>
void copy(benchmark::State& state) {
    // 4608 bytes for 16-bit samples, 9216 for float.
    size_t nBytes = 2 * Frames * sizeof(Sample);
    benchmark::DoNotOptimize(nBytes);  // the C library's copy, not one that the compiler expands
    timeStereo<Sample, Sample>(state, [nBytes](Sample* src, Sample* dst) { std::memcpy(dst, src, nBytes); });
}

// Lays the source out as two channels, one behind the other, and has Merge weave them into one
// buffer. Merge is a template argument, so the lambda calls it directly.
template <class Source, class Result, auto Merge>
void merge(benchmark::State& state) {
    timeStereo<Source, Result>(state, [](Source* src, Result* dst) {
        const Source* channels[] = {src, src + Frames};
        Merge(channels, 2, Frames, dst);
    });
}

// The reverse of merge: the interleaved source is parted into the two halves of the result.
template <class Sample, auto Split>
void split(benchmark::State& state) {
    timeStereo<Sample, Sample>(state, [](Sample* src, Sample* dst) {
        Sample* channels[] = {dst, dst + Frames};
        Split(src, 2, Frames, channels);
    });
}

const Timed timings[] = {
    {"stereo/16s/memcpy", copy<int16_t>},
    {"stereo/32f/memcpy", copy<float>},
    {"stereo/16s/interleave", merge<int16_t, int16_t, kolsInterleave_16s>},
    {"stereo/32f/interleave", merge<float, float, kolsInterleave_32f>},
    {"stereo/16s/deinterleave", split<int16_t, kolsDeinterleave_16s>},
    {"stereo/32f/deinterleave", split<float, kolsDeinterleave_32f>},
    {"stereo/32f/join", merge<float, int16_t, kolsJoin_32f16s_D2L>},
};

// Join reads floats and writes 16-bit samples, so its larger buffer is the source and it is held
// against the float copy.
const Ratio ratios[] = {
    Ratio({"stereo interleave, 16 bits", "memcpy", "stereo/16s/interleave", {"stereo/16s/memcpy"}, 2.5}),
    Ratio({"stereo interleave, float", "memcpy", "stereo/32f/interleave", {"stereo/32f/memcpy"}, 2.5}),
    Ratio({"stereo de-interleave, 16 bits", "memcpy", "stereo/16s/deinterleave", {"stereo/16s/memcpy"}, 2.5}),
    Ratio({"stereo de-interleave, float", "memcpy", "stereo/32f/deinterleave", {"stereo/32f/memcpy"}, 2.5}),
    Ratio({"stereo join, float to 16 bits", "memcpy", "stereo/32f/join", {"stereo/32f/memcpy"}, 2.5}),
};

}  // namespace
}  // namespace kolac::bench
