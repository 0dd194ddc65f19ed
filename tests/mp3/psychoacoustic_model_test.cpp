#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "common/music.h"
#include "kolac/mp3.h"
#include "mp3/encoder_headers.h"
#include "mp3/psycho/fixed_math.h"
#include "mp3/psycho/model_stages.h"
#include "support/signals.h"

namespace kolac::test {
namespace {

using namespace kolac::mp3;

FrameHeader_MP3 header(int mode, int bitRate = 9, int samplingFreq = 0) {
    return mpeg1Header(mode, 0, bitRate, samplingFreq);
}

// Runs the model over a signal frame by frame, as an encoder does.
struct Model {
    explicit Model(FrameHeader_MP3 h) : frameHeader(h), nch(h.mode == 3 ? 1 : 2) {}

    // Returns the block types of the frame's output granules, channel 0.
    std::array<int, 2> frame(const std::vector<int16_t>& pcm, size_t first) {
        std::vector<int16_t> window(1600 * nch);
        for (size_t i = 0; i < window.size(); ++i) window[i] = first * nch + i < pcm.size() ? pcm[first * nch + i] : 0;
        bounds.fill(-1);
        EXPECT_EQ(kolsPsychoacousticModelTwo_MP3_16s(window.data(), out.data(), bounds.data(), sideInfo.data(),
                                                     &frameHeader, state.get(), 0, work.data()),
                  StatusOk);
        return {sideInfo[0].block_type, sideInfo[nch].block_type};
    }

    FrameHeader_MP3 frameHeader;
    int nch;
    std::unique_ptr<PsychoacousticState_MP3> state = std::make_unique<PsychoacousticState_MP3>();
    std::array<PsychoacousticOutput_MP3, 4> out{};
    std::array<SideInfo_MP3, 4> sideInfo{};
    std::array<int32_t, 6> bounds{};
    std::vector<uint8_t> work = std::vector<uint8_t>(25152);
};

TEST(PsychoacousticModel, SilenceFromAZeroState) {
    Model model(header(1));
    const std::vector<int16_t> silence(2 * 1600);
    EXPECT_EQ(model.frame(silence, 0), (std::array{0, 0}));
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(model.out[c].pe, 0);
        EXPECT_EQ(std::vector<int32_t>(model.out[c].ratio, model.out[c].ratio + 36), std::vector<int32_t>(36, 0));
        EXPECT_EQ(std::vector<int32_t>(model.out[2 + c].ratio, model.out[2 + c].ratio + 21),
                  std::vector<int32_t>(21, INT32_MAX));
        EXPECT_EQ(model.out[2 + c].pe, 0);
    }
    // Equal entropies choose M/S; 128 kbit/s leaves intensity off and the bounds untouched.
    EXPECT_EQ(model.frameHeader.modeExt, 2);
    EXPECT_EQ(model.bounds[0], -1);
}

TEST(PsychoacousticModel, AClickMakesStartShortStopAndNormalBlocks) {
    // A click in the second and third short windows of analysed granule 5 only.
    std::vector<int16_t> pcm(576 * 16);
    pcm[576 * 5 + 512] = 30000;
    Model model(header(3));
    std::vector<int> types;
    for (int f = 0; f < 6; ++f) {
        const auto frame = model.frame(pcm, 1152 * f);
        types.insert(types.end(), frame.begin(), frame.end());
    }
    EXPECT_EQ(types, (std::vector{0, 0, 0, 0, 0, 1, 2, 3, 0, 0, 0, 0}));
    EXPECT_EQ(model.sideInfo[1].window_switching_flag, 0);
    EXPECT_EQ(model.frameHeader.modeExt, 0);
}

TEST(PsychoacousticModel, StereoDecisionsFollowTheBitRate) {
    const auto noiseBurst = noise<int16_t>(2 * 1600, 8000, 5);
    // The first intensity band of a long and of a short granule; -1 where intensity stays off.
    const struct {
        int mode, bitRate, longBound, shortBound;
    } cases[] = {{1, 5, 10, 6}, {1, 8, 18, 10}, {1, 9, -1, -1}, {1, 1, 6, 6}, {1, 0, -1, -1}, {3, 5, -1, -1}};
    for (const auto& [mode, bitRate, longBound, shortBound] : cases) {
        Model model(header(mode, bitRate));
        const auto types = model.frame(noiseBurst, 0);
        EXPECT_EQ(model.frameHeader.modeExt & 1, longBound >= 0 ? 1 : 0) << bitRate;
        for (int g = 0; g < 2; ++g) {
            EXPECT_EQ(model.bounds[3 * g], types[g] == 2 ? shortBound : longBound) << bitRate << " granule " << g;
        }
    }
}

// A digest of everything the model writes over a few seconds of music, in joint stereo at two bit rates and in
// mono. The values are those of the model as it stood before its kernels went over vector lanes: they pin its
// output to the bit, which no formula outside the model predicts.
TEST(PsychoacousticModel, KeepsItsOutputToTheBit) {
    const struct {
        int mode, bitRate, samplingFreq, rate, channels;
        uint64_t digest;
    } cases[] = {{1, 9, 0, 44100, 2, 1108879681858436977u},
                 {1, 5, 1, 48000, 2, 4444738808427794810u},
                 {3, 9, 2, 32000, 1, 11191974632016560053u}};
    for (const auto& [mode, bitRate, samplingFreq, rate, channels, digest] : cases) {
        const auto music = examples::makeMusic(rate, channels, 2);
        Model model(header(mode, bitRate, samplingFreq));
        uint64_t hash = 14695981039346656037u;
        const auto mix = [&](const auto& value) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
            for (size_t i = 0; i < sizeof value; ++i) hash = (hash ^ bytes[i]) * 1099511628211u;
        };
        for (size_t first = 0; first + 1600 <= music.samplesPerChannel(); first += 1152) {
            model.frame(music.samples, first);
            mix(model.out);
            for (const auto& si : model.sideInfo) mix(si.block_type);
            mix(model.bounds);
            mix(model.frameHeader.modeExt);
        }
        mix(*model.state);
        EXPECT_EQ(hash, digest) << "mode " << mode << ", bit rate " << bitRate << ", " << rate << " Hz";
    }
}

// A state that no stream left behind: histories of every size, predicted lines that do not match their
// magnitudes, any block type and entropy. Within the ranges drawn here no step of the model comes near its limits,
// so the digest (taken from the model before it learned to take any state) pins its output to the bit.
void fillState(PsychoacousticState_MP3& state, Random& random, bool extreme) {
    // Any 64-bit value when extreme, else one of 0 .. 2^40.
    const auto history = [&] {
        const uint64_t v = (static_cast<uint64_t>(static_cast<uint32_t>(random.between(INT32_MIN, INT32_MAX))) << 32) |
                           static_cast<uint32_t>(random.between(INT32_MIN, INT32_MAX));
        return static_cast<int64_t>(extreme ? v : v % ((uint64_t{1} << 40) + 1));
    };
    const auto any32 = [&](int32_t low, int32_t high) {
        return extreme && random.between(0, 1) == 0 ? (random.between(0, 1) == 0 ? INT32_MIN : INT32_MAX)
                                                    : random.between(low, high);
    };
    for (PsychoacousticBlock_MP3& b : state.block) {
        for (int64_t* field : {b.nbPrev1, b.nbPrev2}) {
            for (int p = 0; p < 63; ++p) field[p] = history();
        }
        for (int64_t& v : b.nbShortPrev) v = history();
        for (Complex_32sc* lines : {b.specPrev1, b.specPrev2}) {
            for (int k = 0; k < 6; ++k) lines[k] = {any32(-(1 << 20), 1 << 20), any32(-(1 << 20), 1 << 20)};
        }
        for (int32_t* mags : {b.magPrev1, b.magPrev2}) {
            for (int k = 0; k < 6; ++k) mags[k] = random.between(0, 3) == 0 ? 0 : any32(1 << 16, 1 << 28);
        }
        b.pe = random.between(INT32_MIN, INT32_MAX);
        b.nextBlockType = random.between(0, 3);
        for (int32_t& r : b.ratioLong) r = random.between(0, INT32_MAX);
        for (int32_t& r : b.ratioShort) r = random.between(0, INT32_MAX);
    }
}

TEST(PsychoacousticModel, TakesAnyStateToTheBit) {
    const auto music = examples::makeMusic(44100, 2, 1);
    uint64_t hash = 14695981039346656037u;
    const auto mix = [&](const auto& value) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
        for (size_t i = 0; i < sizeof value; ++i) hash = (hash ^ bytes[i]) * 1099511628211u;
    };
    Random random(31);
    for (int trial = 0; trial < 6; ++trial) {
        Model model(header(1, trial % 2 == 0 ? 5 : 9));
        fillState(*model.state, random, false);
        model.frame(music.samples, 1152 * static_cast<size_t>(trial));
        mix(model.out);
        for (const auto& si : model.sideInfo) mix(si.block_type);
        mix(model.frameHeader.modeExt);
        mix(*model.state);
    }
    EXPECT_EQ(hash, 2618984341212529635u);
}

// A history so large that twice or sixteen times it exceeds 64 bits limits nothing, as one that just fits does
// not; one so far below zero limits the thresholds to the quiet ones. Histories of any value, and predicted lines
// of any size, are taken without an overflow.
TEST(PsychoacousticModel, HistoriesOfAnySizeLimitAsTheyShould) {
    const auto music = examples::makeMusic(44100, 2, 1);
    const struct {
        int64_t history, same;
    } cases[] = {
        {INT64_MAX, INT64_MAX / 16}, {INT64_MAX / 2 + 1, INT64_MAX / 16}, {INT64_MIN, 0}, {INT64_MIN / 2 - 1, 0}};
    for (const auto& [history, same] : cases) {
        std::array<PsychoacousticOutput_MP3, 4> out[2];
        for (int run = 0; run < 2; ++run) {
            Model model(header(1));
            for (PsychoacousticBlock_MP3& b : model.state->block) {
                std::fill(std::begin(b.nbPrev1), std::end(b.nbPrev1), run == 0 ? history : same);
                std::fill(std::begin(b.nbPrev2), std::end(b.nbPrev2), run == 0 ? history : same);
                std::fill(std::begin(b.nbShortPrev), std::end(b.nbShortPrev), run == 0 ? history : same);
            }
            model.frame(music.samples, 2304);
            out[run] = model.out;
        }
        for (int pair = 2; pair < 4; ++pair) {
            EXPECT_TRUE(std::equal(std::begin(out[0][pair].ratio), std::end(out[0][pair].ratio),
                                   std::begin(out[1][pair].ratio)))
                << history << ", pair " << pair;
        }
    }
    Random random(32);
    for (int trial = 0; trial < 20; ++trial) {
        Model model(header(1, trial % 2 == 0 ? 5 : 9));
        fillState(*model.state, random, true);
        model.frame(music.samples, 1152 * static_cast<size_t>(trial % 8));
        for (const PsychoacousticOutput_MP3& o : model.out) {
            EXPECT_GE(*std::min_element(std::begin(o.ratio), std::end(o.ratio)), 0) << trial;
        }
    }
}

TEST(PsychoacousticModel, RefusesWhatItCannotRead) {
    Model model(header(1));
    std::vector<int16_t> pcm(3200);
    auto h = header(1, 9, 3);
    EXPECT_EQ(kolsPsychoacousticModelTwo_MP3_16s(pcm.data(), model.out.data(), model.bounds.data(),
                                                 model.sideInfo.data(), &h, model.state.get(), 0, model.work.data()),
              StatusMp3BadFrameHeader);
    EXPECT_EQ(kolsPsychoacousticModelTwo_MP3_16s(pcm.data(), model.out.data(), nullptr, model.sideInfo.data(), &h,
                                                 model.state.get(), 0, model.work.data()),
              StatusNullPointer);
}

Complex_32sc line(double magnitude, double phase) {
    return {static_cast<int32_t>(std::lround(magnitude * std::cos(phase))),
            static_cast<int32_t>(std::lround(magnitude * std::sin(phase)))};
}

TEST(PsychoacousticModel, PredictsAStationaryLine) {
    for (const double step : {0.3, 1.7, -2.9}) {
        const Complex_32sc p2 = line(1e6, 0.4), p1 = line(1e6, 0.4 + step), x = line(1e6, 0.4 + 2 * step);
        const int32_t c = predictLine(x, lineMagnitude(x), p1, lineMagnitude(p1), p2, lineMagnitude(p2));
        EXPECT_LT(c, 0.02 * 0x1p31) << step;
    }
    // Nothing to predict from: the distance is the magnitude itself.
    const Complex_32sc x = line(5e5, 1);
    EXPECT_NEAR(predictLine(x, lineMagnitude(x), {}, 0, {}, 0), 0x1p31, 0.005 * 0x1p31);
    EXPECT_EQ(predictLine({}, 0, {}, 0, {}, 0), 0);
}

// n / d in Q31 by the model's steps: the reciprocal of d's mantissa (that of 1 for 0), the product, the shift
// by d's normalisation, the limit.
int64_t ratioBySteps(int64_t n, int64_t d) {
    uint32_t mant = 0;
    int32_t shift = 0, rc = 0, unused = 0;
    Normalize_MP3_64u(static_cast<uint32_t>(d >> 32), static_cast<uint32_t>(d), &mant, &shift);
    Reciprocal_MP3_32u(mant == 0 ? 1 : mant, &rc, &unused);
    const int64_t quotient = mulShiftWide(n, rc, 31);
    return std::min<int64_t>(31 - shift >= 0 ? quotient >> (31 - shift) : quotient * (int64_t{1} << (shift - 31)),
                             INT32_MAX);
}

TEST(PsychoacousticModel, MidSideAdjustmentAndBandRatios) {
    // Zero mid and side thresholds: r = 0, so left and right fall to the weighted energy, mid and side to 0.
    const int64_t e[4] = {1000000, 4000000, 7, 9};
    int64_t t[4] = {500000, 100, 0, 0};
    const int32_t half = 1 << 30;
    MsThresholdAdjust_MP3(e, t, 1, &half, 1);
    EXPECT_EQ(t[0], 500000);
    EXPECT_EQ(t[1], 100);
    EXPECT_EQ(t[2], 0);
    EXPECT_EQ(t[3], 0);

    // Seven partitions of energies and thresholds over a wide range, against the adjustment's steps one
    // partition at a time.
    Random random(4);
    const auto wide = [&] {
        return (int64_t{random.between(0, INT32_MAX)} << random.between(0, 24)) + random.between(0, 9);
    };
    int64_t energy[4][7], threshold[4][7];
    int32_t factor[7];
    for (int p = 0; p < 7; ++p) {
        for (int b = 0; b < 4; ++b) energy[b][p] = wide(), threshold[b][p] = wide();
        factor[p] = random.between(0, INT32_MAX);
    }
    threshold[2][3] = threshold[3][3] = 0;
    int64_t adjusted[4][7];
    std::copy_n(&threshold[0][0], 28, &adjusted[0][0]);
    MsThresholdAdjust_MP3(&energy[0][0], &adjusted[0][0], 7, factor, 7);
    for (int p = 0; p < 7; ++p) {
        const int64_t tl = threshold[0][p], tr = threshold[1][p], tm = threshold[2][p], ts = threshold[3][p];
        const auto r = static_cast<int32_t>(ratioBySteps(std::min(tm, ts), std::max(tm, ts)));
        const auto weighted = [&](int b) { return mulShiftWide(energy[b][p], factor[p], 31); };
        EXPECT_EQ(adjusted[0][p], std::max(mulShiftWide(tl, r, 31), std::min(tl, weighted(0)))) << p;
        EXPECT_EQ(adjusted[1][p], std::max(mulShiftWide(tr, r, 31), std::min(tr, weighted(1)))) << p;
        EXPECT_EQ(adjusted[2][p], std::min({std::max(tm, std::min(ts, weighted(3))), tl, tr})) << p;
        EXPECT_EQ(adjusted[3][p], std::min({std::max(ts, std::min(tm, weighted(2))), tl, tr})) << p;
    }
    // Three bands over those partitions, the outer ones weighted, against the gathering written out.
    const uint8_t parts[4] = {0, 2, 3, 6};
    const int32_t weights[4] = {random.between(0, INT32_MAX), random.between(0, INT32_MAX), INT32_MAX, 0};
    int32_t ratios[3] = {};
    SfbRatio_MP3(energy[0], threshold[0], ratios, weights, parts, 3, 1);
    for (int b = 0; b < 3; ++b) {
        const auto gathered = [&](const int64_t* v) {
            int64_t sum = mulShiftWide(v[parts[b]], weights[b], 31) +
                          mulShiftWide(v[parts[b + 1]], INT32_MAX - weights[b + 1], 31);
            for (int p = parts[b] + 1; p < parts[b + 1]; ++p) sum += v[p];
            return sum;
        };
        EXPECT_EQ(ratios[b], ratioBySteps(gathered(threshold[0]), gathered(energy[0]))) << "band " << b;
    }

    const int64_t en[3] = {0, int64_t{1000} << 30, 10}, thr[3] = {5, int64_t{10} << 30, 20};
    const int32_t weight[3] = {INT32_MAX, INT32_MAX, INT32_MAX};
    const uint8_t part[3] = {0, 1, 2};
    int32_t ratio[2] = {};
    SfbRatio_MP3(en, thr, ratio, weight, part, 2, 1);
    EXPECT_EQ(ratio[0], INT32_MAX);  // no energy
    EXPECT_NEAR(ratio[1], 0.01 * 0x1p31, 0.005 * 0.01 * 0x1p31);
    const int64_t loud[2] = {10, 10}, louder[2] = {20, 20};
    SfbRatio_MP3(loud, louder, ratio, weight, part, 1, 1);
    EXPECT_EQ(ratio[0], INT32_MAX);  // threshold above energy
}

// The partition sums, taken over pairs of lines, against the plain line-by-line formula: every width from 1,
// large magnitudes, and each combination of channels and mid/side.
TEST(PsychoacousticModel, PartitionEnergiesAreTheSumsOverTheirLines) {
    Random random(3);
    static Complex_32sc spec[2][LongLines];
    static int32_t c[2][LongLines];
    for (int ch = 0; ch < 2; ++ch) {
        for (int k = 0; k < LongLines; ++k) {
            const int bits = random.between(4, 31);  // a partition's sums stay inside 64 bits
            spec[ch][k] = {random.between(INT32_MIN >> bits, INT32_MAX >> bits),
                           random.between(INT32_MIN >> bits, INT32_MAX >> bits)};
            c[ch][k] = random.between(0, INT32_MAX);
        }
    }
    spec[0][0] = {INT32_MIN >> 4, INT32_MIN >> 4};
    spec[1][0] = {INT32_MIN >> 4, INT32_MIN >> 4};
    std::vector<int16_t> bounds = {0};
    for (int width = 1; bounds.back() + width <= LongLines && bounds.size() <= MaxLong; ++width) {
        bounds.push_back(static_cast<int16_t>(bounds.back() + width));
    }
    const int n = static_cast<int>(bounds.size()) - 1;
    const auto norm = [](Complex_32sc x) {
        return static_cast<int64_t>(static_cast<uint64_t>(int64_t{x.re} * x.re) +
                                    static_cast<uint64_t>(int64_t{x.im} * x.im));
    };
    for (const auto& [nch, ms] : {std::pair{1, 0}, {2, 0}, {2, 1}}) {
        LongEnergies got{};
        PartitionEnergyLong_MP3(spec, c, nch, ms, bounds.data(), n, &got);
        for (int p = 0; p < n; ++p) {
            int64_t en[4] = {}, cw[4] = {};
            for (int k = bounds[p]; k < bounds[p + 1]; ++k) {
                for (int ch = 0; ch < nch; ++ch) {
                    en[ch] += norm(spec[ch][k]);
                    cw[ch] += mulShiftWide(norm(spec[ch][k]), c[ch][k], 31);
                }
                if (ms == 0) continue;
                const Complex_32sc l = spec[0][k], r = spec[1][k];
                const int64_t x = 2 * (int64_t{l.re} * r.re + int64_t{l.im} * r.im);
                const int64_t sum = norm(l) + norm(r), mid = sum + x, side = sum - x;
                const int32_t cm = std::min(c[0][k], c[1][k]);
                en[2] += mid;
                en[3] += side;
                cw[2] += mulShiftWide(mid, cm, 31);
                cw[3] += mulShiftWide(side, cm, 31);
            }
            for (int b = 0; b < 4; ++b) {
                const int shift = b < 2 ? 0 : 2;
                ASSERT_EQ(got.en[b][p], en[b] >> shift) << nch << ms << " block " << b << " partition " << p;
                ASSERT_EQ(got.cw[b][p], cw[b] >> shift) << nch << ms << " block " << b << " partition " << p;
            }
        }
        // The short windows, from the same lines.
        static Complex_32sc shortSpec[2][3][ShortLines];
        for (int ch = 0; ch < 2; ++ch) {
            for (int w = 0; w < 3; ++w) std::copy_n(spec[ch] + 129 * w, ShortLines, shortSpec[ch][w]);
        }
        std::vector<int16_t> shortBounds = {0};
        for (int width = 1; shortBounds.back() + width <= ShortLines; ++width) {
            shortBounds.push_back(static_cast<int16_t>(shortBounds.back() + width));
        }
        const int nShort = static_cast<int>(shortBounds.size()) - 1;
        int64_t enS[4][3][MaxShort] = {};
        PartitionEnergyShort_MP3(shortSpec, nch, ms, shortBounds.data(), nShort, enS);
        for (int w = 0; w < 3; ++w) {
            for (int p = 0; p < nShort; ++p) {
                int64_t en[4] = {};
                for (int k = shortBounds[p]; k < shortBounds[p + 1]; ++k) {
                    const Complex_32sc l = shortSpec[0][w][k], r = shortSpec[1][w][k];
                    en[0] += norm(l);
                    if (nch == 2) en[1] += norm(r);
                    if (ms == 0) continue;
                    const int64_t x = 2 * (int64_t{l.re} * r.re + int64_t{l.im} * r.im);
                    en[2] += norm(l) + norm(r) + x;
                    en[3] += norm(l) + norm(r) - x;
                }
                for (int b = 0; b < 4; ++b) {
                    ASSERT_EQ(enS[b][w][p], en[b] >> (b < 2 ? 0 : 2))
                        << nch << ms << " block " << b << " window " << w << " partition " << p;
                }
            }
        }
    }
}

}  // namespace
}  // namespace kolac::test
