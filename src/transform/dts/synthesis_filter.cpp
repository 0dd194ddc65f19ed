// The DTS 32-band synthesis filter bank (ETSI TS 102 114). Each call modulates 32 sub-band samples into 64
// values by a 16-point DCT-III and an 8-point complex FFT, keeps 32 of them in a history of 16 calls, and windows
// the history with a 512-tap prototype into 32 output samples, half of each sum being prepared a call ahead.
//
// In terms of the modulation V[k] = 1/4 sum over i of sigma_i x[i] cos((2i + 1)(2k + 33) pi / 128), k < 64, with
// sigma_i = +1 for i mod 4 in {0, 3} and -1 otherwise, the output is
//     y[j] = sum over m < 8 of V^(2m)[j] D[64m + j] + V^(2m+1)[32 + j] D[64m + 32 + j],
// V^(b) being the V of the call b calls back and D[n] = (-1)^floor(n / 64) p[n] for the prototype p.
#include <algorithm>
#include <array>

#include "frame/checks.h"
#include "frame/memory.h"
#include "frame/placement.h"
#include "kolac/transform.h"
#include "transform/dct/dct.h"
#include "transform/dct/dct_16.h"
#include "transform/dts/dts_prototypes.h"
#include "transform/fft/complex_fft.h"
#include "vector/complex.h"
#include "vector/fill.h"
#include "vector/lanes.h"
#include "vector/table_math.h"

/// 48 bytes; the history, the overlap, the two inner states and their shared buffer follow in the same block.
struct SynthesisFilterState_DTS_32f {
    int32_t stateId;
    int32_t headerValue;  // 15, read by nothing
    int32_t allocatedFlag;
    kolac::Offset<kolac::DctInverseState_32f> dctState;   // the DCT-III of 16 points
    kolac::Offset<kolac::ComplexFftState_32fc> fftState;  // the 8-point FFT
    kolac::Offset<uint8_t> workBuffer;                    // the init buffer of both and the work buffer of the DCT
    kolac::Offset<float> history;                         // a ring of 16 blocks of 32 modulated values
    kolac::Offset<float> overlap;                         // the 32 output sums that the last call prepared
    int32_t newestBlock;                                  // the block of the ring that the last call wrote
    int32_t reserved[3];
};
static_assert(sizeof(SynthesisFilterState_DTS_32f) == 48);

namespace kolac {
namespace {

using State = SynthesisFilterState_DTS_32f;

constexpr int32_t DtsStateId = stateTag('k');
constexpr int HistoryOffset = 48;
constexpr int OverlapOffset = HistoryOffset + 512 * 4;
constexpr int DctOffset = OverlapOffset + 64 * 4;
static_assert(DctOffset == 2352);

// ---- Tables

/// e^(-i pi (4j + 1) / 64) and e^(-i pi j / 16), j < 8, real and imaginary parts apart.
constexpr auto PreTwiddleRe = makeTable<float, 8>([](int j) { return math::cos(math::pi * (4 * j + 1) / 64); });
constexpr auto PreTwiddleIm = makeTable<float, 8>([](int j) { return -math::sin(math::pi * (4 * j + 1) / 64); });
constexpr auto PostTwiddleRe = makeTable<float, 8>([](int j) { return math::cos(math::pi * j / 16); });
constexpr auto PostTwiddleIm = makeTable<float, 8>([](int j) { return -math::sin(math::pi * j / 16); });
static_assert(PostTwiddleRe[0] == 1 && PostTwiddleIm[4] == -0.70710677f);

// The history, the overlap and the windows keep each run of 16 values of index n in the order of lanes that the
// modulation produces: the even n ascending, then the odd n descending. Every sum then runs lane by lane, and only
// the output is put back in order.
constexpr int inLaneOrder(int lane) { return lane < 8 ? 2 * lane : 31 - 2 * lane; }
static_assert(inLaneOrder(8) == 15 && inLaneOrder(15) == 1);

/// 1 / (4 cos(pi (2k + 1) / 128)) for k < 16, then -1 / (4 sin(pi (2k + 1) / 128)), each k in lane order.
constexpr auto CombineFactors = makeTable<float, 32>([](int i) {
    const double angle = math::pi * (2 * inLaneOrder(i % 16) + 1) / 128;
    return i < 16 ? 1 / (4 * math::cos(angle)) : -1 / (4 * math::sin(angle));
});
static_assert(CombineFactors[0] > 0.25f && CombineFactors[0] < 0.2501f);

/// The prototype with the sign of its 64-tap blocks, D[n] = (-1)^floor(n / 64) p[n], stored so that the windowing
/// reads it forwards: in each block of 64, the taps that meet history value n < 16 of a block (n, then 31 - n)
/// and those that meet value 16 + n (32 + n, then 63 - n), each run of 16 in lane order.
constexpr std::array<float, 512> windowOf(const std::array<float, 512>& prototype) {
    return makeTable<float, 512>([&](int r) {
        const int block = r / 64 * 64, run = r % 64 / 16, n = inLaneOrder(r % 16);
        const int tap = block + (run == 0 ? n : run == 1 ? 31 - n : run == 2 ? 32 + n : 63 - n);
        return block / 64 % 2 == 0 ? prototype[tap] : -prototype[tap];
    });
}

constexpr auto WindowType0 = windowOf(dts::PrototypeType0);
constexpr auto WindowType1 = windowOf(dts::PrototypeType1);
static_assert(WindowType0[0] == -1.3901918e-07f && WindowType0[128] == 0.00048144924f);
static_assert(WindowType0[192] == 0.0014957926f && WindowType0[240] == -0.017888289f);  // the peak, p[255]

// ---- Layout

struct Layout {
    int fftOffset, workOffset, bytes;
};

int roundUp16(int bytes) { return roundUp(bytes, 16); }

/// Where the inner states and their buffer lie, from the sizes that their own set-ups report.
Layout layout() {
    int dctSpec = 0, dctInit = 0, dctWork = 0, fftSpec = 0, fftInit = 0, fftWork = 0;
    DctInverseGetSize_32f(16, 1, &dctSpec, &dctInit, &dctWork);
    ComplexFftGetSize_32fc(3, FftScaleNone, 1, &fftSpec, &fftInit, &fftWork);
    const int fftOffset = DctOffset + roundUp16(dctSpec);
    const int workOffset = fftOffset + roundUp16(fftSpec);
    const int buffer = std::max({dctInit, dctWork, fftInit, fftWork});
    return {fftOffset, workOffset, workOffset + buffer + 27};  // 15 bytes of slack, and 12 to spare
}

void build(void* memory, int32_t allocatedFlag) {
    auto* const state = stateAt<State, 16>(memory);
    auto* const bytes = reinterpret_cast<uint8_t*>(state);
    const Layout where = layout();
    state->stateId = DtsStateId;
    state->headerValue = 15;
    state->allocatedFlag = allocatedFlag;
    state->history = reinterpret_cast<float*>(bytes + HistoryOffset);
    state->overlap = reinterpret_cast<float*>(bytes + OverlapOffset);
    ZeroFill_32f(state->history.get(), 512 + 64);
    state->newestBlock = 0;
    state->workBuffer = bytes + where.workOffset;
    DctInverseState_32f* dct = nullptr;
    ComplexFftState_32fc* fft = nullptr;
    // With these fixed arguments neither can fail.
    DctInverseInit_32f(&dct, 16, 1, bytes + DctOffset, state->workBuffer.get());
    ComplexFftInit_32fc(&fft, 3, FftScaleNone, 1, bytes + where.fftOffset, state->workBuffer.get());
    state->dctState = dct;
    state->fftState = fft;
}

// ---- One call

template <class V>
KOLAC_INLINE Complex<V> loadSplit(const std::array<float, 8>& re, const std::array<float, 8>& im) {
    return {load<V>(re.data()), load<V>(im.data())};
}

/// x[i] + x[i + 1] for the four i that shuffle<I...> picks from the samples at `first` and at `second`.
template <int... I>
KOLAC_INLINE float4 pairSums(const float* first, const float* second) {
    const float4 a = load<float4>(first), b = load<float4>(second);
    return shuffle<I...>(a, b) + shuffle<(I + 1)...>(a, b);
}

/// The 32 modulated values of a call, in lane order.
using Block = std::array<float8, 4>;

/// The 32 newest history values from 32 sub-band samples: one half from a DCT-III of neighbour sums, the other
/// from a rotated 8-point FFT, combined with the factors of the modulation. They are stored and returned.
Block modulate(const float* x, float* newest, const State& state) {
    // a[0] = sqrt 2 x[0], a[i] = x[2i - 1] + x[2i]; b, their DCT-III, by the kernel that DctInverse_32f runs for
    // dctState, inlined, whose inputs are formed in its lanes straight from the samples.
    const Dct16Inputs a = {pairSums<2, 0, 6, 4>(x + 5, x + 1),
                           pairSums<0, 2, 4, 6>(x + 23, x + 27),
                           pairSums<0, 2, 4, 6>(x + 7, x + 11),
                           pairSums<2, 0, 6, 4>(x + 21, x + 17),
                           1.4142135f * x[0],
                           x[15] + x[16]};
    const auto [zLow, zHigh] = dctInverse16Split(a, state.dctState->twiddles.get());

    // q[k] = x[2k] + x[2k + 1]; c[j] = q[2j] + i q[15 - 2j].
    const auto [evenLow, oddLow] = loadDeinterleaved<float8>(x);  // x0, x2, .. x14 and x1, x3, .. x15
    const auto [evenHigh, oddHigh] = loadDeinterleaved<float8>(x + 16);
    const auto [qEven, qOdd] = deinterleave(evenLow + oddLow, evenHigh + oddHigh);
    const Complex<float8> c = Complex<float8>{qEven, reverse(qOdd)} * loadSplit<float8>(PreTwiddleRe, PreTwiddleIm);

    // The 8-point kernels that DctInverse_32f and ComplexFftForward_32fc run for dctState and fftState, side by
    // side: the DCT's inverse DFT, as the forward DFT of the exchanged parts, in the low halves, c in the high.
    const auto [yLow, yHigh] = fft8InFours<float8>({withLowHalf<0>(zLow.im, c.re), withLowHalf<0>(zLow.re, c.im)},
                                                   {withLowHalf<4>(zHigh.im, c.re), withLowHalf<4>(zHigh.re, c.im)});
    // In lane order, b[n] for the even n ascending and the odd n descending is v, the DCT's inverse DFT, itself.
    const std::array<float8, 2> b = dctInverse16InverseDft(yLow, yHigh);
    const Complex<float8> d = {shuffle<4, 5, 6, 7, 12, 13, 14, 15>(yLow.re, yHigh.re),
                               shuffle<4, 5, 6, 7, 12, 13, 14, 15>(yLow.im, yHigh.im)};
    Complex<float8> rotated = d * loadSplit<float8>(PostTwiddleRe, PostTwiddleIm);
    // e[2j] = Re d[j] and e[2j + 1] = -Im d[7 - j]: in lane order, the real parts and the negated imaginary ones.
    const std::array<float8, 2> e = {rotated.re * 0.35355338f, -(rotated.im * 0.35355338f)};

    Block values;
    for (int half = 0; half < 2; ++half) {
        const float8 u = e[half] + b[half], w = e[half] - b[half];
        const float8 cosine = load<float8>(CombineFactors.data() + 8 * half);
        const float8 sine = load<float8>(CombineFactors.data() + 16 + 8 * half);
        values[half] = u * cosine - w * sine;
        values[2 + half] = u * cosine + w * sine;
    }
    for (int i = 0; i < 4; ++i) store(newest + 8 * i, values[i]);
    return values;
}

/// Adds this call's terms to the sums that the last call prepared, into dst, and prepares the next call's sums
/// in `sums`. The terms are those of the even ages, each sum running over them in order: this call's modulation,
/// at hand in registers, then older(b), the one of b calls back. All but dst is in lane order: the sums of outputs
/// n and 31 - n, n < 16, as the runs of 16 at 0 and 16.
template <class Older>
void window(const Block& newest, Older older, float* sums, const float* win, float* dst) {
    const auto values = [&](int m, int i) { return m == 0 ? newest[i] : load<float8>(older(2 * m) + 8 * i); };
    // This call's outputs: values n < 16 of each block.
    float8 now[2] = {load<float8>(sums), load<float8>(sums + 8)};
    float8 nowMirror[2] = {load<float8>(sums + 16), load<float8>(sums + 24)};
    for (int m = 0; m < 8; ++m) {
        for (int half = 0, n = 0; half < 2; ++half, n += 8) {
            const float8 current = values(m, half);
            now[half] = now[half] + current * load<float8>(win + 64 * m + n);
            nowMirror[half] = nowMirror[half] - current * load<float8>(win + 64 * m + 16 + n);
        }
    }
    // The next call's: values 16 + n.
    float8 next[2] = {}, nextMirror[2] = {};
    for (int m = 0; m < 8; ++m) {
        for (int half = 0, n = 0; half < 2; ++half, n += 8) {
            const float8 value = values(m, 2 + half);
            next[half] = next[half] - value * load<float8>(win + 64 * m + 32 + n);
            nextMirror[half] = nextMirror[half] - value * load<float8>(win + 64 * m + 48 + n);
        }
    }
    for (int half = 0; half < 2; ++half) {
        store(sums + 8 * half, next[half]);
        store(sums + 16 + 8 * half, nextMirror[half]);
    }
    // Outputs 0 .. 15 are the even n of now and the odd n of it backwards; outputs 16 .. 31, those of the mirror.
    const auto low = interleave(now[0], reverse(now[1])), high = interleave(nowMirror[1], reverse(nowMirror[0]));
    store(dst, low[0]);
    store(dst + 8, low[1]);
    store(dst + 16, high[0]);
    store(dst + 24, high[1]);
}

void synthesize(const float* src, float* dst, const float* win, State& state) {
    // The ring turns by one block: the oldest gives its place to the newest.
    const unsigned newest = (static_cast<unsigned>(state.newestBlock) + 15) % 16;  // unsigned: a mask, not a division
    state.newestBlock = static_cast<int32_t>(newest);
    float* const history = state.history.get();
    const Block values = modulate(src, history + 32 * newest, state);
    window(
        values, [=](unsigned age) { return history + 32 * ((newest + age) % 16); }, state.overlap.get(), win, dst);
}

}  // namespace
}  // namespace kolac

using namespace kolac;

Status kolsSynthesisFilterGetSize_DTS_32f(int* pSize) {
    if (anyNull(pSize)) return StatusNullPointer;
    *pSize = layout().bytes;
    return StatusOk;
}

Status kolsSynthesisFilterInit_DTS_32f(void* pMem) {
    if (anyNull(pMem)) return StatusNullPointer;
    build(pMem, 0);
    return StatusOk;
}

Status kolsSynthesisFilterInitAlloc_DTS_32f(SynthesisFilterState_DTS_32f** ppState) {
    if (anyNull(ppState)) return StatusNullPointer;
    void* const block = AllocBlock_8u(layout().bytes);
    if (block == nullptr) return StatusNoMemory;
    build(block, 1);
    *ppState = static_cast<SynthesisFilterState_DTS_32f*>(block);
    return StatusOk;
}

Status kolsSynthesisFilterFree_DTS_32f(void* pState) {
    if (anyNull(pState)) return StatusNullPointer;
    const auto* const state = stateAt<State, 16>(pState);
    if (state->stateId != DtsStateId) return StatusWrongState;
    if (state->allocatedFlag == 1) FreeBlock(pState);
    return StatusOk;
}

Status kolsSynthesisFilter_DTS_32f(const float* pSrc, float* pDst, int filterType, void* pState) {
    if (anyNull(pSrc, pDst, pState)) return StatusNullPointer;
    if (filterType != 0 && filterType != 1) return StatusBadArgument;
    auto* const state = stateAt<State, 16>(pState);
    if (state->stateId != DtsStateId) return StatusWrongState;
    synthesize(pSrc, pDst, filterType == 0 ? WindowType0.data() : WindowType1.data(), *state);
    return StatusOk;
}
