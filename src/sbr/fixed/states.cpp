// The life cycle of the six fixed-point QMF bank states, which differ only in their tag and delay line.
#include "frame/checks.h"
#include "frame/memory.h"
#include "kolac/sbr.h"
#include "sbr/fixed/state.h"
#include "vector/fill.h"

namespace kolac {
namespace {

// Sizes, builds and releases the states of the six banks through four shared helpers, each driven
// by a constant that pairs a tag with a delay-line length. The exported functions only bind a
// helper to its constant. A state lives either in memory the caller sized with the matching query
// and passed to Init, or in a block that InitAlloc obtains; allocatedFlag records which, and
// release frees only the second kind. Callers hold the address of the raw block, and the aligned
// header is located again from it on every call.
struct FixedKind {
    int32_t tag;
    int delayWords;  // ten blocks
};

// The lengths are ten blocks of 32, 128 and 64 words. A complex bank and its real twin must keep
// equal lengths, because the aliased size queries below report the complex one for both.
constexpr FixedKind AnalysisComplex{fixed_bank::AnalysisComplex, 320};
constexpr FixedKind AnalysisReal{fixed_bank::AnalysisReal, 320};
constexpr FixedKind SynthesisComplex{fixed_bank::SynthesisComplex, 1280};
constexpr FixedKind SynthesisReal{fixed_bank::SynthesisReal, 1280};
constexpr FixedKind DownComplex{fixed_bank::DownComplex, 640};
constexpr FixedKind DownReal{fixed_bank::DownReal, 640};

// Slack for the rounding to 16, the header, the line.
constexpr int stateBytes(const FixedKind& kind) { return 15 + int{sizeof(QmfFixedState)} + 4 * kind.delayWords; }
// 15 + 32 + 4 x 320 = 1327, and likewise for the other two. A change to the header or to these
// lines alters the size callers must provide, and stops the build here.
static_assert(stateBytes(AnalysisComplex) == 1327 && stateBytes(SynthesisComplex) == 5167 &&
              stateBytes(DownComplex) == 2607);

Status getSize(const FixedKind& kind, int* pSize) {
    if (anyNull(pSize)) return StatusNullPointer;
    *pSize = stateBytes(kind);
    return StatusOk;
}

// The memory must hold stateBytes(kind) bytes from block on; nothing here can check that. Since
// blockIndex starts at 0, the first nextBlock() moves to block 9.
void build(const FixedKind& kind, uint8_t* block, bool allocated) {
    auto* const state = stateAt<QmfFixedState, 16>(block);
    *state = {.stateId = kind.tag, .allocatedFlag = allocated ? 1 : 0, .blockIndex = 0, .reserved = {}};
    // Filling through float is sound for these integers because 0.0f and the integer 0 are both
    // all zero bits.
    ZeroFill_32f(reinterpret_cast<float*>(state->delayLine()), kind.delayWords);
}

// The cleared flag leaves ownership with the caller, so a later release does not free this memory.
Status init(const FixedKind& kind, uint8_t* pMem) {
    if (anyNull(pMem)) return StatusNullPointer;
    build(kind, pMem, false);
    return StatusOk;
}

// Hands back the raw block rather than the aligned state, since release passes the same pointer to
// FreeBlock. On failure *ppState is left as it was.
Status initAlloc(const FixedKind& kind, uint8_t** ppState) {
    if (anyNull(ppState)) return StatusNullPointer;
    auto* const block = static_cast<uint8_t*>(AllocBlock_8u(stateBytes(kind)));
    if (block == nullptr) return StatusNoMemory;
    build(kind, block, true);
    *ppState = block;
    return StatusOk;
}

// Accepts only its own kind's tag, so a complex state given to the real twin's Free returns
// StatusWrongState and is not freed. A state in the caller's memory passes with StatusOk and is
// left unchanged.
Status release(const FixedKind& kind, uint8_t* pState) {
    if (anyNull(pState)) return StatusNullPointer;
    const QmfFixedState* const state = fixedStateOf(pState, {kind.tag});
    if (state == nullptr) return StatusWrongState;
    if (state->allocatedFlag == 1) FreeBlock(pState);
    return StatusOk;
}

}  // namespace
}  // namespace kolac

using namespace kolac;

// A real bank's state has its complex twin's size: one query answers for both.
Status kolsAnalysisFilterGetSize_SBRHQ_32s32sc(int* pSize) { return getSize(AnalysisComplex, pSize); }
// The alias gives one function a second symbol. Its string must be the exact linker name of a
// function defined in this same source file, so renaming the target means changing the string too.
extern "C" decltype(kolsAnalysisFilterGetSize_SBRHQ_32s32sc) kolsAnalysisFilterGetSize_SBRLP_32s
    __attribute__((alias("kolsAnalysisFilterGetSize_SBRHQ_32s32sc")));
Status kolsSynthesisFilterGetSize_SBRHQ_32sc32s(int* pSize) { return getSize(SynthesisComplex, pSize); }
extern "C" decltype(kolsSynthesisFilterGetSize_SBRHQ_32sc32s) kolsSynthesisFilterGetSize_SBRLP_32s
    __attribute__((alias("kolsSynthesisFilterGetSize_SBRHQ_32sc32s")));
Status kolsSynthesisDownFilterGetSize_SBRHQ_32sc32s(int* pSize) { return getSize(DownComplex, pSize); }
extern "C" decltype(kolsSynthesisDownFilterGetSize_SBRHQ_32sc32s) kolsSynthesisDownFilterGetSize_SBRLP_32s
    __attribute__((alias("kolsSynthesisDownFilterGetSize_SBRHQ_32sc32s")));

// Unlike the size queries, these cannot be shared between twins, because each writes its own tag,
// which the filters check.
Status kolsAnalysisFilterInit_SBRHQ_32s32sc(uint8_t* pMem) { return init(AnalysisComplex, pMem); }
Status kolsAnalysisFilterInit_SBRLP_32s(uint8_t* pMem) { return init(AnalysisReal, pMem); }
Status kolsSynthesisFilterInit_SBRHQ_32sc32s(uint8_t* pMem) { return init(SynthesisComplex, pMem); }
Status kolsSynthesisFilterInit_SBRLP_32s(uint8_t* pMem) { return init(SynthesisReal, pMem); }
Status kolsSynthesisDownFilterInit_SBRHQ_32sc32s(uint8_t* pMem) { return init(DownComplex, pMem); }
Status kolsSynthesisDownFilterInit_SBRLP_32s(uint8_t* pMem) { return init(DownReal, pMem); }

Status kolsAnalysisFilterInitAlloc_SBRHQ_32s32sc(uint8_t** ppState) { return initAlloc(AnalysisComplex, ppState); }
Status kolsAnalysisFilterInitAlloc_SBRLP_32s(uint8_t** ppState) { return initAlloc(AnalysisReal, ppState); }
Status kolsSynthesisFilterInitAlloc_SBRHQ_32sc32s(uint8_t** ppState) { return initAlloc(SynthesisComplex, ppState); }
Status kolsSynthesisFilterInitAlloc_SBRLP_32s(uint8_t** ppState) { return initAlloc(SynthesisReal, ppState); }
Status kolsSynthesisDownFilterInitAlloc_SBRHQ_32sc32s(uint8_t** ppState) { return initAlloc(DownComplex, ppState); }
Status kolsSynthesisDownFilterInitAlloc_SBRLP_32s(uint8_t** ppState) { return initAlloc(DownReal, ppState); }

Status kolsAnalysisFilterFree_SBRHQ_32s32sc(uint8_t* pState) { return release(AnalysisComplex, pState); }
Status kolsAnalysisFilterFree_SBRLP_32s(uint8_t* pState) { return release(AnalysisReal, pState); }
Status kolsSynthesisFilterFree_SBRHQ_32sc32s(uint8_t* pState) { return release(SynthesisComplex, pState); }
Status kolsSynthesisFilterFree_SBRLP_32s(uint8_t* pState) { return release(SynthesisReal, pState); }
// The down-sampled filters also run on a full-rate synthesis state of the same twin, whose line is
// longer, but this Free does not take one: such a state goes back through the synthesis Free that
// matches its tag.
Status kolsSynthesisDownFilterFree_SBRHQ_32sc32s(uint8_t* pState) { return release(DownComplex, pState); }
Status kolsSynthesisDownFilterFree_SBRLP_32s(uint8_t* pState) { return release(DownReal, pState); }
