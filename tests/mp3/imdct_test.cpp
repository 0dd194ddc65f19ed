/*
 * Checks the inverse MDCT stage of the MP3 decoder against a floating-point model written from the
 * formulas. imdctByDefinition transforms one subband with the windows of windowOf, and
 * hybridByDefinition builds the whole granule on it: alias reduction, transform, overlap-add and
 * sign changes. Overlap and the previous subband count carry over from one granule to the next, so
 * the granules of a sequence must run in order with the same state. Further tests cover subbands
 * without data, refused arguments and the transform of a single subband.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "kolac/mp3.h"
#include "support/buffers.h"
#include "support/signals.h"

namespace kolac::test {
namespace {

using std::numbers::pi;

// The window of a long transform at n from 0 to 35. Type 1 rises over 18 samples, stays at 1 for
// six, falls over six and ends in six zeros; type 3 is its mirror image. Type 2 does not come
// here, as imdctByDefinition windows short blocks itself.
double windowOf(int blockType, int n) {
    const auto longWindow = [](int i) { return std::sin(pi * (i + 0.5) / 36); };
    const auto shortWindow = [](int i) { return std::sin(pi * (i + 0.5) / 12); };
    if (blockType == 1) return n < 18 ? longWindow(n) : n < 24 ? 1 : n < 30 ? shortWindow(n - 18) : 0;
    if (blockType == 3) return n < 6 ? 0 : n < 12 ? shortWindow(n - 6) : n < 18 ? 1 : longWindow(n);
    return longWindow(n);
}

// ISO/IEC 11172-3: the 36 windowed outputs of one subband, times 1/4.
std::vector<double> imdctByDefinition(const int32_t* x, int blockType, bool isShort) {
    std::vector<double> y(36, 0.0);
    if (isShort) {
        // Three windows of six consecutive coefficients each. Their 12 outputs start at 6, 12 and
        // 18 and overlap by half, hence the addition; samples 0 to 5 and 30 to 35 stay zero.
        for (int w = 0; w < 3; ++w) {
            for (int i = 0; i < 12; ++i) {
                double sum = 0;
                for (int k = 0; k < 6; ++k) sum += x[6 * w + k] * std::cos(pi / 24 * (2 * i + 7) * (2 * k + 1));
                y[6 + 6 * w + i] += 0.25 * std::sin(pi * (i + 0.5) / 12) * sum;
            }
        }
        return y;
    }
    for (int i = 0; i < 36; ++i) {
        double sum = 0;
        for (int k = 0; k < 18; ++k) sum += x[k] * std::cos(pi / 72 * (2 * i + 19) * (2 * k + 1));
        y[i] = 0.25 * windowOf(blockType, i) * sum;
    }
    return y;
}

// Each coefficient c gives a rotation with cs = 1 / sqrt(1 + c * c) and ca = c * cs: -0.6 gives
// about 0.857 and -0.514.
constexpr double AliasC[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};

// The hybrid stage of one granule, straight from its definition.
void hybridByDefinition(std::vector<int32_t>& x, std::vector<int32_t>& out, std::vector<int32_t>& overlap, int bound,
                        int& previous, int blockType, int mixed) {
    // Subbands that can hold data. Long blocks count one more as soon as the bound comes near the
    // next boundary, because alias reduction carries lines across it: bound 9 gives 1, bound 10
    // gives 2. Short blocks just round up, so 80 gives 5, but a mixed block has at least its two
    // long subbands. A bound of 576 gives 33 for long blocks, hence the limit of 32 below.
    const int q = blockType == 2 ? std::max((bound + 17) / 18, mixed != 0 ? 2 : 0) : (bound + 8) / 18 + 1;
    const int n = std::min(q, 32);
    // Short subbands have no alias reduction, so a mixed short block has just the boundary between
    // its two long subbands and a pure one has none.
    const int boundaries = blockType != 2 ? n - 1 : mixed != 0 ? 1 : 0;
    for (int sb = 0; sb < boundaries; ++sb) {
        for (int i = 0; i < 8; ++i) {
            const double cs = 1 / std::sqrt(1 + AliasC[i] * AliasC[i]), ca = AliasC[i] * cs;
            // Mirror lines on both sides of the boundary; both are read before either is
            // overwritten.
            const double u = x[18 * sb + 17 - i], d = x[18 * sb + 18 + i];
            x[18 * sb + 17 - i] = static_cast<int32_t>(std::nearbyint(u * cs - d * ca));
            x[18 * sb + 18 + i] = static_cast<int32_t>(std::nearbyint(d * cs + u * ca));
        }
    }
    // Subbands between n and the previous count have no new data but still hold overlap, which has
    // to be put out once and cleared.
    const int m = std::max(previous, n);
    for (int sb = 0; sb < 32; ++sb) {
        const bool isShort = blockType == 2 && !(mixed != 0 && sb < 2);
        std::vector<double> y(36, 0.0);
        // The two lowest subbands of a mixed block use the normal long window whatever the block
        // type.
        if (sb < n) y = imdctByDefinition(&x[18 * sb], mixed != 0 && sb < 2 ? 0 : blockType, isShort);
        for (int t = 0; t < 18; ++t) {
            int32_t o = 0;
            if (sb < m) {
                // The first 18 outputs complete the previous granule's second half, and the last
                // 18 wait for the next granule. The stored overlap is read before it is replaced.
                o = static_cast<int32_t>(std::nearbyint(y[t])) + overlap[18 * sb + t];
                overlap[18 * sb + t] = static_cast<int32_t>(std::nearbyint(y[18 + t]));
                if (sb % 2 == 1 && t % 2 == 1) o = -o;
            }
            // Ordered by time: 18 rows of 32 subband samples, where the input has 32 subbands of
            // 18 lines.
            out[32 * t + sb] = o;
        }
    }
    previous = n;
}

// Bound 9 after bound 100 drops from 7 subbands to 1, and the final empty short granule from 32 to
// 0, so leftover overlap is covered as well.
TEST(Mp3MdctInverse, MatchesItsDefinitionAcrossGranulesAndBlockTypes) {
    const struct {
        int blockType, mixed, bound;
    } sequence[] = {{0, 0, 576}, {1, 0, 400}, {2, 0, 300}, {2, 1, 576}, {3, 1, 100}, {0, 0, 9}, {3, 0, 576}, {2, 0, 0}};
    std::vector<int32_t> overlap(576, 0), expectedOverlap(576, 0);
    int previous = 0, expectedPrevious = 0;
    Random random(11);
    for (const auto& [blockType, mixed, bound] : sequence) {
        std::vector<int32_t> x(576, 0);
        for (int i = 0; i < bound; ++i) x[i] = random.between(-(1 << 21), 1 << 21);
        std::vector<int32_t> expectedX = x, expected(576);
        hybridByDefinition(expectedX, expected, expectedOverlap, bound, expectedPrevious, blockType, mixed);
        const ExactBuffer<int32_t> out(576);
        ASSERT_EQ(kolsMDCTInv_MP3_32s(x.data(), out.data(), overlap.data(), bound, &previous, blockType, mixed),
                  StatusOk);
        EXPECT_LE(maxError(x, expectedX), 1) << blockType << " " << mixed;
        // Twice the tolerance of the others, as both the transform and the lines it starts from
        // have been rounded.
        EXPECT_LE(maxError(out.values(), expected), 2) << blockType << " " << mixed << " " << bound;
        EXPECT_LE(maxError(overlap, expectedOverlap), 1) << blockType << " " << mixed;
        EXPECT_EQ(previous, expectedPrevious);
        // Otherwise rounding differences of one granule would count again in the next.
        expectedOverlap = overlap;  // each granule from the same overlap
    }
}

TEST(Mp3MdctInverse, SubbandsBeyondTheCountsAreClearedWithoutArithmetic) {
    std::vector<int32_t> x(576, 5), out(576, 9), overlap(576);
    // Five subbands of data: 5 up to the previous count put out their overlap, negated with saturation in the odd
    // subbands' odd samples, and those above it nothing; 18 ends within a group of four subbands.
    for (const int count : {20, 18}) {
        for (int i = 0; i < 576; ++i) overlap[i] = i;
        // Subband 7, sample 1 is negated, and -INT32_MIN does not fit into 32 bits, so INT32_MAX
        // is expected.
        overlap[18 * 7 + 1] = INT32_MIN;
        overlap[18 * 9 + 3] = INT32_MAX;
        const std::vector<int32_t> stored = overlap;
        int previous = count;
        ASSERT_EQ(kolsMDCTInv_MP3_32s(x.data(), out.data(), overlap.data(), 80, &previous, 2, 0), StatusOk);
        EXPECT_EQ(previous, 5);
        for (int sb = 5; sb < 32; ++sb) {
            for (int t = 0; t < 18; ++t) {
                const int32_t v = stored[18 * sb + t];
                const int32_t negated = v == INT32_MIN ? INT32_MAX : -v;
                const int32_t expected = sb >= count ? 0 : (sb % 2 == 1 && t % 2 == 1) ? negated : v;
                ASSERT_EQ(out[32 * t + sb], expected) << count << " " << sb << " " << t;
                // Overlap that was put out is cleared; above the previous count it is neither read
                // nor written.
                ASSERT_EQ(overlap[18 * sb + t], sb >= count ? v : 0) << count << " " << sb << " " << t;
            }
        }
    }
    // A pure short block with nothing in it and no overlap touches no overlap and gives silence.
    int previous = 0;
    std::fill(overlap.begin(), overlap.end(), 3);
    ASSERT_EQ(kolsMDCTInv_MP3_32s(x.data(), out.data(), overlap.data(), 0, &previous, 2, 0), StatusOk);
    EXPECT_EQ(out, std::vector<int32_t>(576, 0));
    EXPECT_EQ(overlap, std::vector<int32_t>(576, 3));
    // Pure short blocks have no alias reduction, so the input lines stay as they were.
    EXPECT_EQ(x, std::vector<int32_t>(576, 5));
}

TEST(Mp3MdctInverse, RefusesArgumentsOutOfRange) {
    std::vector<int32_t> x(576), out(576, 7), overlap(576);
    int previous = 0;
    const struct {
        int bound, blockType, mixed, previous;
    } cases[] = {{577, 0, 0, 0}, {-1, 0, 0, 0}, {0, 4, 0, 0}, {0, -1, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 33}};
    for (const auto& c : cases) {
        previous = c.previous;
        EXPECT_EQ(kolsMDCTInv_MP3_32s(x.data(), out.data(), overlap.data(), c.bound, &previous, c.blockType, c.mixed),
                  StatusBadArgument);
    }
    EXPECT_EQ(out, std::vector<int32_t>(576, 7));
    EXPECT_EQ(kolsMDCTInv_MP3_32s(x.data(), out.data(), overlap.data(), 0, nullptr, 0, 0), StatusNullPointer);
}

TEST(Mp3MdctInverse, OneSubbandAloneMatchesItsDefinition) {
    Random random(2);
    for (int blockType = 0; blockType < 4; ++blockType) {
        std::vector<int32_t> x(18);
        for (int32_t& v : x) v = random.between(-(1 << 22), 1 << 22);
        const ExactBuffer<int32_t> y(36);
        ASSERT_EQ(kolsMDCTInvWindow_MP3_32s(x.data(), y.data(), blockType), StatusOk);
        const auto expected = imdctByDefinition(x.data(), blockType, blockType == 2);
        // Half a unit is the error of rounding the exact result once; the small extra covers the
        // double arithmetic of the model.
        EXPECT_LE(maxError(y.values(), expected), 0.5 + 1e-6) << blockType;
    }
    int32_t x[18] = {}, y[36];
    EXPECT_EQ(kolsMDCTInvWindow_MP3_32s(x, y, 4), StatusBadArgument);
    EXPECT_EQ(kolsMDCTInvWindow_MP3_32s(x, y, -1), StatusBadArgument);
    EXPECT_EQ(kolsMDCTInvWindow_MP3_32s(nullptr, y, 0), StatusNullPointer);
    EXPECT_EQ(kolsMDCTInvWindow_MP3_32s(x, nullptr, 0), StatusNullPointer);
}

}  // namespace
}  // namespace kolac::test
