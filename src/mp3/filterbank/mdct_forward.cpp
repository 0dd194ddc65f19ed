// The encoder's hybrid stage: per subband, the windowed MDCT over two granules of subband samples (one 36-point
// transform, or three 12-point ones), alias reduction between long subbands and the band-interleaved order of
// short blocks. The transforms run in double precision and round each line to the nearest integer.
#include <cmath>
#include <cstring>

#include "frame/checks.h"
#include "kolac/mp3.h"
#include "mp3/codes.h"
#include "mp3/filterbank/alias_coefficients.h"
#include "vector/table_math.h"

namespace kolac::mp3 {
namespace {

// The windows of ISO/IEC 11172-3, rows by block type (row 2, the short window, is unused here).
constexpr auto LongWindows = [] {
    std::array<std::array<double, 36>, 4> w{};
    for (int n = 0; n < 36; ++n) {
        const double normal = math::sin(math::pi * (n + 0.5) / 36);
        w[0][n] = normal;
        w[1][n] = n < 18 ? normal : n < 24 ? 1 : n < 30 ? math::sin(math::pi * (n - 18 + 0.5) / 12) : 0;
        w[3][n] = n < 6 ? 0 : n < 12 ? math::sin(math::pi * (n - 6 + 0.5) / 12) : n < 18 ? 1 : normal;
    }
    return w;
}();

constexpr auto ShortWindow = makeTable<double, 12>([](int n) { return math::sin(math::pi * (n + 0.5) / 12); });

// 4/9 cos(pi/18 (m + 1/2)(k + 1/2)), the DCT-IV that the folded 36-point MDCT becomes, at [m][k].
constexpr auto LongCore = [] {
    std::array<std::array<double, 18>, 18> c{};
    for (int k = 0; k < 18; ++k) {
        for (int m = 0; m < 18; ++m) c[m][k] = 4.0 / 9 * math::cos(math::pi / 18 * (m + 0.5) * (k + 0.5));
    }
    return c;
}();

// 4/3 sin(pi (n + 1/2) / 12) cos(pi/24 (2n + 7)(2k + 1)) at [k][n].
constexpr auto ShortKernel = [] {
    std::array<std::array<double, 12>, 6> c{};
    for (int k = 0; k < 6; ++k) {
        for (int n = 0; n < 12; ++n) {
            c[k][n] = 4.0 / 3 * ShortWindow[n] * math::cos(math::pi / 24 * (2 * n + 7) * (2 * k + 1));
        }
    }
    return c;
}();

int32_t nearest(double x) { return static_cast<int32_t>(std::nearbyint(x)); }

// The 36 samples of subband sb over the previous and this granule, odd subbands frequency-inverted.
void gather(const int32_t* previous, const int32_t* current, int sb, double* x) {
    for (int t = 0; t < 18; ++t) {
        x[t] = previous[32 * t + sb];
        x[18 + t] = current[32 * t + sb];
    }
    if (sb % 2 == 1) {
        for (int n = 1; n < 36; n += 2) x[n] = -x[n];
    }
}

void longTransform(const double* x, const std::array<double, 36>& window, int32_t* lines) {
    // Quarters a, b, c, d of the windowed block fold to (-c reversed - d, a - b reversed).
    double z[36], v[18];
    for (int n = 0; n < 36; ++n) z[n] = window[n] * x[n];
    for (int m = 0; m < 9; ++m) {
        v[m] = -z[26 - m] - z[27 + m];
        v[9 + m] = z[m] - z[17 - m];
    }
    double sum[18] = {};
    for (int m = 0; m < 18; ++m) {
        for (int k = 0; k < 18; ++k) sum[k] += v[m] * LongCore[m][k];
    }
    for (int k = 0; k < 18; ++k) lines[k] = nearest(sum[k]);
}

void shortTransforms(const double* x, int32_t* lines) {
    for (int w = 0; w < 3; ++w) {
        for (int k = 0; k < 6; ++k) {
            double sum = 0;
            for (int n = 0; n < 12; ++n) sum += x[6 + 6 * w + n] * ShortKernel[k][n];
            lines[6 * w + k] = nearest(sum);
        }
    }
}

// The encoder's butterflies across the boundaries after subbands 0 .. count - 1.
void aliasReduce(int32_t* x, int count) {
    for (int sb = 0; sb < count; ++sb) {
        for (int i = 0; i < 8; ++i) {
            const double u = x[18 * sb + 17 - i], d = x[18 * sb + 18 + i];
            x[18 * sb + 17 - i] = nearest(u * AliasCs_MP3[i] + d * AliasCa_MP3[i]);
            x[18 * sb + 18 + i] = nearest(d * AliasCs_MP3[i] - u * AliasCa_MP3[i]);
        }
    }
}

// Short bands from `firstBand` on move from the window-major order of each subband to the stream's order.
void interleave(int32_t* lines, const int16_t* bounds, int firstBand) {
    int32_t ordered[576];
    std::memcpy(ordered, lines, sizeof ordered);
    for (int b = firstBand; b < 13; ++b) {
        const int start = bounds[b], width = bounds[b + 1] - start;
        for (int w = 0; w < 3; ++w) {
            for (int j = start; j < start + width; ++j) {
                ordered[3 * start + w * width + j - start] = lines[18 * (j / 6) + 6 * w + j % 6];
            }
        }
    }
    std::memcpy(lines, ordered, sizeof ordered);
}

void forwardMdct(const int32_t* src, int32_t* dst, int blockType, bool mixed, const FrameHeader_MP3& header,
                 int32_t* buffer) {
    for (int sb = 0; sb < 32; ++sb) {
        double x[36];
        gather(buffer, src, sb, x);
        const bool longSubband = blockType != 2 || (mixed && sb < 2);
        if (longSubband) {
            longTransform(x, LongWindows[mixed && sb < 2 ? 0 : blockType], dst + 18 * sb);
        } else {
            shortTransforms(x, dst + 18 * sb);
        }
    }
    if (blockType == 2) {
        // A mixed block keeps its two long subbands in frequency order, where short band 3 would begin.
        interleave(dst, SfbTableShort_MP3[bandRow(header)], mixed ? 3 : 0);
        if (mixed) aliasReduce(dst, 1);
    } else {
        aliasReduce(dst, 31);
    }
    std::memcpy(buffer, src, 576 * sizeof *buffer);
}

}  // namespace
}  // namespace kolac::mp3

using namespace kolac;

Status kolsMDCTFwd_MP3_32s(const int32_t* pSrc, int32_t* pDst, int blockType, int mixedBlock,
                           const FrameHeader_MP3* pFH, int32_t* pBuffer) {
    if (anyNull(pSrc, pDst, pFH, pBuffer)) return StatusNullPointer;
    if (static_cast<uint32_t>(blockType) > 3) return StatusBadArgument;
    if (blockType == 2 && (static_cast<uint32_t>(pFH->id) > 1 || static_cast<uint32_t>(pFH->samplingFreq) > 2)) {
        return StatusMp3BadFrameHeader;
    }
    mp3::forwardMdct(pSrc, pDst, blockType, mixedBlock != 0, *pFH, pBuffer);
    return StatusOk;
}
