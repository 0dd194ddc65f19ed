// The QMF banks, timed per slot, against FFTW's 64-point FFT as a yardstick.
#include <vector>

#include "kolac/sbr.h"
#include "sbr/prototype_table.h"
#include "support/harness.h"
#include "support/signals.h"

namespace kolac::bench {
namespace {

// One call to a float bank covers this many slots, while one call to a fixed-point bank covers a
// single slot.
constexpr int Slots = 32;  // a frame

// Thins the 640-tap prototype to the wanted length by taking one coefficient in 640 / taps: 320
// taps read entries 0, 2, 4 and so on, 640 taps read them all. The division is in integers, so
// taps must divide 640.
std::vector<float> window(int taps) {
    std::vector<float> w(taps);
    for (int i = 0; i < taps; ++i) w[i] = QmfPrototype_SBR_32f[640 / taps * i];
    return w;
}

// Asks the library for its three sizes, allocates them and has the bank initialised inside memory,
// so state stays usable as long as this object lives. The template arguments are deduced from the
// two functions given to the constructor, which lets analysis and synthesis share the code.
template <class GetSize, class Init>
struct FloatState {
    FloatState(GetSize getSize, Init init) {
        int stateBytes = 0, initBytes = 0, workBytes = 0;
        getSize(&stateBytes, &initBytes, &workBytes);
        memory.resize(stateBytes);
        work.resize(workBytes);
        // Needed during initialisation alone, so it ends with the constructor, while work is
        // passed to each filter call.
        std::vector<uint8_t> initBuffer(initBytes);
        init(&state, memory.data(), initBuffer.data());
    }
    std::vector<uint8_t> memory, work;
    QmfFloatState_SBR_32f* state = nullptr;
};

void floatAnalysis(benchmark::State& timing) {
    FloatState bank(kolsAnalysisFilterGetSize_SBR_RToC_32f32fc, kolsAnalysisFilterInit_SBR_RToC_32f32fc);
    Aligned<float> src(test::noise(32 * Slots, 1));
    Aligned<Complex_32fc> rows(32 * Slots);
    std::vector<Complex_32fc*> list;
    // The filter takes one pointer per slot; slot 3 starts 96 complex values into the block.
    for (int t = 0; t < Slots; ++t) list.push_back(rows.data() + 32 * t);
    Aligned<float> w(window(320));
    repeat(timing, [&] {
        kolsAnalysisFilter_SBR_RToC_32f32fc_D2L(src.data(), list.data(), w.data(), Slots, 0, 32, bank.state,
                                                bank.work.data());
    });
    // An iteration runs 32 slots. Counting them as items makes the harness report the time of one
    // slot, which is what the ratios compare with one FFT.
    timing.SetItemsProcessed(timing.iterations() * Slots);
}

void floatSynthesis(benchmark::State& timing) {
    FloatState bank(kolsSynthesisFilterGetSize_SBR_CToR_32fc32f, kolsSynthesisFilterInit_SBR_CToR_32fc32f);
    Aligned<Complex_32fc> rows(64 * Slots);
    const auto values = test::noise(2 * 64 * Slots, 1);
    // Neighbouring noise values become the real and imaginary parts of one sample.
    for (int i = 0; i < 64 * Slots; ++i) rows.data()[i] = {values[2 * i], values[2 * i + 1]};
    std::vector<const Complex_32fc*> list;
    for (int t = 0; t < Slots; ++t) list.push_back(rows.data() + 64 * t);
    Aligned<float> dst(64 * Slots);
    Aligned<float> w(window(640));
    repeat(timing, [&] {
        kolsSynthesisFilter_SBR_CToR_32fc32f_D2L(list.data(), dst.data(), w.data(), Slots, bank.state,
                                                 bank.work.data());
    });
    timing.SetItemsProcessed(timing.iterations() * Slots);
}

// Times a bank whose whole state is one block of bytes. A call handles one slot, so the time of an
// iteration is already that of a slot and no item count is set.
template <class Slot>
void fixedBank(benchmark::State& timing, Status (*getSize)(int*), Status (*init)(uint8_t*), Slot slot) {
    int bytes = 0;
    getSize(&bytes);
    std::vector<uint8_t> state(bytes);
    init(state.data());
    repeat(timing, [&] { slot(state.data()); });
}

void fixedAnalysis(benchmark::State& timing) {
    Aligned<int32_t> src(test::noise<int32_t>(32, 1 << 28));
    Aligned<Complex_32sc> dst(32);
    fixedBank(timing, kolsAnalysisFilterGetSize_SBRHQ_32s32sc, kolsAnalysisFilterInit_SBRHQ_32s32sc,
              [&](uint8_t* state) { kolsAnalysisFilter_SBRHQ_32s32sc(src.data(), dst.data(), 32, state); });
}

void fixedSynthesis(benchmark::State& timing) {
    Aligned<Complex_32sc> src(64);
    const auto values = test::noise<int32_t>(128, 1 << 26);
    for (int k = 0; k < 64; ++k) src.data()[k] = {values[2 * k], values[2 * k + 1]};
    Aligned<int32_t> dst(64);
    fixedBank(timing, kolsSynthesisFilterGetSize_SBRHQ_32sc32s, kolsSynthesisFilterInit_SBRHQ_32sc32s,
              [&](uint8_t* state) { kolsSynthesisFilter_SBRHQ_32sc32s(src.data(), dst.data(), state); });
}

// These names are the keys that the rows below look up; a row whose own name was not timed is left
// out of the table.
const Timed timings[] = {
    {"qmf/float/analysis32", floatAnalysis},
    {"qmf/float/synthesis64", floatSynthesis},
    {"qmf/fixed/analysis32", fixedAnalysis},
    {"qmf/fixed/synthesis64", fixedSynthesis},
};

// The last number is the target: 1.5 asks that a slot take at most one and a half times as long as
// the FFT.
const Ratio ratios[] = {
    Ratio({"float QMF analysis, 32 bands, a slot", "FFTW 64-point FFT", "qmf/float/analysis32", {"fft/64/fftw"}, 1.5}),
    Ratio(
        {"float QMF synthesis, 64 bands, a slot", "FFTW 64-point FFT", "qmf/float/synthesis64", {"fft/64/fftw"}, 2.5}),
    Ratio({"fixed QMF analysis, 32 bands, a slot", "FFTW 64-point FFT", "qmf/fixed/analysis32", {"fft/64/fftw"}, 5}),
    Ratio({"fixed QMF synthesis, 64 bands, a slot", "FFTW 64-point FFT", "qmf/fixed/synthesis64", {"fft/64/fftw"}, 9}),
};

}  // namespace
}  // namespace kolac::bench
