// FFmpeg's fixed-point FFT and inverse MDCT through av_tx, as yardsticks for the AAC transforms.
extern "C" {
#include <libavutil/tx.h>
}

#include "support/harness.h"
#include "support/signals.h"

namespace kolac::bench {
namespace {

// Times FFmpeg's int32 FFT and inverse MDCT under the names that the AAC ratios look for, with one
// function serving both types.
void tx(benchmark::State& state, AVTXType type, int len, bool inverse, size_t stride) {
    AVTXContext* context = nullptr;
    av_tx_fn transform = nullptr;
    const int32_t scale = 1 << 30;
    av_tx_init(&context, &transform, type, inverse ? 1 : 0, len, &scale, 0);
    // Four integers per unit of length leave room to spare: the 512-point FFT uses 1024 of its
    // 2048.
    Aligned<int32_t> src(test::noise<int32_t>(4 * len, 1 << 16)), dst(4 * len);
    repeat(state, [&] { transform(context, dst.data(), src.data(), static_cast<ptrdiff_t>(stride)); });
    av_tx_uninit(&context);
}

// The last argument is a stride in bytes: 8 for a complex pair of int32, 4 for a single int32.
const Timed timings[] = {
    {"aac/fft/512/av_tx", [](benchmark::State& s) { tx(s, AV_TX_INT32_FFT, 512, false, 8); }},
    {"aac/imdct/long/av_tx", [](benchmark::State& s) { tx(s, AV_TX_INT32_MDCT, 1024, true, 4); }},
};

}  // namespace
}  // namespace kolac::bench
