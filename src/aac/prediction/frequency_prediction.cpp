// The backward-adaptive second-order lattice predictor of the Main profile, one per spectral line. Encoder and
// decoder must stay bit-identical, so every operation is rounded to single precision in the order written, and
// the six stored values keep only their upper 16 bits.
#include <algorithm>
#include <array>
#include <cstdint>

#include "frame/checks.h"
#include "frame/memory.h"
#include "frame/placement.h"
#include "kolac/aac.h"
#include "vector/lanes.h"
#include "vector/table_math.h"

// Each spectral line owns six floats of adaptive state, held in one block: a header, then the six
// arrays at equal strides. Init lays the block out and resets it, and the forward and inverse
// calls run the same predict loop over runs of lines. That loop derives two coefficients from the
// stored state, predicts the line and then updates the state from the signal line. Encoder and
// decoder stay in step as long as both apply the same resets and updates in the same order.
struct FDPState_32f {
    kolac::Offset<float> arrays[6];  // C0, C1 (correlations), V0, V1 (variances), R0, R1 (lattice states)
    int32_t len;
    int32_t stateId;
    int32_t allocatedFlag;
};

namespace kolac {
namespace {

constexpr int32_t FdpStateId = 59;
constexpr int HeaderBytes = 64;
static_assert(sizeof(FDPState_32f) <= HeaderBytes);

constexpr float Alpha = 0.90625f;
constexpr float Attenuation = 0.953125f;

/// The float whose bits are those of v rounded at bit 16 (r16) or cut there (t16).
template <class V>
KOLAC_INLINE V roundTo16(V v) {
    using Bits = LanesLike<int32_t, V>;
    // A carry may run from the mantissa into the exponent and still gives the right float. Halves
    // round away from zero for both signs: 0x3F808000 (1.00390625) becomes 0x3F810000 (1.0078125).
    return bitCast<V>((bitCast<Bits>(v) + 0x8000) & ~0xFFFF);
}

template <class V>
KOLAC_INLINE V cutTo16(V v) {
    using Bits = LanesLike<int32_t, V>;
    return bitCast<V>(bitCast<Bits>(v) & ~0xFFFF);
}

// a / (1 + m/128) = 122 / (128 + m), correctly rounded to float and then to 16 bits.
constexpr auto MantissaReciprocal = [] {
    std::array<float, 128> table{};
    for (int m = 0; m < 128; ++m) {
        // 122 is 128 times Attenuation, so the attenuation is already inside each entry and
        // coefficient() does not apply it again.
        const float q = 122.0f / static_cast<float>(128 + m);
        table[m] = bitCast<float>((bitCast<int32_t>(q) + 0x8000) & ~0xFFFF);
    }
    return table;
}();
static_assert(MantissaReciprocal[0] == Attenuation);

// E[e] = 2^(127 - e) for biased exponents e from 128 to 254, else 0. E[254] is denormal.
constexpr auto ExponentReciprocal = [] {
    std::array<float, 256> table{};
    // Exponents below 128 keep 0, which switches a coefficient off while its variance is under 2.
    for (int e = 128; e <= 254; ++e) table[e] = static_cast<float>(math::exp2(127 - e));
    return table;
}();
static_assert(ExponentReciprocal[128] == 0.5f && ExponentReciprocal[254] == 0x1p-127f);

/// (C M[m]) E[e], with m the top seven mantissa bits and e the biased exponent of V: about a C / V, and 0 for V
/// below 2.
template <class V>
KOLAC_INLINE V coefficient(V c, V variance) {
    using Bits = LanesLike<int32_t, V>;
    // V = 2 has exponent 128 and mantissa bits 0, so C is multiplied by 0.953125 * 0.5 =
    // 0.4765625. Stored variances have no mantissa bits beyond these seven.
    const Bits bits = bitCast<Bits>(variance);
    V mantissa{}, exponent{};
    if constexpr (Scalar<V>) {
        mantissa = MantissaReciprocal[(bits >> 16) & 127];
        exponent = ExponentReciprocal[(bits >> 23) & 255];
    } else {
        for (int lane = 0; lane < laneCount<V>; ++lane) {
            mantissa[lane] = MantissaReciprocal[(bits[lane] >> 16) & 127];
            exponent[lane] = ExponentReciprocal[(bits[lane] >> 23) & 255];
        }
    }
    // The mantissa product comes first: merging or reordering the factors can round differently
    // when the exponent entry or the result is denormal.
    return (c * mantissa) * exponent;
}

struct Arrays {
    float *c0, *c1, *v0, *v1, *r0, *r1;
};

Arrays arraysOf(const FDPState_32f& state) {
    return {state.arrays[0].get(), state.arrays[1].get(), state.arrays[2].get(),
            state.arrays[3].get(), state.arrays[4].get(), state.arrays[5].get()};
}

enum class Direction { Encode, DecodeUsed, DecodeUnused };

/// Lines [first, last): the prediction, the predicted line and the update.
template <Direction Mode>
void predict(const Arrays& s, const float* src, float* dst, int first, int last) {
    forLanes<float8>(last - first, [&](auto lanes, int offset) {
        using V = decltype(lanes);
        const int i = first + offset;
        // All six values are read before any is stored, since the updates below are defined on the
        // old state.
        const V c0 = load<V>(s.c0 + i), c1 = load<V>(s.c1 + i);
        const V v0 = load<V>(s.v0 + i), v1 = load<V>(s.v1 + i);
        const V r0 = load<V>(s.r0 + i), r1 = load<V>(s.r1 + i);
        const V k1 = coefficient(c0, v0);
        const V k2 = coefficient(c1, v1);
        // Only the sum is rounded to 16 bits; e1 below uses the unrounded product k1 * r0.
        const V prediction = roundTo16((k1 * r0) + (k2 * r1));
        const V input = load<V>(src + i);
        // x drives the update: the source line when encoding, residual plus prediction in a band
        // that uses prediction, else the plain input, with dst left unwritten.
        V x = input;
        if constexpr (Mode == Direction::Encode) {
            store(dst + i, input - prediction);
        } else if constexpr (Mode == Direction::DecodeUsed) {
            x = input + prediction;
            store(dst + i, x);
        }
        const V e1 = x - (k1 * r0);
        // After a reset, x = 4 stores C0 = 0, V0 = 8 + 0.90625 = 8.90625 cut to 8.875, and R0 =
        // 3.8125. A second 4 is still predicted as 0 but makes C0 = 3.8125 * 4 = 15.25, so the
        // third prediction is the first non-zero one.
        store(s.c0 + i, cutTo16(Alpha * c0 + r0 * x));
        store(s.c1 + i, cutTo16(Alpha * c1 + r1 * e1));
        store(s.v0 + i, cutTo16(0.5f * (r0 * r0 + x * x) + Alpha * v0));
        store(s.v1 + i, cutTo16(0.5f * (r1 * r1 + e1 * e1) + Alpha * v1));
        store(s.r1 + i, cutTo16(Attenuation * (r0 - k1 * x)));
        store(s.r0 + i, cutTo16(Attenuation * x));
    });
}

// The variances start at 1, below the threshold of 2, so a reset line predicts 0 until its energy
// has built up.
void resetLine(const Arrays& s, int i) {
    s.c0[i] = s.c1[i] = s.r0[i] = s.r1[i] = 0.0f;
    s.v0[i] = s.v1[i] = 1.0f;
}

void resetLines(const Arrays& s, int first, int last) {
    for (int i = first; i < last; ++i) resetLine(s, i);
}

/// The bytes of a state of len lines, or -1 when they do not fit an int.
int64_t stateBytes(int len) { return 6 * roundUp(4 * int64_t{len}, 64) + 2 * HeaderBytes; }

// The size is compared in 64 bits, before it is narrowed. 1024 lines need 6 * 4096 + 128 = 24704
// bytes.
Status checkLength(int len) {
    if (len < 1 || stateBytes(len) > INT32_MAX) return StatusBadSize;
    return StatusOk;
}

/// The lines of band b that lie inside the state: offsets beyond it would reach past the arrays.
struct Lines {
    int first, last;
};

Lines bandLines(const int32_t* offsets, int band, int len) {
    const int64_t first = std::clamp<int64_t>(offsets[band], 0, len);
    const int64_t last = std::clamp<int64_t>(offsets[band + 1], first, len);
    return {static_cast<int>(first), static_cast<int>(last)};
}

}  // namespace
}  // namespace kolac

using namespace kolac;

Status kolsFDPGetSize_32f(int len, int* pSize) {
    if (anyNull(pSize)) return StatusNullPointer;
    if (const Status status = checkLength(len)) return status;
    *pSize = static_cast<int>(stateBytes(len));
    return StatusOk;
}

// pMem must hold the bytes that kolsFDPGetSize_32f reports. It stays the caller's: with the flag
// at 0, kolsFDPFree_32f does not release it.
Status kolsFDPInit_32f(FDPState_32f** ppState, int len, uint8_t* pMem) {
    if (anyNull(ppState, pMem)) return StatusNullPointer;
    if (const Status status = checkLength(len)) return status;
    auto* const state = reinterpret_cast<FDPState_32f*>(pMem);
    const int stride = roundUp(4 * len, 64);
    for (int a = 0; a < 6; ++a) state->arrays[a] = reinterpret_cast<float*>(pMem + HeaderBytes + a * stride);
    state->len = len;
    state->stateId = FdpStateId;
    state->allocatedFlag = 0;
    resetLines(arraysOf(*state), 0, len);
    *ppState = state;
    return StatusOk;
}

Status kolsFDPInitAlloc_32f(FDPState_32f** ppState, int len) {
    int size = 0;
    if (const Status status = kolsFDPGetSize_32f(len, &size)) return status;
    OwnedBlock block(AllocBlock_8u(size));
    if (!block) return StatusNoMemory;
    if (const Status status = kolsFDPInit_32f(ppState, len, block.get())) return status;
    // Ownership passes to the state only after Init has succeeded. The flag is set afterwards
    // because Init writes 0 to it.
    block.release();
    (*ppState)->allocatedFlag = 1;
    return StatusOk;
}

Status kolsFDPFree_32f(FDPState_32f* pState) {
    if (anyNull(pState)) return StatusNullPointer;
    if (pState->stateId != FdpStateId) return StatusWrongState;
    // With the id cleared, later calls on caller-owned memory return StatusWrongState. The state
    // sits at the start of its block, so its address is the one to free.
    pState->stateId = 0;
    if (pState->allocatedFlag != 0) FreeBlock(pState);
    return StatusOk;
}

Status kolsFDPReset_32f(FDPState_32f* pState) {
    if (anyNull(pState)) return StatusNullPointer;
    if (pState->stateId != FdpStateId) return StatusWrongState;
    resetLines(arraysOf(*pState), 0, pState->len);
    return StatusOk;
}

Status kolsFDPResetGroup_32f(int firstLine, int step, FDPState_32f* pState) {
    if (anyNull(pState)) return StatusNullPointer;
    if (firstLine < 0) return StatusBadSize;
    if (step < 1) return StatusBadStep;
    if (pState->stateId != FdpStateId) return StatusWrongState;
    const Arrays arrays = arraysOf(*pState);
    for (int64_t i = firstLine; i < pState->len; i += step) resetLine(arrays, static_cast<int>(i));
    return StatusOk;
}

Status kolsFDPResetSfb_32f(const int32_t* pBandOffset, int nBands, const uint8_t* pResetFlag, FDPState_32f* pState) {
    if (anyNull(pState, pBandOffset, pResetFlag)) return StatusNullPointer;
    if (nBands < 1) return StatusBadSize;
    if (pState->stateId != FdpStateId) return StatusWrongState;
    const Arrays arrays = arraysOf(*pState);
    for (int b = 0; b < nBands; ++b) {
        if (pResetFlag[b] == 0) continue;
        const auto [first, last] = bandLines(pBandOffset, b, pState->len);
        resetLines(arrays, first, last);
    }
    return StatusOk;
}

Status kolsFDPFwd_32f(const float* pSrc, float* pDst, FDPState_32f* pState) {
    if (anyNull(pSrc, pDst, pState)) return StatusNullPointer;
    if (pState->stateId != FdpStateId) return StatusWrongState;
    predict<Direction::Encode>(arraysOf(*pState), pSrc, pDst, 0, pState->len);
    return alignmentStatus(pSrc, pDst);
}

Status kolsFDPInv_32f_I(float* pSrcDst, const int32_t* pBandOffset, int nBands, const uint8_t* pPredictionUsed,
                        FDPState_32f* pState) {
    if (anyNull(pSrcDst, pBandOffset, pState, pPredictionUsed)) return StatusNullPointer;
    if (nBands < 1) return StatusBadSize;
    if (pState->stateId != FdpStateId) return StatusWrongState;
    const Arrays arrays = arraysOf(*pState);
    for (int b = 0; b < nBands; ++b) {
        const auto [first, last] = bandLines(pBandOffset, b, pState->len);
        if (pPredictionUsed[b] != 0) {
            predict<Direction::DecodeUsed>(arrays, pSrcDst, pSrcDst, first, last);
        } else {
            // A band without prediction still feeds its lines to the state, because the encoder
            // updates its state for every line. Lines that no band covers keep their old state.
            predict<Direction::DecodeUnused>(arrays, pSrcDst, pSrcDst, first, last);
        }
    }
    return alignmentStatus(pSrcDst);
}
