// The 32-band analysis filter of ISO/IEC 11172-3 on 16-bit PCM, in integers up to the matrixing: windowed
// partial sums in Q25, folded to 32 values, then the 32-point cosine matrix in double precision.
#include <algorithm>
#include <array>

#include "frame/checks.h"
#include "kolac/mp3.h"
#include "vector/lanes.h"
#include "vector/table_math.h"

namespace kolac::mp3 {
namespace {

#include "mp3/filterbank/analysis_window.inc"

// cos(pi n (2i + 1) / 64) at [n][i].
constexpr auto AnalysisMatrix = [] {
    std::array<std::array<double, 32>, 32> m{};
    for (int i = 0; i < 32; ++i) {
        for (int n = 0; n < 32; ++n) m[n][i] = math::cos(math::pi * n * (2 * i + 1) / 64);
    }
    return m;
}();

// The window of Y[63 - r] in 16-bit parts, Cq = 2^13 high + low with low in [-2^12, 2^12): for lag r the
// coefficients of X[64 j + 63 - r] = src[(448 - 64 j + r) stride] of blocks j = 2p + 1 and 2p side by side, at
// [p][2 r] and [p][2 r + 1].
struct WindowParts {
    std::array<std::array<int16_t, 128>, 4> high, low;
};

constexpr auto WindowByLag = [] {
    WindowParts w{};
    for (int p = 0; p < 4; ++p) {
        for (int r = 0; r < 64; ++r) {
            for (int h = 0; h < 2; ++h) {
                const int32_t c = AnalysisWindow_PQMF_MP3_32s[64 * (2 * p + 1 - h) + 63 - r];
                const int32_t high = (c + (1 << 12)) >> 13;
                w.high[p][2 * r + h] = static_cast<int16_t>(high);
                w.low[p][2 * r + h] = static_cast<int16_t>(c - high * (1 << 13));
            }
        }
    }
    return w;
}();

// Each lag's sums of products by the high and by the low parts stay below 2^31, whatever the samples.
static_assert([] {
    for (int r = 0; r < 64; ++r) {
        int64_t high = 0, low = 0;
        for (int p = 0; p < 4; ++p) {
            for (int h = 0; h < 2; ++h) {
                const int16_t a = WindowByLag.high[p][2 * r + h], b = WindowByLag.low[p][2 * r + h];
                high += a < 0 ? -a : a;
                low += b < 0 ? -b : b;
            }
        }
        if (std::max(high, low) * 32768 >= int64_t{1} << 31) return false;
    }
    return true;
}());

// The samples of lags r .. r + 3 of blocks j + 1 and j, the older one first in each 32-bit lane. With stride 2
// each 32-bit word holds one of them beside a sample of the other channel; the newer block's words are read from
// one sample earlier, so that no load passes the last sample or precedes the first.
template <int Stride>
KOLAC_INLINE short8 samplePairs(const int16_t* src, int j, int r) {
    const int16_t* older = src + (448 - 64 * (j + 1) + r) * Stride;
    const int16_t* newer = src + (448 - 64 * j + r) * Stride;
    if constexpr (Stride == 1) {
        return shuffle<0, 4, 1, 5, 2, 6, 3, 7>(load<short4>(older), load<short4>(newer));
    } else {
        return shuffle<0, 9, 2, 11, 4, 13, 6, 15>(load<short8>(older), load<short8>(newer - 1));
    }
}

// Y[63 - r] for r = 0 .. 63, four lags to a vector. With the sums of the products by the high and by the low
// parts, (2^13 high + low + 2^19) >> 20 = (high + (low >> 13) + 64) >> 7: the last 13 bits of low cannot carry.
template <int Stride>
void windowedSums(const int16_t* src, int32_t* byLag) {
    for (int r = 0; r < 64; r += 4) {
        int4 high{}, low{};
        for (int p = 0; p < 4; ++p) {
            const short8 x = samplePairs<Stride>(src, 2 * p, r);
            high += mulAddPairs(x, load<short8>(&WindowByLag.high[p][2 * r]));
            low += mulAddPairs(x, load<short8>(&WindowByLag.low[p][2 * r]));
        }
        store(byLag + r, (high + (low >> 13) + 64) >> 7);
    }
}

// T[i] over n in order for each output, four outputs to a vector; then the current rounding mode (to nearest,
// ties to even, by default) and halves upward.
void DCT32Analysis_PQMF_MP3(const double* a, int32_t* dst) {
    std::array<double4, 8> t{};
    for (int n = 0; n < 32; ++n) {
        const auto an = splat<double4>(a[n]);
        for (int k = 0; k < 8; ++k) t[k] += an * load<double4>(&AnalysisMatrix[n][4 * k]);
    }
    for (int k = 0; k < 8; ++k) store(dst + 4 * k, (roundToInt(t[k]) + 1) >> 1);
}

void analyse(const int16_t* src, int32_t* dst, int stride) {
    // Y[i] over X[m] = src[(511 - m) stride], at byLag[63 - i]; Y[48] has no weight in the folding.
    int32_t byLag[64];
    if (stride == 1) {
        windowedSums<1>(src, byLag);
    } else {
        windowedSums<2>(src, byLag);
    }
    const auto y = [&](int i) { return byLag[63 - i]; };
    double a[32];
    a[0] = y(16);
    for (int n = 1; n <= 16; ++n) a[n] = y(16 + n) + y(16 - n);
    for (int n = 17; n < 32; ++n) a[n] = y(16 + n) - y(80 - n);
    DCT32Analysis_PQMF_MP3(a, dst);
}

}  // namespace
}  // namespace kolac::mp3

using namespace kolac;

Status kolsAnalysisPQMF_MP3_16s32s(const int16_t* pSrc, int32_t* pDst, int pcmStride) {
    if (anyNull(pSrc, pDst)) return StatusNullPointer;
    if (pcmStride != 1 && pcmStride != 2) return StatusBadArgument;
    mp3::analyse(pSrc, pDst, pcmStride);
    return StatusOk;
}
