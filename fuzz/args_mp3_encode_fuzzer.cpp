// The Layer III encoding tools with boundary arguments and record fields, exact buffers and states of every kind.
#include "support/mp3_records.h"

namespace kolac::fuzz {
namespace {

// The most bits that 576 values take in a Huffman part: 288 pairs of at most 19 + 2 x 13 + 2 bits.
constexpr int HuffmanBits = 288 * 47;

/// The granules and channels of a header, as far as its fields are valid; else the most there can be.
std::pair<int, int> shape(const FrameHeader_MP3& header) {
    // The helpers are asked only when id and mode are in range. A header with mode 4 gets the pair
    // 2 and 2, so the blocks sized by it are large enough for any frame.
    const bool known = (header.id == 0 || header.id == 1) && header.mode >= 0 && header.mode <= 3;
    return known ? std::pair{granules(header), channels(header)} : std::pair{2, 2};
}

/// The model's state: zero-filled as at the start of a stream, or as drawn fields.
PsychoacousticState_MP3* psychoacousticState(Draw& d) {
    // A zero-filled state gets the model past its checks and into its work, while drawn fields
    // test the checks and the values around them.
    if (d.flag()) {
        auto* const state = d.block<PsychoacousticState_MP3>(1);
        *state = {};
        return state;
    }
    // The drawn fields include 1 << 30, a value that overflows an int when it is doubled, so sums
    // inside the model are tried near their limit.
    return d.record<PsychoacousticState_MP3>({0, 2, 3, 1 << 30});
}

PsychoacousticOutput_MP3* psychoacousticOutput(Draw& d, int count) {
    // The count is the number of records, one for each granule and channel of the frame.
    return d.record<PsychoacousticOutput_MP3>({0, 1 << 30}, count);
}

const Export table[] = {
    {"kolsPackFrameHeader_MP3",
     [](Draw& d) {
         uint8_t* byte = d.block<uint8_t>(6);
         // The tool gets the address of the local pointer and can move it on; the six bytes are
         // the four of a frame header and the two of its checksum.
         kolsPackFrameHeader_MP3(frameHeader(d), &byte);
     }},
    {"kolsPackSideInfo_MP3",
     [](Draw& d) {
         const FrameHeader_MP3* const header = frameHeader(d);
         // Everything below is sized by this pair: two granules of two channels give 4 records and
         // 4 x 2 = 8 flags.
         const auto [nGranules, nch] = shape(*header);
         uint8_t* byte = d.block<uint8_t>(32);
         // The limits are the largest values of eight and nine bits, 255 and 511, and of three and
         // five bits, 7 and 31, so a value can fit one field width and not the other.
         const int mainDataBegin = d.integer({255, 511}), privateBits = d.integer({7, 31});
         kolsPackSideInfo_MP3(sideInfo(d, nGranules * nch), &byte, mainDataBegin, privateBits,
                              d.array<int>(4 * nch, {0, 1}), header);
     }},
    {"kolsPackScaleFactors_MP3_8s1u",
     [](Draw& d) {
         const FrameHeader_MP3* const header = frameHeader(d);
         // The most scale-factor bits of a granule and channel, 4 x 21 or 5 x 39, and a word either side.
         uint8_t* byte = d.block<uint8_t>(40);
         // From bit 7 the longer case of 195 bits ends after bit 202, which is in the 26th byte,
         // so the 40 bytes hold it with room to spare.
         int offset = d.integer({7, 8});
         const int granule = d.integer({1, 2}), channel = d.integer({1, 2});
         kolsPackScaleFactors_MP3_8s1u(d.array<int8_t>(40, {7, 15, 31}), &byte, &offset, header, sideInfo(d, 1),
                                       d.array<int>(4, {0, 1}), granule, channel);
     }},
    {"kolsAnalysisFilterGetSize_PQMF_MP3_32f",
     [](Draw& d) { kolsAnalysisFilterGetSize_PQMF_MP3_32f(d.block<int>(1)); }},
    {"kolsAnalysisFilterInit_PQMF_MP3_32f",
     [](Draw& d) {
         int size = 0;
         kolsAnalysisFilterGetSize_PQMF_MP3_32f(&size);
         AnalysisFilterState_PQMF_MP3_32f* state = nullptr;
         // The block is exactly as large as GetSize reported, so a state that needs more than that
         // is caught here.
         kolsAnalysisFilterInit_PQMF_MP3_32f(&state, d.block<uint8_t>(size));
     }},
    {"kolsAnalysisFilterInitAlloc_PQMF_MP3_32f",
     [](Draw&) {
         AnalysisFilterState_PQMF_MP3_32f* state = nullptr;
         // Free runs only for a state that was really made, which also keeps the fuzzer from
         // leaking one per input.
         if (kolsAnalysisFilterInitAlloc_PQMF_MP3_32f(&state) == StatusOk) kolsAnalysisFilterFree_PQMF_MP3_32f(state);
     }},
    {"kolsAnalysisFilterFree_PQMF_MP3_32f",
     [](Draw& d) {
         kolsAnalysisFilterFree_PQMF_MP3_32f(state<AnalysisFilterState_PQMF_MP3_32f>(d, Kind::PqmfAnalysis));
     }},
    {"kolsAnalysisFilter_PQMF_MP3_32f",
     [](Draw& d) {
         // The state is taken once, ahead of the loop, so that up to 20 calls build on each
         // other's history.
         auto* const pState = state<AnalysisFilterState_PQMF_MP3_32f>(d, Kind::PqmfAnalysis);
         for (int calls = d.between(1, 20); calls > 0; --calls) {
             const int stride = d.integer({1, 2});
             // Here the input has the stride and the output is dense: 32 samples need 63 entries
             // for stride 2, against 32 values written.
             kolsAnalysisFilter_PQMF_MP3_32f(d.array<float>(31 * std::clamp(stride, 1, 2) + 1), d.block<float>(32),
                                             pState, stride);
         }
     }},
    {"kolsAnalysisPQMF_MP3_16s32s",
     [](Draw& d) {
         const int stride = d.integer({1, 2});
         // 512 samples at stride 2 end at 511 x 2 + 1 = 1023 entries; no entries follow the last
         // sample.
         kolsAnalysisPQMF_MP3_16s32s(d.array<int16_t>(511 * std::clamp(stride, 1, 2) + 1), d.block<int32_t>(32),
                                     stride);
     }},
    {"kolsMDCTFwd_MP3_32s",
     [](Draw& d) {
         const int blockType = d.integer({2, 3, 4}), mixed = d.integer({0, 1});
         // The last argument is a second set of 576 lines, drawn like the input, so the transform
         // starts from an arbitrary overlap.
         kolsMDCTFwd_MP3_32s(lines(d, 576), d.block<int32_t>(576), blockType, mixed, frameHeader(d), lines(d, 576));
     }},
    {"kolsPsychoacousticModelTwo_MP3_16s",
     [](Draw& d) {
         FrameHeader_MP3* const header = frameHeader(d);
         const auto [nGranules, nch] = shape(*header);
         // The samples per channel depend on the number of granules; two granules of two channels
         // take 1600 x 2 = 3200 values.
         const int64_t instants = nGranules == 2 ? 1600 : 1024;
         // The output block holds the most records that a frame can have, 4, while the side
         // information is cut to the frame's own count.
         kolsPsychoacousticModelTwo_MP3_16s(d.array<int16_t>(instants * nch), d.block<PsychoacousticOutput_MP3>(4),
                                            d.block<int32_t>(3 * nGranules), sideInfo(d, nGranules * nch), header,
                                            psychoacousticState(d), d.integer(), d.block<uint8_t>(25152));
     }},
    {"kolsJointStereoEncode_MP3_32s_I",
     [](Draw& d) {
         const FrameHeader_MP3* const header = frameHeader(d);
         // The two channels are separate blocks here, and the two side-information records belong
         // to one granule.
         kolsJointStereoEncode_MP3_32s_I(lines(d, 576), lines(d, 576), d.array<int8_t>(40), header, sideInfo(d, 2),
                                         d.array<int32_t>(3, {0, 13, 14, 22, 23}));
     }},
    {"kolsBitReservoirInit_MP3",
     [](Draw& d) { kolsBitReservoirInit_MP3(d.block<BitReservoir_MP3>(1), frameHeader(d)); }},
    {"kolsQuantize_MP3_32s_I",
     [](Draw& d) {
         const FrameHeader_MP3* const header = frameHeader(d);
         const auto [nGranules, nch] = shape(*header);
         const int records = nGranules * nch;
         auto* const reservoir = d.record<BitReservoir_MP3>({0, 4088, 4089});
         // The reservoir is drawn first and then, on a flag, set up from the header, so the
         // quantiser meets both a regular reservoir and one with arbitrary fields.
         if (d.flag()) kolsBitReservoirInit_MP3(reservoir, header);
         const int meanBits = d.integer({0, 65535, 65536, 715841412});
         // The arrays grow with the records: 4 of them give 2304 lines and 160 scale factors, and
         // a single one gives 576 and 40. The product is made in 64 bits.
         kolsQuantize_MP3_32s_I(lines(d, int64_t{records} * 576), d.array<int8_t>(int64_t{records} * 40, {0, 6, 7}),
                                d.array<int32_t>(4 * nch, {0, 1}), d.block<int32_t>(records), d.block<int32_t>(records),
                                header, sideInfo(d, records), psychoacousticOutput(d, records), psychoacousticState(d),
                                reservoir, meanBits, d.array<int32_t>(3 * nGranules, {0, 13, 22}),
                                d.block<int32_t>(1152));
     }},
    {"kolsHuffmanEncode_MP3_32s1u",
     [](Draw& d) {
         const FrameHeader_MP3* const header = frameHeader(d);
         const SideInfo_MP3* const si = sideInfo(d, 1);
         // INT_MAX - 2 is there for sums: a tool that adds a small count to it before comparing
         // would overflow.
         const int count1Len = d.integer({4, 576, 577, INT_MAX - 2}), hufSize = d.integer({4095, HuffmanBits});
         int offset = d.integer({7, 8});
         // The coded bits, or the stuffed length if it is longer, and the bytes around them.
         const int64_t bits = std::max<int64_t>(HuffmanBits, hufSize) + 8;
         // With a hufSize of 4095 the larger HuffmanBits counts: 13536 + 8 bits are 1693 bytes,
         // and the 8 more make 1701. A greater hufSize enlarges the block, since a stuffed part
         // has to fit as well.
         uint8_t* byte = d.block<uint8_t>(bits / 8 + 8);
         kolsHuffmanEncode_MP3_32s1u(lines(d, 576), &byte, &offset, header, si, count1Len, hufSize);
     }},
};

}  // namespace
}  // namespace kolac::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The table is the only thing that differs from the other fuzzers' entry points; no state is
    // carried from one input to the next here.
    kolac::fuzz::callOneOf(kolac::fuzz::table, data, size);
    return 0;
}
