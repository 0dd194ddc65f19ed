/*
 * Synthesizes a piece of music by adding up decaying sine tones and noise bursts. makeMusic lays a
 * steady noise bed into a Mix, lets playBeat add the notes and drums of each beat, and rounds the
 * sum to 16-bit samples at the end. All noise draws on one generator with the default seed, so
 * equal arguments repeat the same sound, while a change in the order of the noise calls alters it.
 */
#include "common/music.h"

#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>

namespace examples {
namespace {

using Stereo = std::array<double, 2>;

constexpr double BeatSeconds = 0.25;
constexpr int BeatsPerChord = 4;
constexpr int Harmonics = 24;
constexpr int Chords[4][3] = {{0, 7, 16}, {-3, 12, 21}, {-7, 9, 17}, {-5, 14, 23}};  // semitones above 220 Hz

class Mix {
public:
    Mix(int sampleRate, double seconds) : rate_(sampleRate), sound_(static_cast<size_t>(sampleRate * seconds)) {}

    void addTone(double start, double hertz, double level, double decaySeconds, double pan) {
        // Tones close to or above half the sampling rate would alias; at 44100 Hz the limit is
        // 19845 Hz.
        if (hertz > 0.45 * rate_) return;
        // Turning a unit vector by a fixed angle per sample yields the sine as its imaginary part,
        // without a call of sin each time.
        const std::complex<double> turn = std::polar(1.0, 2 * std::numbers::pi * hertz / rate_);
        std::complex<double> phase = 1;
        add(start, level, decaySeconds, pan, [&] { return (phase *= turn).imag(); });
    }

    void addNoise(double start, double level, double decaySeconds, double pan) {
        // Maps the generator's 32-bit range to -1 up to just below 1.
        add(start, level, decaySeconds, pan, [&] { return static_cast<double>(random_()) / 0x1p31 - 1; });
    }

    const std::vector<Stereo>& sound() const { return sound_; }

private:
    template <class Source>
    void add(double start, double level, double decaySeconds, double pan, Source next) {
        constexpr double Inaudible = 0.5;
        // The level falls to 1/e in decaySeconds. An infinite time gives a factor of 1, a sound
        // that lasts to the end of the mix.
        const double decay = std::exp(-1 / (decaySeconds * rate_));
        // Stops at the end of the mix or once the level is below half a 16-bit step; a start past
        // the end adds nothing.
        for (auto n = static_cast<size_t>(start * rate_); n < sound_.size() && level > Inaudible; ++n) {
            const double value = level * next();
            sound_[n][0] += (1 - pan) * value;
            sound_[n][1] += pan * value;
            level *= decay;
        }
    }

    double rate_;
    std::vector<Stereo> sound_;
    std::mt19937 random_;
};

void playBeat(Mix& mix, int beat) {
    const double start = beat * BeatSeconds;
    const int voice = beat % 3;
    // Beat 5 takes voice 2 of chord 1, 21 semitones up: 220 * 2^(21/12), about 740 Hz.
    const double pitch = 220 * std::exp2(Chords[beat / BeatsPerChord % 4][voice] / 12.0);
    for (int k = 1; k <= Harmonics; ++k) {
        // Higher harmonics are weaker and die sooner: the fourth starts at 1500 and decays in 0.25
        // s.
        mix.addTone(start, k * pitch, 6000.0 / k, 0.5 / std::sqrt(k), 0.3 + 0.2 * voice);
    }
    if (beat % 4 == 0) mix.addTone(start, 55, 12000, 0.15, 0.5);
    if (beat % 4 == 2) mix.addNoise(start, 16000, 0.03, 0.45);
    mix.addNoise(start + BeatSeconds / 2, 4000, 0.01, 0.75);
}

}  // namespace

Audio makeMusic(int sampleRate, int channels, double seconds) {
    Mix mix(sampleRate, seconds);
    for (const double pan : {0.2, 0.8}) mix.addNoise(0, 250, INFINITY, pan);
    for (int beat = 0; beat * BeatSeconds < seconds; ++beat) playBeat(mix, beat);

    Audio audio{.sampleRate = sampleRate, .channels = channels, .samples = {}};
    for (const auto& [left, right] : mix.sound()) {
        // Mono takes the mean of both sides, so sounds panned to either one stay in.
        audio.samples.push_back(static_cast<int16_t>(std::lround(channels == 1 ? (left + right) / 2 : left)));
        if (channels == 2) audio.samples.push_back(static_cast<int16_t>(std::lround(right)));
    }
    return audio;
}

}  // namespace examples
