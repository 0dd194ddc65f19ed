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
#include "transform/dts/dts_prototypes.h"
#include "transform/fft/complex_fft.h"
#include "vector/complex.h"
#include "vector/copy.h"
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
    kolac::Offset<float> history;                         // 16 blocks of 32 modulated values, the newest first
    kolac::Offset<float> overlap;                         // 32 output sums for this call, then 32 for the next
    int32_t reserved[4];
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

/// e^(-i pi (4j + 1) / 64) and e^(-i pi j / 16), j < 8.
constexpr auto PreTwiddle = makeTable<Complex_32fc, 8>([](int j) {
    const double angle = math::pi * (4 * j + 1) / 64;
    return Complex_32fc{static_cast<float>(math::cos(angle)), static_cast<float>(-math::sin(angle))};
});
constexpr auto PostTwiddle = makeTable<Complex_32fc, 8>([](int j) {
    const double angle = math::pi * j / 16;
    return Complex_32fc{static_cast<float>(math::cos(angle)), static_cast<float>(-math::sin(angle))};
});

/// 1 / (4 cos(pi (2k + 1) / 128)) for k < 16, then -1 / (4 sin(pi (2k + 1) / 128)).
constexpr auto CombineFactors = makeTable<float, 32>([](int i) {
    const double angle = math::pi * (2 * (i % 16) + 1) / 128;
    return i < 16 ? 1 / (4 * math::cos(angle)) : -1 / (4 * math::sin(angle));
});
static_assert(CombineFactors[0] > 0.25f && CombineFactors[0] < 0.2501f);

/// The prototype with the sign of its 64-tap blocks, D[n] = (-1)^floor(n / 64) p[n], stored so that the windowing
/// reads it forwards: in each block of 64, taps 0..15, then 31 down to 16, then 32..47, then 63 down to 48.
constexpr std::array<float, 512> windowOf(const std::array<float, 512>& prototype) {
    return makeTable<float, 512>([&](int r) {
        const int block = r / 64 * 64, i = r % 64;
        const int n = block + (i < 16 || (i >= 32 && i < 48) ? i : i < 32 ? 47 - i : 111 - i);
        return block / 64 % 2 == 0 ? prototype[n] : -prototype[n];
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

/// The 32 newest history values from 32 sub-band samples.
void modulate(const float* x, float* newest, const State& state) {
    uint8_t* const buffer = state.workBuffer.get();
    std::array<float, 16> a, b;
    a[0] = 1.4142135f * x[0];
    for (int i = 1; i < 16; ++i) a[i] = x[2 * i - 1] + x[2 * i];
    DctInverse_32f(a.data(), b.data(), state.dctState.get(), buffer);

    std::array<float, 16> q;
    for (int k = 0; k < 16; ++k) q[k] = x[2 * k] + x[2 * k + 1];
    std::array<Complex_32fc, 8> c;
    for (int j = 0; j < 8; ++j) c[j] = {q[2 * j], q[15 - 2 * j]};
    MultiplyComplex_32fc_I(PreTwiddle.data(), c.data(), 8);
    ComplexFftForward_32fc(c.data(), c.data(), state.fftState.get(), buffer);
    MultiplyComplex_32fc_I(PostTwiddle.data(), c.data(), 8);
    MultiplyByScalar_32f_I(0.35355338f, &c[0].re, 16);
    std::array<float, 16> e;
    for (int j = 0; j < 8; ++j) {
        e[2 * j] = c[j].re;
        e[2 * j + 1] = -c[7 - j].im;
    }

    for (int k = 0; k < 16; k += 8) {
        const float8 ek = load<float8>(e.data() + k), bk = load<float8>(b.data() + k);
        const float8 u = ek + bk, w = ek - bk;
        const float8 cosine = load<float8>(CombineFactors.data() + k);
        const float8 sine = load<float8>(CombineFactors.data() + 16 + k);
        store(newest + k, u * cosine - w * sine);
        store(newest + 16 + k, u * cosine + w * sine);
    }
}

/// Adds this call's terms to the sums prepared by the last call, and prepares the next call's sums. Each sum runs
/// over the eight blocks in order.
void window(const float* h, float* o, const float* win) {
    for (int n = 0; n < 16; n += 8) {
        float8 now = load<float8>(o + n);
        float8 nowMirror = reverse(load<float8>(o + 24 - n));  // O[31 - n], O[30 - n], ...
        float8 next = {}, nextMirror = {};
        for (int m = 0; m < 512; m += 64) {
            const float8 current = load<float8>(h + m + n);
            now = now + current * load<float8>(win + m + n);
            nowMirror = nowMirror - current * load<float8>(win + m + 16 + n);
            const float8 older = load<float8>(h + m + 16 + n);
            next = next - older * load<float8>(win + m + 32 + n);
            nextMirror = nextMirror - older * load<float8>(win + m + 48 + n);
        }
        store(o + n, now);
        store(o + 24 - n, reverse(nowMirror));
        store(o + 32 + n, next);
        store(o + 56 - n, reverse(nextMirror));
    }
}

void synthesize(const float* src, float* dst, const float* win, const State& state) {
    float* const h = state.history.get();
    float* const o = state.overlap.get();
    modulate(src, h, state);
    window(h, o, win);
    CopyBlock_32f(o, dst, 32);
    CopyBlock_32f(o + 32, o, 32);
    MoveBlock_32f(h, h + 32, 480);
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
    const auto* const state = stateAt<State, 16>(pState);
    if (state->stateId != DtsStateId) return StatusWrongState;
    synthesize(pSrc, pDst, filterType == 0 ? WindowType0.data() : WindowType1.data(), *state);
    return StatusOk;
}
