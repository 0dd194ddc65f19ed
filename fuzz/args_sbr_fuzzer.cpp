// The SBR banks and tools with boundary arguments, exact buffers and states of every kind: each bank is handed
// now and then another bank's state, which its kind check must refuse.
#include "support/states.h"

namespace kolac::fuzz {
namespace {

// The banks with fixed-point samples report a single size, so one block of one int is all that the
// tool may write.
template <auto GetSize>
void fixedGetSize(Draw& d) {
    GetSize(d.block<int>(1));
}

// Asks for the size and gives Init a block of just that many bytes. These banks use the start of
// the block as the state, so there is no pointer to get back.
template <auto GetSize, auto Init>
void fixedInit(Draw& d) {
    // Starts at 0, so a GetSize that reports nothing leads to an empty block and not to an
    // arbitrary size.
    int size = 0;
    GetSize(&size);
    Init(d.block<uint8_t>(size));
}

// InitAlloc and Free are passed as a pair because the state of one bank has to go back to the Free
// of the same bank. Nothing is drawn, so the Draw has no name.
template <auto InitAlloc, auto Free>
void fixedInitAlloc(Draw&) {
    uint8_t* state = nullptr;
    // Free is called after a success only, when the pointer has been set.
    if (InitAlloc(&state) == StatusOk) Free(state);
}

// The kind names the state that belongs to this Free; what state returns may still be another one,
// which Free then has to recognise.
template <auto Free, Kind kind>
void fixedFree(Draw& d) {
    Free(state<uint8_t>(d, kind));
}

// The float banks report three sizes, for the state, for the setup and for the work buffer, and
// each goes to a block of its own.
template <auto GetSize>
void floatGetSize(Draw& d) {
    GetSize(d.block<int>(1), d.block<int>(1), d.block<int>(1));
}

// Unlike the fixed-point banks, these set a state pointer of their own, and they need a second
// block during setup.
template <auto GetSize, auto Init>
void floatInit(Draw& d) {
    int size = 0, init = 0, work = 0;
    // All three sizes must be asked for together, although the work size plays no part in the
    // setup.
    GetSize(&size, &init, &work);
    QmfFloatState_SBR_32f* state = nullptr;
    // State and setup memory are separate exact blocks, so a bank that writes past one does not
    // land unnoticed in the other.
    Init(&state, d.block<uint8_t>(size), d.block<uint8_t>(init));
}

/// The work buffer of a float bank; every bank of one kind reports the same size.
template <auto GetSize>
uint8_t* work(Draw& d) {
    // Only the third size is used. It comes from GetSize and not from the state, so a foreign
    // state still travels with a work buffer of the right size for the tool that is called.
    int size = 0, init = 0, bytes = 0;
    GetSize(&size, &init, &bytes);
    return d.block<uint8_t>(bytes);
}

/// A slot count and a row offset: rows offset .. offset + nSlots - 1 are written.
std::pair<int, int> slots(Draw& d) {
    // The plain draw gives 0 to 40 slots, so that 0 and a count above 38 turn up often; the other
    // draw stays around the listed limits.
    const int nSlots = d.flag() ? d.between(0, 40) : d.integer({1, 32, 38});
    // The offset is kept at 0 or more because rowsFor adds it to the row count. The slot count has
    // no such floor, so its users clamp it themselves.
    const int offset = d.flag() ? d.between(0, 8) : std::max(d.integer({2, 38}), 0);
    return {nSlots, offset};
}

// Counts the rows from 0 to the last one written: 32 slots at offset 6 need 38 rows. No slots need
// no rows, whatever the offset, and a negative count is treated the same way. The sum is made in
// 64 bits.
int64_t rowsFor(int nSlots, int offset) { return int64_t{std::max(nSlots, 0)} + (nSlots > 0 ? offset : 0); }

// Gives one row per slot and none for a negative count. The cast is needed because C++ does not
// turn a T** into a const T** by itself.
template <class T>
const T** readRows(Draw& d, int nSlots, int rowLength) {
    return const_cast<const T**>(d.rows<T>(std::max(nSlots, 0), rowLength));
}

// Draws one call of the complex analysis bank, with the state first and the slots next, as the
// slots size the input and the rows.
template <auto Analysis, Kind kind, auto GetSize>
void analysisComplex(Draw& d) {
    QmfFloatState_SBR_32f* const pState = state<QmfFloatState_SBR_32f>(d, kind);
    const auto [nSlots, offset] = slots(d);
    // Drawn around 32 and 33, the number of bands in a row and the first value past it.
    const int kx = d.integer({32, 33});
    // A slot takes 32 samples, so 38 slots need 1216. The raw slot count is what the bank gets
    // later; the clamp serves the size alone.
    const float* const src = d.array<float>(32 * int64_t{std::max(nSlots, 0)});
    // The rows before offset are allocated too, since the bank indexes the table from 0; they have
    // 32 values each.
    Analysis(src, d.rows<Complex_32fc>(rowsFor(nSlots, offset), 32), d.array<float>(320), nSlots, offset, kx, pState,
             work<GetSize>(d));
}

// Serves the banks that read one set of rows, complex or real. The number of bands sets the output
// per slot and the length of the delay line.
template <class Sample, auto Synthesis, Kind kind, auto GetSize>
void synthesis(Draw& d, int bands) {
    QmfFloatState_SBR_32f* const pState = state<QmfFloatState_SBR_32f>(d, kind);
    // The row offset is drawn and dropped, because synthesis reads from row 0.
    const int nSlots = slots(d).first;
    const int rowLength = std::is_same_v<Sample, float> && kind == Kind::SbrFloatSynthesisReal ? 64 : bands;
    // Output and delay follow the bands: 64 bands and 32 slots give 2048 samples and a delay line
    // of 640, while 32 bands give 1024 and 320.
    Synthesis(readRows<Sample>(d, nSlots, rowLength), d.block<float>(int64_t{bands} * std::max(nSlots, 0)),
              d.array<float>(10 * bands), nSlots, pState, work<GetSize>(d));
}

// The counterpart for banks that take the real and the imaginary parts in two sets of rows of
// equal shape.
template <auto Synthesis, Kind kind, auto GetSize>
void synthesisSplit(Draw& d, int bands) {
    QmfFloatState_SBR_32f* const pState = state<QmfFloatState_SBR_32f>(d, kind);
    const int nSlots = slots(d).first;
    const float** const re = readRows<float>(d, nSlots, bands);
    // A second set with its own values, so the two parts are not tied to each other.
    const float** const im = readRows<float>(d, nSlots, bands);
    // A single real row can be null, for the down-sampling bank with split parts only. The test
    // for nSlots > 0 has to come before the draw, as the range 0 to nSlots - 1 would be empty
    // without slots.
    if (kind == Kind::SbrFloatDownSplit && nSlots > 0 && d.flag()) re[d.between(0, nSlots - 1)] = nullptr;
    Synthesis(re, im, d.block<float>(int64_t{bands} * std::max(nSlots, 0)), d.array<float>(10 * bands), nSlots, pState,
              work<GetSize>(d));
}

/// Rows for the prediction coefficients: nSlots + 2 rows of nBands values.
template <class T>
const T** predictionRows(Draw& d, int nBands, int nSlots) {
    // The two rows more are the history that a prediction of second order looks back on: 38 slots
    // need 40 rows. Below 1 slot there are no rows at all, so the tool has to refuse the count
    // before it reads one.
    const int64_t rows = nSlots >= 1 ? int64_t{nSlots} + 2 : 0;
    return const_cast<const T**>(d.rows<T>(rows, std::max(nBands, 0)));
}

// Both counts are drawn in their usual range, 0 included, or around their limits, and are handed
// on without a clamp.
std::pair<int, int> predictionCounts(Draw& d) {
    const int nBands = d.flag() ? d.between(0, 64) : d.integer({1, 64});
    const int nSlots = d.flag() ? d.between(0, 40) : d.integer({1, 38});
    return {nBands, nSlots};
}

// The templates cover the tools that differ only in their bank; the lambdas are for those with
// arguments of their own.
const Export table[] = {
    {"kolsAnalysisFilterGetSize_SBRHQ_32s32sc", fixedGetSize<kolsAnalysisFilterGetSize_SBRHQ_32s32sc>},
    {"kolsAnalysisFilterGetSize_SBRLP_32s", fixedGetSize<kolsAnalysisFilterGetSize_SBRLP_32s>},
    {"kolsSynthesisFilterGetSize_SBRHQ_32sc32s", fixedGetSize<kolsSynthesisFilterGetSize_SBRHQ_32sc32s>},
    {"kolsSynthesisFilterGetSize_SBRLP_32s", fixedGetSize<kolsSynthesisFilterGetSize_SBRLP_32s>},
    {"kolsSynthesisDownFilterGetSize_SBRHQ_32sc32s", fixedGetSize<kolsSynthesisDownFilterGetSize_SBRHQ_32sc32s>},
    {"kolsSynthesisDownFilterGetSize_SBRLP_32s", fixedGetSize<kolsSynthesisDownFilterGetSize_SBRLP_32s>},
    {"kolsAnalysisFilterInit_SBRHQ_32s32sc",
     fixedInit<kolsAnalysisFilterGetSize_SBRHQ_32s32sc, kolsAnalysisFilterInit_SBRHQ_32s32sc>},
    {"kolsAnalysisFilterInit_SBRLP_32s",
     fixedInit<kolsAnalysisFilterGetSize_SBRLP_32s, kolsAnalysisFilterInit_SBRLP_32s>},
    {"kolsSynthesisFilterInit_SBRHQ_32sc32s",
     fixedInit<kolsSynthesisFilterGetSize_SBRHQ_32sc32s, kolsSynthesisFilterInit_SBRHQ_32sc32s>},
    {"kolsSynthesisFilterInit_SBRLP_32s",
     fixedInit<kolsSynthesisFilterGetSize_SBRLP_32s, kolsSynthesisFilterInit_SBRLP_32s>},
    {"kolsSynthesisDownFilterInit_SBRHQ_32sc32s",
     fixedInit<kolsSynthesisDownFilterGetSize_SBRHQ_32sc32s, kolsSynthesisDownFilterInit_SBRHQ_32sc32s>},
    {"kolsSynthesisDownFilterInit_SBRLP_32s",
     fixedInit<kolsSynthesisDownFilterGetSize_SBRLP_32s, kolsSynthesisDownFilterInit_SBRLP_32s>},
    {"kolsAnalysisFilterInitAlloc_SBRHQ_32s32sc",
     fixedInitAlloc<kolsAnalysisFilterInitAlloc_SBRHQ_32s32sc, kolsAnalysisFilterFree_SBRHQ_32s32sc>},
    {"kolsAnalysisFilterInitAlloc_SBRLP_32s",
     fixedInitAlloc<kolsAnalysisFilterInitAlloc_SBRLP_32s, kolsAnalysisFilterFree_SBRLP_32s>},
    {"kolsSynthesisFilterInitAlloc_SBRHQ_32sc32s",
     fixedInitAlloc<kolsSynthesisFilterInitAlloc_SBRHQ_32sc32s, kolsSynthesisFilterFree_SBRHQ_32sc32s>},
    {"kolsSynthesisFilterInitAlloc_SBRLP_32s",
     fixedInitAlloc<kolsSynthesisFilterInitAlloc_SBRLP_32s, kolsSynthesisFilterFree_SBRLP_32s>},
    {"kolsSynthesisDownFilterInitAlloc_SBRHQ_32sc32s",
     fixedInitAlloc<kolsSynthesisDownFilterInitAlloc_SBRHQ_32sc32s, kolsSynthesisDownFilterFree_SBRHQ_32sc32s>},
    {"kolsSynthesisDownFilterInitAlloc_SBRLP_32s",
     fixedInitAlloc<kolsSynthesisDownFilterInitAlloc_SBRLP_32s, kolsSynthesisDownFilterFree_SBRLP_32s>},
    {"kolsAnalysisFilterFree_SBRHQ_32s32sc", fixedFree<kolsAnalysisFilterFree_SBRHQ_32s32sc, Kind::SbrAnalysisHQ>},
    {"kolsAnalysisFilterFree_SBRLP_32s", fixedFree<kolsAnalysisFilterFree_SBRLP_32s, Kind::SbrAnalysisLP>},
    {"kolsSynthesisFilterFree_SBRHQ_32sc32s", fixedFree<kolsSynthesisFilterFree_SBRHQ_32sc32s, Kind::SbrSynthesisHQ>},
    {"kolsSynthesisFilterFree_SBRLP_32s", fixedFree<kolsSynthesisFilterFree_SBRLP_32s, Kind::SbrSynthesisLP>},
    {"kolsSynthesisDownFilterFree_SBRHQ_32sc32s",
     fixedFree<kolsSynthesisDownFilterFree_SBRHQ_32sc32s, Kind::SbrDownHQ>},
    {"kolsSynthesisDownFilterFree_SBRLP_32s", fixedFree<kolsSynthesisDownFilterFree_SBRLP_32s, Kind::SbrDownLP>},
    {"kolsAnalysisFilter_SBRHQ_32s32sc",
     [](Draw& d) {
         // The bank runs up to 12 times on this one state, so that its delay line is filled and
         // wraps from real calls and not from setup alone.
         uint8_t* const pState = state<uint8_t>(d, Kind::SbrAnalysisHQ);
         for (int calls = d.between(1, 12); calls > 0; --calls) {
             // Input and output are new blocks of 32 for each call, and kx is drawn again, so a
             // refused call can stand between accepted ones.
             kolsAnalysisFilter_SBRHQ_32s32sc(d.array<int32_t>(32), d.block<Complex_32sc>(32), d.integer({32, 33}),
                                              pState);
         }
     }},
    {"kolsAnalysisFilter_SBRLP_32s",
     [](Draw& d) {
         // The low-power bank works like the one above, but its output values are real and not
         // complex.
         uint8_t* const pState = state<uint8_t>(d, Kind::SbrAnalysisLP);
         for (int calls = d.between(1, 12); calls > 0; --calls) {
             kolsAnalysisFilter_SBRLP_32s(d.array<int32_t>(32), d.block<int32_t>(32), d.integer({32, 33}), pState);
         }
     }},
    {"kolsSynthesisFilter_SBRHQ_32sc32s",
     [](Draw& d) {
         uint8_t* const pState = state<uint8_t>(d, Kind::SbrSynthesisHQ);
         for (int calls = d.between(1, 12); calls > 0; --calls) {
             // A call takes 64 complex values and gives 64 samples; there is no further argument
             // to vary, so the state decides whether the call is accepted.
             kolsSynthesisFilter_SBRHQ_32sc32s(d.array<Complex_32sc>(64), d.block<int32_t>(64), pState);
         }
     }},
    {"kolsSynthesisFilter_SBRLP_32s",
     [](Draw& d) {
         uint8_t* const pState = state<uint8_t>(d, Kind::SbrSynthesisLP);
         for (int calls = d.between(1, 12); calls > 0; --calls) {
             // Input and output are both 64 real values, in separate blocks.
             kolsSynthesisFilter_SBRLP_32s(d.array<int32_t>(64), d.block<int32_t>(64), pState);
         }
     }},
    {"kolsSynthesisDownFilter_SBRHQ_32sc32s",
     [](Draw& d) {
         // The state is asked for as either of the two kinds, and the loop then mixes both banks
         // on it. So either bank can meet a state that was set up for the other, with the history
         // of earlier calls in it.
         uint8_t* const pState = state<uint8_t>(d, d.flag() ? Kind::SbrDownHQ : Kind::SbrSynthesisHQ);
         for (int calls = d.between(1, 24); calls > 0; --calls) {
             if (d.flag()) {
                 // The down-sampling bank gets 32 values in and out, half of what the full bank
                 // below gets, so a bank that goes by the state's kind for its length would leave
                 // these blocks.
                 kolsSynthesisDownFilter_SBRHQ_32sc32s(d.array<Complex_32sc>(32), d.block<int32_t>(32), pState);
             } else {
                 kolsSynthesisFilter_SBRHQ_32sc32s(d.array<Complex_32sc>(64), d.block<int32_t>(64), pState);
             }
         }
     }},
    {"kolsSynthesisDownFilter_SBRLP_32s",
     [](Draw& d) {
         // The same mixture for the low-power pair, whose input is real.
         uint8_t* const pState = state<uint8_t>(d, d.flag() ? Kind::SbrDownLP : Kind::SbrSynthesisLP);
         for (int calls = d.between(1, 24); calls > 0; --calls) {
             if (d.flag()) {
                 kolsSynthesisDownFilter_SBRLP_32s(d.array<int32_t>(32), d.block<int32_t>(32), pState);
             } else {
                 // The full bank needs 64 entries on both sides, even when the state was asked for
                 // as the down-sampling kind.
                 kolsSynthesisFilter_SBRLP_32s(d.array<int32_t>(64), d.block<int32_t>(64), pState);
             }
         }
     }},
    {"kolsAnalysisFilterGetSize_SBR_RToC_32f32fc", floatGetSize<kolsAnalysisFilterGetSize_SBR_RToC_32f32fc>},
    {"kolsAnalysisFilterGetSize_SBR_RToC_32f", floatGetSize<kolsAnalysisFilterGetSize_SBR_RToC_32f>},
    {"kolsAnalysisFilterGetSize_SBR_RToR_32f", floatGetSize<kolsAnalysisFilterGetSize_SBR_RToR_32f>},
    {"kolsSynthesisFilterGetSize_SBR_CToR_32fc32f", floatGetSize<kolsSynthesisFilterGetSize_SBR_CToR_32fc32f>},
    {"kolsSynthesisFilterGetSize_SBR_CToR_32f", floatGetSize<kolsSynthesisFilterGetSize_SBR_CToR_32f>},
    {"kolsSynthesisFilterGetSize_SBR_RToR_32f", floatGetSize<kolsSynthesisFilterGetSize_SBR_RToR_32f>},
    {"kolsSynthesisDownFilterGetSize_SBR_CToR_32fc32f", floatGetSize<kolsSynthesisDownFilterGetSize_SBR_CToR_32fc32f>},
    {"kolsSynthesisDownFilterGetSize_SBR_CToR_32f", floatGetSize<kolsSynthesisDownFilterGetSize_SBR_CToR_32f>},
    {"kolsSynthesisDownFilterGetSize_SBR_RToR_32f", floatGetSize<kolsSynthesisDownFilterGetSize_SBR_RToR_32f>},
    {"kolsAnalysisFilterInit_SBR_RToC_32f32fc",
     floatInit<kolsAnalysisFilterGetSize_SBR_RToC_32f32fc, kolsAnalysisFilterInit_SBR_RToC_32f32fc>},
    {"kolsAnalysisFilterInit_SBR_RToC_32f",
     floatInit<kolsAnalysisFilterGetSize_SBR_RToC_32f, kolsAnalysisFilterInit_SBR_RToC_32f>},
    {"kolsAnalysisFilterInit_SBR_RToR_32f",
     floatInit<kolsAnalysisFilterGetSize_SBR_RToR_32f, kolsAnalysisFilterInit_SBR_RToR_32f>},
    {"kolsSynthesisFilterInit_SBR_CToR_32fc32f",
     floatInit<kolsSynthesisFilterGetSize_SBR_CToR_32fc32f, kolsSynthesisFilterInit_SBR_CToR_32fc32f>},
    {"kolsSynthesisFilterInit_SBR_CToR_32f",
     floatInit<kolsSynthesisFilterGetSize_SBR_CToR_32f, kolsSynthesisFilterInit_SBR_CToR_32f>},
    {"kolsSynthesisFilterInit_SBR_RToR_32f",
     floatInit<kolsSynthesisFilterGetSize_SBR_RToR_32f, kolsSynthesisFilterInit_SBR_RToR_32f>},
    {"kolsSynthesisDownFilterInit_SBR_CToR_32fc32f",
     floatInit<kolsSynthesisDownFilterGetSize_SBR_CToR_32fc32f, kolsSynthesisDownFilterInit_SBR_CToR_32fc32f>},
    {"kolsSynthesisDownFilterInit_SBR_CToR_32f",
     floatInit<kolsSynthesisDownFilterGetSize_SBR_CToR_32f, kolsSynthesisDownFilterInit_SBR_CToR_32f>},
    {"kolsSynthesisDownFilterInit_SBR_RToR_32f",
     floatInit<kolsSynthesisDownFilterGetSize_SBR_RToR_32f, kolsSynthesisDownFilterInit_SBR_RToR_32f>},
    {"kolsAnalysisFilter_SBR_RToC_32f32fc_D2L",
     analysisComplex<kolsAnalysisFilter_SBR_RToC_32f32fc_D2L, Kind::SbrFloatAnalysisComplex,
                     kolsAnalysisFilterGetSize_SBR_RToC_32f32fc>},
    {"kolsAnalysisFilter_SBR_RToC_32f_D2L",
     [](Draw& d) {
         // This bank writes the two parts of its output to separate row tables, so it cannot go
         // through analysisComplex, which has one.
         auto* const pState = state<QmfFloatState_SBR_32f>(d, Kind::SbrFloatAnalysisSplit);
         const auto [nSlots, offset] = slots(d);
         const int kx = d.integer({32, 33});
         const float* const src = d.array<float>(32 * int64_t{std::max(nSlots, 0)});
         // Both tables have the rows below offset as well as the written ones, so an index that
         // starts at offset stays inside them.
         float** const re = d.rows<float>(rowsFor(nSlots, offset), 32);
         float** const im = d.rows<float>(rowsFor(nSlots, offset), 32);
         kolsAnalysisFilter_SBR_RToC_32f_D2L(src, re, im, d.array<float>(320), nSlots, offset, kx, pState,
                                             work<kolsAnalysisFilterGetSize_SBR_RToC_32f>(d));
     }},
    {"kolsAnalysisFilter_SBR_RToR_32f_D2L",
     [](Draw& d) {
         auto* const pState = state<QmfFloatState_SBR_32f>(d, Kind::SbrFloatAnalysisReal);
         const auto [nSlots, offset] = slots(d);
         const int kx = d.integer({32, 33});
         const float* const src = d.array<float>(32 * int64_t{std::max(nSlots, 0)});
         // A real output needs one table of 32 values per row; the input, delay line and slot
         // rules are those of the complex banks.
         kolsAnalysisFilter_SBR_RToR_32f_D2L(src, d.rows<float>(rowsFor(nSlots, offset), 32), d.array<float>(320),
                                             nSlots, offset, kx, pState,
                                             work<kolsAnalysisFilterGetSize_SBR_RToR_32f>(d));
     }},
    {"kolsSynthesisFilter_SBR_CToR_32f_D2L",
     [](Draw& d) {
         // 64 bands make 64 samples per slot and a delay line of 640 values.
         synthesisSplit<kolsSynthesisFilter_SBR_CToR_32f_D2L, Kind::SbrFloatSynthesisSplit,
                        kolsSynthesisFilterGetSize_SBR_CToR_32f>(d, 64);
     }},
    {"kolsSynthesisFilter_SBR_CToR_32fc32f_D2L",
     [](Draw& d) {
         // The sample type and the kind have to match the bank: the rows are built from the first
         // and the state from the second.
         synthesis<Complex_32fc, kolsSynthesisFilter_SBR_CToR_32fc32f_D2L, Kind::SbrFloatSynthesisComplex,
                   kolsSynthesisFilterGetSize_SBR_CToR_32fc32f>(d, 64);
     }},
    {"kolsSynthesisFilter_SBR_RToR_32f_D2L",
     [](Draw& d) {
         synthesis<float, kolsSynthesisFilter_SBR_RToR_32f_D2L, Kind::SbrFloatSynthesisReal,
                   kolsSynthesisFilterGetSize_SBR_RToR_32f>(d, 64);
     }},
    {"kolsSynthesisDownFilter_SBR_CToR_32f_D2L",
     [](Draw& d) {
         // With 32 bands the output and the delay line are half as long, and this is the one entry
         // whose kind allows a null row.
         synthesisSplit<kolsSynthesisDownFilter_SBR_CToR_32f_D2L, Kind::SbrFloatDownSplit,
                        kolsSynthesisDownFilterGetSize_SBR_CToR_32f>(d, 32);
     }},
    {"kolsSynthesisDownFilter_SBR_CToR_32fc32f_D2L",
     [](Draw& d) {
         synthesis<Complex_32fc, kolsSynthesisDownFilter_SBR_CToR_32fc32f_D2L, Kind::SbrFloatDownComplex,
                   kolsSynthesisDownFilterGetSize_SBR_CToR_32fc32f>(d, 32);
     }},
    {"kolsSynthesisDownFilter_SBR_RToR_32f_D2L",
     [](Draw& d) {
         // The rows have 32 values here, since the kind is not the one for which synthesis sets
         // 64.
         synthesis<float, kolsSynthesisDownFilter_SBR_RToR_32f_D2L, Kind::SbrFloatDownReal,
                   kolsSynthesisDownFilterGetSize_SBR_RToR_32f>(d, 32);
     }},
    {"kolsAnalysisFilterEncGetSize_SBR_32f",
     [](Draw& d) { kolsAnalysisFilterEncGetSize_SBR_32f(d.block<int>(1), d.block<int>(1)); }},
    {"kolsAnalysisFilterEncInit_SBR_32f",
     [](Draw& d) {
         int size = 0, init = 0;
         // The encoder's bank reports two sizes, for the state and for the setup; it takes no work
         // buffer when it runs.
         kolsAnalysisFilterEncGetSize_SBR_32f(&size, &init);
         kolsAnalysisFilterEncInit_SBR_32f(d.block<uint8_t>(size), d.block<uint8_t>(init));
     }},
    {"kolsAnalysisFilterEncInitAlloc_SBR_32f",
     [](Draw&) {
         uint8_t* state = nullptr;
         // The allocated state is given back in the same step, so this entry tests the pair of
         // calls and leaves no memory behind.
         if (kolsAnalysisFilterEncInitAlloc_SBR_32f(&state) == StatusOk) kolsAnalysisFilterEncFree_SBR_32f(state);
     }},
    {"kolsAnalysisFilterEncFree_SBR_32f",
     [](Draw& d) { kolsAnalysisFilterEncFree_SBR_32f(state<uint8_t>(d, Kind::SbrEncoderAnalysis)); }},
    {"kolsAnalysisFilterEnc_SBR_32f32fc",
     [](Draw& d) {
         // The input is a window of 640 samples for one set of 64 complex bands, and the state is
         // taken inside the call because there is just the one.
         kolsAnalysisFilterEnc_SBR_32f32fc(d.array<float>(640), d.block<Complex_32fc>(64),
                                           state<uint8_t>(d, Kind::SbrEncoderAnalysis));
     }},
    {"kolsDetectTransient_SBR_32f",
     [](Draw& d) { kolsDetectTransient_SBR_32f(d.array<float>(64), d.array<float>(1), d.array<float>(64)); }},
    {"kolsEstimateTNR_SBR_32f",
     [](Draw& d) {
         // The three results are single values in blocks of their own, so writing a second value
         // to any of them is caught.
         kolsEstimateTNR_SBR_32f(d.array<Complex_32fc>(32), d.block<float>(1), d.block<float>(1), d.block<float>(1));
     }},
    {"kolsPredictCoef_SBR_C_32f_D2L",
     [](Draw& d) {
         // One pair of counts sizes the rows of both parts and the four outputs, so they agree
         // with what the tool is told.
         const auto [nBands, nSlots] = predictionCounts(d);
         const float** const re = predictionRows<float>(d, nBands, nSlots);
         const float** const im = predictionRows<float>(d, nBands, nSlots);
         // The outputs are sized by the clamped count, while the tool gets the raw one; a negative
         // count leaves it with empty blocks.
         const int bands = std::max(nBands, 0);
         kolsPredictCoef_SBR_C_32f_D2L(re, im, d.block<float>(bands), d.block<float>(bands), d.block<float>(bands),
                                       d.block<float>(bands), nBands, nSlots);
     }},
    {"kolsPredictCoef_SBR_C_32fc_D2L",
     [](Draw& d) {
         const auto [nBands, nSlots] = predictionCounts(d);
         // Real and imaginary parts lie together here, so one set of rows and two outputs replace
         // the two sets and four outputs above.
         const Complex_32fc** const rows = predictionRows<Complex_32fc>(d, nBands, nSlots);
         const int bands = std::max(nBands, 0);
         kolsPredictCoef_SBR_C_32fc_D2L(rows, d.block<Complex_32fc>(bands), d.block<Complex_32fc>(bands), nBands,
                                        nSlots);
     }},
    {"kolsPredictCoef_SBR_R_32f_D2L",
     [](Draw& d) {
         const auto [nBands, nSlots] = predictionCounts(d);
         const float** const rows = predictionRows<float>(d, nBands, nSlots);
         const int bands = std::max(nBands, 0);
         // The real variant has two outputs with one value per band and no imaginary rows.
         kolsPredictCoef_SBR_R_32f_D2L(rows, d.block<float>(bands), d.block<float>(bands), nBands, nSlots);
     }},
    {"kolsPredictOneCoef_SBRHQ_32sc_D2L",
     [](Draw& d) {
         // The band is an index and not a count. It is kept at 0 or more because it sets the row
         // length below.
         const int band = d.flag() ? d.between(0, 63) : std::max(d.integer({63}), 0);
         const int len = d.integer({38, 39});
         // A valid length of 38 gives 40 rows, with two for the history. Lengths of 0 and 39 give
         // none, so the tool must refuse them before it looks at a row.
         const int64_t rows = len >= 1 && len <= 38 ? int64_t{len} + 2 : 0;
         // A row ends with the band itself: band 63 needs 64 values, and reading the next band
         // would leave the row. The sum is made in 64 bits, since the band can be drawn far above
         // 63.
         const auto** const src = const_cast<const Complex_32sc**>(d.rows<Complex_32sc>(rows, int64_t{band} + 1));
         kolsPredictOneCoef_SBRHQ_32sc_D2L(src, d.block<Complex_32sc>(1), d.block<Complex_32sc>(1), band, len);
     }},
    {"kolsPredictOneCoef_SBRLP_32s_D2L",
     [](Draw& d) {
         const int band = d.flag() ? d.between(0, 63) : std::max(d.integer({63}), 0);
         // withAlpha is drawn around 0 and 1, and the block for the extra result is there in
         // either case.
         const int len = d.integer({38, 39}), withAlpha = d.integer({0, 1});
         const int64_t rows = len >= 1 && len <= 38 ? int64_t{len} + 2 : 0;
         const auto** const src = const_cast<const int32_t**>(d.rows<int32_t>(rows, int64_t{band} + 1));
         // The three results are single values; the last block is passed even when withAlpha is 0,
         // so the pointer check does not depend on the flag.
         kolsPredictOneCoef_SBRLP_32s_D2L(src, d.block<int32_t>(1), d.block<int32_t>(1), d.block<int32_t>(1), band, len,
                                          withAlpha);
     }},
    {"kolsAnalysisFilter_PS_32fc_D2",
     [](Draw& d) {
         // Both blocks have a fixed size, 44 values in and 384 out, and do not follow the last
         // argument, which is drawn around 4 and 5.
         kolsAnalysisFilter_PS_32fc_D2(d.array<Complex_32fc>(44), d.block<Complex_32fc>(32 * 12), d.integer({4, 5}));
     }},
};

}  // namespace
}  // namespace kolac::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The choice of tool, the kind of state and all arguments come from this one input, so the
    // same bytes lead to the same call.
    kolac::fuzz::callOneOf(kolac::fuzz::table, data, size);
    return 0;
}
