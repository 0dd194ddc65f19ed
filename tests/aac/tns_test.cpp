/*
 * Checks the AAC noise-shaping calls on int32 spectra: decoding runs an all-pole filter over a
 * range of bands, and encoding runs the inverse. A Side bundles the side information as the flat
 * arrays the calls read in sequence, and two thin wrappers spread it over the argument lists. The
 * decoder is measured against an impulse response computed in doubles from the same indices, and
 * the encoder by undoing its work with the decoder. The other tests pin what stays untouched and
 * which status bad input brings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "kolac/aac.h"
#include "support/buffers.h"
#include "support/signals.h"

namespace kolac::test {
namespace {

using Lines = std::vector<int32_t>;

// The band starts of 44.1 kHz, long and short windows.
const int LongOffsets44k[] = {0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  48,  56,  64,  72,  80,  88,
                              96,  108, 120, 132, 144, 160, 176, 196, 216, 240, 264, 292, 320, 352, 384, 416, 448,
                              480, 512, 544, 576, 608, 640, 672, 704, 736, 768, 800, 832, 864, 896, 928, 1024};
const int ShortOffsets44k[] = {0, 4, 8, 12, 16, 20, 28, 36, 44, 56, 68, 80, 96, 112, 128};

// numFilt and coefRes go by window; length, order, direction and coef run on across windows
// without gaps. A filter of order 0 takes no entry in coef or direction, so those two shift
// against length: the six filters of the short-window round trip below have orders adding up to
// 22, with 22 coefficients but 5 directions.
struct Side {
    std::vector<int> numFilt, length, order, coefRes;
    std::vector<int8_t> coef;
    std::vector<int> direction;
};

Status decode(Lines& spectrum, const Side& s, int maxSfb, int sfIndex, int winLen) {
    return kolsDecodeTNS_AAC_32s_I(spectrum.data(), s.numFilt.data(), s.length.data(), s.order.data(), s.coefRes.data(),
                                   s.coef.data(), s.direction.data(), maxSfb, 0, sfIndex, winLen);
}

Status encode(Lines& spectrum, const Side& s, int maxSfb, int sfIndex, int winLen, int mode = 1) {
    return kolsEncodeTNS_AAC_32s_I(spectrum.data(), s.numFilt.data(), s.length.data(), s.order.data(), s.coefRes.data(),
                                   s.coef.data(), s.direction.data(), maxSfb, mode, sfIndex, winLen);
}

// The reflection coefficient of an index, sin(i / f), and the step-up recursion to a direct form in doubles.
std::vector<double> lpcFromIndices(const std::vector<int8_t>& indices, int coefRes) {
    std::vector<double> a(indices.size() + 1);
    for (size_t m = 1; m <= indices.size(); ++m) {
        const int i = indices[m - 1];
        // Positive and negative indices are scaled differently. With 4 bits, index 4 gives sin(48
        // degrees) = 0.743 and index -3 gives sin(-31.8 degrees) = -0.526.
        const double f = ((1 << (coefRes - 1)) + (i >= 0 ? -0.5 : 0.5)) / (std::numbers::pi / 2);
        const double k = std::sin(i / f);
        // The recursion mixes a[j] with a[m - j] of the previous order, so it reads from a copy;
        // in place, the later j would meet values already changed. For coefficients 0.743 and then
        // -0.526, a[1] becomes 0.743 - 0.526 * 0.743 = 0.352 and a[2] becomes -0.526.
        const std::vector<double> old(a);
        for (size_t j = 1; j < m; ++j) a[j] = old[j] + k * old[m - j];
        a[m] = k;
    }
    return a;
}

TEST(Tns, DecoderGivesTheImpulseResponseOfItsFilterOverItsBandsOnly) {
    // A filter of order 0 first: it takes a length and an order, but no direction and no coefficients. The second
    // covers bands 34..43 from the top down, of which those from the band limit 42 on stay out.
    const Side side{{2}, {5, 10}, {0, 4}, {4}, {4, -3, 2, -4}, {1}};
    const double impulse = 0x1p20;
    const int first = LongOffsets44k[34], last = LongOffsets44k[42] - 1;
    Lines spectrum(1024);
    spectrum[last] = static_cast<int32_t>(impulse);
    spectrum[last + 1] = 77;
    ASSERT_EQ(decode(spectrum, side, 49, 4, 1024), StatusOk);

    const auto a = lpcFromIndices(side.coef, 4);
    std::vector<double> y(last - first + 1);
    for (size_t n = 0; n < y.size(); ++n) {
        y[n] = n == 0 ? impulse : 0;
        for (size_t j = 1; j < a.size() && j <= n; ++j) y[n] -= a[j] * y[n - j];
    }
    for (int line = 0; line < 1024; ++line) {
        const double expected = line >= first && line <= last ? y[last - line] : line == last + 1 ? 77 : 0;
        ASSERT_NEAR(spectrum[line], expected, 2e-5 * impulse) << "line " << line;
    }
}

TEST(Tns, EncodingThenDecodingGivesBackTheSpectrum) {
    // Reflection coefficients up to about 0.75: more resonant filters carry the floors further.
    const struct {
        int winLen, maxSfb;
        Side side;
    } cases[] = {
        {1024,
         49,
         {{3},
          {12, 6, 30},
          {12, 3, 8},
          {4},
          {4, -4, 3, 2, -1, 0, 2, -3, 4, 1, -2, 3, 2, -1, 3, -4, 3, -2, 4, 1, 0, -1, 2},
          {0, 1, 0}}},
        {1024, 20, {{1}, {49}, {7}, {3}, {3, -4, 2, -1, 1, 0, -2}, {1}}},
        {128,
         14,
         {{1, 0, 1, 1, 0, 1, 1, 1},
          {14, 8, 5, 14, 10, 14},
          {7, 2, 0, 5, 1, 7},
          {4, 3, 3, 4, 3, 3, 4, 3},
          {4, -4, 3, -3, 4, -3, 2, 3, -4, 1, -1, 2, -3, 4, 3, -2, 3, 1, -4, 2, -1, 3},
          {0, 1, 0, 1, 1}}},
    };
    for (const auto& [winLen, maxSfb, side] : cases) {
        const Lines original = noise<int32_t>(1024, 1e4, winLen + maxSfb);
        Lines spectrum(original);
        ASSERT_EQ(encode(spectrum, side, maxSfb, 4, winLen), StatusOk);
        // Without this check, an encoder and a decoder that both did nothing would pass the round
        // trip.
        EXPECT_GT(maxError(spectrum, original), 1e3) << "the filters shape the spectrum";
        ASSERT_EQ(decode(spectrum, side, maxSfb, 4, winLen), StatusOk);
        // Each filter floors twice; the all-pole filter carries the small differences along its bands.
        EXPECT_LT(maxError(spectrum, original), 64) << winLen << " lines, maxSfb " << maxSfb;
    }
}

TEST(Tns, LeavesTheSpectrumAloneWithoutFiltersOrAboveTheBandLimit) {
    const Lines original = noise<int32_t>(1024, 1e6, 5);
    Lines spectrum(original);
    const Side none{{0, 0, 0, 0, 0, 0, 0, 0}, {0}, {0}, {3}, {0}, {0}};
    EXPECT_EQ(decode(spectrum, none, 14, 4, 128), StatusOk);
    EXPECT_EQ(encode(spectrum, none, 14, 4, 128), StatusOk);
    // Bands 9..13 of a short window lie above maxSfb 9.
    const Side high{{1, 0, 0, 0, 0, 0, 0, 0}, {5}, {3}, {4}, {7, 7, 7}, {0}};
    // The length counts down from band 14, not from maxSfb. Counted from 9, the filter would cover
    // bands 4..8 and change the spectrum.
    EXPECT_EQ(decode(spectrum, high, 9, 4, 128), StatusOk);
    EXPECT_EQ(spectrum, original);
}

TEST(Tns, RefusesBadSideInformationAfterFilteringWhatCameBefore) {
    const Side good{{1}, {20}, {2}, {4}, {3, -3}, {0}};
    // The rows go through both calls. Limits depend on the window length: a long window refuses a
    // fourth filter and order 13, a short one a second filter and order 8. In the coefficient rows
    // a valid 1 precedes the bad value, so checking just the first would not do.
    const struct {
        Side side;
        int maxSfb, sfIndex, winLen;
        Status status;
    } cases[] = {
        {good, 49, 4, 512, StatusAacBadWindowLength},
        {good, 49, 12, 1024, StatusAacBadSamplingIndex},
        {good, 49, -1, 1024, StatusAacBadSamplingIndex},
        {good, 52, 4, 1024, StatusAacBadMaxSfb},
        {good, 41, 11, 1024, StatusAacBadMaxSfb},  // 8 kHz has 40 long bands
        {good, 15, 4, 128, StatusAacBadMaxSfb},
        {{{4}, {1}, {1}, {4}, {1}, {0}}, 49, 4, 1024, StatusAacBadTnsFilterCount},
        {{{1, 2}, {1, 1, 1}, {1, 1, 1}, {4, 4}, {1, 1, 1}, {0, 0, 0}}, 14, 4, 128, StatusAacBadTnsFilterCount},
        {{{1}, {50}, {1}, {4}, {1}, {0}}, 49, 4, 1024, StatusAacBadTnsLength},
        {{{1}, {-1}, {1}, {4}, {1}, {0}}, 49, 4, 1024, StatusAacBadTnsLength},
        {{{1}, {10}, {13}, {4}, {1}, {0}}, 49, 4, 1024, StatusAacBadTnsOrder},
        {{{1}, {10}, {8}, {4}, {1}, {0}}, 14, 4, 128, StatusAacBadTnsOrder},
        {{{1}, {10}, {1}, {2}, {1}, {0}}, 49, 4, 1024, StatusAacBadTnsCoefResolution},
        {{{1}, {10}, {2}, {3}, {1, 8}, {0}}, 49, 4, 1024, StatusAacBadTnsCoef},
        {{{1}, {10}, {2}, {3}, {1, -9}, {0}}, 49, 4, 1024, StatusAacBadTnsCoef},
        {{{1}, {10}, {1}, {4}, {1}, {2}}, 49, 4, 1024, StatusAacBadTnsDirection},
    };
    for (const auto& [side, maxSfb, sfIndex, winLen, status] : cases) {
        Lines spectrum(1024, 1000);
        EXPECT_EQ(decode(spectrum, side, maxSfb, sfIndex, winLen), status) << status;
        EXPECT_EQ(encode(spectrum, side, maxSfb, sfIndex, winLen), status) << status;
    }

    // The filter of window 0 has run when window 1's count fails.
    const Side late{{1, 3}, {14}, {1}, {4, 4}, {7}, {0}};
    Lines spectrum(1024, 1000);
    EXPECT_EQ(decode(spectrum, late, 14, 4, 128), StatusAacBadTnsFilterCount);
    EXPECT_NE(Lines(spectrum.begin(), spectrum.begin() + 128), Lines(128, 1000));
    EXPECT_EQ(Lines(spectrum.begin() + 128, spectrum.end()), Lines(896, 1000));

    EXPECT_EQ(encode(spectrum, good, 49, 4, 1024, 0), StatusAacBadTnsMode);
    // Called directly, because the wrapper takes its pointers from vectors and has no way to ask
    // for a null one.
    EXPECT_EQ(kolsDecodeTNS_AAC_32s_I(spectrum.data(), good.numFilt.data(), good.length.data(), good.order.data(),
                                      good.coefRes.data(), nullptr, good.direction.data(), 49, 0, 4, 1024),
              StatusNullPointer);
}

}  // namespace
}  // namespace kolac::test
