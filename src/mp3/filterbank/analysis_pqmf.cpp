// The 32-band analysis filter of ISO/IEC 11172-3 on 16-bit PCM, in integers up to the matrixing: windowed
// partial sums in Q25, folded to 32 values, then the 32-point cosine matrix in double precision.
#include <cmath>

#include "frame/checks.h"
#include "kolac/mp3.h"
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

void analyse(const int16_t* src, int32_t* dst, int stride) {
    // Y[i] over X[m] = src[(511 - m) stride]; Y[48] has no weight in the folding and is never formed.
    int32_t y[64];
    for (int i = 0; i < 64; ++i) {
        if (i == 48) continue;
        int64_t sum = 0;
        for (int j = 0; j < 8; ++j) {
            const int m = i + 64 * j;
            sum += int64_t{AnalysisWindow_PQMF_MP3_32s[m]} * src[(511 - m) * stride];
        }
        y[i] = static_cast<int32_t>((sum + (1 << 19)) >> 20);
    }
    double a[32];
    a[0] = y[16];
    for (int n = 1; n <= 16; ++n) a[n] = y[16 + n] + y[16 - n];
    for (int n = 17; n < 32; ++n) a[n] = y[16 + n] - y[80 - n];
    // Each output's sum runs over n in order; the outputs go side by side in lanes.
    double t[32] = {};
    for (int n = 0; n < 32; ++n) {
        for (int i = 0; i < 32; ++i) t[i] += a[n] * AnalysisMatrix[n][i];
    }
    // The current rounding mode (to nearest, ties to even, by default), then halves upward.
    for (int i = 0; i < 32; ++i) dst[i] = (static_cast<int32_t>(std::nearbyint(t[i])) + 1) >> 1;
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
