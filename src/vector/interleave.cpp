// Between frames of samples and separate channels.
#include "frame/checks.h"
#include "kolac/vector.h"
#include "vector/conversion.h"
#include "vector/lanes.h"

namespace kolac {
namespace {

// Eight lanes are 128 bits of int16_t or 256 bits of float, so one loop serves both and a float
// vector converts to a sample vector lane for lane.
template <class Sample>
using Widest = Lanes<Sample, 8>;

// Samples are moved as they are, or through `transform` on their way into the frames.
constexpr auto Unchanged = [](auto v) { return v; };

template <class Source, class Sample, class Transform>
void interleaveChannels(const Source* const* src, size_t nChannels, size_t len, Sample* dst, Transform transform) {
    // Stereo has a direct vector form, in which two loaded vectors become one run of left and
    // right pairs.
    if (nChannels == 2) {
        forLanes<Widest<Source>>(len, [=, left = src[0], right = src[1]]<class V>(V, size_t n) {
            storeInterleaved(dst + 2 * n, transform(load<V>(left + n)), transform(load<V>(right + n)));
        });
        return;
    }
    // For other channel counts, each block is transformed as a vector and then scattered one
    // sample at a time. With 3 channels, sample 5 of channel 1 goes to dst[5 * 3 + 1], which is
    // dst[16]. The indices are size_t, so the product with the channel count may pass the int
    // range.
    forLanes<Widest<Source>>(len, [=]<class V>(V, size_t n) {
        for (size_t k = 0; k < nChannels; ++k) {
            // The array view requires that `transform` return exactly one Sample per lane; it must
            // also accept a single scalar, for the tail.
            const auto samples = bitCast<std::array<Sample, laneCount<V>>>(transform(load<V>(src[k] + n)));
            for (size_t i = 0; i < samples.size(); ++i) store(dst + (n + i) * nChannels + k, samples[i]);
        }
    });
}

template <class Sample>
void deinterleaveChannels(const Sample* src, size_t nChannels, size_t len, Sample* const* dst) {
    if (nChannels == 2) {
        forLanes<Widest<Sample>>(len, [=, left = dst[0], right = dst[1]]<class V>(V, size_t n) {
            const auto [even, odd] = loadDeinterleaved<V>(src + 2 * n);
            store(left + n, even);
            store(right + n, odd);
        });
        return;
    }
    // Walks one channel at a time with a stride of nChannels, the inverse of the layout written by
    // interleaveChannels.
    for (size_t k = 0; k < nChannels; ++k) {
        Sample* const channel = dst[k];
        for (size_t n = 0; n < len; ++n) store(channel + n, load<Sample>(src + n * nChannels + k));
    }
}

// An error, or else the status with which the finished call ends.
template <class Sample>
Status checkLayouts(const Sample* frames, const Sample* const* channels, int nChannels, int len) {
    if (anyNull(frames, channels)) return StatusNullPointer;
    if (nChannels < 1) return StatusBadChannelCount;
    if (len < 1) return StatusBadSize;
    // Comes after the count check, because it reads nChannels pointers from the list.
    if (anyNullIn(channels, nChannels)) return StatusNullPointer;
    Status status = alignmentStatus(frames);
    // Stops at the first status other than StatusOk, so that one is returned.
    for (int k = 0; k < nChannels && status == StatusOk; ++k) status = alignmentStatus(channels[k]);
    return status;
}

template <class Sample>
Status interleaveChecked(const Sample* const* src, int nChannels, int len, Sample* dst) {
    const Status status = checkLayouts<Sample>(dst, src, nChannels, len);
    // A status above StatusOk does not stop the work; it is returned once the samples are moved.
    if (status >= StatusOk) interleaveChannels(src, nChannels, len, dst, Unchanged);
    return status;
}

template <class Sample>
Status deinterleaveChecked(const Sample* src, int nChannels, int len, Sample* const* dst) {
    const Status status = checkLayouts<Sample>(src, dst, nChannels, len);
    if (status >= StatusOk) deinterleaveChannels(src, nChannels, len, dst);
    return status;
}

}  // namespace
}  // namespace kolac

using namespace kolac;

Status kolsInterleave_16s(const int16_t* const* src, int nChannels, int len, int16_t* dst) {
    return interleaveChecked(src, nChannels, len, dst);
}

Status kolsInterleave_32f(const float* const* src, int nChannels, int len, float* dst) {
    return interleaveChecked(src, nChannels, len, dst);
}

Status kolsDeinterleave_16s(const int16_t* src, int nChannels, int len, int16_t* const* dst) {
    return deinterleaveChecked(src, nChannels, len, dst);
}

Status kolsDeinterleave_32f(const float* src, int nChannels, int len, float* const* dst) {
    return deinterleaveChecked(src, nChannels, len, dst);
}

Status kolsJoin_32f16s_D2L(const float* const* src, int nChannels, int chanLen, int16_t* dst) {
    if (anyNull(dst)) return StatusNullPointer;
    // Here a bad channel count is reported as StatusBadSize, unlike in checkLayouts, and alignment
    // is not reported.
    if (nChannels < 1 || chanLen < 1) return StatusBadSize;
    if (anyNull(src) || anyNullIn(src, nChannels)) return StatusNullPointer;
    // One channel needs no interleaving. This path turns NaN into 0, whereas roundToSample below
    // gives 32767.
    if (nChannels == 1) return FloatToInt_32f16s_Sfs(src[0], dst, chanLen, RoundNearestEven, 0);
    // Sets round-to-nearest for roundToSample, whatever mode the caller has, until the function
    // returns.
    const FloatEnvironment environment(Rounding::Nearest);
    interleaveChannels(src, nChannels, chanLen, dst, [](auto v) { return roundToSample(v); });
    return StatusOk;
}
