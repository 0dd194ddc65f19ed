#include <gtest/gtest.h>

#include <vector>

#include "kolac/mp3.h"
#include "mp3/codes.h"
#include "support/bit_string.h"

namespace kolac::test {
namespace {

TEST(Mp3FrameHeader, ReadsTheFieldsAndTheCrcWord) {
    for (const bool protectedFrame : {false, true}) {
        std::vector<uint8_t> bytes = {0xFF, uint8_t(protectedFrame ? 0xFA : 0xFB), 0x90, 0x64, 0x12, 0x34};
        uint8_t* p = bytes.data();
        FrameHeader_MP3 header{};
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
        packed.resize(q - packed.data());
        bytes.resize(p - bytes.data());
        EXPECT_EQ(packed, bytes);
    }
    FrameHeader_MP3 header{};
    uint8_t* none = nullptr;
    EXPECT_EQ(kolsUnpackFrameHeader_MP3(&none, &header), StatusNullPointer);
    EXPECT_EQ(kolsPackFrameHeader_MP3(nullptr, &none), StatusNullPointer);
}

TEST(Mp3FrameHeader, PackerMasksEachField) {
    FrameHeader_MP3 header{};
    header.id = header.layer = header.protectionBit = 1;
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
    uint8_t bytes[3] = {0xA8, 0xFF, 0xFF};
    uint8_t* p = bytes;
    int offset = 5;
    mp3::PutBits_MP3(&p, &offset, 0b101, 3);
    EXPECT_EQ(bytes[0], 0xAD);
    EXPECT_EQ(p, bytes + 1);
    EXPECT_EQ(offset, 0);
    mp3::PutBits_MP3(&p, &offset, 0xFFFFF003, 10);
    EXPECT_EQ(bytes[1], 0x00);
    EXPECT_EQ(bytes[2], 0xC0);
    EXPECT_EQ(offset, 2);
}

}  // namespace
}  // namespace kolac::test
