/*
 * Tests the example MP3 decoder on streams from LAME and FFmpeg, against mpg123 and FFmpeg as
 * reference decoders or against its own result for an unaltered stream. Generated music goes
 * through runPeer() to an encoder, and Recording collects the frames, samples and warnings of one
 * decoding. The damage and tag tests edit the encoded bytes and then state exactly what may
 * change: one frame and one warning, or nothing at all. Whether the encoder writes an Info frame
 * decides if delay and padding can be trimmed, so the options of both sides have to match.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/decoding.h"
#include "common/music.h"
#include "mp3_decode/decoder.h"
#include "support/peers.h"
#include "support/signals.h"

namespace kolac::test {
namespace {

// Streams from another encoder, decoded here and by another decoder; neither trims the encoder's delay.
TEST(Mp3DecodeInterop, StreamsFromAnotherEncoderMatchAnotherDecoderWithinOneUnit) {
    const struct {
        int rate, channels;
        const char* options;
    } cases[] = {
        {44100, 2, "-m s -b 192"}, {44100, 2, "-m j -V 2"}, {48000, 2, "-m j -b 320"}, {32000, 1, "-m m -b 48"},
        {22050, 2, "-m j -b 64"},  {24000, 1, "-m m -V 6"}, {16000, 2, "-m s -b 32"},  {44100, 2, "-m j -b 64 -q 0"},
    };
    for (const auto& [rate, channels, options] : cases) {
        const examples::Audio music = examples::makeMusic(rate, channels, 1.5);
        // With -t LAME writes no Info frame, so the example decoder learns of no delay to trim;
        // --no-gapless keeps mpg123 from trimming either. The rate is given in kHz, so 44100
        // becomes 44.100000.
        const std::string lame =
            std::string("lame --quiet -t --resample ") + std::to_string(rate / 1000.0) + " " + options + " in out";
        const examples::Bytes stream = runPeer(lame, examples::toWav(music)).output;
        const auto reference = examples::fromRaw(runPeer("mpg123 -q --no-gapless -s in > out", stream).output);
        const examples::Recording recording(examples::decodeMp3, stream);
        EXPECT_TRUE(recording.warnings().empty()) << options;
        EXPECT_LE(maxError(recording.samples(), reference), 1) << rate << " Hz, " << options;
    }
}

// One second at a constant 128 kbit/s without an Info frame: the first frame is already music, and
// frame lengths follow from the padding bit alone.
examples::Bytes encodedMusic() {
    const examples::Audio music = examples::makeMusic(44100, 2, 1.0);
    return runPeer("lame --quiet -t -b 128 in out", examples::toWav(music)).output;
}

TEST(Mp3DecodeInterop, SkipsADamagedFrameAndGoesOn) {
    const examples::Bytes clean = encodedMusic();
    const examples::Recording intact(examples::decodeMp3, clean);
    ASSERT_GT(intact.frameCount(), 20u);
    EXPECT_TRUE(intact.warnings().empty());

    // Frame 10's first record switches windows with block type 0, which no stream may.
    examples::Bytes damaged = clean;
    const size_t frameBytes = 417;  // 128 kbit/s at 44.1 kHz, without padding
    size_t at = 0;
    // Bit 1 of a header's third byte marks a padded frame of 418 bytes, so the position is found
    // by stepping through ten headers.
    for (int frame = 0; frame < 10; ++frame) at += frameBytes + ((damaged[at + 2] & 2) != 0 ? 1 : 0);
    // Confirms that the steps ended on a frame header before its side information is altered.
    ASSERT_EQ(damaged[at], 0xFF);
    // Four header bytes and six bytes of side information precede this one. Setting 0x04 raises
    // the window-switching bit and clearing 0x03 makes the block type 0: 0x7B becomes 0x7C.
    damaged[at + 10] = static_cast<uint8_t>((damaged[at + 10] | 0x04) & ~0x03);  // side-information bits 53..55
    const examples::Recording recording(examples::decodeMp3, damaged);
    EXPECT_EQ(recording.frameCount(), intact.frameCount() - 1);
    ASSERT_EQ(recording.warnings().size(), 1u);
    // The one warning has to name the byte position of the damaged frame.
    EXPECT_NE(recording.warnings()[0].find(std::to_string(at)), std::string::npos) << recording.warnings()[0];
}

TEST(Mp3DecodeInterop, FindsFramesAfterTagsAndJunk) {
    const examples::Bytes clean = encodedMusic();
    const examples::Recording intact(examples::decodeMp3, clean);
    // The size field counts the 20 bytes after the 10-byte header, so the whole tag takes 30.
    examples::Bytes tagged = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 20};
    tagged.resize(30, 0xFF);  // a tag body of sync-like bytes
    // These bytes begin like a real header, so the search has to reject them and still find the
    // true frame right behind.
    tagged.insert(tagged.end(), {0xFF, 0xFB, 0x12});
    tagged.insert(tagged.end(), clean.begin(), clean.end());
    examples::Bytes trailer(128, 0);
    trailer[0] = 'T', trailer[1] = 'A', trailer[2] = 'G';
    tagged.insert(tagged.end(), trailer.begin(), trailer.end());
    const examples::Recording recording(examples::decodeMp3, tagged);
    EXPECT_EQ(recording.samples(), intact.samples());
    EXPECT_EQ(recording.warnings().size(), 1u);  // the three stray bytes
}

// The spaces at both ends let the result stand between other options.
std::string resampleTo(int rate) { return " --resample " + std::to_string(rate / 1000.0) + " "; }

// The encoders' own decoders give the source's length: the Info frame is no sound, and the LAME tag says how
// many samples of delay and padding the encoder added.
TEST(Mp3DecodeInterop, LameStreamsDecodeToTheSourcesLength) {
    const struct {
        int rate, channels;
        const char* encoder;
    } cases[] = {
        {44100, 2, "lame --quiet -b 128 in out"},
        {44100, 2, "lame --quiet -V 2 in out"},
        {44100, 2, "lame --quiet -p -b 160 in out"},  // with CRC words
        {32000, 1, "lame --quiet -m m -V 5 in out"},
        {22050, 2, "lame --quiet -b 64 in out"},  // MPEG-2, 576 samples a frame
        {48000, 2, "ffmpeg -v error -i in -c:a libmp3lame -b:a 192k -f mp3 out"},
    };
    for (const auto& [rate, channels, encoder] : cases) {
        const examples::Audio music = examples::makeMusic(rate, channels, 1.3);
        const examples::Bytes stream = runPeer(encoder, examples::toWav(music)).output;
        // FFmpeg's output serves to check the length, mpg123's to check the samples.
        const auto ffmpeg = examples::fromRaw(runPeer("ffmpeg -v error -i in -f s16le out", stream).output);
        const auto mpg123 = examples::fromRaw(runPeer("mpg123 -q -s in > out", stream).output);
        const examples::Recording recording(examples::decodeMp3, stream);
        EXPECT_TRUE(recording.warnings().empty()) << encoder;
        EXPECT_EQ(recording.samples().size(), music.samples.size()) << encoder;
        EXPECT_EQ(recording.samples().size(), ffmpeg.size()) << encoder;
        EXPECT_LE(maxError(recording.samples(), mpg123), 1) << encoder;

        // Untrimmed, the Info frame is a frame of silence and the encoder's delay and padding stay.
        const examples::Recording untrimmed(examples::decodeMp3Untrimmed, stream);
        // A frame holds 1152 samples a channel from 32 kHz up and 576 below; at 44.1 kHz in stereo
        // that makes 2304 values.
        const size_t frameSamples = (rate >= 32000 ? 1152 : 576) * static_cast<size_t>(channels);
        ASSERT_EQ(untrimmed.samples().size() % frameSamples, 0u) << encoder;
        EXPECT_TRUE(std::all_of(untrimmed.samples().begin(), untrimmed.samples().begin() + frameSamples,
                                [](int16_t sample) { return sample == 0; }));
        // The surplus must exceed the silent Info frame alone, because delay and padding remain as
        // well.
        EXPECT_GT(untrimmed.samples().size(), recording.samples().size() + frameSamples) << encoder;
    }
}

// A free-format frame is as long as the distance to the next header; a sync pattern inside a frame must not be
// taken for that header.
TEST(Mp3DecodeInterop, FreeFormatStreamsMatchAnotherDecoderWithinOneUnit) {
    for (const int rate : {32000, 44100, 48000}) {
        const examples::Bytes wav = examples::toWav(examples::makeMusic(rate, 2, 1.0));
        // 400 and 640 lie above 320 kbit/s, the highest rate that the Layer III table can name, so
        // only free format can carry them.
        for (const int kbps : {96, 224, 400, 640}) {
            const std::string lame =
                "lame --quiet --freeformat -b " + std::to_string(kbps) + resampleTo(rate) + "in out";
            const examples::Bytes stream = runPeer(lame, wav).output;
            ASSERT_EQ(stream[2] >> 4, 0) << lame;  // bit-rate index 0: free format
            const auto reference = examples::fromRaw(runPeer("mpg123 -q -s in > out", stream).output);
            const examples::Recording recording(examples::decodeMp3, stream);
            EXPECT_TRUE(recording.warnings().empty()) << lame;
            EXPECT_LE(maxError(recording.samples(), reference), 1) << lame;

            // The Info frame's unused bytes take a copy of its header 21 bytes before its end.
            const size_t infoBytes = static_cast<size_t>(144 * kbps * 1000 / rate);
            examples::Bytes planted = stream;
            std::copy_n(stream.begin(), 4, planted.begin() + static_cast<ptrdiff_t>(infoBytes - 21));
            EXPECT_EQ(examples::Recording(examples::decodeMp3, planted).samples(), recording.samples()) << lame;
        }
    }
}

// Tags, in the order in which they follow the last frame; their bodies hold sync patterns.
examples::Bytes tagBytes(const std::string& kind) {
    const auto text = [](examples::Bytes& out, std::string_view letters) {
        out.insert(out.end(), letters.begin(), letters.end());
    };
    // Appends the value low byte first: 2000 becomes 0xD0, 0x07, 0, 0.
    const auto number = [](examples::Bytes& out, uint32_t value) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> 8 * i));
    };
    const examples::Bytes syncs = {0xFF, 0xFB, 0x90, 0x64, 0xFF, 0xFB, 0x90, 0x44};
    examples::Bytes id3v1 = {'T', 'A', 'G'};
    id3v1.insert(id3v1.end(), syncs.begin(), syncs.end());
    // An ID3v1 tag has a fixed size of 128 bytes, so the rest is filled with spaces.
    id3v1.resize(128, ' ');

    examples::Bytes tag;
    if (kind == "APE") {
        examples::Bytes item;
        number(item, static_cast<uint32_t>(syncs.size()));
        number(item, 0);
        // The explicit length of 6 keeps the zero byte that ends the key.
        text(item, std::string_view("Title\0", 6));
        item.insert(item.end(), syncs.begin(), syncs.end());
        for (const uint32_t flags : {0xA0000000u, 0x80000000u}) {  // header, then footer
            text(tag, "APETAGEX");
            // The size counts the item and the 32-byte footer but not the header: 22 + 32 = 54.
            // Header and footer differ only in their flags.
            for (const uint32_t field : {2000u, static_cast<uint32_t>(item.size() + 32), 1u, flags, 0u, 0u}) {
                number(tag, field);
            }
            if (flags == 0xA0000000u) tag.insert(tag.end(), item.begin(), item.end());
        }
    } else if (kind == "Lyrics3") {
        text(tag, "LYRICSBEGIN[00:01]");
        tag.insert(tag.end(), syncs.begin(), syncs.end());
        text(tag, "LYRICSEND");
    } else if (kind == "Lyrics3 v2") {
        text(tag, "LYRICSBEGINLYR00008");
        tag.insert(tag.end(), syncs.begin(), syncs.end());
        // Taken before the size itself is appended, as it covers only what precedes it: 11 + 8 + 8
        // = 27 bytes, written as 000027.
        const std::string size = std::to_string(tag.size());
        text(tag, std::string(6 - size.size(), '0') + size + "LYRICS200");
    } else if (kind == "ID3v2") {
        tag = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, static_cast<uint8_t>(syncs.size())};
        tag.insert(tag.end(), syncs.begin(), syncs.end());
        // An ID3v2 tag is returned alone, without the ID3v1 tag that ends the other kinds.
        return tag;
    }
    // For the kind ID3v1 nothing has been added yet, so this tag is the whole result.
    tag.insert(tag.end(), id3v1.begin(), id3v1.end());
    return tag;
}

TEST(Mp3DecodeInterop, AFrameThatATagFollowsDecodes) {
    const examples::Bytes stream = encodedMusic();
    const size_t firstFrameBytes = 417 + ((stream[2] & 2) != 0 ? 1 : 0);
    const examples::Bytes oneFrame(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(firstFrameBytes));
    for (const std::string kind : {"ID3v1", "APE", "Lyrics3", "Lyrics3 v2", "ID3v2"}) {
        // The single frame is the hard case: no second header follows to confirm it, so the
        // decoder must accept it with a tag or the end of the data behind it.
        for (const examples::Bytes& frames : {oneFrame, stream}) {
            // Decoding the same frames without a tag gives the standard: the tag may add no frame,
            // sample or warning.
            const examples::Recording plain(examples::decodeMp3, frames);
            examples::Bytes tagged = frames;
            const examples::Bytes tag = tagBytes(kind);
            tagged.insert(tagged.end(), tag.begin(), tag.end());
            const examples::Recording recording(examples::decodeMp3, tagged);
            EXPECT_EQ(recording.frameCount(), plain.frameCount()) << kind;
            EXPECT_EQ(recording.samples(), plain.samples()) << kind;
            EXPECT_TRUE(recording.warnings().empty()) << kind << ": " << recording.warnings().front();
        }
    }
}

}  // namespace
}  // namespace kolac::test
