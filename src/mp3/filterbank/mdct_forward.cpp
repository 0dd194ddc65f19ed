// The encoder's hybrid stage: per subband, the windowed MDCT over two granules of subband samples (one 36-point
// transform, or three 12-point ones), alias reduction between long subbands and the band-interleaved order of
// short blocks. The transforms run in double precision and round each line to the nearest integer.
#include <algorithm>
#include <array>
#include <cstring>

#include "frame/checks.h"
#include "kolac/mp3.h"
#include "mp3/codes.h"
#include "mp3/filterbank/alias_coefficients.h"
#include "vector/lanes.h"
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

// The 36 samples of subbands sb .. sb + lanes - 1 over the previous granule and this one, those at odd n
// negated in the odd subbands (a product by -1, as exact as a negation). A vector starts at a multiple of 4, so
// its odd lanes are the odd subbands.
template <class V>
KOLAC_INLINE std::array<V, 36> gather(const int32_t* previous, const int32_t* current, int sb) {
    V minusOdd;
    if constexpr (Scalar<V>) {
        minusOdd = sb % 2 == 1 ? -1 : 1;
    } else {
        minusOdd = V{1, -1, 1, -1};
    }
    const auto at = [&](const int32_t* granule, int t) {
        const int32_t* p = granule + 32 * t + sb;
        if constexpr (Scalar<V>) {
            return static_cast<V>(*p);
        } else {
            return convert<double>(load<LanesLike<int32_t, V>>(p));
        }
    };
    std::array<V, 36> x;
    for (int t = 0; t < 18; t += 2) {
        x[t] = at(previous, t);
        x[t + 1] = at(previous, t + 1) * minusOdd;
        x[18 + t] = at(current, t);
        x[19 + t] = at(current, t + 1) * minusOdd;
    }
    return x;
}

// The 18 lines of each lane's subband, rounded in the current mode (to nearest, ties to even, by default).
template <class V>
KOLAC_INLINE void storeLines(const std::array<V, 18>& sums, int sb, int32_t* dst) {
    if constexpr (Scalar<V>) {
        for (int k = 0; k < 18; ++k) dst[18 * sb + k] = roundToInt(sums[k]);
    } else {
        // Four lines of four subbands at a time, turned from line-major to subband-major; then lines 16 and 17.
        for (int k = 0; k < 16; k += 4) {
            const auto rows = transpose4(roundToInt(sums[k]), roundToInt(sums[k + 1]), roundToInt(sums[k + 2]),
                                         roundToInt(sums[k + 3]));
            for (int l = 0; l < 4; ++l) store(dst + 18 * (sb + l) + k, rows[l]);
        }
        const int4 r16 = roundToInt(sums[16]), r17 = roundToInt(sums[17]);
        const auto rows = transpose4(r16, r17, r16, r17);
        for (int l = 0; l < 4; ++l) store(dst + 18 * (sb + l) + 16, lowHalf(rows[l]));
    }
}

// Each line's sum runs over the folded samples in order; the subbands go side by side in lanes.
template <class V>
void longTransform(const int32_t* previous, const int32_t* current, int sb, const std::array<double, 36>& window,
                   int32_t* dst) {
    auto z = gather<V>(previous, current, sb);
    for (int n = 0; n < 36; ++n) z[n] = splat<V>(window[n]) * z[n];
    // Quarters a, b, c, d of the windowed block fold to (-c reversed - d, a - b reversed).
    V v[18];
    for (int m = 0; m < 9; ++m) {
        v[m] = -z[26 - m] - z[27 + m];
        v[9 + m] = z[m] - z[17 - m];
    }
    // Six lines at a time, whose sums stay in registers.
    std::array<V, 18> sums;
    for (int k0 = 0; k0 < 18; k0 += 6) {
        V sum[6] = {};
        for (int m = 0; m < 18; ++m) {
            for (int k = 0; k < 6; ++k) sum[k] += v[m] * splat<V>(LongCore[m][k0 + k]);
        }
        std::copy_n(sum, 6, &sums[k0]);
    }
    storeLines(sums, sb, dst);
}

// Three windows of 12 samples from sample 6 on, which overlap by half.
template <class V>
void shortTransforms(const int32_t* previous, const int32_t* current, int sb, int32_t* dst) {
    const auto x = gather<V>(previous, current, sb);
    std::array<V, 18> sums;
    for (int w = 0; w < 3; ++w) {
        for (int k = 0; k < 6; ++k) {
            V sum{};
            for (int n = 0; n < 12; ++n) sum += x[6 + 6 * w + n] * splat<V>(ShortKernel[k][n]);
            sums[6 * w + k] = sum;
        }
    }
    storeLines(sums, sb, dst);
}

// Subbands sb .. sb + lanes - 1, which take the same transform; mixed blocks give subbands 0 and 1 the long
// one with the normal window.
template <class V>
void transform(const int32_t* previous, const int32_t* current, int sb, int blockType, bool mixed, int32_t* dst) {
    const bool mixedLong = mixed && sb < 2;
    if (blockType != 2 || mixedLong) {
        longTransform<V>(previous, current, sb, LongWindows[mixedLong ? 0 : blockType], dst);
    } else {
        shortTransforms<V>(previous, current, sb, dst);
    }
}

// The encoder's butterflies across the boundaries after subbands 0 .. count - 1, four of a boundary's eight to
// a vector: the upper points in reverse order, so that the lanes pair up.
void aliasReduce(int32_t* x, int count) {
    for (int sb = 0; sb < count; ++sb) {
        forLanes<double4>(8, [&]<class V>(V, int i) {
            using I = LanesLike<int32_t, V>;
            int32_t* upper = x + 18 * sb + 18 - i - laneCount<V>;
            int32_t* lower = x + 18 * sb + 18 + i;
            const V u = convert<double>(reverse(load<I>(upper))), d = convert<double>(load<I>(lower));
            const V cs = load<V>(&AliasCs_MP3[i]), ca = load<V>(&AliasCa_MP3[i]);
            store(upper, reverse(roundToInt(u * cs + d * ca)));
            store(lower, roundToInt(d * cs - u * ca));
        });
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
    // In a mixed block the first four subbands take two transforms, so they go one at a time.
    for (int sb = 0; sb < 32; sb += 4) {
        if (mixed && sb == 0) {
            for (int s = 0; s < 4; ++s) transform<double>(buffer, src, s, blockType, true, dst);
        } else {
            transform<double4>(buffer, src, sb, blockType, mixed, dst);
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
