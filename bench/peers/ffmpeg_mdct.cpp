// FFmpeg's float MDCTs, through av_tx and through the older av_mdct interface.
extern "C" {
#include <libavcodec/avfft.h>
#include <libavutil/tx.h>
}

#include <bit>

#include "support/harness.h"
#include "support/signals.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace kolac::bench {
namespace {

// Times FFmpeg's float MDCT in both directions through two interfaces, tx for av_tx and mdct for
// av_mdct, with windows of 256 and 2048 samples.
void tx(benchmark::State& state, int len, bool inverse) {
    AVTXContext* context = nullptr;
    av_tx_fn transform = nullptr;
    const float scale = 1;
    // av_tx counts coefficients while len counts window samples, hence the half: 256 samples give
    // a length of 128. Without the full-IMDCT flag, the inverse writes len / 2 samples, not the
    // whole window.
    av_tx_init(&context, &transform, AV_TX_FLOAT_MDCT, inverse ? 1 : 0, len / 2, &scale, 0);
    Aligned<float> src(test::noise(len, 1)), dst(len);
    repeat(state, [&] { transform(context, dst.data(), src.data(), sizeof(float)); });
    av_tx_uninit(&context);
}

void mdct(benchmark::State& state, int len, bool inverse) {
    // The older interface takes the base-2 logarithm of the window. Counting trailing zeros gives
    // it for powers of two alone: 2048 gives 11.
    FFTContext* context = av_mdct_init(std::countr_zero(unsigned(len)), inverse ? 1 : 0, 1.0);
    Aligned<float> src(test::noise(len, 1)), dst(len);
    // The direction is chosen outside repeat, so the timed lambda holds just the transform call.
    if (inverse) {
        repeat(state, [&] { av_imdct_calc(context, dst.data(), src.data()); });
    } else {
        repeat(state, [&] { av_mdct_calc(context, dst.data(), src.data()); });
    }
    av_mdct_end(context);
}

const Timed timings[] = {
    {"mdct/256/forward/av_tx", [](benchmark::State& s) { tx(s, 256, false); }},
    {"mdct/256/inverse/av_tx", [](benchmark::State& s) { tx(s, 256, true); }},
    {"mdct/2048/forward/av_tx", [](benchmark::State& s) { tx(s, 2048, false); }},
    {"mdct/2048/inverse/av_tx", [](benchmark::State& s) { tx(s, 2048, true); }},
    {"mdct/256/forward/av_mdct", [](benchmark::State& s) { mdct(s, 256, false); }},
    {"mdct/256/inverse/av_mdct", [](benchmark::State& s) { mdct(s, 256, true); }},
    {"mdct/2048/forward/av_mdct", [](benchmark::State& s) { mdct(s, 2048, false); }},
    {"mdct/2048/inverse/av_mdct", [](benchmark::State& s) { mdct(s, 2048, true); }},
};

}  // namespace
}  // namespace kolac::bench
