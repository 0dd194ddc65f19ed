// The MDCTs and the DTS bank on arbitrary values, lengths and scale factors, in exactly the memory they ask for.
#include <algorithm>

#include "kolac/transform.h"
#include "support/input.h"

namespace kolac::fuzz {
namespace {

// Any int can come back when the first draw is 15, zero and negative values included, so a caller
// has to put the result through a size function before allocating from it. Otherwise the length
// comes from the table, and without shortLengths the index starts at 2, which leaves out 12 and
// 36.
int lengthFrom(Input& input, bool shortLengths) {
    constexpr int Lengths[] = {12, 36, 32, 64, 128, 256, 512, 2048};
    const int first = shortLengths ? 0 : 2;
    return input.between(0, 15) == 15 ? input.any<int>() : Lengths[input.between(first, 7)];
}

/// Longer lengths are sized, but not built: their memory would slow the search down.
constexpr int LongestBuilt = 1 << 16;

struct Sizes {
    int spec = 0, init = 0, work = 0;
};

// Both directions take their sizes from the forward size function, so the inverse init and
// transform must also manage with those sizes.
template <bool Inverse>
void floatMdct(Input& input) {
    const int len = lengthFrom(input, true);
    Sizes sizes;
    // Nothing is allocated from len until the size call has accepted it.
    if (kolsMDCTFwdGetSize_32f(len, &sizes.spec, &sizes.init, &sizes.work) != StatusOk || len > LongestBuilt) return;
    // The extra byte keeps the init request above zero when the library asks for no init memory.
    const Memory spec = input.memory(sizes.spec), init = input.memory(sizes.init + 1), work = input.memory(sizes.work);
    const bool ownBuffer = input.flag(), inPlace = input.flag();
    auto samples = input.array<float>(len);
    std::vector<float> result(len);
    float* const dst = inPlace ? samples.data() : result.data();
    // Even with a null buffer the transform must return StatusOk.
    uint8_t* const buffer = ownBuffer ? nullptr : work.data();
    if constexpr (Inverse) {
        MdctInverseState_32f* state = nullptr;
        require(kolsMDCTInvInit_32f(&state, len, spec.data(), init.data()) == StatusOk, "a sized state builds");
        require(kolsMDCTInv_32f(samples.data(), dst, state, buffer) == StatusOk, "a built state transforms");
    } else {
        MdctForwardState_32f* state = nullptr;
        require(kolsMDCTFwdInit_32f(&state, len, spec.data(), init.data()) == StatusOk, "a sized state builds");
        require(kolsMDCTFwd_32f(samples.data(), dst, state, buffer) == StatusOk, "a built state transforms");
    }
}

// One state serves up to four in-place transforms, each with fresh samples and its own scale
// factor, so a call must leave the state fit for the next.
void fixedMdct(Input& input) {
    const int len = lengthFrom(input, false);
    Sizes sizes;
    if (kolsMDCTFwdGetSize_16s(len, &sizes.spec, &sizes.init, &sizes.work) != StatusOk || len > LongestBuilt) return;
    const Memory spec = input.memory(sizes.spec), init = input.memory(sizes.init), work = input.memory(sizes.work);
    MdctForwardState_16s* state = nullptr;
    require(kolsMDCTFwdInit_16s(&state, len, spec.data(), init.data()) == StatusOk, "a sized state builds");
    for (int calls = input.between(1, 4); calls > 0; --calls) {
        auto samples = input.array<int16_t>(len);
        const int scaleFactor = input.usually(-8, 24);
        // Silence has to be tested before the transform, which overwrites the samples in place.
        const bool silent = std::all_of(samples.begin(), samples.end(), [](int16_t v) { return v == 0; });
        require(kolsMDCTFwd_16s_Sfs(samples.data(), samples.data(), state, scaleFactor, work.data()) == StatusOk,
                "a built state transforms");
        // Only the first half is checked, so a len of 64 looks at 32 values. The check holds for
        // every scale factor drawn.
        if (silent) {
            require(std::all_of(samples.begin(), samples.begin() + len / 2, [](int16_t v) { return v == 0; }),
                    "silence stays silent");
        }
    }
}

void dts(Input& input) {
    int size = 0;
    kolsSynthesisFilterGetSize_DTS_32f(&size);
    const Memory memory = input.memory(size);
    kolsSynthesisFilterInit_DTS_32f(memory.data());
    for (int calls = input.between(1, 40); calls > 0; --calls) {
        const auto samples = input.array<float>(32);
        std::vector<float> pcm(32);
        // The draw can fall outside 0..1. A type of 2 must give StatusBadArgument, and the loop
        // then carries on with the same filter memory.
        const int filterType = input.usually(0, 1);
        const Status status = kolsSynthesisFilter_DTS_32f(samples.data(), pcm.data(), filterType, memory.data());
        require(status == ((filterType == 0 || filterType == 1) ? StatusOk : StatusBadArgument), "types are 0 and 1");
    }
}

}  // namespace
}  // namespace kolac::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kolac::fuzz;
    Input(data, size).runOneOf(floatMdct<false>, floatMdct<true>, fixedMdct, dts);
    return 0;
}
