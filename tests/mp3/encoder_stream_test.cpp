/*
 * Runs the later stages of the MP3 encoder on small hand-made frames and compares the results with
 * values worked out by hand or by a second, wider calculation. It covers Huffman coding of
 * quantized lines, joint stereo, the bit reservoir with its per-pair targets, and the quantizer
 * that ties them together. Data for a frame is laid out by pair, a granule and a channel, in the
 * order 2 * granule + channel for stereo, with 576 lines and 40 scale factors to a pair. The
 * reservoir tests rely on an order of calls: plan the frame, then fetch targets and account the
 * bits used pair by pair, then close the frame. Several cases feed refused input and check that
 * the caller's state stays as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "kolac/mp3.h"
#include "mp3/codes.h"
#include "mp3/encoder_headers.h"
#include "mp3/psycho/fixed_math.h"
#include "mp3/quantize/quantize_loop.h"
#include "support/bit_string.h"
#include "support/signals.h"

namespace kolac::test {
namespace {

using namespace kolac::mp3;

// The defaults give plain stereo at bit rate index 9, which is 128 kbit/s. In the calls below
// modeExt 1 turns on intensity stereo, 2 mid/side and 3 both, while mode 3 is mono.
FrameHeader_MP3 mpeg1(int mode = 1, int modeExt = 0, int bitRate = 9) { return mpeg1Header(mode, modeExt, bitRate); }

// The bits that the Huffman encoder writes from `offset` on, as a string of 0 and 1.
std::string encoded(const std::vector<int32_t>& values, const SideInfo_MP3& si, int count1Len, int hufSize,
                    int offset = 0, Status expected = StatusOk) {
    std::vector<int32_t> ix = values;
    ix.resize(576);
    const FrameHeader_MP3 h = mpeg1();
    // The 0xAA fill is neither all zeros nor all ones, so stuffing or zero codes that were counted
    // but not written would show up in the string.
    std::vector<uint8_t> bytes(2048, 0xAA);
    uint8_t* p = bytes.data();
    int bitOffset = offset;
    EXPECT_EQ(kolsHuffmanEncode_MP3_32s1u(ix.data(), &p, &bitOffset, &h, &si, count1Len, hufSize), expected);
    std::string bits;
    // The end position comes from the pointer and bit offset that the encoder moved. A call that
    // refuses its input and leaves both alone therefore yields an empty string, which the refusal
    // test depends on.
    for (ptrdiff_t i = offset; i < 8 * (p - bytes.data()) + bitOffset; ++i)
        bits += (bytes[i / 8] >> (7 - i % 8)) & 1 ? '1' : '0';
    return bits;
}

// The same table goes into all three regions, so the expected bits don't depend on where the
// region boundaries fall.
SideInfo_MP3 bigValues(int pairs, int table) {
    SideInfo_MP3 si{};
    si.big_values = pairs;
    si.table_select[0] = si.table_select[1] = si.table_select[2] = table;
    return si;
}

SideInfo_MP3 regionCounts(int region0, int region1) {
    SideInfo_MP3 si = bigValues(10, 1);
    si.region0_count = region0;
    si.region1_count = region1;
    return si;
}

// Expected strings are built as code, then for x its escape bits and sign, then the same for y. A
// sign bit is 1 for a negative value and is left out for zero. With table 1 the pair (1, -1) is
// the code 000 followed by the signs 0 and 1, which gives 00001.
TEST(HuffmanEncode, TheWorkedExamplesComeOut) {
    EXPECT_EQ(encoded({}, SideInfo_MP3{}, 0, 20), std::string(20, '1'));
    EXPECT_EQ(encoded({}, SideInfo_MP3{}, 0, 12, 5), std::string(12, '1'));
    EXPECT_EQ(encoded({1, -1}, bigValues(1, 1), 0, 0), "00001");
    EXPECT_EQ(encoded({1, -1}, bigValues(1, 1), 0, INT32_MIN), "00001");  // a shortfall gives no stuffing
    // Table 16 codes (15, 0) in 9 bits, table 24 (15, 15) in 8: both from the standard's list.
    const auto code = [](int table, int x, int y) {
        const HuffmanCode c = HuffmanEncodeTable_MP3[table].codes[16 * x + y];
        std::string s;
        for (int i = c.length - 1; i >= 0; --i) s += (c.code >> i) & 1 ? '1' : '0';
        return s;
    };
    // Table 16 has one escape bit and table 24 has four. So -16 is 15 plus an escape of 1 and then
    // sign 1, 20 is 15 plus 0101, and a value of exactly 15 still carries its escape field, 0000.
    EXPECT_EQ(encoded({-16, 0}, bigValues(1, 16), 0, 0), code(16, 15, 0) + "1" + "1");
    EXPECT_EQ(encoded({20, 15}, bigValues(1, 24), 0, 0), code(24, 15, 15) + "0101" + "0" + "0000" + "0");
    // Count1 quadruples with table B: the code is 15 - index in four bits, then the signs.
    SideInfo_MP3 quads{};
    quads.count1table_select = 1;
    // The magnitudes 1, 0, 1, 0 read as binary give index 10, and 15 - 10 = 5 is written as 0101.
    // Only the two nonzero values add signs, 0 and 1.
    EXPECT_EQ(encoded({1, 0, -1, 0}, quads, 4, 0),
              "0101"
              "01");
}

// Writing starts five bits into a byte that already holds 10101. Three of the twelve ones complete
// it to 0xAF, eight fill the next byte and one opens the third, so the position ends at byte 2,
// bit 1. The five bits already there must survive.
TEST(HuffmanEncode, StuffingFromWithinAByte) {
    const FrameHeader_MP3 h = mpeg1();
    const SideInfo_MP3 si{};
    std::vector<int32_t> ix(576);
    uint8_t bytes[4] = {0xA8, 0, 0, 0};
    uint8_t* p = bytes;
    int offset = 5;
    ASSERT_EQ(kolsHuffmanEncode_MP3_32s1u(ix.data(), &p, &offset, &h, &si, 0, 12), StatusOk);
    EXPECT_EQ(bytes[0], 0xAF);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(bytes[2], 0x80);
    EXPECT_EQ(p, bytes + 2);
    EXPECT_EQ(offset, 1);
}

// Covers the limits of the input: a magnitude may reach 15 plus the largest escape, so table 23
// with its 13 bits takes 15 + 8191 = 8206, and big values and count1 lines together may not pass
// 576. The wrapping cases matter because a doubled INT32_MIN + 100 becomes 200 in 32 bits and
// would pass a plain upper limit.
TEST(HuffmanEncode, RefusesWhatItCannotCodeBeforeWriting) {
    const struct {
        std::vector<int32_t> values;
        SideInfo_MP3 si;
        int count1Len;
        Status status;
    } cases[] = {
        {{2, 0}, bigValues(1, 1), 0, StatusCodedDataOutOfRange},        // beyond table 1's xlen
        {{15 + 2, 0}, bigValues(1, 16), 0, StatusCodedDataOutOfRange},  // beyond one escape bit
        {{15 + 8191, 0}, bigValues(1, 23), 0, StatusOk},                // the widest escape
        {{1, 1}, bigValues(1, 0), 0, StatusCodedDataOutOfRange},        // table 0 codes only zeros
        {{0, 0, 2, 0}, SideInfo_MP3{}, 4, StatusCodedDataOutOfRange},   // a count1 value of 2
        {{}, bigValues(200, 1), 4 * 45, StatusBadArgument},             // 580 values
        {{}, bigValues(289, 1), 0, StatusMp3BadSideInfo},
        // Numbers whose doubling, rounding or sum wraps in 32 bits.
        {{}, bigValues(INT32_MIN + 100, 1), 0, StatusMp3BadSideInfo},
        {{}, SideInfo_MP3{}, INT32_MAX - 2, StatusBadArgument},
        {{}, regionCounts(INT32_MAX, 1), 0, StatusMp3BadSideInfo},
        {{}, regionCounts(1, INT32_MAX), 0, StatusMp3BadSideInfo},
    };
    for (const auto& [values, si, count1Len, status] : cases) {
        const std::string bits = encoded(values, si, count1Len, 0, 0, status);
        if (status != StatusOk) {
            EXPECT_EQ(bits, "") << status;
        }
    }
    // Both region counts are 0, so region 0 is just the first band. The bad table belongs to
    // region 1, which shows that tables are checked region by region and that earlier regions may
    // already be in the stream when the call fails.
    SideInfo_MP3 badTable = bigValues(100, 1);
    badTable.table_select[1] = 32;
    // Region 0 (lines 0..3, two pairs of five bits) is written before the bad table of region 1 stops the call.
    EXPECT_EQ(encoded(std::vector<int32_t>(200, 1), badTable, 0, 0, 0, StatusMp3BadSideInfo), "0000000000");
}

// Only the first element of bound is used with long blocks. Mono has no second channel to share
// with, so its bound becomes 22, past the last band. Scale factors start at -1 so that the bands
// left untouched below the bound can be told from those given a position.
TEST(JointStereo, MidSideIntensityAndTheBounds) {
    const SideInfo_MP3 longBlocks[2] = {};
    std::vector<int32_t> l(576), r(576);
    std::vector<int8_t> sf(40, -1);
    int32_t bound[3] = {5, 5, 5};
    FrameHeader_MP3 mono = mpeg1(3);
    EXPECT_EQ(kolsJointStereoEncode_MP3_32s_I(l.data(), r.data(), sf.data(), &mono, longBlocks, bound), StatusOk);
    EXPECT_EQ(bound[0], 22);

    // M/S below the bound, positions and folding above it.
    const FrameHeader_MP3 both = mpeg1(1, 3);
    for (int i = 0; i < 576; ++i) {
        l[i] = 1000 + i;
        r[i] = i < 196 ? 200 : -3 * (i % 2);
    }
    // The two samples have opposite signs on purpose: a plain sum would be -2, but folding adds
    // the magnitudes 5 and 3 and keeps the minus sign, giving -8.
    l[500] = -5, r[500] = 3;
    bound[0] = 17;
    auto left = l, right = r;
    ASSERT_EQ(kolsJointStereoEncode_MP3_32s_I(left.data(), right.data(), sf.data(), &both, longBlocks, bound),
              StatusOk);
    const int end = SfbTableLong_MP3[3][17];
    for (int i = 0; i < end; ++i) {
        EXPECT_NEAR(left[i], (l[i] + r[i]) / std::sqrt(2.0), 1) << i;
        EXPECT_NEAR(right[i], (l[i] - r[i]) / std::sqrt(2.0), 1) << i;
    }
    EXPECT_EQ(left[500], -8);
    EXPECT_EQ(right[500], 0);
    EXPECT_EQ(std::vector<int8_t>(sf.begin(), sf.begin() + 17), std::vector<int8_t>(17, -1));
    for (int b = 17; b < 22; ++b) EXPECT_EQ(sf[b], 6) << b;  // E_L / E_R far above 1890566 / 2^15

    // Positions by energy ratio: 0 for a silent left channel, 6 for a silent right one.
    const struct {
        int32_t l, r;
        int position;
    } ratios[] = {{0, 5, 0}, {5, 0, 6}, {0, 0, 6}, {1 << 10, 1, 6}, {1, 1 << 15, 0}, {100, 100, 3}, {100, 173, 2}};
    // A position p stands for an amplitude ratio left to right of tan(p * pi / 12). Equal channels
    // give 1, hence position 3, and 100 against 173 gives about 0.578, close to tan(pi / 6), hence
    // 2. When both channels are silent the ratio is undefined and 6 is expected. A bound of 0 puts
    // the whole spectrum into intensity coding.
    for (const auto& [lv, rv, position] : ratios) {
        std::vector<int32_t> a(576, lv), b(576, rv);
        int32_t none[3] = {0, 0, 0};
        ASSERT_EQ(kolsJointStereoEncode_MP3_32s_I(a.data(), b.data(), sf.data(), &both, longBlocks, none), StatusOk);
        EXPECT_EQ(sf[0], position) << lv << " against " << rv << ": " << int(sf[0]);
    }
}

// With both joint modes off the call succeeds despite differing block types and a negative bound,
// as neither is needed then. Once a mode is on, the two channels must share a block type, and the
// bound must lie in 0..22 for intensity. The spectra are compared at the end because the call
// works in place and a refusal must not leave them half converted.
TEST(JointStereo, RefusesWhatItCannotCode) {
    std::vector<int32_t> l(576, 9), r(576, 9);
    std::vector<int8_t> sf(40);
    SideInfo_MP3 mixedTypes[2] = {};
    mixedTypes[1].block_type = 2;
    int32_t bound[3] = {-7, -7, -7};
    const FrameHeader_MP3 off = mpeg1(1, 0), ms = mpeg1(1, 2), is = mpeg1(1, 1);
    EXPECT_EQ(kolsJointStereoEncode_MP3_32s_I(l.data(), r.data(), sf.data(), &off, mixedTypes, bound), StatusOk);
    EXPECT_EQ(kolsJointStereoEncode_MP3_32s_I(l.data(), r.data(), sf.data(), &ms, mixedTypes, bound),
              StatusMp3BadSideInfo);
    const SideInfo_MP3 same[2] = {};
    bound[0] = -1;
    EXPECT_EQ(kolsJointStereoEncode_MP3_32s_I(l.data(), r.data(), sf.data(), &is, same, bound), StatusBadArgument);
    bound[0] = 23;
    EXPECT_EQ(kolsJointStereoEncode_MP3_32s_I(l.data(), r.data(), sf.data(), &is, same, bound), StatusBadArgument);
    FrameHeader_MP3 badRate = ms;
    badRate.samplingFreq = 3;
    EXPECT_EQ(kolsJointStereoEncode_MP3_32s_I(l.data(), r.data(), sf.data(), &badRate, same, bound),
              StatusMp3BadFrameHeader);
    EXPECT_EQ(l, std::vector<int32_t>(576, 9));
    EXPECT_EQ(kolsJointStereoEncode_MP3_32s_I(l.data(), nullptr, sf.data(), &ms, same, bound), StatusNullPointer);
}

// The capacity is at most 4088 bits, 511 whole bytes, and drops to 0 where the frame itself is
// large: 320 kbit/s at 48 kHz already takes 960 bytes. Frame sizes are rounded down, so 144 *
// 128000 / 44100 = 417.96 gives 417.
TEST(BitReservoir, CapacityAndTheEndOfAFrame) {
    const struct {
        int samplingFreq, bitRate, maxBits;
    } capacities[] = {{0, 9, 4088}, {1, 14, 0}, {0, 0, 4088}, {2, 14, 0}, {2, 1, 4088}};
    for (const auto& [samplingFreq, bitRate, maxBits] : capacities) {
        FrameHeader_MP3 h = mpeg1();
        h.samplingFreq = samplingFreq;
        h.bitRate = bitRate;
        // Both fields start at -1 so that a field the call forgot to set would be noticed.
        BitReservoir_MP3 res{-1, -1};
        ASSERT_EQ(kolsBitReservoirInit_MP3(&res, &h), StatusOk);
        EXPECT_EQ(res.maxBits, maxBits) << samplingFreq << ", " << bitRate;
        EXPECT_EQ(res.bitsHeld, 0);
    }
    EXPECT_EQ(frameBytes(0, 9), 417);
    EXPECT_EQ(frameBytes(2, 14), 1440);
    FrameHeader_MP3 bad = mpeg1();
    BitReservoir_MP3 untouched{7, 7};
    bad.id = 0;
    EXPECT_EQ(kolsBitReservoirInit_MP3(&untouched, &bad), StatusMp3BadFrameHeader);
    bad = mpeg1(1, 0, 15);
    EXPECT_EQ(kolsBitReservoirInit_MP3(&untouched, &bad), StatusMp3BadFrameHeader);
    EXPECT_EQ(untouched.bitsHeld, 7);

    // total = 4093 and 4085 bits against a capacity of 4088.
    for (const auto& [held, bitsHeld, stuffing] : {std::tuple{1045, 4088, 5}, {1037, 4080, 5}}) {
        FrameBitPlan_MP3 plan{};
        plan.granules = 2;
        plan.channels = 2;
        plan.projected = 0;
        BitReservoir_MP3 res{held, 4088};
        SideInfo_MP3 si[4] = {};
        si[0].part2_3_length = 4093;
        int32_t hufSize[4] = {};
        CloseFrameBits_MP3(plan, &res, 3048, si, hufSize);
        EXPECT_EQ(res.bitsHeld, bitsHeld);
        EXPECT_EQ(si[0].part2_3_length + si[1].part2_3_length, 4093 + stuffing);
        EXPECT_EQ(hufSize[0] + hufSize[1], stuffing);
        EXPECT_EQ(si[1].part2_3_length, stuffing - 2);  // the first record takes only up to 4095
    }
}

// The bit allocation of a frame as its formulas read, every sum, difference and product exact in 64 bits: the
// demands from the entropies, their scaling to meanBits, the two targets of each pair in turn, and the reservoir
// and stuffing at the end. Only what goes back into a 32-bit field is limited to it.
struct AllocatedBits {
    // One entry per pair, in coding order. budget is the upper target before the scale factor
    // allowance is taken off and before the 4095 limit.
    std::vector<int32_t> lowTarget, maxHuffmanBits, budget;
    int32_t bitsHeld;
    std::vector<int32_t> part2_3_length, hufSize;
};

AllocatedBits allocationByDefinition(const std::vector<int32_t>& pe, const std::vector<int>& blockType, int shortNext,
                                     int meanBits, BitReservoir_MP3 res, const std::vector<int32_t>& used) {
    // Rows count the short pairs of this frame and columns the channels whose next block is short.
    // More short blocks now release more of the reservoir, more of them next hold it back. The
    // share is in 65536ths and is doubled where it is used: 13107 with 1000 bits held releases (2
    // * 1000 * 13107) >> 16 = 399.
    constexpr int16_t Share[5][3] = {
        {13107, 6554, 3277}, {26214, 13107, 9830}, {29491, 22938, 13107}, {29491, 26214, 19661}, {31130, 26214, 22938}};
    const int pairs = static_cast<int>(pe.size());
    std::vector<int64_t> demand(pairs);
    int shortThis = 0;
    for (int i = 0; i < pairs; ++i) {
        if (blockType[i] == 2) {
            int32_t s = 0;
            // The entropy is reinterpreted as unsigned, so a negative one counts as a huge value
            // and ends at the cap of 1800. In the long-block branch a negative entropy can give a
            // negative demand instead.
            Sqrt_MP3_64u(0, static_cast<uint32_t>(pe[i]), &s);
            demand[i] = std::min((38 * s) >> 5, 1800);
            ++shortThis;
        } else {
            // The low 32 bits of the shifted product.
            demand[i] =
                std::min<int64_t>(static_cast<int32_t>(static_cast<uint32_t>((int64_t{pe[i]} * 203161) >> 16)), 1500);
        }
    }
    int64_t sum = 0;
    for (const int64_t d : demand) sum += d;
    // Scaling uses a factor with 15 fraction bits: two demands of 1500 against 1500 mean bits get
    // f = 16384 and become 750 each. The sum is taken again afterwards because the products round
    // down. As meanBits is not negative here, sum is positive in this branch and the division is
    // defined.
    if (sum > meanBits) {
        const int64_t f = (int64_t{meanBits} << 15) / sum;
        sum = 0;
        for (int64_t& d : demand) sum += d = (d * f) >> 15;
    }
    const int64_t share = Share[shortThis][shortNext];
    // Starts as the planned total and is corrected after each pair by the difference between bits
    // used and bits asked for, so later pairs see what earlier ones saved or overspent.
    int64_t projected = sum;
    AllocatedBits out;
    for (int i = 0; i < pairs; ++i) {
        // The allowance for scale factors is the largest they can take: 11 * 4 + 10 * 3 = 74 bits
        // for a long block and 18 * 4 + 18 * 3 = 126 for a short one.
        const int64_t d = demand[i], remaining = pairs - i, part2Max = blockType[i] == 2 ? 126 : 74;
        const int64_t surplus = meanBits - projected;
        // 62259 / 65536 is 0.95, so at a capacity of 4088 the level subtracted is 3883. The lower
        // target rises above the demand only when the held bits and the surplus together pass that
        // level.
        int64_t t = d + surplus + res.bitsHeld - ((int64_t{res.maxBits} * 62259) >> 16);
        // The first pairs of a four-pair frame take half, the last but one three quarters and the
        // last one the whole. The rounding differs for negative t: the shift goes down, so -3
        // gives -2, while the division goes toward zero, so -9 / 4 gives -2 as well. Swapping one
        // form for the other would break the exact comparison.
        if (remaining > 2) t >>= 1;
        if (remaining == 2) t = 3 * t / 4;
        const int64_t keep = (2 * int64_t{res.bitsHeld} * share) >> 16;
        const int64_t high = std::max(t, d + (surplus + keep) / remaining);
        out.lowTarget.push_back(saturate<int32_t>(std::min(t - part2Max, 4095 - part2Max)));
        out.maxHuffmanBits.push_back(static_cast<int32_t>(std::clamp<int64_t>(high - part2Max, 0, 4095 - part2Max)));
        out.budget.push_back(saturate<int32_t>(high));
        projected += used[i] - d;
    }
    const int64_t total = meanBits - projected + res.bitsHeld;
    const int64_t excess = std::max<int64_t>(0, total - res.maxBits), kept = total - excess;
    // Rounding down to whole bytes also works for a negative level in two's complement. The bits
    // cut off are the kept & 7 added to the stuffing below.
    out.bitsHeld = saturate<int32_t>(kept) & ~7;
    int64_t stuffing = excess + (kept & 7);
    // Pairs are filled in order, each up to 4095, the largest value of the 12-bit length field.
    // Stuffing that finds no room in any pair is dropped.
    for (int i = 0; i < pairs; ++i) {
        const int64_t add = std::min<int64_t>(4095 - used[i], stuffing);
        out.part2_3_length.push_back(static_cast<int32_t>(used[i] + add));
        out.hufSize.push_back(static_cast<int32_t>(add));
        stuffing -= add;
    }
    return out;
}

// Entropies of any sign and size, budgets to 65535, reservoirs that no frame left: no sum may wrap.
TEST(BitReservoir, AllocatesAsItsFormulasReadForAnyInput) {
    // Trials alternate between plausible and extreme input, and the divisions of trial step
    // through the four frame shapes. Expectations are computed before anything runs, since closing
    // the frame overwrites the reservoir they start from.
    Random random(17);
    const auto anyOf = [&](std::initializer_list<int32_t> values) {
        return *(values.begin() + random.between(0, static_cast<int>(values.size()) - 1));
    };
    for (int trial = 0; trial < 4000; ++trial) {
        const bool extreme = trial % 2 == 1;
        const int granules = 1 + trial / 2 % 2, channels = 1 + trial / 4 % 2, pairs = granules * channels;
        const auto entropy = [&] {
            return extreme ? anyOf({INT32_MIN, INT32_MIN + 1, -1, 0, 1, INT32_MAX - 1, INT32_MAX,
                                    random.between(INT32_MIN, INT32_MAX), random.between(-100000, 100000)})
                           : random.between(-2000, 60000);
        };
        const auto reservoirField = [&](int low, int high) {
            return extreme ? anyOf({INT32_MIN, INT32_MIN + 7, INT32_MAX - 7, INT32_MAX, random.between(low, high)})
                           : random.between(low, high);
        };
        std::vector<int32_t> pe(pairs), used(pairs);
        std::vector<int> blockType(pairs);
        SideInfo_MP3 si[4] = {};
        PsychoacousticOutput_MP3 psy[4] = {};
        auto state = std::make_unique<PsychoacousticState_MP3>();
        for (int i = 0; i < pairs; ++i) {
            pe[i] = psy[i].pe = entropy();
            blockType[i] = si[i].block_type = random.between(0, 1) * 2;
            used[i] = random.between(0, 4095);
        }
        int shortNext = 0;
        for (int c = 0; c < channels; ++c) {
            // Block types 0 to 3 are drawn, but only type 2 is short and counts towards the column
            // of the share table.
            state->block[c].nextBlockType = random.between(0, 3);
            shortNext += state->block[c].nextBlockType == 2 ? 1 : 0;
        }
        const int meanBits = extreme ? anyOf({0, 1, 65534, 65535, random.between(0, 65535)}) : random.between(0, 8000);
        BitReservoir_MP3 res{reservoirField(-30000, 4088), reservoirField(0, 4088)};
        const AllocatedBits expected = allocationByDefinition(pe, blockType, shortNext, meanBits, res, used);

        FrameBitPlan_MP3 plan{};
        PlanFrameBits_MP3(&plan, si, psy, state.get(), meanBits, granules, channels);
        int32_t hufSize[4] = {};
        // Targets must be fetched before the same pair is accounted, and pairs must go in order,
        // because accounting changes the plan from which the next targets are computed.
        for (int i = 0; i < pairs; ++i) {
            const PairTargets targets = PairBitTargets_MP3(plan, res, meanBits, i, blockType[i] == 2 ? 126 : 74);
            ASSERT_EQ(targets.lowTarget, expected.lowTarget[i]) << trial << ", pair " << i;
            ASSERT_EQ(targets.maxHuffmanBits, expected.maxHuffmanBits[i]) << trial << ", pair " << i;
            ASSERT_EQ(targets.budget, expected.budget[i]) << trial << ", pair " << i;
            si[i].part2_3_length = used[i];
            AccountPairBits_MP3(&plan, i, used[i]);
        }
        CloseFrameBits_MP3(plan, &res, meanBits, si, hufSize);
        ASSERT_EQ(res.bitsHeld, expected.bitsHeld) << trial;
        for (int i = 0; i < pairs; ++i) {
            ASSERT_EQ(si[i].part2_3_length, expected.part2_3_length[i]) << trial << ", pair " << i;
            ASSERT_EQ(hufSize[i], expected.hufSize[i]) << trial << ", pair " << i;
        }
    }
}

// A complete two-granule frame with enough room for stereo. Tests change single fields and then
// call run, which quantizes xr in place, so afterwards the same array holds the coded values.
struct QuantizeFixture {
    explicit QuantizeFixture(FrameHeader_MP3 h) : header(h) {
        kolsBitReservoirInit_MP3(&res, &header);
        for (auto& out : psy) {
            std::fill(std::begin(out.ratio), std::end(out.ratio), 1 << 24);
            out.pe = 700;
        }
    }

    // The default budget is the main data of a stereo frame at 128 kbit/s and 44.1 kHz: 417 bytes
    // less 4 of header and 32 of side information, times 8, is 3048 bits.
    Status run(int meanBits = 3048) {
        return kolsQuantize_MP3_32s_I(xr.data(), sf.data(), scfsi, count1, hufSize, &header, si, psy, state.get(), &res,
                                      meanBits, bound, work.data());
    }

    FrameHeader_MP3 header;
    std::vector<int32_t> xr = std::vector<int32_t>(4 * 576);
    std::vector<int8_t> sf = std::vector<int8_t>(160);
    int32_t scfsi[8] = {};
    int32_t count1[4] = {}, hufSize[4] = {};
    SideInfo_MP3 si[4] = {};
    PsychoacousticOutput_MP3 psy[4] = {};
    std::unique_ptr<PsychoacousticState_MP3> state = std::make_unique<PsychoacousticState_MP3>();
    BitReservoir_MP3 res{};
    // Three bounds per granule, so granule 1 starts at index 3. The value 22 lies past the last
    // long band and leaves no band to intensity coding.
    int32_t bound[6] = {22, 0, 0, 22, 0, 0};
    std::vector<int32_t> work = std::vector<int32_t>(1152);
};

// The unused 3048 bits are whole bytes and below the capacity of 4088, so they are all carried
// over. The call also writes to its psychoacoustic input: a ratio of 0 comes back as INT32_MAX.
TEST(Quantize, SilenceGoesToTheReservoir) {
    QuantizeFixture q(mpeg1());
    q.psy[0].ratio[3] = 0;
    ASSERT_EQ(q.run(), StatusOk);
    for (int pair = 0; pair < 4; ++pair) {
        EXPECT_EQ(q.si[pair].global_gain, 210);
        EXPECT_EQ(q.si[pair].big_values, 0);
        EXPECT_EQ(q.count1[pair], 0);
        EXPECT_EQ(q.hufSize[pair], q.si[pair].part2_3_length);  // all of it stuffing, if any
    }
    EXPECT_EQ(q.res.bitsHeld, 3048);
    EXPECT_EQ(q.psy[0].ratio[3], INT32_MAX);
}

TEST(Quantize, CodesWithinTheDeclaredLengths) {
    QuantizeFixture q(mpeg1());
    Random random(4);
    for (int32_t& x : q.xr) x = random.between(-(1 << 24), 1 << 24) >> random.between(0, 12);
    ASSERT_EQ(q.run(), StatusOk);
    for (int pair = 0; pair < 4; ++pair) {
        const int32_t* ix = &q.xr[576 * pair];
        EXPECT_LE(*std::max_element(ix, ix + 576), 8191);
        // The declared length includes the stuffing, so it must be larger than hufSize for a pair
        // that really carries scale factors or values.
        EXPECT_GT(q.si[pair].part2_3_length, q.hufSize[pair]);
        EXPECT_LE(q.si[pair].part2_3_length, 4095);
        EXPECT_LE(q.si[pair].global_gain, 255);
    }
    EXPECT_EQ(q.res.bitsHeld % 8, 0);
}

// The right channel of an intensity frame keeps its positions, and carries 7 in the bands below the bound that
// hold no value, so that no decoder takes them for positions.
TEST(Quantize, IntensityPositionsAndTheBandsBelowTheBound) {
    QuantizeFixture q(mpeg1(1, 1, 5));
    q.bound[0] = 8;
    q.bound[3] = 8;
    for (int i = 0; i < 576; ++i) q.xr[i] = 1 << 20;       // left
    for (int i = 0; i < 12; ++i) q.xr[576 + i] = 1 << 22;  // right: bands 0..2 only
    // Scale factors of the right channel start at 40 in granule 0 and at 120 in granule 1. Taking
    // b % 7 keeps the positions in the valid range 0..6, since 7 is the mark for no position.
    for (int b = 8; b < 21; ++b) q.sf[40 + b] = static_cast<int8_t>(b % 7);
    ASSERT_EQ(q.run(), StatusOk);
    for (int b = 8; b < 21; ++b) EXPECT_EQ(q.sf[40 + b], b % 7) << b;
    for (int b = 3; b < 8; ++b) EXPECT_EQ(q.sf[40 + b], 7) << b;
    // Granule 1's right channel is empty, yet it sends its positions.
    for (int b = 0; b < 8; ++b) EXPECT_EQ(q.sf[120 + b], 7) << b;
    EXPECT_GT(q.si[3].part2_3_length, 0);
}

// At 32 kbit/s with an empty reservoir, right channels that ask for nothing still send their positions: their
// bits are set aside before the left channels take theirs, and the frame keeps to its bits.
TEST(Quantize, TheRightChannelsScaleFactorsComeFirst) {
    QuantizeFixture q(mpeg1(1, 1, 1));
    // A 32 kbit/s frame is 104 bytes, so after the header and side information only 544 bits
    // remain for four pairs.
    const int meanBits = 8 * (104 - 4 - 32);
    Random random(9);
    for (int g = 0; g < 2; ++g) {
        for (int i = 0; i < 576; ++i) q.xr[1152 * g + i] = random.between(-(1 << 22), 1 << 22);
        q.bound[3 * g] = 4;
        for (int b = 4; b < 22; ++b) q.sf[40 * (2 * g + 1) + b] = 3;
        q.psy[2 * g + 1].pe = 0;
    }
    ASSERT_EQ(q.run(meanBits), StatusOk);
    int used = 0;
    for (int g = 0; g < 2; ++g) {
        const SideInfo_MP3& left = q.si[2 * g];
        const SideInfo_MP3& right = q.si[2 * g + 1];
        used += left.part2_3_length + right.part2_3_length;
        EXPECT_GT(left.big_values + q.count1[2 * g], 0) << "granule " << g;
        // Bands 0..3 carry 7 and the rest position 3: a decoder needs 3 bits in the first half, 2 in the second.
        const int slen1 = SlenTable_MP3[0][right.scalefac_compress], slen2 = SlenTable_MP3[1][right.scalefac_compress];
        EXPECT_GE(slen1, 3) << "granule " << g;
        EXPECT_GE(slen2, 2) << "granule " << g;
        // The right channel holds nothing but scale factors: 11 bands of slen1 bits and 10 of
        // slen2. With lengths 3 and 2 that is 53 bits per granule, which have to come out of the
        // 544.
        EXPECT_EQ(right.part2_3_length, 11 * slen1 + 10 * slen2) << "granule " << g;
        for (int b = 0; b < 21; ++b) EXPECT_EQ(q.sf[40 * (2 * g + 1) + b], b < 4 ? 7 : 3) << g << ", " << b;
    }
    // The reservoir starts empty, so there is nothing to borrow and the frame may not use more
    // than its own bits.
    EXPECT_LE(used, meanBits);
    EXPECT_GE(q.res.bitsHeld, 0);
}

// Positions outside 0..6 above the bound make band steps far below 0 there, where the right channel still holds
// lines: no step up to the top one brings them into range, so the pair is coded without values at that step.
TEST(Quantize, OutOfRangeAtEveryStepEndsAtTheTopStep) {
    for (const int position : {20, 100, 127}) {
        QuantizeFixture q(mpeg1(1, 1, 5));
        q.bound[0] = q.bound[3] = 8;
        for (int32_t& x : q.xr) x = 1 << 20;
        for (int b = 8; b < 21; ++b) q.sf[40 + b] = q.sf[120 + b] = static_cast<int8_t>(position);
        ASSERT_EQ(q.run(), StatusOk);
        for (int pair = 0; pair < 4; ++pair) {
            EXPECT_GE(q.si[pair].global_gain, 0) << position << ", pair " << pair;
            EXPECT_LE(q.si[pair].global_gain, 255) << position << ", pair " << pair;
            const int32_t* ix = &q.xr[576 * pair];
            EXPECT_LE(*std::max_element(ix, ix + 576), 8191);
        }
        // These are the right channels of the two granules. 255 is the highest value of the 8-bit
        // global gain, so the search has to stop there and give up the values.
        for (const int pair : {1, 3}) {
            EXPECT_EQ(q.si[pair].global_gain, 255) << position;
            EXPECT_EQ(q.si[pair].big_values, 0) << position;
            EXPECT_EQ(q.count1[pair], 0) << position;
        }
    }
}

// Mono makes granule 1 the second pair, with scale factors from 40. The flags at 0 and 2 reuse
// bands 0..5 and 11..15. The comparison masks granule 0's factors to the bits actually sent,
// because a decoder can only reuse those: with a length of 2, a factor of 5 arrives as 1.
TEST(Quantize, ReusedScaleFactorsAreThoseOfGranule0) {
    QuantizeFixture q(mpeg1(3));
    Random random(6);
    for (int32_t& x : q.xr) x = random.between(-(1 << 22), 1 << 22) >> random.between(0, 10);
    q.scfsi[0] = q.scfsi[2] = 1;
    ASSERT_EQ(q.run(), StatusOk);
    const int slen1 = SlenTable_MP3[0][q.si[0].scalefac_compress], slen2 = SlenTable_MP3[1][q.si[0].scalefac_compress];
    for (int i = 0; i < 6; ++i) EXPECT_EQ(q.sf[40 + i], q.sf[i] & ((1 << slen1) - 1)) << i;
    for (int i = 11; i < 16; ++i) EXPECT_EQ(q.sf[40 + i], q.sf[i] & ((1 << slen2) - 1)) << i;
}

// Mean bits must lie in 0..65535, and a refused budget changes neither the reservoir nor the side
// information. Errors in a later granule are found only when it is reached, so granule 0 may be
// finished by then, but the reservoir keeps its level.
TEST(Quantize, RefusesWhatItCannotCode) {
    QuantizeFixture q(mpeg1());
    for (const int meanBits : {-8, 65536, 715841412, INT32_MAX, INT32_MIN}) {
        EXPECT_EQ(q.run(meanBits), StatusBadArgument) << meanBits;
        EXPECT_EQ(q.res.bitsHeld, 0) << meanBits;
        EXPECT_EQ(q.si[0].global_gain, 0) << meanBits;
    }
    EXPECT_EQ(q.run(65535), StatusOk);
    // The accepted run with 65535 bits has changed the reservoir, so it is emptied again before
    // the next cases.
    q.res.bitsHeld = 0;
    q.header.samplingFreq = 3;
    EXPECT_EQ(q.run(), StatusMp3BadFrameHeader);
    q.header.samplingFreq = 0;
    q.si[2].window_switching_flag = 1;
    q.si[2].block_type = 2;
    q.si[2].mixed_block_flag = 1;
    const BitReservoir_MP3 before = q.res;
    EXPECT_EQ(q.run(), StatusMp3BadSideInfo);
    EXPECT_EQ(q.si[0].global_gain, 210);  // granule 0 is complete
    EXPECT_EQ(q.res.bitsHeld, before.bitsHeld);
    q.si[2] = {};
    q.si[2].block_type = 3;  // a stop block needs window switching
    EXPECT_EQ(q.run(), StatusMp3BadSideInfo);
}

}  // namespace
}  // namespace kolac::test
