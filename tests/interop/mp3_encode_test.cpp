/*
 * Encodes synthetic music, tones, clicks and silence to MP3 and checks the result from two sides:
 * what the encoder reports about its own work, and what decoders make of the stream. Most tests
 * build an input, encode it, run the stream through mpg123, ffmpeg and the project's own decoder,
 * then compare levels after shifting by the encoder delay. Energies per granule of 576 samples
 * show whether a channel was lost or moved for a short while, which a level over the whole signal
 * would hide. One test sets the noise level beside another encoder's.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <numbers>

#include "common/decoding.h"
#include "common/music.h"
#include "mp3_decode/decoder.h"
#include "mp3_encode/encoder.h"
#include "mp3_encode/quality.h"
#include "support/peers.h"

namespace kolac::test {
namespace {

using examples::Audio;

struct Decoded {
    Audio audio;
    std::string messages;
};

// Decodes with the project's own decoder in process, or with a peer program that is given the
// stream as "in" and leaves a WAV as "out". A name other than "ours" and "mpg123" selects ffmpeg.
// Warnings and peer messages end up in the same field, so a test can ask for an empty string
// whichever decoder ran.
Decoded decodeWith(const std::string& program, const examples::Bytes& stream) {
    if (program == "ours") {
        const examples::Recording recording(examples::decodeMp3, stream);
        std::string messages;
        for (const auto& warning : recording.warnings()) messages += warning + "\n";
        return {recording.audio(), messages};
    }
    const std::string command =
        program == "mpg123" ? "mpg123 -q -w out in" : "ffmpeg -loglevel error -f mp3 -i in -f wav out";
    auto result = runPeer(command, stream);
    return {examples::fromWav(result.output), result.messages};
}

Audio tone(int rate, int channels, double seconds, double hertz, double level) {
    Audio audio{rate, channels, std::vector<int16_t>(static_cast<size_t>(rate * seconds) * channels)};
    for (size_t i = 0; i < audio.samples.size(); ++i) {
        // The integer division gives the interleaved samples of one instant the same time, so the
        // channels are identical: with two channels, i = 6 and i = 7 both give 3 / rate.
        const double t = double(i / channels) / rate;
        audio.samples[i] = static_cast<int16_t>(std::lround(level * std::sin(2 * std::numbers::pi * hertz * t)));
    }
    return audio;
}

Audio clicks(int rate, double seconds) {
    Audio audio{rate, 2, std::vector<int16_t>(static_cast<size_t>(rate * seconds) * 2)};
    // At 44100 Hz the clicks start at samples 11025, 25725, 40425 and so on. The margin of 200
    // keeps the 60 samples of a burst inside the signal. ShortBlocksCoverEachClick repeats this
    // loop's start, step and limit, so they have to change together.
    for (size_t at = rate / 4; at + 200 < audio.samplesPerChannel(); at += rate / 3) {
        // A burst of 2 kHz that dies away within a millisecond or so.
        for (int k = 0; k < 60; ++k) {
            const auto v = static_cast<int16_t>(
                std::lround(24000 * std::exp(-k / 10.0) * std::sin(2 * std::numbers::pi * 2000 * k / rate)));
            // The right channel is inverted and at half level, so the two channels differ in sign
            // and size.
            audio.samples[2 * (at + k)] = v;
            audio.samples[2 * (at + k) + 1] = static_cast<int16_t>(-v / 2);
        }
    }
    return audio;
}

Audio bothChannels(const Audio& mono) {
    Audio stereo{mono.sampleRate, 2, {}};
    for (const int16_t v : mono.samples) stereo.samples.insert(stereo.samples.end(), {v, v});
    return stereo;
}

struct Case {
    const char* name;
    std::function<Audio()> make;
    examples::EncodeOptions options;
};

// The round trip measures the delay only on the first entry, so the order matters. The options are
// the bit rate in kbit/s and whether scfsi is wanted.
const Case Cases[] = {
    {"128k joint stereo", [] { return examples::makeMusic(44100, 2, 3); }, {128, false}},
    {"L = R at 96k", [] { return bothChannels(examples::makeMusic(44100, 1, 3)); }, {96, false}},
    {"clicks at 64k", [] { return clicks(44100, 3); }, {64, false}},
    {"full-scale 15 kHz at 32k", [] { return tone(44100, 2, 2, 15000, 32767); }, {32, false}},
    {"scfsi set", [] { return examples::makeMusic(48000, 2, 3); }, {160, true}},
    {"scfsi set with intensity at 56k", [] { return examples::makeMusic(32000, 2, 3); }, {56, true}},
    {"320k mono at 32 kHz", [] { return examples::makeMusic(32000, 1, 3); }, {320, false}},
    {"silence",
     [] {
         return Audio{44100, 2, std::vector<int16_t>(2 * 44100)};
     },
     {128, false}},
};

TEST(Mp3Encode, RoundTripsThroughOtherDecoders) {
    for (const Case& test : Cases) {
        SCOPED_TRACE(test.name);
        const Audio input = test.make();
        examples::EncodeReport report;
        const auto stream = examples::encodeMp3(input, test.options, &report);
        EXPECT_EQ(report.lengthMismatches, 0u);
        EXPECT_EQ(report.overspentFrames, 0u);
        // Without this check the scfsi cases could pass although the encoder never made use of it.
        if (test.options.scfsi) {
            EXPECT_GT(report.scfsiGranules, 0u);
        }
        // The asked rate: every frame has its nominal length, padding included.
        const double seconds = double(report.frames) * 1152 / input.sampleRate;
        // At 128k and 44.1 kHz a frame should take 144 * 128000 / 44100 = 417.96 bytes, so lengths
        // of 417 and 418 have to alternate in the right proportion. Frames of 417 bytes alone
        // would give 127.71 kbit/s and fail.
        EXPECT_NEAR(double(stream.size()) * 8 / seconds / 1000, test.options.kbps, 0.01);

        for (const std::string program : {"mpg123", "ffmpeg", "ours"}) {
            const Decoded decoded = decodeWith(program, stream);
            EXPECT_EQ(decoded.messages, "") << program;
            EXPECT_EQ(decoded.audio.channels, input.channels) << program;
            // Decoders give back whole frames, so the output has the encoder's delay and the
            // filling of the last frame on top of the input's length.
            EXPECT_EQ(decoded.audio.samplesPerChannel(), report.frames * 1152) << program;
            const int delay = report.encoderDelay;
            if (&test == &Cases[0]) {
                EXPECT_EQ(examples::findDelay(input, decoded.audio, 3000), delay) << program;
            }
            Audio aligned = decoded.audio;
            // The delay counts samples per channel, hence the factor for interleaved data. The
            // resize then cuts the tail, so both levels cover the same stretch.
            aligned.samples.erase(aligned.samples.begin(), aligned.samples.begin() + delay * aligned.channels);
            aligned.samples.resize(input.samples.size());
            const auto in = examples::rms(input), out = examples::rms(aligned);
            for (int c = 0; c < input.channels; ++c) {
                // A silent channel has to come back as exact zeros. It also has no level in dB,
                // since the ratio below would divide by zero.
                if (in[c] == 0) {
                    EXPECT_EQ(out[c], 0) << program << " channel " << c;
                } else {
                    EXPECT_NEAR(20 * std::log10(out[c] / in[c]), 0, 1.0) << program << " channel " << c;
                }
            }
        }
    }
}

TEST(Mp3Encode, ShortBlocksCoverEachClick) {
    const Audio input = clicks(44100, 3);
    examples::EncodeReport report;
    examples::encodeMp3(input, {64, false}, &report);
    // Granule j's short windows reach the samples 576 j - 128 .. 576 j + 640 of the padded input.
    for (size_t at = 44100 / 4; at + 200 < input.samplesPerChannel(); at += 44100 / 3) {
        // A point 10 samples into the click, moved to the padded input, which starts 480 samples
        // earlier.
        const auto c = static_cast<int>(at) + 480 + 10;
        bool covered = false;
        // For the click at 11025, c is 11515 and j runs from 18 to 20. Granule 18 ends at 11008
        // and is ruled out by the range check below; 19 (10816 .. 11584) and 20 (11392 .. 12160)
        // both hold the point, so either of them being short is enough.
        for (int j = (c - 640) / 576; j <= (c + 128) / 576; ++j) {
            if (report.blockTypes[j] == 2 && c >= 576 * j - 128 && c < 576 * j + 640) covered = true;
        }
        EXPECT_TRUE(covered) << "click at " << at;
    }
}

// Per granule of 576 samples, the energy of each channel of `audio` from `delay` on, over `length` samples.
std::vector<std::array<double, 2>> granuleEnergies(const Audio& audio, int delay, size_t length) {
    // Works on stereo only. An incomplete granule at the end is dropped, and samples past the end
    // of the audio count as zero, so two calls with the same length give lists of equal size that
    // can be compared index by index.
    std::vector<std::array<double, 2>> energies;
    for (size_t first = 0; first + 576 <= length; first += 576) {
        std::array<double, 2> e{};
        for (size_t i = first; i < first + 576 && i + delay < audio.samplesPerChannel(); ++i) {
            for (int c = 0; c < 2; ++c) e[c] += std::pow(double(audio.samples[2 * (i + delay) + c]), 2);
        }
        energies.push_back(e);
    }
    return energies;
}

// Takes energies, hence 10 and not 20. The added 1 keeps silence finite: db(0, 0) is 0 and db(999,
// 0) is 30.
double db(double a, double b) { return 10 * std::log10((a + 1) / (b + 1)); }

// At low rates intensity stereo carries both channels in the left one, and the right channel's positions say how
// to share it out: a granule whose positions are missing decodes all to the right.
TEST(Mp3Encode, IntensityStereoKeepsBothChannelsAtLowRates) {
    const Audio music = examples::makeMusic(44100, 2, 10);
    const auto source = granuleEnergies(music, 0, music.samplesPerChannel());
    for (const int kbps : {32, 40, 48, 56, 64}) {
        SCOPED_TRACE(std::to_string(kbps) + "k");
        examples::EncodeReport report;
        const auto stream = examples::encodeMp3(music, {kbps, false}, &report);
        // The upper half of the fourth header byte holds the mode and its extension. The mask 0xD
        // drops the mid/side bit, so 0x5 and 0x7 both pass: joint stereo with intensity on,
        // mid/side either way.
        ASSERT_EQ((stream[3] >> 4) & 0xD, 0x5) << "joint stereo with intensity";
        EXPECT_EQ(report.rightWithoutScaleFactors, 0u);
        EXPECT_EQ(report.lengthMismatches, 0u);
        EXPECT_EQ(report.overspentFrames, 0u);
        for (const std::string program : {"mpg123", "ffmpeg", "ours"}) {
            const Decoded decoded = decodeWith(program, stream);
            EXPECT_EQ(decoded.messages, "") << program;
            const auto out = granuleEnergies(decoded.audio, report.encoderDelay, music.samplesPerChannel());
            int lost = 0;
            for (size_t j = 0; j < source.size(); ++j) {
                // A mean square of 1000 per sample, or an RMS of about 32.
                if (source[j][0] < 1e3 * 576 || source[j][1] < 1e3 * 576) continue;  // too quiet to judge
                const double left = db(out[j][0], source[j][0]), right = db(out[j][1], source[j][1]);
                // One side has fallen by more than 30 dB while the other kept its level within 6
                // dB. A granule in which both sides fall is not counted here.
                if ((left < -30 && std::abs(right) < 6) || (right < -30 && std::abs(left) < 6)) ++lost;
            }
            EXPECT_EQ(lost, 0) << program;
        }
    }
}

// A tone in both channels stays in the middle, and music panned hard left stays on the left.
TEST(Mp3Encode, IntensityStereoKeepsThePanningAt32k) {
    Audio left = examples::makeMusic(44100, 2, 3);
    // Odd indices are the right channel of the interleaved samples.
    for (size_t i = 1; i < left.samples.size(); i += 2) left.samples[i] = 0;
    const struct {
        const char* name;
        Audio input;
        double least, most;  // the level of the left channel over the right's, per granule, in dB
    } cases[] = {{"15 kHz at full scale in both channels", tone(44100, 2, 2, 15000, 32767), -1, 1},
                 {"music on the left", left, 30, INFINITY}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        examples::EncodeReport report;
        const auto stream = examples::encodeMp3(test.input, {32, false}, &report);
        ASSERT_EQ((stream[3] >> 4) & 0xD, 0x5) << "joint stereo with intensity";
        const auto source = granuleEnergies(test.input, 0, test.input.samplesPerChannel());
        for (const std::string program : {"mpg123", "ffmpeg", "ours"}) {
            const Decoded decoded = decodeWith(program, stream);
            const auto out = granuleEnergies(decoded.audio, report.encoderDelay, test.input.samplesPerChannel());
            int outside = 0;
            for (size_t j = 0; j < source.size(); ++j) {
                const double balance = db(out[j][0], out[j][1]);
                // Granules too quiet to judge are left out.
                if (source[j][0] >= 1e3 * 576 && !(balance >= test.least && balance <= test.most)) ++outside;
            }
            EXPECT_EQ(outside, 0) << program;
        }
    }
}

// The signal-to-noise ratio beside an established encoder's on the same music. The band above 16 kHz (at
// 44.1 kHz), which has no scale factor, is never coded here: it limits the ratio at high rates.
TEST(Mp3Encode, KeepsUpWithAnotherEncoder) {
    const Audio music = examples::makeMusic(44100, 2, 3);
    // Minus infinity lets the first rate pass the comparison with the rate before it.
    std::vector<double> previous(2, -INFINITY);
    for (const int kbps : {128, 320}) {
        const Decoded ours = decodeWith("mpg123", examples::encodeMp3(music, {kbps, false}));
        const std::string lame = "lame --quiet -q 5 -b " + std::to_string(kbps) + " in out";
        // The same decoder serves both encoders, so the figures differ by the encoding alone.
        const Decoded theirs = decodeWith("mpg123", runPeer(lame, examples::toWav(music)).output);
        // The delay of the project's encoder is written out as 1057 here, so a change of that
        // delay has to be followed in this line. The other encoder's delay is searched for.
        const auto snrOurs = examples::snrDb(music, ours.audio, 1057);
        const auto snrTheirs = examples::snrDb(music, theirs.audio, examples::findDelay(music, theirs.audio, 3000));
        for (int c = 0; c < 2; ++c) {
            std::printf("%dk channel %d: SNR %.2f dB, the other encoder %.2f dB\n", kbps, c, snrOurs[c], snrTheirs[c]);
            if (kbps == 128) {
                EXPECT_GT(snrOurs[c], snrTheirs[c] - 2) << "channel " << c;
            }
            // Going from 128k to 320k must improve each channel; the distance to the other encoder
            // is tested at 128k only.
            EXPECT_GT(snrOurs[c], previous[c]) << kbps << "k channel " << c;
        }
        previous = snrOurs;
    }
}

}  // namespace
}  // namespace kolac::test
