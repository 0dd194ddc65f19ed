// The decoder's hybrid stage: alias reduction, the windowed inverse MDCT of each subband, overlap-add and
// frequency inversion. Four subbands at a time go through the transforms, in double precision.
#include <algorithm>

#include "frame/checks.h"
#include "kolac/mp3.h"
#include "vector/fill.h"
#include "vector/fixed_point.h"
#include "vector/lanes.h"
#include "vector/table_math.h"

namespace kolac::mp3 {
namespace {

// ISO/IEC 11172-3 Table B.9: the alias-reduction coefficients c[i], as cs = 1 / sqrt(1 + c^2), ca = c cs.
constexpr double AliasCoefficients[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
constexpr auto AliasCs =
    makeTable<double, 8>([](int i) { return 1 / math::sqrt(1 + AliasCoefficients[i] * AliasCoefficients[i]); });
constexpr auto AliasCa = makeTable<double, 8>([](int i) { return AliasCoefficients[i] * AliasCs[i]; });
static_assert(AliasCs[0] > 0.857492 && AliasCs[0] < 0.857493 && AliasCa[7] < -0.0036999 && AliasCa[7] > -0.0037);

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

void aliasReduce(int32_t* x, int boundaries) {
    for (int sb = 0; sb < boundaries; ++sb) {
        int32_t* const up = x + 18 * sb + 17;  // read downwards
        int32_t* const down = x + 18 * sb + 18;
        for (int i = 0; i < 8; ++i) {
            const double u = up[-i], d = down[i];
            up[-i] = toInt(u * AliasCs[i] - d * AliasCa[i]);
            down[i] = toInt(d * AliasCs[i] + u * AliasCa[i]);
        }
    }
}

// z = DCT-IV of N points of x, lane by lane.
template <int N>
KOLAC_INLINE void dctIv(const Lane* x, Lane* z) {
    for (int n = 0; n < N; ++n) {
        Lane sum = x[0] * DctIvMatrix<N>[N * n];
        for (int k = 1; k < N; ++k) sum += x[k] * DctIvMatrix<N>[N * n + k];
        z[n] = sum;
    }
}

// The 36 outputs of a long block from its DCT-IV: y[i] = z[i + 9], and the transform's symmetries past 18.
KOLAC_INLINE void unfoldLong(const Lane* z, Lane* y) {
    for (int i = 0; i < 9; ++i) y[i] = z[i + 9];
    for (int i = 9; i < 27; ++i) y[i] = -z[26 - i];
    for (int i = 27; i < 36; ++i) y[i] = -z[i - 27];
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

// Four subbands from `first`: the 36 windowed outputs of each.
void transformGroup(const int32_t* xr, int first, const Plan& plan, Lane* y) {
    alignas(32) Lane x[18];
    for (int k = 0; k < 18; ++k) {
        for (int j = 0; j < Width; ++j) x[k][j] = first + j < plan.n ? xr[18 * (first + j) + k] : 0;
    }
    const bool anyShort = plan.isShort(first) || plan.isShort(first + Width - 1);
    const bool anyLong = !plan.isShort(first) || !plan.isShort(first + Width - 1);
    alignas(32) Lane shortY[36];
    if (anyShort) shortBlock(x, shortY, ScaledWindows.w[2]);
    if (anyLong) {
        alignas(32) Lane z[18];
        dctIv<18>(x, z);
        unfoldLong(z, y);
        for (int i = 0; i < 36; ++i) {
            Lane w;
            for (int j = 0; j < Width; ++j) w[j] = ScaledWindows.w[plan.rowOf(first + j)][i];
            y[i] *= w;
        }
    }
    if (anyShort) {
        for (int i = 0; i < 36; ++i) {
            for (int j = 0; j < Width; ++j) {
                if (plan.isShort(first + j)) y[i][j] = shortY[i][j];
            }
        }
    }
}

// Overlap-add, frequency inversion and output of the group of subbands from `first`.
void finishGroup(const Lane* y, int first, int32_t* dst, int32_t* overlap, const Plan& plan) {
    for (int t = 0; t < 18; ++t) {
        const int4 now = toInt(y[t]);
        const int4 next = toInt(y[18 + t]);
        alignas(16) int32_t out[Width] = {};
        for (int j = 0; j < Width && first + j < plan.m; ++j) {
            const int sb = first + j;
            const bool transformed = sb < plan.n;
            int32_t o = addSaturate(transformed ? now[j] : 0, overlap[18 * sb + t]);
            overlap[18 * sb + t] = transformed ? next[j] : 0;
            if ((sb & t & 1) != 0) o = o == INT32_MIN ? INT32_MAX : -o;
            out[j] = o;
        }
        store(dst + 32 * t + first, load<int4>(out));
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
