// FFTW's complex FFT in single precision, out of place, with a patient plan.
#include <fftw3.h>

#include <string>

#include "support/harness.h"
#include "support/signals.h"

namespace kolac::bench {
namespace {

// Times FFTW's forward single-precision FFT at four sizes, with the costly patient planning done
// once per run, before the repeats.
void fftw(benchmark::State& state, int n) {
    auto* in = fftwf_alloc_complex(n);
    auto* out = fftwf_alloc_complex(n);
    const fftwf_plan plan = fftwf_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_PATIENT);
    // The input is filled after planning because a patient plan tries out transforms on these
    // arrays and overwrites them.
    const auto x = test::noise(2 * n);
    for (int i = 0; i < n; ++i) in[i][0] = x[2 * i], in[i][1] = x[2 * i + 1];
    // The plan is bound to in and out, so both must stay allocated until it has been destroyed.
    repeat(state, [&] { fftwf_execute(plan); });
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}

const Timed timings[] = {
    {"fft/32/fftw", [](benchmark::State& s) { fftw(s, 32); }},
    {"fft/64/fftw", [](benchmark::State& s) { fftw(s, 64); }},
    {"fft/512/fftw", [](benchmark::State& s) { fftw(s, 512); }},
    {"fft/4096/fftw", [](benchmark::State& s) { fftw(s, 4096); }},
};

}  // namespace
}  // namespace kolac::bench
