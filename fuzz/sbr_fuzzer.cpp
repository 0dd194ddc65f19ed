// The SBR banks and analysis tools on arbitrary values, in exactly the memory and rows they ask for.
#include <algorithm>
#include <vector>

#include "kolac/sbr.h"
#include "support/input.h"

namespace kolac::fuzz {
namespace {

using Init = Status (*)(uint8_t*);
using Size = Status (*)(int*);

// A fixed-point bank: one state, a run of slots, each slot's values arbitrary.
template <class In, class Out, class Filter>
void fixedBank(Input& input, Size getSize, Init init, int nIn, int nOut, Filter filter) {
    // getSize, init and filter must belong together, as the state is sized by the first, built by
    // the second and then run by the third.
    int size = 0;
    require(getSize(&size) == StatusOk, "sizes are reported");
    const Memory state = input.memory(static_cast<size_t>(size));
    require(init(state.data()) == StatusOk, "a sized state builds");
    // The state is built once and not reset between slots, so each later slot runs on what the
    // earlier ones left behind.
    for (int slots = input.between(1, 12); slots > 0; --slots) {
        // Source and destination are new heap blocks of exactly nIn and nOut values for every
        // slot, so an access beyond either count leaves its block.
        const auto src = input.array<In>(static_cast<size_t>(nIn));
        std::vector<Out> dst(static_cast<size_t>(nOut));
        require(filter(src.data(), dst.data(), state.data()) == StatusOk, "a built state filters");
    }
}

// kx is drawn before the bank is chosen, so it uses up input even for the synthesis banks, which
// do not take it. The lambdas may capture it by reference because they run before this function
// returns.
void fixedBanks(Input& input) {
    const int kx = input.between(0, 32);
    input.runOneOf(
        [&](Input& in) {
            // The lambda adds kx to the three arguments that fixedBank passes. Both ends of its
            // range, 0 and 32, are tried.
            fixedBank<int32_t, Complex_32sc>(in, kolsAnalysisFilterGetSize_SBRHQ_32s32sc,
                                             kolsAnalysisFilterInit_SBRHQ_32s32sc, 32, 32,
                                             [&](const int32_t* s, Complex_32sc* d, uint8_t* m) {
                                                 return kolsAnalysisFilter_SBRHQ_32s32sc(s, d, kx, m);
                                             });
        },
        [&](Input& in) {
            fixedBank<int32_t, int32_t>(
                in, kolsAnalysisFilterGetSize_SBRLP_32s, kolsAnalysisFilterInit_SBRLP_32s, 32, 32,
                [&](const int32_t* s, int32_t* d, uint8_t* m) { return kolsAnalysisFilter_SBRLP_32s(s, d, kx, m); });
        },
        [&](Input& in) {
            // The full-rate state also runs the down-sampled bank.
            const bool down = in.flag();
            // The buffers hold 64 values because the full-rate filter may be the one that runs.
            // The down-sampled filter gets the same buffers here, while its own case below gives
            // it 32 in and 32 out.
            fixedBank<Complex_32sc, int32_t>(in, kolsSynthesisFilterGetSize_SBRHQ_32sc32s,
                                             kolsSynthesisFilterInit_SBRHQ_32sc32s, 64, 64,
                                             [&](const Complex_32sc* s, int32_t* d, uint8_t* m) {
                                                 return down ? kolsSynthesisDownFilter_SBRHQ_32sc32s(s, d, m)
                                                             : kolsSynthesisFilter_SBRHQ_32sc32s(s, d, m);
                                             });
        },
        [&](Input& in) {
            // The flag is drawn once, outside the filter lambda, so one state stays with one
            // filter for all its slots.
            const bool down = in.flag();
            fixedBank<int32_t, int32_t>(in, kolsSynthesisFilterGetSize_SBRLP_32s, kolsSynthesisFilterInit_SBRLP_32s, 64,
                                        64, [&](const int32_t* s, int32_t* d, uint8_t* m) {
                                            return down ? kolsSynthesisDownFilter_SBRLP_32s(s, d, m)
                                                        : kolsSynthesisFilter_SBRLP_32s(s, d, m);
                                        });
        },
        [&](Input& in) {
            // Here the down-sampled filter runs on a state from its own size and init functions,
            // not on a full-rate one. It needs no lambda, since it already takes just source,
            // destination and state.
            fixedBank<Complex_32sc, int32_t>(in, kolsSynthesisDownFilterGetSize_SBRHQ_32sc32s,
                                             kolsSynthesisDownFilterInit_SBRHQ_32sc32s, 32, 32,
                                             kolsSynthesisDownFilter_SBRHQ_32sc32s);
        },
        [&](Input& in) {
            fixedBank<int32_t, int32_t>(in, kolsSynthesisDownFilterGetSize_SBRLP_32s,
                                        kolsSynthesisDownFilterInit_SBRLP_32s, 32, 32,
                                        kolsSynthesisDownFilter_SBRLP_32s);
        });
}

// Rows of `width` values each, every row its own heap block. The list is never empty, so that a run of no slots
// passes real pointers.
template <class T>
struct Rows {
    // Each entry of pointers aims into the row of the same index, so the object must outlive every
    // call that uses them. A copy would still point at the rows of the original.
    std::vector<std::vector<T>> rows;
    std::vector<T*> pointers;
    Rows(Input& input, int count, int width) {
        // A count of 0 still makes one row, which also draws its values from the input.
        for (int r = 0; r < std::max(count, 1); ++r) rows.push_back(input.array<T>(static_cast<size_t>(width)));
        for (auto& row : rows) pointers.push_back(row.data());
    }
    // The cast is needed because C++ does not convert T** to const T** implicitly.
    const T** in() { return const_cast<const T**>(pointers.data()); }
    T** out() { return pointers.data(); }
};

using FloatSize = Status (*)(int*, int*, int*);
using FloatInit = Status (*)(QmfFloatState_SBR_32f**, uint8_t*, uint8_t*);

// The filter callback receives the input as well, because its buffers depend on the slot count and
// are made anew for each call. State, work memory and window coefficients are shared by all calls
// of a run.
template <class Filter>
void floatBank(Input& input, FloatSize getSize, FloatInit init, int window, Filter filter) {
    int stateSize = 0, initSize = 0, workSize = 0;
    require(getSize(&stateSize, &initSize, &workSize) == StatusOk, "sizes are reported");
    const Memory state = input.memory(static_cast<size_t>(stateSize));
    // At least one byte is requested, even if the bank reports an init size of 0.
    const Memory initBuffer = input.memory(static_cast<size_t>(std::max(initSize, 1)));
    const Memory work = input.memory(static_cast<size_t>(workSize));
    // The filters work through the handle that init sets, not through the raw memory, so state is
    // kept in scope until the last call is done.
    QmfFloatState_SBR_32f* handle = nullptr;
    require(init(&handle, state.data(), initBuffer.data()) == StatusOk, "a sized state builds");
    const auto coefficients = input.array<float>(static_cast<size_t>(window));
    for (int calls = input.between(1, 4); calls > 0; --calls) {
        // The slot count changes from call to call, so the state is carried across runs of
        // different lengths. A count of 0 is included and must return StatusOk too.
        const int nSlots = input.between(0, 16);
        require(filter(input, nSlots, coefficients.data(), handle, work.data()) == StatusOk, "a built state filters");
    }
}

// Each case pairs a bank's size and init functions with its filter and states the window length:
// 320 coefficients for the analysis and down-sampled banks, 640 for the full-rate synthesis banks.
// Only the three analysis cases use kx.
void floatBanks(Input& input) {
    const int kx = input.between(0, 32);
    input.runOneOf(
        [&](Input& in) {
            floatBank(in, kolsAnalysisFilterGetSize_SBR_RToC_32f32fc, kolsAnalysisFilterInit_SBR_RToC_32f32fc, 320,
                      [&](Input& i, int n, const float* w, QmfFloatState_SBR_32f* s, uint8_t* b) {
                          // Each slot takes 32 samples, so 3 slots need 96. With no slots the
                          // block still holds 32, which keeps the pointer real.
                          const auto src = i.array<float>(static_cast<size_t>(32 * std::max(n, 1)));
                          const int offset = i.between(0, 2);
                          // The row list has room for the offset on top of the slots: 16 slots at
                          // offset 2 make 18 rows. The rows start out with arbitrary values, not
                          // zeros.
                          Rows<Complex_32fc> dst(i, n + offset, 32);
                          return kolsAnalysisFilter_SBR_RToC_32f32fc_D2L(src.data(), dst.out(), w, n, offset, kx, s, b);
                      });
        },
        [&](Input& in) {
            // This bank writes real and imaginary parts to separate row lists. Its offset is fixed
            // at 0, so n rows are enough.
            floatBank(in, kolsAnalysisFilterGetSize_SBR_RToC_32f, kolsAnalysisFilterInit_SBR_RToC_32f, 320,
                      [&](Input& i, int n, const float* w, QmfFloatState_SBR_32f* s, uint8_t* b) {
                          const auto src = i.array<float>(static_cast<size_t>(32 * std::max(n, 1)));
                          Rows<float> re(i, n, 32), im(i, n, 32);
                          return kolsAnalysisFilter_SBR_RToC_32f_D2L(src.data(), re.out(), im.out(), w, n, 0, kx, s, b);
                      });
        },
        [&](Input& in) {
            // The real-valued bank has a single output list, again with one row of 32 values per
            // slot.
            floatBank(in, kolsAnalysisFilterGetSize_SBR_RToR_32f, kolsAnalysisFilterInit_SBR_RToR_32f, 320,
                      [&](Input& i, int n, const float* w, QmfFloatState_SBR_32f* s, uint8_t* b) {
                          const auto src = i.array<float>(static_cast<size_t>(32 * std::max(n, 1)));
                          Rows<float> dst(i, n, 32);
                          return kolsAnalysisFilter_SBR_RToR_32f_D2L(src.data(), dst.out(), w, n, 0, kx, s, b);
                      });
        },
        [&](Input& in) {
            // Synthesis turns the layout round: rows go in, 64 values per slot, and one contiguous
            // run of samples comes out. 16 slots give 1024 samples.
            floatBank(in, kolsSynthesisFilterGetSize_SBR_CToR_32fc32f, kolsSynthesisFilterInit_SBR_CToR_32fc32f, 640,
                      [&](Input& i, int n, const float* w, QmfFloatState_SBR_32f* s, uint8_t* b) {
                          Rows<Complex_32fc> src(i, n, 64);
                          std::vector<float> dst(static_cast<size_t>(64 * std::max(n, 1)));
                          return kolsSynthesisFilter_SBR_CToR_32fc32f_D2L(src.in(), dst.data(), w, n, s, b);
                      });
        },
        [&](Input& in) {
            floatBank(in, kolsSynthesisFilterGetSize_SBR_CToR_32f, kolsSynthesisFilterInit_SBR_CToR_32f, 640,
                      [&](Input& i, int n, const float* w, QmfFloatState_SBR_32f* s, uint8_t* b) {
                          // Both parts get their own rows, so the filter must keep to 64 values in
                          // each list separately.
                          Rows<float> re(i, n, 64), im(i, n, 64);
                          std::vector<float> dst(static_cast<size_t>(64 * std::max(n, 1)));
                          return kolsSynthesisFilter_SBR_CToR_32f_D2L(re.in(), im.in(), dst.data(), w, n, s, b);
                      });
        },
        [&](Input& in) {
            floatBank(in, kolsSynthesisFilterGetSize_SBR_RToR_32f, kolsSynthesisFilterInit_SBR_RToR_32f, 640,
                      [&](Input& i, int n, const float* w, QmfFloatState_SBR_32f* s, uint8_t* b) {
                          Rows<float> src(i, n, 64);
                          std::vector<float> dst(static_cast<size_t>(64 * std::max(n, 1)));
                          return kolsSynthesisFilter_SBR_RToR_32f_D2L(src.in(), dst.data(), w, n, s, b);
                      });
        },
        [&](Input& in) {
            // The down-sampled banks halve everything: 320 coefficients, rows of 32 values and 32
            // output samples per slot.
            floatBank(in, kolsSynthesisDownFilterGetSize_SBR_CToR_32fc32f, kolsSynthesisDownFilterInit_SBR_CToR_32fc32f,
                      320, [&](Input& i, int n, const float* w, QmfFloatState_SBR_32f* s, uint8_t* b) {
                          Rows<Complex_32fc> src(i, n, 32);
                          std::vector<float> dst(static_cast<size_t>(32 * std::max(n, 1)));
                          return kolsSynthesisDownFilter_SBR_CToR_32fc32f_D2L(src.in(), dst.data(), w, n, s, b);
                      });
        },
        [&](Input& in) {
            floatBank(in, kolsSynthesisDownFilterGetSize_SBR_CToR_32f, kolsSynthesisDownFilterInit_SBR_CToR_32f, 320,
                      [&](Input& i, int n, const float* w, QmfFloatState_SBR_32f* s, uint8_t* b) {
                          // A null row reads as zeros.
                          Rows<float> re(i, n, 32), im(i, n, 32);
                          // The test for n > 0 comes first because with no slots the index range
                          // would be 0 to -1. Only the pointer is cleared; the row itself stays
                          // owned by im.rows. At most one imaginary row per call is null, and the
                          // real rows never are.
                          if (n > 0 && i.flag()) im.pointers[static_cast<size_t>(i.between(0, n - 1))] = nullptr;
                          std::vector<float> dst(static_cast<size_t>(32 * std::max(n, 1)));
                          return kolsSynthesisDownFilter_SBR_CToR_32f_D2L(re.in(), im.in(), dst.data(), w, n, s, b);
                      });
        },
        [&](Input& in) {
            floatBank(in, kolsSynthesisDownFilterGetSize_SBR_RToR_32f, kolsSynthesisDownFilterInit_SBR_RToR_32f, 320,
                      [&](Input& i, int n, const float* w, QmfFloatState_SBR_32f* s, uint8_t* b) {
                          Rows<float> src(i, n, 32);
                          std::vector<float> dst(static_cast<size_t>(32 * std::max(n, 1)));
                          return kolsSynthesisDownFilter_SBR_RToR_32f_D2L(src.in(), dst.data(), w, n, s, b);
                      });
        });
}

// Each case runs one tool a single time and checks only the status it returns, not the values it
// writes.
void encoderTools(Input& input) {
    input.runOneOf(
        [](Input& in) {
            int stateSize = 0, initSize = 0;
            kolsAnalysisFilterEncGetSize_SBR_32f(&stateSize, &initSize);
            const Memory state = in.memory(static_cast<size_t>(stateSize));
            const Memory initBuffer = in.memory(static_cast<size_t>(std::max(initSize, 1)));
            require(kolsAnalysisFilterEncInit_SBR_32f(state.data(), initBuffer.data()) == StatusOk, "it builds");
            // One call takes 640 samples and has room for 64 complex values.
            const auto src = in.array<float>(640);
            std::vector<Complex_32fc> dst(64);
            require(kolsAnalysisFilterEnc_SBR_32f32fc(src.data(), dst.data(), state.data()) == StatusOk, "it filters");
        },
        [](Input& in) {
            const auto src = in.array<float>(64);
            // The threshold and the transient values start out arbitrary instead of zero, so the
            // call has to cope with whatever they held before.
            auto threshold = in.any<float>();
            auto transient = in.array<float>(64);
            require(kolsDetectTransient_SBR_32f(src.data(), &threshold, transient.data()) == StatusOk, "it scores");
        },
        [](Input& in) {
            const auto src = in.array<Complex_32fc>(32);
            float tnr0 = 0, tnr1 = 0, energy = 0;
            require(kolsEstimateTNR_SBR_32f(src.data(), &tnr0, &tnr1, &energy) == StatusOk, "it estimates");
        },
        [](Input& in) {
            const auto src = in.array<Complex_32fc>(44);
            // The output has the same size for every type, 32 * 12 = 384 values, so no type may
            // write more than that.
            std::vector<Complex_32fc> dst(32 * 12);
            // The draw can leave the range: types 0 to 4 must succeed, while 5 or -1 must give
            // StatusBadArgument.
            const int type = in.usually(0, 4);
            require(kolsAnalysisFilter_PS_32fc_D2(src.data(), dst.data(), type) ==
                        (type >= 0 && type <= 4 ? StatusOk : StatusBadArgument),
                    "hybrid types are 0..4");
        });
}

// Band and slot counts are drawn once for the first three cases; the two single-band cases draw
// their own length and band.
void prediction(Input& input) {
    const int nBands = input.between(0, 64), nSlots = input.between(-1, 40);
    // There are always two rows more than slots, so 40 slots get 42 rows, and counts of 0 and -1
    // both get 2. With no bands the width is still 1, which keeps rows and coefficient arrays from
    // being empty.
    const int rows = std::max(nSlots, 0) + 2, width = std::max(nBands, 1);
    const auto bands = static_cast<size_t>(width);
    input.runOneOf(
        [&](Input& in) {
            // Nothing is required of the coefficients. What is exercised is the call itself, on
            // rows and outputs of the exact size.
            Rows<float> re(in, rows, width), im(in, rows, width);
            std::vector<float> a0r(bands), a0i(bands), a1r(bands), a1i(bands);
            kolsPredictCoef_SBR_C_32f_D2L(re.in(), im.in(), a0r.data(), a0i.data(), a1r.data(), a1i.data(), nBands,
                                          nSlots);
        },
        [&](Input& in) {
            Rows<Complex_32fc> src(in, rows, width);
            std::vector<Complex_32fc> a0(bands), a1(bands);
            kolsPredictCoef_SBR_C_32fc_D2L(src.in(), a0.data(), a1.data(), nBands, nSlots);
        },
        [&](Input& in) {
            Rows<float> src(in, rows, width);
            std::vector<float> a0(bands), a1(bands);
            kolsPredictCoef_SBR_R_32f_D2L(src.in(), a0.data(), a1.data(), nBands, nSlots);
        },
        [&](Input& in) {
            // A length of 0 or -1 must return StatusOk as well.
            const int len = in.between(-1, 38), band = in.between(0, 63);
            // Rows end right after the wanted band: band 63 makes them 64 values wide and band 0
            // just one. Reading a higher band would therefore leave the heap block.
            Rows<Complex_32sc> src(in, std::max(len, 0) + 2, band + 1);
            Complex_32sc a0{}, a1{};
            require(kolsPredictOneCoef_SBRHQ_32sc_D2L(src.in(), &a0, &a1, band, len) == StatusOk, "it predicts");
        },
        [&](Input& in) {
            // withAlpha is drawn as 0 or 1, and the checks below apply to both settings.
            const int len = in.between(-1, 38), band = in.between(0, 63), withAlpha = in.between(0, 1);
            Rows<int32_t> src(in, std::max(len, 0) + 2, band + 1);
            int32_t a0 = 0, a1 = 0, reflection = 0;
            require(kolsPredictOneCoef_SBRLP_32s_D2L(src.in(), &a0, &a1, &reflection, band, len, withAlpha) == StatusOk,
                    "it predicts");
            // The coefficient is fixed-point with 1 << 29 standing for 1.0, so 1 << 28 would be
            // 0.5. Both ends of the range are allowed. As the variable starts at 0, the check also
            // passes if the call leaves it alone.
            require(reflection >= -(1 << 29) && reflection <= (1 << 29), "the reflection coefficient is within -1..1");
        });
}

}  // namespace
}  // namespace kolac::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kolac::fuzz;
    // One group is picked per run, and that group then draws its own case from the rest of the
    // input.
    Input(data, size).runOneOf(fixedBanks, floatBanks, encoderTools, prediction);
    return 0;
}
