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

// The DCT-III of 32 points, out[k] = sum over n of in[n] cos(pi n (2k + 1) / 64), by Lee's decomposition: the
// even inputs, and the odd ones each added to the odd one before it, go through transforms of half the length,
// whose odd half is scaled by OutputFactors on the way out. The two halves of every level are alike and
// independent, so they run side by side in lanes, each lane doing what the recursion does to its own values.
//
// With the input read as four vectors v[t] = in[8t .. 8t + 7], lane c of every vector belongs to the same
// transform of 4 points three levels down (the one of the inputs n = c mod 8), and vector t holds its element t.
// So the splits of the first four levels are only the pair sums, at distances 2, 4, 8 and 16 along the input,
// the 4-point transforms run down the vectors, and each level on the way back pairs the low and the high lanes
// of the level below: halves, then pairs, then neighbours.

// What a lane adds when it has nothing to add: x + -0 is x, +0 and -0 included.
constexpr float8 None = {-0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f};

// The pair sums of one level: value n gains value n - Distance where n has the bit Distance / 2 and a
// predecessor at that distance in its own transform.
template <int Distance>
KOLAC_INLINE void addPreceding(float8* v) {
    float8 preceding[4];
    for (int t = 0; t < 4; ++t) {
        const float8 before = t == 0 ? None : v[t - 1];
        if constexpr (Distance == 2) {
            preceding[t] = shuffle<8, 1, 10, 3, 12, 5, 14, 7>(shuffle<6, 7, 8, 9, 10, 11, 12, 13>(before, v[t]), None);
        } else if constexpr (Distance == 4) {
            preceding[t] = shuffle<8, 9, 2, 3, 12, 13, 6, 7>(shuffle<4, 5, 6, 7, 8, 9, 10, 11>(before, v[t]), None);
        } else {
            preceding[t] = shuffle<8, 9, 10, 11, 4, 5, 6, 7>(before, None);
        }
    }
    for (int t = 0; t < 4; ++t) v[t] += preceding[t];
}

// The factors of the three levels on the way back, by lane of the vector that combines outputs k, for k = 0..3,
// of the level below: negated where the lane takes the difference.
constexpr auto HalvesFactors = makeTable<float, 32>([](int i) {
    const int k = i / 8, lane = i % 8;
    return lane < 4 ? OutputFactors<8>[k] : -OutputFactors<8>[k];
});
constexpr auto PairsFactors = makeTable<float, 32>([](int i) {
    const int k = i / 8, lane = i % 8;
    const float f = OutputFactors<16>[lane < 4 ? k : 7 - k];
    return lane % 4 < 2 ? f : -f;
});
constexpr auto NeighboursFactors = makeTable<float, 32>([](int i) {
    const int k = i / 8, lane = i % 8;
    const int outputs[4] = {k, 15 - k, 7 - k, 8 + k};  // of the 16-point transform, by pair of lanes
    const float f = OutputFactors<32>[outputs[lane / 2]];
    return lane % 2 == 0 ? f : -f;
});

KOLAC_INLINE void AnalysisKernel_PQMF_MP3_32f(const float8* in, float* out) {
    float8 v[4] = {in[0], in[1], in[2], in[3]};
    addPreceding<2>(v);
    addPreceding<4>(v);
    addPreceding<8>(v);
    v[3] += v[1];  // distance 16; the split after it pairs nothing
    // Each lane's transform of 4 points: two of 2 points, then the outer butterflies.
    const float f2 = OutputFactors<2>[0];
    const float8 even0 = v[2] * f2, odd0 = v[3] * f2;
    const float8 e0 = v[0] + even0, e1 = v[0] - even0, o0 = (v[1] + odd0) * OutputFactors<4>[0],
                 o1 = (v[1] - odd0) * OutputFactors<4>[1];
    float8 w[4] = {e0 + o0, e1 + o1, e1 - o1, e0 - o0};
    // 8 points: the low lanes are the even halves, the high lanes the odd ones. Lanes 0..3 of w[k] come out as
    // output k, lanes 4..7 as output 7 - k.
    for (int k = 0; k < 4; ++k) {
        w[k] = shuffle<0, 1, 2, 3, 0, 1, 2, 3>(w[k]) +
               shuffle<4, 5, 6, 7, 4, 5, 6, 7>(w[k]) * load<float8>(HalvesFactors.data() + 8 * k);
    }
    // 16 points, within each half: outputs k, 15 - k, 7 - k, 8 + k by pair of lanes.
    for (int k = 0; k < 4; ++k) {
        w[k] = shuffle<0, 1, 0, 1, 4, 5, 4, 5>(w[k]) +
               shuffle<2, 3, 2, 3, 6, 7, 6, 7>(w[k]) * load<float8>(PairsFactors.data() + 8 * k);
    }
    // 32 points: outputs k, 31 - k, 15 - k, 16 + k, 7 - k, 24 + k, 8 + k, 23 - k.
    for (int k = 0; k < 4; ++k) {
        w[k] = shuffle<0, 0, 2, 2, 4, 4, 6, 6>(w[k]) +
               shuffle<1, 1, 3, 3, 5, 5, 7, 7>(w[k]) * load<float8>(NeighboursFactors.data() + 8 * k);
    }
    // Across k, lane by lane: each half of t[j] is a run of four outputs, some of them backwards.
    const auto [t0, t1, t2, t3] = transpose4(w[0], w[1], w[2], w[3]);
    store(out, shuffle<0, 1, 2, 3, 7, 6, 5, 4>(t0));
    store(out + 8, shuffle<4, 5, 6, 7, 3, 2, 1, 0>(t2));
    store(out + 16, shuffle<0, 1, 2, 3, 7, 6, 5, 4>(t3));
    store(out + 24, shuffle<4, 5, 6, 7, 3, 2, 1, 0>(t1));
}

// The partial sums Y[i] by group of eight, in the lanes where the folding takes them (Y[48] has a zero weight
// and is not formed; -1 gives -0): the mirror images come out mirrored, and no lane needs moving. The rows that
// this call has just written, those of Y[0 .. 31], come last: read as vectors while their one-float stores are
// still pending, they would wait for the stores to reach the cache.
constexpr int FoldingOrder[8][8] = {{32, 33, 34, 35, 36, 37, 38, 39}, {40, 41, 42, 43, 44, 45, 46, 47},
                                    {56, 55, 54, 53, 52, 51, 50, 49}, {0, 63, 62, 61, 60, 59, 58, 57},
                                    {16, 17, 18, 19, 20, 21, 22, 23}, {24, 25, 26, 27, 28, 29, 30, 31},
                                    {8, 7, 6, 5, 4, 3, 2, 1},         {-1, 15, 14, 13, 12, 11, 10, 9}};

void analyse(const float* src, float* dst, PqmfFloatState& state, int stride) {
    float* const history = state.history.get();
    const int p = state.ringPosition;
    state.ringPosition = (p + 15) % 16;
    // Sample k goes to row 32 (p % 2) + 31 - k of column p / 2.
    float* const column = history + 8 * (32 * (p % 2) + 31) + p / 2;
    for (int k = 0; k < 32; ++k) column[-8 * k] = src[k * stride] * 3.0517578125e-05f;
    // The partial sums, eight at a time. Rows of parity (p + h) % 2 serve Y[32h .. 32h + 31], their window groups
    // read from one rotation.
    const float* rows[2];
    const float* windows[2];
    for (int h = 0; h < 2; ++h) {
        rows[h] = history + 8 * 32 * ((p + h) % 2);
        windows[h] = AnalysisWindow_PQMF_MP3_32f.data() + (8 - (p + h) / 2) % 8;
    }
    float8 sums[8];
    // Unrolled, so that the order above becomes fixed distances from the two pointers.
#pragma GCC unroll 8
    for (int g = 0; g < 8; ++g) {
        float8 products[8];
#pragma GCC unroll 8
        for (int lane = 0; lane < 8; ++lane) {
            const int i = FoldingOrder[g][lane], h = i / 32;
            products[lane] = i < 0 ? None : load<float8>(rows[h] + 8 * (i % 32)) * load<float8>(windows[h] + 15 * i);
        }
        // Y[0] is added to Y[32] where the rest of its group is subtracted: it is formed negated.
        if (g == 3) products[0] = -products[0];
        sums[g] = laneSums(products);
    }
    // The folding to 32 values: A[n] = Y[16 + n] + Y[16 - n], A[0] = Y[16] (its lane adds -0), A[16] = Y[32] + Y[0],
    // A[n] = Y[16 + n] - Y[80 - n] for n > 16.
    const float8 folded[4] = {sums[4] + sums[7], sums[5] + sums[6], sums[0] - sums[3], sums[1] - sums[2]};
    AnalysisKernel_PQMF_MP3_32f(folded, dst);
}

// ---- Synthesis

// The coefficients with their signs, laid out for the rows of the history.
constexpr auto SynthesisWindow_PQMF_MP3_32f = makeRotatedWindow<float>(
    [](Coefficient c) { return static_cast<float>(c.sign) * SynthesisWindowPrinted_MP3[c.index]; });

// Output 16's coefficients for the blocks 1, 3 .. 15 before the current one, twice over: eight consecutive
// floats from any of the first eight are them rotated.
constexpr auto MiddleWindow = makeTable<float, 16>([](int e) {
    const Coefficient c = coefficientOf(16, 1 + 2 * (e % 8));
    return static_cast<float>(c.sign) * SynthesisWindowPrinted_MP3[c.index];
});

// Output j's products with the 16 words of a history row, paired in eight lanes: `near` is the half of the row
// that holds column `position`, `fresh` that half with the current block's word in it, `far` the other.
KOLAC_INLINE float8 rowProducts(float8 fresh, float8 far, int near, int j, int position) {
    const float* const window = SynthesisWindow_PQMF_MP3_32f[j].data() + 16 - position;
    return fresh * load<float8>(window + near) + far * load<float8>(window + 8 - near);
}

void synthesize(const float* src, float* dst, PqmfFloatState& state, int stride) {
    float* const history = state.history.get();
    const int position = state.ringPosition;
    // Output 16 reads only the V[48] words of the odd blocks before this one (the even ones meet V[16] = 0),
    // which lie in one run of eight: their products at once, summed in block order.
    const int first = (position + 1) % 16;  // where block 1 is
    alignas(32) float terms[16];
    const float8 products16 = load<float8>(history + BlockPlace{first}.v48() - first / 2) *
                              load<float8>(MiddleWindow.data() + (8 - first / 2) % 8);
    store(terms, products16);
    store(terms + 8, products16);
    float middle = 0;
    for (int i = 0; i < 8; ++i) middle += terms[first / 2 + i];
    alignas(16) float x[32];
    dctII32(src, x);
    // The rows are read before the block is stored, its word put in where it goes: read straight after a one-word
    // store into it, a row would wait for that store to reach the cache.
    const int near = 8 * (position / 8);
    const float8 column = iota<float8>() == static_cast<float>(position % 8);
    const auto withWord = [&](const float* row, float word) {
        return blend(column, splat<float8>(word), load<float8>(row + near));
    };
    // Outputs j and 32 - j read the same row, which holds the current block's X[16 + j]; output 0 reads row 0.
    float8 products[32];
    products[0] = rowProducts(withWord(history, x[16]), load<float8>(history + 8 - near), near, 0, position);
    products[16] = float8{};  // output 16 has a sum of its own
    // Unrolled, every row and window sits at a fixed distance from one of two pointers. Rows 1 .. 8 complete the
    // outputs 0 .. 7 and 24 .. 31, whose sums can go before rows 9 .. 15 come.
    float8 out[4];
#pragma GCC unroll 16
    for (int j = 1; j < 16; ++j) {
        const float* const row = history + rowOf(j, position);
        const float8 fresh = withWord(row, x[16 + j]), far = load<float8>(row + 8 - near);
        products[j] = rowProducts(fresh, far, near, j, position);
        products[32 - j] = rowProducts(fresh, far, near, 32 - j, position);
        if (j == 8) {
            out[0] = laneSums(products);
            out[3] = laneSums(products + 24);
        }
    }
    storeBlock(history, position, x);
    out[1] = laneSums(products + 8);
    out[2] = laneSums(products + 16);
    out[2][0] = middle;
    if (stride == 1) {
        for (int g = 0; g < 4; ++g) store(dst + 8 * g, out[g]);
    } else {
        for (int j = 0; j < 32; ++j) dst[2 * j] = out[j / 8][j % 8];
    }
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

// Both halves of the bank have states of one size: one query answers for both. The 32-bit Windows compiler finds
// the function nothrow and would have its second name say so, which the other compiler takes for a conflicting
// declaration of what it may throw.
#ifndef __clang__
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-attributes"
#endif
extern "C" decltype(kolsAnalysisFilterGetSize_PQMF_MP3_32f) kolsSynthesisFilterGetSize_PQMF_MP3_32f
    __attribute__((alias("kolsAnalysisFilterGetSize_PQMF_MP3_32f")));
#ifndef __clang__
#pragma GCC diagnostic pop
#endif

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
