// FFTW's complex FFT with a patient plan.
#include <fftw3.h>

#include "peers/transforms.h"
#include "support/harness.h"
#include "support/signals.h"

namespace kolac::bench {
namespace {

// Times FFTW's forward complex FFT under the names from fftName, planning patiently before the
// repeats begin.
void fft(benchmark::State& state, int points) {
    auto* const in = fftwf_alloc_complex(points);
    auto* const out = fftwf_alloc_complex(points);
    const fftwf_plan plan = fftwf_plan_dft_1d(points, in, out, FFTW_FORWARD, FFTW_PATIENT);
    // This must follow the planning, which uses both arrays as scratch space and would destroy the
    // noise.
    const auto values = test::noise(2 * points);
    // fftwf_complex is an array of two floats, so the flat copy places value 2 * i as the real
    // part of point i and the next as its imaginary part.
    std::copy(values.begin(), values.end(), &in[0][0]);
    repeat(state, [&] { fftwf_execute(plan); });
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}

const Timed timings[] = {
    {fftName(32, "fftw"), [](benchmark::State& state) { fft(state, 32); }},
    {fftName(64, "fftw"), [](benchmark::State& state) { fft(state, 64); }},
    {fftName(512, "fftw"), [](benchmark::State& state) { fft(state, 512); }},
    {fftName(4096, "fftw"), [](benchmark::State& state) { fft(state, 4096); }},
};

}  // namespace
}  // namespace kolac::bench
