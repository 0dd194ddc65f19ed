// Every call that computes in floating point hands the caller's control register back as it found it: rounding
// mode, flush-to-zero, denormals-are-zero and exception masks, whatever the caller had chosen.
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "common/music.h"
#include "kolac/aac.h"
#include "kolac/mp3.h"
#include "kolac/sbr.h"
#include "kolac/transform.h"
#include "kolac/vector.h"
#include "kolac/vlc.h"
#include "mp3_decode/decoder.h"
#include "mp3_encode/encoder.h"
#include "support/buffers.h"
#include "support/signals.h"

namespace kolac::test {
namespace {

// The exception flags are the six low bits of the register. A call that rounds raises the inexact
// flag, 0x20, so a register loaded as 0x7F80 may read 0x7FA0 afterwards; masking with ~0x3F makes
// the two equal again.
constexpr unsigned ControlBits = ~0x3Fu;  // all but the exception flags, which a call may raise
constexpr unsigned DenormalsAreZero = 0x40;

// csr is the whole register value to load, not a change to the current one. Its flag bits are 0,
// so loading it also clears flags raised earlier. trapsExceptions repeats what the masks in csr
// say and must be kept in step with them, because the test loop goes by it when it skips a case.
struct CallerSetting {
    const char* name;
    unsigned csr;
    bool trapsExceptions;
};

// Invalid operations, division by zero and overflow trap in the last setting: no call below can raise them on
// its moderate input.
constexpr CallerSetting Settings[] = {
    {"toward zero", _MM_MASK_MASK | _MM_ROUND_TOWARD_ZERO, false},
    {"flush and denormals are zero", _MM_MASK_MASK | _MM_FLUSH_ZERO_ON | DenormalsAreZero, false},
    {"upward, trapping",
     (_MM_MASK_MASK & ~(_MM_MASK_INVALID | _MM_MASK_DIV_ZERO | _MM_MASK_OVERFLOW)) | _MM_ROUND_UP | _MM_FLUSH_ZERO_ON,
     true},
};

// On 64-byte boundaries, so that no call warns of misaligned data on any target.
struct Inputs {
    // The cases share these values and must not write to them, or the input of one case would
    // depend on which cases ran before it.
    ExactBuffer<float> floats{noise<float>(4096, 0.5, 11)};
    ExactBuffer<int16_t> shorts{noise<int16_t>(4096, 20000, 12)};
    ExactBuffer<int32_t> ints{noise<int32_t>(4096, 1 << 20, 13)};
};

// The static is built on the first call and lives until the program ends, so the closures made in
// cases() may refer to it after that function has returned.
const Inputs& inputs() {
    static const Inputs values;
    return values;
}

// The ASSERT macros need a function that returns void, and a failing one leaves just the closure,
// so the test loop still gets to restore the register. The whole body runs under the tested
// setting, including the allocation and release of states.
struct Case {
    const char* name;
    std::function<void()> call;
    bool ownFloatCode = false;  // the examples compute in floats themselves, so exceptions stay masked
};

// Copies the leading count values, which must not exceed the size of the buffer, for calls that
// work in place; the shared inputs keep their values.
template <class T>
std::vector<T> first(const ExactBuffer<T>& values, size_t count) {
    return {values.begin(), values.begin() + static_cast<ptrdiff_t>(count)};
}

// Builds one closure for each library call or group of calls that belong together. Nothing is
// computed by the library here: output buffers and states are made inside the closures, so each
// run starts from fresh ones. Output values are not compared, as the statuses and the control
// register are what counts.
std::vector<Case> cases() {
    const Inputs& in = inputs();
    return {
        {"MakeFloat",
         [&] {
             const ExactBuffer<int16_t> exponents(std::vector<int16_t>(64, 3));
             const ExactBuffer<float> dst(64);
             EXPECT_EQ(kolsMakeFloat_16s32f(in.shorts.data(), exponents.data(), 64, dst.data()), StatusOk);
         }},
        {"CalcSF",
         [&] {
             std::vector<int16_t> factors(64);
             // Runs from 0 to 189, so the factors lie on both sides of the 100 passed below.
             for (size_t i = 0; i < factors.size(); ++i) factors[i] = static_cast<int16_t>(i * 3);
             std::vector<float> dst(64);
             EXPECT_EQ(kolsCalcSF_16s32f(factors.data(), 100, dst.data(), 64), StatusOk);
         }},
        {"Scale",
         [&] {
             auto values = first(in.floats, 64);
             const std::vector<float> gains = {0.5f, 3.0f};
             const std::vector<int32_t> offsets = {0, 20, 64};
             EXPECT_EQ(kolsScale_32f_I(values.data(), gains.data(), offsets.data(), 2), StatusOk);
         }},
        {"Pow34 float",
         [&] {
             const ExactBuffer<float> dst(256);
             EXPECT_EQ(kolsPow34_32f(in.floats.data(), dst.data(), 256), StatusOk);
         }},
        {"Pow34 to int16",
         [&] {
             const ExactBuffer<float> src(256);
             // An input of 0.5 becomes 20000, whose 3/4 power is about 1682 and fits an int16.
             // Unscaled, 0.5 would give 0.59 and leave next to nothing to store.
             for (size_t i = 0; i < src.size(); ++i) src[i] = in.floats[i] * 40000;
             const ExactBuffer<int16_t> dst(256);
             EXPECT_EQ(kolsPow34_32f16s(src.data(), dst.data(), 256), StatusOk);
         }},
        {"Pow34 int16",
         [&] {
             const ExactBuffer<int16_t> dst(256);
             EXPECT_EQ(kolsPow34_16s_Sfs(in.shorts.data(), 0, dst.data(), 0, 256), StatusOk);
         }},
        {"Pow43 float",
         [&] {
             std::vector<int16_t> src(256);
             for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<int16_t>(in.shorts[i] / 8);
             std::vector<float> dst(256);
             EXPECT_EQ(kolsPow43_16s32f(src.data(), dst.data(), 256), StatusOk);
         }},
        {"Pow43Scale",
         [&] {
             std::vector<int16_t> src(64);
             // Keeps the powers small for the int32 result: 20000 becomes 312, whose 4/3 power is
             // about 2116. The factor of the first band equals the 100 passed to the call, and
             // that of the second lies 10 below it.
             for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<int16_t>(in.shorts[i] / 64);
             const std::vector<int16_t> factors = {100, 90};
             const std::vector<int32_t> offsets = {0, 32, 64};
             std::vector<int32_t> dst(64);
             EXPECT_EQ(kolsPow43Scale_16s32s_Sf(src.data(), dst.data(), factors.data(), offsets.data(), 100, 2, 1, 0),
                       StatusOk);
         }},
        {"Join",
         [&] {
             const float* channels[] = {in.floats.data(), in.floats.data() + 100};
             std::vector<int16_t> dst(200);
             EXPECT_EQ(kolsJoin_32f16s_D2L(channels, 2, 100, dst.data()), StatusOk);
         }},
        {"Interleave",
         [&] {
             // The second channel starts 128 floats in, which is 512 bytes, and so stays on a
             // 64-byte boundary; an offset of 100 floats would be 400 bytes and would not.
             const float* channels[] = {in.floats.data(), in.floats.data() + 128};
             const ExactBuffer<float> dst(200);
             EXPECT_EQ(kolsInterleave_32f(channels, 2, 100, dst.data()), StatusOk);
         }},
        {"block FIR",
         [&] {
             FIRBlockState_32f* state = nullptr;
             ASSERT_EQ(kolsFIRBlockInitAlloc_32f(&state, 4, 64), StatusOk);
             const ExactBuffer<float> dst(64);
             // Six blocks pass through one state, so the call is seen both on a fresh state and on
             // one that has been used.
             for (int block = 0; block < 6; ++block)
                 EXPECT_EQ(kolsFIRBlockOne_32f(in.floats.data() + 64 * block, dst.data(), state, in.floats.data()),
                           StatusOk);
             EXPECT_EQ(kolsFIRBlockFree_32f(state), StatusOk);
         }},
        {"MDCT float",
         [&] {
             MdctForwardState_32f* forward = nullptr;
             MdctInverseState_32f* inverse = nullptr;
             ASSERT_EQ(kolsMDCTFwdInitAlloc_32f(&forward, 512), StatusOk);
             ASSERT_EQ(kolsMDCTInvInitAlloc_32f(&inverse, 512), StatusOk);
             // 512 samples in time make 256 spectral lines. The inverse takes the forward result,
             // so the forward call has to come first; otherwise it would work on zeros.
             std::vector<float> spectrum(256), time(512);
             EXPECT_EQ(kolsMDCTFwd_32f(in.floats.data(), spectrum.data(), forward, nullptr), StatusOk);
             EXPECT_EQ(kolsMDCTInv_32f(spectrum.data(), time.data(), inverse, nullptr), StatusOk);
             EXPECT_EQ(kolsMDCTFwdFree_32f(forward), StatusOk);
             EXPECT_EQ(kolsMDCTInvFree_32f(inverse), StatusOk);
         }},
        {"MDCT int16",
         [&] {
             MdctForwardState_16s* forward = nullptr;
             ASSERT_EQ(kolsMDCTFwdInitAlloc_16s(&forward, 256), StatusOk);
             // Source and destination are the same memory in the call below, so it gets a copy of
             // the shared samples.
             auto samples = first(in.shorts, 256);
             EXPECT_EQ(kolsMDCTFwd_16s_Sfs(samples.data(), samples.data(), forward, 8, nullptr), StatusOk);
             EXPECT_EQ(kolsMDCTFwdFree_16s(forward), StatusOk);
         }},
        {"DTS bank",
         [&] {
             SynthesisFilterState_DTS_32f* state = nullptr;
             ASSERT_EQ(kolsSynthesisFilterInitAlloc_DTS_32f(&state), StatusOk);
             std::vector<float> pcm(32);
             for (int type = 0; type < 2; ++type)
                 EXPECT_EQ(kolsSynthesisFilter_DTS_32f(in.floats.data(), pcm.data(), type, state), StatusOk);
             EXPECT_EQ(kolsSynthesisFilterFree_DTS_32f(state), StatusOk);
         }},
        {"Layer III float banks",
         [&] {
             AnalysisFilterState_PQMF_MP3_32f* analysis = nullptr;
             SynthesisFilterState_PQMF_MP3_32f* synthesis = nullptr;
             ASSERT_EQ(kolsAnalysisFilterInitAlloc_PQMF_MP3_32f(&analysis), StatusOk);
             ASSERT_EQ(kolsSynthesisFilterInitAlloc_PQMF_MP3_32f(&synthesis), StatusOk);
             std::vector<float> pcm(32);
             for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = in.floats[i] * 32768;
             std::vector<float> bands(32), out(32);
             EXPECT_EQ(kolsAnalysisFilter_PQMF_MP3_32f(pcm.data(), bands.data(), analysis, 1), StatusOk);
             EXPECT_EQ(kolsSynthesisFilter_PQMF_MP3_32f(bands.data(), out.data(), synthesis, 1), StatusOk);
             EXPECT_EQ(kolsAnalysisFilterFree_PQMF_MP3_32f(analysis), StatusOk);
             EXPECT_EQ(kolsSynthesisFilterFree_PQMF_MP3_32f(synthesis), StatusOk);
         }},
        {"Layer III encoding and decoding",
         [] {
             // 0.2 s at 44100 Hz is 8820 samples a channel, more than seven frames of 1152, so the
             // decoders go through several frames. Each decoder gets a reader of its own, to start
             // at the beginning of the stream.
             const examples::Bytes stream = examples::encodeMp3(examples::makeMusic(44100, 2, 0.2), {});
             examples::FrameSink sink;
             for (const auto decode : {examples::decodeMp3, examples::decodeMp3WithFloatSynthesis}) {
                 examples::ByteReader reader(stream);
                 decode(reader, sink);
             }
         },
         true},
        {"AAC prediction",
         [&] {
             FDPState_32f* state = nullptr;
             ASSERT_EQ(kolsFDPInitAlloc_32f(&state, 1024), StatusOk);
             alignas(16) std::array<float, 1024> src{}, dst{};
             std::copy_n(in.floats.data(), src.size(), src.begin());
             // The forward call fills dst, and the inverse then works on dst in place with the
             // same state, so the two cannot change places.
             EXPECT_EQ(kolsFDPFwd_32f(src.data(), dst.data(), state), StatusOk);
             const std::vector<int32_t> offsets = {0, 512, 1024};
             const std::vector<uint8_t> used = {1, 1};
             EXPECT_EQ(kolsFDPInv_32f_I(dst.data(), offsets.data(), 2, used.data(), state), StatusOk);
             EXPECT_EQ(kolsFDPFree_32f(state), StatusOk);
         }},
        {"AAC inverse MDCT",
         [&] {
             auto spectrum = first(in.ints, 1024);
             std::vector<int32_t> overlap(1024);
             std::vector<int16_t> pcm(1024);
             EXPECT_EQ(kolsMDCTInv_AAC_32s16s(spectrum.data(), pcm.data(), overlap.data(), 0, 1, 0, 1), StatusOk);
         }},
        {"SBR float banks",
         [&] {
             int stateSize = 0, initSize = 0, workSize = 0;
             ASSERT_EQ(kolsAnalysisFilterGetSize_SBR_RToC_32f32fc(&stateSize, &initSize, &workSize), StatusOk);
             // The caller owns these three blocks, sized by the query above. The extra byte keeps
             // init.data() from being null when the reported size is 0, as data() of an empty
             // vector may be.
             std::vector<uint8_t> state(static_cast<size_t>(stateSize)), init(static_cast<size_t>(initSize) + 1),
                 work(static_cast<size_t>(workSize));
             QmfFloatState_SBR_32f* handle = nullptr;
             ASSERT_EQ(kolsAnalysisFilterInit_SBR_RToC_32f32fc(&handle, state.data(), init.data()), StatusOk);
             std::vector<Complex_32fc> row(32);
             Complex_32fc* rows[] = {row.data()};
             EXPECT_EQ(kolsAnalysisFilter_SBR_RToC_32f32fc_D2L(in.floats.data(), rows, in.floats.data(), 1, 0, 32,
                                                               handle, work.data()),
                       StatusOk);
             ASSERT_EQ(kolsSynthesisFilterGetSize_SBR_CToR_32fc32f(&stateSize, &initSize, &workSize), StatusOk);
             // The same blocks now serve the synthesis bank. Resizing may move them and leave the
             // old handle pointing at freed memory, so the analysis call must be done by this
             // point, and the next init sets the handle anew.
             state.resize(static_cast<size_t>(stateSize)), init.resize(static_cast<size_t>(initSize) + 1),
                 work.resize(static_cast<size_t>(workSize));
             ASSERT_EQ(kolsSynthesisFilterInit_SBR_CToR_32fc32f(&handle, state.data(), init.data()), StatusOk);
             std::vector<Complex_32fc> bands(64, {0.25f, -0.5f});
             const Complex_32fc* src[] = {bands.data()};
             std::vector<float> pcm(64);
             EXPECT_EQ(
                 kolsSynthesisFilter_SBR_CToR_32fc32f_D2L(src, pcm.data(), in.floats.data(), 1, handle, work.data()),
                 StatusOk);
         }},
        {"SBR fixed bank",
         [&] {
             uint8_t* state = nullptr;
             ASSERT_EQ(kolsAnalysisFilterInitAlloc_SBRHQ_32s32sc(&state), StatusOk);
             std::vector<Complex_32sc> bands(32);
             EXPECT_EQ(kolsAnalysisFilter_SBRHQ_32s32sc(in.ints.data(), bands.data(), 32, state), StatusOk);
             EXPECT_EQ(kolsAnalysisFilterFree_SBRHQ_32s32sc(state), StatusOk);
         }},
        {"SBR encoder tools",
         [&] {
             std::vector<float> energies(64), transient(64);
             // The floor of 1e5 keeps the energies above zero. An input of 0 gives 100000, below
             // the threshold of 128000, and an input of 0.5 gives 350000, above it.
             for (size_t i = 0; i < energies.size(); ++i) energies[i] = 1e5f + 1e6f * in.floats[i] * in.floats[i];
             float threshold = 128000;
             EXPECT_EQ(kolsDetectTransient_SBR_32f(energies.data(), &threshold, transient.data()), StatusOk);
             std::vector<Complex_32fc> band(32);
             for (size_t i = 0; i < band.size(); ++i) band[i] = {in.floats[2 * i], in.floats[2 * i + 1]};
             float tnr0 = 0, tnr1 = 0, energy = 0;
             EXPECT_EQ(kolsEstimateTNR_SBR_32f(band.data(), &tnr0, &tnr1, &energy), StatusOk);
         }},
        {"SBR prediction",
         [&] {
             std::vector<const float*> rows;
             for (int r = 0; r < 18; ++r) rows.push_back(in.floats.data() + 64 * r);
             std::vector<float> alpha0(64), alpha1(64);
             EXPECT_EQ(kolsPredictCoef_SBR_R_32f_D2L(rows.data(), alpha0.data(), alpha1.data(), 64, 16), StatusOk);
         }},
        {"parametric-stereo hybrid",
         [&] {
             std::vector<Complex_32fc> src(44), dst(32 * 12);
             for (size_t i = 0; i < src.size(); ++i) src[i] = {in.floats[2 * i], in.floats[2 * i + 1]};
             EXPECT_EQ(kolsAnalysisFilter_PS_32fc_D2(src.data(), dst.data(), 4), StatusOk);
         }},
        {"vector quantizer",
         [&] {
             VqCodeBookState_32f* book = nullptr;
             ASSERT_EQ(kolsVQCodeBookInitAlloc_32f(in.floats.data(), &book, 8, 32), StatusOk);
             // Two lengths of 8 add up to 16, hence 16 weights. The target is taken from input 512
             // on, past the 8 * 32 = 256 values at the start that go with the codebook.
             const std::vector<float> weights(16, 1.0f);
             const std::vector<int> lengths = {8, 8}, polarity = {1, 1};
             std::vector<int> candidates(8), signs(8);
             EXPECT_EQ(kolsVQPreliminarySelect_32f(in.floats.data() + 512, weights.data(), 2, lengths.data(),
                                                   candidates.data(), signs.data(), 4, polarity.data(), book),
                       StatusOk);
             EXPECT_EQ(kolsVQCodeBookFree_32f(book), StatusOk);
         }},
    };
}

TEST(FloatControl, EveryCallLeavesTheCallersSettings) {
    // Builds the shared inputs before a setting is loaded, so that their values are computed under
    // the usual rounding.
    inputs();
    for (const Case& c : cases()) {
        for (const CallerSetting& setting : Settings) {
            if (c.ownFloatCode && setting.trapsExceptions) continue;
            const unsigned before = _mm_getcsr();
            _mm_setcsr(setting.csr);
            c.call();
            const unsigned after = _mm_getcsr();
            // Restored before the check, so that the comparison and its message run under the
            // usual register, and so that the next round starts from the same state as this one.
            _mm_setcsr(before);
            EXPECT_EQ(after & ControlBits, setting.csr & ControlBits) << c.name << ", " << setting.name;
        }
    }
}

}  // namespace
}  // namespace kolac::test
