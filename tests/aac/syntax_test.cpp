/*
 * Checks the AAC bitstream readers: transport headers, auxiliary elements, program configuration,
 * channel pairs and the main and extension headers. A test writes fields bit by bit into a
 * BitString, wraps it in a Stream, runs one decoder call and compares the parsed fields. The final
 * bit position is often compared with the length written, which catches a field read too wide or
 * skipped even when the values look right. Structures are often filled with 0x55 first, so a field
 * the reader must not touch can be told from one it set to zero.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "aac/syntax/reader.h"
#include "kolac/aac.h"
#include "support/bit_string.h"
#include "support/buffers.h"

namespace kolac::test {
namespace {

// A stream behind which the reader's three bytes of look-ahead end at a page that may not be touched.
struct Stream {
    // Adds three bytes after the data for the look-ahead. The bytes member is declared before byte
    // because the pointer is initialized from it.
    explicit Stream(const BitString& bits) : bytes(bits.bytes(), 3), byte(bytes.data()) {}
    GuardedBytes bytes;
    uint8_t* byte;
    int offset = 0;
    // Position from the start of the data; a pointer two bytes in with offset 3 means 19 bits.
    int bitsRead() const { return static_cast<int>(byte - bytes.data()) * 8 + offset; }
};

TEST(AacReader, ReadsAcrossBytesFromOneLoad) {
    const uint8_t data[] = {0b10101110, 0b11001011, 0, 0, 0};
    // The reader takes a pointer to a non-const pointer because it moves it forward.
    uint8_t* byte = const_cast<uint8_t*>(data);
    int offset = 5;
    // Starting at bit 5, the read takes the last three bits of the first byte, 110, and the whole
    // second byte, and stops exactly on the next byte boundary.
    EXPECT_EQ(aac::ReadBits_AAC(&byte, &offset, 11), 0b11011001011u);
    EXPECT_EQ(byte, data + 2);
    EXPECT_EQ(offset, 0);
    offset = 3;
    // From bit 3 alignment moves on to the next whole byte.
    aac::ByteAlign_AAC(&byte, &offset);
    EXPECT_EQ(byte, data + 3);
}

TEST(Adts, ReadsTheFieldsAndTheCrcOnlyWhenPresent) {
    for (const bool crc : {false, true}) {
        std::vector<uint8_t> header = {0xFF, 0xF1, 0x50, 0x80, 0x02, 0x1F, 0xFC, 0xAB, 0xCD};
        // Clears the last bit of the second byte, the protection-absent flag, which announces two
        // CRC bytes after the seven fixed ones.
        if (crc) header[1] = 0xF0;
        const GuardedBytes bytes(header, 3);
        ADTSFrameHeader_AAC h;
        // Fields that are not read keep this pattern, as crcCheck must when there is no CRC.
        std::memset(&h, 0x55, sizeof h);
        uint8_t* p = bytes.data();
        ASSERT_EQ(kolsUnpackADTSFrameHeader_AAC(&p, &h), StatusOk);
        EXPECT_EQ(p - bytes.data(), crc ? 9 : 7);
        EXPECT_EQ(h.id, 0);
        EXPECT_EQ(h.layer, 0);
        EXPECT_EQ(h.protectionAbsent, crc ? 0 : 1);
        EXPECT_EQ(h.profile, 1);
        EXPECT_EQ(h.samplingFrequencyIndex, 4);
        EXPECT_EQ(h.channelConfiguration, 2);
        // The 13-bit length straddles three bytes: two bits of 0x80, all of 0x02 and three bits of
        // 0x1F, which make 16.
        EXPECT_EQ(h.frameLength, 16);
        EXPECT_EQ(h.adtsBufferFullness, 2047);
        // The stream holds the number of blocks minus one, so the coded 0 is reported as 1.
        EXPECT_EQ(h.numRawDataBlocksInFrame, 1);
        EXPECT_EQ(h.reserved, 0x55555555);
        EXPECT_EQ(h.crcCheck, crc ? 0xABCD : 0x55555555);
    }
    uint8_t* null = nullptr;
    ADTSFrameHeader_AAC h;
    EXPECT_EQ(kolsUnpackADTSFrameHeader_AAC(&null, &h), StatusNullPointer);
}

TEST(AuxiliaryElements, DeliverTheirPayloadsWithEscapesAndAlignment) {
    {
        BitString bits;
        // The three leading bits stand in for the element id that the caller has already read. A
        // count of 255 calls for a second byte, which is added: 255 + 255 = 510, the most that one
        // element can carry.
        bits.put(0, 3).put(7, 4).put(1, 1).put(255, 8).put(255, 8);  // starts at bit 3: the align flag skips 0 bits
        bits.alignToByte();
        for (int i = 0; i < 510; ++i) bits.put(i & 0xFF, 8);
        Stream s(bits);
        s.offset = 3;
        int tag = 0, count = 0;
        std::vector<uint8_t> data(510);
        ASSERT_EQ(kolsDecodeDatStrElt_AAC(&s.byte, &s.offset, &tag, &count, data.data()), StatusOk);
        EXPECT_EQ(tag, 7);
        EXPECT_EQ(count, 510);
        EXPECT_EQ(data[509], 509 & 0xFF);
        EXPECT_EQ(s.bitsRead(), bits.size());
    }
    {
        BitString bits;
        // Here 6 + 4 + 1 + 8 = 19 bits come before the payload, so the align flag must skip five
        // bits to reach it.
        bits.put(0, 6).put(2, 4).put(1, 1).put(1, 8).put(0, 5).put(0x5A, 8);  // count ends at bit 3 of a byte
        Stream s(bits);
        s.offset = 6;
        int tag = 0, count = 0;
        uint8_t data[510];
        ASSERT_EQ(kolsDecodeDatStrElt_AAC(&s.byte, &s.offset, &tag, &count, data), StatusOk);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(data[0], 0x5A);
    }
    // A count of 15 is followed by an escape byte and means 15 + escape - 1 bytes: 14 for escape 0
    // and 269 for 255, which sets the buffer size. An escape of -1 means that no such byte is
    // written.
    const struct { int count, escape, delivered; } fills[] = {{15, 0, 14}, {14, -1, 14}, {15, 255, 269}};
    for (const auto& c : fills) {
        BitString bits;
        bits.put(c.count, 4);
        if (c.escape >= 0) bits.put(c.escape, 8);
        for (int i = 0; i < c.delivered; ++i) bits.put(0xA0 + i % 16, 8);
        Stream s(bits);
        int count = 0;
        uint8_t data[269];
        ASSERT_EQ(kolsDecodeFillElt_AAC(&s.byte, &s.offset, &count, data), StatusOk);
        EXPECT_EQ(count, c.delivered);
        EXPECT_EQ(s.bitsRead(), bits.size());
    }
    int offset = 8, count = 0;
    uint8_t byte = 0, *p = &byte, data[269];
    // A bit offset must lie in 0 to 7.
    EXPECT_EQ(kolsDecodeFillElt_AAC(&p, &offset, &count, data), StatusAacBadBitOffset);
}

// A program config element with two front elements, one lfe, a mixdown and a comment.
BitString programConfig() {
    BitString b;
    b.put(3, 4).put(1, 2).put(4, 4);            // tag, object type, sampling index
    b.put(2, 4).put(0, 4).put(0, 4).put(1, 2);  // front, side, back, lfe
    b.put(0, 3).put(1, 4);                      // assoc data, valid cc
    b.put(0, 1).put(1, 1).put(6, 4).put(0, 1);  // mono absent, stereo element 6, matrix absent
    b.put(0, 1).put(1, 4).put(1, 1).put(2, 4);  // front: sce 1, cpe 2
    b.put(9, 4);                                // lfe
    b.put(1, 1).put(5, 4);                      // cc
    // The comment starts on a byte boundary. The fields above take 57 bits, so seven bits of
    // padding follow when the element itself starts on a boundary.
    b.alignToByte();
    b.put(2, 8).put('h', 8).put('i', 8);
    return b;
}

// Shared by the program config and ADIF tests. The absent mono and matrix mixdowns must read as
// zero.
void expectProgramConfig(const PrgCfgElt_AAC& p) {
    EXPECT_EQ(p.elementInstanceTag, 3);
    EXPECT_EQ(p.samplingFrequencyIndex, 4);
    EXPECT_EQ(p.numFrontChannelElements, 2);
    EXPECT_EQ(p.stereoMixdownElementNumber, 6);
    EXPECT_EQ(p.monoMixdownElementNumber, 0);
    EXPECT_EQ(p.matrixMixdownIdx, 0);
    EXPECT_EQ(p.frontElementIsCpe[1], 1);
    EXPECT_EQ(p.frontElementTagSelect[1], 2);
    EXPECT_EQ(p.lfeElementTagSelect[0], 9);
    EXPECT_EQ(p.ccElementIsIndSw[0], 1);
    EXPECT_EQ(p.validCcElementTagSelect[0], 5);
    EXPECT_EQ(p.commentFieldBytes, 2);
    EXPECT_EQ(p.commentFieldData[1], 'i');
}

TEST(ProgramConfig, ReadsItsListsAndItsAlignedComment) {
    const BitString bits = programConfig();
    Stream s(bits);
    PrgCfgElt_AAC p;
    // The pattern shows that absent mixdown fields are really cleared and that list entries past
    // the count are left alone.
    std::memset(&p, 0x55, sizeof p);
    ASSERT_EQ(kolsDecodePrgCfgElt_AAC(&s.byte, &s.offset, &p), StatusOk);
    expectProgramConfig(p);
    EXPECT_EQ(p.frontElementIsCpe[2], 0x55555555);  // beyond the count
    EXPECT_EQ(s.bitsRead(), bits.size());
}

TEST(Adif, ReadsItsElementsAndRefusesMoreThanTheCallerHolds) {
    const auto adif = [](int bitstreamType, int elements) {
        BitString b;
        b.put(0x4144, 16).put(0x4946, 16).put(1, 1);
        for (int i = 0; i < 9; ++i) b.put('0' + i, 8);
        b.put(0, 1).put(1, 1).put(bitstreamType, 1).put(128000, 23).put(elements - 1, 4);
        for (int i = 0; i < elements; ++i) {
            // Only bitstream type 0 puts a 20-bit buffer fullness in front of each element.
            if (bitstreamType == 0) b.put(1000 + i, 20);
            const BitString pce = programConfig();
            for (int byte = 0; byte < pce.size() / 8; ++byte) b.put(0, 0);
            // The element is written field by field because its padding depends on where it
            // starts. With type 0 the first one begins after 135 + 20 = 155 bits, and its 57 bits
            // end at 212, so four bits of padding are needed here, not seven.
            b.put(3, 4).put(1, 2).put(4, 4).put(2, 4).put(0, 4).put(0, 4).put(1, 2).put(0, 3).put(1, 4);
            b.put(0, 1).put(1, 1).put(6, 4).put(0, 1).put(0, 1).put(1, 4).put(1, 1).put(2, 4).put(9, 4);
            b.put(1, 1).put(5, 4).alignToByte().put(2, 8).put('h', 8).put('i', 8);
        }
        return b;
    };
    {
        const BitString bits = adif(0, 4);
        Stream s(bits);
        ADIFHeader_AAC h;
        std::vector<PrgCfgElt_AAC> pce(4);
        ASSERT_EQ(kolsUnpackADIFHeader_AAC(&s.byte, &h, pce.data(), 4), StatusOk);
        EXPECT_EQ(h.adifId, 0x41444946);
        EXPECT_EQ(h.copyrightId[8], '8');
        EXPECT_EQ(h.bitrate, 128000);
        EXPECT_EQ(h.numProgramConfigElements, 4);
        EXPECT_EQ(h.adifBufferFullness[3], 1003);
        for (const auto& p : pce) expectProgramConfig(p);
        // Each element ends in whole comment bytes, so the header ends on a byte boundary.
        EXPECT_EQ(s.byte - s.bytes.data(), bits.size() / 8);
        EXPECT_EQ(s.offset, 0);
    }
    {
        const BitString bits = adif(1, 4);
        Stream s(bits);
        ADIFHeader_AAC h;
        std::memset(&h, 0x55, sizeof h);
        std::vector<PrgCfgElt_AAC> pce(3);
        // The stream announces four elements while the caller has room for three. The count is
        // still stored, so the caller can learn how many it needs.
        EXPECT_EQ(kolsUnpackADIFHeader_AAC(&s.byte, &h, pce.data(), 3), StatusAacBadPceCount);
        EXPECT_EQ(h.numProgramConfigElements, 4);
        EXPECT_EQ(h.adifBufferFullness[0], 0x55555555);
        // A capacity of 17 is refused as well; the 4-bit count minus one can announce 16 at most.
        EXPECT_EQ(kolsUnpackADIFHeader_AAC(&s.byte, &h, pce.data(), 17), StatusAacBadPceCount);
    }
}

// The longest syntax that one call reads: an ADIF header with sixteen elements, every list and comment full.
TEST(Adif, ItsLongestHeaderFitsThePadding) {
    BitString b;
    b.put(0x41444946, 32).put(1, 1).put(0, 36).put(0, 36).put(0, 3).put(0, 23).put(15, 4);
    for (int i = 0; i < 16; ++i) {
        b.put(0, 20).put(0, 10);
        b.put(15, 4).put(15, 4).put(15, 4).put(3, 2).put(7, 3).put(15, 4);  // the element counts
        b.put(0b11111, 5).put(0b11111, 5).put(0b1111, 4);                   // the mixdowns
        // Front, side and back lists take five bits per entry, a flag and a tag; lfe and data
        // entries take four.
        for (int e = 0; e < 3 * 15; ++e) b.put(0x1F, 5);
        for (int e = 0; e < 3 + 7; ++e) b.put(0xF, 4);
        for (int e = 0; e < 15; ++e) b.put(0x1F, 5);
        b.alignToByte().put(255, 8);
        for (int byte = 0; byte < 255; ++byte) b.put(0, 8);
    }
    Stream s(b);
    ADIFHeader_AAC h;
    std::vector<PrgCfgElt_AAC> pce(16);
    ASSERT_EQ(kolsUnpackADIFHeader_AAC(&s.byte, &h, pce.data(), 16), StatusOk);
    EXPECT_EQ(pce[15].numValidCcElements, 15);
    EXPECT_EQ(pce[15].commentFieldBytes, 255);
    EXPECT_EQ(s.bitsRead(), b.size());
    // The first element ends at bit 2592 with the header in front of it. Each of the other fifteen
    // takes 405 bits, three of padding and 256 bytes, or 2456 bits. In all that is 39432 bits, or
    // 4929 bytes, and 4932 with the look-ahead. A longer syntax would need a larger padding
    // constant.
    EXPECT_EQ(b.size() / 8 + 3, KOLAC_AAC_PADDING);  // with the reader's three bytes of look-ahead
}

TEST(ChannelPair, GroupsShortWindowsAndReadsTheMask) {
    // Each of the seven bits tells whether windows 1 to 7 join the group before them. In 1011011
    // window 1 joins window 0, window 2 starts a new group with 3 and 4, and window 5 starts one
    // with 6 and 7, giving 2, 3 and 3.
    const struct {
        int grouping, groups;
        std::vector<int> lengths;
    } cases[] = {{0b1011011, 3, {2, 3, 3}}, {0, 8, {1, 1, 1, 1, 1, 1, 1, 1}}, {127, 1, {8}}};
    for (const auto& c : cases) {
        BitString b;
        b.put(1, 1).put(0, 1).put(2, 2).put(0, 1).put(2, 4).put(c.grouping, 7).put(1, 2);
        // Mask flags come once per group, not per window: two bands for each group, with band 0
        // alternating so that a mixed-up row would show.
        for (int g = 0; g < c.groups; ++g) b.put(g % 2, 1).put(1, 1);
        Stream s(b);
        IcsInfo_AAC ics;
        ChanPairElt_AAC cpe;
        std::memset(&cpe, 0, sizeof cpe);
        ASSERT_EQ(kolsDecodeChanPairElt_AAC(&s.byte, &s.offset, &ics, &cpe, 0), StatusOk);
        EXPECT_EQ(ics.numWindowGroups, c.groups);
        EXPECT_EQ(std::vector<int>(ics.windowGroupLength, ics.windowGroupLength + c.groups), c.lengths);
        EXPECT_EQ(cpe.msMaskPresent, 1);
        EXPECT_EQ(cpe.msUsed.msUsed[c.groups - 1][0], (c.groups - 1) % 2);
        EXPECT_EQ(cpe.msUsed.msUsed[c.groups - 1][1], 1);
        EXPECT_EQ(s.bitsRead(), b.size());
    }
}

TEST(ChannelPair, ReadsPredictionFlagsUpToTheLimitAndStopsWithoutACommonWindow) {
    {
        BitString b;
        b.put(1, 1);
        // An ordinary long window with three bands, a predictor reset for group 17 and three
        // prediction flags.
        b.put(0, 1).put(0, 2).put(0, 1).put(3, 6).put(1, 1).put(1, 1).put(17, 5).put(0b101, 3).put(0, 2);
        Stream s(b);
        IcsInfo_AAC ics;
        std::memset(&ics, 0x55, sizeof ics);
        ChanPairElt_AAC cpe;
        ASSERT_EQ(kolsDecodeChanPairElt_AAC(&s.byte, &s.offset, &ics, &cpe, 5), StatusOk);
        EXPECT_EQ(ics.predictorResetGroupNumber, 17);
        // Flags are read for three bands and cleared up to the limit of 5; entry 5 lies beyond it
        // and keeps the fill byte.
        EXPECT_EQ(std::vector<int>(ics.predictionUsed, ics.predictionUsed + 6),
                  (std::vector<int>{1, 0, 1, 0, 0, 0x55}));
        EXPECT_EQ(s.bitsRead(), b.size());
    }
    {
        BitString b;
        b.put(0, 1).put(0xFFFF, 16);
        Stream s(b);
        IcsInfo_AAC ics;
        std::memset(&ics, 0x55, sizeof ics);
        ChanPairElt_AAC cpe;
        ASSERT_EQ(kolsDecodeChanPairElt_AAC(&s.byte, &s.offset, &ics, &cpe, 0), StatusOk);
        // Without a common window the element is just its first bit, and the window information
        // must stay as it was.
        EXPECT_EQ(s.bitsRead(), 1);
        EXPECT_EQ(ics.windowSequence, 0x55555555);
    }
    {
        BitString b;
        b.put(1, 1).put(0, 1).put(0, 2).put(0, 1).put(52, 6).put(1, 1);
        Stream s(b);
        IcsInfo_AAC ics;
        ChanPairElt_AAC cpe;
        EXPECT_EQ(kolsDecodeChanPairElt_AAC(&s.byte, &s.offset, &ics, &cpe, 0), StatusAacBadMaxSfb);
        // The reader stops right after the band count: 1 + 1 + 2 + 1 + 6 = 11 bits.
        EXPECT_EQ(s.bitsRead(), 11);
        // A prediction limit of 42 is refused with its own status.
        EXPECT_EQ(kolsDecodeChanPairElt_AAC(&s.byte, &s.offset, &ics, &cpe, 42), StatusAacBadPrediction);
    }
}

TEST(ChannelPair, Mp4FormReadsLtpForBothChannels) {
    BitString b;
    // The last bit announces prediction data, which in this form is LTP data, read for each
    // channel in turn before the mask.
    b.put(1, 1).put(0, 1).put(0, 2).put(0, 1).put(2, 6).put(1, 1);
    b.put(1, 1).put(700, 11).put(7, 3).put(0b10, 2);  // channel 0
    b.put(0, 1);                                      // channel 1
    b.put(0, 2);
    Stream s(b);
    IcsInfo_AAC ics;
    ChanPairElt_AAC cpe;
    MainHeader_AAC h;
    std::memset(&h, 0x55, sizeof h);
    ASSERT_EQ(kolsDecodeChanPairElt_MP4_AAC(&s.byte, &s.offset, &ics, &cpe, &h, 40, 4), StatusOk);
    EXPECT_EQ(h.ltp[0].ltpDataPresent, 1);
    EXPECT_EQ(h.ltp[0].ltpLag, 700);
    // The 3-bit index 7 is replaced by the coefficient it selects.
    EXPECT_EQ(h.ltp[0].ltpCoef, 22438);
    // Entry 0 is a flag for the channel as a whole, and band 0 starts at entry 1. Entries past the
    // two coded bands are cleared up to index 40.
    EXPECT_EQ(h.ltp[0].longUsed[0], 1);
    EXPECT_EQ(h.ltp[0].longUsed[1], 1);
    EXPECT_EQ(h.ltp[0].longUsed[2], 0);
    EXPECT_EQ(h.ltp[0].longUsed[40], 0);
    EXPECT_EQ(h.ltp[1].ltpDataPresent, 0);
    EXPECT_EQ(s.bitsRead(), b.size());
}

// Returns a header that points to the caller's mask, so ms must outlive it. The pointer is set
// after the fill, which would overwrite it otherwise.
MainHeader_AAC mainHeader(MsUsed_AAC& ms) {
    MainHeader_AAC h;
    std::memset(&h, 0x55, sizeof h);
    std::memset(&ms, 0x55, sizeof ms);
    h.pMsUsed = &ms;
    return h;
}

TEST(MainHeader, FillsTheMaskAndReadsTnsAndShortLtp) {
    MsUsed_AAC ms;
    BitString b;
    b.put(2, 2).put(1, 1).put(3, 4).put(0b1011011, 7).put(2, 2);  // eight-short, three groups, all M/S
    b.put(1, 1);                                                  // channel 0 TNS
    b.put(1, 1).put(1, 1).put(5, 4).put(2, 3).put(1, 1).put(0, 1).put(9, 4).put(7, 4);  // window 0: order 2
    b.put(1, 1).put(0, 1).put(3, 4).put(0, 3);                                          // window 1: order 0
    b.put(0, 6);
    // Window 0 has only its used bit. Later used windows add a bit that tells whether a lag
    // follows, so windows 0 to 7 read as 1, 0, 1 1 16, 0, 0, 1 0, 0, 0.
    b.put(1, 1).put(100, 11).put(0, 3);  // channel 0 LTP on windows 0, 2 (d = 16) and 5 (no lag)
    b.put(1, 1).put(0, 1).put(1, 1).put(1, 1).put(16, 5).put(0, 2).put(1, 1).put(0, 1).put(0, 2);
    b.put(0, 1).put(0, 1);  // channel 1: neither
    Stream s(b);
    MainHeader_AAC h = mainHeader(ms);
    // A header read to its end returns this status here, not StatusOk.
    ASSERT_EQ(kolsDecodeMainHeader_AAC(&s.byte, &s.offset, &h, 2, 1), StatusAacMainHeaderModeSet);
    EXPECT_EQ(s.bitsRead(), b.size());
    EXPECT_EQ(h.numWindowGroups, 3);
    EXPECT_EQ(h.windowGroupLength[2], 3);
    EXPECT_EQ(ms.msUsed[2][2], 1);
    // Mask 2 carries no flags in the stream; the reader sets the three coded bands itself and
    // leaves the next entry alone.
    EXPECT_EQ(ms.msUsed[2][3], 0x55);
    EXPECT_EQ(h.tns[0].nFilt[0], 1);
    // The resolution bit is stored as a width: 3 bits plus the flag, here 4.
    EXPECT_EQ(h.tns[0].coefRes[0], 4);
    EXPECT_EQ(h.tns[0].order[0], 2);
    EXPECT_EQ(h.tns[0].order[1], 0);
    EXPECT_EQ(h.tns[0].length[1], 3);
    EXPECT_EQ(h.tns[0].direction[0], 1);
    // Coefficients are signed in that width, so the 4-bit code 9 is 9 - 16 = -7 while 7 stays 7.
    EXPECT_EQ(h.tns[0].coef[0], -7);
    EXPECT_EQ(h.tns[0].coef[1], 7);
    EXPECT_EQ(h.ltp[0].shortLag[0], 100);
    // A coded lag of 16 stands for no difference from the channel's lag of 100. Window 5 has no
    // lag of its own and uses 100 as well.
    EXPECT_EQ(h.ltp[0].shortLag[2], 100);
    EXPECT_EQ(h.ltp[0].shortLag[5], 100);
    EXPECT_EQ(h.ltp[0].shortLagPresent[2], 1);
    EXPECT_EQ(h.tns[1].tnsDataPresent, 0);
}

TEST(MainHeader, RefusesWhatWouldOverrunItsArrays) {
    MsUsed_AAC ms;
    {
        BitString b;
        // A mask row holds 60 bands, so 61 must be refused before anything is written to it.
        b.put(0, 2).put(0, 1).put(61, 6).put(0, 2);
        Stream s(b);
        MainHeader_AAC h = mainHeader(ms);
        EXPECT_EQ(kolsDecodeMainHeader_AAC(&s.byte, &s.offset, &h, 2, 0), StatusAacBadMaxSfb);
    }
    {
        BitString b;
        b.put(0, 2).put(0, 1).put(60, 6).put(0, 2).put(1, 1).put(1, 2).put(0, 6).put(13, 5);
        Stream s(b);
        MainHeader_AAC h = mainHeader(ms);
        // The filter order is over the limit and stops the reader. By then the mask row has
        // already been cleared up to its last entry, 59, so an error may leave the header partly
        // filled.
        EXPECT_EQ(kolsDecodeMainHeader_AAC(&s.byte, &s.offset, &h, 2, 0), StatusAacBadTnsOrder);
        EXPECT_EQ(ms.msUsed[0][59], 0);
    }
    BitString b;
    b.put(0, 32);
    Stream s(b);
    MainHeader_AAC h = mainHeader(ms);
    // Two channels need a mask to write to, while a single channel can do without one. The stream
    // is all zeros, so it does not matter where an earlier call left the position.
    h.pMsUsed = nullptr;
    EXPECT_EQ(kolsDecodeMainHeader_AAC(&s.byte, &s.offset, &h, 2, 0), StatusNullPointer);
    EXPECT_EQ(kolsDecodeMainHeader_AAC(&s.byte, &s.offset, &h, 1, 0), StatusOk);
    EXPECT_EQ(kolsDecodeMainHeader_AAC(&s.byte, &s.offset, &h, 3, 0), StatusAacBadChannelCount);
    EXPECT_EQ(kolsDecodeMainHeader_AAC(&s.byte, &s.offset, &h, 1, 2), StatusAacBadToolFlag);
}

TEST(ExtensionHeader, ReadsDiffControlOnlyForBandsWithoutMs) {
    // Rows hold stale flags on bands 0..9; the stream's mask decides which of bands 4..7 read a bit.
    const struct {
        int mask;
        std::vector<int> msBits;  // bands 4..7 when the mask is 1
        int diffBits;
    } cases[] = {{1, {0, 1, 1, 0}, 2}, {2, {}, 0}, {0, {}, 4}, {3, {}, 4}};
    // A difference bit is read per channel for each band from 4 to 7 without M/S. With mask 1 and
    // flags 0, 1, 1, 0 these are bands 4 and 7, hence two bits. Mask 2 marks all of them and
    // leaves none; masks 0 and 3 mark none and leave four.
    for (const auto& c : cases) {
        MsUsed_AAC ms;
        // Were these old flags used in place of the stream's mask, no difference bits would be
        // read for masks 0 and 3.
        std::memset(&ms, 1, sizeof ms);
        BitString b;
        b.put(8, 6).put(c.mask, 2);
        for (const int bit : c.msBits) b.put(bit, 1);
        for (int ch = 0; ch < 2; ++ch) b.put((1 << c.diffBits) - 1, c.diffBits);
        // Spare bits that must stay unread, which is why the position check subtracts 8.
        b.put(0, 8);
        Stream s(b);
        ExtensionHeader_AAC h;
        std::memset(&h, 0, sizeof h);
        h.pMsUsed = &ms;
        ASSERT_EQ(kolsDecodeExtensionHeader_AAC(&s.byte, &s.offset, &h, 0, 1, 1, 4, 10, 0), StatusOk) << c.mask;
        EXPECT_EQ(s.bitsRead(), b.size() - 8) << "mask " << c.mask;
        // Looks for the last bit read at index diffBits - 1, for example 1 for mask 1. With no
        // bits read, entry 0 must still be zero.
        EXPECT_EQ(h.diffControl[1][c.diffBits - (c.diffBits > 0)], c.diffBits > 0) << "mask " << c.mask;
    }
}

TEST(ExtensionHeader, ChecksItsFlagsAndItsBandLimit) {
    BitString b;
    b.put(61, 6).put(0, 26);
    Stream s(b);
    ExtensionHeader_AAC h;
    h.pMsUsed = nullptr;
    // The coded band count of 61 is too large for a long window.
    EXPECT_EQ(kolsDecodeExtensionHeader_AAC(&s.byte, &s.offset, &h, 0, 0, 0, 0, 51, 0), StatusAacBadMaxSfb);
    // Each row spoils one argument and expects the status that belongs to it; the others stay at
    // zero.
    const struct {
        int tns, ms, diff, start, end, sequence;
        Status status;
    } cases[] = {{2, 0, 0, 0, 0, 0, StatusAacBadToolFlag},        {0, 2, 0, 0, 0, 0, StatusAacBadMsFlag},
                 {0, 0, 2, 0, 0, 0, StatusAacBadDiffControlFlag}, {0, 0, 0, 52, 0, 0, StatusAacBadMaxSfb},
                 {0, 0, 0, 0, -1, 0, StatusAacBadMaxSfb},         {0, 0, 0, 0, 0, 4, StatusAacBadWindowSequence}};
    for (const auto& c : cases) {
        EXPECT_EQ(
            kolsDecodeExtensionHeader_AAC(&s.byte, &s.offset, &h, c.tns, c.ms, c.diff, c.start, c.end, c.sequence),
            c.status);
    }
    // An eight-short header with mask 1 and no rows to write into.
    BitString e;
    e.put(3, 4).put(1, 2).put(0, 26);
    Stream t(e);
    // Mask 1 has flags to store, so the missing rows are an error here.
    EXPECT_EQ(kolsDecodeExtensionHeader_AAC(&t.byte, &t.offset, &h, 0, 1, 0, 0, 3, 2), StatusNullPointer);
}

}  // namespace
}  // namespace kolac::test
