// Whole-stream MP3 decoding to 16 bits, frame by frame, against the other decoders on the same stream; and one
// call of each polyphase bank.
#include "kolac/mp3.h"
#include "mp3_decode/decoder.h"
#include "peers/transforms.h"
#include "support/harness.h"
#include "support/signals.h"
#include "support/streams.h"

namespace kolac::bench {
namespace {

// Counts the frames and keeps their samples out of the optimiser's reach.
class Counting : public examples::FrameSink {
public:
    void onFrame(const examples::Frame& frame) override {
        benchmark::DoNotOptimize(frame.samples.data());
        ++frames;
    }
    int frames = 0;
};

template <examples::Decoder Decode>
void decode(benchmark::State& state) {
    const auto& stream = mp3Stream();
    int frames = 0;
    for (auto _ : state) {
        Counting sink;
        examples::ByteReader reader(stream);
        Decode(reader, sink);
        frames = sink.frames;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

// One call of a float bank, from a state that InitAlloc made.
template <class State, Status (*InitAlloc)(State**), Status (*Filter)(const float*, float*, State*, int),
          Status (*Free)(State*)>
void floatBank(benchmark::State& state) {
    State* bank = nullptr;
    InitAlloc(&bank);
    Aligned<float> src(test::noise(32, 1)), dst(32);
    repeat(state, [&] { Filter(src.data(), dst.data(), bank, 1); });
    Free(bank);
}

// One call of the fixed-point synthesis, on a history that earlier calls filled.
void fixedSynthesis(benchmark::State& state) {
    Aligned<int32_t> history(512);
    std::vector<int32_t> src(32);
    const std::vector<double> noise = test::noise<double>(32, 0x1p22);
    for (int k = 0; k < 32; ++k) src[k] = static_cast<int32_t>(noise[k]);
    int16_t pcm[32];
    int position = 0;
    std::fill_n(history.data(), 512, 0);
    for (int call = 0; call < 16; ++call) kolsSynthPQMF_MP3_32s16s(src.data(), pcm, history.data(), &position, 1);
    repeat(state, [&] { kolsSynthPQMF_MP3_32s16s(src.data(), pcm, history.data(), &position, 1); });
}

const Timed timings[] = {
    {codecName("mp3-decode", "kolac"), decode<examples::decodeMp3>},
    {codecName("mp3-decode", "kolac-float-synthesis"), decode<examples::decodeMp3WithFloatSynthesis>},
    {"pqmf/float/analysis/kolac", floatBank<AnalysisFilterState_PQMF_MP3_32f, kolsAnalysisFilterInitAlloc_PQMF_MP3_32f,
                                            kolsAnalysisFilter_PQMF_MP3_32f, kolsAnalysisFilterFree_PQMF_MP3_32f>},
    {"pqmf/float/synthesis/kolac",
     floatBank<SynthesisFilterState_PQMF_MP3_32f, kolsSynthesisFilterInitAlloc_PQMF_MP3_32f,
               kolsSynthesisFilter_PQMF_MP3_32f, kolsSynthesisFilterFree_PQMF_MP3_32f>},
    {"pqmf/fixed/synthesis/kolac", fixedSynthesis},
};

const Ratio ratios[] = {
    Ratio({"MP3 decode, 44.1 kHz stereo 192k, to 16 bits", "mpg123", "mp3-decode/kolac", {"mp3-decode/mpg123"}, 1.0}),
    Ratio({"MP3 decode, 44.1 kHz stereo 192k", "FFmpeg float", "mp3-decode/kolac", {"mp3-decode/ffmpeg-float"}}),
    Ratio({"MP3 decode, 44.1 kHz stereo 192k", "FFmpeg fixed", "mp3-decode/kolac", {"mp3-decode/ffmpeg-fixed"}}),
    Ratio({"MP3 decode, 44.1 kHz stereo 192k", "libmad", "mp3-decode/kolac", {"mp3-decode/mad"}}),
    Ratio({"float PQMF call, analysis", "FFTW 64-point FFT", "pqmf/float/analysis/kolac", {Yardstick}, 1.5}),
    Ratio({"float PQMF call, synthesis", "FFTW 64-point FFT", "pqmf/float/synthesis/kolac", {Yardstick}, 1.5}),
};

}  // namespace
}  // namespace kolac::bench
