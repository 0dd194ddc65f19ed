// The sample utilities and the version record with boundary arguments and exact buffers.
#include "support/states.h"

namespace kolac::fuzz {
namespace {

// Calls the sample utilities with drawn counts, values and buffers sized to those counts. The
// entry point gives the input to callOneOf with the table, and a row draws the counts first, since
// the buffer sizes follow from them, then makes its call. The block FIR rows also create a state,
// and release it on success. Where an export trusts offsets without checking them, the row itself
// keeps them within the arrays.
template <class Sample, auto Interleave>
void interleave(Draw& d) {
    const int nChannels = d.integer({1}), len = d.integer({1});
    const Sample* const* const src = const_cast<const Sample* const*>(d.rows<Sample>(nChannels, len));
    // One factor is widened before the product is taken: 65536 channels of 65536 samples give
    // 4294967296, which an int cannot hold.
    Interleave(src, nChannels, len, d.block<Sample>(int64_t{nChannels} * len));
}

// The mirror of interleave: one flat source of nChannels * len samples, and a row of len samples
// for each channel as the destination.
template <class Sample, auto Deinterleave>
void deinterleave(Draw& d) {
    const int nChannels = d.integer({1}), len = d.integer({1});
    const Sample* const src = d.array<Sample>(int64_t{nChannels} * len);
    Deinterleave(src, nChannels, len, d.rows<Sample>(nChannels, len));
}

// The two templates serve both sample types; the other rows have argument lists of their own and
// are written as lambdas.
const Export table[] = {
    {"kolacGetLibVersion", [](Draw&) { kolacGetLibVersion(); }},
    {"kolsInterleave_16s", interleave<int16_t, kolsInterleave_16s>},
    {"kolsInterleave_32f", interleave<float, kolsInterleave_32f>},
    {"kolsDeinterleave_16s", deinterleave<int16_t, kolsDeinterleave_16s>},
    {"kolsDeinterleave_32f", deinterleave<float, kolsDeinterleave_32f>},
    {"kolsJoin_32f16s_D2L",
     [](Draw& d) {
         const int nChannels = d.integer({1}), chanLen = d.integer({1});
         const auto* const src = const_cast<const float* const*>(d.rows<float>(nChannels, chanLen));
         // The output is one flat block for all channels: 2 channels of 5 samples need room for 10
         // values.
         kolsJoin_32f16s_D2L(src, nChannels, chanLen, d.block<int16_t>(int64_t{nChannels} * chanLen));
     }},
    {"kolsFIRBlockInitAlloc_32f",
     [](Draw& d) {
         FIRBlockState_32f* state = nullptr;
         const int order = d.integer({1, 32767}), blockLen = d.integer({1, 32764, 32765, 32767});
         // A history of up to 2 GB would be allocated; a megabyte shows all the same.
         if (int64_t{order} * blockLen > 1 << 18) return;
         if (kolsFIRBlockInitAlloc_32f(&state, order, blockLen) == StatusOk) kolsFIRBlockFree_32f(state);
     }},
    {"kolsFIRBlockOne_32f",
     [](Draw& d) {
         // The sizes come from the state; a block of another kind must be refused before they are used.
         const int order = d.between(1, 40), blockLen = d.between(1, 40);
         FIRBlockState_32f* state = nullptr;
         if (kolsFIRBlockInitAlloc_32f(&state, order, blockLen) != StatusOk) return;
         // The free is registered as soon as the state exists, because the real state has to be
         // released even when the call below is given a foreign one.
         d.atEnd([state] { kolsFIRBlockFree_32f(state); });
         // Three of the four values choose the real state, whose order and blockLen match the
         // buffers below.
         auto* const used = d.between(0, 3) != 0 ? state : foreign<FIRBlockState_32f>(d, Kind::BlockFir);
         float* const src = d.array<float>(blockLen);
         // The flag selects an in-place call, with source and destination the same blockLen
         // floats; the last array holds one value for each of the order taps.
         kolsFIRBlockOne_32f(src, d.flag() ? src : d.block<float>(blockLen), used, d.array<float>(order));
     }},
    {"kolsFIRBlockFree_32f",
     [](Draw& d) {
         // Just foreign blocks are freed here. Freeing a real state is covered by the two rows
         // above.
         auto* const state = foreign<FIRBlockState_32f>(d, Kind::BlockFir);
         kolsFIRBlockFree_32f(state);
     }},
    {"kolsMakeFloat_16s32f",
     [](Draw& d) {
         const int len = d.integer({1});
         kolsMakeFloat_16s32f(d.array<int16_t>(len), d.array<int16_t>(len, {-142, 111, 112, 113}), len,
                              d.block<float>(len));
     }},
    {"kolsCalcSF_16s32f",
     [](Draw& d) {
         // The offset stays an int: -33280 lies below the int16_t range of the values it goes
         // with.
         const int len = d.integer({1}), offset = d.integer({-33280, 32255, 512, -512});
         kolsCalcSF_16s32f(d.array<int16_t>(len, {-512, 511}), offset, d.block<float>(len), len);
     }},
    {"kolsScale_32f_I",
     [](Draw& d) {
         const int bands = d.integer({1}), lines = d.between(0, 64);
         float* const srcDst = d.array<float>(lines);
         const float* const scale = d.array<float>(bands);
         // Offsets are not checked: they keep inside the array, in any order.
         int32_t* const offsets = d.block<int32_t>(int64_t{bands} + 1);
         // There is one more offset than bands, so bands 3 fills 4 entries. The upper limit is
         // lines itself, since an offset may stand just past the last element.
         for (int b = 0; b <= bands; ++b) offsets[b] = d.between(0, lines);
         // A band whose end offset lies before its start can be drawn here, as the offsets are not
         // sorted.
         kolsScale_32f_I(srcDst, scale, offsets, bands);
     }},
    {"kolsPow34_16s_Sfs",
     [](Draw& d) {
         // The input and output scale factors are drawn separately, so their boundary values can
         // meet in different pairs.
         const int len = d.integer({1}), in = d.integer({15, 16, 31, 32}), out = d.integer({15, 16, 31, 32});
         kolsPow34_16s_Sfs(d.array<int16_t>(len), in, d.block<int16_t>(len), out, len);
     }},
    {"kolsPow34_32f",
     [](Draw& d) {
         const int len = d.integer({1});
         kolsPow34_32f(d.array<float>(len), d.block<float>(len), len);
     }},
    {"kolsPow34_32f16s",
     [](Draw& d) {
         const int len = d.integer({1});
         kolsPow34_32f16s(d.array<float>(len), d.block<int16_t>(len), len);
     }},
    {"kolsPow43_16s32f",
     [](Draw& d) {
         const int len = d.integer({0});
         kolsPow43_16s32f(d.array<int16_t>(len), d.block<float>(len), len);
     }},
    {"kolsPow43Scale_16s32s_Sf",
     [](Draw& d) {
         const int bands = d.integer({0, 1}), groupLen = d.integer({0, 1, 8}), lines = d.between(0, 64);
         const int offset = d.integer({100, 255}), extraScale = d.integer({31, 32, 63});
         // Offsets are not checked: groupLen times each keeps inside the arrays.
         int32_t* const offsets = d.block<int32_t>(int64_t{bands} + 1);
         // The test avoids a division by zero and keeps negative group lengths at 0. Rounding down
         // keeps the product inside: 50 lines in groups of 8 give 6, and 6 * 8 = 48.
         const int perWindow = groupLen > 0 ? lines / groupLen : 0;
         for (int b = 0; b <= bands; ++b) offsets[b] = d.between(0, perWindow);
         // Source and destination both hold lines elements, the bound from which the offsets were
         // derived.
         kolsPow43Scale_16s32s_Sf(d.array<int16_t>(lines), d.block<int32_t>(lines),
                                  d.array<int16_t>(bands, {0, 255, 100}), offsets, offset, bands, groupLen, extraScale);
     }},
    {"kolsSpread_16s_Sfs",
     [](Draw& d) {
         // Both inputs go by value, so the single output element is the one buffer this row has to
         // supply.
         const auto src1 = d.value<int16_t>({-6, 12}), src2 = d.value<int16_t>({-6, 12});
         kolsSpread_16s_Sfs(src1, src2, d.integer({15, 16, 31, 32}), d.block<int16_t>(1));
     }},
};

}  // namespace
}  // namespace kolac::fuzz

// The return value 0 is the normal result for libFuzzer; the outcome of the drawn call is not
// reported through it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kolac::fuzz::callOneOf(kolac::fuzz::table, data, size);
    return 0;
}
