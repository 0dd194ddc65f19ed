/*
 * Measures a decoded signal against its original on interleaved samples. findDelay tries the
 * candidate delays through squaredError and keeps the best, and snrDb takes such a delay to
 * compare sample i of the original with sample i + delay of the decoded signal. rms stands apart
 * and needs one signal only.
 */
#include "mp3_encode/quality.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace examples {
namespace {

double squaredError(const Audio& a, const Audio& b, int delay, size_t stride) {
    // The overlap: with 1000 original and 1500 decoded samples, a delay of 600 leaves 900. A delay
    // past the decoded end gives 0, as the inner min keeps the unsigned difference from wrapping.
    const size_t n =
        std::min(a.samplesPerChannel(), b.samplesPerChannel() - std::min<size_t>(b.samplesPerChannel(), delay));
    const int channels = a.channels;
    double sum = 0;
    for (size_t i = 0; i < n; i += stride) {
        for (int c = 0; c < channels; ++c) {
            const double d = double(a.samples[i * channels + c]) - b.samples[(i + delay) * b.channels + c % b.channels];
            sum += d * d;
        }
    }
    return n == 0 ? std::numeric_limits<double>::infinity() : sum / double(n);
}

}  // namespace

int findDelay(const Audio& original, const Audio& decoded, int maxDelay) {
    int best = 0;
    double least = std::numeric_limits<double>::infinity();
    for (int delay = 0; delay <= maxDelay; ++delay) {
        const double e = squaredError(original, decoded, delay, 7);
        // Strictly less, so the smallest of equal delays wins; if no delay leaves an overlap, all
        // are infinite and 0 stays.
        if (e < least) {
            least = e;
            best = delay;
        }
    }
    return best;
}

std::vector<double> snrDb(const Audio& original, const Audio& decoded, int delay) {
    std::vector<double> signal(original.channels), error(original.channels);
    const size_t n = std::min(original.samplesPerChannel(),
                              decoded.samplesPerChannel() - std::min<size_t>(decoded.samplesPerChannel(), delay));
    for (size_t i = 0; i < n; ++i) {
        for (int c = 0; c < original.channels; ++c) {
            const double x = original.samples[i * original.channels + c];
            const double d = x - decoded.samples[(i + delay) * decoded.channels + c % decoded.channels];
            signal[c] += x * x;
            error[c] += d * d;
        }
    }
    // The floor keeps an exact match finite: energy 1 over error 0 gives 90 dB.
    for (int c = 0; c < original.channels; ++c) signal[c] = 10 * std::log10(signal[c] / std::max(error[c], 1e-9));
    return signal;
}

std::vector<double> rms(const Audio& audio) {
    std::vector<double> sums(audio.channels);
    for (size_t i = 0; i < audio.samples.size(); ++i)
        sums[i % audio.channels] += double(audio.samples[i]) * audio.samples[i];
    for (double& s : sums) s = std::sqrt(s / std::max<double>(1, double(audio.samplesPerChannel())));
    return sums;
}

}  // namespace examples
