// The float MDCT in both directions.
#include <string>

#include "kolac/transform.h"
#include "support/harness.h"
#include "support/signals.h"

namespace kolac::bench {
namespace {

template <bool Inverse>
void mdct(benchmark::State& state, int len) {
    int spec = 0, init = 0, work = 0;
    kolsMDCTFwdGetSize_32f(len, &spec, &init, &work);
    Aligned<uint8_t> specMemory(spec), initMemory(init + 1), workMemory(work);
    Aligned<float> src(test::noise(len, 1)), dst(len);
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

const Timed timings[] = {
    {"mdct/256/forward/kolac", [](benchmark::State& s) { mdct<false>(s, 256); }},
    {"mdct/256/inverse/kolac", [](benchmark::State& s) { mdct<true>(s, 256); }},
    {"mdct/2048/forward/kolac", [](benchmark::State& s) { mdct<false>(s, 2048); }},
    {"mdct/2048/inverse/kolac", [](benchmark::State& s) { mdct<true>(s, 2048); }},
};

Ratio mdctRatio(const std::string& len, const std::string& direction) {
    const std::string work = "mdct/" + len + "/" + direction;
    return Ratio({"float MDCT " + len + ", " + direction,
                  "av_tx, av_mdct",
                  work + "/kolac",
                  {work + "/av_tx", work + "/av_mdct"},
                  1.0});
}

const Ratio ratios[] = {
    mdctRatio("256", "forward"),
    mdctRatio("256", "inverse"),
    mdctRatio("2048", "forward"),
    mdctRatio("2048", "inverse"),
};

}  // namespace
}  // namespace kolac::bench
