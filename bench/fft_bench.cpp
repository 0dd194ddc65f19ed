// The complex FFT, against the peers' own best: FFTW with a patient plan and FFmpeg's av_tx.
#include <string>
#include <vector>

#include "peers/transforms.h"
#include "support/harness.h"
#include "support/signals.h"
#include "transform/fft/complex_fft.h"

namespace kolac::bench {
namespace {

// Times the forward complex FFT for four sizes and states the ratio wanted against FFTW, joined by
// av_tx for the two small sizes. The caller owns the spec, init and work memory: their sizes are
// queried, the state is initialised in them, and then the transform runs repeatedly out of place.
// Names built by fftName link timings and ratios.
void forwardFft(benchmark::State& state, int order) {
    const int n = 1 << order;
    int specBytes = 0, initBytes = 0, workBytes = 0;
    ComplexFftGetSize_32fc(order, 8, 0, &specBytes, &initBytes, &workBytes);
    // The extra byte keeps the init and work buffers from being empty when the size query answers
    // 0.
    Aligned<uint8_t> spec(specBytes), init(initBytes + 1), work(workBytes + 1);
    ComplexFftState_32fc* fft = nullptr;
    ComplexFftInit_32fc(&fft, order, 8, 0, spec.data(), init.data());
    // Real and imaginary parts alternate, so n points need 2 * n floats: order 5 gives 32 points
    // and 64 floats.
    Aligned<float> src(test::noise(2 * n)), dst(2 * n);
    auto* in = reinterpret_cast<Complex_32fc*>(src.data());
    auto* out = reinterpret_cast<Complex_32fc*>(dst.data());
    repeat(state, [&] { ComplexFftForward_32fc(in, out, fft, work.data()); });
}

const Timed timings[] = {
    {fftName(32, "kolac"), [](benchmark::State& s) { forwardFft(s, 5); }},
    {fftName(64, "kolac"), [](benchmark::State& s) { forwardFft(s, 6); }},
    {fftName(512, "kolac"), [](benchmark::State& s) { forwardFft(s, 9); }},
    {fftName(4096, "kolac"), [](benchmark::State& s) { forwardFft(s, 12); }},
};

// The label and the list of peers both follow withAvTx, so that the report names exactly the
// timings it is compared with.
Ratio fftRatio(int points, bool withAvTx, double target) {
    std::vector<std::string> theirs = {fftName(points, "fftw")};
    if (withAvTx) theirs.push_back(fftName(points, "av_tx"));
    return Ratio({"complex FFT " + std::to_string(points), withAvTx ? "FFTW patient, av_tx" : "FFTW patient",
                  fftName(points, "kolac"), theirs, target});
}

const Ratio ratios[] = {fftRatio(32, true, 1.0), fftRatio(64, true, 1.0), fftRatio(512, false, 1.15),
                        fftRatio(4096, false, 1.15)};

}  // namespace
}  // namespace kolac::bench
