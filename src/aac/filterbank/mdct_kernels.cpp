/*
 * Turns windowed samples into MDCT coefficients and back through a complex FFT of n/2 points.
 * Forward, 2n samples are folded and twiddled into n/2 complex values, transformed, and twiddled
 * again into n coefficients. The inverse twiddles, transforms and twiddles, and a separate
 * unfolding then gives the 2n samples that are to be windowed. Where block floating point is used,
 * the FFT's input is first shifted down by h, and the last twiddle pass must be given the same h
 * to restore the scale. The load and store helpers take a scalar or a vector type, so one loop
 * body serves both.
 */
#include "aac/filterbank/mdct_kernels.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "aac/filterbank/fft_core.h"
#include "aac/filterbank/wide_lanes.h"
#include "vector/fixed_point.h"
#include "vector/lanes.h"

namespace kolac {
namespace {

// ---- Loads and stores of lanes that step through an array by 1, -1, 2 or -2 elements.

template <class V>
KOLAC_INLINE V loadAt(const int32_t* p) {
    if constexpr (Scalar<V>) {
        return *p;
    } else {
        return load<V>(p);
    }
}

template <class V>
KOLAC_INLINE void storeAt(int32_t* p, V v) {
    if constexpr (Scalar<V>) {
        *p = v;
    } else {
        store(p, v);
    }
}

/// p[0], p[-1], ...
template <class V>
KOLAC_INLINE V loadBackwards(const int32_t* p) {
    // With four lanes this loads p[-3..0] and reverses it, so p is the highest address read.
    return reverse(loadAt<V>(p - (laneCount<V> - 1)));
}

/// p[0], p[2], ...
template <class V>
KOLAC_INLINE V everyOther(const int32_t* p) {
    if constexpr (Scalar<V>) {
        return *p;
    } else {
        // Eight elements are read for four results: p[7] must be readable although p[6] is the
        // last one used.
        return loadDeinterleaved<V>(p)[0];
    }
}

/// p[0], p[-2], ...
template <class V>
KOLAC_INLINE V everyOtherBackwards(const int32_t* p) {
    if constexpr (Scalar<V>) {
        return *p;
    } else {
        // The load covers p[-7..0], in which p[0] has an odd position, hence part [1].
        return reverse(loadDeinterleaved<V>(p - 7)[1]);
    }
}

template <class V>
struct Pair {
    V first, second;
};

/// The pairs p[0..1], p[2..3], ...
template <class V>
KOLAC_INLINE Pair<V> loadPairs(const int32_t* p) {
    if constexpr (Scalar<V>) {
        return {p[0], p[1]};
    } else {
        const auto [first, second] = loadDeinterleaved<V>(p);
        return {first, second};
    }
}

/// The pairs p[0..1], p[-2..-1], ...
template <class V>
KOLAC_INLINE Pair<V> loadPairsBackwards(const int32_t* p) {
    if constexpr (Scalar<V>) {
        return {p[0], p[1]};
    } else {
        // Covers p[-6..1], so the pair at p is the last one loaded and, once reversed, lies in the
        // first lane.
        const auto [first, second] = loadDeinterleaved<V>(p - 6);
        return {reverse(first), reverse(second)};
    }
}

template <class V>
KOLAC_INLINE void storePairs(int32_t* p, V first, V second) {
    if constexpr (Scalar<V>) {
        p[0] = first, p[1] = second;
    } else {
        storeInterleaved(p, first, second);
    }
}

template <class V>
KOLAC_INLINE void storePairsBackwards(int32_t* p, V first, V second) {
    if constexpr (Scalar<V>) {
        p[0] = first, p[1] = second;
    } else {
        storeInterleaved(p - 6, reverse(first), reverse(second));
    }
}

// ---- Rounding of the twiddled sums

template <class W>
using NarrowOf = std::conditional_t<std::is_same_v<W, int64_t>, int32_t, int4>;

/// floor(sum / 2^Shift), after adding Bias.
template <int Shift, int64_t Bias = 0>
struct FixedRounding {
    template <class W>
    KOLAC_INLINE NarrowOf<W> operator()(W sum) const {
        return wordAt(sum + Bias, Shift);
    }
};

/// The rounding that a block exponent sets: e = order - h - 3 gives floor(sum / 2^(32 + e)) for e <= 0, and the
/// upper word rounded by (x + 2^(e - 1)) >> e above.
struct BlockRounding {
    int e;

    template <class W>
    KOLAC_INLINE NarrowOf<W> operator()(W sum) const {
        // The shifts h and 32 + e add up to order + 29 for every h, so the output scale does not
        // depend on the signal. For order 9, h = 2 gives e = 4 and a total of 2 + 36; h = 8 gives
        // e = -2 and 8 + 30: 38 both times.
        if (e <= 0) return wordAt(sum, 32 + e);
        return (wordAt(sum, 32) + (1 << (e - 1))) >> e;
    }
};

// ---- Block floating point

template <class V>
KOLAC_INLINE V magnitudeOf(V v) {
    const V sign = v >> 31;
    return (v ^ sign) - sign;  // no value here is the most negative one
}

/// The h that brings the sum of magnitudes below 2^29, after which every value becomes (v + 2^(h - 1)) >> h.
/// The values lie within +-2^30.
int scaleToHeadroom(int32_t* data, int count) {
    // Each magnitude split at bit 8, so that 256 of them fit the 32 bits of a lane.
    uint4 high{}, low{};
    for (int i = 0; i < count; i += 4) {
        const auto m = bitCast<uint4>(magnitudeOf(load<int4>(data + i)));
        high += m >> 8;
        low += m & 255;
    }
    int64_t sum = 0;
    // Joined in 64 bits, because 1024 magnitudes of up to 2^30 can reach 2^40.
    for (int lane = 0; lane < 4; ++lane) sum += (int64_t{high[lane]} << 8) + low[lane];
    // Rounding aside, no output or partial sum of a DFT exceeds the summed magnitudes of its
    // input, so this one sum bounds the growth through all the passes.
    if (sum < (int64_t{1} << 29)) return 0;
    // The sum is at least 2^29 here, so h is at least 1 and the shift by h - 1 is defined. A sum
    // of 3 * 2^30 has floorLog2 31, which gives h = 3 and brings it down to 3 * 2^27.
    const int h = floorLog2(sum) - 28;
    const int32_t half = 1 << (h - 1);
    forLanes<int4>(count, [&](auto lanes, int i) {
        using V = decltype(lanes);
        storeAt<V>(data + i, (loadAt<V>(data + i) + half) >> h);
    });
    return h;
}

void runFft(int32_t* data, const MdctTables_AAC& t) { FFTCore_32sc(data, t.order, t.fftTwiddle, t.fftBitRevPairs); }

// ---- Forward

/// Rotates and folds the 2n samples into n/2 complex values and multiplies them by the pre-twiddle, rounding as
/// the kernel does: (sum + 2^29) >> 30, or the upper word.
template <bool UpperWord>
void foldForward(const int32_t* x, int32_t* z, const MdctTables_AAC& t) {
    const int n = t.n;
    const int quarter = n / 4;
    // Computes (re + i im)(c - i s) with c and s in Q30, as the other twiddle passes do.
    const auto twiddle = [&]<class V>(V re, V im, int k) {
        const auto [c, s] = loadPairs<V>(t.twiddle + 2 * k);
        const auto real = dot<V>(c, re, s, im);
        const auto imaginary = dot<V>(c, im, -s, re);
        // The upper word divides by 4. With parts of at most 2^31 it leaves no more than 2^29.5,
        // which meets the +-2^30 that scaleToHeadroom asks for.
        if constexpr (UpperWord) {
            storePairs<V>(z + 2 * k, wordAt(real, 32), wordAt(imaginary, 32));
        } else {
            const FixedRounding<30, int64_t{1} << 29> round;
            storePairs<V>(z + 2 * k, round(real), round(imaginary));
        }
    };
    // With b the block rotated by a quarter (its first quarter negated), pair k is (b[2k] - b[N - 1 - 2k]) +
    // i (b[n - 1 - 2k] - b[n + 2k]), which reads as follows in the samples themselves.
    forLanes<int4>(quarter, [&](auto lanes, int k) {
        using V = decltype(lanes);
        // For n = 1024 and k = 0 this gives -x[1536] - x[1535], and the imaginary part below
        // x[511] - x[512].
        const V re = subWrap(negateWrap(everyOther<V>(x + 3 * n / 2 + 2 * k)),
                             everyOtherBackwards<V>(x + 3 * n / 2 - 1 - 2 * k));
        const V im = subWrap(everyOtherBackwards<V>(x + n / 2 - 1 - 2 * k), everyOther<V>(x + n / 2 + 2 * k));
        twiddle(re, im, k);
    });
    forLanes<int4>(quarter, [&](auto lanes, int i) {
        using V = decltype(lanes);
        // From k = n/4 on, b[2k] has left the negated quarter and b[n - 1 - 2k] has entered it, so
        // the minus sign moves from the real to the imaginary part. For n = 1024, k = 256 gives
        // x[0] - x[1023] and -x[2047] - x[1024].
        const int k = quarter + i;
        const V re = subWrap(everyOther<V>(x + 2 * k - n / 2), everyOtherBackwards<V>(x + 3 * n / 2 - 1 - 2 * k));
        const V im =
            subWrap(negateWrap(everyOtherBackwards<V>(x + 5 * n / 2 - 1 - 2 * k)), everyOther<V>(x + n / 2 + 2 * k));
        twiddle(re, im, k);
    });
}

/// The coefficients from the FFT's output, two pairs of it at a time: z and out may be the same array.
template <class Round>
void postTwiddleForward(const int32_t* z, int32_t* out, const MdctTables_AAC& t, Round round) {
    const int n = t.n;
    forLanes<int4>(n / 4, [&](auto lanes, int j) {
        using V = decltype(lanes);
        // Pairs j and mirror occupy the same four elements that the stores below fill, and all
        // loads come first; this is what allows z and out to be one array.
        const int mirror = n / 2 - 1 - j;
        const auto [ar, ai] = loadPairs<V>(z + 2 * j);
        const auto [br, bi] = loadPairsBackwards<V>(z + 2 * mirror);
        const auto [ca, sa] = loadPairs<V>(t.twiddle + 2 * j);
        const auto [cb, sb] = loadPairsBackwards<V>(t.twiddle + 2 * mirror);
        const V first = round(dot<V>(ca, ar, sa, ai));
        // Each product w = Z_k (c - i s) gives out[2k] = Re w and out[n - 1 - 2k] = -Im w. For n =
        // 1024, k = 0 fills 0 and 1023, its mirror 511 fills 1022 and 1. The minus sign is applied
        // before the rounding, so it is the negated sum that is floored.
        const V last = round(dot<V>(sa, ar, -ca, ai));
        const V second = round(dot<V>(sb, br, -cb, bi));
        const V secondLast = round(dot<V>(cb, br, sb, bi));
        storePairs<V>(out + 2 * j, first, second);
        storePairsBackwards<V>(out + n - 2 - 2 * j, secondLast, last);
    });
}

// ---- Inverse

/// z_k = X[2k] + i X[n - 1 - 2k] times the pre-twiddle, each part the upper word.
void preTwiddleInverse(const int32_t* x, int32_t* z, const MdctTables_AAC& t) {
    const int n = t.n;
    forLanes<int4>(n / 2, [&](auto lanes, int k) {
        using V = decltype(lanes);
        const V re = everyOther<V>(x + 2 * k);
        const V im = everyOtherBackwards<V>(x + n - 1 - 2 * k);
        const auto [c, s] = loadPairs<V>(t.twiddle + 2 * k);
        // z has to be a separate array, since x is read from both ends while z fills from the
        // front. The upper words also keep z within the range that scaleToHeadroom needs.
        storePairs<V>(z + 2 * k, wordAt(dot<V>(c, re, s, im), 32), wordAt(dot<V>(c, im, -s, re), 32));
    });
}

/// w = Z_k (c_k - i s_k). For k below n/4 the parts go negated to n - 1 - 2k and n/2 - 1 - 2k, from n/4 on to
/// 2k - n/2 and 2k: taking k = n/4 + m and n/4 - 1 - m together fills out[2m .. 2m + 1] and out[n/2 + 2m ..].
template <class Round>
void postTwiddleInverse(const int32_t* z, int32_t* out, const MdctTables_AAC& t, Round round) {
    const int n = t.n;
    forLanes<int4>(n / 4, [&](auto lanes, int m) {
        using V = decltype(lanes);
        // For n = 1024, m = 0 takes k = 256 and 255 and fills out[0], out[1], out[512] and
        // out[513]. Low elements are written before the downward index has read them, so z and out
        // must be different arrays.
        const int up = n / 4 + m;
        const int down = n / 4 - 1 - m;
        const auto [ur, ui] = loadPairs<V>(z + 2 * up);
        const auto [uc, us] = loadPairs<V>(t.twiddle + 2 * up);
        const auto [dr, di] = loadPairsBackwards<V>(z + 2 * down);
        const auto [dc, ds] = loadPairsBackwards<V>(t.twiddle + 2 * down);
        // The negation follows the rounding here: a value of 1.5 becomes -1, where flooring -1.5
        // would give -2. Moving the sign into the dot product would change output bits.
        storePairs<V>(out + 2 * m, round(dot<V>(uc, ur, us, ui)), negateWrap(round(dot<V>(dc, di, -ds, dr))));
        storePairs<V>(out + n / 2 + 2 * m, round(dot<V>(uc, ui, -us, ur)), negateWrap(round(dot<V>(dc, dr, ds, di))));
    });
}

template <bool BlockFloatingPoint>
void inverseKernel(int32_t* data, const MdctTables_AAC& t) {
    // Holds n/2 complex values, so 1024 words suffice for the long transform, the larger of the
    // two.
    alignas(64) int32_t z[1024];
    preTwiddleInverse(data, z, t);
    const int h = BlockFloatingPoint ? scaleToHeadroom(z, t.n) : 0;
    runFft(z, t);
    if constexpr (BlockFloatingPoint) {
        // The pre-twiddle divided by 4; h and this rounding together divide by 2^(order - 1). For
        // order 9 that is 4 * 256 = 1024 = n.
        postTwiddleInverse(z, data, t, BlockRounding{t.order - h - 3});
    } else {
        // Two upper words of Q30 products divide by 4 each, hence the 1/16. Nothing is shifted
        // before the FFT, so its headroom depends on the size of the coefficients.
        postTwiddleInverse(z, data, t, FixedRounding<32>{});
    }
}

template <WindowProduct Product, class V>
KOLAC_INLINE V windowed(V x, V w) {
    if constexpr (Product == WindowProduct::Doubled) {
        // Agrees with the Q31 product as long as the doubling stays within 32 bits; beyond that
        // the two differ, so they are not interchangeable.
        return mulHigh(shiftLeftWrap(x, 1), w);
    } else if constexpr (Product == WindowProduct::Q31) {
        return mulShift<31>(x, w);
    } else {
        return mulHigh(x, w);
    }
}

}  // namespace

template <WindowProduct Product>
void applyWindow(const int32_t* x, const int32_t* w, bool falling, int32_t* dst, int len) {
    if (falling) {
        forLanes<int4>(len, [&](auto lanes, int i) {
            using V = decltype(lanes);
            // The falling half is the rising table read from its end, which is why one table per
            // shape and length is enough.
            storeAt<V>(dst + i, windowed<Product>(loadAt<V>(x + i), loadBackwards<V>(w + len - 1 - i)));
        });
    } else {
        forLanes<int4>(len, [&](auto lanes, int i) {
            using V = decltype(lanes);
            storeAt<V>(dst + i, windowed<Product>(loadAt<V>(x + i), loadAt<V>(w + i)));
        });
    }
}

// The header only declares the templates, so other source files link against the instances listed
// here; a new product needs its own line.
template void applyWindow<WindowProduct::Doubled>(const int32_t*, const int32_t*, bool, int32_t*, int);
template void applyWindow<WindowProduct::Q31>(const int32_t*, const int32_t*, bool, int32_t*, int);
template void applyWindow<WindowProduct::Half>(const int32_t*, const int32_t*, bool, int32_t*, int);

template <WindowProduct Product, Unchanged Keep>
void windowBlock(const int32_t* src, int32_t* dst, int winSequence, int winShape, int prevWinShape) {
    const auto rise = [&](int from, int len, int shape) {
        // The length alone selects the table: 1024 takes the long window, and the 128 of the short
        // slopes the short one.
        applyWindow<Product>(src + from, risingWindow(shape, len == 1024), false, dst + from, len);
    };
    const auto fall = [&](int from, int len, int shape) {
        applyWindow<Product>(src + from, risingWindow(shape, len == 1024), true, dst + from, len);
    };
    const auto zero = [&](int from, int len) { std::fill_n(dst + from, len, 0); };
    const auto keep = [&](int from, int len) {
        for (int i = from; i < from + len; ++i) {
            if constexpr (Keep == Unchanged::Copied) {
                dst[i] = src[i];
            } else if constexpr (Keep == Unchanged::Halved) {
                dst[i] = src[i] >> 1;
            } else {
                // The second quarter holds negated kernel values, so the halving is done on the
                // value itself: a sample of 5 gives -(-5 >> 1) = 3, not 2. Only the flat part of
                // long-stop, 576 to 1023, reaches this case; that of long-start begins at 1024.
                dst[i] = i >= 512 && i < 1024 ? negateWrap(negateWrap(src[i]) >> 1) : src[i] >> 1;
            }
        }
    };
    switch (winSequence) {
        case OnlyLong:
            rise(0, 1024, prevWinShape);
            fall(1024, 1024, winShape);
            break;
        case LongStart:
            rise(0, 1024, prevWinShape);
            keep(1024, 448);
            fall(1472, 128, winShape);
            zero(1600, 448);
            break;
        case EightShort:
            // Covers a single short block. The caller loops over the eight and chooses the
            // previous shape for each.
            rise(0, 128, prevWinShape);
            fall(128, 128, winShape);
            break;
        // Long-stop, and any other value too: the range of winSequence must have been checked
        // before the call.
        default:
            zero(0, 448);
            rise(448, 128, prevWinShape);
            keep(576, 448);
            fall(1024, 1024, winShape);
            break;
    }
}

// One instance for each pairing of product and flat-part rule that the transforms use; the two
// must agree in scale, or the window would step where a slope meets a flat part.
template void windowBlock<WindowProduct::Doubled, Unchanged::Copied>(const int32_t*, int32_t*, int, int, int);
template void windowBlock<WindowProduct::Half, Unchanged::Halved>(const int32_t*, int32_t*, int, int, int);
template void windowBlock<WindowProduct::Q31, Unchanged::Copied>(const int32_t*, int32_t*, int, int, int);
template void windowBlock<WindowProduct::Half, Unchanged::HalvedKernelValue>(const int32_t*, int32_t*, int, int, int);

void WindowRise_AAC_32s(const int32_t* pSrc, const int32_t* pWin, int32_t* pDst, int len) {
    applyWindow<WindowProduct::Doubled>(pSrc, pWin, false, pDst, len);
}

void WindowFall_AAC_32s(const int32_t* pSrc, const int32_t* pWin, int32_t* pDst, int len) {
    applyWindow<WindowProduct::Doubled>(pSrc, pWin, true, pDst, len);
}

void MDCTFwdKernel_AAC_32s(const int32_t* pBlock, int32_t* pDst, const MdctTables_AAC& tables) {
    // pDst doubles as the FFT's buffer, so from here on everything happens in place in its n
    // elements.
    foldForward<false>(pBlock, pDst, tables);
    runFft(pDst, tables);
    // Shifting a Q30 product by 29 instead of 30 gives the factor 2 in the result.
    postTwiddleForward(pDst, pDst, tables, FixedRounding<29>{});
}

void MDCTFwdKernel_AAC_32s_I(int32_t* pData, const MdctTables_AAC& tables) {
    // The fold reads samples from all four quarters of pData, so its results wait here; pData is
    // first written by the post-twiddle.
    alignas(64) int32_t z[1024];
    foldForward<true>(pData, z, tables);
    const int h = scaleToHeadroom(z, tables.n);
    runFft(z, tables);
    // This h must be the one just applied to z. The fold's division by 4 and the 2^(order - 1) of
    // h and this rounding make the same total as in the inverse, 1024 for the long transform.
    postTwiddleForward(z, pData, tables, BlockRounding{tables.order - h - 3});
}

void MDCTInvKernel_AAC_32s(int32_t* pData, const MdctTables_AAC& tables) { inverseKernel<true>(pData, tables); }

void MDCTInvKernel_AAC_32s_I(int32_t* pData, const MdctTables_AAC& tables) { inverseKernel<false>(pData, tables); }

// With n = 4, outputs a b c d become a b -b -a c d d c: the first half is odd about its middle,
// the second even. pBlock must not overlap pOut, because later steps still read outputs whose
// places would already be overwritten.
void MDCTInvUnfold_AAC_32s(const int32_t* pOut, int32_t* pBlock, int n) {
    const int half = n / 2;
    forLanes<int4>(half, [&](auto lanes, int i) {
        using V = decltype(lanes);
        storeAt<V>(pBlock + i, loadAt<V>(pOut + i));
        storeAt<V>(pBlock + half + i, negateWrap(loadBackwards<V>(pOut + half - 1 - i)));
        storeAt<V>(pBlock + n + i, loadAt<V>(pOut + half + i));
        storeAt<V>(pBlock + n + half + i, loadBackwards<V>(pOut + n - 1 - i));
    });
}

}  // namespace kolac
