// Unpredictability, partition energies, spreading, thresholds, band ratios and perceptual entropy. Every shift
// of a signed value is arithmetic and every quotient a product with a reciprocal, in the order given here.
#include "mp3/psycho/model_stages.h"

#include <algorithm>

#include "mp3/psycho/fixed_math.h"
#include "vector/fixed_point.h"
#include "vector/lanes.h"

namespace kolac::mp3 {
namespace {

using ulong2 = Lanes<uint64_t, 2>;

/// v / 2^n for n from 0 up, v 2^-n (modulo 2^64) for negative n.
constexpr int64_t shiftBy(int64_t v, int n) {
    // A right shift by 64 or more is undefined, so the count stops at 63, which already leaves
    // only 0 or -1.
    if (n >= 0) return v >> std::min(n, 63);
    // The left shift runs on the unsigned value so that bits pushed off the top are dropped
    // without signed overflow; counts above 63 leave nothing.
    return -n > 63 ? 0 : static_cast<int64_t>(static_cast<uint64_t>(v) << -n);
}

/// floor((a + b) / 2^31) without forming a + b, which can reach 2^63.
constexpr int64_t floorSumQ31(int64_t a, int64_t b) {
    // The two high parts are added as they are, and the low 31 bits of each add up to less than
    // 2^32, so they contribute a carry of 0 or 1. For a = b = 2^30 the high parts are 0 and the
    // carry gives the right answer, 1.
    constexpr int64_t Low = (int64_t{1} << 31) - 1;
    return (a >> 31) + (b >> 31) + (((a & Low) + (b & Low)) >> 31);
}

constexpr uint64_t squaredNorm(Complex_32sc x) {
    // Each square can reach 2^62, so the sum can reach 2^63, which only the unsigned type holds.
    return static_cast<uint64_t>(int64_t{x.re} * x.re) + static_cast<uint64_t>(int64_t{x.im} * x.im);
}

// A zero x is not handled here; predictLine tests each of its divisors before it calls this.
int32_t reciprocal(uint32_t x, int32_t* pShift) {
    int32_t r = 0;
    Reciprocal_MP3_32u(x, &r, pShift);
    return r;
}

/// x / d in Q31 for d > 0, limited to 2^31 - 1: the ratio of the model's thresholds and energies.
int64_t ratioQ31(int64_t x, int64_t d) {
    uint32_t mant = 0;
    int32_t shift = 0;
    normalize64(static_cast<uint64_t>(d), &mant, &shift);
    // The mantissa of 1 stands in for that of 0.
    const int32_t rc = reciprocalOfMantissa(mant == 0 ? 1u << 30 : mant);
    // The shift turns into a left shift once the normalisation exceeds 31. Only the top is
    // limited, because a Q31 value of exactly 1 does not fit in 32 bits.
    return std::min<int64_t>(shiftBy(mulShiftWide(x, rc, 31), 31 - shift), INT32_MAX);
}

// ---- Spreading
//
// The sum over a row of mulShiftWide(a, s, 31), two blocks to a vector. For a weight s >= 0,
// floor(a s / 2^31) = 2 (a >> 32) s + floor((a mod 2^32) s / 2^31), where both products fit in 64 bits; the sums
// wrap as the true total would not, so they are exact whenever it fits.

/// The values of two blocks, and their high words in place for a signed product.
struct SpreadPair {
    // The high word is moved down into the even 32-bit lane, where the signed multiply reads it;
    // the shift need not extend the sign.
    ulong2 value, high;
};

KOLAC_INLINE SpreadPair spreadPair(int64_t a, int64_t b) {
    const ulong2 v = {static_cast<uint64_t>(a), static_cast<uint64_t>(b)};
    return {v, v >> 32};
}

// Accumulates the two halves of the split product separately. For a = -1 and s = 2^30 the high
// word gives -2^30 and the low word 2^31 - 1, so the value is -2^31 + 2^31 - 1 = -1, the floor of
// -0.5.
struct SpreadSum {
    ulong2 high{}, low{};

    /// w holds the weight in both lanes.
    KOLAC_INLINE void add(const SpreadPair& x, ulong2 w) {
        // The high word is multiplied as signed and the low word as unsigned; swapping either type
        // breaks negative values or values with bit 31 set.
        high += bitCast<ulong2>(mulEvenLanes(bitCast<int4>(x.high), bitCast<int4>(w)));
        low += mulEvenLanes(bitCast<uint4>(x.value), bitCast<uint4>(w)) >> 31;
    }

    // The factor of 2 is 2^32 / 2^31, the place of the high word after the shift, and is applied
    // once to the whole sum.
    KOLAC_INLINE ulong2 value() const { return 2 * high + low; }

    void store(int64_t* first, int64_t* second) const {
        const ulong2 v = value();
        *first = static_cast<int64_t>(v[0]);
        *second = static_cast<int64_t>(v[1]);
    }
};

/// sums[j] of partition p gathers pairs[k][j] over the partitions k that spread into p, for j < N.
template <int N, class Store>
void spread(const int16_t* ranges, const int32_t* weights, int count, const SpreadPair (*pairs)[N], Store store) {
    // The weights of all rows lie in one packed run that the pointer walks without ever being
    // reset, so ranges and weights must be in the same row order. With ranges 0..2 and 0..3, row 0
    // uses weights 0 and 1 and row 1 uses weights 2 to 4. An empty range yields zero sums.
    for (int p = 0; p < count; ++p) {
        SpreadSum sums[N];
        for (int k = ranges[2 * p]; k < ranges[2 * p + 1]; ++k) {
            const ulong2 w = splat<ulong2>(static_cast<uint32_t>(*weights++));
            for (int j = 0; j < N; ++j) sums[j].add(pairs[k][j], w);
        }
        store(p, sums);
    }
}

// 10^(-SNR/10) in Q32 for SNR = 6 + 12 tb dB, the tonality tb from the normalised unpredictability.
int64_t maskingFactor(int64_t ecb, int64_t ctb) {
    // Needs ecb > 0, which ThresholdLong_MP3 ensures by giving a zero energy its own threshold.
    // The weighted energy is divided by the energy to give the mean unpredictability in Q31.
    uint32_t mant = 0;
    int32_t shift = 0;
    normalize64(static_cast<uint64_t>(ecb), &mant, &shift);
    const int32_t r = reciprocalOfMantissa(mant);
    const int64_t cbn = shiftBy(mulShiftWide(ctb, r, 31), 31 - shift);
    // Beyond these bounds the tonality sits at one of its ends. In Q32 the results are about
    // 0.2512 = 10^-0.6 for 6 dB (unpredictable, tb = 0) and 0.0158 = 10^-1.8 for 18 dB (tonal, tb
    // = 1), so the power is needed only in between.
    if (cbn > 1071379500) return 1078847007;
    if (cbn < 104798000) return 68070644;
    int32_t power = 0;
    PowApprox_MP3_32u(static_cast<uint32_t>(cbn), &power);
    // The constant is about 1.1477 in Q30; the product is formed in 64 bits before the shift.
    return (int64_t{power} * 1232338071) >> 30;
}

}  // namespace

int32_t lineMagnitude(Complex_32sc x) { return sqrt64(squaredNorm(x)); }

// Predicts magnitude and angle by straight-line extrapolation from the two earlier values, then
// measures the distance to the actual one. No trigonometric function is needed: the predicted
// angle is twice the last angle less the one before, built from cosines and sines obtained as re /
// r and im / r.
int32_t predictLine(Complex_32sc x, int32_t r, Complex_32sc p1, int32_t r1, Complex_32sc p2, int32_t r2) {
    // Magnitudes of 10 and then 12 predict 14. The result is negative when the line fell by more
    // than half, which is why the denominator below takes its magnitude.
    const int32_t rp = subWrap(2 * r1, r2);

    // The double angle of the value one step back, and the angle of the one two steps back, in Q31.
    int64_t c2 = INT32_MAX, s2 = 0, c1 = INT32_MAX, s1 = 0;
    // A zero value has no angle, so the defaults stand: cosine just under 1 and sine 0.
    if (r1 != 0) {
        int32_t s = 0;
        const int32_t m = reciprocal(static_cast<uint32_t>(r1), &s);
        // qr and qi are cosine and sine at a scale of 2^(31 - s), so shifting their products by 30
        // - 2s gives 2 cos^2 and 2 cos sin in Q31. Subtracting 1, that is 2^31, from the first
        // leaves the cosine of the double angle. At angle 0 this is 2^32 - 2^31 = 2^31, which
        // saturates to 2^31 - 1.
        const int e = 30 - 2 * s;
        const int64_t qr = (int64_t{p1.re} * m) >> 25, qi = (int64_t{p1.im} * m) >> 25;
        if (e >= 0) {
            c2 = saturate<int32_t>(((qr * qr) >> e) - (int64_t{1} << 31));
            s2 = saturate<int32_t>((qr * qi) >> e);
        } else {
            // Here e is negative and the shift goes left, so the 1 is subtracted beforehand at the
            // scale 2^(31 + e) = 2^(61 - 2s). For s = 16, e is -2 and 2^29 becomes 2^31.
            c2 = saturate<int32_t>(shiftBy(qr * qr - (int64_t{1} << (61 - 2 * s)), e));
            s2 = saturate<int32_t>(shiftBy(qr * qi, e));
        }
    }
    if (r2 != 0) {
        int32_t s = 0;
        const int32_t m = reciprocal(static_cast<uint32_t>(r2), &s);
        // A ratio of two values of equal scale would take 30 - s, as at the end of this function.
        // The magnitude carries a factor of 32 that the spectrum value lacks, which accounts for
        // the 5 bits less.
        const int e = 25 - s;
        c1 = saturate<int32_t>(shiftBy(int64_t{p2.re} * m, e));
        s1 = saturate<int32_t>(shiftBy(int64_t{p2.im} * m, e));
    }
    // Cosine and sine of the difference of the two angles: c2 c1 + s2 s1 and s2 c1 - c2 s1.
    // Rounding can carry either slightly past 1, hence the saturation.
    const int64_t cp = saturate<int32_t>(floorSumQ31(c2 * c1, s2 * s1));
    const int64_t sp = saturate<int32_t>(floorSumQ31(s2 * c1, -(c2 * s1)));

    // The line is multiplied by 32 to match the scale of rp; the multiplication is unsigned so
    // that a large value wraps instead of overflowing.
    const int32_t dr = subWrap(static_cast<int32_t>(static_cast<uint32_t>(x.re) * 32u),
                               static_cast<int32_t>((int64_t{rp} * cp) >> 31));
    const int32_t di = subWrap(static_cast<int32_t>(static_cast<uint32_t>(x.im) * 32u),
                               static_cast<int32_t>((int64_t{rp} * sp) >> 31));
    // Both differences carry a factor of 32, so their squared norm carries 2^10. Removing it
    // before the root leaves d at 32 times the distance, the same scale as r and rp. For dr = 96
    // and di = 128 the norm 25600 becomes 25, a distance of 5.
    const int32_t d = sqrt64(squaredNorm({dr, di}) >> 10);

    const uint32_t den = magnitude(rp) + static_cast<uint32_t>(r);
    // The line is silent and was predicted to be silent, so it counts as fully predictable.
    if (den == 0) return 0;
    int32_t s = 0;
    const int32_t m = reciprocal(den, &s);
    // The distance cannot exceed r + |rp| apart from rounding and wrapping, so the limit mainly
    // catches a ratio of 1.
    const uint64_t c = (static_cast<uint64_t>(static_cast<uint32_t>(d)) * static_cast<uint32_t>(m)) >> (30 - s);
    return static_cast<int32_t>(std::min<uint64_t>(c, INT32_MAX));
}

void UnpredictLong_MP3(const Complex_32sc* pSpec, PsychoacousticBlock_MP3* pBlock, int32_t* pC) {
    for (int k = 0; k < 6; ++k) {
        const int32_t r = lineMagnitude(pSpec[k]);
        pC[k] = predictLine(pSpec[k], r, pBlock->specPrev1[k], pBlock->magPrev1[k], pBlock->specPrev2[k],
                            pBlock->magPrev2[k]);
        // The older slot takes the newer value before that is overwritten, and both only after
        // predictLine has read them.
        pBlock->magPrev2[k] = pBlock->magPrev1[k];
        pBlock->magPrev1[k] = r;
        pBlock->specPrev2[k] = pBlock->specPrev1[k];
        pBlock->specPrev1[k] = pSpec[k];
    }
}

// Predicts the third short spectrum from the two before it, so it needs no stored history. It
// leaves pC[0] to pC[5] untouched for UnpredictLong_MP3.
void UnpredictShort_MP3(const Complex_32sc* pS0, const Complex_32sc* pS1, const Complex_32sc* pS2, int32_t* pC) {
    for (int j = 0; j < 50; ++j) {
        const int n = j + 2;
        const int32_t c =
            predictLine(pS2[n], lineMagnitude(pS2[n]), pS1[n], lineMagnitude(pS1[n]), pS0[n], lineMagnitude(pS0[n]));
        // A short line n covers the four long lines from 4n - 2 to 4n + 1: n = 2 fills 6 to 9 and
        // n = 51 fills 202 to 205.
        std::fill_n(pC + 4 * j + 6, 4, c);
    }
    std::fill(pC + 206, pC + LongLines, Unpredictable);
}

namespace {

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

    // Energies are not negative, so the logical shift gives their true high words. The weights
    // must sit in lanes 0 and 2, as twoWeights places them.
    KOLAC_INLINE void add(ulong2 e, int4 c) {
        energy += e;
        weighted.add({e, e >> 32}, bitCast<ulong2>(c));
    }
};

KOLAC_INLINE int64_t total(ulong2 v) { return static_cast<int64_t>(v[0] + v[1]); }

}  // namespace

// Mid and side energies come straight from left and right: |L + R|^2 and |L - R|^2 are |L|^2 +
// |R|^2 plus or minus twice the real part of L times conjugate R. For L = 3 and R = 1 that is 10 +
// 6 = 16 and 10 - 6 = 4; a quarter of each gives 4 and 1, the energies of (L + R) / 2 and (L - R)
// / 2.
void PartitionEnergyLong_MP3(const Complex_32sc (*pSpec)[LongLines], const int32_t (*pC)[LongLines], int nch, int ms,
                             const int16_t* pBounds, int nLong, LongEnergies* pOut) {
    const bool right = nch > 1, pair = ms != 0;
    for (int p = 0; p < nLong; ++p) {
        WeightedSum sums[4];
        for (int k = pBounds[p]; k < pBounds[p + 1]; k += 2) {
            // In a partition of odd width the last step must not take in the next line, which
            // belongs to the following partition or lies past the spectrum.
            const bool both = k + 1 < pBounds[p + 1];
            const int4 l = twoLines(pSpec[0], k, both);
            const int4 r = right || pair ? twoLines(pSpec[1], k, both) : int4{};
            const int4 cl = twoWeights(pC[0], k, both);
            const int4 cr = right || pair ? twoWeights(pC[1], k, both) : int4{};
            const ulong2 el = lineEnergies(l), er = right ? lineEnergies(r) : ulong2{};
            sums[0].add(el, cl);
            sums[1].add(er, cr);
            if (pair) {
                // The cross term may be negative; the unsigned arithmetic wraps, and adding el +
                // er brings the sum back to its true value of 0 or more.
                const ulong2 x = 2 * bitCast<ulong2>(mulEvenLanes(l, r) + mulOddLanes(l, r));
                // Mid and side share the smaller unpredictability of left and right, line by line.
                const int4 cm = cl < cr ? cl : cr;
                sums[2].add(el + er + x, cm);
                sums[3].add(el + er - x, cm);
            }
        }
        // All four blocks are written even when they were not computed, in which case they are
        // zero. The quarter is taken from the finished sum, so this division rounds once per
        // partition rather than once per line.
        for (int b = 0; b < 2; ++b) {
            pOut->en[b][p] = total(sums[b].energy);
            pOut->cw[b][p] = total(sums[b].weighted.value());
            pOut->en[b + 2][p] = total(sums[b + 2].energy) >> 2;
            pOut->cw[b + 2][p] = total(sums[b + 2].weighted.value()) >> 2;
        }
    }
}

namespace {

// The energies of the four blocks over lines first .. end - 1 of one short window, two lines to a vector.
void shortPartition(const Complex_32sc* left, const Complex_32sc* rightLines, bool right, bool pair, int first, int end,
                    ulong2* en) {
    // Adds to en, which the caller must have cleared, and leaves the division of mid and side by 4
    // to the caller as well.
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

void PartitionEnergyShort_MP3(const Complex_32sc (*pSpec)[3][ShortLines], int nch, int ms, const int16_t* pBounds,
                              int nShort, int64_t (*pEnS)[3][MaxShort]) {
    for (int w = 0; w < 3; ++w) {
        for (int p = 0; p < nShort; ++p) {
            ulong2 en[4] = {};
            shortPartition(pSpec[0][w], pSpec[1][w], nch > 1, ms != 0, pBounds[p], pBounds[p + 1], en);
            // The two lanes are joined before the shift: 2 and 2 give 4 >> 2 = 1, while shifting
            // each first would give 0.
            for (int b = 0; b < 4; ++b) pEnS[b][w][p] = b < 2 ? total(en[b]) : total(en[b]) >> 2;
        }
    }
}

namespace {

/// mulShiftWide(a, b, 31) lane by lane, for 0 <= b < 2^31.
template <class V>
KOLAC_INLINE V mulShift31(V a, V b) {
    // Both branches give the same value, so a result does not depend on whether an element is
    // handled alone or in a vector.
    if constexpr (Scalar<V>) {
        return mulShiftWide(a, static_cast<int32_t>(b), 31);
    } else {
        SpreadSum product;
        const ulong2 value = bitCast<ulong2>(a);
        product.add({value, value >> 32}, bitCast<ulong2>(b));
        return bitCast<V>(product.value());
    }
}

// Lanes of v[0], v[1], ... widened to 64 bits.
template <class V>
KOLAC_INLINE V widened(const int32_t* v) {
    // The scalar form reads a single element, so the last entry of an odd count does not read past
    // the table.
    if constexpr (Scalar<V>) {
        return *v;
    } else {
        return V{v[0], v[1]};
    }
}

// min(TM, TS) / max(TM, TS) in Q31, in [0, 2^31 - 1] for thresholds of 0 and above.
template <class V>
KOLAC_INLINE V sideRatio(V tm, V ts) {
    // When both thresholds are 0 the numerator is 0 too, and so is the ratio.
    const V low = tm < ts ? tm : ts, high = tm < ts ? ts : tm;
    if constexpr (Scalar<V>) {
        return ratioQ31(low, high);
    } else {
        return V{ratioQ31(low[0], high[0]), ratioQ31(low[1], high[1])};
    }
}

template <class V>
KOLAC_INLINE V lower(V a, V b) {
    return a < b ? a : b;
}

template <class V>
KOLAC_INLINE V higher(V a, V b) {
    return a < b ? b : a;
}

}  // namespace

// The blocks left, right, mid and side lie stride elements apart in both arrays. All four
// thresholds are loaded before the first store, so mid and side are limited by the left and right
// values from before their own adjustment.
void MsThresholdAdjust_MP3(const int64_t* pE, int64_t* pT, int stride, const int32_t* pMld, int count) {
    // Two partitions to a vector: only the ratio has no form over lanes.
    forLanes<long2>(count, [&]<class V>(V, int p) {
        const V el = load<V>(pE + p), er = load<V>(pE + stride + p), em = load<V>(pE + 2 * stride + p),
                es = load<V>(pE + 3 * stride + p);
        const V tl = load<V>(pT + p), tr = load<V>(pT + stride + p), tm = load<V>(pT + 2 * stride + p),
                ts = load<V>(pT + 3 * stride + p);
        const V m = widened<V>(pMld + p), r = sideRatio(tm, ts);
        // Lowers the threshold towards the weighted energy, but not below its share r, and never
        // raises it. With tl = 100, r = 0.5 and el m = 30 the result is max(50, 30) = 50.
        store(pT + p, higher(mulShift31(tl, r), lower(tl, mulShift31(el, m))));
        store(pT + stride + p, higher(mulShift31(tr, r), lower(tr, mulShift31(er, m))));
        // Mid may rise as far as the side threshold or the weighted side energy, whichever is
        // less, but not above left or right. With tm = 10, ts = 40, es m = 25 and tl = 20 it
        // becomes 25 and then 20, if tr is no lower.
        store(pT + 2 * stride + p, lower(lower(higher(tm, lower(ts, mulShift31(es, m))), tl), tr));
        store(pT + 3 * stride + p, lower(lower(higher(ts, lower(tm, mulShift31(em, m))), tl), tr));
    });
}

// Runs in a fixed order: spread energies and weighted energies, derive a threshold from their
// ratio, adjust the stereo blocks, then limit against the history. Each call moves that history
// on, so it must run once per block.
void ThresholdLong_MP3(const LongEnergies& energies, int64_t (*pThr)[MaxLong], const PsyRateParams_MP3& rate,
                       PsychoacousticState_MP3* pState, const int32_t* pNextBlockType, int nBlocks, int ms) {
    const int n = rate.nLong;
    int64_t ecb[4][MaxLong] = {}, nb[4][MaxLong] = {};
    int64_t ctb[4][MaxLong] = {};
    // Blocks that are not analysed read as zero, so the spreading can work on full pairs whatever
    // nBlocks is.
    const auto block = [&](const int64_t(*values)[MaxLong], int b, int p) { return b < nBlocks ? values[b][p] : 0; };
    SpreadPair pairs[MaxLong][4];
    for (int p = 0; p < n; ++p) {
        for (int j = 0; j < 2; ++j) {
            // Pairs 0 and 1 hold the energies of blocks 0, 1 and 2, 3; pairs 2 and 3 hold their
            // weighted energies in the same order, which the stores below rely on.
            pairs[p][j] = spreadPair(block(energies.en, 2 * j, p), block(energies.en, 2 * j + 1, p));
            pairs[p][j + 2] = spreadPair(block(energies.cw, 2 * j, p), block(energies.cw, 2 * j + 1, p));
        }
    }
    spread(rate.longSpreadRange, rate.longSpread, n, pairs, [&](int p, const SpreadSum* sums) {
        sums[0].store(&ecb[0][p], &ecb[1][p]);
        sums[1].store(&ecb[2][p], &ecb[3][p]);
        sums[2].store(&ctb[0][p], &ctb[1][p]);
        sums[3].store(&ctb[2][p], &ctb[3][p]);
    });
    for (int b = 0; b < nBlocks; ++b) {
        for (int p = 0; p < n; ++p) {
            // A partition without energy gets 1, because maskingFactor divides by the energy.
            // Otherwise the Q32 factor is applied: an energy of 1000 at 0.2512 gives 251.
            nb[b][p] = ecb[b][p] == 0
                           ? 1
                           : mulShiftWide(ecb[b][p], static_cast<int32_t>(maskingFactor(ecb[b][p], ctb[b][p])), 32);
        }
    }
    if (ms != 0) MsThresholdAdjust_MP3(&ecb[0][0], &nb[0][0], MaxLong, rate.longMld, n);
    for (int b = 0; b < nBlocks; ++b) {
        PsychoacousticBlock_MP3& history = pState->block[b];
        // Mid and side, blocks 2 and 3, follow the block types of channels 0 and 1.
        const bool shortNext = pNextBlockType[b % 2] == 2;
        for (int p = 0; p < n; ++p) {
            // Holds back a sudden rise, which would otherwise hide noise spread ahead of an
            // attack. With nb = 1000, 100 one step back and 5 two steps back, the limit is 200 and
            // then 80; the second is skipped when a short block follows.
            int64_t x = std::min(nb[b][p], 2 * history.nbPrev1[p]);
            if (!shortNext) x = std::min(x, 16 * history.nbPrev2[p]);
            history.nbPrev2[p] = history.nbPrev1[p];
            // The history keeps the threshold before limiting and before the quiet threshold, so
            // one low block does not hold down later ones beyond two steps.
            history.nbPrev1[p] = nb[b][p];
            pThr[b][p] = std::max(rate.longQuiet[p], x);
        }
    }
}

void ThresholdShort_MP3(const int64_t (*pEnS)[3][MaxShort], int64_t (*pThrS)[3][MaxShort],
                        const PsyRateParams_MP3& rate, PsychoacousticState_MP3* pState, int nBlocks, int ms) {
    const int n = rate.nShort;
    // The window comes first here, unlike in pEnS, so that the four blocks of one window lie
    // MaxShort apart, as MsThresholdAdjust_MP3 expects.
    int64_t ecb[3][4][MaxShort] = {}, nb[3][4][MaxShort] = {};
    const auto block = [&](int b, int w, int p) { return b < nBlocks ? pEnS[b][w][p] : 0; };
    for (int w = 0; w < 3; ++w) {
        SpreadPair pairs[MaxShort][2];
        for (int p = 0; p < n; ++p) {
            for (int j = 0; j < 2; ++j) pairs[p][j] = spreadPair(block(2 * j, w, p), block(2 * j + 1, w, p));
        }
        spread(rate.shortSpreadRange, rate.shortSpread, n, pairs, [&](int p, const SpreadSum* sums) {
            sums[0].store(&ecb[w][0][p], &ecb[w][1][p]);
            sums[1].store(&ecb[w][2][p], &ecb[w][3][p]);
        });
        for (int b = 0; b < nBlocks; ++b) {
            forLanes<long2>(n, [&]<class V>(V, int p) {
                // Short blocks use a fixed factor per partition instead of a measured tonality.
                store(&nb[w][b][p], mulShift31(load<V>(&ecb[w][b][p]), widened<V>(rate.shortSnr + p)));
            });
        }
        if (ms != 0) MsThresholdAdjust_MP3(&ecb[w][0][0], &nb[w][0][0], MaxShort, rate.shortMld, n);
    }
    // Runs after all three windows are done, since each window is limited by the unlimited
    // threshold of the one before it.
    for (int b = 0; b < nBlocks; ++b) {
        int64_t* previous = pState->block[b].nbShortPrev;
        forLanes<long2>(n, [&]<class V>(V, int p) {
            const V q = load<V>(rate.shortQuiet + p);
            const V nb0 = load<V>(&nb[0][b][p]), nb1 = load<V>(&nb[1][b][p]), nb2 = load<V>(&nb[2][b][p]);
            store(&pThrS[b][2][p], higher(q, lower(nb2, nb1)));
            store(&pThrS[b][1][p], higher(q, lower(nb1, nb0)));
            // Window 0 follows window 2 of the previous call, so the stored value must be read
            // here before the last line replaces it.
            store(&pThrS[b][0][p], higher(q, lower(nb0, load<V>(previous + p))));
            store(previous + p, nb2);
        });
    }
}

void SfbRatio_MP3(const int64_t* pEn, const int64_t* pThr, int32_t* pOut, const int32_t* pWeight, const uint8_t* pPart,
                  int nBands, int stride) {
    // The energy and the threshold of a band side by side in two lanes.
    const auto pairAt = [&](int p) { return long2{pEn[p], pThr[p]}; };
    for (int s = 0; s < nBands; ++s) {
        const int lo = pPart[s], hi = pPart[s + 1];
        // A partition on a band edge is split: band s takes the share pWeight[s] of its first
        // partition, and the band before takes the remainder. With pWeight[s + 1] at a quarter,
        // band s gets three quarters of partition hi. Both tables therefore need nBands + 1
        // entries.
        const int32_t w0 = pWeight[s], w1 = INT32_MAX - pWeight[s + 1];
        ulong2 sum =
            bitCast<ulong2>(mulShift31(pairAt(lo), splat<long2>(w0)) + mulShift31(pairAt(hi), splat<long2>(w1)));
        // Partitions strictly between the edges count in full.
        for (int p = lo + 1; p < hi; ++p) sum += bitCast<ulong2>(pairAt(p));
        const auto en = static_cast<int64_t>(sum[0]), th = static_cast<int64_t>(sum[1]);
        // A band without energy gets the largest ratio instead of a division by zero.
        pOut[s * stride] = en == 0 ? INT32_MAX : static_cast<int32_t>(ratioQ31(th, en));
    }
}

// Sums width times log10(en / (thr + 1)) over the partitions, counting those at or below their
// threshold as 0.
int32_t perceptualEntropy(const int64_t* pEn, const int64_t* pThr, const int16_t* pBounds, int nLong) {
    constexpr int64_t Log10Of2 = 646456993;  // Q31
    int64_t acc = 0;
    for (int p = 0; p < nLong; ++p) {
        const int width = pBounds[p + 1] - pBounds[p];
        uint32_t mant = 0;
        int32_t shift = 0;
        // Adding 1 keeps the divisor above zero for a threshold of 0.
        normalize64(static_cast<uint64_t>(pThr[p] + 1), &mant, &shift);
        const int32_t r = reciprocalOfMantissa(mant);
        // en / (thr + 1) with eleven fraction bits, at least 1.
        const int64_t x = std::max<int64_t>(shiftBy(mulShiftWide(pEn[p], r, 31), 51 - shift), 2048);
        int32_t e = 0, f = 0, z = 0;
        if (x <= INT32_MAX) {
            Log2Fast_MP3_32u(static_cast<uint32_t>(x), &e, &f);
        } else {
            uint32_t m2 = 0;
            int32_t s2 = 0;
            normalize64(static_cast<uint64_t>(x), &m2, &s2);
            Log2Fast_MP3_32u(m2, &e, &f);
            // The logarithm takes 32 bits, so a larger x is normalised first and z takes that
            // scaling back out of the exponent.
            z = s2 - 32;
        }
        // Subtracting 11 removes the fraction bits of x, so the minimum 2048 = 2^11 gives 0. The
        // factor turns the base-2 logarithm into base 10, in Q31.
        const int64_t l = Log10Of2 * (e - 11 - z) + ((Log10Of2 * f) >> 14);
        acc += (width * l) >> 26;
    }
    // The shifts by 26 and 5 together remove the 31 fraction bits; the sum keeps 5 of them to lose
    // less in rounding. A width of 4 and a ratio of 8 add 115, about 3.6, and alone return 3.
    return static_cast<int32_t>(acc >> 5);
}

}  // namespace kolac::mp3
