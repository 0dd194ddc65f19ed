// The float MDCT in both directions and one call of the DTS synthesis bank.
#include <string>

#include "kolac/transform.h"
#include "peers/transforms.h"
#include "support/harness.h"
#include "support/signals.h"

namespace kolac::bench {
namespace {

// Times the float MDCT, forward or inverse by template argument, and one call of the DTS synthesis
// filter. Both follow the same path: query the sizes, allocate, initialise the state in that
// memory, then repeat the call on fixed noise. The MDCT ratios find their peers through mdctName,
// while the DTS call is set against a common FFT timing.
template <bool Inverse>
void mdct(benchmark::State& state, int len) {
    int spec = 0, init = 0, work = 0;
    kolsMDCTFwdGetSize_32f(len, &spec, &init, &work);
    // The added byte keeps the init buffer from being empty if the reported size is 0.
    Aligned<uint8_t> specMemory(spec), initMemory(init + 1), workMemory(work);
    // The transform has len samples on one side and len / 2 coefficients on the other, so len
    // floats suffice for either direction: 2048 samples go with 1024 coefficients.
    Aligned<float> src(test::noise(len, 1)), dst(len);
    // The two directions have different state types and init functions, so the choice is made at
    // compile time.
    if constexpr (Inverse) {
        MdctInverseState_32f* mdct = nullptr;
        kolsMDCTInvInit_32f(&mdct, len, specMemory.data(), initMemory.data());
        repeat(state, [&] { kolsMDCTInv_32f(src.data(), dst.data(), mdct, workMemory.data()); });
    } else {
        MdctForwardState_32f* mdct = nullptr;
        kolsMDCTFwdInit_32f(&mdct, len, specMemory.data(), initMemory.data());
        repeat(state, [&] { kolsMDCTFwd_32f(src.data(), dst.data(), mdct, workMemory.data()); });
    }
}

void dts(benchmark::State& state) {
    int size = 0;
    kolsSynthesisFilterGetSize_DTS_32f(&size);
    // This buffer is itself the filter state: it is initialised below and passed to each call, so
    // it must outlive the repeats.
    Aligned<uint8_t> memory(size);
    kolsSynthesisFilterInit_DTS_32f(memory.data());
    Aligned<float> src(test::noise(32, 1)), dst(32);
    repeat(state, [&] { kolsSynthesisFilter_DTS_32f(src.data(), dst.data(), 0, memory.data()); });
}

const Timed timings[] = {
    {mdctName(256, false, "kolac"), [](benchmark::State& s) { mdct<false>(s, 256); }},
    {mdctName(256, true, "kolac"), [](benchmark::State& s) { mdct<true>(s, 256); }},
    {mdctName(2048, false, "kolac"), [](benchmark::State& s) { mdct<false>(s, 2048); }},
    {mdctName(2048, true, "kolac"), [](benchmark::State& s) { mdct<true>(s, 2048); }},
    {"dts/call/kolac", dts},
};

// Takes the window length in samples, not the number of coefficients, as the timing names do.
Ratio mdctRatio(int window, bool inverse) {
    return Ratio({"float MDCT " + std::to_string(window) + (inverse ? ", inverse" : ", forward"),
                  "av_tx, av_mdct",
                  mdctName(window, inverse, "kolac"),
                  {mdctName(window, inverse, "av_tx"), mdctName(window, inverse, "av_mdct")},
                  1.0});
}

const Ratio ratios[] = {
    mdctRatio(256, false),
    mdctRatio(256, true),
    mdctRatio(2048, false),
    mdctRatio(2048, true),
    Ratio({"DTS synthesis call", "FFTW 64-point FFT", "dts/call/kolac", {Yardstick}, 1.5}),
};

}  // namespace
}  // namespace kolac::bench
