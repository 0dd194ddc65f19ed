// The AAC parsers one by one on arbitrary bits, with the scalable layers' headers and reduced syntax that the
// example decoder never meets. Each call starts at the first byte of a block of exactly KOLAC_AAC_PADDING bytes,
// the most that the header lets any one call read.
#include <algorithm>
#include <vector>

#include "kolac/aac.h"
#include "support/input.h"

namespace kolac::fuzz {
namespace {

// What a parser may consume: the padding without the reader's look-ahead.
constexpr ptrdiff_t MostConsumed = KOLAC_AAC_PADDING - 3;

// A block of input bytes with the read position that the parsers advance: `byte` points into
// `memory`, and `offset` counts the bits already used in that byte. `memory` has to stay declared
// before `byte`, because members are initialized in the order of declaration and `byte` takes its
// address from it.
struct Stream {
    Memory memory;
    uint8_t* byte;
    int offset;

    Stream(Input& input, int offset) : memory(input.memory(KOLAC_AAC_PADDING)), byte(memory.data()), offset(offset) {}

    // Copies at most one block. Shorter input leaves the tail of the block as the constructor got
    // it, so a parser can run on past the input's own bytes.
    void fill(Input& input) {
        const auto bytes = input.rest();
        std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), KOLAC_AAC_PADDING), memory.data());
    }

    // Runs one parser on the position and checks where it stopped, whatever status it returned: a
    // parser that fails must stay in bounds too. From bit offset 7 of the first byte, reading 3
    // bits ends at byte 1, offset 2, so `consumed` is 1.
    template <class Parse>
    Status parse(Parse parser) {
        const int startOffset = offset;
        const Status status = parser(&byte, &offset);
        const ptrdiff_t consumed = byte - memory.data();
        require(consumed >= 0 && consumed <= MostConsumed, "a parser stays within the padding");
        // The starting offset can be out of range itself, and then nothing is required of the
        // final one.
        if (startOffset >= 0 && startOffset <= 7) require(offset >= 0 && offset <= 7, "the bit offset stays 0..7");
        return status;
    }
};

// Taking the array by reference keeps its length of two in the type, so a header with another
// number of TNS records would not compile.
void tnsRecords(TnsSideInfo_AAC (&tns)[2]) {
    for (const TnsSideInfo_AAC& channel : tns) {
        for (const int32_t order : channel.order) require(order >= 0 && order <= 12, "TNS orders are 0..12");
    }
}

void headers(Input& input) {
    const int offset = input.usually(0, 7), pceMax = input.usually(1, 16);
    const int which = input.between(0, 4);
    Stream stream(input, offset);
    stream.fill(input);
    switch (which) {
        case 0: {
            ADTSFrameHeader_AAC header;
            // This parser and the ADIF one take no bit offset, so the lambda drops it and `offset`
            // keeps its drawn value.
            stream.parse([&](uint8_t** b, int*) { return kolsUnpackADTSFrameHeader_AAC(b, &header); });
            break;
        }
        case 1: {
            ADIFHeader_AAC header;
            // Only the array's size is clamped; the parser gets pceMax as drawn. A pceMax of 0
            // allocates one element, and success would then break the requirement below, since no
            // count is both at least 1 and at most 0.
            std::vector<PrgCfgElt_AAC> elements(static_cast<size_t>(std::clamp(pceMax, 1, 16)));
            const Status status = stream.parse(
                [&](uint8_t** b, int*) { return kolsUnpackADIFHeader_AAC(b, &header, elements.data(), pceMax); });
            if (status == StatusOk) {
                require(header.numProgramConfigElements >= 1 && header.numProgramConfigElements <= pceMax,
                        "no more elements than the caller's array");
            }
            break;
        }
        case 2: {
            PrgCfgElt_AAC element;
            const Status status =
                stream.parse([&](uint8_t** b, int* o) { return kolsDecodePrgCfgElt_AAC(b, o, &element); });
            if (status == StatusOk) require(element.commentFieldBytes <= 255, "comments fit their field");
            break;
        }
        case 3: {
            int tag = 0, count = 0;
            // The element's 8-bit count can be extended by a second 8-bit one: 255 + 255 = 510
            // bytes.
            std::vector<uint8_t> data(510);
            const Status status = stream.parse(
                [&](uint8_t** b, int* o) { return kolsDecodeDatStrElt_AAC(b, o, &tag, &count, data.data()); });
            if (status == StatusOk) require(count >= 0 && count <= 510, "data fits its 510 bytes");
            break;
        }
        default: {
            int count = 0;
            // A 4-bit count of 15 is extended by an 8-bit one, less 1: 15 + 255 - 1 = 269 bytes.
            std::vector<uint8_t> data(269);
            const Status status =
                stream.parse([&](uint8_t** b, int* o) { return kolsDecodeFillElt_AAC(b, o, &count, data.data()); });
            if (status == StatusOk) require(count >= 0 && count <= 269, "fill data fits its 269 bytes");
            break;
        }
    }
}

// One of two parsers for the same element, picked by a flag. Both fill `ics` and `pair`, while
// `owner` and the object type go to the MP4 form alone.
void pairs(Input& input) {
    const int offset = input.usually(0, 7), predSfbMax = input.usually(0, 51), objectType = input.usually(1, 4);
    const bool mp4 = input.flag();
    Stream stream(input, offset);
    stream.fill(input);
    IcsInfo_AAC ics{};
    ChanPairElt_AAC pair{};
    MainHeader_AAC owner{};
    const Status status = stream.parse([&](uint8_t** b, int* o) {
        return mp4 ? kolsDecodeChanPairElt_MP4_AAC(b, o, &ics, &pair, &owner, predSfbMax, objectType)
                   : kolsDecodeChanPairElt_AAC(b, o, &ics, &pair, predSfbMax);
    });
    // The pair element carries window information only with a common window. Without one, `ics`
    // may still hold its initial zeros, and a group count of 0 would fail the check.
    if (status == StatusOk && pair.commonWindow == 1) {
        require(ics.numWindowGroups >= 1 && ics.numWindowGroups <= 8, "one to eight window groups");
    }
}

void mainHeader(Input& input) {
    const int offset = input.usually(0, 7), channels = input.usually(1, 2), modeFlag = input.usually(0, 1);
    Stream stream(input, offset);
    stream.fill(input);
    MsUsed_AAC msUsed;
    MainHeader_AAC header{};
    // The header holds a pointer to the mask, not the mask itself, so the caller has to supply the
    // storage before the parse, and `msUsed` has to outlive it.
    header.pMsUsed = &msUsed;
    const Status status =
        stream.parse([&](uint8_t** b, int* o) { return kolsDecodeMainHeader_AAC(b, o, &header, channels, modeFlag); });
    // Two statuses count as a parsed header here, so the limits are required after either of them;
    // after any other status the fields are not looked at.
    if (status == StatusOk || status == StatusAacMainHeaderModeSet) {
        require(header.maxSfb >= 0 && header.maxSfb <= 60, "max_sfb within the mask");
        require(header.numWindowGroups >= 1 && header.numWindowGroups <= 8, "one to eight window groups");
        tnsRecords(header.tns);
    }
}

void extensionHeader(Input& input) {
    const int offset = input.usually(0, 7), tnsFlag = input.usually(0, 1), msFlag = input.usually(0, 1);
    const int diffControlFlag = input.usually(0, 1), sfbStart = input.usually(0, 51), sfbEnd = input.usually(0, 51);
    const int winSequence = input.usually(0, 3);
    Stream stream(input, offset);
    stream.fill(input);
    MsUsed_AAC msUsed;
    ExtensionHeader_AAC header{};
    header.pMsUsed = &msUsed;
    const Status status = stream.parse([&](uint8_t** b, int* o) {
        return kolsDecodeExtensionHeader_AAC(b, o, &header, tnsFlag, msFlag, diffControlFlag, sfbStart, sfbEnd,
                                             winSequence);
    });
    // The header starts zeroed, so TNS orders that the parser leaves untouched pass as 0.
    if (status == StatusOk) tnsRecords(header.tns);
}

// The MPEG-4 channel stream, with the scalable layers' fixed window and band limit among the cases.
void channelStream(Input& input) {
    const int offset = input.usually(0, 7), scaleFlag = input.usually(0, 1), objectType = input.usually(1, 6);
    const int winSequence = input.usually(0, 3), maxSfb = input.usually(0, 51), commonWin = input.usually(0, 1);
    MainHeader_AAC header{};
    MsUsed_AAC msUsed;
    header.pMsUsed = &msUsed;
    header.numWindowGroups = input.usually(1, 8);
    // Group lengths are drawn one by one and need not add up to the eight windows of a short
    // block: three groups of 8 would claim 24.
    for (int32_t& length : header.windowGroupLength) length = input.usually(1, 8);
    IcsInfo_AAC ics{};
    ics.windowSequence = input.usually(0, 3);
    ics.maxSfb = input.usually(0, 51);
    ics.numWindowGroups = input.usually(1, 8);
    for (int32_t& length : ics.windowGroupLength) length = input.usually(1, 8);
    ChanInfo_AAC info{};
    info.samplingFrequencyIndex = input.usually(0, 11);
    info.predSfbMax = input.usually(0, 41);
    // `info` refers to `ics` by pointer, so the window data drawn above reaches the parser through
    // it, beside the separate winSequence and maxSfb arguments.
    info.pIcsInfo = &ics;
    Stream stream(input, offset);
    stream.fill(input);
    std::vector<int16_t> scaleFactors(120);
    std::vector<int32_t> spectrum(1024);
    std::vector<uint8_t> books(120);
    std::vector<int8_t> tnsCoef(60);
    // The status is dropped: the only requirements here are those of Stream::parse on the final
    // position. The output vectors are separate heap blocks, so a write past the end of one is
    // something AddressSanitizer can report.
    stream.parse([&](uint8_t** b, int* o) {
        return kolsNoiselessDecode_AAC(b, o, &header, scaleFactors.data(), spectrum.data(), books.data(),
                                       tnsCoef.data(), &info, winSequence, maxSfb, commonWin, scaleFlag, objectType);
    });
}

}  // namespace
}  // namespace kolac::fuzz

// The C linkage gives the function the unmangled name that libFuzzer links against.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kolac::fuzz;
    Input(data, size).runOneOf(headers, pairs, mainHeader, extensionHeader, channelStream);
    return 0;
}
