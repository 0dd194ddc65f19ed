// The MDCTs and the DTS synthesis bank with boundary arguments, exact buffers and states of every kind.
#include "support/states.h"

namespace kolac::fuzz {
namespace {

// Passes drawn lengths, buffers and states to the transform exports, one table row at a time. The
// entry point hands the input to callOneOf with the table, and a row then draws its arguments from
// the Draw object. Rows that need a state get it with its length from transformState, and size
// their sample and work buffers from that length. A foreign state comes with length 0, so those
// buffers have no elements and the export has to refuse the state before it reads or writes them.
template <auto GetSize>
void getSize(Draw& d) {
    GetSize(detail::mdctLength(d), d.block<int>(1), d.block<int>(1), d.block<int>(1));
}

template <class State, auto GetSize, auto Init>
void init(Draw& d) {
    // The length is drawn once and used for both calls, so the two blocks match what Init is told.
    const int len = detail::mdctLength(d);
    int spec = 0, initSize = 0, work = 0;
    if (GetSize(len, &spec, &initSize, &work) != StatusOk) {
        // Nothing is looked at before the length is refused, but give what a caller would.
        spec = initSize = 64;
    }
    State* state = nullptr;
    // Init runs even for a length that GetSize refused, so its own check is exercised too.
    Init(&state, len, d.block<uint8_t>(spec), d.block<uint8_t>(initSize));
}

template <class State, auto InitAlloc, auto Free>
void initAlloc(Draw& d) {
    State* state = nullptr;
    const int len = detail::mdctLength(d);
    // A length of 65536 still goes through; anything longer returns before the call and allocates
    // nothing.
    if (len > 1 << 16) return;
    // Free follows a successful creation, so it is never handed the null that state starts with.
    if (InitAlloc(&state, len) == StatusOk) Free(state);
}

/// A state of `kind` with its length, or a foreign one with length 0: the export must refuse that before it
/// looks at the buffers.
template <class State, auto GetSize, auto Init>
std::pair<State*, int> transformState(Draw& d, Kind kind) {
    // One of the five values picks a foreign state; the other four go on to build a real one.
    if (d.between(0, 4) == 0) return {foreign<State>(d, kind), 0};
    const int len = detail::mdctLength(d);
    int spec = 0, initSize = 0, work = 0;
    // The length is compared first, so GetSize is not asked about lengths above 65536. Either
    // refusal falls back to a foreign state with length 0, which keeps the pair consistent for the
    // caller.
    if (len > 1 << 16 || GetSize(len, &spec, &initSize, &work) != StatusOk) return {foreign<State>(d, kind), 0};
    State* state = nullptr;
    // The state is built in drawn blocks, so rows can use it without a matching free.
    Init(&state, len, d.block<uint8_t>(spec), d.block<uint8_t>(initSize));
    return {state, len};
}

// Asks GetSize again for the work size of this length, as transformState does not return it. With
// the length 0 of a foreign state, work stays 0 unless GetSize writes it.
template <class State, auto GetSize, auto Init>
uint8_t* workBuffer(Draw& d, int len) {
    int spec = 0, initSize = 0, work = 0;
    GetSize(len, &spec, &initSize, &work);
    // A null pointer stands in for the buffer on one side of the flag, so the transforms are also
    // called without a work buffer.
    return d.flag() ? nullptr : d.block<uint8_t>(work);
}

// Ties a state type to its own GetSize and Init, so a row names one alias and cannot mix the
// functions of two transforms.
template <class S, auto G, auto I>
struct MdctSizes {
    using State = S;
    static constexpr auto getSize = G;
    static constexpr auto init = I;
};

using ForwardSizes = MdctSizes<MdctForwardState_32f, kolsMDCTFwdGetSize_32f, kolsMDCTFwdInit_32f>;
using InverseSizes = MdctSizes<MdctInverseState_32f, kolsMDCTInvGetSize_32f, kolsMDCTInvInit_32f>;
using Forward16sSizes = MdctSizes<MdctForwardState_16s, kolsMDCTFwdGetSize_16s, kolsMDCTFwdInit_16s>;

template <class Sizes>
auto mdctState(Draw& d, Kind kind) {
    return transformState<typename Sizes::State, Sizes::getSize, Sizes::init>(d, kind);
}

template <class Sizes>
uint8_t* mdctWork(Draw& d, int len) {
    return workBuffer<typename Sizes::State, Sizes::getSize, Sizes::init>(d, len);
}

// Rows are the sole way from the entry point to an export: one that has no row here is not called
// by name.
const Export table[] = {
    {"kolsMDCTFwdGetSize_32f", getSize<kolsMDCTFwdGetSize_32f>},
    {"kolsMDCTInvGetSize_32f", getSize<kolsMDCTInvGetSize_32f>},
    {"kolsMDCTFwdGetSize_16s", getSize<kolsMDCTFwdGetSize_16s>},
    {"kolsMDCTFwdInit_32f", init<MdctForwardState_32f, kolsMDCTFwdGetSize_32f, kolsMDCTFwdInit_32f>},
    {"kolsMDCTInvInit_32f", init<MdctInverseState_32f, kolsMDCTInvGetSize_32f, kolsMDCTInvInit_32f>},
    {"kolsMDCTFwdInit_16s", init<MdctForwardState_16s, kolsMDCTFwdGetSize_16s, kolsMDCTFwdInit_16s>},
    {"kolsMDCTFwdInitAlloc_32f", initAlloc<MdctForwardState_32f, kolsMDCTFwdInitAlloc_32f, kolsMDCTFwdFree_32f>},
    {"kolsMDCTInvInitAlloc_32f", initAlloc<MdctInverseState_32f, kolsMDCTInvInitAlloc_32f, kolsMDCTInvFree_32f>},
    {"kolsMDCTFwdInitAlloc_16s", initAlloc<MdctForwardState_16s, kolsMDCTFwdInitAlloc_16s, kolsMDCTFwdFree_16s>},
    {"kolsMDCTFwdGetBufSize_32f",
     [](Draw& d) { kolsMDCTFwdGetBufSize_32f(mdctState<ForwardSizes>(d, Kind::MdctForward).first, d.block<int>(1)); }},
    {"kolsMDCTInvGetBufSize_32f",
     [](Draw& d) { kolsMDCTInvGetBufSize_32f(mdctState<InverseSizes>(d, Kind::MdctInverse).first, d.block<int>(1)); }},
    {"kolsMDCTFwdGetBufSize_16s",
     [](Draw& d) {
         kolsMDCTFwdGetBufSize_16s(mdctState<Forward16sSizes>(d, Kind::MdctForward16s).first, d.block<int>(1));
     }},
    {"kolsMDCTFwdFree_32f", [](Draw& d) { kolsMDCTFwdFree_32f(mdctState<ForwardSizes>(d, Kind::MdctForward).first); }},
    {"kolsMDCTInvFree_32f", [](Draw& d) { kolsMDCTInvFree_32f(mdctState<InverseSizes>(d, Kind::MdctInverse).first); }},
    {"kolsMDCTFwdFree_16s",
     [](Draw& d) { kolsMDCTFwdFree_16s(mdctState<Forward16sSizes>(d, Kind::MdctForward16s).first); }},
    {"kolsMDCTFwd_32f",
     [](Draw& d) {
         const auto [state, len] = mdctState<ForwardSizes>(d, Kind::MdctForward);
         // The forward transform halves the count: with len 12 it reads 12 floats and writes 6.
         kolsMDCTFwd_32f(d.array<float>(len), d.block<float>(len / 2), state, mdctWork<ForwardSizes>(d, len));
     }},
    {"kolsMDCTFwd_32f_I",
     [](Draw& d) {
         const auto [state, len] = mdctState<ForwardSizes>(d, Kind::MdctForward);
         kolsMDCTFwd_32f_I(d.array<float>(len), state, mdctWork<ForwardSizes>(d, len));
     }},
    {"kolsMDCTInv_32f",
     [](Draw& d) {
         const auto [state, len] = mdctState<InverseSizes>(d, Kind::MdctInverse);
         // The inverse goes the other way: with len 12 it reads 6 floats and writes 12.
         kolsMDCTInv_32f(d.array<float>(len / 2), d.block<float>(len), state, mdctWork<InverseSizes>(d, len));
     }},
    {"kolsMDCTInv_32f_I",
     [](Draw& d) {
         const auto [state, len] = mdctState<InverseSizes>(d, Kind::MdctInverse);
         // In place, the array must hold the larger output, so it has len elements and not len /
         // 2.
         float* const srcDst = d.array<float>(len);
         kolsMDCTInv_32f_I(srcDst, state, mdctWork<InverseSizes>(d, len));
     }},
    {"kolsMDCTFwd_16s_Sfs",
     [](Draw& d) {
         const auto [state, len] = mdctState<Forward16sSizes>(d, Kind::MdctForward16s);
         int16_t* const src = d.array<int16_t>(len);
         const int scaleFactor = d.integer({15, 16, 31, 32});
         // The flag makes source and destination the same array, which is long enough as len
         // covers len / 2.
         kolsMDCTFwd_16s_Sfs(src, d.flag() ? src : d.block<int16_t>(len / 2), state, scaleFactor,
                             mdctWork<Forward16sSizes>(d, len));
     }},
    {"kolsSynthesisFilterGetSize_DTS_32f", [](Draw& d) { kolsSynthesisFilterGetSize_DTS_32f(d.block<int>(1)); }},
    {"kolsSynthesisFilterInit_DTS_32f",
     [](Draw& d) {
         int size = 0;
         kolsSynthesisFilterGetSize_DTS_32f(&size);
         kolsSynthesisFilterInit_DTS_32f(d.block<uint8_t>(size));
     }},
    {"kolsSynthesisFilterInitAlloc_DTS_32f",
     [](Draw&) {
         SynthesisFilterState_DTS_32f* state = nullptr;
         if (kolsSynthesisFilterInitAlloc_DTS_32f(&state) == StatusOk) kolsSynthesisFilterFree_DTS_32f(state);
     }},
    {"kolsSynthesisFilterFree_DTS_32f", [](Draw& d) { kolsSynthesisFilterFree_DTS_32f(state(d, Kind::DtsSynthesis)); }},
    {"kolsSynthesisFilter_DTS_32f",
     [](Draw& d) {
         void* const pState = state(d, Kind::DtsSynthesis);
         // Up to 20 calls share one state, so what a call leaves in it is met by the next one. The
         // sample buffers are new each time.
         for (int calls = d.between(1, 20); calls > 0; --calls) {
             kolsSynthesisFilter_DTS_32f(d.array<float>(32), d.block<float>(32), d.integer({1, 2}), pState);
         }
     }},
};

}  // namespace
}  // namespace kolac::fuzz

// Returning 0 tells libFuzzer that the input was run normally and may be kept in the corpus.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kolac::fuzz::callOneOf(kolac::fuzz::table, data, size);
    return 0;
}
