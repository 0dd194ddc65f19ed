// The real FFT. Orders 0 to 4 are straight-line kernels; from order 5 the N samples are read as N/2 complex
// values z[n] = x[2n] + i x[2n + 1], transformed by the complex FFT of N/2 points, and a split pass turns that
// spectrum into the packed real one (the inverse runs the other way round).
#include "transform/fft/real_fft.h"

#include "frame/checks.h"
#include "frame/memory.h"
#include "transform/fft/fft_core.h"
#include "transform/fft/fft_tables.h"
#include "transform/fft/large_order.h"
#include "transform/fft/small_kernels.h"
#include "vector/complex.h"

namespace kolac {
namespace {

using namespace fft;

// The half-length transform then has order 28, the last one that the large-order plan handles.
constexpr int MaxOrder = 29;
constexpr int LastKernelOrder = 4;
// Up to this order the N/2-point transform has order 4 to 6 and runs in smallFft, which needs no
// tables from the state and no work buffer.
constexpr int LastSmallHalfOrder = 7;
// Up to this order the N/2-point transform, of order 7 to 18, goes to coreFft; above it
// largeOrderFft takes over. sizes, RealFftInit_32f and halfLength all branch on these limits and
// must agree.
constexpr int LastCoreOrder = 19;
/// From this order the split tables hold W^k as the product of a fine and a coarse table.
constexpr int FirstFactoredOrder = 18;
// A multiple of 8, so a load of 8 fine entries that starts at a multiple of 8 ends at entry 1023
// at the latest and does not run into the coarse table.
constexpr int FineEntries = 1024;
constexpr float Sqrt1_2 = 0.70710677f;

// ---- Straight-line kernels of 1 to 16 samples. The scaled ones multiply the values that their first layer of
// butterflies forms.

using RealKernel = void (*)(const float*, float*, float);

void real1(const float* x, float* y, float scale) { y[0] = x[0] * scale; }
void real1Copy(const float* x, float* y, float) { std::memcpy(y, x, sizeof *y); }

template <bool Scaled>
void real2(const float* x, float* y, float scale) {
    // Both samples are read before either result is written, so x and y may be the same array.
    const float x0 = x[0], x1 = x[1];
    y[1] = Scaled ? (x0 - x1) * scale : x0 - x1;
    y[0] = Scaled ? (x1 + x0) * scale : x1 + x0;
}

template <bool Scaled>
KOLAC_INLINE float first(float v, float scale) {
    return Scaled ? v * scale : v;
}

template <bool Scaled>
void forward4(const float* x, float* y, float scale) {
    const float s02 = first<Scaled>(x[0] + x[2], scale), d02 = first<Scaled>(x[0] - x[2], scale);
    const float s31 = first<Scaled>(x[3] + x[1], scale), d31 = first<Scaled>(x[3] - x[1], scale);
    // The packed layout is X_0, X_(N/2), then the real and imaginary parts of X_1, X_2 and so on.
    // Samples 1, 2, 3, 4 give 10, -2, -2, 2: the sum, the alternating sum, and X_1 = -2 + 2i.
    y[0] = s02 + s31, y[1] = s02 - s31, y[2] = d02, y[3] = d31;
}

template <bool Scaled>
void inverse4(const float* x, float* y, float scale) {
    const float s = first<Scaled>(x[0] + x[1], scale), d = first<Scaled>(x[0] - x[1], scale);
    // X_1 also stands for its conjugate X_3, which the packed form leaves out, hence the doubling.
    // Unscaled, 10, -2, -2, 2 gives s = 8, d = 12, r = -4, i = 4 and returns 4, 8, 12, 16, which
    // is N times the samples.
    const float r = first<Scaled>(x[2] + x[2], scale), i = first<Scaled>(x[3] + x[3], scale);
    y[0] = s + r, y[2] = s - r, y[1] = d - i, y[3] = d + i;
}

template <bool Scaled>
void forward8(const float* x, float* y, float scale) {
    const float s04 = first<Scaled>(x[0] + x[4], scale), d04 = first<Scaled>(x[0] - x[4], scale);
    const float s26 = first<Scaled>(x[2] + x[6], scale), d26 = first<Scaled>(x[2] - x[6], scale);
    const float s15 = first<Scaled>(x[1] + x[5], scale), d15 = first<Scaled>(x[1] - x[5], scale);
    const float s37 = first<Scaled>(x[3] + x[7], scale), d37 = first<Scaled>(x[3] - x[7], scale);
    const float a = s04 + s26, b = s15 + s37;
    const float c = (d15 - d37) * Sqrt1_2, d = (d15 + d37) * -Sqrt1_2;
    y[0] = a + b, y[1] = a - b;
    y[2] = d04 + c, y[3] = d - d26;
    // The subtraction from 0.0f gives +0 when s15 equals s37, where a unary minus would give -0.
    y[4] = s04 - s26, y[5] = 0.0f - (s15 - s37);
    y[6] = d04 - c, y[7] = d26 + d;
}

template <bool Scaled>
void inverse8(const float* x, float* y, float scale) {
    // Twice Sqrt1_2: the factor of the odd samples and the doubling for the conjugate bins in one
    // multiplication.
    constexpr float Sqrt2 = 1.4142135f;
    const float p = first<Scaled>(x[0] + x[1], scale), q = first<Scaled>(x[0] - x[1], scale);
    const float r2 = first<Scaled>(x[4] + x[4], scale), i2 = first<Scaled>(x[5] + x[5], scale);
    const float s13 = first<Scaled>(x[2] + x[6], scale), d13 = first<Scaled>(x[3] - x[7], scale);
    const float e13 = first<Scaled>(x[2] - x[6], scale), f13 = first<Scaled>(x[3] + x[7], scale);
    const float a = p + r2, b = p - r2, c = q - i2, d = q + i2;
    const float e = s13 + s13, f = d13 + d13, g = (e13 - f13) * Sqrt2, h = (e13 + f13) * -Sqrt2;
    y[0] = a + e, y[4] = a - e, y[2] = b - f, y[6] = b + f;
    y[1] = c + g, y[5] = c - g, y[3] = d + h, y[7] = d - h;
}

/// W^k = e^(-2 pi i k / 16), k = 1 .. 3, as floats.
constexpr Cx<float> Twiddles16[4] = {
    {1, 0}, {0.9238795f, -0.38268343f}, {Sqrt1_2, -Sqrt1_2}, {0.38268343f, -0.9238795f}};

/// 16 samples: the 8-point complex kernel, then the split of its spectrum, in scalars.
template <bool Scaled>
void forward16(const float* x, float* y, float scale) {
    // The spectrum goes to a local array, so x has been read completely before y is written and
    // the two may coincide.
    Complex_32fc z[8];
    smallFft<3, Scaled ? ScaleAt::Outputs : ScaleAt::Nowhere>(
        Interleaved<false>{reinterpret_cast<const Complex_32fc*>(x), z}, scale);
    // Z_0 holds the sum of the even samples in its real part and that of the odd samples in its
    // imaginary part, so their sum is X_0 and their difference X_8.
    y[0] = z[0].im + z[0].re, y[1] = z[0].re - z[0].im;
    for (int k = 1; k <= 4; ++k) {
        const Cx<float> a{z[k].re, z[k].im}, b{z[8 - k].re, z[8 - k].im};
        // Bin 4 is its own mirror: a equals b, W^4 is -i, and both pairs of assignments below give
        // X_4 = conj(Z_4).
        const Cx<float> w = k == 4 ? Cx<float>{0, -1} : Twiddles16[k];
        // X_k = (a + conj b)/2 - (i/2) W^k (a - conj b), and X_(8-k) its mirror.
        const Cx<float> e{(a.re + b.re) * 0.5f, (a.im - b.im) * 0.5f}, h{(a.re - b.re) * 0.5f, (a.im + b.im) * 0.5f};
        const Cx<float> wh = rotate(h, w), t{wh.im, -wh.re};
        y[2 * (8 - k)] = e.re - t.re, y[2 * (8 - k) + 1] = t.im - e.im;
        y[2 * k] = e.re + t.re, y[2 * k + 1] = e.im + t.im;
    }
}

template <bool Scaled>
void inverse16(const float* x, float* y, float scale) {
    Complex_32fc z[8];
    // This is 2 Z_0, doubled like the bins in the loop. The 8-point inverse adds a factor of 8, so
    // the unscaled result is 16 times the samples, which a scale of 1/N cancels.
    z[0] = {x[0] + x[1], x[0] - x[1]};
    for (int k = 1; k <= 4; ++k) {
        const Cx<float> a{x[2 * k], x[2 * k + 1]}, b = k == 4 ? a : Cx<float>{x[16 - 2 * k], x[17 - 2 * k]};
        const Cx<float> w = k == 4 ? Cx<float>{0, -1} : Twiddles16[k];
        // 2 Z_k = (a + conj b) + i conj(W^k) (a - conj b)
        const Cx<float> e{a.re + b.re, a.im - b.im}, d{a.re - b.re, a.im + b.im};
        const Cx<float> p = rotate(d, Cx<float>{w.re, -w.im}), t{-p.im, p.re};
        z[k] = {e.re + t.re, e.im + t.im};
        z[8 - k] = {e.re - t.re, t.im - e.im};
    }
    smallFft<3, Scaled ? ScaleAt::Outputs : ScaleAt::Nowhere>(Interleaved<true>{z, reinterpret_cast<Complex_32fc*>(y)},
                                                              scale);
}

// Indexed by the order, plus 5 for the scaled half, so both tables need exactly LastKernelOrder +
// 1 entries in each half.
constexpr RealKernel ForwardKernels[] = {real1Copy, real2<false>, forward4<false>, forward8<false>, forward16<false>,
                                         real1,     real2<true>,  forward4<true>,  forward8<true>,  forward16<true>};
constexpr RealKernel InverseKernels[] = {real1Copy, real2<false>, inverse4<false>, inverse8<false>, inverse16<false>,
                                         real1,     real2<true>,  inverse4<true>,  inverse8<true>,  inverse16<true>};

// ---- The split passes, 8 bin pairs (k, M - k) at a time: the front bins in lanes, the back bins reversed.

struct BinPair {
    // Lane j of `front` is bin k + j and lane j of `back` is bin M - k - j, so the two bins of a
    // pair share a lane.
    Cx<float8> front, back;
};

KOLAC_INLINE BinPair loadBins(const Complex_32fc* z, ptrdiff_t k, ptrdiff_t m) {
    // The load starts at the lowest of the 8 mirrored bins. With m = 128 and k = 1 it reads bins
    // 120 to 127, and the reversal puts 127 in lane 0 beside bin 1.
    const Cx<float8> back = loadComplex<float8>(z + m - k - 7);
    return {loadComplex<float8>(z + k), {reverse(back.re), reverse(back.im)}};
}

KOLAC_INLINE void storeBins(Complex_32fc* z, ptrdiff_t k, ptrdiff_t m, BinPair bins) {
    storeComplex(z + k, bins.front);
    storeComplex(z + m - k - 7, Cx<float8>{reverse(bins.back.re), reverse(bins.back.im)});
}

/// The table's W^k for 8 consecutive front bins from k: its own entries, or fine times coarse from order 18.
struct SplitFactors {
    const Complex_32fc* table;
    bool factored;
    // Index in `table` where the coarse entries begin.
    ptrdiff_t fineEnd;

    KOLAC_INLINE Cx<float8> at(ptrdiff_t k) const {
        if (!factored) return loadComplex<float8>(table + k - 1);
        // k - 1 is a multiple of 8 here. For k = 2049, i is 0 and the coarse index is 2, so lane 0
        // is W^1 times W^2048 = W^2049.
        const ptrdiff_t i = (k - 1) % FineEntries;
        const Complex_32fc c = table[fineEnd + (k - 1) / FineEntries];
        const Cx<float8> f = loadComplex<float8>(table + i);
        return {c.re * f.re - c.im * f.im, c.re * f.im + c.im * f.re};
    }
};

/// X_k = conj(b) + t and X_(M-k) = conj(a - t), t = -i w d, d = a - conj(b), w = (W^k + i)/2. Factored tables
/// halve the data first: e = a/2 + conj(b/2), h = a/2 - conj(b/2), t = -i W^k h, X_k = e + t.
void forwardSplit(Complex_32fc* z, ptrdiff_t m, SplitFactors factors) {
    // Bin 0 is left to the caller. M is at least 16 and a power of two, so M/2 is a multiple of 8
    // and no bins are left over. In the last step front and back both contain bin M/2, which works
    // because loadBins reads both runs before storeBins writes; the two results for that bin are
    // equal up to rounding.
    for (ptrdiff_t k = 1; k <= m / 2; k += 8) {
        const auto [a, b] = loadBins(z, k, m);
        const Cx<float8> w = factors.at(k);
        Cx<float8> front, back;
        // Folding i/2 into w removes the halving: (a + conj(b))/2 is conj(b) + d/2, and d/2 -
        // (i/2) W^k d is -i w d. A product of fine and coarse factors yields plain W^k, so the
        // other branch has to halve explicitly.
        if (!factors.factored) {
            const Cx<float8> d{a.re - b.re, a.im + b.im};
            const Cx<float8> t{w.im * d.re + w.re * d.im, w.im * d.im - w.re * d.re};
            front = {b.re + t.re, t.im - b.im};
            back = {a.re - t.re, -(a.im - t.im)};
        } else {
            const Cx<float8> a2{a.re * 0.5f, a.im * 0.5f}, b2{b.re * 0.5f, b.im * 0.5f};
            const Cx<float8> e{a2.re + b2.re, a2.im - b2.im}, h{a2.re - b2.re, a2.im + b2.im};
            const Cx<float8> t{w.im * h.re + w.re * h.im, w.im * h.im - w.re * h.re};
            front = e + t;
            back = {e.re - t.re, -(e.im - t.im)};
        }
        storeBins(z, k, m, {front, back});
    }
}

/// e = a + conj(b), d = a - conj(b), t = i conj(W^k) d; 2 Z_k = e + t and 2 Z_(M-k) = conj(e - t).
void inverseSplit(const Complex_32fc* x, Complex_32fc* z, ptrdiff_t m, SplitFactors factors) {
    // Covers the bins as forwardSplit does, and may run in place because each step loads its pairs
    // before it stores them. The results stay doubled on purpose: the N/2-point inverse then
    // yields N times the samples, matching the 1/N scale.
    for (ptrdiff_t k = 1; k <= m / 2; k += 8) {
        const auto [a, b] = loadBins(x, k, m);
        const Cx<float8> w = factors.at(k);
        const Cx<float8> e{a.re + b.re, a.im - b.im}, d{a.re - b.re, a.im + b.im};
        const Cx<float8> t{w.im * d.re - w.re * d.im, w.im * d.im + w.re * d.re};
        storeBins(z, k, m, {e + t, {e.re - t.re, -(e.im - t.im)}});
    }
}

// ---- Tables

/// W^k = e^(-2 pi i k / N) from the sine table of order q: (S[(N/4 - k) s], -S[k s]).
Complex_32fc twiddle(int order, const float* sine, int sineOrder, int64_t k) {
    // Needs sineOrder >= order and k from 0 to N/4; outside that range the indices leave the
    // quarter-wave table.
    const int64_t step = int64_t{1} << (sineOrder - order), quarter = int64_t{1} << (order - 2);
    return {sine[(quarter - k) * step], 0.0f - sine[k * step]};
}

/// The table of one direction: for orders below 18 an entry per k = 1 .. N/4, forward (W^k + i)/2 and inverse
/// W^k; from order 18 the fine W^k, k = 1 .. 1024, then the coarse W^(1024 m), the same in both directions.
Complex_32fc* buildSplitTable(int order, const float* sine, int sineOrder, Complex_32fc* out, bool forward) {
    const int64_t quarter = int64_t{1} << (order - 2);
    if (order < FirstFactoredOrder) {
        const int64_t step = int64_t{1} << (sineOrder - order);
        for (int64_t k = 1; k <= quarter; ++k) {
            out[k - 1] = twiddle(order, sine, sineOrder, k);
            if (forward) {
                // The imaginary part (1 - sin)/2 is formed in double and narrowed to float once.
                out[k - 1] = {0.5f * sine[(quarter - k) * step],
                              static_cast<float>(0.5 - 0.5 * static_cast<double>(sine[k * step]))};
            }
        }
        return alignUp(out + quarter, 64);
    }
    for (int k = 1; k <= FineEntries; ++k) out[k - 1] = twiddle(order, sine, sineOrder, k);
    // N/4096 coarse entries times 1024 fine ones cover k = 1 .. N/4. At order 18 that is 64 + 1024
    // = 1088 entries in place of 65536. The first coarse entry is W^0 = 1, so the lowest 1024 bins
    // use the fine values as they are.
    const int64_t coarse = (int64_t{1} << order) / 4096;
    for (int64_t m = 0; m < coarse; ++m) out[FineEntries + m] = twiddle(order, sine, sineOrder, FineEntries * m);
    return alignUp(out + FineEntries + coarse, 64);
}

// The boundary must be a power of two. Callers add the padding to the value beforehand, which
// makes the result a rounding up.
int roundedDown(int64_t value, int boundary) { return static_cast<int>(value & ~int64_t{boundary - 1}); }

void sizes(int order, int* spec, int* init, int* work) {
    const int64_t n = int64_t{1} << order, m = n / 2;
    if (order <= LastKernelOrder) {
        *spec = 148, *init = 0, *work = 0;
        return;
    }
    // In bytes, a covers the radix-4 twiddles of M points, b the M/4 + 1 bit-reversal entries and
    // c the N/4 + 1 sine entries, with padding to 64. The value a does not fit an int at order 29,
    // but a and b are read only up to order 19.
    const int a = roundedDown(8 * m + 71, 64), b = roundedDown(m + 67, 64), c = roundedDown(n + 67, 64);
    // Two split tables in either form: full ones take 2 N bytes each, and factored ones 8 (1024 +
    // N/4096) each, together 16384 + N/256. These sums must follow any change to buildSplitTable
    // or to the layout in RealFftInit_32f.
    const int t = roundedDown(n / 256 + 16510, 128), fourN = roundedDown(4 * n + 126, 128);
    if (order <= LastSmallHalfOrder) {
        *spec = fourN + 192, *init = 0, *work = 0;
    } else if (order <= LastCoreOrder) {
        *spec = a + b + (order < FirstFactoredOrder ? fourN : t) + 192;
        *init = order <= ConstantSineOrder ? 0 : c + 64;
        *work = fourN + 64;
    } else {
        // The plan belongs to the complex transform of half the length, hence order - 1. The split
        // tables and the sine table of the full order come on top.
        int largeSpec = 0, largeInit = 0, largeWork = 0;
        LargeOrderFftGetSize_32fc(order - 1, &largeSpec, &largeInit, &largeWork);
        *spec = largeSpec + t + 192;
        *init = largeInit + c + 64;
        *work = largeWork > 0 ? largeWork + 64 : 0;
    }
}

SplitFactors factorsOf(const RealFftState_32f* state, bool forward) {
    const Complex_32fc* table = forward ? state->forwardPostTwiddles.get() : state->inversePreTwiddles.get();
    return {table, state->order >= FirstFactoredOrder, FineEntries};
}

Status checked(const float* pSrc, const float* pDst, const RealFftState_32f* pState) {
    if (pState == nullptr) return StatusNullPointer;
    // The id is tested before the data pointers, so a state of another kind gives StatusWrongState
    // even when pSrc or pDst is null.
    if (pState->stateId != RealFftStateId) return StatusWrongState;
    if (anyNull(pSrc, pDst)) return StatusNullPointer;
    return StatusOk;
}

/// The complex FFT of M = N/2 points in place or from src, by order, times the scale when asked.
template <bool Inverse>
void halfLength(const RealFftState_32f* state, const Complex_32fc* src, Complex_32fc* dst, float* work, bool scaled) {
    const int order = state->order - 1;
    const Interleaved<Inverse> io{src, dst};
    const ptrdiff_t m = ptrdiff_t{1} << order;
    // Orders 4 to 6 index entries 0 to 2. The fourth entry of both arrays is null, so this bound
    // must not grow without another kernel.
    if (order <= LastSmallHalfOrder - 1) {
        constexpr std::array<void (*)(const Interleaved<Inverse>&, float), 4> Unscaled = {
            smallFft<4, ScaleAt::Nowhere>, smallFft<5, ScaleAt::Nowhere>, smallFft<6, ScaleAt::Nowhere>};
        constexpr std::array<void (*)(const Interleaved<Inverse>&, float), 4> Scaled = {
            smallFft<4, ScaleAt::Outputs>, smallFft<5, ScaleAt::Inputs>, smallFft<6, ScaleAt::Inputs>};
        (scaled ? Scaled : Unscaled)[order - 4](io, state->scale);
    } else if (order <= LastCoreOrder - 1) {
        // The passes run directly in the destination only when it is 32-byte aligned and distinct
        // from the source; otherwise they run in the work buffer. The inverse passes the same
        // array twice and so takes the second path.
        float* area = isAligned(dst, 32) && dst != src ? reinterpret_cast<float*>(dst) : work;
        coreFft(io, area, m, order % 2 == 0, state->twiddleTable.get(), state->bitRevTable.get());
        if (scaled) MultiplyByScalar_32f_I(state->scale, reinterpret_cast<float*>(dst), static_cast<int>(2 * m));
    } else {
        // The scale is applied inside this call, unlike coreFft, whose output is multiplied above.
        largeOrderFft(state, io, order, work, scaled);
    }
}

}  // namespace

Status RealFftGetSize_32f(int order, int flag, int hint, int* pSpecSize, int* pInitSize, int* pWorkSize) {
    static_cast<void>(hint);
    if (const Status status = checkSizeQuery(order, flag, MaxOrder, pSpecSize, pInitSize, pWorkSize);
        status != StatusOk) {
        return status;
    }
    sizes(order, pSpecSize, pInitSize, pWorkSize);
    return StatusOk;
}

Status RealFftInit_32f(RealFftState_32f** ppState, int order, int flag, int hint, uint8_t* pMemSpec,
                       uint8_t* pMemInit) {
    if (ppState == nullptr) return StatusNullPointer;
    if (static_cast<unsigned>(order) > MaxOrder) return StatusBadFftOrder;
    if (pMemSpec == nullptr) return StatusNullPointer;
    auto* state = stateAt<RealFftState_32f, 64>(pMemSpec);
    if (const Status status = setUpHeader(state, order, flag, hint); status != StatusOk) return status;
    if (order > LastKernelOrder) {
        // Without the init buffer no table is built, and the state stays unusable.
        SineTable sine{};
        // From order 11 the sine table lies in the init buffer. The state's own tables copy their
        // values from it and keep no pointer into it.
        if (const Status status = sineTableFor(order, pMemInit, &sine); status != StatusOk) return status;
        auto* afterHeader = reinterpret_cast<uint8_t*>(static_cast<FftStateHeader*>(state) + 1);
        uint8_t* next = alignUp(afterHeader, 64);
        if (order > LastCoreOrder) {
            next = static_cast<uint8_t*>(
                BuildLargeOrderTables_32fc(state, order - 1, sine.entries, sine.order, afterHeader, sine.initRest));
        } else if (order > LastSmallHalfOrder) {
            auto* bitRev = reinterpret_cast<int32_t*>(afterHeader);
            state->bitRevTable = bitRev;
            // The bit-reversal builder returns a 64-byte boundary, which is where the twiddles
            // start.
            auto* twiddles = reinterpret_cast<float*>(BuildBitReversalTable_32s(order - 1, bitRev));
            state->twiddleTable = twiddles;
            next = reinterpret_cast<uint8_t*>(BuildRadix4Twiddles_32f(order - 1, sine.entries, sine.order, twiddles));
            // 4 N bytes hold the N/2 complex values of the core transform. Orders 5 to 7 skip this
            // and keep the zero from setUpHeader, which means no work buffer.
            state->workBytes = roundUp(4 << order, 64);
        }
        auto* forward = reinterpret_cast<Complex_32fc*>(next);
        state->forwardPostTwiddles = forward;
        Complex_32fc* inverse = buildSplitTable(order, sine.entries, sine.order, forward, true);
        state->inversePreTwiddles = inverse;
        buildSplitTable(order, sine.entries, sine.order, inverse, false);
    }
    // Written after the tables are complete, since this id is what `checked` accepts as a usable
    // state.
    state->stateId = RealFftStateId;
    *ppState = state;
    return StatusOk;
}

Status RealFftForward_32f(const float* pSrc, float* pDst, const RealFftState_32f* pState, uint8_t* pBuffer) {
    if (const Status status = checked(pSrc, pDst, pState); status != StatusOk) return status;
    const bool scaled = pState->forwardScale != 0;
    if (pState->order <= LastKernelOrder) {
        ForwardKernels[pState->order + (scaled ? 5 : 0)](pSrc, pDst, pState->scale);
        return StatusOk;
    }
    // Orders 5 to 7 have workBytes 0, so a buffer passed for them is ignored.
    const WorkBuffer work(pState->workBytes < 1 ? nullptr : pBuffer, pState->workBytes);
    if (work.failed()) return StatusNoMemory;
    auto* z = reinterpret_cast<Complex_32fc*>(pDst);
    halfLength<false>(pState, reinterpret_cast<const Complex_32fc*>(pSrc), z, work.get<float>(), scaled);
    // Must follow the transform, because it unpacks Z_0, which forwardSplit skips. With N = 32
    // samples of 1 and no scaling, Z_0 is 16 + 16i, giving X_0 = 32 and X_16 = 0. Any scaling was
    // already done in halfLength, and the split is linear, so none is needed here.
    const float a = pDst[0], b = pDst[1];
    pDst[0] = b + a;
    pDst[1] = a - b;
    forwardSplit(z, ptrdiff_t{1} << (pState->order - 1), factorsOf(pState, true));
    return StatusOk;
}

Status RealFftInverse_32f(const float* pSrc, float* pDst, const RealFftState_32f* pState, uint8_t* pBuffer) {
    if (const Status status = checked(pSrc, pDst, pState); status != StatusOk) return status;
    const bool scaled = pState->inverseScale != 0;
    if (pState->order <= LastKernelOrder) {
        InverseKernels[pState->order + (scaled ? 5 : 0)](pSrc, pDst, pState->scale);
        return StatusOk;
    }
    const WorkBuffer work(pState->workBytes < 1 ? nullptr : pBuffer, pState->workBytes);
    if (work.failed()) return StatusNoMemory;
    // Both values are read before pDst is written, since the two arrays may be the same.
    const float a = pSrc[0], b = pSrc[1];
    pDst[0] = a + b;
    pDst[1] = a - b;
    auto* z = reinterpret_cast<Complex_32fc*>(pDst);
    // The split comes first here and moves the data to pDst, so the transform that follows runs in
    // place and pSrc is not read again.
    inverseSplit(reinterpret_cast<const Complex_32fc*>(pSrc), z, ptrdiff_t{1} << (pState->order - 1),
                 factorsOf(pState, false));
    halfLength<true>(pState, z, z, work.get<float>(), scaled);
    return StatusOk;
}

}  // namespace kolac
