// FFmpeg's complex FFT in single precision (av_tx), out of place.
extern "C" {
#include <libavutil/mem.h>
#include <libavutil/tx.h>
}

#include "support/harness.h"
#include "support/signals.h"

namespace kolac::bench {
namespace {

// Times av_tx's forward single-precision FFT at four sizes, with context creation and input
// filling done before the repeats.
void avTx(benchmark::State& state, int n) {
    AVTXContext* context = nullptr;
    av_tx_fn transform = nullptr;
    const float scale = 1;
    av_tx_init(&context, &transform, AV_TX_FLOAT_FFT, 0, n, &scale, 0);
    // av_malloc gives the alignment that FFmpeg's vector code expects; such memory must go back
    // through av_free.
    auto* in = static_cast<AVComplexFloat*>(av_malloc(n * sizeof(AVComplexFloat)));
    auto* out = static_cast<AVComplexFloat*>(av_malloc(n * sizeof(AVComplexFloat)));
    const auto x = test::noise(2 * n);
    // The noise is read in pairs, so point 3 takes values 6 and 7 as its real and imaginary parts.
    for (int i = 0; i < n; ++i) in[i] = {x[2 * i], x[2 * i + 1]};
    repeat(state, [&] { transform(context, out, in, sizeof(AVComplexFloat)); });
    av_tx_uninit(&context);
    av_free(in);
    av_free(out);
}

const Timed timings[] = {
    {"fft/32/av_tx", [](benchmark::State& s) { avTx(s, 32); }},
    {"fft/64/av_tx", [](benchmark::State& s) { avTx(s, 64); }},
    {"fft/512/av_tx", [](benchmark::State& s) { avTx(s, 512); }},
    {"fft/4096/av_tx", [](benchmark::State& s) { avTx(s, 4096); }},
};

}  // namespace
}  // namespace kolac::bench
