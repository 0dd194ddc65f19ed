// The decoder's hybrid stage: alias reduction, the windowed inverse MDCT of each subband, overlap-add and
// frequency inversion. Four subbands at a time go through the transforms, in double precision.
#include <algorithm>

#include "frame/checks.h"
#include "kolac/mp3.h"
#include "mp3/filterbank/alias_coefficients.h"
#include "vector/fill.h"
#include "vector/fixed_point.h"
#include "vector/lanes.h"
#include "vector/table_math.h"

namespace kolac::mp3 {
namespace {

// The standard's windows, n = 0..35, times the stage's scale 1/4: normal, start, short, stop; the short row
// holds the 12-point window.
constexpr double window(int type, int n) {
    const auto longWindow = [](int i) { return math::sin(math::pi * (i + 0.5) / 36); };
    const auto shortWindow = [](int i) { return math::sin(math::pi * (i + 0.5) / 12); };
    switch (type) {
        case 1: return n < 18 ? longWindow(n) : n < 24 ? 1 : n < 30 ? shortWindow(n - 18) : 0;
        case 2: return n < 12 ? shortWindow(n) : 0;
        case 3: return n < 6 ? 0 : n < 12 ? shortWindow(n - 6) : n < 18 ? 1 : longWindow(n);
        default: return longWindow(n);
    }
}

struct Windows {
    double w[4][36];
};
constexpr Windows ScaledWindows = [] {
    Windows table{};
    for (int type = 0; type < 4; ++type) {
        for (int n = 0; n < 36; ++n) table.w[type][n] = 0.25 * window(type, n);
    }
    return table;
}();

// The same with the signs of a long block's unfolding, -1 from n = 9 on: the product of a negated value and a
// window is the product of the value and the negated window, to the bit.
constexpr Windows UnfoldingWindows = [] {
    Windows table = ScaledWindows;
    for (auto& row : table.w) {
        for (int n = 9; n < 36; ++n) row[n] = -row[n];
    }
    return table;
}();

// cos(pi (2n + 1)(2k + 1) / (4N)): the DCT-IV of 18 points for the long blocks, of 6 for the short ones.
template <int N>
constexpr auto DctIvMatrix = [] {
    std::array<double, N * N> m{};
    for (int n = 0; n < N; ++n) {
        for (int k = 0; k < N; ++k) m[N * n + k] = math::cos(math::pi * (2 * n + 1) * (2 * k + 1) / (4.0 * N));
    }
    return m;
}();

using Lane = double4;
constexpr int Width = laneCount<Lane>;

// Round to nearest, saturated.
KOLAC_INLINE int4 toInt(Lane v) {
    return roundToInt(minimum(maximum(v, splat<Lane>(-0x1p31)), splat<Lane>(0x1p31 - 1)));
}

KOLAC_INLINE int32_t toInt(double v) { return roundToInt(std::clamp(v, -0x1p31, 0x1p31 - 1)); }

// The butterflies at each boundary, four at a time: the lines below the boundary read downwards.
void aliasReduce(int32_t* x, int boundaries) {
    for (int sb = 0; sb < boundaries; ++sb) {
        int32_t* const up = x + 18 * sb + 14;  // lines 17 - i for i = 3..0, then 7..4
        int32_t* const down = x + 18 * sb + 18;
        for (int h = 0; h < 8; h += 4) {
            const Lane cs = load<Lane>(AliasCs_MP3.data() + h), ca = load<Lane>(AliasCa_MP3.data() + h);
            const Lane u = reverse(convert<double>(load<int4>(up - h)));
            const Lane d = convert<double>(load<int4>(down + h));
            store(up - h, reverse(toInt(u * cs - d * ca)));
            store(down + h, toInt(d * cs + u * ca));
        }
    }
}

// z = DCT-IV of N points of x, lane by lane, by its definition.
template <int N>
KOLAC_INLINE void dctIv(const Lane* x, Lane* z) {
    for (int n = 0; n < N; ++n) {
        Lane sum = x[0] * DctIvMatrix<N>[N * n];
        for (int k = 1; k < N; ++k) sum += x[k] * DctIvMatrix<N>[N * n + k];
        z[n] = sum;
    }
}

// cos(pi m (2k + 1) / 18) for k = 0..4, m = 0..8: the 9-point DCT-III.
constexpr auto Dct9 =
    makeTable<double, 45>([](int i) { return math::cos(math::pi * (i % 9) * (2 * (i / 9) + 1) / 18); });

// out[k] = sum over m of in[m] cos(pi m (2k + 1) / 18). out[8 - k] has the same terms, the odd ones negated.
KOLAC_INLINE void dctIII9(const Lane* in, Lane* out) {
    for (int k = 0; k < 4; ++k) {
        Lane even = in[0] * Dct9[9 * k], odd = in[1] * Dct9[9 * k + 1];
        for (int m = 2; m < 9; m += 2) even += in[m] * Dct9[9 * k + m];
        for (int m = 3; m < 9; m += 2) odd += in[m] * Dct9[9 * k + m];
        out[k] = even + odd;
        out[8 - k] = even - odd;
    }
    Lane middle = in[0] * Dct9[36];
    for (int m = 1; m < 9; ++m) middle += in[m] * Dct9[36 + m];
    out[4] = middle;
}

// 1 / (2 cos((2k + 1) pi / 36)) and 1 / (2 cos((2n + 1) pi / 72)).
constexpr auto HalfFactors = makeTable<double, 9>([](int k) { return 0.5 / math::cos((2 * k + 1) * math::pi / 36); });
constexpr auto Dct4Factors = makeTable<double, 18>([](int n) { return 0.5 / math::cos((2 * n + 1) * math::pi / 72); });

// The DCT-IV of 18 points: with u[k] = x[k] + x[k - 1] it is the DCT-III of u over 2 cos((2n + 1) pi / 72), and
// that DCT-III splits into two of 9 points, over the even entries of u and the paired sums of its odd ones.
KOLAC_INLINE void dctIv18(const Lane* x, Lane* z) {
    Lane u[18];
    u[0] = x[0];
    for (int k = 1; k < 18; ++k) u[k] = x[k] + x[k - 1];
    Lane e[9], o[9], even[9], odd[9];
    for (int m = 0; m < 9; ++m) {
        e[m] = u[2 * m];
        o[m] = m == 0 ? u[1] : u[2 * m + 1] + u[2 * m - 1];
    }
    dctIII9(e, even);
    dctIII9(o, odd);
    for (int k = 0; k < 9; ++k) {
        const Lane scaled = odd[k] * HalfFactors[k];
        z[k] = (even[k] + scaled) * Dct4Factors[k];
        z[17 - k] = (even[k] - scaled) * Dct4Factors[17 - k];
    }
}

// The three overlapping 12-point outputs of a short block, added at 6 + 6w.
KOLAC_INLINE void shortBlock(const Lane* x, Lane* y, const double* shortWindow) {
    for (int i = 0; i < 36; ++i) y[i] = Lane{};
    for (int w = 0; w < 3; ++w) {
        Lane z[6];
        dctIv<6>(x + 6 * w, z);
        Lane u[12];
        for (int i = 0; i < 3; ++i) u[i] = z[i + 3];
        for (int i = 3; i < 9; ++i) u[i] = -z[8 - i];
        for (int i = 9; i < 12; ++i) u[i] = -z[i - 9];
        for (int i = 0; i < 12; ++i) y[6 + 6 * w + i] += u[i] * shortWindow[i];
    }
}

struct Plan {
    int n, m;
    int blockType;
    bool mixed;
    // The window row of a long subband, and whether a subband is short.
    int rowOf(int sb) const { return mixed && sb < 2 ? 0 : blockType; }
    bool isShort(int sb) const { return blockType == 2 && !(mixed && sb < 2); }
};

constexpr int32_t NoLines[20] = {};

// The 18 lines of four subbands, line by line across the lanes; a subband at or above n has none.
KOLAC_INLINE void loadLines(const int32_t* xr, int first, const Plan& plan, Lane* x) {
    const int32_t* lanes[Width];
    for (int j = 0; j < Width; ++j) lanes[j] = first + j < plan.n ? xr + 18 * (first + j) : NoLines;
    const auto rows = [&](int k) {
        return transpose4(load<int4>(lanes[0] + k), load<int4>(lanes[1] + k), load<int4>(lanes[2] + k),
                          load<int4>(lanes[3] + k));
    };
    for (int k = 0; k < 16; k += 4) {
        const auto [a, b, c, d] = rows(k);
        x[k] = convert<double>(a), x[k + 1] = convert<double>(b);
        x[k + 2] = convert<double>(c), x[k + 3] = convert<double>(d);
    }
    // Lines 16 and 17 are the last two of the four from 14.
    const auto last = rows(14);
    x[16] = convert<double>(last[2]), x[17] = convert<double>(last[3]);
}

// The 36 windowed outputs of a long block from its DCT-IV: y[i] = z[i + 9], and the transform's symmetries past 18,
// -z[26 - i] and then -z[i - 27], whose signs the window w(i) carries.
template <class Window>
KOLAC_INLINE void unfoldWindowed(const Lane* z, Lane* y, Window w) {
    for (int i = 0; i < 9; ++i) y[i] = z[i + 9] * w(i);
    for (int i = 9; i < 27; ++i) y[i] = z[26 - i] * w(i);
    for (int i = 27; i < 36; ++i) y[i] = z[i - 27] * w(i);
}

// The window is the same for all four subbands but in the first group of a mixed block.
KOLAC_INLINE void windowLong(const Lane* z, Lane* y, int first, const Plan& plan) {
    if (plan.rowOf(first) == plan.rowOf(first + Width - 1)) {
        const double* const w = UnfoldingWindows.w[plan.rowOf(first)];
        unfoldWindowed(z, y, [w](int i) { return w[i]; });
        return;
    }
    unfoldWindowed(z, y, [&](int i) {
        Lane w;
        for (int j = 0; j < Width; ++j) w[j] = UnfoldingWindows.w[plan.rowOf(first + j)][i];
        return w;
    });
}

// Four subbands from `first`: the 36 windowed outputs of each.
void transformGroup(const int32_t* xr, int first, const Plan& plan, Lane* y) {
    alignas(32) Lane x[18];
    loadLines(xr, first, plan, x);
    const bool anyShort = plan.isShort(first) || plan.isShort(first + Width - 1);
    const bool anyLong = !plan.isShort(first) || !plan.isShort(first + Width - 1);
    if (!anyShort) {
        alignas(32) Lane z[18];
        dctIv18(x, z);
        windowLong(z, y, first, plan);
        return;
    }
    if (!anyLong) {
        shortBlock(x, y, ScaledWindows.w[2]);
        return;
    }
    // The first group of a mixed block: subbands 0 and 1 long, 2 and 3 short.
    alignas(32) Lane z[18], shortY[36];
    shortBlock(x, shortY, ScaledWindows.w[2]);
    dctIv18(x, z);
    windowLong(z, y, first, plan);
    for (int i = 0; i < 36; ++i) {
        for (int j = 0; j < Width; ++j) {
            if (plan.isShort(first + j)) y[i][j] = shortY[i][j];
        }
    }
}

// Overlap-add, frequency inversion and output of the group of subbands from `first`. The overlap of the four
// subbands goes through transposes, four samples at a time.
void finishGroup(const Lane* y, int first, int32_t* dst, int32_t* overlap, const Plan& plan) {
    // Odd subbands negate their odd samples, saturated: raised to -INT32_MAX first, then complemented and
    // incremented by their mask's -1.
    const int4 oddSubband = ((splat<int4>(first) + int4{0, 1, 2, 3}) & 1) != 0;
    const int4 lowest = splat<int4>(INT32_MIN) - oddSubband;
    // The lanes at or above n transformed lines of nothing and hold zeros, so they need no mask. Those at or above
    // m take their overlap, zeros, from a spare row and leave zeros there: their samples come out 0, and the rows
    // of those subbands stay as they were.
    alignas(16) int32_t spare[18] = {};
    int32_t* rows[Width];
    for (int j = 0; j < Width; ++j) rows[j] = first + j < plan.m ? overlap + 18 * (first + j) : spare;
    const auto sample = [&](int t, int4 previous) {
        int4 o = addSaturate(toInt(y[t]), previous);
        if (t % 2 == 1) o = subWrap(maximum(o, lowest) ^ oddSubband, oddSubband);
        store(dst + 32 * t + first, o);
        return toInt(y[18 + t]);
    };
    int t = 0;
    for (; t + 4 <= 16; t += 4) {
        const auto previous = transpose4(load<int4>(rows[0] + t), load<int4>(rows[1] + t), load<int4>(rows[2] + t),
                                         load<int4>(rows[3] + t));
        const auto next = transpose4(sample(t, previous[0]), sample(t + 1, previous[1]), sample(t + 2, previous[2]),
                                     sample(t + 3, previous[3]));
        for (int j = 0; j < Width; ++j) store(rows[j] + t, next[j]);
    }
    for (; t < 18; ++t) {
        const int4 next = sample(t, int4{rows[0][t], rows[1][t], rows[2][t], rows[3][t]});
        for (int j = 0; j < Width; ++j) rows[j][t] = next[j];
    }
}

void inverseHybrid(const int32_t* xr, int32_t* dst, int32_t* overlap, const Plan& plan) {
    for (int first = 0; first < plan.m; first += Width) {
        alignas(32) Lane y[36];
        transformGroup(xr, first, plan, y);
        finishGroup(y, first, dst, overlap, plan);
    }
    const int done = std::min(32, (plan.m + Width - 1) / Width * Width);
    for (int t = 0; t < 18; ++t) std::fill(dst + 32 * t + done, dst + 32 * t + 32, 0);
}

}  // namespace
}  // namespace kolac::mp3

using namespace kolac;
using namespace kolac::mp3;

Status kolsMDCTInv_MP3_32s(int32_t* pSrcXr, int32_t* pDst, int32_t* pBuffer, int nonZeroBound, int* pPrevNumOfImdct,
                           int blockType, int mixedBlock) {
    if (anyNull(pSrcXr, pDst, pBuffer, pPrevNumOfImdct)) return StatusNullPointer;
    if (static_cast<unsigned>(nonZeroBound) > 576 || static_cast<unsigned>(blockType) > 3 ||
        static_cast<unsigned>(mixedBlock) > 1 || static_cast<unsigned>(*pPrevNumOfImdct) > 32) {
        return StatusBadArgument;
    }
    const FloatEnvironment environment(Rounding::Callers);
    const int q =
        blockType == 2 ? std::max((nonZeroBound + 17) / 18, mixedBlock != 0 ? 2 : 0) : (nonZeroBound + 8) / 18 + 1;
    Plan plan{std::min(q, 32), 0, blockType, mixedBlock != 0};
    plan.m = std::max(*pPrevNumOfImdct, plan.n);
    if (blockType != 2) {
        aliasReduce(pSrcXr, plan.n - 1);
    } else if (mixedBlock != 0) {
        aliasReduce(pSrcXr, 1);
    }
    inverseHybrid(pSrcXr, pDst, pBuffer, plan);
    *pPrevNumOfImdct = plan.n;
    return StatusOk;
}

Status kolsMDCTInvWindow_MP3_32s(const int32_t* pSrc, int32_t* pDst, int blockType) {
    if (anyNull(pSrc, pDst)) return StatusNullPointer;
    if (static_cast<unsigned>(blockType) > 3) return StatusBadArgument;
    const FloatEnvironment environment(Rounding::Callers);
    alignas(32) Lane y[36];
    const Plan plan{1, 1, blockType, false};
    transformGroup(pSrc, 0, plan, y);
    for (int i = 0; i < 36; ++i) pDst[i] = toInt(y[i][0]);
    return StatusOk;
}
