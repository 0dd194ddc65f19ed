// The 32-band analysis filter of ISO/IEC 11172-3 on 16-bit PCM, in integers up to the matrixing: windowed
// partial sums in Q25, folded to 32 values, then the 32-point cosine matrix in double precision.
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

// The window of Y[63 - r] at [j][r]: the coefficient of X[64 j + 63 - r] = src[(448 - 64 j + r) stride].
constexpr auto WindowByLag = [] {
    std::array<std::array<double, 64>, 8> w{};
    for (int j = 0; j < 8; ++j) {
        for (int r = 0; r < 64; ++r) w[j][r] = AnalysisWindow_PQMF_MP3_32s[64 * j + 63 - r];
    }
    return w;
}();

// Samples n .. n + lanes - 1 as doubles. With stride 2 each 32-bit word holds one of them beside a sample of the
// other channel; the newest words are read from one sample earlier, so that no load passes the last sample.
template <class V, int Stride>
KOLAC_INLINE V samplesAt(const int16_t* src, int n, bool newest) {
    const int16_t* p = src + n * Stride;
    if constexpr (Scalar<V>) {
        return *p;
    } else if constexpr (Stride == 1) {
        return convert<double>(convert<int32_t>(load<short4>(p)));
    } else if (newest) {
        return convert<double>(load<int4>(p - 1) >> 16);
    } else {
        return convert<double>((load<int4>(p) << 16) >> 16);
    }
}

// Y[63 - r] for r = 0 .. 63. A product has at most 46 bits and a sum of eight 49, so the doubles hold them
// exactly, and the rounding to Y's scale is the integer one.
template <int Stride>
void windowedSums(const int16_t* src, int32_t* byLag) {
    forLanes<double4>(64, [&]<class V>(V, int r) {
        V sum{};
        for (int j = 0; j < 8; ++j) {
            sum += load<V>(&WindowByLag[j][r]) * samplesAt<V, Stride>(src, 448 - 64 * j + r, j == 0);
        }
        const auto y = roundToInt(roundDown((sum + splat<V>(1 << 19)) * splat<V>(1.0 / (1 << 20))));
        store(byLag + r, y);
    });
}

// T[i] over n in order for each output, four outputs to a vector; then the current rounding mode (to nearest,
// ties to even, by default) and halves upward.
void matrix(const double* a, int32_t* dst) {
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
    matrix(a, dst);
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
