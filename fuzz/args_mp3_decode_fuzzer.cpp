// The Layer III decoding tools with boundary arguments and record fields, exact buffers and states of every kind.
#include "support/mp3_records.h"

namespace kolac::fuzz {
namespace {

// The readers' look-ahead after the last bit that they consume.
constexpr int ReaderSlack = 4;

// Every Huffman part ends within this many bytes: 288 pairs of at most 19 + 2 x 13 + 2 bits and 144 quadruples
// of at most 10 bits.
constexpr int HuffmanBytes = 2048;

// Draws the arguments that the Huffman tools share and leaves the call to the caller, so that a
// tool with extra tables can be wrapped in a lambda.
template <class Decode>
void huffman(Draw& d, Decode call) {
    const FrameHeader_MP3* const header = frameHeader(d);
    SideInfo_MP3* const si = sideInfo(d, 1);
    // The plain draw stays within the record's length and 4095: a length of 300 gives 0 to 300,
    // one of 5000 gives 0 to 4095, and a negative one gives 0. The other draw goes around both
    // bounds and may contradict the record.
    const int hufSize = d.flag() ? d.between(0, si->part2_3_length > 0 ? std::min(si->part2_3_length, 4095) : 0)
                                 : d.integer({4095, si->part2_3_length});
    int offset = d.integer({7, 8});
    // The stream is sized in bits from the position in the byte onwards: offset 5 and 100 coded
    // bits ask for 105. The offset is clamped for this sum only, and the 64-bit sum cannot
    // overflow.
    uint8_t* byte = streamFor(d, int64_t{std::clamp(offset, 0, 7)} + hufSize, HuffmanBytes, ReaderSlack);
    call(&byte, &offset, d.block<int32_t>(576), d.block<int>(1), si, header, hufSize);
}

template <auto Requantize>
void requantize(Draw& d) {
    // Both channels lie in one block, 576 lines each; the bounds, scale factors and side
    // information are doubled to match.
    int32_t* const xr = lines(d, 2 * 576);
    int32_t* const bounds = d.array<int32_t>(2, {576, 577});
    const int8_t* const scaleFactors = d.array<int8_t>(80, {7, 8, 15, 16});
    const SideInfo_MP3* const si = sideInfo(d, 2);
    const FrameHeader_MP3* const header = frameHeader(d);
    // The Sfb variant takes two band tables more. The choice is made at compile time, so neither
    // tool's body contains the call that would not fit it.
    if constexpr (std::is_invocable_v<decltype(Requantize), int32_t*, int32_t*, const int8_t*, const SideInfo_MP3*,
                                      const FrameHeader_MP3*, int32_t*>) {
        Requantize(xr, bounds, scaleFactors, si, header, d.block<int32_t>(576));
    } else {
        // The long table is asked for with the bound 576 and the short one with 192, a third of
        // it, as three short windows share the lines.
        Requantize(xr, bounds, scaleFactors, si, header, d.block<int32_t>(576), bandTable(d, 6, 23, 576),
                   bandTable(d, 6, 14, 192));
    }
}

const Export table[] = {
    {"kolsUnpackFrameHeader_MP3",
     [](Draw& d) {
         uint8_t* byte = d.stream(6, ReaderSlack);
         kolsUnpackFrameHeader_MP3(&byte, d.block<FrameHeader_MP3>(1));
     }},
    {"kolsUnpackSideInfo_MP3",
     [](Draw& d) {
         const FrameHeader_MP3* const header = frameHeader(d);
         uint8_t* byte = d.stream(32, ReaderSlack);
         // Exactly the records and flags of the header's frame; a header that is refused gets the most.
         const bool known = (header->id == 0 || header->id == 1) && header->mode >= 0 && header->mode <= 3;
         // Two granules of one channel give 2 records and 4 x 1 = 4 flags, so the blocks end where
         // the frame's data ends.
         const int nch = known ? channels(*header) : 2, records = known ? granules(*header) * nch : 4;
         kolsUnpackSideInfo_MP3(&byte, sideInfo(d, records), d.block<int>(1), d.block<int>(1), d.block<int>(4 * nch),
                                header);
     }},
    {"kolsUnpackScaleFactors_MP3_1u8s",
     [](Draw& d) {
         const FrameHeader_MP3* const header = frameHeader(d);
         int offset = d.integer({7, 8});
         uint8_t* byte = d.stream(48, ReaderSlack);
         // Both indices are drawn around 1 and 2, so the last valid index and the first one past
         // it are likely, while sideInfo below holds one record.
         const int granule = d.integer({1, 2}), channel = d.integer({1, 2});
         kolsUnpackScaleFactors_MP3_1u8s(&byte, &offset, d.block<int8_t>(40), sideInfo(d, 1), d.array<int>(4, {0, 1}),
                                         header, granule, channel);
     }},
    {"kolsHuffmanDecode_MP3_1u32s", [](Draw& d) { huffman(d, kolsHuffmanDecode_MP3_1u32s); }},
    {"kolsHuffmanDecodeSfb_MP3_1u32s",
     [](Draw& d) {
         // The table is drawn before the shared arguments, and the lambda copies its pointer,
         // which fits the tool with one more parameter into the call that huffman makes.
         const int16_t* const bands = bandTable(d, 6, 23, 576);
         huffman(d,
                 [=](uint8_t** b, int* o, int32_t* dst, int* bound, const SideInfo_MP3* si, const FrameHeader_MP3* fh,
                     int hufSize) { kolsHuffmanDecodeSfb_MP3_1u32s(b, o, dst, bound, si, fh, hufSize, bands); });
     }},
    {"kolsHuffmanDecodeSfbMbp_MP3_1u32s",
     [](Draw& d) {
         const int16_t* const longBands = bandTable(d, 6, 23, 576);
         const int16_t* const shortBands = bandTable(d, 6, 14, 192);
         // Drawn freely and not as a consistent partition, so the tool may meet entries that
         // contradict the two band tables.
         const int16_t* const partition = d.array<int16_t>(12, {0, 6, 8, 22, 23, 13});
         huffman(d, [=](uint8_t** b, int* o, int32_t* dst, int* bound, const SideInfo_MP3* si,
                        const FrameHeader_MP3* fh, int hufSize) {
             kolsHuffmanDecodeSfbMbp_MP3_1u32s(b, o, dst, bound, si, fh, hufSize, longBands, shortBands, partition);
         });
     }},
    {"kolsReQuantize_MP3_32s_I", requantize<kolsReQuantize_MP3_32s_I>},
    {"kolsReQuantizeSfb_MP3_32s_I", requantize<kolsReQuantizeSfb_MP3_32s_I>},
    {"kolsMDCTInv_MP3_32s",
     [](Draw& d) {
         const int bound = d.integer({576, 577}), blockType = d.integer({3, 4}), mixed = d.integer({1, 2});
         kolsMDCTInv_MP3_32s(lines(d, 576), d.block<int32_t>(576), d.array<int32_t>(576), bound,
                             d.array<int>(1, {32, 33}), blockType, mixed);
     }},
    {"kolsMDCTInvWindow_MP3_32s",
     [](Draw& d) {
         kolsMDCTInvWindow_MP3_32s(lines(d, 18), d.block<int32_t>(36), d.integer({2, 3, 4}));
     }},
    {"kolsSynthPQMF_MP3_32s16s",
     [](Draw& d) {
         const int stride = d.integer({1, 2});
         // The stride leaves gaps between the samples: 32 samples end at 31 x 2 + 1 = 63 entries
         // for stride 2 and at 32 for stride 1. The clamp sizes the block, while the raw stride
         // goes to the tool.
         kolsSynthPQMF_MP3_32s16s(d.array<int32_t>(32, {1 << 24}), d.block<int16_t>(31 * std::clamp(stride, 1, 2) + 1),
                                  d.array<int32_t>(512), d.array<int>(1, {15, 16}), stride);
     }},
    {"kolsSynthesisFilterGetSize_PQMF_MP3_32f",
     [](Draw& d) { kolsSynthesisFilterGetSize_PQMF_MP3_32f(d.block<int>(1)); }},
    {"kolsSynthesisFilterInit_PQMF_MP3_32f",
     [](Draw& d) {
         int size = 0;
         // The size is asked for first because the block for Init must have just that many bytes.
         kolsSynthesisFilterGetSize_PQMF_MP3_32f(&size);
         SynthesisFilterState_PQMF_MP3_32f* state = nullptr;
         kolsSynthesisFilterInit_PQMF_MP3_32f(&state, d.block<uint8_t>(size));
     }},
    {"kolsSynthesisFilterInitAlloc_PQMF_MP3_32f",
     [](Draw&) {
         SynthesisFilterState_PQMF_MP3_32f* state = nullptr;
         // A failed allocation leaves nothing to free, so Free depends on the status.
         if (kolsSynthesisFilterInitAlloc_PQMF_MP3_32f(&state) == StatusOk) kolsSynthesisFilterFree_PQMF_MP3_32f(state);
     }},
    {"kolsSynthesisFilterFree_PQMF_MP3_32f",
     [](Draw& d) {
         kolsSynthesisFilterFree_PQMF_MP3_32f(state<SynthesisFilterState_PQMF_MP3_32f>(d, Kind::PqmfSynthesis));
     }},
    {"kolsSynthesisFilter_PQMF_MP3_32f",
     [](Draw& d) {
         // One state lives through the whole loop, so later calls run on the history that the
         // earlier ones left; the buffers are new for each call.
         auto* const pState = state<SynthesisFilterState_PQMF_MP3_32f>(d, Kind::PqmfSynthesis);
         for (int calls = d.between(1, 20); calls > 0; --calls) {
             // Drawn again for each call, so a stride that is refused can fall between two that
             // are accepted.
             const int stride = d.integer({1, 2});
             kolsSynthesisFilter_PQMF_MP3_32f(d.array<float>(32), d.block<float>(31 * std::clamp(stride, 1, 2) + 1),
                                              pState, stride);
         }
     }},
};

}  // namespace
}  // namespace kolac::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One input makes one choice from the table, and the drawn data supplies the arguments as
    // well.
    kolac::fuzz::callOneOf(kolac::fuzz::table, data, size);
    return 0;
}
