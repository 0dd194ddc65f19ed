// FFmpeg's transforms: av_tx for the FFT and the MDCT, and the older av_mdct_calc / av_imdct_calc.
extern "C" {
#include <libavcodec/avfft.h>
#include <libavutil/mem.h>
#include <libavutil/tx.h>
}

#include "peers/transforms.h"
#include "support/harness.h"
#include "support/signals.h"

namespace kolac::bench {
namespace {

// The inverse gives all `window` samples, as ours does.
void tx(benchmark::State& state, AVTXType type, int length, bool inverse, size_t inFloats, size_t outFloats) {
    AVTXContext* context = nullptr;
    av_tx_fn transform = nullptr;
    const float scale = 1.0f;
    // The conditional applies to the whole test before it, so the flag is set for an inverse MDCT
    // alone. By default av_tx would return half the window there.
    const uint64_t flags = type == AV_TX_FLOAT_MDCT && inverse ? AV_TX_FULL_IMDCT : 0;
    // A refused type, length or flag is reported as a skipped benchmark. Returning here is early
    // enough that no buffers need freeing.
    if (av_tx_init(&context, &transform, type, inverse, length, &scale, flags) < 0) {
        state.SkipWithError("av_tx_init failed");
        return;
    }
    // av_malloc supplies the alignment that the vector code behind av_tx relies on, which a plain
    // vector of floats would not promise.
    auto* const in = static_cast<float*>(av_malloc(inFloats * sizeof(float)));
    auto* const out = static_cast<float*>(av_malloc(outFloats * sizeof(float)));
    const auto values = test::noise(inFloats);
    std::copy(values.begin(), values.end(), in);
    // The stride is in bytes from one element to the next: 8 for a complex pair of floats, 4 for a
    // real value.
    const ptrdiff_t stride = type == AV_TX_FLOAT_FFT ? 2 * sizeof(float) : sizeof(float);
    repeat(state, [&] { transform(context, out, in, stride); });
    av_free(in);
    av_free(out);
    av_tx_uninit(&context);
}

// Measures the older interface, which takes its size as a power of two and whose inverse writes
// the full window without a flag.
void mdct(benchmark::State& state, int window, bool inverse) {
    // Finds the smallest power of two that reaches the window: 256 gives 8 and 2048 gives 11.
    int bits = 0;
    while ((1 << bits) < window) ++bits;
    FFTContext* const context = av_mdct_init(bits, inverse, 1.0);
    // One side of the transform needs just half of this, but window floats cover both directions.
    auto* const in = static_cast<float*>(av_malloc(window * sizeof(float)));
    auto* const out = static_cast<float*>(av_malloc(window * sizeof(float)));
    const auto values = test::noise(window);
    std::copy(values.begin(), values.end(), in);
    repeat(state, [&] { inverse ? av_imdct_calc(context, out, in) : av_mdct_calc(context, out, in); });
    av_free(in);
    av_free(out);
    av_mdct_end(context);
}

// The last two numbers are the floats read and written. An FFT of 32 points has 64 on both sides.
// An MDCT is given half its window as the length: for 2048 samples the forward reads 2048 and
// writes 1024, and the inverse swaps them.
const Timed timings[] = {
    {fftName(32, "av_tx"), [](benchmark::State& s) { tx(s, AV_TX_FLOAT_FFT, 32, false, 64, 64); }},
    {fftName(64, "av_tx"), [](benchmark::State& s) { tx(s, AV_TX_FLOAT_FFT, 64, false, 128, 128); }},
    {fftName(512, "av_tx"), [](benchmark::State& s) { tx(s, AV_TX_FLOAT_FFT, 512, false, 1024, 1024); }},
    {fftName(4096, "av_tx"), [](benchmark::State& s) { tx(s, AV_TX_FLOAT_FFT, 4096, false, 8192, 8192); }},
    {mdctName(256, false, "av_tx"), [](benchmark::State& s) { tx(s, AV_TX_FLOAT_MDCT, 128, false, 256, 128); }},
    {mdctName(256, true, "av_tx"), [](benchmark::State& s) { tx(s, AV_TX_FLOAT_MDCT, 128, true, 128, 256); }},
    {mdctName(2048, false, "av_tx"), [](benchmark::State& s) { tx(s, AV_TX_FLOAT_MDCT, 1024, false, 2048, 1024); }},
    {mdctName(2048, true, "av_tx"), [](benchmark::State& s) { tx(s, AV_TX_FLOAT_MDCT, 1024, true, 1024, 2048); }},
    {mdctName(256, false, "av_mdct"), [](benchmark::State& s) { mdct(s, 256, false); }},
    {mdctName(256, true, "av_mdct"), [](benchmark::State& s) { mdct(s, 256, true); }},
    {mdctName(2048, false, "av_mdct"), [](benchmark::State& s) { mdct(s, 2048, false); }},
    {mdctName(2048, true, "av_mdct"), [](benchmark::State& s) { mdct(s, 2048, true); }},
};

}  // namespace
}  // namespace kolac::bench
