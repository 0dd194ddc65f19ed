// States of every kind, built with drawn arguments in exact caller blocks. An export that takes a state of one
// kind is now and then handed a state of another kind, or a block that was never built: it must tell them
// apart by their contents alone.
#pragma once

#include <algorithm>
#include <array>

#include "kolac/kolac.h"
#include "support/arguments.h"

namespace kolac::fuzz {

enum class Kind {
    VlcDecode,
    VlcTuple,
    VlcEncode,
    VqBook,
    MdctForward,
    MdctInverse,
    MdctForward16s,
    DtsSynthesis,
    BlockFir,
    Prediction,
    SbrAnalysisHQ,
    SbrAnalysisLP,
    SbrSynthesisHQ,
    SbrSynthesisLP,
    SbrDownHQ,
    SbrDownLP,
    SbrFloatAnalysisComplex,
    SbrFloatAnalysisSplit,
    SbrFloatAnalysisReal,
    SbrFloatSynthesisComplex,
    SbrFloatSynthesisSplit,
    SbrFloatSynthesisReal,
    SbrFloatDownComplex,
    SbrFloatDownSplit,
    SbrFloatDownReal,
    SbrEncoderAnalysis,
    PqmfAnalysis,
    PqmfSynthesis,
    Count
};

/// A code table of exactly `count` entries (none for a negative count). Mostly a complete prefix code with
/// drawn values, so that decoders can be built from it; otherwise drawn fields throughout.
inline VlcCodeEntry* codeTable(Draw& d, int count, int longest = 16) {
    auto* const codes = d.block<VlcCodeEntry>(count);
    if (count <= 0) return codes;
    if (d.between(0, 3) == 0) {
        for (int i = 0; i < count; ++i) {
            codes[i] = {.value = d.integer({255, 256, 8191}), .code = d.any<int32_t>(), .length = d.integer({32, 33})};
        }
        return codes;
    }
    // Canonical codes from sorted lengths; once the code space is spent the rest repeat the last code.
    std::vector<int> lengths(static_cast<size_t>(count));
    for (int& length : lengths) length = d.between(1, longest);
    std::sort(lengths.begin(), lengths.end());
    uint64_t code = 0;
    for (int i = 0; i < count; ++i) {
        const int length = lengths[static_cast<size_t>(i)];
        if (i > 0) code = (code + 1) << (length - lengths[static_cast<size_t>(i) - 1]);
        if (code >> length != 0) code = (uint64_t{1} << length) - 1;
        const int value = d.flag() ? d.between(-300, 300) : d.integer({255, 256, 4096, 8191});
        codes[i] = {.value = value, .code = static_cast<int32_t>(code), .length = length};
    }
    return codes;
}

/// Stage widths for `nStages`: only as many as can be read before the widths reach 32 bits are given, each
/// in its own exact block.
inline int32_t* stageWidths(Draw& d, int nStages) { return d.array<int32_t>(std::min(nStages, 32), {1, 8, 16, 32}); }

namespace detail {

// Blocks for states keep to 8 bytes, the alignment of the handles that the library gives out: a caller cannot
// pass a handle of one kind to another kind's export at an address that the first could not have had.
inline uint8_t* stateBlock(Draw& d, int64_t size) { return d.block<uint8_t>(size, 8); }

inline uint8_t* memoryFor(Draw& d, Status status, int size) {
    if (status != StatusOk || size < 0) return nullptr;
    return stateBlock(d, size);
}

inline void* vlcDecode(Draw& d, bool tuple) {
    const int n = d.flag() ? d.between(1, 40) : d.integer({1, 2});
    const int nStages = d.flag() ? d.between(1, 4) : d.integer({1, 32});
    const VlcCodeEntry* const codes = codeTable(d, n);
    const int32_t* const widths = stageWidths(d, nStages);
    int size = 0;
    if (!tuple) {
        uint8_t* const memory = memoryFor(d, kolsVLCDecodeGetSize_32s(codes, n, widths, nStages, &size), size);
        if (memory == nullptr || kolsVLCDecodeInit_32s(codes, n, widths, nStages, memory) != StatusOk) return nullptr;
        return memory;
    }
    const int nElements = d.flag() ? d.between(1, 4) : d.integer({2, 4, 32});
    const int elementBits = d.flag() ? d.between(1, 8) : d.integer({4, 8, 16, 32});
    uint8_t* const memory =
        memoryFor(d, kolsVLCDecodeUTupleGetSize_32s(codes, n, widths, nStages, nElements, elementBits, &size), size);
    if (memory == nullptr ||
        kolsVLCDecodeUTupleInit_32s(codes, n, widths, nStages, nElements, elementBits, memory) != StatusOk) {
        return nullptr;
    }
    return memory;
}

inline void* vlcEncode(Draw& d) {
    const int n = d.flag() ? d.between(1, 40) : d.integer({1, 2});
    const VlcCodeEntry* const codes = codeTable(d, n, 32);
    int size = 0;
    uint8_t* const memory = memoryFor(d, kolsVLCEncodeGetSize_32s(codes, n, &size), size);
    if (memory == nullptr || kolsVLCEncodeInit_32s(codes, n, memory) != StatusOk) return nullptr;
    return memory;
}

inline void* vqBook(Draw& d) {
    const int step = d.flag() ? d.between(1, 12) : d.integer({1});
    const int height = d.flag() ? d.between(1, 12) : d.integer({1});
    int size = 0;
    uint8_t* const memory = memoryFor(d, kolsVQCodeBookGetSize_32f(step, height, &size), size);
    if (memory == nullptr) return nullptr;
    VqCodeBookState_32f* book = nullptr;
    const float* const vectors = d.array<float>(int64_t{step} * height);
    return kolsVQCodeBookInit_32f(vectors, &book, step, height, memory) == StatusOk ? book : nullptr;
}

/// A transform length: mostly one that GetSize takes, else from the boundary set.
inline int mdctLength(Draw& d) {
    constexpr std::array lengths{12, 36, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384};
    return d.between(0, 3) != 0 ? lengths[static_cast<size_t>(d.between(0, lengths.size() - 1))]
                                : d.integer({12, 36, 32, 1 << 28});
}

template <class State, auto GetSize, auto Init>
void* mdct(Draw& d) {
    const int len = mdctLength(d);
    int spec = 0, init = 0, work = 0;
    if (GetSize(len, &spec, &init, &work) != StatusOk) return nullptr;
    State* state = nullptr;
    if (Init(&state, len, stateBlock(d, spec), stateBlock(d, init)) != StatusOk) return nullptr;
    return state;
}

template <auto GetSize, auto Init>
void* fixedBank(Draw& d) {
    int size = 0;
    GetSize(&size);
    uint8_t* const memory = stateBlock(d, size);
    return Init(memory) == StatusOk ? memory : nullptr;
}

template <auto GetSize, auto Init>
void* floatBank(Draw& d) {
    int size = 0, init = 0, work = 0;
    GetSize(&size, &init, &work);
    QmfFloatState_SBR_32f* state = nullptr;
    return Init(&state, stateBlock(d, size), stateBlock(d, init)) == StatusOk ? state : nullptr;
}

template <class State, auto GetSize, auto Init>
void* pqmf(Draw& d) {
    int size = 0;
    GetSize(&size);
    State* state = nullptr;
    return Init(&state, stateBlock(d, size)) == StatusOk ? state : nullptr;
}

inline void* build(Draw& d, Kind kind) {
    switch (kind) {
        case Kind::VlcDecode: return vlcDecode(d, false);
        case Kind::VlcTuple: return vlcDecode(d, true);
        case Kind::VlcEncode: return vlcEncode(d);
        case Kind::VqBook: return vqBook(d);
        case Kind::MdctForward: return mdct<MdctForwardState_32f, kolsMDCTFwdGetSize_32f, kolsMDCTFwdInit_32f>(d);
        case Kind::MdctInverse: return mdct<MdctInverseState_32f, kolsMDCTInvGetSize_32f, kolsMDCTInvInit_32f>(d);
        case Kind::MdctForward16s: return mdct<MdctForwardState_16s, kolsMDCTFwdGetSize_16s, kolsMDCTFwdInit_16s>(d);
        case Kind::DtsSynthesis: {
            int size = 0;
            kolsSynthesisFilterGetSize_DTS_32f(&size);
            uint8_t* const memory = stateBlock(d, size);
            return kolsSynthesisFilterInit_DTS_32f(memory) == StatusOk ? memory : nullptr;
        }
        case Kind::BlockFir: {
            FIRBlockState_32f* state = nullptr;
            const int order = d.flag() ? d.between(1, 40) : d.integer({32767});
            const int blockLen = d.flag() ? d.between(1, 40) : d.integer({32764});
            if (int64_t{order} * blockLen > 1 << 16) return nullptr;
            if (kolsFIRBlockInitAlloc_32f(&state, order, blockLen) != StatusOk) return nullptr;
            d.atEnd([state] { kolsFIRBlockFree_32f(state); });
            return state;
        }
        case Kind::Prediction: {
            const int len = d.flag() ? d.between(1, 1024) : d.integer({1024});
            int size = 0;
            uint8_t* const memory = memoryFor(d, kolsFDPGetSize_32f(len, &size), size);
            FDPState_32f* state = nullptr;
            return memory != nullptr && kolsFDPInit_32f(&state, len, memory) == StatusOk ? state : nullptr;
        }
        case Kind::SbrAnalysisHQ:
            return fixedBank<kolsAnalysisFilterGetSize_SBRHQ_32s32sc, kolsAnalysisFilterInit_SBRHQ_32s32sc>(d);
        case Kind::SbrAnalysisLP:
            return fixedBank<kolsAnalysisFilterGetSize_SBRLP_32s, kolsAnalysisFilterInit_SBRLP_32s>(d);
        case Kind::SbrSynthesisHQ:
            return fixedBank<kolsSynthesisFilterGetSize_SBRHQ_32sc32s, kolsSynthesisFilterInit_SBRHQ_32sc32s>(d);
        case Kind::SbrSynthesisLP:
            return fixedBank<kolsSynthesisFilterGetSize_SBRLP_32s, kolsSynthesisFilterInit_SBRLP_32s>(d);
        case Kind::SbrDownHQ:
            return fixedBank<kolsSynthesisDownFilterGetSize_SBRHQ_32sc32s, kolsSynthesisDownFilterInit_SBRHQ_32sc32s>(
                d);
        case Kind::SbrDownLP:
            return fixedBank<kolsSynthesisDownFilterGetSize_SBRLP_32s, kolsSynthesisDownFilterInit_SBRLP_32s>(d);
        case Kind::SbrFloatAnalysisComplex:
            return floatBank<kolsAnalysisFilterGetSize_SBR_RToC_32f32fc, kolsAnalysisFilterInit_SBR_RToC_32f32fc>(d);
        case Kind::SbrFloatAnalysisSplit:
            return floatBank<kolsAnalysisFilterGetSize_SBR_RToC_32f, kolsAnalysisFilterInit_SBR_RToC_32f>(d);
        case Kind::SbrFloatAnalysisReal:
            return floatBank<kolsAnalysisFilterGetSize_SBR_RToR_32f, kolsAnalysisFilterInit_SBR_RToR_32f>(d);
        case Kind::SbrFloatSynthesisComplex:
            return floatBank<kolsSynthesisFilterGetSize_SBR_CToR_32fc32f, kolsSynthesisFilterInit_SBR_CToR_32fc32f>(d);
        case Kind::SbrFloatSynthesisSplit:
            return floatBank<kolsSynthesisFilterGetSize_SBR_CToR_32f, kolsSynthesisFilterInit_SBR_CToR_32f>(d);
        case Kind::SbrFloatSynthesisReal:
            return floatBank<kolsSynthesisFilterGetSize_SBR_RToR_32f, kolsSynthesisFilterInit_SBR_RToR_32f>(d);
        case Kind::SbrFloatDownComplex:
            return floatBank<kolsSynthesisDownFilterGetSize_SBR_CToR_32fc32f,
                             kolsSynthesisDownFilterInit_SBR_CToR_32fc32f>(d);
        case Kind::SbrFloatDownSplit:
            return floatBank<kolsSynthesisDownFilterGetSize_SBR_CToR_32f, kolsSynthesisDownFilterInit_SBR_CToR_32f>(d);
        case Kind::SbrFloatDownReal:
            return floatBank<kolsSynthesisDownFilterGetSize_SBR_RToR_32f, kolsSynthesisDownFilterInit_SBR_RToR_32f>(d);
        case Kind::SbrEncoderAnalysis: {
            int size = 0, init = 0;
            kolsAnalysisFilterEncGetSize_SBR_32f(&size, &init);
            uint8_t* const memory = stateBlock(d, size);
            return kolsAnalysisFilterEncInit_SBR_32f(memory, stateBlock(d, init)) == StatusOk ? memory : nullptr;
        }
        case Kind::PqmfAnalysis:
            return pqmf<AnalysisFilterState_PQMF_MP3_32f, kolsAnalysisFilterGetSize_PQMF_MP3_32f,
                        kolsAnalysisFilterInit_PQMF_MP3_32f>(d);
        case Kind::PqmfSynthesis:
            return pqmf<SynthesisFilterState_PQMF_MP3_32f, kolsSynthesisFilterGetSize_PQMF_MP3_32f,
                        kolsSynthesisFilterInit_PQMF_MP3_32f>(d);
        case Kind::Count: break;
    }
    return nullptr;
}

/// A block that never held a state. It is at least as long as the smallest state of any kind, 128 bytes: a
/// caller's block for a state is never shorter, and a check may read a header past the block's first boundary.
inline void* junk(Draw& d) {
    const int size = d.between(128, 6000);
    uint8_t* const bytes = stateBlock(d, size);
    // One byte throughout: drawn bytes could forge a kind's tag, which no check can tell from a real one.
    constexpr std::array fills{0x00, 0xA5, 0xFF};
    std::memset(bytes, fills[static_cast<size_t>(d.between(0, fills.size() - 1))], static_cast<size_t>(size));
    return bytes;
}

}  // namespace detail

/// A state of any kind but `kind`, built from drawn arguments, or a block that was never built.
template <class State = void>
State* foreign(Draw& d, Kind kind) {
    const int other = d.between(0, static_cast<int>(Kind::Count) - 1);
    void* const built = other == static_cast<int>(kind) ? nullptr : detail::build(d, static_cast<Kind>(other));
    return static_cast<State*>(built != nullptr ? built : detail::junk(d));
}

/// A state for an export that takes one of kind `wanted`: mostly one of that kind, built from drawn arguments,
/// now and then a foreign one. A state that could not be built is a block that never held one. Only for kinds whose
/// exports take no sizes from the state.
template <class State = void>
State* state(Draw& d, Kind wanted) {
    if (d.between(0, 4) == 0) return foreign<State>(d, wanted);
    void* const built = detail::build(d, wanted);
    return static_cast<State*>(built != nullptr ? built : detail::junk(d));
}

}  // namespace kolac::fuzz
