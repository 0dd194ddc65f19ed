/*
 * Checks the MP3 bitstream layer, meaning frame header, side info, scale factors and the bit
 * writer, in both directions. The first tests build small streams bit by bit and compare each
 * field with values worked out by hand, including what has to be left untouched and which status a
 * bad input gives. The last test takes real streams, where FrameWalk finds the frames and gathers
 * their main data, and expects packing to restore the bits that were unpacked. The unpackers and
 * packers move a byte pointer, and where needed a bit offset, past what they used, so the calls
 * have to follow the order of the stream.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "common/files.h"
#include "common/music.h"
#include "kolac/mp3.h"
#include "mp3/codes.h"
#include "support/bit_string.h"
#include "support/peers.h"

namespace kolac::test {
namespace {

TEST(Mp3FrameHeader, ReadsTheFieldsAndTheCrcWord) {
    for (const bool protectedFrame : {false, true}) {
        // The last bit of 0xFB says that no CRC follows; 0xFA clears it, and 0x12 0x34 becomes the
        // CRC word. 0x90 holds bit rate index 9 and frequency index 0; 0x64 begins with 01 10,
        // which is mode 1 and extension 2.
        std::vector<uint8_t> bytes = {0xFF, uint8_t(protectedFrame ? 0xFA : 0xFB), 0x90, 0x64, 0x12, 0x34};
        uint8_t* p = bytes.data();
        FrameHeader_MP3 header{};
        // A marker: without a CRC word in the stream the field must keep it.
        header.CRC = -1;
        ASSERT_EQ(kolsUnpackFrameHeader_MP3(&p, &header), StatusOk);
        EXPECT_EQ(p - bytes.data(), protectedFrame ? 6 : 4);
        EXPECT_EQ(header.id, 1);
        EXPECT_EQ(header.layer, 1);
        EXPECT_EQ(header.protectionBit, protectedFrame ? 0 : 1);
        EXPECT_EQ(header.bitRate, 9);
        EXPECT_EQ(header.samplingFreq, 0);
        EXPECT_EQ(header.mode, 1);
        EXPECT_EQ(header.modeExt, 2);
        EXPECT_EQ(header.CRC, protectedFrame ? 0x1234 : -1);

        std::vector<uint8_t> packed(6);
        uint8_t* q = packed.data();
        ASSERT_EQ(kolsPackFrameHeader_MP3(&header, &q), StatusOk);
        EXPECT_EQ(q - packed.data(), p - bytes.data());
        // Only the bytes that were consumed are compared, so the two spare ones drop out of the
        // unprotected case.
        packed.resize(q - packed.data());
        bytes.resize(p - bytes.data());
        EXPECT_EQ(packed, bytes);
    }
    FrameHeader_MP3 header{};
    // A valid pointer to a null stream pointer has to be refused just like a null argument.
    uint8_t* none = nullptr;
    EXPECT_EQ(kolsUnpackFrameHeader_MP3(&none, &header), StatusNullPointer);
    EXPECT_EQ(kolsPackFrameHeader_MP3(nullptr, &none), StatusNullPointer);
}

TEST(Mp3FrameHeader, PackerMasksEachField) {
    FrameHeader_MP3 header{};
    header.id = header.layer = header.protectionBit = 1;
    // One more than four bits can hold: 16 is 10000 in binary, so the field becomes 0. Mode 7
    // keeps its low two bits, 11, which gives 0xC0 in the last byte. Neither may spill into a
    // neighbouring field.
    header.bitRate = 16;
    header.mode = 7;
    uint8_t bytes[4];
    uint8_t* p = bytes;
    ASSERT_EQ(kolsPackFrameHeader_MP3(&header, &p), StatusOk);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFB);
    EXPECT_EQ(bytes[2], 0x00);
    EXPECT_EQ(bytes[3], 0xC0);
}

TEST(Mp3PutBits, OrsIntoABegunByteAndClearsTheRest) {
    // 0xA8 has its first five bits in use, and 101 in the last three makes 0xAD. The 0xFF bytes
    // stand for old contents that the writer must clear when it enters a byte.
    uint8_t bytes[3] = {0xA8, 0xFF, 0xFF};
    uint8_t* p = bytes;
    int offset = 5;
    mp3::PutBits_MP3(&p, &offset, 0b101, 3);
    EXPECT_EQ(bytes[0], 0xAD);
    EXPECT_EQ(p, bytes + 1);
    EXPECT_EQ(offset, 0);
    // Bits above the count are ignored: the low ten of this value are 0000000011, so eight zeros
    // fill the second byte and 11 starts the third.
    mp3::PutBits_MP3(&p, &offset, 0xFFFFF003, 10);
    EXPECT_EQ(bytes[1], 0x00);
    EXPECT_EQ(bytes[2], 0xC0);
    EXPECT_EQ(offset, 2);
}

TEST(Mp3SideInfo, ReadsEachLayoutAndStopsAtAnImpossibleBlockType) {
    // MPEG-2, two channels: 8 + 2 bits, then per channel 12 + 9 + 8 + 9 + 1 and the rest of its record.
    BitString bits;
    bits.put(200, 8).put(1, 2);
    bits.put(1000, 12).put(100, 9).put(150, 8).put(300, 9).put(1, 1);  // window switching
    bits.put(2, 2).put(0, 1).put(5, 5).put(6, 5).put(1, 3).put(2, 3).put(3, 3);
    bits.put(1, 1).put(0, 1);  // scalefac_scale, count1table_select
    bits.put(2000, 12).put(50, 9).put(140, 8).put(511, 9).put(0, 1);
    bits.put(1, 5).put(2, 5).put(3, 5).put(9, 4).put(6, 3);
    bits.put(0, 1).put(1, 1);
    // 10 bits for the frame and 63 for each of the two channels make 136, the 17 bytes of this
    // layout.
    ASSERT_EQ(bits.size(), 17 * 8);
    std::vector<uint8_t> bytes = bits.alignToByte().bytes();
    bytes.resize(20);
    FrameHeader_MP3 header{};
    header.layer = 1;  // id 0, stereo
    SideInfo_MP3 si[2] = {};
    // Marks fields that this layout does not carry, to show that the unpacker leaves them alone.
    si[0].preflag = si[1].preflag = 7;
    si[1].subblock_gain[0] = 4;
    int mainDataBegin = 0, privateBits = 0, scfsi[8] = {};
    uint8_t* p = bytes.data();
    ASSERT_EQ(kolsUnpackSideInfo_MP3(&p, si, &mainDataBegin, &privateBits, scfsi, &header), StatusOk);
    EXPECT_EQ(p, bytes.data() + 17);
    EXPECT_EQ(mainDataBegin, 200);
    EXPECT_EQ(privateBits, 1);
    EXPECT_EQ(si[0].scalefac_compress, 300);
    EXPECT_EQ(si[0].block_type, 2);
    // The region counts are not in a record with window switching, so the unpacker has to supply 8
    // and 12 itself.
    EXPECT_EQ(si[0].region0_count, 8);
    EXPECT_EQ(si[0].region1_count, 12);
    EXPECT_EQ(si[0].subblock_gain[2], 3);
    EXPECT_EQ(si[0].scalefac_scale, 1);
    EXPECT_EQ(si[1].scalefac_compress, 511);
    EXPECT_EQ(si[1].table_select[2], 3);
    EXPECT_EQ(si[1].region0_count, 9);
    EXPECT_EQ(si[1].count1table_select, 1);
    EXPECT_EQ(si[1].subblock_gain[0], 4);  // not in the stream: kept
    EXPECT_EQ(si[1].preflag, 7);

    // Window switching with block type 0 in the second record.
    BitString bad;
    bad.put(0, 10).put(0, 12 + 9 + 8 + 9).put(0, 1).put(0, 15 + 7).put(0, 2);
    // The first record is plain and valid. This one sets the window switching flag and then block
    // type 0, a combination the format forbids.
    bad.put(0, 12 + 9 + 8 + 9).put(1, 1).put(0, 2).put(0, 1 + 10 + 9).put(0, 2);
    std::vector<uint8_t> badBytes = bad.alignToByte().bytes();
    badBytes.resize(24);
    p = badBytes.data();
    EXPECT_EQ(kolsUnpackSideInfo_MP3(&p, si, &mainDataBegin, &privateBits, scfsi, &header), StatusMp3BadSideInfo);
    // Layer III has the code 1, so reading and writing both refuse this header.
    header.layer = 2;
    EXPECT_EQ(kolsUnpackSideInfo_MP3(&p, si, &mainDataBegin, &privateBits, scfsi, &header), StatusMp3BadFrameHeader);
    EXPECT_EQ(kolsPackSideInfo_MP3(si, &p, 0, 0, scfsi, &header), StatusMp3BadFrameHeader);
    // The layer is still wrong here, so this also shows that null pointers are looked at first.
    EXPECT_EQ(kolsUnpackSideInfo_MP3(&p, si, &mainDataBegin, nullptr, scfsi, &header), StatusNullPointer);
}

// The widths of runs of scale factors: (count, bits) pairs.
std::vector<int> runsOf(std::initializer_list<std::pair<int, int>> runs) {
    // Pairs such as (6, 1), (3, 0) become six ones and three zeros, one width for each scale
    // factor.
    std::vector<int> widths;
    for (const auto& [count, bits] : runs) widths.insert(widths.end(), count, bits);
    return widths;
}

TEST(Mp3ScaleFactors, ReadsTheLayoutsOfBothStandards) {
    const struct {
        int id, compress, blockType, mixed, modeExt, channel, granule;
        // A width of 0 stands for a scale factor that takes no bits and must read as 0.
        std::vector<int> widths;  // of the values in stream order
        // The preflag after unpacking. -1 is the marker set before the call, so it means that the
        // field was not touched.
        int preflag;
    } cases[] = {
        {1, 15, 2, 0, 0, 0, 0,
         [] {
             // Compress 15 means widths 4 and 3, each for six short bands of three windows. The
             // resize gives its value only to the elements it adds, so 18 fours are followed by 18
             // threes.
             std::vector<int> w(18, 4);
             w.resize(36, 3);
             return w;
         }(),
         -1},
        {1, 11, 2, 1, 0, 0, 0,
         [] {
             // A mixed block has 8 long bands and then three short ones of three windows at the
             // first width: 8 + 9 = 17.
             std::vector<int> w(17, 3);
             w.resize(35, 1);
             return w;
         }(),
         -1},
        {0, 505, 0, 0, 0, 0, 0,
         [] {
             // From 500 on the preflag is set and the rest is split by three: 505 leaves 5, which
             // is 1 * 3 + 2, so the widths are 1 for 11 bands and 2 for 10.
             std::vector<int> w(11, 1);
             w.resize(21, 2);
             return w;
         }(),
         1},
        {0, 100, 0, 0, 1, 1, 0,
         [] {
             // The right channel under intensity stereo uses half the value, 50: 50 / 36 = 1 with
             // 14 left, and 14 is 2 * 6 + 2, so the widths are 1, 2 and 2 for seven bands each.
             std::vector<int> w(7, 1);
             w.resize(21, 2);
             return w;
         }(),
         0},
        {0, 100, 0, 0, 1, 0, 0,
         [] {
             // The same number in the left channel is split differently: 100 / 16 = 6 is 1 * 5 +
             // 1, and the remaining 4 is 1 * 4 + 0. The widths are 1, 1, 1 and 0, for 6, 5, 5 and
             // 5 bands.
             std::vector<int> w(6, 1);
             w.resize(11, 1);
             w.resize(16, 1);
             w.resize(21, 0);
             return w;
         }(),
         0},
        // ISO/IEC 13818-3 long blocks: slen from 400 <= compress < 500, and from the halved compress of an
        // intensity-coded right channel in 180..243 and above.
        {0, 437, 0, 0, 0, 0, 0, runsOf({{6, 1}, {5, 4}, {7, 1}, {3, 0}}), 0},
        {0, 439, 0, 0, 1, 1, 0, runsOf({{6, 2}, {6, 1}, {6, 3}, {3, 0}}), 0},
        {0, 502, 0, 0, 1, 1, 0, runsOf({{8, 2}, {8, 1}, {5, 0}}), 0},
    };
    for (const auto& c : cases) {
        BitString bits;
        // Starting at bit 3 makes the values cross byte borders.
        bits.put(1, 3);  // three bits before the scale factors
        std::vector<int8_t> expected;
        int k = 0;
        for (const int width : c.widths) {
            // Gives values that vary but always fit the width: at width 4 the first three are 3,
            // 10 and 1.
            const int value = width == 0 ? 0 : (k * 7 + 3) % (1 << width);
            bits.put(value, width);
            // In the right channel of the lower-rate format, all ones marks a position that must
            // not be used, and the unpacker reports it as a negative number: 3 in two bits becomes
            // -3.
            const bool illegal = c.id == 0 && c.channel == 1 && width != 0 && value == (1 << width) - 1;
            expected.push_back(static_cast<int8_t>(illegal ? -value : value));
            ++k;
        }
        const int bitCount = bits.size();
        std::vector<uint8_t> bytes = bits.bytes();
        bytes.resize(bytes.size() + 4);
        FrameHeader_MP3 header{};
        header.id = c.id;
        header.layer = 1;
        // Joint stereo, without which the mode extension has no meaning.
        header.mode = 1;
        header.modeExt = c.modeExt;
        SideInfo_MP3 si{};
        si.scalefac_compress = c.compress;
        si.block_type = c.blockType;
        si.mixed_block_flag = c.mixed;
        si.preflag = -1;
        const int scfsi[4] = {};
        int8_t record[40];
        // A value that no case expects, so an entry the unpacker failed to write shows up.
        std::fill(std::begin(record), std::end(record), int8_t{99});
        uint8_t* p = bytes.data();
        int offset = 3;
        ASSERT_EQ(kolsUnpackScaleFactors_MP3_1u8s(&p, &offset, record, &si, scfsi, &header, c.granule, c.channel),
                  StatusOk);
        EXPECT_EQ(8 * (p - bytes.data()) + offset, bitCount) << c.compress;
        EXPECT_EQ(std::vector<int8_t>(record, record + expected.size()), expected) << c.compress;
        EXPECT_EQ(si.preflag, c.preflag) << c.compress;
        // The packer writes the same bits back, illegal positions as all ones.
        std::vector<uint8_t> packed(bytes.size());
        // The same three leading bits, 001, as in the source. The packer adds to a begun byte, so
        // whole bytes can be compared afterwards.
        packed[0] = 0x20;
        p = packed.data();
        offset = 3;
        ASSERT_EQ(kolsPackScaleFactors_MP3_8s1u(record, &p, &offset, &header, &si, scfsi, c.granule, c.channel),
                  StatusOk);
        EXPECT_EQ(8 * (p - packed.data()) + offset, bitCount);
        packed.resize(bits.bytes().size());
        EXPECT_EQ(packed, bits.bytes()) << c.compress;
    }
}

TEST(Mp3ScaleFactors, ReusesTheSelectedGroupsOfTheFirstGranule) {
    BitString bits;
    for (int band = 6; band <= 10; ++band) bits.put(band, 4);        // slen1 4
    for (int band = 16; band <= 20; ++band) bits.put(band - 14, 3);  // slen2 3
    std::vector<uint8_t> bytes = bits.bytes();
    bytes.resize(bytes.size() + 4);
    FrameHeader_MP3 header{};
    header.id = header.layer = 1;
    SideInfo_MP3 si{};
    si.scalefac_compress = 15;
    // In the second granule a 1 means that the group keeps the values of the first. The groups are
    // bands 0 .. 5, 6 .. 10, 11 .. 15 and 16 .. 20, so only the second and the fourth are read: 5
    // * 4 + 5 * 3 = 35 bits.
    const int scfsi[4] = {1, 0, 1, 0};
    int8_t record[40];
    // Stands for the values of the first granule; reused bands must still hold it afterwards.
    std::fill(std::begin(record), std::end(record), int8_t{-1});
    uint8_t* p = bytes.data();
    int offset = 0;
    ASSERT_EQ(kolsUnpackScaleFactors_MP3_1u8s(&p, &offset, record, &si, scfsi, &header, 1, 0), StatusOk);
    EXPECT_EQ(8 * (p - bytes.data()) + offset, 35);
    for (int band = 0; band < 22; ++band) {
        // Band 21 has no scale factor in the stream and is set to 0 even though its neighbours may
        // be reused.
        const int expected = band == 21 ? 0 : (band >= 6 && band <= 10) ? band : band >= 16 ? band - 14 : -1;
        EXPECT_EQ(record[band], expected) << band;
    }
    // Just outside 0 .. 7 for a bit offset, and no valid granule number either.
    const int bad[] = {8, -1};
    for (const int value : bad) {
        offset = 0;
        EXPECT_EQ(kolsUnpackScaleFactors_MP3_1u8s(&p, &offset, record, &si, scfsi, &header, value, 0),
                  StatusBadArgument);
        offset = value;
        EXPECT_EQ(kolsUnpackScaleFactors_MP3_1u8s(&p, &offset, record, &si, scfsi, &header, 0, 0), StatusBadArgument);
        EXPECT_EQ(kolsPackScaleFactors_MP3_8s1u(record, &p, &offset, &header, &si, scfsi, 0, 0), StatusBadArgument);
    }
    offset = 0;
    // Compress has four bits when id is 1, so 15 is the highest value.
    si.scalefac_compress = 16;
    EXPECT_EQ(kolsUnpackScaleFactors_MP3_1u8s(&p, &offset, record, &si, scfsi, &header, 0, 0), StatusMp3BadSideInfo);
}

// Walks the frames of a stream that has no free-format frames, and keeps the main-data reservoir.
class FrameWalk {
public:
    explicit FrameWalk(std::vector<uint8_t> stream) : stream_(std::move(stream)) {}

    // Calls visit(frame, mainData, mainDataBegin offset into mainData) for each frame whose main data is there.
    template <class Visit>
    int run(Visit visit) {
        // Counts only the frames passed to visit. The reservoir is kept in the object, so each
        // stream needs a FrameWalk of its own.
        int frames = 0;
        for (size_t at = 0; at + 4 <= stream_.size();) {
            // The mask 0xF6 leaves out the id and the CRC bit, so both formats pass, but only
            // Layer III. Bit rate indices 0 and 15 and frequency index 3 give no usable length. On
            // a mismatch the search moves on by one byte.
            if (stream_[at] != 0xFF || (stream_[at + 1] & 0xF6) != 0xF2 || (stream_[at + 2] >> 4) == 0 ||
                (stream_[at + 2] >> 4) == 15 || ((stream_[at + 2] >> 2) & 3) == 3) {
                ++at;
                continue;
            }
            static constexpr int Rates[2][3] = {{22050, 24000, 16000}, {44100, 48000, 32000}};
            static constexpr int Kbits[2][15] = {{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
                                                 {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}};
            const int id = stream_[at + 1] >> 3 & 1;
            // At 128 kbit/s and 44.1 kHz this is 144 * 128000 / 44100 = 417 after rounding down,
            // plus one byte if the padding bit is set.
            const size_t length = static_cast<size_t>((id == 1 ? 144 : 72) * Kbits[id][stream_[at + 2] >> 4] * 1000 /
                                                      Rates[id][(stream_[at + 2] >> 2) & 3]) +
                                  (stream_[at + 2] >> 1 & 1);
            // A frame cut off at the end of the stream ends the walk.
            if (at + length > stream_.size()) break;
            const std::span<uint8_t> frame(stream_.data() + at, length);
            const bool crc = (stream_[at + 1] & 1) == 0;
            const bool mono = (stream_[at + 3] >> 6) == 3;
            // Where the main data starts: after the header, the CRC word if there is one, and the
            // side info. A stereo frame with id 1 and no CRC gives 4 + 32 = 36.
            const size_t side = 4 + (crc ? 2 : 0) + (id == 1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
            const size_t before = reservoir_.size();
            // Appended before the check below, so a frame that cannot be visited still supplies
            // data to those after it.
            reservoir_.insert(reservoir_.end(), frame.begin() + static_cast<ptrdiff_t>(side), frame.end());
            // The distance back is the first field of the side info: nine bits with id 1, eight
            // otherwise. The bytes 0x12 0x80 give 0x12 * 2 + 1 = 37.
            const int mainDataBegin =
                id == 1
                    ? (frame[side - (id == 1 ? (mono ? 17 : 32) : 0)] << 1 | frame[side - (mono ? 17 : 32) + 1] >> 7)
                    : frame[side - (mono ? 9 : 17)];
            // Counted back from the end of the earlier frames' data. When a stream starts in the
            // middle, its first frames may point further back than the reservoir reaches, and they
            // are skipped.
            if (static_cast<size_t>(mainDataBegin) <= before) {
                std::vector<uint8_t> data(reservoir_.begin() + static_cast<ptrdiff_t>(before - mainDataBegin),
                                          reservoir_.end());
                visit(frame, data);
                ++frames;
            }
            at += length;
        }
        return frames;
    }

private:
    std::vector<uint8_t> stream_;
    std::vector<uint8_t> reservoir_;
};

std::vector<std::vector<uint8_t>> realStreams() {
    std::vector<std::vector<uint8_t>> streams;
    const std::string folder = KOLAC_CONFORMANCE_DIR;
    if (!folder.empty()) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().extension() == ".bit") streams.push_back(examples::readFile(entry.path().string()));
        }
    }
#ifndef _WIN32  // where the other encoder runs
    // Joint stereo, the lower-rate format and mono with a variable rate, so the frame layouts
    // differ between the streams. The option -t leaves out the encoder's tag frame.
    for (const char* options : {"-m j -b 128", "--resample 22.05 -m j -b 64", "-m m -V 4"}) {
        const auto music = examples::toWav(examples::makeMusic(44100, 2, 0.5));
        streams.push_back(runPeer(std::string("lame --quiet -t ") + options + " in out", music).output);
    }
#endif
    return streams;
}

TEST(Mp3Bitstream, PackingWhatWasUnpackedGivesTheSameBytes) {
    for (const auto& stream : realStreams()) {
        int granules = 0;
        // An ASSERT inside the lambda leaves only the lambda, so the walk goes on with the next
        // frame after a failure.
        const int frames = FrameWalk(stream).run([&](std::span<uint8_t> frame, std::vector<uint8_t> data) {
            std::vector<uint8_t> in(frame.begin(), frame.end());
            in.resize(in.size() + 4);
            uint8_t* p = in.data();
            FrameHeader_MP3 header{};
            ASSERT_EQ(kolsUnpackFrameHeader_MP3(&p, &header), StatusOk);
            SideInfo_MP3 si[4] = {};
            int mainDataBegin = 0, privateBits = 0, scfsi[8] = {};
            ASSERT_EQ(kolsUnpackSideInfo_MP3(&p, si, &mainDataBegin, &privateBits, scfsi, &header), StatusOk);
            const size_t sideEnd = static_cast<size_t>(p - in.data());
            std::vector<uint8_t> out(sideEnd + 4);
            uint8_t* q = out.data();
            ASSERT_EQ(kolsPackFrameHeader_MP3(&header, &q), StatusOk);
            ASSERT_EQ(kolsPackSideInfo_MP3(si, &q, mainDataBegin, privateBits, scfsi, &header), StatusOk);
            ASSERT_EQ(static_cast<size_t>(q - out.data()), sideEnd);
            ASSERT_TRUE(std::equal(out.begin(), out.begin() + static_cast<ptrdiff_t>(sideEnd), frame.begin()));

            const int nch = header.mode == 3 ? 1 : 2;
            data.resize(data.size() + 4);
            size_t bit = 0;
            // Kept across the granules of a frame, one record for each channel, because the second
            // granule may take over groups from the first.
            int8_t records[2][40] = {};
            for (int g = 0; g < (header.id == 1 ? 2 : 1); ++g) {
                for (int ch = 0; ch < nch; ++ch) {
                    // The records lie without gaps: mono uses entries 0 and 1, stereo 0 to 3.
                    SideInfo_MP3& record = si[g * nch + ch];
                    uint8_t* r = data.data() + bit / 8;
                    int offset = static_cast<int>(bit % 8);
                    ASSERT_EQ(kolsUnpackScaleFactors_MP3_1u8s(&r, &offset, records[ch], &record, &scfsi[4 * ch],
                                                              &header, g, ch),
                              StatusOk);
                    // The length of the scale factors in bits, from the position after reading
                    // less the position before.
                    const size_t part2 = 8 * static_cast<size_t>(r - data.data()) + offset - bit;
                    std::vector<uint8_t> packed(data.size() + 8);
                    // Writing starts at the same bit position as in the source, so equal indices
                    // can be compared. Only the part2 bits are looked at, since the packer writes
                    // nothing else.
                    uint8_t* w = packed.data() + bit / 8;
                    offset = static_cast<int>(bit % 8);
                    ASSERT_EQ(kolsPackScaleFactors_MP3_8s1u(records[ch], &w, &offset, &header, &record, &scfsi[4 * ch],
                                                            g, ch),
                              StatusOk);
                    ASSERT_EQ(8 * static_cast<size_t>(w - packed.data()) + offset, bit + part2);
                    for (size_t b = bit; b < bit + part2; ++b) {
                        ASSERT_EQ(packed[b / 8] >> (7 - b % 8) & 1, data[b / 8] >> (7 - b % 8) & 1) << "bit " << b;
                    }
                    // part2_3_length covers the scale factors and the Huffman data together, so
                    // adding it skips the coded spectrum and lands on the next record.
                    bit += static_cast<size_t>(record.part2_3_length);
                    ++granules;
                }
            }
        });
        // Guards against a walk that finds next to nothing and so passes without checking. Half a
        // second is about 19 frames, and the second count goes up once for each channel of a
        // granule.
        EXPECT_GT(frames, 10);
        EXPECT_GT(granules, 20);
    }
}

}  // namespace
}  // namespace kolac::test
