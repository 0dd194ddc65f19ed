// Every operation refuses the states of the other kinds with its wrong-state status.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "kolac/vlc.h"
#include "support/buffers.h"
#include "vlc/codes.h"

namespace kolac::test {
namespace {

// The kind says which operations accept a state. The test compares it with their accepted lists
// and never reads it from the state itself.
enum Kind { Plain, Tuples, Encoder, VqBook };

struct Operation {
    std::string name;
    std::vector<Kind> accepted;  // a tuple state is a decoder state with more fields, and has the decoders' tag
    // The escape operations answer StatusWrongState, the others StatusVlcBadInput.
    Status wrongState;
    // Takes an untyped pointer, so that a state of any kind can be passed. The cast to the type
    // that the operation expects happens inside the call.
    std::function<Status(const void*)> call;
};

// A fresh position in zeroed bytes, and room for what a call may read or write.
struct Scratch {
    // The pointer below refers to this object's own stream, so a copy would still point into the
    // original. Each call therefore makes a Scratch of its own.
    uint8_t stream[64] = {};
    uint8_t* byte = stream;
    int offset = 0;
    int16_t values[16] = {};
    int32_t count = 0;
};

std::vector<Operation> operations() {
    // A cast from a void pointer keeps the address and checks nothing, so refusing the state is
    // left entirely to the operation.
    const auto asDecoder = [](const void* s) { return static_cast<const VlcDecodeState*>(s); };
    const auto asTuples = [](const void* s) { return static_cast<const VlcDecodeUTupleState*>(s); };
    const auto asEncoder = [](const void* s) { return static_cast<const VlcEncodeState*>(s); };
    const std::vector<Kind> decoders = {Plain, Tuples};
    // The lambdas capture the casts by value and so stay usable after this function returns.
    return {
        {"DecodeOne", decoders, StatusVlcBadInput,
         [=](const void* s) {
             Scratch x;
             return kolsVLCDecodeOne_1u16s(&x.byte, &x.offset, x.values, asDecoder(s));
         }},
        {"DecodeBlock", decoders, StatusVlcBadInput,
         [=](const void* s) {
             Scratch x;
             return kolsVLCDecodeBlock_1u16s(&x.byte, &x.offset, x.values, 8, asDecoder(s));
         }},
        {"DecodeUTupleOne",
         {Tuples},
         StatusVlcBadInput,
         [=](const void* s) {
             Scratch x;
             return kolsVLCDecodeUTupleOne_1u16s(&x.byte, &x.offset, x.values, asTuples(s));
         }},
        {"DecodeUTupleBlock",
         {Tuples},
         StatusVlcBadInput,
         [=](const void* s) {
             Scratch x;
             return kolsVLCDecodeUTupleBlock_1u16s(&x.byte, &x.offset, x.values, 8, asTuples(s));
         }},
        {"DecodeEscBlock_AAC", decoders, StatusWrongState,
         [=](const void* s) {
             Scratch x;
             return kolsVLCDecodeEscBlock_AAC_1u16s(&x.byte, &x.offset, x.values, 8, asDecoder(s));
         }},
        {"DecodeUTupleEscBlock_AAC",
         {Tuples},
         StatusWrongState,
         [=](const void* s) {
             Scratch x;
             return kolsVLCDecodeUTupleEscBlock_AAC_1u16s(&x.byte, &x.offset, x.values, 8, asTuples(s));
         }},
        {"DecodeEscBlock_MP3", decoders, StatusWrongState,
         [=](const void* s) {
             Scratch x;
             // The 4 is linbits, which the MP3 decoders take before the destination; the MP3
             // encoding and counting calls take it after the length.
             return kolsVLCDecodeEscBlock_MP3_1u16s(&x.byte, &x.offset, 4, x.values, 8, asDecoder(s));
         }},
        {"DecodeUTupleEscBlock_MP3",
         {Tuples},
         StatusWrongState,
         [=](const void* s) {
             Scratch x;
             return kolsVLCDecodeUTupleEscBlock_MP3_1u16s(&x.byte, &x.offset, 4, x.values, 8, asTuples(s));
         }},
        {"EncodeOne",
         {Encoder},
         StatusVlcBadInput,
         [=](const void* s) {
             Scratch x;
             return kolsVLCEncodeOne_16s1u(0, &x.byte, &x.offset, asEncoder(s));
         }},
        {"EncodeBlock",
         {Encoder},
         StatusVlcBadInput,
         [=](const void* s) {
             Scratch x;
             // Two zeros are coded, or the single pair (0, 0) in the escape calls below.
             return kolsVLCEncodeBlock_16s1u(x.values, 2, &x.byte, &x.offset, asEncoder(s));
         }},
        {"CountBits",
         {Encoder},
         StatusVlcBadInput,
         [=](const void* s) {
             Scratch x;
             return kolsVLCCountBits_16s32s(x.values, 2, &x.count, asEncoder(s));
         }},
        {"EncodeEscBlock_AAC",
         {Encoder},
         StatusWrongState,
         [=](const void* s) {
             Scratch x;
             return kolsVLCEncodeEscBlock_AAC_16s1u(x.values, 2, &x.byte, &x.offset, asEncoder(s));
         }},
        {"CountEscBits_AAC",
         {Encoder},
         StatusWrongState,
         [=](const void* s) {
             Scratch x;
             return kolsVLCCountEscBits_AAC_16s32s(x.values, 2, &x.count, asEncoder(s));
         }},
        {"EncodeEscBlock_MP3",
         {Encoder},
         StatusWrongState,
         [=](const void* s) {
             Scratch x;
             return kolsVLCEncodeEscBlock_MP3_16s1u(x.values, 2, 4, &x.byte, &x.offset, asEncoder(s));
         }},
        {"CountEscBits_MP3",
         {Encoder},
         StatusWrongState,
         [=](const void* s) {
             Scratch x;
             return kolsVLCCountEscBits_MP3_16s32s(x.values, 2, 4, &x.count, asEncoder(s));
         }},
    };
}

TEST(VlcStates, EachOperationRefusesTheOtherKinds) {
    // Values that are the decoders' tag, and lengths and code bits that make a walk through them go astray.
    const Codes tagValues = {{0x434D4160, -1, 1}, {0x434D4161, 0x7FFFFFFF, 32}};
    // The codes are 0, 10 and 11, for the values 0, 1 and -1. No code begins another, and two
    // stages of one bit reach the longest.
    const Codes small = {{0, 0, 1}, {1, 2, 2}, {-1, 3, 2}};
    const int32_t widths[] = {1, 1};
    EncodeState taggedEncoder;
    EncodeState encoder;
    DecodeState decoder;
    TupleState tuples;
    // An ordinary encoder as far as its kind goes, but its values equal the decoders' tag. A
    // decoder that found the tag by looking at the wrong place in the state would accept it.
    ASSERT_EQ(kolsVLCEncodeInitAlloc_32s(tagValues.data(), 2, &taggedEncoder), StatusOk);
    ASSERT_EQ(kolsVLCEncodeInitAlloc_32s(small.data(), 3, &encoder), StatusOk);
    ASSERT_EQ(kolsVLCDecodeInitAlloc_32s(small.data(), 3, widths, 2, &decoder), StatusOk);
    ASSERT_EQ(kolsVLCDecodeUTupleInitAlloc_32s(small.data(), 3, widths, 2, 2, 4, &tuples), StatusOk);

    // A code book's first word is its height, which its size keeps far below any tag.
    const std::vector<float> vectors(16, 1.0f);
    const ExactBuffer<> bookMemory(4096);
    VqCodeBookState_32f* book = nullptr;
    // Sixteen floats make four vectors of four, so the height in the first word is 4. The memory
    // is the test's own and must last as long as the book is used.
    ASSERT_EQ(kolsVQCodeBookInit_32f(vectors.data(), &book, 4, 4, bookMemory.data()), StatusOk);

    // The states are held as untyped pointers, so one list can hold all kinds and be passed to
    // every operation.
    const struct {
        const char* name;
        Kind kind;
        const void* state;
    } states[] = {
        {"decoder", Plain, decoder.get()},   {"tuple decoder", Tuples, tuples.get()},
        {"encoder", Encoder, encoder.get()}, {"encoder of the decoders' tag", Encoder, taggedEncoder.get()},
        {"vector code book", VqBook, book},
    };
    // Of the 75 combinations of 15 operations and five states, 49 are refusals. The tuple
    // operations must also turn away the plain decoder, although it carries the same tag as a
    // tuple state, so the tag alone cannot decide there.
    for (const Operation& operation : operations()) {
        for (const auto& [name, kind, state] : states) {
            // An accepted state would really be run on the scratch data, and its status says
            // nothing about refusal.
            if (std::ranges::find(operation.accepted, kind) != operation.accepted.end()) continue;
            // EXPECT lets the loops go on, so one run lists every combination that was not
            // refused.
            EXPECT_EQ(operation.call(state), operation.wrongState) << operation.name << " given a " << name;
        }
    }
}

}  // namespace
}  // namespace kolac::test
