// Spreading, thresholds and band ratios. Every shift of a signed value is arithmetic and every quotient a product
// with a reciprocal, in the order given here.
#include "mp3/psycho/model_stages.h"

#include <algorithm>

#include "mp3/psycho/fixed_math.h"
#include "mp3/psycho/wide_sums.h"
#include "vector/fixed_point.h"
#include "vector/lanes.h"

namespace kolac::mp3 {
namespace {

/// x / d in Q31 for d > 0, limited to 2^31 - 1: the ratio of the model's thresholds and energies.
int64_t ratioQ31(int64_t x, int64_t d) {
    uint32_t mant = 0;
    int32_t shift = 0;
    normalize64(static_cast<uint64_t>(d), &mant, &shift);
    // The mantissa of 1 stands in for that of 0.
    const int32_t rc = reciprocalOfMantissa(mant == 0 ? 1u << 30 : mant);
    // The mantissa's reciprocal replaces a 64-bit division, and the shift undoes the normalisation
    // and leaves 31 fraction bits. The limit keeps a ratio of 1 within int32_t.
    return std::min<int64_t>(shiftBy(mulShiftWide(x, rc, 31), 31 - shift), INT32_MAX);
}

KOLAC_INLINE SpreadPair spreadPair(int64_t a, int64_t b) {
    // The unsigned shift loses no sign: the signed product in SpreadSum::add reads just the lower
    // 32 bits of each lane, where the high word keeps its own sign bit.
    const ulong2 v = {static_cast<uint64_t>(a), static_cast<uint64_t>(b)};
    return {v, v >> 32};
}

/// sums[j] of partition p gathers pairs[k][j] over the partitions k that spread into p, for j < N.
template <int N, class Store>
void spread(const int16_t* ranges, const int32_t* weights, int count, const SpreadPair (*pairs)[N], Store store) {
    // The weights carry no index: the pointer runs on from row to row, so partitions and their
    // ranges must be walked in table order, without skipping a weight.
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
    uint32_t mant = 0;
    int32_t shift = 0;
    normalize64(static_cast<uint64_t>(ecb), &mant, &shift);
    const int32_t r = reciprocalOfMantissa(mant);
    // The normalised unpredictability ctb / ecb in Q31. ecb must not be 0, which ThresholdLong_MP3
    // handles before the call.
    const int64_t cbn = shiftBy(mulShiftWide(ctb, r, 31), 31 - shift);
    // The tonality is held to 0..1 at both ends. Above about 0.499 it is 0, so the SNR is 6 dB and
    // the factor 0.2512; below about 0.0488 it is 1, which gives 18 dB and 0.0158.
    if (cbn > 1071379500) return 1078847007;
    if (cbn < 104798000) return 68070644;
    int32_t power = 0;
    PowApprox_MP3_32u(static_cast<uint32_t>(cbn), &power);
    return (int64_t{power} * 1232338071) >> 30;
}

/// mulShiftWide(a, b, 31) lane by lane, for 0 <= b < 2^31.
template <class V>
KOLAC_INLINE V mulShift31(V a, V b) {
    if constexpr (Scalar<V>) {
        return mulShiftWide(a, static_cast<int32_t>(b), 31);
    } else {
        // A SpreadSum with a single term is the exact floor of the product, so both branches agree
        // bit for bit and a result does not depend on whether its partition fell into a vector or
        // the scalar tail.
        SpreadSum product;
        const ulong2 value = bitCast<ulong2>(a);
        product.add({value, value >> 32}, bitCast<ulong2>(b));
        return bitCast<V>(product.value());
    }
}

// Lanes of v[0], v[1], ... widened to 64 bits.
template <class V>
KOLAC_INLINE V widened(const int32_t* v) {
    if constexpr (Scalar<V>) {
        return *v;
    } else {
        return V{v[0], v[1]};
    }
}

// min(TM, TS) / max(TM, TS) in Q31, in [0, 2^31 - 1] for thresholds of 0 and above.
template <class V>
KOLAC_INLINE V sideRatio(V tm, V ts) {
    // Dividing the smaller by the larger makes the ratio symmetric in mid and side. If both are 0
    // the numerator is 0, and so is the result.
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

// Rows of pE and pT lie stride entries apart in the order left, right, mid, side; stride is the
// full row length of the arrays, not count. pT is adjusted in place.
void MsThresholdAdjust_MP3(const int64_t* pE, int64_t* pT, int stride, const int32_t* pMld, int count) {
    // Two partitions to a vector: only the ratio has no form over lanes.
    forLanes<long2>(count, [&]<class V>(V, int p) {
        const V el = load<V>(pE + p), er = load<V>(pE + stride + p), em = load<V>(pE + 2 * stride + p),
                es = load<V>(pE + 3 * stride + p);
        // All four thresholds are read before the first store, because the mid and side lines
        // below need the left and right values from before their adjustment.
        const V tl = load<V>(pT + p), tr = load<V>(pT + stride + p), tm = load<V>(pT + 2 * stride + p),
                ts = load<V>(pT + 3 * stride + p);
        const V m = widened<V>(pMld + p), r = sideRatio(tm, ts);
        // The result lies between tl r and tl. With tl = 80 and r about 1/2, an el m of 60 gives
        // 60, while one of 10 gives about 40.
        store(pT + p, higher(mulShift31(tl, r), lower(tl, mulShift31(el, m))));
        store(pT + stride + p, higher(mulShift31(tr, r), lower(tr, mulShift31(er, m))));
        // The side threshold may raise mid's, but no further than es m, and the unadjusted left
        // and right thresholds cap the result. For tm = 20, ts = 90, es m = 50, tl = 70 and tr =
        // 40 it is min(50, 70, 40) = 40.
        store(pT + 2 * stride + p, lower(lower(higher(tm, lower(ts, mulShift31(es, m))), tl), tr));
        store(pT + 3 * stride + p, lower(lower(higher(ts, lower(tm, mulShift31(em, m))), tl), tr));
    });
}

void ThresholdLong_MP3(const LongEnergies& energies, int64_t (*pThr)[MaxLong], const PsyRateParams_MP3& rate,
                       PsychoacousticState_MP3* pState, const int32_t* pNextBlockType, int nBlocks, int ms) {
    const int n = rate.nLong;
    int64_t ecb[4][MaxLong] = {}, nb[4][MaxLong] = {};
    int64_t ctb[4][MaxLong] = {};
    // Blocks from nBlocks up enter the vector pairs as zeros, so mono still fills both lanes.
    const auto block = [&](const int64_t(*values)[MaxLong], int b, int p) { return b < nBlocks ? values[b][p] : 0; };
    SpreadPair pairs[MaxLong][4];
    for (int p = 0; p < n; ++p) {
        for (int j = 0; j < 2; ++j) {
            // Sums 0 and 1 carry the energies of blocks 0/1 and 2/3, sums 2 and 3 their weighted
            // unpredictability; the store below unpacks them in the same order.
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
            // Zero energy skips the reciprocal and takes the smallest positive threshold.
            // Otherwise the factor is Q32, hence the shift by 32: an energy of 1000 at 6 dB gives
            // 251.
            nb[b][p] = ecb[b][p] == 0
                           ? 1
                           : mulShiftWide(ecb[b][p], static_cast<int32_t>(maskingFactor(ecb[b][p], ctb[b][p])), 32);
        }
    }
    // This needs all four rows, which the caller ensures by counting four blocks when ms is set.
    // It precedes the history, which therefore keeps adjusted thresholds.
    if (ms != 0) MsThresholdAdjust_MP3(&ecb[0][0], &nb[0][0], MaxLong, rate.longMld, n);
    for (int b = 0; b < nBlocks; ++b) {
        PsychoacousticBlock_MP3& history = pState->block[b];
        // Mid follows the pending block type of channel 0 and side that of channel 1, as they
        // stand before this granule's decision.
        const bool shortNext = pNextBlockType[b % 2] == 2;
        for (int p = 0; p < n; ++p) {
            // A limit beyond 64 bits never binds; one below them leaves the quiet threshold.
            int64_t x = std::min(nb[b][p], shiftLeftSaturate64(history.nbPrev1[p], 1));
            // Pre-echo control: at most twice the last threshold and 16 times the one before. With
            // nb = 1000 and a history of 300 and 20, x falls to 600 and then 320; with short
            // blocks pending it stays 600.
            if (!shortNext) x = std::min(x, shiftLeftSaturate64(history.nbPrev2[p], 4));
            history.nbPrev2[p] = history.nbPrev1[p];
            // The history takes nb and not the limited x, so one limit does not feed the next. The
            // older entry must be moved first.
            history.nbPrev1[p] = nb[b][p];
            pThr[b][p] = std::max(rate.longQuiet[p], x);
        }
    }
}

void ThresholdShort_MP3(const int64_t (*pEnS)[3][MaxShort], int64_t (*pThrS)[3][MaxShort],
                        const PsyRateParams_MP3& rate, PsychoacousticState_MP3* pState, int nBlocks, int ms) {
    const int n = rate.nShort;
    // The window comes first here, unlike in pEnS and pThrS, so that the four blocks of one window
    // are the adjacent rows MsThresholdAdjust_MP3 expects.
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
                // Short blocks use a fixed Q31 factor per partition in place of a measured
                // tonality.
                store(&nb[w][b][p], mulShift31(load<V>(&ecb[w][b][p]), widened<V>(rate.shortSnr + p)));
            });
        }
        if (ms != 0) MsThresholdAdjust_MP3(&ecb[w][0][0], &nb[w][0][0], MaxShort, rate.shortMld, n);
    }
    for (int b = 0; b < nBlocks; ++b) {
        int64_t* previous = pState->block[b].nbShortPrev;
        forLanes<long2>(n, [&]<class V>(V, int p) {
            const V q = load<V>(rate.shortQuiet + p);
            const V nb0 = load<V>(&nb[0][b][p]), nb1 = load<V>(&nb[1][b][p]), nb2 = load<V>(&nb[2][b][p]);
            store(&pThrS[b][2][p], higher(q, lower(nb2, nb1)));
            store(&pThrS[b][1][p], higher(q, lower(nb1, nb0)));
            // Each window is limited by the one before it in time, and window 0 by the last window
            // of the previous granule, so this load must precede the store below. Thresholds 50,
            // 400, 90 after a previous 70 become 50, 50, 90 before the quiet limit.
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
        // Neighbouring bands share their boundary partition: this band takes what the next one,
        // whose w0 is pWeight[s + 1], leaves. pWeight and pPart thus need nBands + 1 entries.
        const int32_t w0 = pWeight[s], w1 = INT32_MAX - pWeight[s + 1];
        ulong2 sum =
            bitCast<ulong2>(mulShift31(pairAt(lo), splat<long2>(w0)) + mulShift31(pairAt(hi), splat<long2>(w1)));
        for (int p = lo + 1; p < hi; ++p) sum += bitCast<ulong2>(pairAt(p));
        const auto en = static_cast<int64_t>(sum[0]), th = static_cast<int64_t>(sum[1]);
        // A band without energy gets the largest ratio, as if fully masked. The stride of 3
        // interleaves the three windows of short blocks.
        pOut[s * stride] = en == 0 ? INT32_MAX : static_cast<int32_t>(ratioQ31(th, en));
    }
}

}  // namespace kolac::mp3
