// The sample utilities on arbitrary values and scale factors.
#include "kolac/vector.h"
#include "support/input.h"

namespace kolac::fuzz {
namespace {

// Holds one test signal in planar form: samples owns the channels and pointers lists their first
// samples, as the functions taking a channel array expect. The pointers refer to this object's own
// buffers, so a copy would still point into the original.
template <class Sample>
struct Channels {
    Channels(Input& input, int nChannels, int len) {
        // The outer vector may reallocate as it grows, but moving an inner vector keeps its heap
        // buffer, so pointers stored earlier stay valid.
        for (int k = 0; k < nChannels; ++k) pointers.push_back(samples.emplace_back(input.array<Sample>(len)).data());
    }

    std::vector<std::vector<Sample>> samples;
    std::vector<Sample*> pointers;
};

// Round trip from planar to interleaved and back. The two functions are template arguments, so one
// body serves both sample types.
template <class Sample, auto Interleave, auto Deinterleave>
void layouts(Input& input) {
    const int nChannels = input.between(1, 9), len = input.between(1, 70);
    // The target channels are filled from the input too, not cleared, so a sample that
    // Deinterleave leaves unwritten can show up as a difference.
    const Channels<Sample> before(input, nChannels, len), after(input, nChannels, len);
    std::vector<Sample> frames(nChannels * len);
    Interleave(before.pointers.data(), nChannels, len, frames.data());
    Deinterleave(frames.data(), nChannels, len, after.pointers.data());
    for (int k = 0; k < nChannels; ++k) {
        // Compares bytes because a float NaN differs from itself under == and -0 equals +0.
        require(std::memcmp(before.pointers[k], after.pointers[k], len * sizeof(Sample)) == 0,
                "samples keep their bits");
    }
}

void join(Input& input) {
    const int nChannels = input.between(1, 9), len = input.between(1, 70);
    const Channels<float> channels(input, nChannels, len);
    std::vector<int16_t> frames(nChannels * len);
    kolsJoin_32f16s_D2L(channels.pointers.data(), nChannels, len, frames.data());
}

// Order and length may be 0, which initialization may refuse; the state is used and freed only
// after StatusOk.
void blockFir(Input& input) {
    const int order = input.between(0, 9), len = input.between(0, 70);
    FIRBlockState_32f* state = nullptr;
    if (kolsFIRBlockInitAlloc_32f(&state, order, len) != StatusOk) return;
    for (int calls = input.between(0, 12); calls > 0; --calls) {
        auto block = input.array<float>(len);
        // Source and destination are the same block, so this filters in place. One state serves up
        // to 12 calls, while each call gets fresh coefficients.
        kolsFIRBlockOne_32f(block.data(), block.data(), state, input.array<float>(order).data());
    }
    kolsFIRBlockFree_32f(state);
}

void elementwise(Input& input) {
    // At least one sample is needed, since front(), back() and shortResults[0] are read below.
    const int len = input.between(1, 70), first = input.usually(-40, 40), second = input.usually(-40, 40);
    const auto shorts = input.array<int16_t>(len);
    const auto floats = input.array<float>(len);
    std::vector<int16_t> shortResults(len);
    std::vector<float> floatResults(len);
    kolsMakeFloat_16s32f(shorts.data(), input.array<int16_t>(len).data(), len, floatResults.data());
    kolsCalcSF_16s32f(shorts.data(), first, floatResults.data(), len);
    kolsPow34_16s_Sfs(shorts.data(), first, shortResults.data(), second, len);
    kolsPow34_32f(floats.data(), floatResults.data(), len);
    kolsPow34_32f16s(floats.data(), shortResults.data(), len);
    kolsPow43_16s32f(shorts.data(), floatResults.data(), len);
    kolsSpread_16s_Sfs(shorts.front(), shorts.back(), first, shortResults.data());
    require(shortResults[0] >= 0, "the spreading function is not negative");
}

void bands(Input& input) {
    constexpr int Lines = 40;
    const int nBands = input.between(1, 6), groupLen = input.between(1, 8);
    std::vector<int32_t> offsets(nBands + 1);
    // Offsets are drawn independently and not sorted, so with 30, 10, 40 the first band runs
    // backwards and the second covers 10 to 40. Each stays within Lines, which bounds the buffers.
    for (int32_t& offset : offsets) offset = input.between(0, Lines);
    kolsScale_32f_I(input.array<float>(Lines).data(), input.array<float>(nBands).data(), offsets.data(), nBands);

    std::vector<int32_t> results(groupLen * Lines);
    kolsPow43Scale_16s32s_Sf(input.array<int16_t>(results.size()).data(), results.data(),
                             input.array<int16_t>(nBands).data(), offsets.data(), input.usually(-200, 200), nBands,
                             groupLen, input.usually(-40, 40));
}

}  // namespace
}  // namespace kolac::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kolac::fuzz;
    Input(data, size)
        .runOneOf(layouts<int16_t, kolsInterleave_16s, kolsDeinterleave_16s>,
                  layouts<float, kolsInterleave_32f, kolsDeinterleave_32f>, join, blockFir, elementwise, bands);
    return 0;
}
