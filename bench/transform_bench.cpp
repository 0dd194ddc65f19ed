// The complex FFT, against the peers' own best: FFTW with a patient plan and FFmpeg's av_tx.
#include <string>

#include "support/harness.h"
#include "support/signals.h"
#include "transform/fft/complex_fft.h"

namespace kolac::bench {
namespace {

// Times one transform of 2^order points, with the state and buffers prepared outside the loop.
void forwardFft(benchmark::State& state, int order) {
    const int n = 1 << order;
    int specBytes = 0, initBytes = 0, workBytes = 0;
    ComplexFftGetSize_32fc(order, 8, 0, &specBytes, &initBytes, &workBytes);
    // The extra byte keeps a buffer from being empty, so its pointer is valid even when the
    // library asks for no bytes.
    Aligned<uint8_t> spec(specBytes), init(initBytes + 1), work(workBytes + 1);
    ComplexFftState_32fc* fft = nullptr;
    ComplexFftInit_32fc(&fft, order, 8, 0, spec.data(), init.data());
    // Real and imaginary parts alternate, so n points take 2n floats.
    Aligned<float> src(test::noise(2 * n)), dst(2 * n);
    auto* in = reinterpret_cast<Complex_32fc*>(src.data());
    auto* out = reinterpret_cast<Complex_32fc*>(dst.data());
    repeat(state, [&] { ComplexFftForward_32fc(in, out, fft, work.data()); });
}

const Timed timings[] = {
    {"fft/32/kolac", [](benchmark::State& s) { forwardFft(s, 5); }},
    {"fft/64/kolac", [](benchmark::State& s) { forwardFft(s, 6); }},
    {"fft/512/kolac", [](benchmark::State& s) { forwardFft(s, 9); }},
    {"fft/4096/kolac", [](benchmark::State& s) { forwardFft(s, 12); }},
};

// Where two peers are named, the faster one counts. A target of 1.0 asks for at least its speed;
// 1.15 allows 15 percent more time.
const Ratio ratios[] = {
    Ratio({"complex FFT 32", "FFTW patient, av_tx", "fft/32/kolac", {"fft/32/fftw", "fft/32/av_tx"}, 1.0}),
    Ratio({"complex FFT 64", "FFTW patient, av_tx", "fft/64/kolac", {"fft/64/fftw", "fft/64/av_tx"}, 1.0}),
    Ratio({"complex FFT 512", "FFTW patient", "fft/512/kolac", {"fft/512/fftw"}, 1.15}),
    Ratio({"complex FFT 4096", "FFTW patient", "fft/4096/kolac", {"fft/4096/fftw"}, 1.15}),
};

}  // namespace
}  // namespace kolac::bench
