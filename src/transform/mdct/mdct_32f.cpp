// The MDCT on floats. Powers of two fold, rotate, run an N/4-point complex FFT and rotate again; 12 and 36 take a
// 3- or 9-point DFT forward and a flow graph of their own backward.
#include <bit>
#include <cmath>

#include "frame/checks.h"
#include "frame/memory.h"
#include "kolac/transform.h"
#include "transform/fft/complex_fft.h"
#include "transform/mdct/mdct.h"
#include "transform/mdct/mdct_fold.h"
#include "vector/complex.h"
#include "vector/fill.h"
#include "vector/lanes.h"

namespace kolac {
namespace {

// The choice is made at compile time and selects the state type, its id and the table gain. Both
// directions run the same forward FFT; what differs is the steps before and after it.
enum class Direction { Forward, Inverse };

template <Direction D>
using MdctState = std::conditional_t<D == Direction::Forward, MdctForwardState_32f, MdctInverseState_32f>;

// init and initAlloc store this tag in stateId; getBufSize, retire and transform compare it before
// they rely on the rest of the state, and a mismatch returns StatusWrongState.
template <Direction D>
constexpr int32_t idOf = D == Direction::Forward ? MdctForwardStateId : MdctInverseStateId;

// The range test comes first, so a zero or negative length never reaches the cast to unsigned.
// From 32 on, N/4 is a multiple of 8.
bool isPowerOfTwoLength(int len) { return len >= 32 && len <= MdctLongestLength && std::has_single_bit(unsigned(len)); }

bool isSupported(int len) { return len == 12 || len == 36 || isPowerOfTwoLength(len); }

// Log2 of len / 4, the number of complex points: 2048 has 11 trailing zeros, which gives order 9
// and an FFT of 512 points. It holds only for powers of two.
int fftOrderOf(int len) { return std::countr_zero(unsigned(len)) - 2; }

// ---- Tables

/// g sin(theta_k) for k < N/4, then g cos(theta_k), each rounded once from double precision.
template <Direction D>
void buildTwiddles(float* table, int len) {
    // A transform that reads the table applies it before and after the DFT, so the gain enters
    // squared: 2 forward and 2 / N backward. For N = 32 the inverse gain is 1 / sqrt(16) = 0.25,
    // which makes 1/16 overall.
    const double gain = D == Direction::Forward ? 1.4142135623730951 : 1.0 / std::sqrt(static_cast<double>(len / 2));
    const double step = 6.283185307179586 / static_cast<double>(len);
    const int quarter = len / 4;
    for (int k = 0; k < quarter; ++k) {
        // theta_k = 2 pi (k + 1/8) / N. The same shift of 1/8 suits the rotation on either side of
        // the DFT, so one table of N/2 floats serves both.
        const double angle = (static_cast<double>(k) + 0.125) * step;
        table[k] = static_cast<float>(gain * std::sin(angle));
        table[quarter + k] = static_cast<float>(gain * std::cos(angle));
    }
}

// ---- Powers of two. The first and the last step work on whole vectors; the FFT runs in place between them.

using FloatLane = float8;

/// z_i = (a c_i + b s_i) + j (b c_i - a s_i), written to z.
void MdctForwardPreTwiddle_32f(const float* x, Complex_32fc* z, const float* table, int quarter) {
    const mdct::Rotations<float> rotations(table, quarter);
    // The fold reads x from several places at once, so z must not overlap x; transformPowerOfTwo
    // passes the work buffer for it.
    mdct::foldAll<FloatLane>(x, quarter, [=]<class V>(V a, V b, int i) {
        const auto [re, im] = rotations.rotate(a, b, i);
        storeInterleaved(z + i, re, im);
    });
}

/// The forward's last step: y[2k] = Re Z_k c_k + Im Z_k s_k and y[N/2 - 1 - 2k] = Re Z_k s_k - Im Z_k c_k.
void MdctForwardPostTwiddle_32f(const Complex_32fc* z, float* y, const float* table, int quarter) {
    const mdct::Rotations<float> rotations(table, quarter);
    forLanes<FloatLane>(quarter, [=]<class V>(V, int k) {
        const int back = quarter - 1 - k;  // the highest index of the mirrored run
        const auto [re, im] = loadDeinterleaved<V>(z + k);
        const V even = re * rotations.cosinesAt<V>(k) + im * rotations.sinesAt<V>(k);
        // The odd output y[2k + 1] belongs to the mirrored index, since N/2 - 1 - 2 (N/4 - 1 - k)
        // = 2k + 1. The load ends at z[back], and reverse brings that value to lane 0, in step
        // with the tables read downwards.
        const auto [backRe, backIm] = loadDeinterleaved<V>(z + back - laneCount<V> + 1);
        const V odd =
            reverse(backRe) * rotations.sinesDownFrom<V>(back) - reverse(backIm) * rotations.cosinesDownFrom<V>(back);
        // With N = 32 and k = 0, y[0] comes from Z_0 and y[1] from Z_7. Interleaving the two lets
        // y be written in one rising run.
        storeInterleaved(y + 2 * k, even, odd);
    });
}

/// The inverse's first step: z_k = (a c_k + b s_k) + j (b c_k - a s_k) with a = X[2k], b = X[N/2 - 1 - 2k].
void MdctInversePreTwiddle_32f(const float* x, Complex_32fc* z, const float* table, int quarter) {
    const mdct::Rotations<float> rotations(table, quarter);
    const int half = 2 * quarter;
    forLanes<FloatLane>(quarter, [=]<class V>(V, int k) {
        const V a = mdct::loadEveryOther<V>(x + 2 * k);
        // Of the N/2 coefficients, the even ones are taken from the front and the odd ones from
        // the back. For N = 32 and k = 0, a starts with x[0], x[2] and b with x[15], x[13].
        const V b = mdct::loadEveryOtherDown<V>(x + half - 1 - 2 * k);
        const auto [re, im] = rotations.rotate(a, b, k);
        storeInterleaved(z + k, re, im);
    });
}

/// The inverse's last step, for k < N/8 and its mirror k' = N/4 - 1 - k at once, with P_k = Re Z_k c_k + Im Z_k
/// s_k and M_k = Re Z_k s_k - Im Z_k c_k:
///     y[Q + 2k] = -M_k, y[Q + 2k + 1] = -P_k',  y[Q - 2 - 2k] = P_k', y[Q - 1 - 2k] = M_k,
///     y[3Q + 2k] = -P_k, y[3Q + 2k + 1] = -M_k', and the same with k and k' exchanged in the first pair.
void MdctInversePostTwiddle_32f(const Complex_32fc* z, float* y, const float* table, int quarter) {
    const mdct::Rotations<float> rotations(table, quarter);
    const int q = quarter;
    // Each k yields eight outputs, four from Z_k and four from its mirror, so N/8 values of k
    // cover all N samples.
    forLanes<FloatLane>(q / 2, [=]<class V>(V, int k) {
        constexpr int L = laneCount<V>;
        const int back = q - 1 - k;
        const auto [re, im] = loadDeinterleaved<V>(z + k);
        const V c = rotations.cosinesAt<V>(k), s = rotations.sinesAt<V>(k);
        const V p = re * c + im * s, m = re * s - im * c;
        const auto [backReUp, backImUp] = loadDeinterleaved<V>(z + back - L + 1);
        const V backRe = reverse(backReUp), backIm = reverse(backImUp);
        const V bc = rotations.cosinesDownFrom<V>(back), bs = rotations.sinesDownFrom<V>(back);
        const V backP = backRe * bc + backIm * bs, backM = backRe * bs - backIm * bc;
        // The four stores fill one quarter of y each: the first y[Q..2Q) upwards, the second
        // y[2Q..3Q) downwards, the third y[0..Q) downwards, the fourth y[3Q..N) upwards. With Q =
        // 8, k = 0 and four lanes they begin at y[8], y[16], y[0] and y[24].
        storeInterleaved(y + q + 2 * k, -m, -backP);
        // Here the mirrored index leads, and it falls as the lanes rise, so both vectors are
        // reversed to match rising addresses.
        storeInterleaved(y + q + 2 * (back - L + 1), reverse(-backM), reverse(-p));
        storeInterleaved(y + q - 2 * k - 2 * L, reverse(backP), reverse(m));
        storeInterleaved(y + 3 * q + 2 * k, -p, -backM);
    });
}

template <Direction D>
Status transformPowerOfTwo(const float* src, float* dst, const MdctState<D>& state, uint8_t* work) {
    const int quarter = state.len / 4;
    // z takes 8 bytes for each of the N/4 values, and the FFT's own scratch starts right behind
    // it, at byte 4096 for N = 2048. All of src has gone into z before dst is first written, which
    // is why the in-place calls may pass one pointer for both.
    auto* const z = reinterpret_cast<Complex_32fc*>(work);
    if constexpr (D == Direction::Forward) {
        MdctForwardPreTwiddle_32f(src, z, state.twiddles, quarter);
    } else {
        MdctInversePreTwiddle_32f(src, z, state.twiddles, quarter);
    }
    const Status status = ComplexFftForward_32fc(z, z, state.fftState, work + 8 * quarter);
    // On failure dst has not been written yet.
    if (status != StatusOk) return status;
    if constexpr (D == Direction::Forward) {
        MdctForwardPostTwiddle_32f(z, dst, state.twiddles, quarter);
    } else {
        MdctInversePostTwiddle_32f(z, dst, state.twiddles, quarter);
    }
    return StatusOk;
}

// ---- 12 and 36. Every decimal stands for the float nearest to it.

using Cf = Complex<float>;

/// The 3-point DFT of a, b, c.
KOLAC_INLINE std::array<Cf, 3> dft3(Cf a, Cf b, Cf c) {
    // The factors are e^(-2 pi j / 3) = -0.5 - 0.8660254 j and its conjugate, so outputs 1 and 2
    // share the sum p and differ only in the sign of the term with d.
    const Cf p = b + c;
    const Cf d = b - c;
    return {{a + b + c,
             {a.re - 0.5f * p.re + 0.8660254f * d.im, a.im - 0.5f * p.im - 0.8660254f * d.re},
             {a.re - 0.5f * p.re - 0.8660254f * d.im, a.im - 0.5f * p.im + 0.8660254f * d.re}}};
}

/// The 9-point DFT in place, as three 3-point DFTs of every third value, a rotation, and three across.
void Dft9_32fc_I(Complex_32fc* z) {
    constexpr Cf W1 = {0.76604444f, -0.64278764f};  // e^(-2 pi j / 9)
    constexpr Cf W2 = {0.17364818f, -0.9848077f};   // e^(-4 pi j / 9)
    constexpr Cf W4 = {-0.9396926f, -0.34202015f};  // e^(-8 pi j / 9)
    const auto at = [z](int i) { return Cf{z[i].re, z[i].im}; };
    std::array<std::array<Cf, 3>, 3> groups;
    for (int g = 0; g < 3; ++g) groups[g] = dft3(at(g), at(g + 3), at(g + 6));
    // Output r of group g needs the factor e^(-2 pi j g r / 9). It is 1 where g or r is 0, so four
    // products remain, and W2 serves both cases with g r = 2.
    groups[1][1] = groups[1][1] * W1;
    groups[1][2] = groups[1][2] * W2;
    groups[2][1] = groups[2][1] * W2;
    groups[2][2] = groups[2][2] * W4;
    for (int r = 0; r < 3; ++r) {
        const auto across = dft3(groups[0][r], groups[1][r], groups[2][r]);
        // groups holds everything taken from z by now, so z can be overwritten. Output r + 3s
        // comes from step s across the groups: r = 1 and s = 2 give z[7].
        for (int s = 0; s < 3; ++s) z[r + 3 * s] = {across[s].re, across[s].im};
    }
}

void forwardShort(const float* src, float* dst, const float* table, int len, uint8_t* work) {
    const int quarter = len / 4;
    auto* const z = reinterpret_cast<Complex_32fc*>(work);
    // The quarter is 3 or 9 here, so the fold runs one value at a time. It finishes reading src
    // before the last loop writes dst, so the two may be the same array.
    mdct::foldAll<float>(src, quarter, [=](float a, float b, int i) {
        const float c = table[quarter + i], s = table[i];
        z[i] = {a * c + b * s, b * c - a * s};
    });
    if (len == 12) {
        const auto dft = dft3({z[0].re, z[0].im}, {z[1].re, z[1].im}, {z[2].re, z[2].im});
        for (int k = 0; k < 3; ++k) z[k] = {dft[k].re, dft[k].im};
    } else {
        Dft9_32fc_I(z);
    }
    // The even outputs rise while the odd ones fall. For N = 12, k = 0, 1, 2 write the pairs (0,
    // 5), (2, 3) and (4, 1), so each of the six outputs is set once.
    for (int k = 0; k < quarter; ++k) {
        const float c = table[quarter + k], s = table[k];
        dst[2 * k] = z[k].re * c + z[k].im * s;
        dst[len / 2 - 1 - 2 * k] = z[k].re * s - z[k].im * c;
    }
}

void inverse12(const float* x, float* y) {
    // One three-input kernel is used twice: on x[0], x[1] + x[2], x[3] + x[4] for r, e1 and e2,
    // and on u, x[0] + ... + x[3], v for f0, f1 and f2.
    const float u = x[0] + x[1];
    const float v = x[2] + x[3] + x[4] + x[5];
    const float r = x[0] - (x[3] + x[4]);
    const float e1 = x[0] + 0.8660254f * (x[1] + x[2]) + 0.5f * (x[3] + x[4]);
    const float e2 = x[0] - 0.8660254f * (x[1] + x[2]) + 0.5f * (x[3] + x[4]);
    const float t = -0.8660254f * (x[0] + x[1] + x[2] + x[3]);
    // The factors are 1 / (2 cos) of pi/4, pi/12 and 5 pi/12; they take out the cosine that
    // summing neighbours brought into the f half.
    const float f0 = 0.70710677f * (u - v);
    const float f1 = 0.5176381f * (u - t + 0.5f * v);
    const float f2 = 1.9318516f * (u + t + 0.5f * v);
    // Every input is in a local by now, so y may be x. The first six outputs are antisymmetric,
    // the last six symmetric. For x = {1, 0, 0, 0, 0, 0}, r = 1 and f0 = 0.7071, so y[1] =
    // 0.217761 * 0.2929 = 0.0638 and y[4] = -0.0638.
    y[0] = 0.13689f * (e2 - f2);
    y[1] = 0.217761f * (r - f0);
    y[2] = 0.638442f * (e1 - f1);
    y[3] = -y[2];
    y[4] = -y[1];
    y[5] = -y[0];
    y[6] = y[11] = -0.105039f * (e2 + f2);
    y[7] = y[10] = -0.090199f * (r + f0);
    y[8] = y[9] = -0.084052f * (e1 + f1);
}

/// The nine outputs of one half of the 36-point flow graph, from its nine inputs in[0] = A_0 (B_1), in[1] = A_2
/// (B_3), ..., in[8] = A_16 (B_17).
std::array<float, 9> inverse36Core(const std::array<float, 9>& in) {
    constexpr float K1 = 1.8793852f, K2 = 1.5320889f, K4 = 0.34729636f;  // 2 cos(pi/9), 2 cos(2pi/9), 2 cos(4pi/9)
    constexpr float M1 = 1.9696155f, M5 = 1.2855753f, M7 = 0.6840403f;   // 2 cos(pi/18), 2 cos(5pi/18), ...
    constexpr float R3 = 1.7320508f;                                     // sqrt(3)
    const float a0 = in[0], a2 = in[1], a4 = in[2], a6 = in[3], a8 = in[4], a10 = in[5], a12 = in[6], a14 = in[7],
                a16 = in[8];
    const float base = a12 + 2 * a0;
    // The p sums take inputs 0, 4, 8, 12, 16 and the q sums take 2, 6, 10, 14. Mirrored outputs j
    // and 8 - j have the same p and opposite q, so each pair costs one addition and one
    // subtraction.
    const float p1 = K1 * a4 + K2 * a8 + K4 * a16 + base;
    const float p2 = a4 - a8 - 2 * a12 - a16 + 2 * a0;
    const float p3 = base - K4 * a4 - K1 * a8 + K2 * a16;
    const float p4 = base - K2 * a4 + K4 * a8 - K1 * a16;
    const float q1 = M1 * a2 + M5 * a10 + M7 * a14 + R3 * a6;
    const float q2 = R3 * (a2 - a10 - a14);
    const float q3 = M5 * a2 - M7 * a10 + M1 * a14 - R3 * a6;
    const float q4 = M7 * a2 + M1 * a10 - M5 * a14 - R3 * a6;
    // The middle output is its own mirror: its q part vanishes, and it is not doubled like the
    // others. With in[0] = 1 and the rest 0 it is 1 where the other eight are 2.
    return {p1 + q1, p2 + q2, p3 + q3, p4 + q4, a0 - a4 + a8 - a12 + a16, p4 - q4, p3 - q3, p2 - q2, p1 - q1};
}

void inverse36(const float* x, float* y) {
    std::array<float, 9> a, b;
    a[0] = x[0];
    // The a inputs sum two neighbours and the b inputs four, such as a[1] = x[2] + x[1] and b[1] =
    // x[3] + x[2] + x[1] + x[0]. Both arrays are complete before y is written, so y may be x.
    for (int i = 2; i <= 16; i += 2) a[i / 2] = x[i] + x[i - 1];
    b[0] = x[0] + x[1];
    for (int i = 3; i <= 17; i += 2) b[i / 2] = x[i] + x[i - 1] + x[i - 2] + x[i - 3];
    // Sigma[j] = 1 / (2 cos((2j + 1) pi / 36)), the counterpart of the factors on f0, f1 and f2 in
    // inverse12.
    constexpr std::array<float, 9> Sigma = {0.50190991f, 0.51763803f, 0.55168897f, 0.61038727f, 0.70710677f,
                                            0.87172341f, 1.1831008f,  1.9318516f,  5.7368565f};
    // Entry 4 of Left and of Right stands out from its neighbours because it makes up for the
    // undoubled middle output of inverse36Core.
    constexpr std::array<float, 9> Left = {0.318411f, 0.106407f, 0.06417f,  0.046188f, 0.072587f,
                                           0.030079f, 0.025849f, 0.022815f, 0.020558f};
    constexpr std::array<float, 9> Right = {-0.013902f, -0.014009f, -0.014226f, -0.014563f, -0.030066f,
                                            -0.015658f, -0.016468f, -0.017507f, -0.018838f};
    const auto even = inverse36Core(a);
    const auto oddSums = inverse36Core(b);
    for (int j = 0; j < 9; ++j) {
        const float odd = oddSums[j] * Sigma[j];
        // Each j sets four outputs, working outwards from the middle of each half: j = 0 gives
        // y[8], y[9], y[26], y[27] and j = 8 gives y[0], y[17], y[18], y[35].
        y[8 - j] = (even[j] - odd) * Left[j];
        y[9 + j] = -y[8 - j];
        y[26 - j] = y[27 + j] = (even[j] + odd) * Right[j];
    }
}

// ---- Exports

template <Direction D>
Status init(MdctState<D>** ppState, int len, uint8_t* pMemSpec, uint8_t* pMemInit) {
    if (!isSupported(len)) return StatusBadSize;
    if (anyNull(ppState, pMemSpec)) return StatusNullPointer;
    const bool powerOfTwo = isPowerOfTwoLength(len);
    // Only the FFT's setup needs pMemInit, so 12 and 36 accept null, in line with the init size of
    // 0 that the size query reports for them.
    if (powerOfTwo && pMemInit == nullptr) return StatusNullPointer;

    auto* const state = stateAt<MdctState<D>, 64>(pMemSpec);
    // Zeroing leaves fftState null for 12 and 36, which transform relies on, and allocatedFlag 0,
    // which tells retire that the memory belongs to the caller.
    ZeroFill_8u(state, static_cast<int>(sizeof(*state)));
    state->stateId = idOf<D>;
    state->len = len;
    state->twiddles = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(state) + MdctTableOffset);
    state->workBytes = 4 * len + 64;
    if (powerOfTwo) {
        const int order = fftOrderOf(len);
        // The table holds len / 2 floats, and the FFT's state follows it at the next multiple of
        // 64 bytes.
        uint8_t* const fftMemory = alignUp(reinterpret_cast<uint8_t*>(state->twiddles + len / 2), 64);
        int fftWork = 0;
        Status status = ComplexFftInit_32fc(&state->fftState, order, FftScaleNone, 0, fftMemory, pMemInit);
        if (status == StatusOk) status = ComplexFftGetBufSize_32fc(state->fftState, &fftWork);
        if (status != StatusOk) {
            // Clearing the id makes later calls refuse the half-built state. *ppState is not set
            // on this path.
            state->stateId = 0;
            return status;
        }
        state->workBytes += fftWork;
        state->order = order;
    }
    buildTwiddles<D>(state->twiddles, len);
    *ppState = state;
    return StatusOk;
}

template <Direction D>
void release(MdctState<D>* state) {
    state->stateId = 0;
    // initAlloc also calls this on a state that is only partly built, so either member may still
    // be null. The members go first because their pointers live in the block freed last.
    if (state->twiddles != nullptr) FreeBlock(state->twiddles);
    if (state->fftState != nullptr) ComplexFftFree_32fc(state->fftState);
    FreeBlock(state);
}

template <Direction D>
Status initAlloc(MdctState<D>** ppState, int len) {
    if (anyNull(ppState)) return StatusNullPointer;
    if (!isSupported(len)) return StatusBadSize;
    auto* const state = static_cast<MdctState<D>*>(AllocBlock_8u(sizeof(MdctState<D>)));
    if (state == nullptr) return StatusNoMemory;
    ZeroFill_8u(state, static_cast<int>(sizeof(*state)));
    state->stateId = idOf<D>;
    state->len = len;
    state->allocatedFlag = 1;
    if (isPowerOfTwoLength(len)) {
        const Status status = ComplexFftInitAlloc_32fc(&state->fftState, fftOrderOf(len), FftScaleNone, 0);
        if (status != StatusOk) {
            // The FFT state was not created, so release must find null here and skip it.
            state->fftState = nullptr;
            release<D>(state);
            return status;
        }
        ComplexFftGetBufSize_32fc(state->fftState, &state->workBytes);
        state->order = fftOrderOf(len);
    }
    // For 12 and 36 workBytes is still 0 from the zero fill; otherwise it already holds the FFT's
    // need, so this has to add and not assign.
    state->workBytes += 4 * len + 64;
    state->twiddles = AllocBlock_32f(len / 2);
    if (state->twiddles == nullptr) {
        release<D>(state);
        return StatusNoMemory;
    }
    buildTwiddles<D>(state->twiddles, len);
    *ppState = state;
    return StatusOk;
}

template <Direction D>
Status getBufSize(const MdctState<D>* pState, int* pSize) {
    if (anyNull(pState, pSize)) return StatusNullPointer;
    if (pState->stateId != idOf<D>) return StatusWrongState;
    *pSize = pState->workBytes;
    return StatusOk;
}

template <Direction D>
Status retire(MdctState<D>* pState) {
    if (anyNull(pState)) return StatusNullPointer;
    if (pState->stateId != idOf<D>) return StatusWrongState;
    // A state from initAlloc is freed whole. One built by init only loses its id, and its memory
    // stays with the caller.
    if (pState->allocatedFlag == 1) {
        release<D>(pState);
    } else {
        pState->stateId = 0;
    }
    return StatusOk;
}

template <Direction D>
Status transform(const float* pSrc, float* pDst, const MdctState<D>* pState, uint8_t* pBuffer) {
    if (anyNull(pState)) return StatusNullPointer;
    if (pState->stateId != idOf<D>) return StatusWrongState;
    if (anyNull(pSrc, pDst)) return StatusNullPointer;
    const WorkBuffer work(pBuffer, pState->workBytes);
    if (work.get() == nullptr) return StatusNoMemory;  // every state needs a buffer
    // A non-null fftState marks a power of two; what falls through is 12 or 36.
    if (pState->fftState != nullptr) return transformPowerOfTwo<D>(pSrc, pDst, *pState, work.get());
    if constexpr (D == Direction::Forward) {
        forwardShort(pSrc, pDst, pState->twiddles, pState->len, work.get());
    } else if (pState->len == 12) {
        inverse12(pSrc, pDst);
    } else {
        inverse36(pSrc, pDst);
    }
    return StatusOk;
}

}  // namespace
}  // namespace kolac

using namespace kolac;

Status kolsMDCTFwdGetSize_32f(int len, int* pSpecSize, int* pInitSize, int* pWorkSize) {
    if (anyNull(pSpecSize, pInitSize, pWorkSize)) return StatusNullPointer;
    if (!isSupported(len)) return StatusBadSize;
    *pInitSize = 0;
    *pWorkSize = 0;
    // The 2 * len bytes are the table of len / 2 floats, and the constant covers the rest. For len
    // = 12 the sizes are 180 and 176 bytes.
    if (!isPowerOfTwoLength(len)) {
        *pSpecSize = 2 * len + 156;
        *pWorkSize = 4 * len + 128;
        return StatusOk;
    }
    int fftSpec = 0;
    // The FFT query writes its own needs to pInitSize and pWorkSize, so the MDCT's share of the
    // work size is added afterwards.
    const Status status = ComplexFftGetSize_32fc(fftOrderOf(len), FftScaleNone, 0, &fftSpec, pInitSize, pWorkSize);
    if (status != StatusOk) return status;
    *pSpecSize = fftSpec + 2 * len + 220;
    *pWorkSize += 4 * len + 192;
    return StatusOk;
}

// Both directions have the same sizes: one query answers for both.
extern "C" decltype(kolsMDCTFwdGetSize_32f) kolsMDCTInvGetSize_32f __attribute__((alias("kolsMDCTFwdGetSize_32f")));

Status kolsMDCTFwdInit_32f(MdctForwardState_32f** ppState, int len, uint8_t* pMemSpec, uint8_t* pMemInit) {
    return init<Direction::Forward>(ppState, len, pMemSpec, pMemInit);
}

Status kolsMDCTInvInit_32f(MdctInverseState_32f** ppState, int len, uint8_t* pMemSpec, uint8_t* pMemInit) {
    return init<Direction::Inverse>(ppState, len, pMemSpec, pMemInit);
}

Status kolsMDCTFwdInitAlloc_32f(MdctForwardState_32f** ppState, int len) {
    return initAlloc<Direction::Forward>(ppState, len);
}

Status kolsMDCTInvInitAlloc_32f(MdctInverseState_32f** ppState, int len) {
    return initAlloc<Direction::Inverse>(ppState, len);
}

Status kolsMDCTFwdGetBufSize_32f(const MdctForwardState_32f* pState, int* pSize) {
    return getBufSize<Direction::Forward>(pState, pSize);
}

Status kolsMDCTInvGetBufSize_32f(const MdctInverseState_32f* pState, int* pSize) {
    return getBufSize<Direction::Inverse>(pState, pSize);
}

Status kolsMDCTFwdFree_32f(MdctForwardState_32f* pState) { return retire<Direction::Forward>(pState); }

Status kolsMDCTInvFree_32f(MdctInverseState_32f* pState) { return retire<Direction::Inverse>(pState); }

Status kolsMDCTFwd_32f(const float* pSrc, float* pDst, const MdctForwardState_32f* pState, uint8_t* pBuffer) {
    return transform<Direction::Forward>(pSrc, pDst, pState, pBuffer);
}

Status kolsMDCTFwd_32f_I(float* pSrcDst, const MdctForwardState_32f* pState, uint8_t* pBuffer) {
    return transform<Direction::Forward>(pSrcDst, pSrcDst, pState, pBuffer);
}

Status kolsMDCTInv_32f(const float* pSrc, float* pDst, const MdctInverseState_32f* pState, uint8_t* pBuffer) {
    return transform<Direction::Inverse>(pSrc, pDst, pState, pBuffer);
}

Status kolsMDCTInv_32f_I(float* pSrcDst, const MdctInverseState_32f* pState, uint8_t* pBuffer) {
    return transform<Direction::Inverse>(pSrcDst, pSrcDst, pState, pBuffer);
}
