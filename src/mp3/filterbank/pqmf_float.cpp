// The polyphase filter bank in floats: analysis (32 PCM samples to one sample of each subband) and synthesis
// (back), each with its history in a state object.
#include "frame/checks.h"
#include "frame/memory.h"
#include "frame/placement.h"
#include "kolac/mp3.h"
#include "mp3/filterbank/polyphase.h"
#include "vector/copy.h"
#include "vector/fill.h"
#include "vector/lanes.h"

// Both banks' states: a header of four words, then the 512-float history.
struct PqmfFloatState {
    int32_t stateId;
    int32_t ringPosition;
    int32_t allocatedFlag;
    kolac::Offset<float> history;
};
struct AnalysisFilterState_PQMF_MP3_32f : PqmfFloatState {};
struct SynthesisFilterState_PQMF_MP3_32f : PqmfFloatState {};

namespace kolac::mp3 {
namespace {

constexpr int StateAlignment = 16;
constexpr int HeaderBytes = 16;
constexpr int StateBytes = StateAlignment - 1 + HeaderBytes + 512 * 4 + 12;
static_assert(sizeof(PqmfFloatState) == HeaderBytes && StateBytes == 2091);

constexpr int32_t AnalysisTag = stateTag('h');
constexpr int32_t SynthesisTag = stateTag('g');

template <class State>
State* placeState(uint8_t* memory, int32_t tag, bool allocated) {
    auto* const state = stateAt<State, StateAlignment>(memory);
    state->stateId = tag;
    state->ringPosition = 15;
    state->allocatedFlag = allocated ? 1 : 0;
    float* const history = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(state) + HeaderBytes);
    state->history = history;
    ZeroFill_32f(history, 512);
    return state;
}

template <class State>
Status init(State** ppState, uint8_t* pMem, int32_t tag) {
    if (anyNull(ppState, pMem)) return StatusNullPointer;
    *ppState = placeState<State>(pMem, tag, false);
    return StatusOk;
}

template <class State>
Status initAlloc(State** ppState, int32_t tag) {
    if (ppState == nullptr) return StatusNullPointer;
    auto* const block = static_cast<uint8_t*>(AllocBlock_8u(StateBytes));
    if (block == nullptr) return StatusNoMemory;
    placeState<State>(block, tag, true);
    *ppState = reinterpret_cast<State*>(block);
    return StatusOk;
}

template <class State>
Status release(State* pState, int32_t tag) {
    if (pState == nullptr) return StatusNullPointer;
    const auto* const state = stateAt<PqmfFloatState, StateAlignment>(pState);
    if (state->stateId != tag) return StatusWrongState;
    if (state->allocatedFlag == 1) FreeBlock(pState);
    return StatusOk;
}

// ---- Analysis

// ISO/IEC 11172-3 Table C.1 in 64 groups of 15: C[i + 64j] for j = 0..7 and again for j = 0..6, so that eight
// consecutive floats from any of the first eight are the group's coefficients rotated.
constexpr auto AnalysisWindow_PQMF_MP3_32f = [] {
    std::array<float, 64 * 15> table{};
    for (int i = 0; i < 64; ++i) {
        for (int j = 0; j < 15; ++j) table[15 * i + j] = AnalysisWindowPrinted_MP3[i + 64 * (j % 8)];
    }
    return table;
}();
static_assert(AnalysisWindow_PQMF_MP3_32f[15 * 0 + 4] == 0.035780907f);

// 1 / (2 cos((2k + 1) pi / (2N))) for the outputs of the DCT-III of N points.
template <int N>
constexpr auto OutputFactors = makeTable<float, N / 2>([](int k) {
    return 0.5 / math::cos((2 * k + 1) * math::pi / (2 * N));
});

// out[k] = sum over n of in[n] cos(pi n (2k + 1) / (2N)): the even inputs and the paired sums of the odd ones
// go through transforms of half the length.
template <int N>
void dctIII(const float* in, float* out) {
    if constexpr (N == 1) {
        out[0] = in[0];
    } else {
        float e[N / 2], o[N / 2], even[N / 2], odd[N / 2];
        for (int m = 0; m < N / 2; ++m) {
            e[m] = in[2 * m];
            o[m] = m == 0 ? in[1] : in[2 * m + 1] + in[2 * m - 1];
        }
        dctIII<N / 2>(e, even);
        dctIII<N / 2>(o, odd);
        for (int k = 0; k < N / 2; ++k) {
            const float scaledOdd = odd[k] * OutputFactors<N>[k];
            out[k] = even[k] + scaledOdd;
            out[N - 1 - k] = even[k] - scaledOdd;
        }
    }
}

void analyse(const float* src, float* dst, PqmfFloatState& state, int stride) {
    float* const history = state.history.get();
    const int p = state.ringPosition;
    state.ringPosition = (p + 15) % 16;
    for (int k = 0; k < 32; ++k) history[8 * (32 * (p % 2) + 31 - k) + p / 2] = src[k * stride] * 3.0517578125e-05f;
    alignas(32) float y[64];
    for (int h = 0; h < 2; ++h) {
        // Y[32h .. 32h + 31] read the rows of one parity, their window groups from one rotation.
        const int a = p + h;
        const float* const rows = history + 8 * 32 * (a % 2);
        const float* const window = AnalysisWindow_PQMF_MP3_32f.data() + 15 * 32 * h + (8 - a / 2) % 8;
        for (int g = 0; g < 32; g += 8) {
            float8 products[8];
            for (int k = 0; k < 8; ++k) {
                const int r = g + k;
                products[k] = load<float8>(rows + 8 * r) * load<float8>(window + 15 * r);
            }
            if (h == 1 && g == 16) products[0] = float8{};  // Y[48] is not formed
            store(y + 32 * h + g, laneSums(products));
        }
    }
    float folded[32];
    folded[0] = y[16];
    for (int n = 1; n <= 16; ++n) folded[n] = y[16 + n] + y[16 - n];
    for (int n = 17; n < 32; ++n) folded[n] = y[16 + n] - y[80 - n];
    dctIII<32>(folded, dst);
}

// ---- Synthesis

// The coefficients with their signs, laid out for the rows of the history.
constexpr auto SynthesisWindow_PQMF_MP3_32f = makeRotatedWindow<float>(
    [](Coefficient c) { return static_cast<float>(c.sign) * SynthesisWindowPrinted_MP3[c.index]; });

// The products of output j's row with its window, in eight lanes.
float8 rowProducts(const float* row, int j, int position) {
    const float* const window = SynthesisWindow_PQMF_MP3_32f[j].data() + 16 - position;
    return load<float8>(row) * load<float8>(window) + load<float8>(row + 8) * load<float8>(window + 8);
}

void synthesize(const float* src, float* dst, PqmfFloatState& state, int stride) {
    float* const history = state.history.get();
    const int position = state.ringPosition;
    alignas(16) float x[32];
    dctII32(src, x);
    storeBlock(history, position, x);
    alignas(32) float out[32];
    for (int g = 0; g < 32; g += 8) {
        float8 products[8];
        for (int k = 0; k < 8; ++k) {
            const int j = g + k;
            products[k] = j == 16 ? float8{} : rowProducts(history + rowOf(j, position), j, position);
        }
        store(out + g, laneSums(products));
    }
    float middle = 0;
    for (int m = 1; m < 16; m += 2) {
        const Coefficient c = coefficientOf(16, m);
        middle += static_cast<float>(c.sign) * SynthesisWindowPrinted_MP3[c.index] *
                  history[BlockPlace{(position + m) % 16}.v48()];
    }
    out[16] = middle;
    for (int j = 0; j < 32; ++j) dst[j * stride] = out[j];
    state.ringPosition = (position + 15) % 16;
}

template <class State, class Kernel>
Status filter(const float* src, float* dst, State* pState, int stride, int32_t tag, Kernel kernel) {
    if (anyNull(src, dst, pState)) return StatusNullPointer;
    if (stride != 1 && stride != 2) return StatusBadArgument;
    auto* const state = stateAt<PqmfFloatState, StateAlignment>(pState);
    if (state->stateId != tag) return StatusWrongState;
    kernel(src, dst, *state, stride);
    return StatusOk;
}

}  // namespace
}  // namespace kolac::mp3

using namespace kolac;
using namespace kolac::mp3;

Status kolsAnalysisFilterGetSize_PQMF_MP3_32f(int* pSize) {
    if (pSize == nullptr) return StatusNullPointer;
    *pSize = StateBytes;
    return StatusOk;
}

Status kolsSynthesisFilterGetSize_PQMF_MP3_32f(int* pSize) { return kolsAnalysisFilterGetSize_PQMF_MP3_32f(pSize); }

Status kolsAnalysisFilterInit_PQMF_MP3_32f(AnalysisFilterState_PQMF_MP3_32f** ppState, uint8_t* pMem) {
    return init(ppState, pMem, AnalysisTag);
}

Status kolsAnalysisFilterInitAlloc_PQMF_MP3_32f(AnalysisFilterState_PQMF_MP3_32f** ppState) {
    return initAlloc(ppState, AnalysisTag);
}

Status kolsAnalysisFilterFree_PQMF_MP3_32f(AnalysisFilterState_PQMF_MP3_32f* pState) {
    return release(pState, AnalysisTag);
}

Status kolsAnalysisFilter_PQMF_MP3_32f(const float* pSrc, float* pDst, AnalysisFilterState_PQMF_MP3_32f* pState,
                                       int pcmStride) {
    return filter(pSrc, pDst, pState, pcmStride, AnalysisTag, analyse);
}

Status kolsSynthesisFilterInit_PQMF_MP3_32f(SynthesisFilterState_PQMF_MP3_32f** ppState, uint8_t* pMem) {
    return init(ppState, pMem, SynthesisTag);
}

Status kolsSynthesisFilterInitAlloc_PQMF_MP3_32f(SynthesisFilterState_PQMF_MP3_32f** ppState) {
    return initAlloc(ppState, SynthesisTag);
}

Status kolsSynthesisFilterFree_PQMF_MP3_32f(SynthesisFilterState_PQMF_MP3_32f* pState) {
    return release(pState, SynthesisTag);
}

Status kolsSynthesisFilter_PQMF_MP3_32f(const float* pSrc, float* pDst, SynthesisFilterState_PQMF_MP3_32f* pState,
                                        int pcmStride) {
    return filter(pSrc, pDst, pState, pcmStride, SynthesisTag, synthesize);
}
