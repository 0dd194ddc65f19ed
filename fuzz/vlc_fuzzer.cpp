// Variable-length coding from arbitrary code tables and streams, and the vector quantizer on arbitrary books.
#include <algorithm>
#include <climits>

#include "kolac/vlc.h"
#include "support/input.h"

namespace kolac::fuzz {
namespace {

// Zeros after the data: enough for every call below to run off the end of its stream without leaving the buffer.
constexpr size_t StreamSlack = 64 * 100;

// States above this are left alone, to stay in the fuzzer's memory.
constexpr int LargestState = 1 << 22;

// Builds a table with no regard for consistency: code words may clash, repeat or have bits above
// their length. Callers therefore have to check the status of each size and init call before they
// use a state.
std::vector<VlcCodeEntry> codeTable(Input& input, int longest) {
    // There is at least one entry because decoders takes codes.front() and encoders draws an index
    // from 0 to n - 1.
    std::vector<VlcCodeEntry> codes(static_cast<size_t>(input.between(1, 40)));
    for (VlcCodeEntry& code : codes) {
        code = {.value = input.usually(-300, 300), .code = input.any<int32_t>(), .length = input.usually(1, longest)};
    }
    return codes;
}

// The list may be empty, and nothing makes the widths add up to the longest code: 3 and 9 cover 12
// bits while the table may hold a 20-bit code.
std::vector<int32_t> stageWidths(Input& input) {
    std::vector<int32_t> widths(static_cast<size_t>(input.between(0, 5)));
    for (int32_t& width : widths) width = input.usually(1, 9);
    return widths;
}

// All eight decoders over one table, as a plain state and as a tuple state.
void decoders(Input& input) {
    const auto codes = codeTable(input, 20);
    const auto widths = stageWidths(input);
    const int n = static_cast<int>(codes.size()), nStages = static_cast<int>(widths.size());
    const int nElements = input.between(0, 4), elementBits = input.between(0, 8);
    // An empty vector's data() may be null. A valid address with a count of 0 exercises the
    // missing stages instead of the null-pointer check.
    const int32_t* const stages = widths.empty() ? &codes.front().length : widths.data();
    int plainSize = 0, tupleSize = 0;
    // The size is looked at only after StatusOk, and a state above 4194304 bytes is skipped.
    const bool plain =
        kolsVLCDecodeGetSize_32s(codes.data(), n, stages, nStages, &plainSize) == StatusOk && plainSize <= LargestState;
    const bool tuple = kolsVLCDecodeUTupleGetSize_32s(codes.data(), n, stages, nStages, nElements, elementBits,
                                                      &tupleSize) == StatusOk &&
                       tupleSize <= LargestState;
    // A table that was refused gets a single byte, so that there is still a block to take the
    // address of; no decoder reads it, because the built flags below guard each use.
    const Memory plainMemory = input.memory(plain ? static_cast<size_t>(plainSize) : 1);
    const Memory tupleMemory = input.memory(tuple ? static_cast<size_t>(tupleSize) : 1);
    // The short circuit matters: without it, init would write a state into the one-byte block.
    const bool plainBuilt =
        plain && kolsVLCDecodeInit_32s(codes.data(), n, stages, nStages, plainMemory.data()) == StatusOk;
    const bool tupleBuilt = tuple && kolsVLCDecodeUTupleInit_32s(codes.data(), n, stages, nStages, nElements,
                                                                 elementBits, tupleMemory.data()) == StatusOk;
    const int len = input.between(0, 40), linbits = input.usually(0, 13), offset = input.usually(0, 7);
    const auto bytes = input.rest(StreamSlack);
    const Memory stream = input.memory(bytes.size());
    std::copy(bytes.begin(), bytes.end(), stream.data());
    // One element exists even for len 0, since the single-value decoder gets this buffer whatever
    // len is.
    std::vector<int16_t> values(static_cast<size_t>(std::max(len, 1)));
    const auto* const plainState = reinterpret_cast<const VlcDecodeState*>(plainMemory.data());
    const auto* const tupleState = reinterpret_cast<const VlcDecodeUTupleState*>(tupleMemory.data());

    // Runs one decoder from the start of the stream, with its own byte pointer and bit position,
    // so no call depends on the one before. Success must leave a normalized position inside the
    // buffer: from bit 6, reading 5 bits gives the next byte and bit 3. Failure must leave both
    // values as they were.
    const auto run = [&](auto decode) {
        uint8_t* byte = stream.data();
        int position = offset;
        if (decode(&byte, &position) == StatusOk) {
            require(byte >= stream.data() && byte < stream.data() + bytes.size() && position >= 0 && position < 8,
                    "a decoder moves forward within its stream");
        } else {
            require(byte == stream.data() && position == offset, "a failed decoder leaves the position");
        }
    };
    if (plainBuilt) {
        run([&](uint8_t** b, int* o) { return kolsVLCDecodeOne_1u16s(b, o, values.data(), plainState); });
        run([&](uint8_t** b, int* o) { return kolsVLCDecodeBlock_1u16s(b, o, values.data(), len, plainState); });
        run([&](uint8_t** b, int* o) { return kolsVLCDecodeEscBlock_AAC_1u16s(b, o, values.data(), len, plainState); });
        run([&](uint8_t** b, int* o) {
            return kolsVLCDecodeEscBlock_MP3_1u16s(b, o, linbits, values.data(), len, plainState);
        });
    }
    if (tupleBuilt) {
        // Sized to exactly one tuple. The block calls below use values instead, whose len need not
        // be a multiple of nElements, for example 7 values with tuples of 4.
        std::vector<int16_t> oneTuple(static_cast<size_t>(nElements));
        run([&](uint8_t** b, int* o) { return kolsVLCDecodeUTupleOne_1u16s(b, o, oneTuple.data(), tupleState); });
        run([&](uint8_t** b, int* o) { return kolsVLCDecodeUTupleBlock_1u16s(b, o, values.data(), len, tupleState); });
        run([&](uint8_t** b, int* o) {
            return kolsVLCDecodeUTupleEscBlock_AAC_1u16s(b, o, values.data(), len, tupleState);
        });
        run([&](uint8_t** b, int* o) {
            return kolsVLCDecodeUTupleEscBlock_MP3_1u16s(b, o, linbits, values.data(), len, tupleState);
        });
    }
}

// The encoders write exactly the bits that their counters count.
void encoders(Input& input) {
    const auto codes = codeTable(input, 32);
    const int n = static_cast<int>(codes.size());
    int size = 0;
    // A table that cannot be sized or built ends the run here, as there is no state to count or
    // write with.
    if (kolsVLCEncodeGetSize_32s(codes.data(), n, &size) != StatusOk || size > LargestState) return;
    const Memory memory = input.memory(static_cast<size_t>(size));
    if (kolsVLCEncodeInit_32s(codes.data(), n, memory.data()) != StatusOk) return;
    const auto* const state = reinterpret_cast<const VlcEncodeState*>(memory.data());
    const int len = input.between(1, 40), linbits = input.between(0, 14), offset = input.between(0, 7);
    std::vector<int16_t> values(static_cast<size_t>(len));
    for (int16_t& value : values) {
        // Mixes values taken from the table, which have an entry, with small ones that may have
        // none, so both countable and uncountable blocks occur. The small range also passes 15,
        // the limit that fits uses below.
        value = static_cast<int16_t>(input.flag() ? codes[static_cast<size_t>(input.between(0, n - 1))].value
                                                  : input.usually(-20, 20));
    }

    // Runs an encoder and holds it against its counter's result. The encoder runs even when
    // counting failed, but then its status and position are not judged.
    const auto check = [&](Status counted, int32_t bits, auto encode) {
        // Exactly the promised bytes for what can be counted; what cannot may still be written up to its fault.
        const size_t nBytes =
            counted == StatusOk ? static_cast<size_t>(offset + bits) / 8 + 8 : 12 * values.size() + 16;
        // With offset 5 and 30 bits the buffer has 35 / 8 + 8 = 12 bytes, of which the code
        // touches the first 5. After a failed count, 40 values get 496 bytes.
        const Memory stream = input.memory(nBytes);
        uint8_t* byte = stream.data();
        int position = offset;
        const Status status = encode(&byte, &position);
        if (counted != StatusOk) return;
        require(status == StatusOk, "what can be counted can be written");
        // For offset 5 and 30 bits the encoder has to end at byte 4, bit 3, as 8 * 4 + 3 = 35.
        require(8 * (byte - stream.data()) + position == offset + int64_t{bits}, "the count is the bits written");
    };
    // The three counters share this variable, so each check has to follow its own count. A value
    // left over from a failed count does no harm, as check reads bits only for StatusOk.
    int32_t bits = 0;
    Status counted = kolsVLCCountBits_16s32s(values.data(), len, &bits, state);
    check(counted, bits,
          [&](uint8_t** b, int* o) { return kolsVLCEncodeBlock_16s1u(values.data(), len, b, o, state); });
    counted = kolsVLCCountEscBits_AAC_16s32s(values.data(), len, &bits, state);
    check(counted, bits,
          [&](uint8_t** b, int* o) { return kolsVLCEncodeEscBlock_AAC_16s1u(values.data(), len, b, o, state); });
    counted = kolsVLCCountEscBits_MP3_16s32s(values.data(), len, linbits, &bits, state);
    // The counter does not see an escape that is too large for linbits; the encoder refuses it.
    const bool fits =
        std::all_of(values.begin(), values.end(), [=](int v) { return std::abs(v) - 15 < (1 << linbits); });
    // With linbits 4 the largest magnitude that fits is 30, since 30 - 15 is below 16. A block
    // that does not fit is passed on as a failed count, which selects the larger buffer and skips
    // the comparison.
    check(fits ? counted : StatusVlcBadInput, bits, [&](uint8_t** b, int* o) {
        return kolsVLCEncodeEscBlock_MP3_16s1u(values.data(), len, linbits, b, o, state);
    });
}

// The selections choose code vectors of their books.
void quantizer(Input& input) {
    const int step = input.between(1, 12), heights[2] = {input.between(1, 12), input.between(1, 12)};
    const VqCodeBookState_32f* books[2] = {};
    // Owns the storage of both books and must outlive every call that uses them. Adding the second
    // entry may relocate the first, so the book pointers rely on a block keeping its address when
    // its Memory moves.
    std::vector<Memory> memories;
    for (int b = 0; b < 2; ++b) {
        int size = 0;
        kolsVQCodeBookGetSize_32f(step, heights[b], &size);
        memories.push_back(input.memory(static_cast<size_t>(size)));
        VqCodeBookState_32f* book = nullptr;
        kolsVQCodeBookInit_32f(input.array<float>(static_cast<size_t>(step * heights[b])).data(), &book, step,
                               heights[b], memories.back().data());
        books[b] = book;
    }
    // Both ranges include values that a selection may refuse, and nCand can exceed a book's height
    // of at most 12.
    const int nDiv = input.between(0, 4), nCand = input.between(-1, 14);
    std::vector<int> lengths(static_cast<size_t>(std::max(nDiv, 1)));
    for (int& length : lengths) length = input.usually(0, step);
    const auto src = input.array<float>(static_cast<size_t>(4 * step));
    const auto weights = input.array<float>(static_cast<size_t>(4 * step));
    const auto polarity = input.array<int>(4);
    // Room for nCand candidates per division, at most 4 * 14 = 56. The clamp comes before the
    // multiplication because -1 converted to size_t would become a huge size.
    const size_t lists = static_cast<size_t>(std::max(nDiv, 1)) * static_cast<size_t>(std::max(nCand, 1));
    std::vector<int> candIndex[2] = {std::vector<int>(lists), std::vector<int>(lists)};
    std::vector<int> candSign[2] = {std::vector<int>(lists), std::vector<int>(lists)};
    for (int b = 0; b < 2; ++b) {
        // The main selection reads the candidate lists of both books, so a refusal for either one
        // ends the run before unfilled lists are used.
        if (kolsVQPreliminarySelect_32f(src.data(), weights.data(), nDiv, lengths.data(), candIndex[b].data(),
                                        candSign[b].data(), nCand, polarity.data(), books[b]) != StatusOk) {
            return;
        }
    }
    // Four slots cover the largest nDiv. Starting at -1, which is no valid index, makes chosen()
    // fail if the main selection reports success but leaves a slot unwritten.
    std::vector<int> index[2] = {std::vector<int>(4, -1), std::vector<int>(4, -1)};
    std::vector<int> sign[2] = {std::vector<int>(4), std::vector<int>(4)};
    const int* const cands[] = {candIndex[0].data(), candIndex[1].data()};
    const int* const signs[] = {candSign[0].data(), candSign[1].data()};
    const int* const polarities[] = {polarity.data(), polarity.data()};
    int* const indices[] = {index[0].data(), index[1].data()};
    int* const signOut[] = {sign[0].data(), sign[1].data()};
    const auto chosen = [&] {
        for (int b = 0; b < 2; ++b) {
            for (int d = 0; d < nDiv; ++d)
                require(index[b][d] >= 0 && index[b][d] < heights[b], "a code vector of the book");
        }
    };
    if (kolsVQMainSelect_32f(src.data(), weights.data(), lengths.data(), nDiv, nCand, cands, signs, indices, signOut,
                             books, input.usually(1, 3)) == StatusOk) {
        chosen();
    }
    // Writes to the same index and sign arrays as the main selection and runs whether or not that
    // one succeeded.
    if (kolsVQIndexSelect_32f(src.data(), weights.data(), nDiv, lengths.data(), nCand, polarities, indices, signOut,
                              books, 2) == StatusOk) {
        chosen();
        std::vector<float> dst(static_cast<size_t>(4 * step));
        const int* const indexList[] = {index[0].data(), index[1].data()};
        const int* const factors[] = {sign[0].data(), sign[1].data()};
        // Reconstruction looks up code vectors by index, so it runs only after chosen() has
        // confirmed that each index lies within its book. The signs just selected serve as the
        // factors, and dst has room for four divisions of full step length.
        kolsVQReconstruction_32f(indexList, factors, lengths.data(), nDiv, 2, dst.data(), books);
    }
}

}  // namespace
}  // namespace kolac::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kolac::fuzz;
    Input(data, size).runOneOf(decoders, encoders, quantizer);
    return 0;
}
