// Unpredictability and partition energies. Every shift of a signed value is arithmetic and every quotient a
// product with a reciprocal, in the order given here.
#include "mp3/psycho/model_stages.h"

#include <algorithm>

#include "mp3/psycho/fixed_math.h"
#include "mp3/psycho/wide_sums.h"
#include "vector/fixed_point.h"
#include "vector/lanes.h"

namespace kolac::mp3 {
namespace {

/// floor((a + b) / 2^31) without forming a + b, which can reach 2^63.
constexpr int64_t floorSumQ31(int64_t a, int64_t b) {
    constexpr int64_t Low = (int64_t{1} << 31) - 1;
    return (a >> 31) + (b >> 31) + (((a & Low) + (b & Low)) >> 31);
}

constexpr uint64_t squaredNorm(Complex_32sc x) {
    return static_cast<uint64_t>(int64_t{x.re} * x.re) + static_cast<uint64_t>(int64_t{x.im} * x.im);
}

/// v / 2^n for n from 0 up, v 2^-n for negative n, limited to 32 bits.
constexpr int64_t shiftSaturate(int64_t v, int n) {
    return n >= 0 ? saturate<int32_t>(v >> std::min(n, 63)) : shiftLeftSaturate<int32_t>(v, -n);
}

/// The same of the product a b, which a history that no stream left can take beyond 64 bits.
int64_t productShiftSaturate(int64_t a, int64_t b, int n) {
    int64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product)) return (a < 0) != (b < 0) ? INT32_MIN : INT32_MAX;
    return shiftSaturate(product, n);
}

int32_t reciprocal(uint32_t x, int32_t* pShift) {
    int32_t r = 0;
    Reciprocal_MP3_32u(x, &r, pShift);
    return r;
}

/// Lines k and k + 1 of a spectrum, or line k and a zero one.
KOLAC_INLINE int4 twoLines(const Complex_32sc* spec, int k, bool both) {
    using int2 = Lanes<int32_t, 2>;
    return both ? load<int4>(spec + k) : joinHalves(load<int2>(spec + k), int2{});
}

/// The weights of the same lines, in lanes 0 and 2.
KOLAC_INLINE int4 twoWeights(const int32_t* c, int k, bool both) { return int4{c[k], 0, both ? c[k + 1] : 0, 0}; }

/// re^2 + im^2 of two lines.
KOLAC_INLINE ulong2 lineEnergies(int4 x) { return bitCast<ulong2>(mulEvenLanes(x, x) + mulOddLanes(x, x)); }

/// The sums of e and of mulShiftWide(e, c, 31) over the lines of a partition, kept in two lanes.
struct WeightedSum {
    ulong2 energy{};
    SpreadSum weighted;

    KOLAC_INLINE void add(ulong2 e, int4 c) {
        energy += e;
        weighted.add({e, e >> 32}, bitCast<ulong2>(c));
    }
};

KOLAC_INLINE int64_t total(ulong2 v) { return static_cast<int64_t>(v[0] + v[1]); }

// The energies of the four blocks over lines first .. end - 1 of one short window, two lines to a vector.
void shortPartition(const Complex_32sc* left, const Complex_32sc* rightLines, bool right, bool pair, int first, int end,
                    ulong2* en) {
    for (int k = first; k < end; k += 2) {
        const bool both = k + 1 < end;
        const int4 l = twoLines(left, k, both);
        const int4 r = right || pair ? twoLines(rightLines, k, both) : int4{};
        const ulong2 el = lineEnergies(l), er = right ? lineEnergies(r) : ulong2{};
        en[0] += el;
        en[1] += er;
        if (pair) {
            const ulong2 x = 2 * bitCast<ulong2>(mulEvenLanes(l, r) + mulOddLanes(l, r));
            en[2] += el + er + x;
            en[3] += el + er - x;
        }
    }
}

}  // namespace

int32_t lineMagnitude(Complex_32sc x) { return sqrt64(squaredNorm(x)); }

int32_t predictLine(Complex_32sc x, int32_t r, Complex_32sc p1, int32_t r1, Complex_32sc p2, int32_t r2) {
    const int32_t rp = subWrap(addWrap(r1, r1), r2);

    // The double angle of the value one step back, and the angle of the one two steps back, in Q31. A stream's
    // own history keeps every product and shift within 64 bits; any other saturates as the exact value would.
    int64_t c2 = INT32_MAX, s2 = 0, c1 = INT32_MAX, s1 = 0;
    if (r1 != 0) {
        int32_t s = 0;
        const int32_t m = reciprocal(static_cast<uint32_t>(r1), &s);
        const int e = 30 - 2 * s;
        const int64_t qr = (int64_t{p1.re} * m) >> 25, qi = (int64_t{p1.im} * m) >> 25;
        int64_t square = 0;
        if (__builtin_mul_overflow(qr, qr, &square)) {
            c2 = INT32_MAX;
        } else if (e >= 0) {
            c2 = saturate<int32_t>((square >> e) - (int64_t{1} << 31));
        } else {
            c2 = shiftSaturate(square - (int64_t{1} << (61 - 2 * s)), e);
        }
        s2 = productShiftSaturate(qr, qi, e);
    }
    if (r2 != 0) {
        int32_t s = 0;
        const int32_t m = reciprocal(static_cast<uint32_t>(r2), &s);
        const int e = 25 - s;
        c1 = shiftSaturate(int64_t{p2.re} * m, e);
        s1 = shiftSaturate(int64_t{p2.im} * m, e);
    }
    const int64_t cp = saturate<int32_t>(floorSumQ31(c2 * c1, s2 * s1));
    const int64_t sp = saturate<int32_t>(floorSumQ31(s2 * c1, -(c2 * s1)));

    const int32_t dr = subWrap(static_cast<int32_t>(static_cast<uint32_t>(x.re) * 32u),
                               static_cast<int32_t>((int64_t{rp} * cp) >> 31));
    const int32_t di = subWrap(static_cast<int32_t>(static_cast<uint32_t>(x.im) * 32u),
                               static_cast<int32_t>((int64_t{rp} * sp) >> 31));
    const int32_t d = sqrt64(squaredNorm({dr, di}) >> 10);

    const uint32_t den = magnitude(rp) + static_cast<uint32_t>(r);
    if (den == 0) return 0;
    int32_t s = 0;
    const int32_t m = reciprocal(den, &s);
    const uint64_t c = (static_cast<uint64_t>(static_cast<uint32_t>(d)) * static_cast<uint32_t>(m)) >> (30 - s);
    return static_cast<int32_t>(std::min<uint64_t>(c, INT32_MAX));
}

void UnpredictLong_MP3(const Complex_32sc* pSpec, PsychoacousticBlock_MP3* pBlock, int32_t* pC) {
    for (int k = 0; k < 6; ++k) {
        const int32_t r = lineMagnitude(pSpec[k]);
        pC[k] = predictLine(pSpec[k], r, pBlock->specPrev1[k], pBlock->magPrev1[k], pBlock->specPrev2[k],
                            pBlock->magPrev2[k]);
        pBlock->magPrev2[k] = pBlock->magPrev1[k];
        pBlock->magPrev1[k] = r;
        pBlock->specPrev2[k] = pBlock->specPrev1[k];
        pBlock->specPrev1[k] = pSpec[k];
    }
}

void UnpredictShort_MP3(const Complex_32sc* pS0, const Complex_32sc* pS1, const Complex_32sc* pS2, int32_t* pC) {
    for (int j = 0; j < 50; ++j) {
        const int n = j + 2;
        const int32_t c =
            predictLine(pS2[n], lineMagnitude(pS2[n]), pS1[n], lineMagnitude(pS1[n]), pS0[n], lineMagnitude(pS0[n]));
        std::fill_n(pC + 4 * j + 6, 4, c);
    }
    std::fill(pC + 206, pC + LongLines, Unpredictable);
}

void PartitionEnergyLong_MP3(const Complex_32sc (*pSpec)[LongLines], const int32_t (*pC)[LongLines], int nch, int ms,
                             const int16_t* pBounds, int nLong, LongEnergies* pOut) {
    const bool right = nch > 1, pair = ms != 0;
    for (int p = 0; p < nLong; ++p) {
        WeightedSum sums[4];
        for (int k = pBounds[p]; k < pBounds[p + 1]; k += 2) {
            const bool both = k + 1 < pBounds[p + 1];
            const int4 l = twoLines(pSpec[0], k, both);
            const int4 r = right || pair ? twoLines(pSpec[1], k, both) : int4{};
            const int4 cl = twoWeights(pC[0], k, both);
            const int4 cr = right || pair ? twoWeights(pC[1], k, both) : int4{};
            const ulong2 el = lineEnergies(l), er = right ? lineEnergies(r) : ulong2{};
            sums[0].add(el, cl);
            sums[1].add(er, cr);
            if (pair) {
                const ulong2 x = 2 * bitCast<ulong2>(mulEvenLanes(l, r) + mulOddLanes(l, r));
                const int4 cm = cl < cr ? cl : cr;
                sums[2].add(el + er + x, cm);
                sums[3].add(el + er - x, cm);
            }
        }
        for (int b = 0; b < 2; ++b) {
            pOut->en[b][p] = total(sums[b].energy);
            pOut->cw[b][p] = total(sums[b].weighted.value());
            pOut->en[b + 2][p] = total(sums[b + 2].energy) >> 2;
            pOut->cw[b + 2][p] = total(sums[b + 2].weighted.value()) >> 2;
        }
    }
}

void PartitionEnergyShort_MP3(const Complex_32sc (*pSpec)[3][ShortLines], int nch, int ms, const int16_t* pBounds,
                              int nShort, int64_t (*pEnS)[3][MaxShort]) {
    for (int w = 0; w < 3; ++w) {
        for (int p = 0; p < nShort; ++p) {
            ulong2 en[4] = {};
            shortPartition(pSpec[0][w], pSpec[1][w], nch > 1, ms != 0, pBounds[p], pBounds[p + 1], en);
            for (int b = 0; b < 4; ++b) pEnS[b][w][p] = b < 2 ? total(en[b]) : total(en[b]) >> 2;
        }
    }
}

}  // namespace kolac::mp3
