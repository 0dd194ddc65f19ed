// The forward MDCT on 16-bit samples. The block is normalised by its largest magnitude, folded and rotated in Q14,
// transformed by the 16-bit FFT, rotated into 32 bits and narrowed once with the scale factor.
#include <algorithm>
#include <bit>
#include <cmath>

#include "frame/checks.h"
#include "frame/memory.h"
#include "kolac/transform.h"
#include "transform/fft/complex_fft.h"
#include "transform/fft/fft_16s.h"
#include "transform/mdct/mdct.h"
#include "transform/mdct/mdct_fold.h"
#include "vector/conversion.h"
#include "vector/fill.h"
#include "vector/lanes.h"
#include "vector/statistics.h"

namespace kolac {
namespace {

using State = MdctForwardState_16s;
using Lane = int4;

bool isSupported(int len) { return len >= 32 && len <= MdctLongestLength && std::has_single_bit(unsigned(len)); }

int fftOrderOf(int len) { return std::countr_zero(unsigned(len)) - 2; }

int workBytesOf(int len, int fftWork) { return std::max(4 * len, fftWork) + len + 64; }

/// round(16384 sin(theta_k)) for k < N/4, then the cosines; every value is in 0 .. 16384.
void buildTwiddles(int16_t* table, int len) {
    const double step = 6.283185307179586 / len;
    const int quarter = len / 4;
    for (int k = 0; k < quarter; ++k) {
        const double angle = (static_cast<double>(k) + 0.125) * step;
        table[k] = static_cast<int16_t>(16384 * std::sin(angle) + 0.5);
        table[quarter + k] = static_cast<int16_t>(16384 * std::cos(angle) + 0.5);
    }
}

/// The number of bits t by which the largest magnitude m can be doubled and stay below 2 x 23169, which keeps the
/// rotated fold inside 16 bits. 23169 is just above 32768 / sqrt 2.
int blockExponent(int32_t largest) {
    const int e = 15 - std::bit_width(static_cast<uint32_t>(largest - 1));  // the largest e with m 2^e <= 32768
    return (largest << e) < 23169 ? e + 1 : e;
}

/// z_i = (a + jb) e^(-j theta_i) 2^(t - 2), rounded half up, as 16-bit pairs.
void foldAndRotate(const int16_t* x, int16_t* z, const int16_t* table, int quarter, int t) {
    const mdct::Rotations<int16_t> rotations(table, quarter);
    const int shift = 16 - t;
    const int32_t half = 1 << (15 - t);
    mdct::foldAll<Lane>(x, quarter, [=]<class V>(V a, V b, int i) {
        const V c = rotations.cosinesAt<V>(i), s = rotations.sinesAt<V>(i);
        // |a + jb| < 2^17 and the table is Q14, so the sums stay inside 31 bits.
        storeInterleaved(z + 2 * i, narrowSaturate((a * c + b * s + half) >> shift),
                         narrowSaturate((b * c - a * s + half) >> shift));
    });
}

/// Y[2k] = Re Z_k c_k + Im Z_k s_k and Y[N/2 - 1 - 2k] = Re Z_k s_k - Im Z_k c_k, exactly.
void rotateOutput(const int16_t* z, int32_t* y, const int16_t* table, int quarter) {
    const mdct::Rotations<int16_t> rotations(table, quarter);
    forLanes<Lane>(quarter, [=]<class V>(V, int k) {
        const int back = quarter - 1 - k;
        const auto pairs = [](const int16_t* at) -> std::array<V, 2> {
            if constexpr (Scalar<V>) {
                return {at[0], at[1]};
            } else {
                return mdct::loadPairs<V>(at);
            }
        };
        const auto [re, im] = pairs(z + 2 * k);
        const V even = re * rotations.cosinesAt<V>(k) + im * rotations.sinesAt<V>(k);
        const auto [backRe, backIm] = pairs(z + 2 * (back - laneCount<V> + 1));
        const V odd =
            reverse(backRe) * rotations.sinesDownFrom<V>(back) - reverse(backIm) * rotations.cosinesDownFrom<V>(back);
        storeInterleaved(y + 2 * k, even, odd);
    });
}

Status transform(const int16_t* src, int16_t* dst, const State& state, int scaleFactor, uint8_t* work) {
    const int len = state.len;
    const int quarter = len / 4;
    int16_t low = 0, high = 0;
    FindMinMax_16s(src, len, &low, &high);
    const int32_t largest = std::max<int32_t>(high, -int32_t{low});
    if (largest == 0) {
        ZeroFill_16s(dst, len / 2);
        return StatusOk;
    }
    const int t = blockExponent(largest);
    auto* const z = reinterpret_cast<int16_t*>(work);
    foldAndRotate(src, z, state.twiddles, quarter, t);
    const Status status = ComplexFftForward_16sc_Sfs(z, z, state.fftState, state.order + 1, work + len);
    if (status != StatusOk) return status;
    auto* const y = reinterpret_cast<int32_t*>(work + len);
    rotateOutput(z, y, state.twiddles, quarter);
    // 2^(t - 2) from the fold, 2^-(order + 1) from the FFT and 2^14 from the table come off here. In 64 bits: an
    // extreme scale factor must not wrap round into the opposite extreme.
    const int64_t shift = int64_t{scaleFactor} - state.order + t + 10;
    SaturateNarrow_32s16s_Sfs(y, dst, len / 2, static_cast<int>(std::clamp<int64_t>(shift, -64, 64)));
    return StatusOk;
}

}  // namespace
}  // namespace kolac

using namespace kolac;

Status kolsMDCTFwdGetSize_16s(int len, int* pSpecSize, int* pInitSize, int* pWorkSize) {
    if (anyNull(pSpecSize, pInitSize, pWorkSize)) return StatusNullPointer;
    if (!isSupported(len)) return StatusBadSize;
    int fftSpec = 0, fftWork = 0;
    const Status status = ComplexFftGetSize_16sc(fftOrderOf(len), FftScaleNone, 0, &fftSpec, pInitSize, &fftWork);
    if (status != StatusOk) return status;
    *pSpecSize = fftSpec + len + 220;
    *pWorkSize = workBytesOf(len, fftWork);
    return StatusOk;
}

Status kolsMDCTFwdInit_16s(MdctForwardState_16s** ppState, int len, uint8_t* pMemSpec, uint8_t* pMemInit) {
    if (anyNull(ppState, pMemSpec, pMemInit)) return StatusNullPointer;
    if (!isSupported(len)) return StatusBadSize;
    auto* const state = stateAt<State, 64>(pMemSpec);
    ZeroFill_8u(state, static_cast<int>(sizeof(State)));
    state->len = len;
    state->twiddles = reinterpret_cast<int16_t*>(reinterpret_cast<uint8_t*>(state) + MdctTableOffset);
    state->order = fftOrderOf(len);
    auto* const fftMemory = reinterpret_cast<uint8_t*>(state->twiddles) + len;
    int fftWork = 0;
    Status status = ComplexFftInit_16sc(&state->fftState, state->order, FftScaleNone, 0, fftMemory, pMemInit);
    if (status == StatusOk) status = ComplexFftGetBufSize_16sc(state->fftState, &fftWork);
    if (status != StatusOk) return status;
    state->workBytes = workBytesOf(len, fftWork);
    buildTwiddles(state->twiddles, len);
    state->stateId = MdctForward16sStateId;
    *ppState = state;
    return StatusOk;
}

Status kolsMDCTFwdInitAlloc_16s(MdctForwardState_16s** ppState, int len) {
    if (anyNull(ppState)) return StatusNullPointer;
    if (!isSupported(len)) return StatusBadSize;
    OwnedBlock block(AllocBlock_8u(MdctTableOffset + len));
    if (!block) return StatusNoMemory;
    auto* const state = reinterpret_cast<State*>(block.get());
    ZeroFill_8u(state, static_cast<int>(sizeof(State)));
    state->allocatedFlag = 1;
    state->len = len;
    state->twiddles = reinterpret_cast<int16_t*>(block.get() + MdctTableOffset);
    state->order = fftOrderOf(len);
    int fftWork = 0;
    Status status = ComplexFftInitAlloc_16sc(&state->fftState, state->order, FftScaleNone, 0);
    if (status == StatusOk) status = ComplexFftGetBufSize_16sc(state->fftState, &fftWork);
    if (status != StatusOk) {
        if (state->fftState != nullptr) ComplexFftFree_16sc(state->fftState);
        return status;
    }
    state->workBytes = workBytesOf(len, fftWork);
    buildTwiddles(state->twiddles, len);
    state->stateId = MdctForward16sStateId;
    *ppState = block.release<State>();
    return StatusOk;
}

Status kolsMDCTFwdGetBufSize_16s(const MdctForwardState_16s* pState, int* pSize) {
    if (anyNull(pState, pSize)) return StatusNullPointer;
    if (pState->stateId != MdctForward16sStateId) return StatusWrongState;
    *pSize = pState->workBytes;
    return StatusOk;
}

Status kolsMDCTFwdFree_16s(MdctForwardState_16s* pState) {
    if (anyNull(pState)) return StatusNullPointer;
    if (pState->stateId != MdctForward16sStateId) return StatusWrongState;
    pState->stateId = 0;
    if (pState->allocatedFlag == 1) {
        if (pState->fftState != nullptr) ComplexFftFree_16sc(pState->fftState);
        FreeBlock(pState);
    }
    return StatusOk;
}

Status kolsMDCTFwd_16s_Sfs(const int16_t* pSrc, int16_t* pDst, const MdctForwardState_16s* pState, int scaleFactor,
                           uint8_t* pBuffer) {
    if (anyNull(pState)) return StatusNullPointer;
    if (pState->stateId != MdctForward16sStateId) return StatusWrongState;
    if (anyNull(pSrc, pDst)) return StatusNullPointer;
    const WorkBuffer work(pBuffer, pState->workBytes);
    if (work.get() == nullptr) return StatusNoMemory;  // every state needs a buffer
    return transform(pSrc, pDst, *pState, scaleFactor, work.get());
}
