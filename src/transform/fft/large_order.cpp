// The complex FFT of orders 19 to 28. After the tiled bit reversal, row j of the K x M view holds the samples
// x[t K + rev(j)] in bit-reversed order of t; each row is transformed in place (the same first stage and passes as
// the core), and the K-point transforms down the columns, with the factors between the rows folded into their
// radix-4 stages, are computed 64 columns at a time in the work buffer.
#include "transform/fft/large_order.h"

#include <algorithm>
#include <cstring>

#include "frame/placement.h"
#include "transform/fft/bit_reversal.h"
#include "transform/fft/fft_core.h"
#include "transform/fft/fft_tables.h"
#include "vector/complex.h"

namespace kolac::fft {
namespace {

constexpr int LastBlockOrder = 18;
constexpr int SliceColumns = 64;
constexpr int Reversed2[4] = {0, 2, 1, 3};

/// k1 of the plan: the rows are 2^k1.
constexpr int splitExponent(int order) { return order <= 22 ? 4 : 8; }
constexpr int blockExponent(int order) { return splitExponent(order) + 6; }

/// e^(-2 pi i a / 2^S) from the quarter-wave table of order S, by the symmetries of the quadrants.
Cx<float> factorFromSine(const float* sine, int sineOrder, int64_t a) {
    const int64_t quarter = int64_t{1} << (sineOrder - 2);
    a &= 4 * quarter - 1;
    const int64_t r = a % quarter;
    float c = 0, s = 0;
    switch (a / quarter) {
        case 0: c = sine[quarter - r], s = sine[r]; break;
        case 1: c = 0.0f - sine[r], s = sine[quarter - r]; break;
        case 2: c = 0.0f - sine[quarter - r], s = 0.0f - sine[r]; break;
        default: c = sine[r], s = 0.0f - sine[quarter - r]; break;
    }
    return {c, 0.0f - s};
}

/// The level table of a level of 2^order points: for each slice of 64 columns and each of its column stages,
/// runs of 8 positions j: cos, -sin of theta, 2 theta, 3 theta (the last stage: of its first half only, theta and
/// 2 theta), theta(j) = 2 pi (c0 + j mod 64 + M (j div 64)) / (M 4^stage).
void buildLevelTable(int order, const float* sine, int sineOrder, float* out) {
    const int k1 = splitExponent(order);
    const int64_t m = int64_t{1} << (order - k1);
    for (int64_t c0 = 0; c0 < m; c0 += SliceColumns) {
        for (int stage = 1; stage <= k1 / 2; ++stage) {
            const int64_t s = int64_t{SliceColumns} << (2 * (stage - 1));
            const bool last = stage == k1 / 2;
            // theta in units of 2 pi / 2^S
            const int64_t unit = (int64_t{1} << sineOrder) / (m << (2 * stage));
            const int64_t count = last ? s / 2 : s;
            const int factors = last ? 2 : 3;
            for (int64_t j0 = 0; j0 < count; j0 += 8) {
                for (int t = 1; t <= factors; ++t) {
                    for (int i = 0; i < 8; ++i) {
                        const int64_t j = j0 + i;
                        const int64_t position = c0 + j % SliceColumns + m * (j / SliceColumns);
                        const Cx<float> w = factorFromSine(sine, sineOrder, t * position * unit);
                        out[i] = w.re;
                        out[8 + i] = w.im;
                    }
                    out += 16;
                }
            }
        }
    }
}

void* PlanLargeOrderFft_32fc(FftStateHeader* state, int order, const float* sine, int sineOrder, int level,
                             uint8_t* at) {
    const int k1 = splitExponent(order), m = order - k1;
    uint8_t* next = nullptr;
    if (m <= LastBlockOrder) {
        state->twiddleTable = reinterpret_cast<float*>(at);
        next = reinterpret_cast<uint8_t*>(BuildRadix4Twiddles_32f(m, sine, sineOrder, reinterpret_cast<float*>(at)));
        state->workBytes = 8 << m;
    } else {
        next = static_cast<uint8_t*>(PlanLargeOrderFft_32fc(state, m, sine, sineOrder, level + 1, at));
    }
    state->planTables[level] = reinterpret_cast<float*>(next);
    buildLevelTable(order, sine, sineOrder, reinterpret_cast<float*>(next));
    state->workBytes = std::max(state->workBytes, 8 << blockExponent(order));
    return next + (ptrdiff_t{4} << order);
}

// ---- The transform. Rows keep their values in a row form between the steps: the split layout in place for
// interleaved data, and the two arrays themselves for planar data.

/// The last stage of a slice: P = v x1, Q = v x3, E = x0 + P, F = x0 - P, G = u (x2 + Q), H = u (x2 - Q);
/// (E + G, F - i H, E - G, F + i H). The second half uses u e^(-i pi/4) and -i v.
void columnLastPass(float* area, const float* twiddles, ptrdiff_t s) {
    constexpr float C = 0.70710677f;
    for (int half = 0; half < 2; ++half) {
        for (ptrdiff_t j = 0; j < s / 2; j += 8) {
            const float* run = twiddles + 4 * j;
            Cx<float8> u = loadSplit(run), v = loadSplit(run + 16);
            if (half == 1) {
                u = {(u.re + u.im) * C, (u.im - u.re) * C};
                v = minusI(v);
            }
            float* at = splitAt(area, j + half * s / 2);
            const Cx<float8> x0 = loadSplit(at), x1 = loadSplit(at + 2 * s);
            const Cx<float8> x2 = loadSplit(at + 4 * s), x3 = loadSplit(at + 6 * s);
            const Cx<float8> p = rotate(x1, v), q = rotate(x3, v);
            const Cx<float8> e = x0 + p, f = x0 - p, g = rotate(x2 + q, u), h = rotate(x2 - q, u);
            storeSplit(at, e + g);
            storeSplit(at + 2 * s, f + minusI(h));
            storeSplit(at + 4 * s, e - g);
            storeSplit(at + 6 * s, f - minusI(h));
        }
    }
}

/// The first stage of a block whose values are already in bit-reversed order: 8 groups of 16 (or 8) consecutive
/// values at a time, one group to a lane.
template <class Io>
void leafFirstStage(const Io& rows, ptrdiff_t start, float* area, ptrdiff_t n, bool evenOrder, const float* table) {
    const int group = evenOrder ? 16 : 8;
    for (ptrdiff_t g = 0; g < n / group; g += 8) {
        Cx<float8> in[16];
        for (int half = 0; half < group / 8; ++half) {
            std::array<float8, 8> re, im;
            for (int l = 0; l < 8; ++l) {
                const Cx<float8> z = rows.template load<float8>(start + (g + l) * group + 8 * half);
                re[l] = z.re, im[l] = z.im;
            }
            re = transpose8(re), im = transpose8(im);
            for (int p = 0; p < 8; ++p) in[8 * half + p] = {re[p], im[p]};
        }
        Cx<float8> y[16];
        if (evenOrder) {
            butterflies16([&](int i, int t) { return in[4 * i + Reversed2[t]]; }, table, y);
            storeLanesAsBlocks<InOrder>(area, y, g, 1, 16, 0);
            storeLanesAsBlocks<InOrder>(area, y + 8, g, 1, 16, 8);
        } else {
            std::array<Cx<float8>, 8> x;
            for (int t = 0; t < 8; ++t) x[t] = in[Reversed3[t]];
            const auto z = dft8(x);
            storeLanesAsBlocks<InOrder>(area, z.data(), g, 1, 8, 0);
        }
    }
}

template <class Io>
struct Large {
    const FftStateHeader* state;
    Io rows;  // the destination, read and written in row form
    Io io;    // the caller's arrays
    float* work;
    bool scaled;

    static constexpr bool IsPlanar = std::is_same_v<Io, Planar>;

    /// Where a row's transform is computed: in place, or in the work buffer for planar data.
    float* areaOf(ptrdiff_t start) const {
        if constexpr (IsPlanar) {
            return work;
        } else {
            return reinterpret_cast<float*>(rows.dst + start);
        }
    }

    void subTransform(ptrdiff_t start, int order) const {
        const ptrdiff_t n = ptrdiff_t{1} << order;
        float* area = areaOf(start);
        const float* table = state->twiddleTable.get();
        leafFirstStage(rows, start, area, n, order % 2 == 0, table);
        completeBlock(area, n, firstPass(table, order % 2 == 0));
        if (scaled) {
            for (ptrdiff_t i = 0; i < 2 * n; i += 8) store(area + i, load<float8>(area + i) * state->scale);
        }
        if constexpr (IsPlanar) {
            for (ptrdiff_t p = 0; p < n; p += 8) rows.store(start + p, loadSplit(splitAt(area, p)));
        }
    }

    void gatherSlice(ptrdiff_t start, ptrdiff_t m, int k, ptrdiff_t c0) const {
        for (int r = 0; r < k; ++r) {
            const ptrdiff_t from = start + r * m + c0;
            float* to = splitAt(work, ptrdiff_t{SliceColumns} * r);
            if constexpr (IsPlanar) {
                for (int p = 0; p < SliceColumns; p += 8) {
                    storeSplit(splitAt(to, p),
                               Cx<float8>{load<float8>(rows.dstRe + from + p), load<float8>(rows.dstIm + from + p)});
                }
            } else {
                std::memcpy(to, rows.dst + from, SliceColumns * sizeof(Complex_32fc));
            }
        }
    }

    void scatterSlice(ptrdiff_t start, ptrdiff_t m, int k, ptrdiff_t c0, bool final) const {
        for (int r = 0; r < k; ++r) {
            const ptrdiff_t to = start + r * m + c0;
            const float* from = splitAt(work, ptrdiff_t{SliceColumns} * r);
            if constexpr (!IsPlanar) {
                if (!final) {
                    std::memcpy(rows.dst + to, from, SliceColumns * sizeof(Complex_32fc));
                    continue;
                }
            }
            for (int p = 0; p < SliceColumns; p += 8) io.store(to + p, loadSplit(splitAt(from, p)));
        }
    }

    /// Transforms the 2^order values from `start` at this level of the plan and leaves them in row form, or in
    /// the caller's form at level 0.
    template <int Depth>
    void level(ptrdiff_t start, int order) const {
        const int k1 = splitExponent(order), m = order - k1, k = 1 << k1;
        const ptrdiff_t rowPoints = ptrdiff_t{1} << m;
        for (int j = 0; j < k; ++j) {
            // Only orders 27 and 28 have a second level, and their rows then fit one block.
            if constexpr (Depth == 0) {
                if (m > LastBlockOrder) {
                    level<1>(start + j * rowPoints, m);
                    continue;
                }
            }
            subTransform(start + j * rowPoints, m);
        }
        const float* twiddles = state->planTables[Depth].get();
        for (ptrdiff_t c0 = 0; c0 < rowPoints; c0 += SliceColumns) {
            gatherSlice(start, rowPoints, k, c0);
            for (int stage = 1; stage <= k1 / 2; ++stage) {
                const ptrdiff_t s = ptrdiff_t{SliceColumns} << (2 * (stage - 1));
                const ptrdiff_t count = k / (4 * s / SliceColumns);
                if (count > 1) {
                    radix4Pass(work, twiddles, s, count);
                    twiddles += 6 * s;
                } else {
                    columnLastPass(work, twiddles, s);
                    twiddles += 2 * s;
                }
            }
            scatterSlice(start, rowPoints, k, c0, Depth == 0);
        }
    }
};

template <class Io>
void run(const FftStateHeader* state, const Io& io, int order, float* work, bool scaled) {
    const int32_t* table = state->bitRevTable.get();
    Io rows = io;
    if constexpr (std::is_same_v<Io, Planar>) {
        bitReverseTiled(io.srcRe, io.dstRe, order, table, work);
        bitReverseTiled(io.srcIm, io.dstIm, order, table, work);
        rows.srcRe = rows.dstRe, rows.srcIm = rows.dstIm;
    } else {
        bitReverseTiled(io.src, io.dst, order, table, work);
        rows.src = rows.dst;
    }
    Large<Io>{state, rows, io, work, scaled}.template level<0>(0, order);
}

}  // namespace

void LargeOrderFftGetSize_32fc(int order, int* pSpecSize, int* pInitSize, int* pWorkSize) {
    const int m = order - splitExponent(order);
    int spec = 0, work = 0;
    if (m <= LastBlockOrder) {
        spec = (8 << m) + 64, work = 8 << m;
    } else {
        const int inner = m - splitExponent(m);
        spec = (8 << inner) + 64 + (4 << m);
        work = std::max(8 << inner, 8 << blockExponent(m));
    }
    spec += 4 << order;
    work = std::max(work, 8 << blockExponent(order));
    spec += (1 << (order - 10)) + 4160;
    work = std::max(work, 65536);
    *pSpecSize = spec, *pInitSize = 0, *pWorkSize = work;
}

void* BuildLargeOrderTables_32fc(FftStateHeader* pState, int order, const float* pSine, int sineOrder, void* pDst,
                                 void* pInitRest) {
    static_cast<void>(pInitRest);
    pState->bitRevTable = static_cast<int32_t*>(pDst);
    auto* after = reinterpret_cast<uint8_t*>(BuildLargeBitReversalTable_32s(order, 6, static_cast<int32_t*>(pDst)));
    void* end = PlanLargeOrderFft_32fc(pState, order, pSine, sineOrder, 0, after);
    pState->workBytes = std::max(pState->workBytes, 65536);
    return end;
}

void largeOrderFft(const FftStateHeader* state, const Interleaved<false>& io, int order, float* work, bool scaled) {
    run(state, io, order, work, scaled);
}

void largeOrderFft(const FftStateHeader* state, const Interleaved<true>& io, int order, float* work, bool scaled) {
    run(state, io, order, work, scaled);
}

void largeOrderFft(const FftStateHeader* state, const Planar& io, int order, float* work, bool scaled) {
    run(state, io, order, work, scaled);
}

}  // namespace kolac::fft
