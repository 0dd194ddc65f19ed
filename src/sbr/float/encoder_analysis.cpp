// The SBR encoder's 64-band complex analysis of one slot from the caller's window of 640 samples, through one
// 64-point FFT. The state holds only the FFT.
#include <array>

#include "frame/checks.h"
#include "frame/memory.h"
#include "kolac/sbr.h"
#include "sbr/prototype_table.h"
#include "transform/fft/complex_fft.h"
#include "vector/complex.h"
#include "vector/table_math.h"

namespace {

// Turns the latest 640 real samples into 64 complex bands, X[k] = sum of u[n] exp(i pi (2k + 1)(2n
// + 1) / 256) over n < 128, where u is the windowed input folded to 128 values. Set-up lays the
// header, the FFT's scratch and the FFT's state in one block, the caller's or one allocated here.
// Callers keep the raw block pointer; later calls find the aligned header from it and check its
// tag.
struct AnalysisFilterEncState_SBR_32f {
    int32_t stateId;
    kolac::Offset<kolac::ComplexFftState_32fc> fft;
    kolac::Offset<uint8_t> fftMemory;
    kolac::Offset<uint8_t> fftWorkBuffer;
    int32_t allocatedFlag;
    int32_t reserved[7];
};
static_assert(sizeof(AnalysisFilterEncState_SBR_32f) == 48);

}  // namespace

namespace kolac {
namespace {

constexpr int32_t EncoderTag = stateTag('j');
constexpr int FftOrder = 6;

constexpr Complex_32fc unit(double angle) {
    return {static_cast<float>(math::cos(angle)), static_cast<float>(math::sin(angle))};
}

// exp(i pi (4n - 1) / 512), and the rotations of the even and the odd bands, exp(i pi (4p + 1.5) / 256) and
// exp(i pi (4p + 2.5) / 256).
constexpr auto PreTwiddle = makeTable<Complex_32fc, 64>([](int n) { return unit(math::pi * (4 * n - 1) / 512); });
// These offsets absorb the -1 of PreTwiddle: 1.5 - 0.5 gives even bands the phase pi (4p + 1) /
// 256, and 2.5 + 0.5 gives odd bands, whose bin is conjugated, pi (4p + 3) / 256.
constexpr auto EvenTwiddle = makeTable<Complex_32fc, 32>([](int p) { return unit(math::pi * (4 * p + 1.5) / 256); });
constexpr auto OddTwiddle = makeTable<Complex_32fc, 32>([](int p) { return unit(math::pi * (4 * p + 2.5) / 256); });

struct Sizes {
    int state, init, work;
};

Sizes fftSizes() {
    Sizes sizes{};
    ComplexFftGetSize_32fc(FftOrder, FftScaleNone, 2, &sizes.state, &sizes.init, &sizes.work);
    return sizes;
}

// Slack for the rounding to 16, and the header.
constexpr int FixedBytes = 15 + int{sizeof(AnalysisFilterEncState_SBR_32f)};

// Has to cover what build lays out. An FFT state of 100 bytes takes roundUp(104, 16) = 112, which
// keeps the parts aligned.
int stateBytes(const Sizes& sizes) { return roundUp(sizes.state + 4, 16) + roundUp(sizes.work + 4, 16) + FixedBytes; }

AnalysisFilterEncState_SBR_32f* encoderState(uint8_t* block) {
    auto* const state = stateAt<AnalysisFilterEncState_SBR_32f, 16>(block);
    return state->stateId == EncoderTag ? state : nullptr;
}

void build(uint8_t* block, uint8_t* initBuffer) {
    const Sizes sizes = fftSizes();
    auto* const state = stateAt<AnalysisFilterEncState_SBR_32f, 16>(block);
    auto* const end = reinterpret_cast<uint8_t*>(state + 1);
    state->stateId = EncoderTag;
    state->fftWorkBuffer = end;
    state->fftMemory = end + roundUp(sizes.work + 4, 16);
    ComplexFftState_32fc* fft = nullptr;
    ComplexFftInit_32fc(&fft, FftOrder, FftScaleNone, 2, state->fftMemory.get(), initBuffer);
    state->fft = fft;
    state->allocatedFlag = 0;
}

void analyse(const float* src, Complex_32fc* dst, const AnalysisFilterEncState_SBR_32f& state) {
    // u(n) = sum_j x[639 - n - 128 j] c(n + 128 j): the newest sample meets c(0).
    std::array<float, 128> u{};
    // Five taps 128 apart use each sample once: n = 127, j = 4 reads x[0] with c(639).
    for (int n = 0; n < 128; ++n) {
        float sum = src[639 - n] * QmfPrototype_SBR_32f[n];
        for (int j = 1; j < 5; ++j) sum += src[639 - n - 128 * j] * QmfPrototype_SBR_32f[n + 128 * j];
        u[n] = sum;
    }
    std::array<Complex_32fc, 64> z;
    // Reversed input makes the forward FFT sum with exp(+2 pi i n p / 64): m = 1 takes n = 63, and
    // the modulo keeps m = 0 at n = 0. u[n + 64] fits the imaginary part because its phase is i
    // times that of u[n] in even bands, -i times in odd ones.
    for (int m = 0; m < 64; ++m) {
        const int n = (64 - m) % 64;
        z[m] = Complex_32fc{u[n], u[n + 64]} * PreTwiddle[n];
    }
    // Runs in place on scratch kept in the state, so calls that share a state must not overlap,
    // const though it is.
    ComplexFftForward_32fc(z.data(), z.data(), state.fft.get(), state.fftWorkBuffer.get());
    for (int p = 0; p < 32; ++p) {
        // Bins p and 63 - p meet without overlap: p = 0 reads bins 0 and 63, p = 31 reads 31 and
        // 32.
        dst[2 * p] = EvenTwiddle[p] * z[p];
        dst[2 * p + 1] = OddTwiddle[p] * Complex_32fc{z[63 - p].re, -z[63 - p].im};
    }
}

}  // namespace
}  // namespace kolac

using namespace kolac;

Status kolsAnalysisFilterEncGetSize_SBR_32f(int* pStateSize, int* pInitBufSize) {
    if (anyNull(pStateSize, pInitBufSize)) return StatusNullPointer;
    const Sizes sizes = fftSizes();
    *pStateSize = stateBytes(sizes);
    *pInitBufSize = sizes.init + 4;
    return StatusOk;
}

Status kolsAnalysisFilterEncInit_SBR_32f(uint8_t* pStateMem, uint8_t* pInitBuf) {
    if (anyNull(pStateMem, pInitBuf)) return StatusNullPointer;
    build(pStateMem, pInitBuf);
    return StatusOk;
}

Status kolsAnalysisFilterEncInitAlloc_SBR_32f(uint8_t** ppState) {
    if (anyNull(ppState)) return StatusNullPointer;
    const Sizes sizes = fftSizes();
    *ppState = nullptr;
    OwnedBlock block(AllocBlock_8u(stateBytes(sizes)));
    if (!block) return StatusNoMemory;
    const OwnedBlock initBuffer(AllocBlock_8u(sizes.init + 4));
    if (!initBuffer) return StatusNoMemory;
    build(block.get(), initBuffer.get());
    // Has to follow build, which clears the flag.
    stateAt<AnalysisFilterEncState_SBR_32f, 16>(block.get())->allocatedFlag = 1;
    *ppState = block.release();
    return StatusOk;
}

Status kolsAnalysisFilterEncFree_SBR_32f(uint8_t* pState) {
    if (anyNull(pState)) return StatusNullPointer;
    const AnalysisFilterEncState_SBR_32f* const state = encoderState(pState);
    if (state == nullptr) return StatusWrongState;
    // Frees the pointer the allocator gave, not the aligned header. A block in the caller's own
    // memory is left alone and still yields StatusOk.
    if (state->allocatedFlag == 1) FreeBlock(pState);
    return StatusOk;
}

Status kolsAnalysisFilterEnc_SBR_32f32fc(const float* pSrc, Complex_32fc* pDst, uint8_t* pState) {
    if (anyNull(pSrc, pDst, pState)) return StatusNullPointer;
    const AnalysisFilterEncState_SBR_32f* const state = encoderState(pState);
    if (state == nullptr) return StatusWrongState;
    analyse(pSrc, pDst, *state);
    return StatusOk;
}
