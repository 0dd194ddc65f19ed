// Variable-length coding and the vector quantizer with boundary arguments, exact buffers and states of every
// kind: a decoder handed an encoder's state, or the reverse, must refuse it.
#include "support/states.h"

namespace kolac::fuzz {
namespace {

// The readers' slack: up to the end of the aligned word after the one that holds the next bit, and a word more
// for a start that is not aligned.
constexpr int StreamSlack = 8;

/// Zeros after the drawn bytes, enough for `values` codes of up to 32 bits with their escapes and signs: a call
/// may consume them all, and the readers' slack lies after them.
int64_t slackFor(int values) { return StreamSlack + 12 * int64_t{std::max(values, 1)}; }

// The four arguments that describe a code table to the decoder exports. GetSize and Init must be
// given the same four, or the block would be sized for another table. The struct does not free its
// pointers.
struct Table {
    const VlcCodeEntry* codes;
    int n;
    const int32_t* widths;
    int nStages;
};

Table table(Draw& d) {
    // One side of the flag keeps the count in a small plain range, the other goes for boundary
    // values. Most counts in these rows are drawn this way, so both ordinary runs and refusals
    // come up.
    const int n = d.flag() ? d.between(1, 40) : d.integer({1, 2});
    const int nStages = d.flag() ? d.between(1, 4) : d.integer({1, 32});
    const VlcCodeEntry* const codes = codeTable(d, n);
    // The counts are drawn before the arrays, since codes is built for n entries and widths for
    // nStages.
    return {codes, n, stageWidths(d, nStages), nStages};
}

/// A decoding run over drawn bits: `values` is the room for the results.
template <class State, class Decode>
void decode(Draw& d, Kind kind, int values, Decode call) {
    // This may be a state of another kind, so the call below can be one that has to be refused.
    auto* const pState = state<const State>(d, kind);
    const int bytes = d.between(0, 600);
    // The tail grows with the results asked for: one value gives 8 + 12 = 20 bytes, and 40 values
    // give 8 + 480 = 488.
    uint8_t* const stream = d.stream(bytes, slackFor(values));
    // The call gets the address of this copy and can move it forward.
    uint8_t* position = stream;
    // Bit offsets within a byte run from 0 to 7, so 7 is the last one that fits and 8 the first
    // that does not.
    int offset = d.integer({7, 8});
    // The output has exactly as many elements as the caller of decode asked for, so the length
    // bound into call must be that same number.
    call(&position, &offset, d.block<int16_t>(values), pState);
}

/// A tuple state with its element count, or a foreign one (counted as 0).
std::pair<const VlcDecodeUTupleState*, int> tupleState(Draw& d) {
    // Four of the five values try to build a real state; the remaining one goes straight to the
    // foreign state.
    if (d.between(0, 4) != 0) {
        const Table t = table(d);
        const int nElements = d.flag() ? d.between(1, 4) : d.integer({2, 4, 32});
        const int elementBits = d.flag() ? d.between(1, 8) : d.integer({4, 8, 16, 32});
        int size = 0;
        // Boundary arguments may be refused here or by Init below. Both cases fall through to the
        // foreign state at the end, so a state that failed to initialise is not returned as a real
        // one.
        if (kolsVLCDecodeUTupleGetSize_32s(t.codes, t.n, t.widths, t.nStages, nElements, elementBits, &size) ==
            StatusOk) {
            uint8_t* const memory = d.block<uint8_t>(size, 8);
            if (kolsVLCDecodeUTupleInit_32s(t.codes, t.n, t.widths, t.nStages, nElements, elementBits, memory) ==
                StatusOk) {
                // Init is given the memory itself and no pointer to set, so the start of the block
                // is the state.
                return {reinterpret_cast<const VlcDecodeUTupleState*>(memory), nElements};
            }
        }
    }
    // With a count of 0 the caller makes an output without elements, so the export must look at
    // the kind before it writes.
    return {foreign<const VlcDecodeUTupleState>(d, Kind::VlcTuple), 0};
}

/// Values for the encoders: now and then each from the boundary set, mostly small.
const int16_t* encoderValues(Draw& d, int len) { return d.array<int16_t>(len, {15, 16, 8191, 8192, 8206}); }

/// Room for what `len` values can take at most, 32 + 2 x 31 + 2 bits a pair and a word either side.
uint8_t* encoderStream(Draw& d, int len) { return d.block<uint8_t>(int64_t{std::max(len, 0)} * 12 + 16); }

// Shared by the block encoders. The callable takes the values, their count, the stream position,
// the bit offset and the state; an export with a further argument is wrapped in a lambda.
template <class Encode>
void encode(Draw& d, Encode call) {
    const int len = d.flag() ? d.between(0, 40) : d.integer({1, 2});
    const int16_t* const src = encoderValues(d, len);
    // Room for 40 values is 40 * 12 + 16 = 496 bytes.
    uint8_t* const start = encoderStream(d, len);
    // Starting 4 bytes in leaves a word of the block in front of the position; the 16 spare bytes
    // then still leave 12 behind the values.
    uint8_t* position = start + (d.flag() ? 0 : 4);
    int offset = d.integer({7, 8});
    // The state may be of another kind, in which case the export should refuse it and not write to
    // the stream.
    call(src, len, &position, &offset, state<const VlcEncodeState>(d, Kind::VlcEncode));
}

/// A code book of known sizes. Books carry no kind of their own (their exports have no status for a state of
/// another kind), so they are never swapped for a foreign state.
struct Book {
    const VqCodeBookState_32f* state;
    // Floats in one code vector; the book is made from step * height floats.
    int step;
    // The number of code vectors, so valid indices run from 0 to height - 1.
    int height;
};

// Builds a book and returns the sizes it was really made with. Callers must size their buffers
// from these fields, because drawn sizes can be replaced below.
Book book(Draw& d) {
    int step = d.flag() ? d.between(1, 12) : d.integer({1});
    int height = d.flag() ? d.between(1, 12) : d.integer({1});
    int size = 0;
    // Selections try every pair of candidates: a few thousand code vectors keep a call short.
    if (kolsVQCodeBookGetSize_32f(step, height, &size) != StatusOk || int64_t{step} * height > 1 << 12) {
        // A book of one vector with one element takes the place of refused or large sizes, and its
        // size has to be asked for again.
        step = height = 1;
        kolsVQCodeBookGetSize_32f(step, height, &size);
    }
    VqCodeBookState_32f* state = nullptr;
    const float* const vectors = d.array<float>(int64_t{step} * height);
    // Init sets the pointer and builds the book in the drawn block, so callers do not free it.
    kolsVQCodeBookInit_32f(vectors, &state, step, height, d.block<uint8_t>(size));
    return {state, step, height};
}

/// Division lengths for nDiv divisions: mostly within the step, now and then from the boundary set.
int* lengths(Draw& d, int nDiv, int step) {
    int* const lengths = d.block<int>(nDiv);
    // A length equal to step fills its division exactly, and step + 1 is one too many. For zero or
    // negative nDiv the loop does not run.
    for (int i = 0; i < nDiv; ++i) lengths[i] = d.flag() ? d.between(0, step) : d.integer({step, step + 1});
    return lengths;
}

/// Candidate lists for nDiv divisions of nCand, mostly indices into the book.
int* candidates(Draw& d, int64_t count, int height) {
    int* const list = d.block<int>(count);
    // The last valid index is height - 1, so height is the first one outside the book. For a book
    // of height 1 the plain range is just 0.
    for (int64_t i = 0; i < count; ++i) list[i] = d.flag() ? d.between(0, height - 1) : d.integer({height});
    return list;
}

// Named exports because table is already the function that draws code tables in this namespace.
const Export exports[] = {
    {"kolsVLCDecodeGetSize_32s",
     [](Draw& d) {
         const Table t = table(d);
         kolsVLCDecodeGetSize_32s(t.codes, t.n, t.widths, t.nStages, d.block<int>(1));
     }},
    {"kolsVLCDecodeInit_32s",
     [](Draw& d) {
         const Table t = table(d);
         int size = 0;
         // A refused table still goes to Init, with a 64-byte block in place of the size that
         // GetSize did not give.
         if (kolsVLCDecodeGetSize_32s(t.codes, t.n, t.widths, t.nStages, &size) != StatusOk) size = 64;
         kolsVLCDecodeInit_32s(t.codes, t.n, t.widths, t.nStages, d.block<uint8_t>(size));
     }},
    {"kolsVLCDecodeInitAlloc_32s",
     [](Draw& d) {
         const Table t = table(d);
         VlcDecodeState* state = nullptr;
         kolsVLCDecodeInitAlloc_32s(t.codes, t.n, t.widths, t.nStages, &state);
         // The free is called whatever the status was, so it gets null if the creation failed and
         // left the pointer as it was.
         kolsVLCDecodeFree_32s(state);
     }},
    {"kolsVLCDecodeFree_32s", [](Draw& d) { kolsVLCDecodeFree_32s(state<VlcDecodeState>(d, Kind::VlcDecode)); }},
    {"kolsVLCDecodeOne_1u16s", [](Draw& d) { decode<VlcDecodeState>(d, Kind::VlcDecode, 1, kolsVLCDecodeOne_1u16s); }},
    {"kolsVLCDecodeBlock_1u16s",
     [](Draw& d) {
         const int len = d.flag() ? d.between(0, 40) : d.integer({1});
         // decode passes four arguments, so the lambda adds the length. The same len sets the
         // output room and the count the export is told.
         decode<VlcDecodeState>(d, Kind::VlcDecode, len, [len](uint8_t** b, int* o, int16_t* dst, auto* s) {
             kolsVLCDecodeBlock_1u16s(b, o, dst, len, s);
         });
     }},
    {"kolsVLCDecodeEscBlock_AAC_1u16s",
     [](Draw& d) {
         const int len = d.flag() ? d.between(0, 40) : d.integer({1, 2});
         decode<VlcDecodeState>(d, Kind::VlcDecode, len, [len](uint8_t** b, int* o, int16_t* dst, auto* s) {
             kolsVLCDecodeEscBlock_AAC_1u16s(b, o, dst, len, s);
         });
     }},
    {"kolsVLCDecodeEscBlock_MP3_1u16s",
     [](Draw& d) {
         const int len = d.flag() ? d.between(0, 40) : d.integer({1, 2});
         // Widths near 32 are drawn along with 13, so the export meets both sides of that limit.
         const int linbits = d.integer({13, 31, 32});
         // Both len and linbits are captured by value, as the export takes them in addition to
         // what decode supplies.
         decode<VlcDecodeState>(d, Kind::VlcDecode, len, [=](uint8_t** b, int* o, int16_t* dst, auto* s) {
             kolsVLCDecodeEscBlock_MP3_1u16s(b, o, linbits, dst, len, s);
         });
     }},
    {"kolsVLCDecodeUTupleGetSize_32s",
     [](Draw& d) {
         const Table t = table(d);
         // Element counts and widths come from the boundary sets alone here, without the plain
         // ranges that tupleState uses to get working states.
         const int nElements = d.integer({1, 2, 32}), elementBits = d.integer({1, 16, 32});
         kolsVLCDecodeUTupleGetSize_32s(t.codes, t.n, t.widths, t.nStages, nElements, elementBits, d.block<int>(1));
     }},
    {"kolsVLCDecodeUTupleInit_32s",
     [](Draw& d) {
         const Table t = table(d);
         const int nElements = d.integer({1, 2, 32}), elementBits = d.integer({1, 16, 32});
         int size = 0;
         // As for the plain decoder, a refusal leads to a 64-byte block so that Init is still
         // called with the refused arguments.
         if (kolsVLCDecodeUTupleGetSize_32s(t.codes, t.n, t.widths, t.nStages, nElements, elementBits, &size) !=
             StatusOk) {
             size = 64;
         }
         kolsVLCDecodeUTupleInit_32s(t.codes, t.n, t.widths, t.nStages, nElements, elementBits, d.block<uint8_t>(size));
     }},
    {"kolsVLCDecodeUTupleInitAlloc_32s",
     [](Draw& d) {
         const Table t = table(d);
         const int nElements = d.integer({1, 2, 32}), elementBits = d.integer({1, 16, 32});
         VlcDecodeUTupleState* state = nullptr;
         kolsVLCDecodeUTupleInitAlloc_32s(t.codes, t.n, t.widths, t.nStages, nElements, elementBits, &state);
         // Called on failure too, like the free of the plain decoder above.
         kolsVLCDecodeUTupleFree_32s(state);
     }},
    {"kolsVLCDecodeUTupleFree_32s",
     [](Draw& d) { kolsVLCDecodeUTupleFree_32s(const_cast<VlcDecodeUTupleState*>(tupleState(d).first)); }},
    {"kolsVLCDecodeUTupleOne_1u16s",
     [](Draw& d) {
         // The element count decides the size of the output, as a tuple decode writes one value
         // for each element and takes no length argument.
         const auto [pState, nElements] = tupleState(d);
         uint8_t* const stream = d.stream(d.between(0, 600), slackFor(nElements));
         uint8_t* position = stream;
         int offset = d.integer({7, 8});
         kolsVLCDecodeUTupleOne_1u16s(&position, &offset, d.block<int16_t>(nElements), pState);
     }},
    {"kolsVLCDecodeUTupleBlock_1u16s",
     [](Draw& d) {
         const auto [pState, nElements] = tupleState(d);
         // Besides the plain range, the length is drawn with the tuple size as a boundary value,
         // so that blocks of about one tuple come up.
         const int len = d.flag() ? d.between(0, 40) : d.integer({1, nElements});
         // The tail follows len and not nElements, since len is the number of values this call is
         // asked for.
         uint8_t* const stream = d.stream(d.between(0, 600), slackFor(len));
         uint8_t* position = stream;
         int offset = d.integer({7, 8});
         kolsVLCDecodeUTupleBlock_1u16s(&position, &offset, d.block<int16_t>(len), len, pState);
     }},
    {"kolsVLCDecodeUTupleEscBlock_AAC_1u16s",
     [](Draw& d) {
         const int len = d.flag() ? d.between(0, 40) : d.integer({1, 2});
         // The output room depends on len alone, so decode can be used and the element count of
         // the state is not needed.
         decode<VlcDecodeUTupleState>(d, Kind::VlcTuple, len, [len](uint8_t** b, int* o, int16_t* dst, auto* s) {
             kolsVLCDecodeUTupleEscBlock_AAC_1u16s(b, o, dst, len, s);
         });
     }},
    {"kolsVLCDecodeUTupleEscBlock_MP3_1u16s",
     [](Draw& d) {
         const int len = d.flag() ? d.between(0, 40) : d.integer({1, 2});
         const int linbits = d.integer({13, 31, 32});
         // The argument order differs from that of decode: linbits stands before the destination
         // and len after it.
         decode<VlcDecodeUTupleState>(d, Kind::VlcTuple, len, [=](uint8_t** b, int* o, int16_t* dst, auto* s) {
             kolsVLCDecodeUTupleEscBlock_MP3_1u16s(b, o, linbits, dst, len, s);
         });
     }},
    {"kolsVLCEncodeGetSize_32s",
     [](Draw& d) {
         const int n = d.flag() ? d.between(1, 40) : d.integer({1});
         kolsVLCEncodeGetSize_32s(codeTable(d, n, 32), n, d.block<int>(1));
     }},
    {"kolsVLCEncodeInit_32s",
     [](Draw& d) {
         const int n = d.flag() ? d.between(1, 40) : d.integer({1});
         const VlcCodeEntry* const codes = codeTable(d, n, 32);
         int size = 0;
         // Init is tried with refused codes as well, in a block of 64 bytes.
         if (kolsVLCEncodeGetSize_32s(codes, n, &size) != StatusOk) size = 64;
         kolsVLCEncodeInit_32s(codes, n, d.block<uint8_t>(size));
     }},
    {"kolsVLCEncodeInitAlloc_32s",
     [](Draw& d) {
         const int n = d.flag() ? d.between(1, 40) : d.integer({1});
         VlcEncodeState* state = nullptr;
         // Unlike the decoder rows, the state is freed on success alone.
         if (kolsVLCEncodeInitAlloc_32s(codeTable(d, n, 32), n, &state) == StatusOk) kolsVLCEncodeFree_32s(state);
     }},
    {"kolsVLCEncodeFree_32s", [](Draw& d) { kolsVLCEncodeFree_32s(state<VlcEncodeState>(d, Kind::VlcEncode)); }},
    {"kolsVLCEncodeOne_16s1u",
     [](Draw& d) {
         const auto value = d.value<int16_t>({15, 16, 255, 256});
         // A single value is given the room of two, 2 * 12 + 16 = 40 bytes, because the bound is
         // reckoned for pairs.
         uint8_t* const start = encoderStream(d, 2);
         uint8_t* position = start + (d.flag() ? 0 : 4);
         int offset = d.integer({7, 8});
         kolsVLCEncodeOne_16s1u(value, &position, &offset, state<const VlcEncodeState>(d, Kind::VlcEncode));
     }},
    {"kolsVLCEncodeBlock_16s1u", [](Draw& d) { encode(d, kolsVLCEncodeBlock_16s1u); }},
    {"kolsVLCEncodeEscBlock_AAC_16s1u", [](Draw& d) { encode(d, kolsVLCEncodeEscBlock_AAC_16s1u); }},
    {"kolsVLCEncodeEscBlock_MP3_16s1u",
     [](Draw& d) {
         const int linbits = d.integer({13, 31, 32});
         // The encoder takes linbits between the length and the stream position, so a lambda puts
         // it there.
         encode(d, [linbits](const int16_t* src, int len, uint8_t** b, int* o, const VlcEncodeState* s) {
             kolsVLCEncodeEscBlock_MP3_16s1u(src, len, linbits, b, o, s);
         });
     }},
    {"kolsVLCCountBits_16s32s",
     [](Draw& d) {
         const int len = d.flag() ? d.between(0, 40) : d.integer({1});
         const int16_t* const src = encoderValues(d, len);
         // Counting writes no stream, so the output is a single int32_t in an exact block.
         kolsVLCCountBits_16s32s(src, len, d.block<int32_t>(1), state<const VlcEncodeState>(d, Kind::VlcEncode));
     }},
    {"kolsVLCCountEscBits_AAC_16s32s",
     [](Draw& d) {
         const int len = d.flag() ? d.between(0, 40) : d.integer({1, 2});
         const int16_t* const src = encoderValues(d, len);
         kolsVLCCountEscBits_AAC_16s32s(src, len, d.block<int32_t>(1), state<const VlcEncodeState>(d, Kind::VlcEncode));
     }},
    {"kolsVLCCountEscBits_MP3_16s32s",
     [](Draw& d) {
         const int len = d.flag() ? d.between(0, 40) : d.integer({1, 2}), linbits = d.integer({13, 31, 32});
         const int16_t* const src = encoderValues(d, len);
         // Values and linbits are drawn as for the encoder row, so counting meets the same
         // boundary cases.
         kolsVLCCountEscBits_MP3_16s32s(src, len, linbits, d.block<int32_t>(1),
                                        state<const VlcEncodeState>(d, Kind::VlcEncode));
     }},
    {"kolsVQCodeBookGetSize_32f",
     [](Draw& d) {
         const int step = d.integer({1}), height = d.integer({1});
         kolsVQCodeBookGetSize_32f(step, height, d.block<int>(1));
     }},
    {"kolsVQCodeBookInit_32f",
     [](Draw& d) {
         const int step = d.integer({1}), height = d.integer({1});
         int size = 0;
         // Init gets the same step and height even when they were refused, with 64 bytes for the
         // book.
         if (kolsVQCodeBookGetSize_32f(step, height, &size) != StatusOk) size = 64;
         const float* const vectors = d.array<float>(int64_t{step} * height);
         VqCodeBookState_32f* book = nullptr;
         kolsVQCodeBookInit_32f(vectors, &book, step, height, d.block<uint8_t>(size));
     }},
    {"kolsVQCodeBookInitAlloc_32f",
     [](Draw& d) {
         const int step = d.integer({1}), height = d.integer({1});
         const float* const vectors = d.array<float>(int64_t{step} * height);
         VqCodeBookState_32f* book = nullptr;
         // The book is released after a successful creation; otherwise there is nothing to free.
         if (kolsVQCodeBookInitAlloc_32f(vectors, &book, step, height) == StatusOk) kolsVQCodeBookFree_32f(book);
     }},
    {"kolsVQCodeBookFree_32f",
     [](Draw& d) { kolsVQCodeBookFree_32f(const_cast<VqCodeBookState_32f*>(book(d).state)); }},
    {"kolsVQPreliminarySelect_32f",
     [](Draw& d) {
         const Book b = book(d);
         const int nDiv = d.flag() ? d.between(0, 4) : d.integer({1}), nCand = d.integer({1, b.height});
         // The buffers count a negative nDiv as 0, while the export is still passed the drawn
         // value. With 3 divisions and step 12 there are 36 floats.
         const int64_t floats = int64_t{std::max(nDiv, 0)} * b.step;
         // The candidate lists hold nCand entries for each division: 3 divisions of 4 candidates
         // need 12.
         const int64_t lists = int64_t{std::max(nDiv, 0)} * std::max(nCand, 0);
         kolsVQPreliminarySelect_32f(d.array<float>(floats), d.array<float>(floats), nDiv, lengths(d, nDiv, b.step),
                                     d.block<int>(lists), d.block<int>(lists), nCand, d.array<int>(nDiv, {0, 1}),
                                     b.state);
     }},
    {"kolsVQReconstruction_32f",
     [](Draw& d) {
         const int nStage = d.flag() ? d.between(1, 3) : d.integer({1});
         const int nDiv = d.flag() ? d.between(0, 4) : d.integer({1});
         // The pointer arrays need a size that fits them: nStage 7 becomes 3, and -1 becomes 0.
         const int stages = std::clamp(nStage, 0, 3);
         const auto** const books = d.block<const VqCodeBookState_32f*>(stages);
         const int** const indices = d.block<const int*>(stages);
         const int** const signs = d.block<const int*>(stages);
         int step = 0;
         for (int s = 0; s < stages; ++s) {
             const Book b = book(d);
             books[s] = b.state;
             // The largest step of the books sets the division lengths and the output size, so the
             // output covers whichever book is longest.
             step = std::max(step, b.step);
             // Indices are drawn against the height of this stage's own book, as the books differ
             // in size.
             indices[s] = candidates(d, nDiv, b.height);
             signs[s] = d.array<int>(nDiv, {1});
         }
         // The pointer arrays have stages entries, so a larger nStage would make the export read
         // past them. Zero and negative counts do go on to the call, with empty arrays.
         if (nStage > stages) return;
         kolsVQReconstruction_32f(indices, signs, lengths(d, nDiv, step), nDiv, nStage,
                                  d.block<float>(int64_t{std::max(nDiv, 0)} * step), books);
     }},
    {"kolsVQMainSelect_32f",
     [](Draw& d) {
         const Book b[2] = {book(d), book(d)};
         // The books are drawn separately, so the larger step is used to size the data for both.
         const int step = std::max(b[0].step, b[1].step);
         const int nDiv = d.flag() ? d.between(0, 4) : d.integer({1});
         const int nCand = d.flag() ? d.between(1, 4) : d.integer({1});
         const int nStage = d.integer({1, 2});
         // Every pair of candidates is tried: time grows with nCand squared.
         if (nCand > 1024) return;
         const int64_t floats = int64_t{std::max(nDiv, 0)} * step;
         // Each of the two candidate lists has nCand entries for every division: 4 divisions with
         // 4 candidates make 16.
         const int64_t lists = int64_t{std::max(nDiv, 0)} * std::max(nCand, 0);
         const int* cands[2];
         const int* signs[2];
         int* indices[2];
         int* signOut[2];
         const VqCodeBookState_32f* books[2];
         for (int k = 0; k < 2; ++k) {
             // Each list is drawn for its own book, since an index that fits one may lie outside
             // the other.
             cands[k] = candidates(d, lists, b[k].height);
             signs[k] = d.array<int>(lists, {1});
             // The results have one entry for each division, not one for each candidate as the
             // input lists have.
             indices[k] = d.block<int>(nDiv);
             signOut[k] = d.block<int>(nDiv);
             books[k] = b[k].state;
         }
         // The lengths come before nDiv here, while the preliminary and index selections take nDiv
         // first.
         kolsVQMainSelect_32f(d.array<float>(floats), d.array<float>(floats), lengths(d, nDiv, step), nDiv, nCand,
                              cands, signs, indices, signOut, books, nStage);
     }},
    {"kolsVQIndexSelect_32f",
     [](Draw& d) {
         const Book b[2] = {book(d), book(d)};
         const int step = std::max(b[0].step, b[1].step);
         const int nDiv = d.flag() ? d.between(0, 4) : d.integer({1});
         // No buffer in this row is sized by nCand, because the export takes no candidate lists.
         const int nCand = d.integer({1, 2});
         const int nCodeBook = d.integer({2});
         const int64_t floats = int64_t{std::max(nDiv, 0)} * step;
         const int* polarity[2];
         int* indices[2];
         int* signOut[2];
         const VqCodeBookState_32f* books[2];
         // Fills both slots whatever nCodeBook is, so the pointer arrays are complete for two
         // books.
         for (int k = 0; k < 2; ++k) {
             // The polarity is one value for each division and is drawn separately for the two
             // books.
             polarity[k] = d.array<int>(nDiv, {0, 1});
             indices[k] = d.block<int>(nDiv);
             signOut[k] = d.block<int>(nDiv);
             books[k] = b[k].state;
         }
         kolsVQIndexSelect_32f(d.array<float>(floats), d.array<float>(floats), nDiv, lengths(d, nDiv, step), nCand,
                               polarity, indices, signOut, books, nCodeBook);
     }},
};

}  // namespace
}  // namespace kolac::fuzz

// Each input leads to one call of callOneOf, and 0 is the result libFuzzer expects from a normal
// run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kolac::fuzz::callOneOf(kolac::fuzz::exports, data, size);
    return 0;
}
