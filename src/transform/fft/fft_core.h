// The radix-4 decimation-in-time FFT of 2^7 to 2^18 points, and the passes that the large orders share.
//
// A first stage gathers the input in bit-reversed order and leaves 8-point transforms (odd orders) or 16-point
// transforms (even orders: 4-point ones joined by the stride-4 butterflies at once) in a working area in the
// split layout; radix-4 passes of stride s join four transforms of s points into one of 4s; the last pass writes
// the result. Blocks above 2048 points are completed quarter by quarter, depth first, so that all passes but the
// joining ones run in the first-level cache. The order of the blocks does not change a bit of the result.
#pragma once

#include <cstdint>

#include "transform/fft/butterflies.h"

namespace kolac::fft {

/// Blocks of up to this many points run pass by pass.
inline constexpr int LeafPoints = 2048;

// The twiddle table: for every stride s (4 or 8, then times 4 up to N/4) and every run of 8 k (of 4 for stride 4),
// the rows cos, -sin of theta, 2 theta, 3 theta, theta = 2 pi k / 4s: 6s floats.

template <class W>
KOLAC_INLINE std::array<Cx<W>, 3> factorsAt(const float* run, int rowLength) {
    const auto row = [&](int r) { return load<W>(run + r * rowLength); };
    return {Cx<W>{row(0), row(1)}, Cx<W>{row(2), row(3)}, Cx<W>{row(4), row(5)}};
}

/// Lane orders: Reversed3[j] = rev_3(j).
using LaneMap = std::array<int, 8>;
inline constexpr LaneMap Reversed3 = {0, 4, 2, 6, 1, 5, 3, 7};
inline constexpr LaneMap InOrder = {0, 1, 2, 3, 4, 5, 6, 7};

/// Reversed3 of the lanes as an Io loads them.
template <class Io>
inline constexpr LaneMap ReversedLanesOf = [] {
    LaneMap lanes{};
    for (int j = 0; j < 8; ++j) lanes[j] = Reversed3[Io::LaneOrder[j]];
    return lanes;
}();

/// Stores the 8 positions of each lane's block of `outputs`: lane j at block first + Lanes[j] spread, each block
/// of blockPoints positions, from position `offset` of it.
template <const LaneMap& Lanes>
KOLAC_INLINE void storeLanesAsBlocks(float* area, const Cx<float8>* outputs, ptrdiff_t first, ptrdiff_t spread,
                                     ptrdiff_t blockPoints, ptrdiff_t offset) {
    // The real parts go out before the imaginary ones are transposed, which keeps fewer vectors live.
    std::array<float8, 8> re, im;
    for (int m = 0; m < 8; ++m) re[m] = outputs[m].re, im[m] = outputs[m].im;
    float* base = splitAt(area, first * blockPoints + offset);
    const ptrdiff_t step = 2 * spread * blockPoints;
    re = transpose8(re);
    for (int j = 0; j < 8; ++j) store(base + Lanes[j] * step, re[j]);
    im = transpose8(im);
    for (int j = 0; j < 8; ++j) store(base + Lanes[j] * step + 8, im[j]);
}

/// The 4-point DFTs of the 16 values tap(i, t) (quarter i, tap t) and the stride-4 butterflies that join them.
/// Each quarter is transformed and turned by its factors before the next is loaded, which keeps few vectors live.
template <class Tap>
KOLAC_INLINE void butterflies16(Tap tap, const float* twiddles, Cx<float8>* y) {
    // Quarter 1 is turned by w2, quarter 2 by w1 and quarter 3 by w3.
    constexpr int Factor[4] = {-1, 1, 0, 2};
    Cx<float8> turned[4][4];
    for (int i = 0; i < 4; ++i) {
        const auto d = dft4(tap(i, 0), tap(i, 1), tap(i, 2), tap(i, 3));
        for (int k = 0; k < 4; ++k) {
            if (i == 0) {
                turned[i][k] = d[k];
            } else {
                const float* row = twiddles + k + 8 * Factor[i];
                turned[i][k] = rotate(d[k], Cx<float>{row[0], row[4]});
            }
        }
    }
    for (int k = 0; k < 4; ++k) {
        const Cx<float8> x0 = turned[0][k], c = turned[1][k], a = turned[2][k], b = turned[3][k];
        const Cx<float8> g = a + b, h = a - b, e = x0 + c, f = x0 - c;
        y[k] = e + g, y[k + 4] = f + minusI(h), y[k + 8] = e - g, y[k + 12] = f - minusI(h);
    }
}

/// Odd orders: the 8-point DFT of x[q + t N/8], t = 0 .. 7, into positions 8 rev(q) .. 8 rev(q) + 7.
template <class Io>
void firstStage8(const Io& reach, float* area, ptrdiff_t n, const int32_t* bitRev) {
    const Io io = reach;  // a copy, which the stores cannot change, so its pointers stay in registers
    const ptrdiff_t eighth = n / 8;
    for (ptrdiff_t q = 0; q < eighth; q += 8) {
        std::array<Cx<float8>, 8> x;
        for (int t = 0; t < 8; ++t) x[t] = io.loadLanes(q + t * eighth);
        const auto y = dft8(x);
        storeLanesAsBlocks<ReversedLanesOf<Io>>(area, y.data(), bitRev[q] / 4, n / 64, 8, 0);
    }
}

/// Even orders: the 4-point DFTs of x[q + t N/4] and, at once, the stride-4 butterflies that join four of them,
/// into positions 16 rev(q) .. 16 rev(q) + 15.
template <class Io>
void firstStage16(const Io& reach, float* area, ptrdiff_t n, const float* twiddles, const int32_t* bitRev) {
    const Io io = reach;  // a copy, which the stores cannot change, so its pointers stay in registers
    const ptrdiff_t quarter = n / 4;
    // Quarter i of a 16-point block holds the samples offset by rev_2(i) n/16.
    const ptrdiff_t offsets[4] = {0, n / 8, n / 16, 3 * n / 16};
    for (ptrdiff_t q = 0; q < n / 16; q += 8) {
        Cx<float8> y[16];
        butterflies16([&](int i, int t) { return io.loadLanes(q + offsets[i] + t * quarter); }, twiddles, y);
        const ptrdiff_t first = bitRev[q] / 8;
        storeLanesAsBlocks<ReversedLanesOf<Io>>(area, y, first, n / 128, 16, 0);
        storeLanesAsBlocks<ReversedLanesOf<Io>>(area, y + 8, first, n / 128, 16, 8);
    }
}

/// The butterflies of stride s over `count` blocks of 4s positions, in place.
inline void radix4Pass(float* area, const float* twiddles, ptrdiff_t s, ptrdiff_t count) {
    for (ptrdiff_t b = 0; b < count; ++b) {
        float* block = splitAt(area, 4 * s * b);
        for (ptrdiff_t k = 0; k < s; k += 8) {
            float* at = splitAt(block, k);
            const auto [w1, w2, w3] = factorsAt<float8>(twiddles + 6 * k, 8);
            const auto y =
                radix4(loadSplit(at), loadSplit(at + 2 * s), loadSplit(at + 4 * s), loadSplit(at + 6 * s), w1, w2, w3);
            for (int i = 0; i < 4; ++i) storeSplit(at + 2 * i * s, y[i]);
        }
    }
}

/// The butterflies of stride s over one block, written through `out` at positions k + i s. `out` may write over
/// the area: each step has read the 64-byte groups that it writes.
template <class Out>
void lastPass(const float* area, const float* twiddles, ptrdiff_t s, const Out& reach) {
    const Out out = reach;  // a copy, which the stores cannot change, so its pointers stay in registers
    for (ptrdiff_t k = 0; k < s; k += 8) {
        const float* at = splitAt(area, k);
        const auto [w1, w2, w3] = factorsAt<float8>(twiddles + 6 * k, 8);
        const auto y =
            radix4(loadSplit(at), loadSplit(at + 2 * s), loadSplit(at + 4 * s), loadSplit(at + 6 * s), w1, w2, w3);
        for (int i = 0; i < 4; ++i) out.store(k + i * s, y[i]);
    }
}

/// The stride that the passes after the first stage start with, and where its factors are.
struct FirstPass {
    ptrdiff_t stride;
    const float* twiddles;
};

inline FirstPass firstPass(const float* table, bool evenOrder) {
    return evenOrder ? FirstPass{16, table + 24} : FirstPass{8, table};
}

/// The passes of a block of n <= LeafPoints positions up to stride `last`; returns the factors of stride 4 last.
inline const float* leafPasses(float* block, ptrdiff_t n, ptrdiff_t last, FirstPass first) {
    const float* twiddles = first.twiddles;
    for (ptrdiff_t s = first.stride; s <= last; s *= 4) {
        radix4Pass(block, twiddles, s, n / (4 * s));
        twiddles += 6 * s;
    }
    return twiddles;
}

/// Completes a block of n positions after the first stage; returns the factors of stride n.
inline const float* completeBlock(float* block, ptrdiff_t n, FirstPass first) {
    if (n <= LeafPoints) return leafPasses(block, n, n / 4, first);
    const float* twiddles = nullptr;
    for (int i = 0; i < 4; ++i) twiddles = completeBlock(splitAt(block, i * n / 4), n / 4, first);
    radix4Pass(block, twiddles, n / 4, 1);
    return twiddles + 6 * (n / 4);
}

/// Completes all but the last pass of n positions; returns the factors of stride n/4.
inline const float* allButLastPass(float* area, ptrdiff_t n, FirstPass first) {
    if (n <= LeafPoints) return leafPasses(area, n, n / 16, first);
    const float* twiddles = nullptr;
    for (int i = 0; i < 4; ++i) twiddles = completeBlock(splitAt(area, i * n / 4), n / 4, first);
    return twiddles;
}

/// The forward DFT of n = 2^7 .. 2^18 values through `io`, in `area` (8n bytes, which may be the destination if
/// that is not the source). `evenOrder` says whether n is a power of 4.
template <class Io>
void coreFft(const Io& io, float* area, ptrdiff_t n, bool evenOrder, const float* twiddles, const int32_t* bitRev) {
    if (evenOrder) {
        firstStage16(io, area, n, twiddles, bitRev);
    } else {
        firstStage8(io, area, n, bitRev);
    }
    const float* last = allButLastPass(area, n, firstPass(twiddles, evenOrder));
    lastPass(area, last, n / 4, io);
}

}  // namespace kolac::fft
