#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "kolac/mp3.h"
#include "mp3/codes.h"
#include "mp3/quantize/quantize_loop.h"
#include "support/signals.h"

namespace kolac::test {
namespace {

using namespace kolac::mp3;

int32_t quantizeOne(int32_t x, int bandStep) {
    int32_t ix = -1;
    EXPECT_EQ(QuantizeLines_MP3_32s(&x, &ix, 1, bandStep), StatusOk);
    return ix;
}

TEST(LineQuantizer, TheWorkedExamplesComeOut) {
    const struct {
        int32_t x;
        int bandStep;
        int32_t ix;
    } quantized[] = {
        {738, -104, 141},
        {739, -104, 142},
        {1024, -104, 181},
        {165108, -104, 8183},
        {165109, -104, 8192},
        {1, -100, 1},
        {2, -100, 1},
        {1 << 26, 0, 1},
        {(1 << 25) - 1, 0, 0},
        {1 << 27, 0, 2},
        // Band steps above 0 follow the same formula, up to the first that leaves nothing below 2^28.
        {(1 << 28) - 1, 1, 2},
        {(1 << 28) - 1, 11, 1},
        {(1 << 28) - 1, 12, 0},
        {(1 << 28) - 1, 40, 0},
        {12345, 400, 0},
    };
    for (const auto& [x, bandStep, ix] : quantized) EXPECT_EQ(quantizeOne(x, bandStep), ix) << x << " at " << bandStep;
    for (const auto& [a, q, value] : {std::tuple{1, 104, 1}, {100, 104, 464}, {8191, 104, 165113}, {0, 104, 0}}) {
        EXPECT_EQ(dequantize(a, q), value) << a;
    }
    // Negative exponents saturate instead of shifting out of range.
    EXPECT_EQ(dequantize(8191, -100), INT32_MAX);
    EXPECT_EQ(dequantize(2, -20), INT32_MAX);
}

// At band step -100 the step is (x + 1) / 2, so a ramp of x = 2 y meets every step below 256 once, after a run of
// zeros and ones: each takes floor(y^(3/4) + 0.4054).
TEST(LineQuantizer, SmallStepsTakeTheirPowers) {
    std::vector<int32_t> xr = {0, 2, 2, 0, 1, 0, 2};
    for (int32_t y = 0; y < 256; ++y) xr.push_back(2 * y);
    std::vector<int32_t> ix(xr.size(), -1);
    ASSERT_EQ(QuantizeLines_MP3_32s(xr.data(), ix.data(), static_cast<int>(xr.size()), -100), StatusOk);
    for (size_t i = 0; i < xr.size(); ++i) {
        const double y = (xr[i] + 1) / 2;
        EXPECT_EQ(ix[i], std::floor(std::pow(y, 0.75) + 0.4054)) << "line " << i;
    }
}

TEST(LineQuantizer, FollowsThePowerLaw) {
    Random random(5);
    for (int i = 0; i < 20000; ++i) {
        const int32_t x = random.between(0, (1 << 28) - 1) >> random.between(0, 27);
        const int bandStep = random.between(-103, 0);  // below, the step's quarter is applied before the shift
        const double y = std::ldexp(double(x), -26) * std::exp2(-bandStep / 4.0);
        const int32_t ix = quantizeOne(x, bandStep);
        if (y > 165108.5) {
            EXPECT_EQ(ix, 8192);
            continue;
        }
        const double exact = std::floor(std::pow(std::round(y), 0.75) + 0.4054);
        EXPECT_NEAR(ix, exact, y < 16383 ? 1.01 : y < 65535 ? 3.01 : 10.01) << x << " at " << bandStep << ", y " << y;
        if (ix > 0 && ix <= 8191) {
            const int q = -bandStep;
            EXPECT_NEAR(dequantize(ix, q), std::pow(ix, 4.0 / 3) * std::exp2(26 - q / 4.0),
                        1e-3 * std::pow(ix, 4.0 / 3) * std::exp2(26 - q / 4.0) + 1.01)
                << ix << " at " << q;
        }
    }
}

// The reconstruction as its tables and polynomial define it, with every product in 64 bits and the polynomial's
// terms never wrapped; the tables come from long-double powers.
int32_t definedReconstruction(int32_t a, int q) {
    const auto hi32 = [](int64_t product) { return product >> 32; };
    // r / 2^d, and r 2^-d saturated for d < 0.
    const auto scaled = [](int64_t r, int d) -> int32_t {
        if (d >= 0) return static_cast<int32_t>(r >> std::min(d, 31));
        if (r == 0) return 0;
        return -d >= 31 || r > (INT32_MAX >> -d) ? INT32_MAX : static_cast<int32_t>(r << -d);
    };
    const int fr = q & 3, e = q >> 2;
    const auto power = [&](int exponent) {
        return std::pow(static_cast<long double>(a), 4.0L / 3) * std::exp2l(exponent);
    };
    if (a == 0) return 0;
    if (a < 4) return scaled(std::llround(power(28) * std::exp2l(-fr / 4.0L)), e + 2);
    if (a < 16) return scaled(std::llround(power(25) * std::exp2l(-fr / 4.0L)), e == 0 ? -1 : e - 1);
    int64_t v = 0;
    int sh = 0;
    if (a <= 128) {
        v = std::llround(power(a < 64 ? 23 : 21));
        sh = a < 64 ? 4 : 6;
    } else {
        int n = a < 1024 ? 4 : 0;
        int64_t m = int64_t{a} << (17 + n);
        if (m < (int64_t{1} << 29)) n += 2, m <<= 2;
        if (m < (int64_t{1} << 30)) n += 1, m <<= 1;
        int64_t p = -457633446;
        for (const int64_t c : {1445956062, -2036421417, 1707815404, -991941369, 535739478, 127541088})
            p = hi32(p * m) + c;
        const auto p7 = static_cast<int32_t>(hi32(p * m) - 1613111);
        const int64_t scales[7] = {1704458900, 1352829926, 2147483647, 1704458900, 1352829926, 2147483647, 1704458900};
        const int exponents[7] = {12, 13, 15, 16, 17, 19, 20};
        v = 2 * hi32(int64_t{static_cast<int32_t>(static_cast<uint32_t>(p7) * 16u)} * scales[n]);
        sh = 27 - exponents[n];
    }
    const int64_t fractions[4] = {2147483647, 1805811301, 1518500250, 1276901417};
    return scaled(hi32(fractions[fr] * v), e - sh);
}

// Every value up to the largest that reaches the reconstruction, at every exponent from saturation to
// underflow, in all four quarter steps.
TEST(LineQuantizer, ReconstructsToTheBitOfItsDefinition) {
    for (int q = -240; q <= 320; ++q) {
        for (int32_t a = 0; a <= 8206; ++a)
            ASSERT_EQ(dequantize(a, q), definedReconstruction(a, q)) << a << " at " << q;
    }
}

// Bands are quantized several lines at a time; every line must come out as it does alone, over every band step
// and up to the largest magnitudes, whose eightfold wraps.
TEST(LineQuantizer, ABandGivesWhatItsLinesGiveAlone) {
    Random random(9);
    std::vector<int32_t> xr(23);
    for (int bandStep = -140; bandStep <= 40; ++bandStep) {
        for (int32_t& x : xr) x = random.between(0, INT32_MAX) >> random.between(0, 31);
        xr[0] = INT32_MAX;
        std::vector<int32_t> ix(xr.size(), -1);
        ASSERT_EQ(QuantizeLines_MP3_32s(xr.data(), ix.data(), static_cast<int>(xr.size()), bandStep), StatusOk);
        for (size_t i = 0; i < xr.size(); ++i)
            ASSERT_EQ(ix[i], quantizeOne(xr[i], bandStep)) << xr[i] << " at " << bandStep;
    }
}

// Bits written by the Huffman encoder, an independent count of what the rate loop counts.
int writtenBits(const std::vector<int32_t>& ix, const SideInfo_MP3& si, int count1Lines) {
    FrameHeader_MP3 h{};
    h.id = 1;
    h.layer = 1;
    std::vector<uint8_t> bytes(4096);
    uint8_t* p = bytes.data();
    int offset = 0;
    EXPECT_EQ(kolsHuffmanEncode_MP3_32s1u(ix.data(), &p, &offset, &h, &si, count1Lines, 0), StatusOk);
    return static_cast<int>(8 * (p - bytes.data()) + offset);
}

TEST(RateLoop, CountsWhatTheEncoderWrites) {
    Random random(8);
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<int32_t> ix(576);
        const int top = random.between(0, 576);
        const int peak = trial % 3 == 0 ? 1 : trial % 3 == 1 ? 15 : 3000;
        for (int i = 0; i < top; ++i)
            ix[i] = random.between(0, 3) == 0 ? random.between(0, peak) : random.between(0, 1);
        for (const int blockType : {0, 1, 2}) {
            SideInfo_MP3 si{};
            si.block_type = blockType;
            si.window_switching_flag = blockType != 0;
            QuantLoopContext_MP3 ctx{};
            const int bits = countHuffmanBits(ix.data(), &si, &ctx, SfbTableLong_MP3[3]);
            std::vector<int32_t> signed_ = ix;
            for (int i = 0; i < 576; i += 3) signed_[i] = -signed_[i];
            EXPECT_EQ(bits, writtenBits(signed_, si, ctx.count1Lines))
                << "trial " << trial << ", block type " << blockType;
        }
    }
}

// The region's bits with one table, pair by pair.
int64_t pairBits(const std::vector<int32_t>& ix, int table) {
    const HuffmanEncodeEntry_MP3& entry = HuffmanEncodeTable_MP3[table];
    int64_t bits = 0;
    for (size_t i = 0; i < ix.size(); i += 2) {
        const int x = ix[i], y = ix[i + 1];
        bits += entry.linbits * ((x >= 15) + (y >= 15)) +
                entry.codes[entry.xlen * std::min(x, 15) + std::min(y, 15)].length + (x != 0) + (y != 0);
    }
    return bits;
}

// The choice among the candidates of the largest value: the cheapest, a later small table winning ties and a
// second escape table only when strictly cheaper.
int expectedTable(const std::vector<int32_t>& ix) {
    const int m = *std::max_element(ix.begin(), ix.end());
    if (m == 0) return 0;
    if (m >= 15) {
        int t1 = 16, t2 = 24;
        while (HuffmanEncodeTable_MP3[t1].linmax <= m - 15) ++t1;
        while (HuffmanEncodeTable_MP3[t2].linmax <= m - 15) ++t2;
        return pairBits(ix, t2) < pairBits(ix, t1) ? t2 : t1;
    }
    const std::vector<int> candidates = m == 1   ? std::vector{1}
                                        : m == 2 ? std::vector{2, 3}
                                        : m == 3 ? std::vector{5, 6}
                                        : m <= 5 ? std::vector{7, 8, 9}
                                        : m <= 7 ? std::vector{10, 11, 12}
                                                 : std::vector{13, 15};
    int best = candidates[0];
    for (const int t : candidates) {
        if (pairBits(ix, t) <= pairBits(ix, best)) best = t;
    }
    return best;
}

TEST(RateLoop, SelectsTheCheapestTable) {
    Random random(21);
    for (const int peak : {1, 2, 3, 4, 5, 6, 7, 8, 14, 15, 16, 40, 300, 8191}) {
        for (int trial = 0; trial < 40; ++trial) {
            std::vector<int32_t> ix(2 * random.between(1, 40));
            // Mostly small values, as quantized spectra are, with the peak somewhere.
            for (int32_t& v : ix)
                v = random.between(0, 2) == 0 ? random.between(0, peak) : random.between(0, std::min(peak, 2));
            ix[random.between(0, static_cast<int>(ix.size()) - 1)] = peak;
            EXPECT_EQ(SelectRegionTable_MP3(ix.data(), static_cast<int>(ix.size())), expectedTable(ix))
                << "peak " << peak << ", trial " << trial;
        }
    }
    EXPECT_EQ(SelectRegionTable_MP3(std::vector<int32_t>(8).data(), 8), 0);
}

TEST(RateLoop, PartitionsAsTheStreamNeeds) {
    const auto count = [](std::vector<int32_t> ix, SideInfo_MP3& si, QuantLoopContext_MP3& ctx) {
        ix.resize(576);
        return countHuffmanBits(ix.data(), &si, &ctx, SfbTableLong_MP3[3]);
    };
    SideInfo_MP3 si{};
    QuantLoopContext_MP3 ctx{};
    EXPECT_EQ(count({}, si, ctx), 0);
    EXPECT_EQ(si.big_values, 0);
    EXPECT_EQ(si.count1table_select, 1);
    EXPECT_EQ(ctx.count1Lines, 0);

    // A 2 among ones at line 3: the quadruple holding it stays in the big values.
    count({1, 1, 0, 2, 1, 0, 1, 1}, si, ctx);
    EXPECT_EQ(si.big_values, 2);
    EXPECT_EQ(ctx.count1Lines, 4);
    // Big values ending at line 100 and line 20.
    std::vector<int32_t> ix(100, 5);
    count(ix, si, ctx);
    EXPECT_EQ(si.region0_count, 3);
    EXPECT_EQ(si.region1_count, 4);
    EXPECT_EQ(std::vector(ctx.regionLines, ctx.regionLines + 3), (std::vector{16, 28, 56}));
    ix.assign(20, 5);
    count(ix, si, ctx);
    EXPECT_EQ(std::vector(ctx.regionLines, ctx.regionLines + 3), (std::vector{4, 8, 8}));
    // A region whose largest value is 15 needs an escape table.
    ix.assign(20, 15);
    count(ix, si, ctx);
    EXPECT_TRUE(si.table_select[0] == 16 || si.table_select[0] == 24) << si.table_select[0];
}

// A pair that does not fit at any step is coded without values rather than with more bits than it declares.
// The values left in place are those of each band quantized at its own step, long or short, whatever the scale
// factors, pretab and subblock gains.
TEST(RateLoop, QuantizesEachBandAtItsStep) {
    Random random(14);
    for (const int blockType : {0, 2}) {
        for (int trial = 0; trial < 10; ++trial) {
            std::vector<int32_t> xr(576), ix(576), scratch(576);
            for (int32_t& x : xr) x = random.between(0, 1 << 24) >> random.between(0, 8);
            SideInfo_MP3 si{};
            si.block_type = blockType;
            si.window_switching_flag = blockType == 2 ? 1 : 0;
            si.scalefac_scale = trial % 2;
            si.preflag = blockType == 0 ? trial / 5 : 0;
            for (int32_t& gain : si.subblock_gain) gain = random.between(0, 7);
            std::vector<int8_t> sf(40);
            for (int8_t& f : sf) f = static_cast<int8_t>(random.between(0, 1) * random.between(0, 7));
            QuantLoopContext_MP3 ctx{};
            ctx.sfbMax[0] = blockType == 2 ? 12 : 21;
            ctx.sfbMax[1] = ctx.sfbMax[2] = blockType == 2 ? 12 : 0;
            // Budgets that every pair fits, so that the loop never codes one without values.
            ctx.maxHuffmanBits = random.between(1500, 3000);
            ctx.lowTarget = ctx.maxHuffmanBits - 200;
            const int16_t* table = blockType == 2 ? SfbTableShort_MP3[3] : SfbTableLong_MP3[3];
            QuantizeInnerLoop_MP3(xr.data(), ix.data(), &si, &ctx, sf.data(), ctx.sfbMax, table, scratch.data());
            const int scale = 2 * (si.scalefac_scale + 1);
            std::vector<int32_t> expected(576);
            const auto quantize = [&](int first, int width, int bandStep) {
                QuantizeLines_MP3_32s(xr.data() + first, expected.data() + first, width, bandStep);
            };
            for (int b = 0; b < (blockType == 2 ? 13 : 22); ++b) {
                const int start = table[b], width = table[b + 1] - start;
                if (blockType != 2) {
                    quantize(start, width, ctx.step - scale * (sf[b] + si.preflag * PretabTable_MP3[b]));
                    continue;
                }
                for (int w = 0; w < 3; ++w) {
                    quantize(3 * start + w * width, width, ctx.step - 8 * si.subblock_gain[w] - scale * sf[3 * b + w]);
                }
            }
            EXPECT_EQ(ix, expected) << "block type " << blockType << ", trial " << trial;
        }
    }
}

TEST(RateLoop, NeverLeavesMoreBitsThanItReports) {
    Random random(12);
    for (int trial = 0; trial < 40; ++trial) {
        std::vector<int32_t> xr(576), ix(576), scratch(576);
        for (int32_t& x : xr) x = random.between(0, 1 << 26);
        SideInfo_MP3 si{};
        QuantLoopContext_MP3 ctx{};
        ctx.sfbMax[0] = 21;
        ctx.maxHuffmanBits = random.between(1, 3000);
        ctx.lowTarget = ctx.maxHuffmanBits - 200;
        ctx.step = random.between(-60, 60);
        std::vector<int8_t> sf(40);
        // Scale factors as large as the fields allow push some band steps above 0.
        for (int s = 0; s < 21; ++s) sf[s] = static_cast<int8_t>(trial % 2 == 0 ? 0 : s < 11 ? 15 : 7);
        const int bits = QuantizeInnerLoop_MP3(xr.data(), ix.data(), &si, &ctx, sf.data(), ctx.sfbMax,
                                               SfbTableLong_MP3[3], scratch.data());
        EXPECT_LE(bits, ctx.maxHuffmanBits) << trial;
        EXPECT_LE(ctx.step, 45);
        SideInfo_MP3 again = si;
        QuantLoopContext_MP3 recount = ctx;
        EXPECT_EQ(countHuffmanBits(ix.data(), &again, &recount, SfbTableLong_MP3[3]), bits);
    }
}

}  // namespace
}  // namespace kolac::test
