/*
 * Compares the example AAC decoder with FFmpeg's on streams that FFmpeg encodes from generated
 * music. Each test passes a stream from encode() to decodeOurs(), and most pass it to
 * decodeTheirs() as well, then compare samples, signal-to-noise ratio or band energies, whichever
 * the coding tool allows. The tool counters that come back with the samples show that a stream
 * really used the feature under test. For two cases the stream is rewritten bit by bit first:
 * withPrediction() inserts long-term prediction, and toAdif() replaces the ADTS framing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "aac_decode/aac_decoder.h"
#include "common/audio.h"
#include "common/decoding.h"
#include "common/music.h"
#include "support/bit_string.h"
#include "support/peers.h"
#include "support/signals.h"

namespace kolac::test {
namespace {

using examples::AacToolUse;
using examples::Bytes;

struct Decoded {
    std::vector<int16_t> samples;
    AacToolUse use;
    std::vector<std::string> warnings;
};

Decoded decodeOurs(const Bytes& stream) {
    struct Sink : examples::FrameSink {
        Decoded d;
        void onFrame(const examples::Frame& f) override {
            d.samples.insert(d.samples.end(), f.samples.begin(), f.samples.end());
        }
        void onDamage(size_t at, std::string_view why) override {
            d.warnings.push_back(std::to_string(at) + ": " + std::string(why));
        }
    } sink;
    examples::ByteReader reader(stream);
    // The counters are written straight into the sink's result, so samples, warnings and tool use
    // return as one value.
    examples::decodeAac(reader, sink, sink.d.use);
    return sink.d;
}

// FFmpeg's float decoder, or FAAD2, as 16-bit samples.
std::vector<int16_t> decodeTheirs(const Bytes& stream, const std::string& command) {
    const Bytes raw = runPeer(command, stream).output;
    std::vector<int16_t> samples(raw.size() / 2);
    // The peer writes the low byte first. The bytes 0xFE 0xFF give 65534, which the cast turns
    // into -2.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(raw[2 * i] | raw[2 * i + 1] << 8);
    return samples;
}

// The decoder is named before -i, so it applies to the input; the last -f asks for bare 16-bit
// samples without a header.
const char* const Ffmpeg = "ffmpeg -v error -f aac -c:a aac -i in -f s16le out";

Bytes encode(int rate, int channels, double seconds, const std::string& options) {
    const Bytes wav = examples::toWav(examples::makeMusic(rate, channels, seconds));
    return runPeer("ffmpeg -v error -i in -c:a aac " + options + " -f adts out", wav).output;
}

// Looks only at the length both have in common, so a caller that needs equal lengths must check
// them itself. The difference is formed as an int and cannot overflow.
int largestDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    int worst = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

TEST(AacDecode, MatchesFfmpegWithinOneStep) {
    const struct {
        int rate, channels;
        const char* options;
    } cases[] = {{44100, 2, "-b:a 160k"}, {48000, 2, "-b:a 96k"}, {32000, 1, "-b:a 48k"}, {22050, 2, "-b:a 32k"}};
    for (const auto& c : cases) {
        // Noise substitution is switched off because each decoder makes its own random values,
        // which no sample comparison could match.
        const Bytes stream = encode(c.rate, c.channels, 3, std::string(c.options) + " -aac_pns 0");
        const Decoded ours = decodeOurs(stream);
        const auto theirs = decodeTheirs(stream, Ffmpeg);
        const std::string name = std::to_string(c.rate) + " Hz " + c.options;
        // The streamed message is evaluated only when the expectation fails, that is, when there
        // is a first warning to show.
        EXPECT_TRUE(ours.warnings.empty()) << name << ": " << ours.warnings.front();
        EXPECT_EQ(ours.samples.size(), theirs.size()) << name;
        EXPECT_LE(largestDifference(ours.samples, theirs), 1) << name;
        const AacToolUse& u = ours.use;
        // The match above proves little unless the music made the encoder switch windows and use
        // the other tools, so their counts are checked too.
        EXPECT_TRUE(u.shortFrames > 0 && u.startFrames > 0 && u.stopFrames > 0) << name;
        EXPECT_GT(u.tnsFilters, 0) << name;
        if (c.channels == 2) {
            EXPECT_TRUE(u.msBands > 0 && u.intensityBands > 0) << name;
        }
        EXPECT_EQ(u.noiseBands, 0) << name;
    }
}

// Power in 16 bands of equal width, from periodograms of 256 samples, channel by channel.
std::vector<double> bandEnergies(const std::vector<int16_t>& samples, int channels) {
    // 128 frequencies fall into 16 bands of 8: k = 17 belongs to band 2.
    constexpr int N = 256, Bands = 16;
    std::vector<double> energies(Bands * channels, 0.0);
    // One row of 256 values for each frequency; computing them once spares the inner loop below
    // its sine and cosine calls.
    std::vector<double> cosines(N * N / 2), sines(N * N / 2);
    for (int k = 0; k < N / 2; ++k) {
        for (int n = 0; n < N; ++n) {
            cosines[k * N + n % N] = std::cos(2 * M_PI * k * n / N);
            sines[k * N + n % N] = std::sin(2 * M_PI * k * n / N);
        }
    }
    const size_t frames = samples.size() / channels;
    for (int c = 0; c < channels; ++c) {
        // A last block of fewer than 256 samples is left out.
        for (size_t start = 0; start + N <= frames; start += N) {
            for (int k = 0; k < N / 2; ++k) {
                double re = 0, im = 0;
                for (int n = 0; n < N; ++n) {
                    const double x = samples[(start + n) * channels + c];
                    re += x * cosines[k * N + n];
                    im += x * sines[k * N + n];
                }
                // Each channel has 16 consecutive entries, so band 2 of the second channel is
                // entry 18.
                energies[c * Bands + k * Bands / (N / 2)] += re * re + im * im;
            }
        }
    }
    return energies;
}

TEST(AacDecode, SubstitutesNoiseOfTheCodedEnergy) {
    for (const int channels : {1, 2}) {
        const Bytes stream = encode(44100, channels, 3, "-b:a 64k");
        const Decoded ours = decodeOurs(stream);
        ASSERT_TRUE(ours.warnings.empty()) << ours.warnings.front();
        EXPECT_GT(ours.use.noiseBands, 100);
        const auto mine = bandEnergies(ours.samples, channels);
        const auto reference = bandEnergies(decodeTheirs(stream, Ffmpeg), channels);
        for (size_t b = 0; b < mine.size(); ++b) {
            // Noise can agree only in power. One decibel either way allows a ratio from about 0.79
            // to 1.26.
            EXPECT_NEAR(10 * std::log10(mine[b] / reference[b]), 0, 1)
                << "band " << b << ", " << channels << " channels";
        }
    }
}

TEST(AacDecode, Main) {
    const Bytes stream = encode(44100, 2, 3, "-profile:a aac_main -aac_pred 1 -aac_pns 0 -b:a 128k");
    const Decoded ours = decodeOurs(stream);
    ASSERT_TRUE(ours.warnings.empty()) << ours.warnings.front();
    EXPECT_EQ(ours.use.objectType, 1);
    EXPECT_GT(ours.use.predictionFrames, 10);
    const auto theirs = decodeTheirs(stream, Ffmpeg);
    ASSERT_EQ(ours.samples.size(), theirs.size());
    // Main-profile prediction adapts to the decoder's own earlier output, so small rounding
    // differences carry forward. A signal-to-noise bound takes the place of the one-step limit.
    EXPECT_GE(signalToNoise(ours.samples, theirs), 50);
}

// Rewrites a mono LTP-profile stream whose frames carry no prediction so that every long frame after the first
// few predicts from `lag` with every band. The inserted bits are whole bytes less the few appended at the end,
// where a decoder stops at the block's end.
Bytes withPrediction(const Bytes& adts, int lag) {
    Bytes out;
    for (size_t pos = 0, frame = 0; pos + 7 <= adts.size(); ++frame) {
        // The 13-bit frame length, header included, is spread over three bytes: 2 bits, 8 bits and
        // 3 bits.
        const size_t length = (adts[pos + 3] & 3u) << 11 | adts[pos + 4] << 3 | adts[pos + 5] >> 5;
        // Bit i of the payload, most significant first, counted from behind a 7-byte header; the
        // stream must therefore carry no CRC words.
        const auto bit = [&](size_t i) { return adts[pos + 7 + i / 8] >> (7 - i % 8) & 1; };
        const size_t bits = (length - 7) * 8;
        BitString b;
        // A single channel element: id, tag, global_gain, ics_reserved_bit, window_sequence, window_shape, max_sfb.
        const bool single = bit(0) == 0 && bit(1) == 0 && bit(2) == 0;
        // The fields before it take 3 + 4 + 8 + 1 = 16 bits. Sequence 2 is the eight-short-window
        // form, whose layout differs from here on, so the value read into maxSfb below is not used
        // for it.
        const int sequence = bit(16) << 1 | bit(17);
        int maxSfb = 0;
        for (size_t i = 19; i < 25; ++i) maxSfb = maxSfb << 1 | bit(i);
        for (size_t i = 0; i < bits; ++i) {
            // Bit 25 is the flag that says whether prediction data follow. Waiting for frame 3
            // gives the predictor some decoded output to look back on.
            if (i == 25 && single && sequence != 2 && frame >= 3 && bit(25) == 0) {
                // The raised flag, the long-term flag, the lag and the gain index take 16 bits,
                // and one bit for each band follows. With 40 bands the frame grows by 16 + 40 - 1
                // = 55 bits, since the old flag is dropped.
                b.put(1, 1).put(1, 1).put(lag, 11).put(1, 3);  // a gain of 0.7, which keeps the loop stable
                for (int sfb = 0; sfb < std::min(maxSfb, 40); ++sfb) b.put(1, 1);
                continue;
            }
            b.put(bit(i), 1);
        }
        b.alignToByte();
        const size_t newLength = 7 + b.bytes().size();
        Bytes header(adts.begin() + static_cast<long>(pos), adts.begin() + static_cast<long>(pos + 7));
        // The masks keep the neighbouring header fields. A length of 300 puts 0 in the low bits of
        // byte 3, 37 in byte 4 and 4 in the top three bits of byte 5.
        header[3] = static_cast<uint8_t>((header[3] & 0xFC) | newLength >> 11);
        header[4] = static_cast<uint8_t>(newLength >> 3);
        header[5] = static_cast<uint8_t>((header[5] & 0x1F) | (newLength & 7) << 5);
        out.insert(out.end(), header.begin(), header.end());
        out.insert(out.end(), b.bytes().begin(), b.bytes().end());
        // Advances by the old length, because pos counts in the input.
        pos += length;
    }
    return out;
}

TEST(AacDecode, LongTermPrediction) {
    const Bytes plain = encode(44100, 1, 2, "-strict -2 -profile:a aac_ltp -aac_pns 0 -b:a 64k");
    // The lag field has 11 bits, so 2000 lies close to its limit of 2047.
    for (const int lag : {300, 1024, 2000}) {
        const Bytes stream = withPrediction(plain, lag);
        const Decoded ours = decodeOurs(stream);
        ASSERT_TRUE(ours.warnings.empty()) << ours.warnings.front();
        EXPECT_EQ(ours.use.objectType, 4);
        EXPECT_GT(ours.use.ltpFrames, 20);
        const auto theirs = decodeTheirs(stream, Ffmpeg);
        ASSERT_EQ(ours.samples.size(), theirs.size());
        EXPECT_LE(largestDifference(ours.samples, theirs), 2) << "lag " << lag;
        EXPECT_GT(largestDifference(ours.samples, decodeOurs(plain).samples), 100);  // the prediction is heard
    }
}

// The ADTS stream's raw blocks behind an ADIF header with one program config element.
Bytes toAdif(const Bytes& adts, int sfIndex, int channels) {
    BitString b;
    // The first two values spell ADIF. The single 1 marks a variable rate, for which no buffer
    // fullness follows, and the last 0 stands for one program config element.
    b.put(0x4144, 16).put(0x4946, 16).put(0, 1).put(0, 1).put(0, 1).put(1, 1).put(160000, 23).put(0, 4);
    b.put(0, 4).put(1, 2).put(sfIndex, 4).put(1, 4).put(0, 4).put(0, 4).put(0, 2).put(0, 3).put(0, 4);
    // The one front element is a channel pair for stereo and a single channel for mono. The final
    // byte is the length of an empty comment.
    b.put(0, 3).put(channels == 2, 1).put(0, 4).alignToByte().put(0, 8);
    Bytes adif = b.bytes();
    for (size_t pos = 0; pos + 7 <= adts.size();) {
        const size_t length = (adts[pos + 3] & 3u) << 11 | adts[pos + 4] << 3 | adts[pos + 5] >> 5;
        // A cleared lowest bit means that a CRC word lengthens the header to 9 bytes.
        const size_t header = (adts[pos + 1] & 1) != 0 ? 7 : 9;
        adif.insert(adif.end(), adts.begin() + static_cast<long>(pos + header),
                    adts.begin() + static_cast<long>(pos + length));
        pos += length;
    }
    return adif;
}

TEST(AacDecode, ReadsAdifAsItReadsAdts) {
    for (const int channels : {1, 2}) {
        const Bytes adts = encode(48000, channels, 1, "-b:a 96k");
        const Decoded fromAdts = decodeOurs(adts);
        // 3 is the index of 48000 Hz and must agree with the rate encoded above. Noise
        // substitution may stay on, as the same decoder runs both times and has to repeat itself
        // exactly.
        const Decoded fromAdif = decodeOurs(toAdif(adts, 3, channels));
        EXPECT_TRUE(fromAdif.warnings.empty()) << fromAdif.warnings.front();
        EXPECT_EQ(fromAdif.use.frames, fromAdts.use.frames);
        EXPECT_EQ(fromAdif.samples, fromAdts.samples);
    }
}

}  // namespace
}  // namespace kolac::test
