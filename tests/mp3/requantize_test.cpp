#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "kolac/mp3.h"
#include "mp3/codes.h"
#include "mp3/decode/stereo.h"
#include "support/buffers.h"
#include "support/signals.h"

namespace kolac::test {
namespace {

using mp3::SfbTableLong_MP3;
using mp3::SfbTableShort_MP3;

// One granule of two channels, 44.1 kHz MPEG-1 unless a test says otherwise.
struct Granule {
    FrameHeader_MP3 header{};
    SideInfo_MP3 si[2] = {};
    std::vector<int32_t> xr = std::vector<int32_t>(1152, 0);
    int32_t bounds[2] = {};
    int8_t sf[80] = {};
    std::vector<int32_t> buffer = std::vector<int32_t>(576, 0);

    Granule() {
        header.id = header.layer = 1;
        header.mode = 3;
        si[0].global_gain = si[1].global_gain = 210;
    }
    const int16_t* longBands() const { return SfbTableLong_MP3[3 * header.id + header.samplingFreq]; }
    const int16_t* shortBands() const { return SfbTableShort_MP3[3 * header.id + header.samplingFreq]; }
    void setBounds() {
        for (int c = 0; c < 2; ++c) {
            bounds[c] = 576;
            while (bounds[c] > 0 && xr[576 * c + bounds[c] - 1] == 0) --bounds[c];
        }
    }
    Status run() { return kolsReQuantize_MP3_32s_I(xr.data(), bounds, sf, si, &header, buffer.data()); }
};

// |x|^(4/3) 2^(26 - e/4), which the table-driven result truncates to within a part in 2^14.
double exactLine(int x, int e) { return std::copysign(std::pow(std::abs(x), 4.0 / 3) * std::exp2(26 - e / 4.0), x); }

TEST(Mp3ReQuantize, LongBlocksFollowTheGainsAndSaturate) {
    Random random(3);
    for (int trial = 0; trial < 40; ++trial) {
        Granule g;
        SideInfo_MP3& si = g.si[0];
        si.global_gain = random.between(150, 250);
        si.scalefac_scale = random.between(0, 1);
        si.preflag = random.between(0, 1);
        for (int b = 0; b < 21; ++b) g.sf[b] = static_cast<int8_t>(random.between(0, 15));
        for (int i = 0; i < 576; ++i) g.xr[i] = random.between(-40, 40) * (random.between(0, 9) == 0 ? 200 : 1);
        const std::vector<int32_t> in = g.xr;
        g.setBounds();
        ASSERT_EQ(g.run(), StatusOk);
        for (int b = 0; b < 22; ++b) {
            const int e =
                ((mp3::PretabTable_MP3[b] * si.preflag + g.sf[b]) << (si.scalefac_scale + 1)) + 210 - si.global_gain;
            for (int i = g.longBands()[b]; i < g.longBands()[b + 1]; ++i) {
                const double exact = exactLine(in[i], e);
                const double expected = std::abs(exact) >= 0x1p31 ? std::copysign(INT32_MAX, exact) : exact;
                ASSERT_NEAR(g.xr[i], expected, std::abs(expected) * 0x1p-13 + 1) << "line " << i;
            }
        }
    }
    const struct {
        int value, gain;
        int32_t expected;
    } exact[] = {{1, 210, 1 << 26}, {-8, 210, -(1 << 30)}, {8206, 255, INT32_MAX}, {-8206, 255, -INT32_MAX}};
    for (const auto& [value, gain, expected] : exact) {
        Granule g;
        g.si[0].global_gain = gain;
        g.xr[5] = value;
        g.bounds[0] = 6;
        ASSERT_EQ(g.run(), StatusOk);
        EXPECT_EQ(g.xr[5], expected) << value;
        EXPECT_EQ(g.bounds[0], 6);
    }
}

// The exact line, with -e = 4q + r and r in 0..3: round(2^14 |x|^(4/3)) times floor(2^(30 + r/4)), shifted down
// by 18 - q and saturated. Every gain shifts by 7 or more, and the product stays below 2^63.
int32_t exactBits(int x, int e) {
    const int q = static_cast<int>(std::floor(-e / 4.0));
    const int r = -e - 4 * q, shift = 18 - q;
    const auto power = static_cast<uint64_t>(std::llround(0x1p14L * std::pow(std::abs(x) * 1.0L, 4.0L / 3)));
    const auto step = static_cast<uint64_t>(std::floor(std::exp2(30 + r / 4.0L)));
    const uint64_t m = shift >= 64 ? 0 : power * step >> shift;
    const int32_t magnitude = m > INT32_MAX ? INT32_MAX : static_cast<int32_t>(m);
    return x < 0 ? -magnitude : magnitude;
}

// Every gain, with each band holding magnitudes from either side of where its lines start to saturate.
TEST(Mp3ReQuantize, LinesAreExactToTheBitUpToTheSaturation) {
    for (int gain = 0; gain < 256; ++gain) {
        const int e = 210 - gain;
        int threshold = 0, above = 8207;  // the largest magnitude that does not saturate, and one above it
        while (above - threshold > 1) {
            const int middle = (threshold + above) / 2;
            (exactBits(middle, e) < INT32_MAX ? threshold : above) = middle;
        }
        Granule g;
        g.si[0].global_gain = gain;
        for (int i = 0; i < 576; ++i) {
            const int offset = i % 7 - 3;
            const int magnitude = std::clamp(i % 3 == 0 ? i * 8206 / 575 : threshold + offset, 0, 8206);
            g.xr[i] = i % 2 == 0 ? magnitude : -magnitude;
        }
        const std::vector<int32_t> in = g.xr;
        g.bounds[0] = 576;
        ASSERT_EQ(g.run(), StatusOk);
        for (int i = 0; i < 576; ++i) ASSERT_EQ(g.xr[i], exactBits(in[i], e)) << "gain " << gain << " line " << i;
    }
}

TEST(Mp3ReQuantize, ShortBlocksComeBackInSubbandOrder) {
    for (const int mixed : {0, 1}) {
        Granule g;
        SideInfo_MP3& si = g.si[0];
        si.window_switching_flag = 1;
        si.block_type = 2;
        si.mixed_block_flag = mixed;
        si.subblock_gain[0] = 0, si.subblock_gain[1] = 1, si.subblock_gain[2] = 2;
        // Stream order, band by band and window by window; value 1 + line of the window within the block.
        const int16_t* s = g.shortBands();
        const int first = mixed != 0 ? 3 : 0;
        for (int i = 0; i < 36 * mixed; ++i) g.xr[i] = 1;
        for (int b = first; b < 13; ++b) {
            for (int w = 0; w < 3; ++w) {
                for (int j = s[b]; j < s[b + 1]; ++j)
                    g.xr[3 * s[b] + w * (s[b + 1] - s[b]) + j - s[b]] = b < 12 ? 1 : 0;
            }
        }
        g.setBounds();
        ASSERT_EQ(g.run(), StatusOk);
        for (int line = 0; line < 576; ++line) {
            const int w = line % 18 / 6;
            const bool isLong = mixed != 0 && line < 36;
            const int j = line / 18 * 6 + line % 6;  // the line of window w
            const double expected = isLong ? 0x1p26 : j < s[12] ? std::exp2(26 - 2 * w) : 0;
            ASSERT_EQ(g.xr[line], expected) << "line " << line << (mixed ? " mixed" : "");
        }
        EXPECT_EQ(g.bounds[0], 18 * ((s[12] - 1) / 6) + 12 + (s[12] - 1) % 6 + 1);  // the last line of window 2
    }
}

TEST(Mp3ReQuantize, MixedBlocksOfACallersTableStayInTheGranule) {
    // Short band 3 starts at line 6 of a window, not 12: the short bands hold 558 lines after the mixed block's 36.
    const int16_t shortBand[14] = {0, 2, 4, 6, 10, 16, 22, 30, 40, 52, 66, 84, 106, 192};
    std::vector<int16_t> shortBands;
    for (int row = 0; row < 6; ++row) shortBands.insert(shortBands.end(), shortBand, shortBand + 14);
    Granule g;
    g.header.mode = 0;
    for (SideInfo_MP3& si : g.si) si.window_switching_flag = 1, si.block_type = 2, si.mixed_block_flag = 1;
    const ExactBuffer<int32_t> xr(std::vector<int32_t>(1152, 1));
    g.bounds[0] = g.bounds[1] = 576;
    EXPECT_EQ(kolsReQuantizeSfb_MP3_32s_I(xr.data(), g.bounds, g.sf, g.si, &g.header, g.buffer.data(),
                                          &SfbTableLong_MP3[0][0], shortBands.data()),
              StatusOk);
}

TEST(Mp3ReQuantize, MidSideFoldsInTheFactorAndSaturates) {
    Granule g;
    g.header.mode = 1;
    g.header.modeExt = 2;
    g.xr[0] = 1, g.xr[576] = 1;
    g.xr[1] = 3, g.xr[577] = -3;
    g.xr[100] = 8206, g.xr[676] = 8206;
    g.si[0].global_gain = g.si[1].global_gain = 200;
    g.setBounds();
    ASSERT_EQ(g.run(), StatusOk);
    const double unit = std::exp2(26 - 10 / 4.0 - 0.5);
    EXPECT_NEAR(g.xr[0], 2 * unit, 2);
    EXPECT_EQ(g.xr[576], 0);
    EXPECT_EQ(g.xr[1], 0);
    EXPECT_NEAR(g.xr[577], 2 * std::pow(3, 4.0 / 3) * unit, 2 * 3 * unit * 0x1p-13);
    EXPECT_EQ(g.xr[100], INT32_MAX);
    EXPECT_EQ(g.xr[676], 0);
    EXPECT_EQ(g.bounds[0], 101);
    EXPECT_EQ(g.bounds[1], 2);
}

// Long band 21 and short band 12 carry no intensity position: they take that of the band below when it is
// intensity-coded too, else the centre.
TEST(Mp3ReQuantize, LastBandsTakeTheirIntensityPositionFromTheBandBelow) {
    const struct {
        int id, rightBound, belowPosition;
        double leftShare;  // of band 21 in the left channel
    } cases[] = {
        {1, 300, 6, 1.0},                    // band 20 intensity-coded at position 6: all left
        {1, 300, 0, 0.0}, {1, 400, 6, 0.5},  // band 20 holds right-channel data: centre
        {0, 300, 1, 0.0},                    // MPEG-2 position 1: the left channel scaled by 2^(-1/4), the right kept
        {0, 470, 1, 1.0},
    };
    for (const auto& c : cases) {
        Granule g;
        g.header.id = c.id;
        g.header.mode = 1;
        g.header.modeExt = 1;
        const int16_t* l = g.longBands();
        for (int i = 0; i < 576; ++i) g.xr[i] = 1;
        g.xr[576 + c.rightBound - 1] = 1;
        g.sf[40 + 20] = static_cast<int8_t>(c.belowPosition);
        g.sf[40 + 21] = 0;
        g.setBounds();
        ASSERT_EQ(g.run(), StatusOk) << c.id;
        const int line = l[21] + 3;
        const double left = g.xr[line], right = g.xr[576 + line];
        const double expectedLeft = c.id == 0 && c.leftShare == 0.0 ? 0x1p26 * std::exp2(-0.25) : 0x1p26 * c.leftShare;
        EXPECT_NEAR(left, expectedLeft, 2) << c.id << " " << c.rightBound << " " << c.belowPosition;
        EXPECT_NEAR(right, c.id == 0 ? 0x1p26 : 0x1p26 - left, 2) << c.id << " " << c.rightBound;
    }
}

TEST(Mp3ReQuantize, ShortBandTwelveTakesThePositionOfBandEleven) {
    Granule g;
    g.header.mode = 1;
    g.header.modeExt = 1;
    for (SideInfo_MP3& si : g.si) si.window_switching_flag = 1, si.block_type = 2;
    for (int i = 0; i < 576; ++i) g.xr[i] = 1;
    g.xr[576] = 1;                                      // the right channel ends in band 0 of window 0
    for (int w = 0; w < 3; ++w) g.sf[40 + 33 + w] = 6;  // band 11: all left
    g.setBounds();
    ASSERT_EQ(g.run(), StatusOk);
    const int16_t* s = g.shortBands();
    for (int w = 0; w < 3; ++w) {
        const int j = s[12] + 2;  // a line of band 12 in window w
        const int line = 18 * (j / 6) + 6 * w + j % 6;
        EXPECT_NEAR(g.xr[line], 0x1p26, 2) << w;
        EXPECT_NEAR(g.xr[576 + line], 0, 2) << w;
    }
}

TEST(Mp3ReQuantize, RefusesWhatItCannotDecode) {
    const struct {
        void (*spoil)(Granule&);
        Status status;
    } cases[] = {
        {[](Granule& g) { g.header.samplingFreq = 3; }, StatusMp3BadFrameHeader},
        {[](Granule& g) { g.header.modeExt = 4; }, StatusMp3BadFrameHeader},
        {[](Granule& g) { g.header.mode = 1, g.header.modeExt = 2, g.si[1].block_type = 2; }, StatusMp3BadSideInfo},
        {[](Granule& g) { g.si[0].block_type = 4; }, StatusMp3BadSideInfo},
        {[](Granule& g) { g.bounds[0] = 577; }, StatusBadArgument},
        {[](Granule& g) { g.xr[3] = 8207, g.bounds[0] = 4; }, StatusCodedDataOutOfRange},
        {[](Granule& g) { g.xr[2] = INT32_MIN, g.bounds[0] = 4; }, StatusCodedDataOutOfRange},
        {[](Granule& g) { g.si[0].global_gain = 256, g.bounds[0] = 4; }, StatusMp3BadSideInfo},
        {[](Granule& g) { g.si[0].block_type = 2, g.si[0].subblock_gain[1] = 8, g.xr[1] = 1, g.bounds[0] = 4; },
         StatusCodedDataOutOfRange},
        // A gain whose eightfold, the exponent's step, wraps to 8 in 32 bits.
        {[](Granule& g) {
             g.si[0].block_type = 2, g.si[0].subblock_gain[1] = 0x20000001, g.xr[1] = 1, g.bounds[0] = 4;
         },
         StatusCodedDataOutOfRange},
    };
    for (const auto& c : cases) {
        Granule g;
        c.spoil(g);
        EXPECT_EQ(g.run(), c.status);
    }
    Granule g;
    EXPECT_EQ(kolsReQuantizeSfb_MP3_32s_I(g.xr.data(), g.bounds, g.sf, g.si, &g.header, g.buffer.data(), nullptr,
                                          &SfbTableShort_MP3[0][0]),
              StatusNullPointer);
}

// The intensity forms of both standards on one band of four lines.
TEST(Mp3StereoDecode, IntensityPositionsOfBothStandards) {
    const int16_t bands[23] = {0, 4, 8};
    const struct {
        int id, position, isScale, ms;
        int32_t left, right;  // for a left line of 1000 and a right line of 0
    } cases[] = {
        {1, 3, 0, 0, 500, 500},   {1, 6, 0, 0, 999, 1},    {1, 0, 0, 0, 0, 1000},   {1, 7, 0, 1, 1000, 1000},
        {1, 7, 0, 0, 1000, 0},    {0, 0, 0, 0, 1000, 999}, {0, 1, 0, 0, 840, 1000}, {0, 4, 1, 0, 1000, 499},
        {0, -1, 0, 1, 1000, 999}, {0, -1, 0, 0, 1000, 0},
    };
    for (const auto& c : cases) {
        int32_t L[8] = {1000, 1000, 1000, 1000}, R[8] = {};
        const int8_t positions[2] = {static_cast<int8_t>(c.position)};
        ASSERT_EQ(mp3::StereoDecodeLong_MP3_32s(L, R, positions, c.ms, 1, 0, 4, c.id, bands, c.isScale), StatusOk);
        EXPECT_EQ(L[0], c.left) << c.id << " " << c.position;
        EXPECT_EQ(R[3], c.right) << c.id << " " << c.position;
    }
    int32_t L[8] = {5, 5, 5, 5, 7}, R[8] = {1, 1, 1, 1};
    const int8_t positions[2] = {0, 8};
    EXPECT_EQ(mp3::StereoDecodeLong_MP3_32s(L, R, positions, 1, 1, 1, 8, 1, bands, 0), StatusCodedDataOutOfRange);
    EXPECT_EQ(L[0], 6);
    EXPECT_EQ(R[0], 4);
}

}  // namespace
}  // namespace kolac::test
