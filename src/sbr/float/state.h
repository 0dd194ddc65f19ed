// The state of the float QMF banks: the bank's transform state, then this 32-byte header, then the delay line.
// The handle that Init returns and that every filter call takes is the header.
#pragma once

#include <cstdint>

#include "frame/placement.h"
#include "kolac/types.h"

struct QmfFloatState_SBR_32f {
    int32_t stateId;
    kolac::Offset<float> delayLine;
    int32_t delayIndex;  // in floats: the block of the newest slot
    kolac::Offset<uint8_t> transform;
    int32_t reserved[4];

    template <class Transform>
    const Transform* transformState() const {
        return reinterpret_cast<const Transform*>(transform.get());
    }

    /// The block of the slot now being made, and the step to the next.
    int takeBlock(int blockLen, int ringLen) {
        const int block = delayIndex;
        delayIndex = (block == 0 ? ringLen : block) - blockLen;
        return block;
    }
};
static_assert(sizeof(QmfFloatState_SBR_32f) == 32);

namespace kolac::float_bank {

inline constexpr int32_t AnalysisComplex = stateTag('V');
inline constexpr int32_t AnalysisSplit = stateTag('W');
inline constexpr int32_t AnalysisReal = stateTag('X');
inline constexpr int32_t SynthesisComplex = stateTag('Y');
inline constexpr int32_t SynthesisSplit = stateTag('Z');
inline constexpr int32_t SynthesisReal = stateTag('[');
inline constexpr int32_t DownComplex = stateTag('\\');
inline constexpr int32_t DownSplit = stateTag(']');
inline constexpr int32_t DownReal = stateTag('^');

}  // namespace kolac::float_bank

namespace kolac {

/// What sets one float bank apart: its tag, its transform and its delay line.
struct FloatKind {
    int32_t tag;
    void (*transformSizes)(int* pState, int* pInit, int* pWork);
    uint8_t* (*buildTransform)(uint8_t* memory, uint8_t* initBuffer);  // returns the transform's state
    int delayFloats;
    int fixedBytes;  // slack for the rounding to 16, the header, the line
};

/// A bank's transform, sized and built by the transform's own GetSize and Init with the leading arguments `Args`
/// (its order or length, and its flag and hint).
template <class Transform, auto GetSize, auto Init, auto... Args>
struct TransformOf {
    static void sizes(int* pState, int* pInit, int* pWork) { GetSize(Args..., pState, pInit, pWork); }

    static uint8_t* build(uint8_t* memory, uint8_t* initBuffer) {
        Transform* state = nullptr;
        Init(&state, Args..., memory, initBuffer);
        return reinterpret_cast<uint8_t*>(state);
    }
};

/// The kind of a bank on `Transform`.
template <class Transform>
constexpr FloatKind floatKind(int32_t tag, int delayFloats, int fixedBytes) {
    return {tag, Transform::sizes, Transform::build, delayFloats, fixedBytes};
}

Status getFloatStateSize(const FloatKind& kind, int* pStateSize, int* pInitBufSize, int* pWorkBufSize);
Status initFloatState(const FloatKind& kind, QmfFloatState_SBR_32f** ppState, uint8_t* pStateMem, uint8_t* pInitBuf);

}  // namespace kolac
