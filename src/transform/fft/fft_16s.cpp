// The complex FFT on 16-bit pairs. Up to 8 points the samples are widened by 15 - order guard bits, transformed
// exactly but for the Q14 factors of the 8-point butterfly, and narrowed with one rounding shift; from 16 points
// on, and for any hint above 1, the float FFT does the work.
#include "transform/fft/fft_16s.h"

#include <algorithm>

#include "frame/checks.h"
#include "frame/memory.h"
#include "transform/fft/bit_reversal.h"
#include "transform/fft/complex_fft.h"
#include "vector/conversion.h"
#include "vector/fill.h"
#include "vector/fixed_point.h"
#include "vector/lanes.h"
#include "vector/table_math.h"

namespace kolac {
namespace {

// round(16384 sin(pi k / 512)): a Q14 quarter wave of a 1024-point circle.
constexpr auto QuarterSineTable_16s =
    makeTable<int16_t, 256>([](int k) { return math::round(16384 * math::sin(math::pi * k / 512)); });
// The two ends that later code leans on: entry 128 is 16384 sin(pi / 4) = 11585.2, and entry 255
// already rounds up to 16384. The full quarter, index 256, is not stored.
static_assert(QuarterSineTable_16s[128] == 11585 && QuarterSineTable_16s[255] == 16384);

constexpr int HeaderBytes = sizeof(ComplexFftState_16sc);

/// The integer path serves orders 1 to 3 unless the hint asks for floats.
bool takesIntegerPath(int order, int hint) { return order >= 1 && order <= 3 && (hint == 0 || hint == 1); }

// Powers of two as right shifts. oddHalfFlag marks the factor 1/sqrt(2) that no shift can express.
struct Normalisation {
    int32_t forwardShift, inverseShift, oddHalfFlag;
};

/// False for a flag other than 1, 2, 4 and 8.
bool normalisationOf(int flag, int order, Normalisation& result) {
    switch (flag) {
        case FftScaleForward: result = {order, 0, 0}; return true;
        case FftScaleInverse: result = {0, order, 0}; return true;
        // 1/sqrt(N) is 2^-(order / 2). Order 2 gives a shift of 1 and nothing over; order 3 gives
        // a shift of 1 and the flag, since 1/2 times 1/sqrt(2) is 1/sqrt(8).
        case FftScaleBoth: result = {order >> 1, order >> 1, order % 2}; return true;
        case FftScaleNone: result = {0, 0, 0}; return true;
        default: return false;
    }
}

// The order passed here does not matter, because only the switch on the flag decides the answer.
bool isFlag(int flag) {
    Normalisation unused;
    return normalisationOf(flag, 0, unused);
}

// Sizes of the integer path's blocks, N = 2, 4 or 8.
int integerTableBytes(int n) { return roundUp(8 * n, 64) + roundUp(4 * (n / 4) + 4, 64); }
// Room for the N/4 + 1 sine entries of 2 bytes, rounded up to 64. The 65 is the 2 bytes of the
// last entry plus 63 for the rounding.
int integerInitBytes(int n) { return (2 * (n / 4) + 65) & ~63; }

/// Steps 2 and 3 of every set-up: a zeroed header with the normalisation of the flag. False for a bad flag, and
/// the header's stateId is then 0.
bool startHeader(ComplexFftState_16sc* state, int order, int flag, int hint, int32_t allocatedFlag) {
    // The block is cleared before the flag is checked, so a bad flag still overwrites the caller's
    // memory.
    ZeroFill_8u(state, HeaderBytes);
    state->stateId = ComplexFft16sStateId;
    state->order = order;
    state->hint = hint;
    state->allocatedFlag = allocatedFlag;
    Normalisation normalisation;
    if (!normalisationOf(flag, order, normalisation)) {
        state->stateId = 0;
        return false;
    }
    state->forwardShift = normalisation.forwardShift;
    state->inverseShift = normalisation.inverseShift;
    state->oddHalfFlag = normalisation.oddHalfFlag;
    return true;
}

// 52 bytes past a multiple of 64: aligned for the 32-bit swap list, but not for a float state,
// which has to be rounded up to the next boundary.
uint8_t* endOfHeader(ComplexFftState_16sc* state) { return reinterpret_cast<uint8_t*>(state) + HeaderBytes; }

/// The tables of the integer path, or the float state, from an init buffer at a multiple of 64.
Status buildTables(ComplexFftState_16sc* state, int flag, uint8_t* init) {
    const int order = state->order;
    const int n = 1 << order;
    if (takesIntegerPath(order, state->hint)) {
        auto* const sine = reinterpret_cast<int16_t*>(init);
        BuildSineTable_16s(order, sine);
        auto* const swaps = reinterpret_cast<int32_t*>(endOfHeader(state));
        auto* const twiddles = reinterpret_cast<int16_t*>(fft::BuildBitReversalSwapList_32s(order, swaps));
        // The sine table has the order of the transform itself, so it is read with a stride of 1.
        // It is not needed once the quadruples are written, which is why it can live in the init
        // buffer.
        BuildRadix4Twiddles_16s(order, sine, order, twiddles);
        state->swapPairs = swaps;
        state->twiddleTable = twiddles;
        state->workBytes = 8 * n;
        return StatusOk;
    }
    // This has to come before 8 * n is formed: at order 28 that product would be 2^31, one more
    // than an int holds.
    if (order > LargestFft16sOrder) return StatusBadFftOrder;
    state->floatPath = 1;
    ComplexFftState_32fc* fft = nullptr;
    // The flag goes on to the float state, which therefore applies the normalisation itself;
    // forwardShift and oddHalfFlag play no part on this path.
    Status status = ComplexFftInit_32fc(&fft, order, flag, 0, endOfHeader(state), init);
    int fftWork = 0;
    if (status == StatusOk) status = ComplexFftGetBufSize_32fc(fft, &fftWork);
    if (status != StatusOk) return status;
    state->fftState = fft;
    // The samples as float pairs take the first 8 n bytes and the float FFT's own work area
    // follows. fftWork already includes the slack for rounding that second part up to 64.
    state->workBytes = fftWork + 8 * n;
    return StatusOk;
}

// ---- The integer butterflies. Sums wrap at 32 bits; the guard bits keep them from doing so.

using Value = Complex_32sc;

KOLAC_INLINE Value operator+(Value a, Value b) { return {addWrap(a.re, b.re), addWrap(a.im, b.im)}; }
KOLAC_INLINE Value operator-(Value a, Value b) { return {subWrap(a.re, b.re), subWrap(a.im, b.im)}; }

/// -i v and +i v.
KOLAC_INLINE Value timesMinusI(Value v) { return {v.im, negateWrap(v.re)}; }
KOLAC_INLINE Value timesI(Value v) { return {negateWrap(v.im), v.re}; }

/// floor(x / 2^13) of the Q14 product, the exact value held in 64 bits.
KOLAC_INLINE int32_t q14(int64_t x) { return static_cast<int32_t>(x >> 13); }

/// v (c - i s) / 2^14 for the quadruple (c, s, -s, c), each part halved first so that it fits 16-bit lanes.
KOLAC_INLINE Value rotate(Value v, const int16_t* quadruple) {
    // Halving first is why q14 shifts by 13 and not 14. With v = (100, 0) and c = s = 11585, 50 *
    // 11585 = 579250 gives 70 for the real part, and its negative gives -71 for the imaginary one,
    // as the shift rounds down.
    const int64_t re = v.re >> 1, im = v.im >> 1;
    return {q14(re * quadruple[0] + im * quadruple[1]), q14(re * quadruple[2] + im * quadruple[3])};
}

}  // namespace

int16_t* BuildSineTable_16s(int order, int16_t* pDst) {
    const int quarter = (1 << order) / 4;
    // Order 3 picks entries 0 and 128 of the 1024-point circle, giving 0 and 11585. Order 1 has no
    // quarter to step through and stores just the final 16384.
    for (int k = 0; k < quarter; ++k) pDst[k] = QuarterSineTable_16s[k << (10 - order)];
    pDst[quarter] = 16384;
    return alignUp(pDst + quarter + 1, 64);
}

int16_t* BuildRadix4Twiddles_16s(int order, const int16_t* pSine, int sineOrder, int16_t* pDst) {
    const int n = 1 << order;
    const int quarter = n / 4;
    const int stride = 1 << (sineOrder - order);
    const auto put = [pDst](int k, int c, int s) {
        pDst[4 * k] = static_cast<int16_t>(c);
        pDst[4 * k + 1] = static_cast<int16_t>(s);
        pDst[4 * k + 2] = static_cast<int16_t>(-s);
        pDst[4 * k + 3] = static_cast<int16_t>(c);
    };
    const auto cosine = [pDst](int k) -> int { return pDst[4 * k]; };
    const auto sine = [pDst](int k) -> int { return pDst[4 * k + 1]; };
    if (n == 2) {
        put(0, 16384, 0);  // the quarter wave of two points has no entry below its last
    } else {
        // The cosine is the sine table read backwards from its last entry, so pSine must hold the
        // closing 16384.
        for (int k = 0; k < quarter; ++k) put(k, pSine[(quarter - k) * stride], pSine[k * stride]);
        // The second quarter comes from cos(t + pi/2) = -sin(t) and sin(t + pi/2) = cos(t). It
        // reads quadruples back from pDst, so the first quarter must already be there.
        for (int k = quarter; k < n / 2; ++k) put(k, -sine(k - quarter), cosine(k - quarter));
    }
    // Half a turn on, both signs flip. For N = 8 entry 1 is (11585, 11585), entry 3 is (-11585,
    // 11585) and entry 5 is (-11585, -11585).
    for (int k = n / 2; k < n; ++k) put(k, -cosine(k - n / 2), -sine(k - n / 2));
    return alignUp(pDst + 4 * n, 64);
}

void WidenShift_16s32s(const int16_t* pSrc, int32_t* pDst, int len, int shift) {
    forLanes<int4>(len, [=]<class V>(V, int i) {
        store(pDst + i, shiftLeftWrap(convert<int32_t>(load<LanesLike<int16_t, V>>(pSrc + i)), shift));
    });
}

void ComplexFftRadix_32sc(Complex_32sc* pData, int N, const int16_t* pTwiddles) {
    Value* const x = pData;
    int length = N;
    // N = 8 runs one radix-4 stage and leaves length 2; N = 4 leaves length 1; N = 2 skips this
    // loop altogether.
    for (; length > 2; length /= 4) {
        const int q = length / 4;
        const int step = N / length;
        for (int g = 0; g < N; g += length) {
            for (int k = 0; k < q; ++k) {
                Value* const at = x + g + k;
                const Value a = at[0], b = at[q], c = at[2 * q], d = at[3 * q];
                const Value s1 = a + c, d1 = a - c, s2 = b + d, d2 = b - d;
                // t1, t2 and t3 are the outputs of frequency 1, 2 and 3. They are stored in the
                // order 0, 2, 1, 3, which makes the whole result come out bit-reversed.
                const Value t2 = s1 - s2, t1 = d1 - timesI(d2), t3 = d1 + timesI(d2);
                at[0] = s1 + s2;
                // All three factors are 1 here, so nothing is halved or rounded and the 4-point
                // transform stays exact.
                if (k == 0) {
                    at[q] = t2;
                    at[2 * q] = t1;
                    at[3 * q] = t3;
                } else if (8 * k == length) {
                    // e^(-i pi / 4), e^(-i pi / 2) and e^(-3i pi / 4) with C = round(2^14 / sqrt 2).
                    constexpr int64_t C = 11585;
                    // Summing before multiplying leaves one rounding for each component. As t1 =
                    // d1 - i d2, the real part of t1 (1 - i) is d1.re + d2.im + d1.im - d2.re,
                    // which is p.im + m.re.
                    const Value p = d1 + d2, m = d1 - d2;
                    const int64_t pRe = p.re >> 1, pIm = p.im >> 1, mRe = m.re >> 1, mIm = m.im >> 1;
                    at[q] = timesMinusI(t2);
                    at[2 * q] = {q14((pIm + mRe) * C), q14((mIm - pRe) * C)};
                    at[3 * q] = {q14((pIm - mRe) * C), q14((-pRe - mIm) * C)};
                } else {
                    // The table covers the circle of N points, so step scales the angle of a
                    // shorter block. With N = 64, length = 16 and k = 1, the third factor is entry
                    // 12, or 3/16 of a turn. The largest index stays below 3N/4.
                    at[q] = rotate(t2, pTwiddles + 4 * (2 * k * step));
                    at[2 * q] = rotate(t1, pTwiddles + 4 * (k * step));
                    at[3 * q] = rotate(t3, pTwiddles + 4 * (3 * k * step));
                }
            }
        }
    }
    if (length == 2) {
        for (int r = 0; r < N; r += 2) {
            const Value a = x[r], b = x[r + 1];
            x[r] = a + b;
            x[r + 1] = a - b;
        }
    }
}

void MultiplyInvSqrt2_32s_I(int32_t* pSrcDst, int len) {
    forLanes<int4>(len,
                   [=]<class V>(V, int i) { store(pSrcDst + i, mulShift<15>(load<V>(pSrcDst + i), splat<V>(23170))); });
}

void RoundNarrow_32s16s_Sfs(const int32_t* pSrc, int16_t* pDst, int len, int shift) {
    // From 32 on every value rounds to 0; the cap keeps the 64-bit sum exact.
    const int right = std::min(shift, 40);
    for (int n = 0; n < len; ++n) {
        // Widened so that adding the half cannot overflow. With a shift of 1, 5 becomes (5 + 1) >>
        // 1 = 3 and -5 becomes (-5 + 1) >> 1 = -2, so halves go up for both signs.
        const int64_t v = pSrc[n];
        pDst[n] = right > 0 ? saturate<int16_t>((v + (int64_t{1} << (right - 1))) >> right)
                            : shiftLeftSaturate<int16_t>(v, -int64_t{shift});
    }
}

Status ComplexFftGetSize_16sc(int order, int flag, int hint, int* pSpecSize, int* pInitSize, int* pWorkSize) {
    if (!inRange(order, 0, 30)) return StatusBadFftOrder;
    if (anyNull(pSpecSize, pInitSize, pWorkSize)) return StatusNullPointer;
    if (!isFlag(flag)) return StatusBadFftFlag;
    // One point is its own transform and every normalisation is 1, so neither tables nor buffers
    // are needed.
    if (order == 0) {
        *pSpecSize = 116;
        *pInitSize = 0;
        *pWorkSize = 0;
        return StatusOk;
    }
    const int n = 1 << order;
    if (takesIntegerPath(order, hint)) {
        *pSpecSize = integerTableBytes(n) + 128;
        *pInitSize = integerInitBytes(n) + 64;
        *pWorkSize = 8 * n + 64;
        return StatusOk;
    }
    if (order > LargestFft16sOrder) return StatusBadFftOrder;
    // The sizes are collected in locals so that the caller's three values stay untouched if the
    // float FFT refuses.
    int spec = 0, init = 0, work = 0;
    const Status status = ComplexFftGetSize_32fc(order, flag, 0, &spec, &init, &work);
    if (status != StatusOk) return status;
    *pSpecSize = spec + 128;
    *pInitSize = init + 64;
    *pWorkSize = work + 8 * n + 64;
    return StatusOk;
}

Status ComplexFftInit_16sc(ComplexFftState_16sc** ppState, int order, int flag, int hint, uint8_t* pMemSpec,
                           uint8_t* pMemInit) {
    if (anyNull(ppState)) return StatusNullPointer;
    if (!inRange(order, 0, 30)) return StatusBadFftOrder;
    if (anyNull(pMemSpec)) return StatusNullPointer;
    auto* const state = stateAt<ComplexFftState_16sc, 64>(pMemSpec);
    if (!startHeader(state, order, flag, hint, 0)) return StatusBadFftFlag;
    if (order > 0) {
        // Required from order 1 even where the float FFT itself would need no init memory.
        if (pMemInit == nullptr) {
            // With the id cleared, the other calls answer StatusWrongState for this block.
            state->stateId = 0;  // the tables are missing
            return StatusNullPointer;
        }
        const Status status = buildTables(state, flag, alignUp(pMemInit, 64));
        if (status != StatusOk) {
            state->stateId = 0;
            return status;
        }
    }
    *ppState = state;
    return StatusOk;
}

Status ComplexFftInitAlloc_16sc(ComplexFftState_16sc** ppState, int order, int flag, int hint) {
    if (anyNull(ppState)) return StatusNullPointer;
    if (!inRange(order, 0, 30)) return StatusBadFftOrder;
    const int n = 1 << order;
    int stateBytes = 64, initBytes = 0;
    if (takesIntegerPath(order, hint)) {
        // The added 64 is the 52-byte header rounded up. The block is used where it lies, with no
        // rounding of its address, so it has to start at a multiple of 64.
        stateBytes = integerTableBytes(n) + 64;
        initBytes = integerInitBytes(n);
    } else if (order > 0) {
        if (order > LargestFft16sOrder) return StatusBadFftOrder;
        int spec = 0, work = 0;
        const Status status = ComplexFftGetSize_32fc(order, flag, 0, &spec, &initBytes, &work);
        if (status != StatusOk) return status;
        stateBytes = spec + 64;
    }
    OwnedBlock block(AllocBlock_8u(stateBytes));
    if (!block) return StatusNoMemory;
    auto* const state = reinterpret_cast<ComplexFftState_16sc*>(block.get());
    if (!startHeader(state, order, flag, hint, 1)) return StatusBadFftFlag;
    if (order > 0) {
        const OwnedBlock init(initBytes > 0 ? AllocBlock_8u(initBytes) : nullptr);
        if (initBytes > 0 && !init) {
            state->stateId = 0;
            return StatusNoMemory;
        }
        // init is null when initBytes is 0; the float set-up needs that memory only from order 11.
        const Status status = buildTables(state, flag, init.get());
        if (status != StatusOk) {
            state->stateId = 0;
            return status;
        }
    }
    *ppState = block.release<ComplexFftState_16sc>();
    return StatusOk;
}

Status ComplexFftGetBufSize_16sc(const ComplexFftState_16sc* pState, int* pSize) {
    if (anyNull(pSize, pState)) return StatusNullPointer;
    if (pState->stateId != ComplexFft16sStateId) return StatusWrongState;
    *pSize = pState->workBytes >= 1 ? pState->workBytes + 64 : 0;
    return StatusOk;
}

Status ComplexFftFree_16sc(ComplexFftState_16sc* pState) {
    if (anyNull(pState)) return StatusNullPointer;
    if (pState->stateId != ComplexFft16sStateId) return StatusWrongState;
    // Cleared before the block may go, and also for a state in the caller's own memory, which can
    // then no longer be used by mistake.
    pState->stateId = 0;
    if (pState->allocatedFlag == 1) FreeBlock(pState);
    return StatusOk;
}

Status ComplexFftForward_16sc_Sfs(const int16_t* pSrc, int16_t* pDst, const ComplexFftState_16sc* pState,
                                  int scaleFactor, uint8_t* pBuffer) {
    if (anyNull(pState)) return StatusNullPointer;
    if (pState->stateId != ComplexFft16sStateId) return StatusWrongState;
    if (anyNull(pSrc, pDst)) return StatusNullPointer;
    if (pState->order == 0) {
        // Both samples are copied first, so pDst may be pSrc.
        const int32_t value[2] = {pSrc[0], pSrc[1]};
        RoundNarrow_32s16s_Sfs(value, pDst, 2, scaleFactor);
        return StatusOk;
    }
    const WorkBuffer work(pBuffer, pState->workBytes);
    if (work.get() == nullptr) return StatusNoMemory;  // every state needs a buffer
    const int n = 1 << pState->order;
    if (pState->floatPath == 0) {
        auto* const values = work.get<Complex_32sc>();
        // A component starts at no more than 2^15 * 2^(15 - order) = 2^(30 - order), so N complex
        // terms stay within sqrt(2) * 2^30, below 2^31. Order 3 gets 12 guard bits.
        const int guard = 15 - pState->order;
        WidenShift_16s32s(pSrc, &values->re, 2 * n, guard);
        ComplexFftRadix_32sc(values, n, pState->twiddleTable.get());
        // Done while the guard bits are still present, so rounding down costs less than 2^-guard
        // of an output unit. It treats every value alike and so may come before the reordering.
        if (pState->oddHalfFlag == 1) MultiplyInvSqrt2_32s_I(&values->re, 2 * n);
        fft::BitReverseBySwapList_32sc_I(values, n, pState->swapPairs.get());
        // In 64 bits: an extreme scale factor must not wrap round into the opposite extreme.
        const int64_t shift = int64_t{pState->forwardShift} + scaleFactor + guard;
        // One shift removes the guard bits and applies both scalings, so the result is rounded
        // once. For order 3, flag 1 and scale factor 0 it is 3 + 12 = 15: eight samples of 1000
        // add up to 8 * 4096000 = 32768000, and X[0] is 1000.
        RoundNarrow_32s16s_Sfs(&values->re, pDst, 2 * n, static_cast<int>(std::clamp<int64_t>(shift, -64, 64)));
        return StatusOk;
    }
    auto* const values = work.get<float>();
    // The transform runs in place on this copy and pDst is written last, so pSrc and pDst may
    // coincide and a failure of the float FFT leaves pDst as it was.
    IntToFloat_16s32f(pSrc, values, 2 * n);
    auto* const complexValues = reinterpret_cast<Complex_32fc*>(values);
    const Status status =
        ComplexFftForward_32fc(complexValues, complexValues, pState->fftState.get(), work.get() + 8 * n);
    if (status != StatusOk) return status;
    // Only the scale factor is left to apply, since the float state has already normalised.
    FloatToInt_32f16s_Sfs(values, pDst, 2 * n, RoundNearestEven, scaleFactor);
    return StatusOk;
}

}  // namespace kolac
