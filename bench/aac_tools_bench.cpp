// The fixed-point AAC transforms and the tools around them, per call on one channel.
#include <vector>

#include "aac/filterbank/fft_core.h"
#include "kolac/aac.h"
#include "support/harness.h"
#include "support/signals.h"

namespace kolac::bench {
namespace {

// Times single calls of the AAC transforms, noise shaping, prediction and long-term prediction
// update on buffers prepared beforehand. A function sets up its tables, state and noise first,
// then hands one call to repeat, so the setup stays out of the measurement. Where a call destroys
// its input, the copy that restores it sits inside the lambda. The timing names at the end tie the
// functions to the ratios, whose av_tx counterparts are registered by the fixed-point FFmpeg
// benchmark.
template <int Order>
void fftCore(benchmark::State& state) {
    // Both tables are built at compile time for this Order, so their construction adds nothing at
    // run time.
    static constexpr auto twiddles = makeFftTwiddleTable<Order, FftTwiddleRounding::AddHalfTruncate>();
    static constexpr auto pairs = makeFftBitRevPairs<Order>();
    // A complex point takes two integers, hence 2 << Order: Order 6 gives 128 values for 64
    // points.
    Aligned<int32_t> data(test::noise<int32_t>(2 << Order, 1 << 20));
    repeat(state, [&] { FFTCore_32sc(data.data(), Order, twiddles.data(), pairs.data()); });
}

// The spectrum is overwritten by each call, so every repetition starts from a fresh copy; the copy is timed too.
void inverse(benchmark::State& state, int winSequence) {
    const auto spectrum = test::noise<int32_t>(1024, 1 << 16);
    Aligned<int32_t> work(1024), overlap(1024);
    Aligned<int16_t> pcm(2048);
    repeat(state, [&] {
        std::copy(spectrum.begin(), spectrum.end(), work.data());
        kolsMDCTInv_AAC_32s16s(work.data(), pcm.data(), overlap.data(), winSequence, 1, 1, 1);
    });
}

void forward(benchmark::State& state) {
    Aligned<int32_t> src(test::noise<int32_t>(2048, 1 << 18)), dst(1024), work(2048);
    const int32_t reserved = 0;
    repeat(state, [&] { kolsMDCTFwd_AAC_32s(src.data(), dst.data(), &reserved, 0, 1, 1, work.data()); });
}

void tns(benchmark::State& state) {
    const auto spectrum = test::noise<int32_t>(1024, 1 << 16);
    Aligned<int32_t> work(1024);
    // The initialisers fill the first entry and leave the other seven zero, so one filter of order
    // 12 over 49 bands is described.
    const int numFilt[8] = {1}, length[8] = {49}, order[8] = {12}, coefRes[8] = {4}, direction[8] = {0};
    // Twelve coefficients match the order of 12 above; the remaining 48 entries are zero.
    const int8_t coef[60] = {3, -2, 1, 2, -1, 1, 0, -1, 1, 2, -2, 1};
    repeat(state, [&] {
        std::copy(spectrum.begin(), spectrum.end(), work.data());
        kolsDecodeTNS_AAC_32s_I(work.data(), numFilt, length, order, coefRes, coef, direction, 49, 0, 4, 1024);
    });
}

void prediction(benchmark::State& state) {
    // The size is asked for first because the caller supplies the state's memory. That buffer must
    // live as long as fdp is used.
    int size = 0;
    kolsFDPGetSize_32f(1024, &size);
    Aligned<uint8_t> memory(size);
    FDPState_32f* fdp = nullptr;
    kolsFDPInit_32f(&fdp, 1024, memory.data());
    Aligned<float> lines(test::noise(1024, 1000));
    std::vector<int32_t> offsets;
    // The bound is inclusive so that the last band also has an end: 0, 16, up to 1024 makes 65
    // offsets for 64 bands.
    for (int line = 0; line <= 1024; line += 16) offsets.push_back(line);
    // One flag per band, all set, so that no band is left out of the prediction.
    const std::vector<uint8_t> used(64, 1);
    repeat(state, [&] { kolsFDPInv_32f_I(lines.data(), offsets.data(), 64, used.data(), fdp); });
}

void ltpUpdate(benchmark::State& state) {
    const auto spectrum = test::noise<int32_t>(1024, 1 << 16);
    Aligned<int32_t> history(3072), work(6144);
    repeat(state, [&] { kolsLtpUpdate_AAC_32s(spectrum.data(), history.data(), 0, 1, 1, work.data()); });
}

const Timed timings[] = {
    {"aac/fft/64/kolac", fftCore<6>},
    {"aac/fft/512/kolac", fftCore<9>},
    {"aac/imdct/long/kolac", [](benchmark::State& s) { inverse(s, 0); }},
    {"aac/imdct/short/kolac", [](benchmark::State& s) { inverse(s, 2); }},
    {"aac/mdct/long/kolac", forward},
    {"aac/tns/12/kolac", tns},
    {"aac/fdp/1024/kolac", prediction},
    {"aac/ltp-update/long/kolac", ltpUpdate},
};

// The names must match the registered timings letter for letter, both those above and the av_tx
// ones.
const Ratio ratios[] = {
    Ratio({"AAC fixed FFT 512", "av_tx int32", "aac/fft/512/kolac", {"aac/fft/512/av_tx"}}),
    Ratio({"AAC fixed IMDCT 2048 with windows",
           "av_tx int32 (no windows)",
           "aac/imdct/long/kolac",
           {"aac/imdct/long/av_tx"}}),
};

}  // namespace
}  // namespace kolac::bench
