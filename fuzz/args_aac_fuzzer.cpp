// The AAC tools with boundary arguments and record fields, exact buffers and states of every kind.
#include "support/states.h"

namespace kolac::fuzz {
namespace {

// The limits that the records' fields and the tools' arguments are drawn around.
#define AAC_LIMITS \
    { 1, 2, 3, 7, 8, 11, 12, 13, 14, 15, 16, 40, 41, 49, 51, 60, 83, 128, 255, 1024, 2048, 8191 }

/// A stream of drawn bytes with the padding that the parsers are promised, at a drawn bit offset.
struct Stream {
    // The parsers get the address of a local copy of this pointer, so they can move the copy on
    // while the drawn block stays where it is.
    uint8_t* byte;
    // Drawn around 7 and 8, the last bit position inside a byte and the first one past it.
    int offset;
};

// Initialisers in braces run from left to right, so the bytes are drawn before the offset and one
// input gives one stream. A length of 0 is allowed and leaves a parser nothing but the padding.
Stream stream(Draw& d) { return {d.stream(d.between(0, 700), KOLAC_AAC_PADDING), d.integer({7, 8})}; }

/// The group layout that the spectrum tools share, with per-band arrays of numWinGroup x maxSfb entries.
struct Groups {
    // Kept as drawn, so it can lie outside the range that winGroupLen has entries for.
    int numWinGroup;
    // Has one entry per group after the count is clamped to 0 to 8: a count of 9 still gets 8
    // entries.
    int* winGroupLen;
    // Kept as drawn too; the per-band arrays are sized by bands and not by this value.
    int maxSfb;
    int sfIndex;
    int winLen;
    int64_t bands;  // numWinGroup x maxSfb, as far as both are in range
};

// Most fields have two ways to be drawn: a range that fits the window kind, which gets a tool past
// its checks, and a draw around the limits, which tests the checks themselves. The fields choose
// their way one by one, so a single bad field can stand among good ones.
Groups groups(Draw& d) {
    const bool shortWindows = d.flag();
    // Unless the draw is 0, the length matches the window kind; otherwise 128 can meet a long
    // layout and 1024 a short one.
    const int winLen = d.between(0, 7) != 0 ? (shortWindows ? 128 : 1024) : d.integer({128, 1024});
    // A long window forms a single group, while eight short ones can be split into 1 to 8 groups.
    const int numWinGroup = d.flag() ? (shortWindows ? d.between(1, 8) : 1) : d.integer({1, 8});
    const int maxSfb = d.flag() ? d.between(0, shortWindows ? 15 : 51) : d.integer({14, 15, 40, 49, 51});
    const int sfIndex = d.flag() ? d.between(0, 11) : d.integer({11, 12});
    // The clamp bounds the block and the loop below. A negative count gives 0 groups, and the raw
    // count is still what the tools receive.
    const int groupsGiven = std::clamp(numWinGroup, 0, 8);
    int* const lengths = d.block<int>(groupsGiven);
    // Dividing 8 by the group count keeps the sum within eight windows: 3 groups get lengths of 1
    // to 2 and add up to 6 at most. The other draw ignores that sum. With 0 groups the loop body
    // does not run, so the division has no zero divisor.
    for (int g = 0; g < groupsGiven; ++g) lengths[g] = d.flag() ? d.between(1, 8 / groupsGiven) : d.integer({1, 8});
    // The raw counts go out together with a size taken from the clamped ones. 8 groups of 15 bands
    // give 120 entries, and a maxSfb of 100 counts as 64. A tool that walks the bands before
    // checking the counts would leave the arrays.
    return {numWinGroup, lengths, maxSfb, sfIndex, winLen, int64_t{groupsGiven} * std::clamp(maxSfb, 0, 64)};
}

/// A code book per band: mostly those of spectral, noise and intensity bands.
uint8_t* codeBooks(Draw& d, int64_t count) { return d.array<uint8_t>(count, {0, 11, 12, 13, 14, 15, 16}); }

// The record is filled first and the prediction flags are replaced afterwards, since the shared
// limits suit the counts and not a yes or no flag.
IcsInfo_AAC* icsInfo(Draw& d) {
    auto* const ics = d.record<IcsInfo_AAC>(AAC_LIMITS);
    // The narrower list keeps these entries near 0 and 1; the loop has to follow the record draw,
    // which would overwrite them.
    for (uint8_t& used : ics->predictionUsed) used = d.value<uint8_t>({0, 1});
    return ics;
}

// Fills the record from the shared limits and then repairs the fields that those limits do not
// suit: the pointer and the filter coefficients.
MainHeader_AAC* mainHeader(Draw& d) {
    auto* const header = d.record<MainHeader_AAC>(AAC_LIMITS);
    // A drawn number is no usable address, so the pointer is set after the record. It leads to a
    // block of exactly one MsUsed_AAC filled as plain bytes, or is null when the draw is 0.
    header->pMsUsed =
        d.between(0, 7) != 0 ? reinterpret_cast<MsUsed_AAC*>(d.array<uint8_t>(sizeof(MsUsed_AAC), {0, 1})) : nullptr;
    // Coefficients are drawn around -8 and 7, the ends of a signed four-bit value, in place of the
    // shared limits. The other TNS fields keep what the record draw gave them.
    for (TnsSideInfo_AAC& tns : header->tns) {
        for (int8_t& coef : tns.coef) coef = d.value<int8_t>({-8, 7});
    }
    return header;
}

// The inner record is drawn on its own and linked in, so a tool that follows pIcsInfo finds limit
// values there as well.
ChanInfo_AAC* chanInfo(Draw& d) {
    auto* const info = d.record<ChanInfo_AAC>(AAC_LIMITS);
    // This must come after the record draw. A draw of 0 leaves the pointer null, which puts the
    // tools' check of a nested pointer to the test.
    info->pIcsInfo = d.between(0, 7) != 0 ? icsInfo(d) : nullptr;
    return info;
}

constexpr int MaxBands = 8 * 15;  // groups times bands: 120 for eight-short windows, 51 for long ones

/// The TNS side information as the tools take it: the arrays of TnsSideInfo_AAC.
template <auto Tns>
void tns(Draw& d) {
    // The spectrum holds 1024 lines whatever winLen is drawn below, so eight windows of 128 and
    // one of 1024 both fit it exactly.
    int32_t* const spectrum = d.array<int32_t>(1024);
    // The side arrays have eight entries each, enough for one per short window. Their lists set
    // neighbours side by side, such as 51 and 52 for the length, so that a check that is off by
    // one shows up.
    const int* const numFilt = d.array<int>(8, {1, 3, 4});
    const int* const length = d.array<int>(8, {1, 15, 51, 52});
    const int* const order = d.array<int>(8, {7, 8, 12, 13});
    const int* const coefRes = d.array<int>(8, {3, 4});
    // The coefficients of all filters share one block of 60, so filter counts and orders that add
    // up to more must be refused before they are followed.
    const int8_t* const coef = d.array<int8_t>(60, {-8, 7});
    const int* const direction = d.array<int>(8, {0, 1});
    const int maxSfb = d.integer({15, 51, 52}), reservedOrMode = d.integer({1});
    // The window length is drawn without regard to maxSfb, so a band count meant for long windows
    // can meet short ones.
    const int sfIndex = d.integer({11, 12}), winLen = d.integer({128, 1024});
    // One body serves the decoding and the encoding tool because both accept the same eleven
    // arguments.
    Tns(spectrum, numFilt, length, order, coefRes, coef, direction, maxSfb, reservedOrMode, sfIndex, winLen);
}

// Draws what the two noise tools have in common and lets the signature of Pns decide whether the
// stereo arguments are added.
template <auto Pns>
void pns(Draw& d) {
    const Groups g = groups(d);
    int32_t* const spectrum = d.array<int32_t>(1024);
    int* const predFlags = d.array<int>(41, {0, 1});
    // Code books and energies have one entry per band of the clamped layout, so both end at the
    // same band.
    const uint8_t* const sfbCb = codeBooks(d, g.bands);
    const int16_t* const energy = d.array<int16_t>(g.bands, {0, 83, 84, 113, 123, 236, 255});
    uint32_t* const seed = d.array<uint32_t>(1);
    // The test is made at compile time and the branch not taken is not instantiated. Without that,
    // the call with thirteen arguments would not compile for a tool that takes ten.
    if constexpr (std::is_invocable_v<decltype(Pns), int32_t*, int*, const uint8_t*, const int16_t*, int, int,
                                      const int*, int, int, uint32_t*>) {
        Pns(spectrum, predFlags, sfbCb, energy, g.maxSfb, g.numWinGroup, g.winGroupLen, g.sfIndex, g.winLen, seed);
    } else {
        // Drawn around 0, 1 and 2, so that it also falls on neighbours of the two channel numbers
        // of a pair.
        const int channel = d.integer({0, 1, 2});
        const uint8_t* const msUsed = d.array<uint8_t>(sizeof(MsUsed_AAC), {0, 1});
        // The last argument is an array with one value per band, drawn here because the shorter
        // signature has no place for it.
        Pns(spectrum, predFlags, sfbCb, energy, g.maxSfb, g.numWinGroup, g.winGroupLen, g.sfIndex, g.winLen, seed,
            channel, msUsed, d.array<uint32_t>(g.bands));
    }
}

/// A prediction state with its line count, or a foreign one with 0 lines.
std::pair<FDPState_32f*, int> prediction(Draw& d) {
    // A draw other than 0 tries for a real state. If any step is refused, control falls through to
    // the foreign state at the end, so the caller gets a pair in either case.
    if (d.between(0, 4) != 0) {
        const int len = d.flag() ? d.between(1, 1024) : d.integer({1, 1024});
        int size = 0;
        // The length is compared first, so a huge one drawn around the limits never asks for a
        // block. GetSize must succeed as well before size can be used.
        if (len <= 1 << 16 && kolsFDPGetSize_32f(len, &size) == StatusOk) {
            FDPState_32f* state = nullptr;
            // Init reports the state through its pointer argument, and that pointer is handed on
            // rather than the start of the block. The length goes with it because the callers size
            // their line buffers by it.
            if (kolsFDPInit_32f(&state, len, d.block<uint8_t>(size, 4)) == StatusOk) return {state, len};
        }
    }
    // The 0 lines make the callers' buffers empty, so a tool that touches a line before it refuses
    // the state is caught.
    return {foreign<FDPState_32f>(d, Kind::Prediction), 0};
}

int32_t* bandOffsets(Draw& d, int nBands) {
    // Bands need one bound more than their count: 49 bands take 50 offsets, and a negative count
    // still gets 1. The sum is made in 64 bits, so a count of INT_MAX does not overflow.
    return d.array<int32_t>(int64_t{std::max(nBands, 0)} + 1, {0, 1024, 1025});
}

// Pairs a tool's name with a function that draws its arguments and calls it. Lambdas and
// instantiated templates can stand side by side because both take just a Draw reference.
const Export table[] = {
    {"kolsUnpackADTSFrameHeader_AAC",
     [](Draw& d) {
         // The bit offset is drawn along with the bytes and dropped, since this parser starts on a
         // whole byte.
         uint8_t* byte = stream(d).byte;
         kolsUnpackADTSFrameHeader_AAC(&byte, d.block<ADTSFrameHeader_AAC>(1));
     }},
    {"kolsUnpackADIFHeader_AAC",
     [](Draw& d) {
         uint8_t* byte = stream(d).byte;
         // The raw count goes to the parser, while the block below holds at most 17 records and
         // none for a negative count.
         const int pceMax = d.integer({1, 16});
         // Beyond 16 the count is refused before the records are looked at.
         kolsUnpackADIFHeader_AAC(&byte, d.block<ADIFHeader_AAC>(1), d.block<PrgCfgElt_AAC>(std::clamp(pceMax, 0, 17)),
                                  pceMax);
     }},
    {"kolsDecodePrgCfgElt_AAC",
     [](Draw& d) {
         // The binding makes a local copy, so the parser gets the addresses of two cursors that it
         // can update and that end with this call.
         auto [byte, offset] = stream(d);
         kolsDecodePrgCfgElt_AAC(&byte, &offset, d.block<PrgCfgElt_AAC>(1));
     }},
    {"kolsDecodeDatStrElt_AAC",
     [](Draw& d) {
         auto [byte, offset] = stream(d);
         // The data block has room for the longest element: a count of 255 and an extension of
         // another 255 make 510 bytes.
         kolsDecodeDatStrElt_AAC(&byte, &offset, d.block<int>(1), d.block<int>(1), d.block<uint8_t>(510));
     }},
    {"kolsDecodeFillElt_AAC",
     [](Draw& d) {
         auto [byte, offset] = stream(d);
         // The longest fill element has 269 bytes: a count of 15 and an extension of 255, less 1.
         kolsDecodeFillElt_AAC(&byte, &offset, d.block<int>(1), d.block<uint8_t>(269));
     }},
    {"kolsDecodeChanPairElt_AAC",
     [](Draw& d) {
         auto [byte, offset] = stream(d);
         kolsDecodeChanPairElt_AAC(&byte, &offset, icsInfo(d), d.block<ChanPairElt_AAC>(1), d.integer({41, 42}));
     }},
    {"kolsDecodeChanPairElt_MP4_AAC",
     [](Draw& d) {
         auto [byte, offset] = stream(d);
         // The band limit and the object type are drawn independently, so pairs that no real
         // stream has are tried too.
         const int predSfbMax = d.integer({41, 42, 51, 52}), objectType = d.integer({1, 2, 4, 16, 17});
         kolsDecodeChanPairElt_MP4_AAC(&byte, &offset, icsInfo(d), d.block<ChanPairElt_AAC>(1), mainHeader(d),
                                       predSfbMax, objectType);
     }},
    {"kolsDecodeMainHeader_AAC",
     [](Draw& d) {
         auto [byte, offset] = stream(d);
         // Separate declarations fix the order of these draws, which an argument list would leave
         // open.
         const int channelCount = d.integer({1, 2}), modeFlag = d.integer({0, 1});
         kolsDecodeMainHeader_AAC(&byte, &offset, mainHeader(d), channelCount, modeFlag);
     }},
    {"kolsDecodeExtensionHeader_AAC",
     [](Draw& d) {
         auto [byte, offset] = stream(d);
         auto* const header = d.record<ExtensionHeader_AAC>(AAC_LIMITS);
         // Set after the record draw for the same reason as in mainHeader, with null as one of the
         // outcomes.
         header->pMsUsed = d.between(0, 7) != 0
                               ? reinterpret_cast<MsUsed_AAC*>(d.array<uint8_t>(sizeof(MsUsed_AAC), {0, 1}))
                               : nullptr;
         const int tnsFlag = d.integer({0, 1}), msFlag = d.integer({0, 1}), diffFlag = d.integer({0, 1});
         // Start and end are drawn independently around the same bound, so an empty or reversed
         // range can come up.
         const int sfbStart = d.integer({51, 52}), sfbEnd = d.integer({51, 52}), winSequence = d.integer({3, 4});
         kolsDecodeExtensionHeader_AAC(&byte, &offset, header, tnsFlag, msFlag, diffFlag, sfbStart, sfbEnd,
                                       winSequence);
     }},
    {"kolsNoiselessDecoder_LC_AAC",
     [](Draw& d) {
         auto [byte, offset] = stream(d);
         const int commonWin = d.integer({0, 1});
         // The output blocks are sized for the largest layout and not for the one in the drawn
         // header, so the tool has to hold the stream to that bound.
         kolsNoiselessDecoder_LC_AAC(&byte, &offset, commonWin, chanInfo(d), d.block<int16_t>(MaxBands),
                                     d.block<int32_t>(1024), d.block<uint8_t>(MaxBands), d.block<int8_t>(60));
     }},
    {"kolsNoiselessDecode_AAC",
     [](Draw& d) {
         auto [byte, offset] = stream(d);
         // The sequence and the band count are drawn apart, so 51 bands can come with eight short
         // windows, for which 15 is the bound.
         const int winSequence = d.integer({2, 3, 4}), maxSfb = d.integer({15, 16, 51, 52});
         const int commonWin = d.integer({0, 1}), scaleFlag = d.integer({0, 1}), objectType = d.integer({1, 16, 17});
         kolsNoiselessDecode_AAC(&byte, &offset, mainHeader(d), d.block<int16_t>(MaxBands), d.block<int32_t>(1024),
                                 d.block<uint8_t>(MaxBands), d.block<int8_t>(60), chanInfo(d), winSequence, maxSfb,
                                 commonWin, scaleFlag, objectType);
     }},
    {"kolsQuantInv_AAC_32s_I",
     [](Draw& d) {
         const Groups g = groups(d);
         // 8191 is the largest magnitude of a quantised AAC line, so 8192 is the first value past
         // it.
         int32_t* const spectrum = d.array<int32_t>(1024, {8191, 8192});
         const int16_t* const scaleFactors = d.array<int16_t>(g.bands, {0, 100, 255});
         kolsQuantInv_AAC_32s_I(spectrum, scaleFactors, g.numWinGroup, g.winGroupLen, g.maxSfb, codeBooks(d, g.bands),
                                g.sfIndex, g.winLen);
     }},
    {"kolsDecodeMsStereo_AAC_32s_I",
     [](Draw& d) {
         const Groups g = groups(d);
         int32_t* const left = d.array<int32_t>(1024);
         int32_t* const right = d.array<int32_t>(1024);
         // Values around 1 and 2 decide whether the flags per band matter, so msUsed is filled in
         // any case.
         const int msMask = d.integer({1, 2});
         const uint8_t* const msUsed = d.array<uint8_t>(sizeof(MsUsed_AAC), {0, 1});
         kolsDecodeMsStereo_AAC_32s_I(left, right, msMask, msUsed, codeBooks(d, g.bands), g.numWinGroup, g.winGroupLen,
                                      g.maxSfb, g.sfIndex, g.winLen);
     }},
    {"kolsDecodeIsStereo_AAC_32s",
     [](Draw& d) {
         const Groups g = groups(d);
         // The left channel is input here and the right one a separate output block, unlike the
         // tool above, which changes both channels in place.
         const int32_t* const left = d.array<int32_t>(1024);
         const int16_t* const positions = d.array<int16_t>(g.bands, {0, 64, 255});
         kolsDecodeIsStereo_AAC_32s(left, d.block<int32_t>(1024), positions, codeBooks(d, g.bands), g.numWinGroup,
                                    g.winGroupLen, g.maxSfb, g.sfIndex, g.winLen);
     }},
    {"kolsDeinterleaveSpectrum_AAC_32s",
     [](Draw& d) {
         const Groups g = groups(d);
         kolsDeinterleaveSpectrum_AAC_32s(d.array<int32_t>(1024), d.block<int32_t>(1024), g.numWinGroup, g.winGroupLen,
                                          g.maxSfb, g.sfIndex, g.winLen);
     }},
    {"kolsDecodePNS_AAC_32s", pns<kolsDecodePNS_AAC_32s>},
    {"kolsDecodeMsPNS_AAC_32s", pns<kolsDecodeMsPNS_AAC_32s>},
    {"kolsMDCTFwd_AAC_32s",
     [](Draw& d) {
         const int sequence = d.integer({2, 3, 4}), shape = d.integer({0, 1}), previous = d.integer({0, 1});
         kolsMDCTFwd_AAC_32s(d.array<int32_t>(2048, {1 << 17, 1 << 20}), d.block<int32_t>(1024), d.block<int>(1),
                             sequence, shape, previous, d.block<int32_t>(2048));
     }},
    {"kolsMDCTFwd_AAC_32s_I",
     [](Draw& d) {
         const int sequence = d.integer({2, 3, 4}), shape = d.integer({0, 1}), previous = d.integer({0, 1});
         // The last argument is drawn around 2048, the length of the block, so a wrong length
         // meets a buffer that does not grow with it.
         kolsMDCTFwd_AAC_32s_I(d.array<int32_t>(2048), sequence, shape, previous, d.integer({2048}));
     }},
    {"kolsMDCTInv_AAC_32s16s",
     [](Draw& d) {
         const int sequence = d.integer({2, 3, 4}), shape = d.integer({0, 1}), previous = d.integer({0, 1});
         const int channelStep = d.integer({1, 2});
         // The output is sized by the clamped step, but the tool gets the raw one. With a step of
         // 2 the last sample lands at 1023 x 2 = 2046, inside the 2048 entries.
         kolsMDCTInv_AAC_32s16s(d.array<int32_t>(1024), d.block<int16_t>(1024 * std::clamp(channelStep, 1, 2)),
                                d.array<int32_t>(1024), sequence, shape, previous, channelStep);
     }},
    {"kolsMDCTInv_AAC_32s_I",
     [](Draw& d) {
         const int sequence = d.integer({2, 3, 4}), shape = d.integer({0, 1}), previous = d.integer({0, 1});
         kolsMDCTInv_AAC_32s_I(d.array<int32_t>(1024), d.array<int32_t>(1024), sequence, shape, previous,
                               d.integer({1024}));
     }},
    {"kolsFDPGetSize_32f",
     [](Draw& d) {
         kolsFDPGetSize_32f(d.integer({1, 1024}), d.block<int>(1));
     }},
    {"kolsFDPInit_32f",
     [](Draw& d) {
         const int len = d.integer({1, 1024});
         int size = 0;
         // A refused length still gets a block of 64 bytes, so that Init is called and has to turn
         // the length down itself.
         if (kolsFDPGetSize_32f(len, &size) != StatusOk) size = 64;
         FDPState_32f* state = nullptr;
         kolsFDPInit_32f(&state, len, d.block<uint8_t>(size, 4));
     }},
    {"kolsFDPInitAlloc_32f",
     [](Draw& d) {
         const int len = d.integer({1, 1024});
         // Longer lengths are left out so that an input cannot ask the tool for a huge allocation.
         if (len > 1 << 16) return;
         FDPState_32f* state = nullptr;
         // The state is freed after a success only; on a refusal there is none to give back.
         if (kolsFDPInitAlloc_32f(&state, len) == StatusOk) kolsFDPFree_32f(state);
     }},
    {"kolsFDPFree_32f", [](Draw& d) { kolsFDPFree_32f(prediction(d).first); }},
    {"kolsFDPReset_32f", [](Draw& d) { kolsFDPReset_32f(prediction(d).first); }},
    {"kolsFDPResetGroup_32f",
     [](Draw& d) {
         const int firstLine = d.integer({29, 30, 1023}), step = d.integer({1, 30});
         kolsFDPResetGroup_32f(firstLine, step, prediction(d).first);
     }},
    {"kolsFDPResetSfb_32f",
     [](Draw& d) {
         const int nBands = d.integer({1, 49});
         // Offsets and flags follow the same band count, with one entry more in the offsets.
         const int32_t* const offsets = bandOffsets(d, nBands);
         kolsFDPResetSfb_32f(offsets, nBands, d.array<uint8_t>(nBands, {0, 1}), prediction(d).first);
     }},
    {"kolsFDPFwd_32f",
     [](Draw& d) {
         // A foreign state comes with 0 lines, so both line buffers are then empty.
         const auto [state, len] = prediction(d);
         kolsFDPFwd_32f(d.array<float>(len), d.block<float>(len), state);
     }},
    {"kolsFDPInv_32f_I",
     [](Draw& d) {
         const auto [state, len] = prediction(d);
         const int nBands = d.integer({1, 49});
         const int32_t* const offsets = bandOffsets(d, nBands);
         kolsFDPInv_32f_I(d.array<float>(len), offsets, nBands, d.array<uint8_t>(nBands, {0, 1}), state);
     }},
    {"kolsDecodeTNS_AAC_32s_I", tns<kolsDecodeTNS_AAC_32s_I>},
    {"kolsEncodeTNS_AAC_32s_I", tns<kolsEncodeTNS_AAC_32s_I>},
    {"kolsLtpUpdate_AAC_32s",
     [](Draw& d) {
         const int sequence = d.integer({2, 3, 4}), shape = d.integer({0, 1}), previous = d.integer({0, 1});
         // The sizes are fixed, 1024 and 3072 values in and a work block of 6144, whatever
         // sequence and shapes are drawn.
         kolsLtpUpdate_AAC_32s(d.array<int32_t>(1024), d.array<int32_t>(3072), sequence, shape, previous,
                               d.block<int32_t>(6144));
     }},
    {"kolsLongTermPredict_AAC_32s",
     [](Draw& d) {
         // This record has a list of its own, with negative values, because the shared AAC limits
         // have none.
         auto* const ltp = d.record<LtpSideInfo_AAC>({0, 1, 256, 2048, 2049, 2816, 2817, -256, -257, 1 << 14});
         const int sequence = d.integer({2, 3, 4});
         kolsLongTermPredict_AAC_32s(d.array<int32_t>(3072), d.block<int32_t>(2048), ltp, sequence);
     }},
    {"kolsLongTermReconstruct_AAC_32s",
     [](Draw& d) {
         const int sequence = d.integer({2, 3, 4}), sfIndex = d.integer({11, 12});
         kolsLongTermReconstruct_AAC_32s(d.array<int32_t>(1024), d.array<int32_t>(1024), d.array<int>(41, {0, 1}),
                                         sequence, sfIndex);
     }},
};

}  // namespace
}  // namespace kolac::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The table is shared by all inputs and the data alone chooses the entry and its arguments, so
    // an input that fails can be replayed.
    kolac::fuzz::callOneOf(kolac::fuzz::table, data, size);
    return 0;
}
