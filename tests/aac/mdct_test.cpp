/*
 * Checks the AAC forward and inverse MDCT functions against double-precision sums taken straight
 * from the definition, and then against each other as an encoder and decoder pair. The reference
 * side builds each window from its formula, applies it and sums cosines, so it shares no table
 * with the code under test. The round-trip tests carry three things from frame to frame: the
 * previous input, the overlap buffer and the previous window shape. Output comes one frame late,
 * because a frame is complete only when the next block's first half has been added. The last tests
 * cover saturation, channel spacing and the order in which arguments are refused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "aac/filterbank/mdct_kernels.h"
#include "kolac/aac.h"
#include "support/buffers.h"
#include "support/signals.h"

namespace kolac::test {
namespace {

using Samples = std::vector<int32_t>;
constexpr double Pi = std::numbers::pi;

// sum of x[i] cos(2 pi / N (i + N/4 + 1/2) (k + 1/2)) for k < N/2.
std::vector<double> mdctByDefinition(const std::vector<double>& x) {
    // The sum has no scale factor of its own; callers multiply by what each function under test
    // applies.
    const size_t n = x.size();
    std::vector<double> result(n / 2);
    for (size_t k = 0; k < n / 2; ++k) {
        for (size_t i = 0; i < n; ++i) {
            result[k] += x[i] * std::cos(2 * Pi / static_cast<double>(n) *
                                         (static_cast<double>(i) + static_cast<double>(n) / 4 + 0.5) *
                                         (static_cast<double>(k) + 0.5));
        }
    }
    return result;
}

// t[i] = sum of X[k] cos(2 pi / N (i + N/4 + 1/2) (k + 1/2)) for i < N.
std::vector<double> imdctByDefinition(const std::vector<double>& spectrum) {
    const size_t n = 2 * spectrum.size();
    std::vector<double> result(n);
    for (size_t i = 0; i < n; ++i) {
        for (size_t k = 0; k < n / 2; ++k) {
            result[i] += spectrum[k] * std::cos(2 * Pi / static_cast<double>(n) *
                                                (static_cast<double>(i) + static_cast<double>(n) / 4 + 0.5) *
                                                (static_cast<double>(k) + 0.5));
        }
    }
    return result;
}

std::vector<double> scaled(const std::vector<double>& values, double factor) {
    std::vector<double> result(values);
    for (double& v : result) v *= factor;
    return result;
}

template <class T>
std::vector<double> asDoubles(const std::vector<T>& values) {
    return {values.begin(), values.end()};
}

// The windows from their formulas, in double precision.
double besselI0(double x) {
    double sum = 1, term = 1;
    // Each term of the series is the one before times (x/2)^2 / k^2, and it is updated before it
    // is added. For x = 0 the first product is 0, so the loop ends at once with 1.
    for (int k = 1; term > 1e-18 * sum; ++k) sum += term *= (x / 2) * (x / 2) / (k * k);
    return sum;
}

// Shape 0 is the sine window; any other value gives the Kaiser-Bessel derived one, with alpha 4
// for length 1024 and 6 otherwise. In both, the squares of w[i] and w[length - 1 - i] add up to 1,
// which is what lets overlapping halves restore the signal.
std::vector<double> risingHalf(int shape, int length) {
    std::vector<double> w(length);
    if (shape == 0) {
        for (int i = 0; i < length; ++i) w[i] = std::sin(Pi * (i + 0.5) / (2 * length));
        return w;
    }
    const double alpha = length == 1024 ? 4 : 6;
    // The kernel has length + 1 symmetric points. The last one counts in the total but in no
    // running sum, so w stays below 1 and the squares pair up exactly.
    std::vector<double> kernel(length + 1);
    double total = 0;
    for (int p = 0; p <= length; ++p) {
        const double x = 2.0 * p / length - 1;
        total += kernel[p] = besselI0(Pi * alpha * std::sqrt(1 - x * x));
    }
    double sum = 0;
    for (int i = 0; i < length; ++i) w[i] = std::sqrt((sum += kernel[i]) / total);
    return w;
}

// The window of a sequence over 2048 samples (eight-short: 256).
std::vector<double> windowOf(int sequence, int shape, int prevShape) {
    // The rising half takes the shape of the previous frame and the falling half that of the
    // current one, since both sides of an overlap must use the same shape.
    const auto rise = [](int s, int len) { return risingHalf(s, len); };
    const auto fall = [](int s, int len) {
        auto w = risingHalf(s, len);
        return std::vector<double>(w.rbegin(), w.rend());
    };
    std::vector<double> w;
    const auto append = [&w](const std::vector<double>& part) { w.insert(w.end(), part.begin(), part.end()); };
    const auto constant = [&w](int count, double value) { w.insert(w.end(), count, value); };
    // The parts add up to 2048 samples, for example 1024 + 448 + 128 + 448 for sequence 1.
    // Sequence 2 describes a single short block of 256.
    switch (sequence) {
        case 0: append(rise(prevShape, 1024)), append(fall(shape, 1024)); break;
        case 1: append(rise(prevShape, 1024)), constant(448, 1), append(fall(shape, 128)), constant(448, 0); break;
        case 2: append(rise(prevShape, 128)), append(fall(shape, 128)); break;
        default: constant(448, 0), append(rise(prevShape, 128)), constant(448, 1), append(fall(shape, 1024)); break;
    }
    return w;
}

// The window decides how much of the block is used: for sequence 2 only the first 256 samples
// count.
std::vector<double> windowed(const Samples& block, int sequence, int shape, int prevShape) {
    const auto w = windowOf(sequence, shape, prevShape);
    std::vector<double> result(w.size());
    for (size_t i = 0; i < w.size(); ++i) result[i] = block[i] * w[i];
    return result;
}

TEST(AacMdct, ForwardTransformsMatchTheirDefinitionForEverySequenceAndShape) {
    for (int sequence = 0; sequence < 4; ++sequence) {
        for (int shapes = 0; shapes < 4; ++shapes) {
            const int shape = shapes & 1, prevShape = shapes >> 1;
            const Samples block = noise<int32_t>(2048, 30000, 4 * sequence + shapes);
            // The function returns twice the sum of the definition. The number of coefficients n
            // follows from the window: 1024, or 128 for a short block.
            const auto expected = scaled(mdctByDefinition(windowed(block, sequence, shape, prevShape)), 2);
            const size_t n = expected.size();

            const ExactBuffer<int32_t> src(block), work(2048), dst(1024);
            const int32_t reserved = 0;
            // Taken before the call, to show later that a short transform writes its 128
            // coefficients and nothing after them.
            const Samples before = dst.values();
            ASSERT_EQ(kolsMDCTFwd_AAC_32s(src.data(), dst.data(), &reserved, sequence, shape, prevShape, work.data()),
                      StatusOk);
            // The window's floors lower each sample by up to 1, which moves a coefficient by up to 2 sum |cos|,
            // about 4N / pi; the FFT's own floors add far less.
            const Samples coefficients(dst.begin(), dst.begin() + static_cast<ptrdiff_t>(n));
            // With N = 2n the bound is about 2608 for 1024 coefficients and 326 for 128.
            EXPECT_LT(maxError(coefficients, expected), 8.0 * static_cast<double>(n) / Pi) << sequence << shapes;
            EXPECT_LT(relativeError(coefficients, expected), 1e-4) << sequence << ", shapes " << shapes;
            EXPECT_TRUE(std::equal(dst.begin() + n, dst.end(), before.begin() + n)) << "beyond the coefficients";

            // In place the result is divided by 2N, and the block exponent absorbs growth: a block 2^8 times
            // louder gives 2^8 times the values, to within 2^8 of their last unit.
            for (const double gain : {1.0, 256.0}) {
                Samples loud(block);
                for (int32_t& v : loud) v = static_cast<int32_t>(v * gain);
                const ExactBuffer<int32_t> data(loud);
                // The length argument is 2048 for short blocks too, although they use only 256
                // samples.
                ASSERT_EQ(kolsMDCTFwd_AAC_32s_I(data.data(), sequence, shape, prevShape, 2048), StatusOk);
                const Samples normalised(data.begin(), data.begin() + static_cast<ptrdiff_t>(n));
                // The expected values already hold the factor 2, and 2N equals 4n, so the divisor
                // is 4096 for long blocks and 512 for short ones.
                const auto expectedNormalised = scaled(expected, gain / (4.0 * static_cast<double>(n)));
                EXPECT_LT(maxError(normalised, expectedNormalised), 2 * gain) << sequence << ", gain " << gain;
            }
        }
    }
}

TEST(AacMdct, InverseKernelsMatchTheirDefinition) {
    for (const int n : {1024, 128}) {
        const MdctTables_AAC& tables = n == 1024 ? LongMdct_AAC : ShortMdct_AAC;
        for (const double peak : {1e3, 1e5, 2e9}) {
            const Samples spectrum = noise<int32_t>(n, peak, n + static_cast<int>(peak));
            const auto t = imdctByDefinition(asDoubles(spectrum));
            std::vector<double> expected(n);
            // The kernel returns only half of the 2n outputs, because the rest are mirror images.
            // For n = 1024 it gives t[0..511] and t[1024..1535], while t[1023 - i] = -t[i] in the
            // first half and t[3071 - i] = t[i] in the second.
            for (int m = 0; m < n; ++m) expected[m] = (m < n / 2 ? t[m] : t[m + n / 2]) / n;
            // One unit of the result, or, once the block exponent drops bits, the FFT's precision at its
            // headroom; without the exponent the scale is n/16 times larger and so is the unit.
            double largest = 0;
            for (const double v : expected) largest = std::max(largest, std::abs(v));
            Samples out(spectrum);
            MDCTInvKernel_AAC_32s(out.data(), tables);
            EXPECT_LT(maxError(out, expected), 2 + largest * 0x1p-17) << n << " lines of " << peak;
            // Without a block exponent the results are n / 16 times larger, 64 times for 1024
            // lines, so this form is compared only at the two lower peaks.
            if (peak < 1e6) {
                Samples unscaled(spectrum);
                MDCTInvKernel_AAC_32s_I(unscaled.data(), tables);
                EXPECT_LT(maxError(unscaled, scaled(expected, n / 16.0)), 2 * n / 16.0) << n << " lines of " << peak;
            }
        }
    }
}

struct Frame {
    int sequence, shape;
};

// A run of frames through every transition of the window sequences, with changing shapes.
const Frame Frames[] = {{0, 0}, {0, 1}, {1, 1}, {2, 0}, {2, 1}, {3, 1}, {0, 0}, {1, 0},
                        {2, 0}, {3, 1}, {1, 0}, {2, 1}, {3, 0}, {0, 1}, {0, 1}};

// The encoder's side: the block of the previous and the current frame through the forward transform.
Samples analyse(const Samples& previous, const Samples& current, Frame frame, int prevShape) {
    // The transform spans two frames: 1024 samples of the previous one and then 1024 of the
    // current one.
    Samples block(previous);
    block.insert(block.end(), current.begin(), current.end());
    Samples spectrum(1024), work(2048);
    const int32_t reserved = 0;
    const int blocks = frame.sequence == 2 ? 8 : 1;
    for (int w = 0; w < blocks; ++w) {
        // Short block w starts at 448 + 128 w and is 256 long, so the eight cover samples
        // 448..1599 and each overlaps the next by half. Their coefficients are stored one block
        // after the other, 128 apart.
        const int32_t* src = blocks == 8 ? block.data() + 448 + 128 * w : block.data();
        // Only the first short block meets the previous frame; later ones overlap blocks of their
        // own frame and rise with its shape.
        EXPECT_EQ(kolsMDCTFwd_AAC_32s(src, spectrum.data() + 128 * w, &reserved, frame.sequence, frame.shape,
                                      w == 0 ? prevShape : frame.shape, work.data()),
                  StatusOk);
    }
    return spectrum;
}

TEST(AacMdct, ForwardThenInverseGivesBackTheSignalAcrossEverySequenceChange) {
    Samples previous(1024), overlap(1024);
    int prevShape = 0;
    for (size_t f = 0; f < std::size(Frames); ++f) {
        // Three fractional bits on the spectrum, as the decoder's inverse expects.
        Samples current = noise<int32_t>(1024, 20000, static_cast<uint32_t>(f));
        Samples scaledUp(current);
        for (int32_t& v : scaledUp) v *= 8;
        Samples spectrum = analyse(previous, scaledUp, Frames[f], prevShape);
        std::vector<int16_t> pcm(1024);
        ASSERT_EQ(kolsMDCTInv_AAC_32s16s(spectrum.data(), pcm.data(), overlap.data(), Frames[f].sequence,
                                         Frames[f].shape, prevShape, 1),
                  StatusOk);
        // The decoder now completes the previous frame, not the one just analysed. For the first
        // frame that is silence.
        const Samples original(previous.begin(), previous.end());
        Samples reference(original);
        // The division is exact, since every sample was multiplied by 8.
        for (int32_t& v : reference) v /= 8;
        EXPECT_LE(maxError(pcm, reference), 1) << "frame " << f;
        // State moves on only after the comparison; the next frame needs this input as its first
        // half and this shape for its rise.
        previous = scaledUp;
        prevShape = Frames[f].shape;
    }
}

TEST(AacMdct, InPlacePairGivesBackTheSignalOver128AcrossEverySequenceChange) {
    Samples previous(1024), overlap(1024);
    int prevShape = 0;
    for (size_t f = 0; f < std::size(Frames); ++f) {
        const auto [sequence, shape] = Frames[f];
        const Samples current = noise<int32_t>(1024, 0x1p28, 50 + static_cast<uint32_t>(f));
        Samples block(previous);
        block.insert(block.end(), current.begin(), current.end());
        Samples spectrum(1024);
        for (int w = 0; w < (sequence == 2 ? 8 : 1); ++w) {
            // The transform overwrites its input, so each window gets a fresh copy. A short block
            // near the end leaves fewer than 2048 samples, and resize fills up with zeros, which
            // lie beyond the 256 that count.
            Samples part(block.begin() + (sequence == 2 ? 448 + 128 * w : 0), block.end());
            part.resize(2048);
            ASSERT_EQ(kolsMDCTFwd_AAC_32s_I(part.data(), sequence, shape, w == 0 ? prevShape : shape, 2048), StatusOk);
            std::copy_n(part.begin(), sequence == 2 ? 128 : 1024, spectrum.begin() + 128 * w);
        }
        ASSERT_EQ(kolsMDCTInv_AAC_32s_I(spectrum.data(), overlap.data(), sequence, shape, prevShape, 1024), StatusOk);
        // Frame 0 gives back the silence before the signal, which offers nothing to measure a
        // relative error against.
        if (f > 0) {
            EXPECT_LT(relativeError(spectrum, scaled(asDoubles(previous), 1.0 / 128)), 1e-4) << "frame " << f;
        }
        previous = current;
        prevShape = shape;
    }
}

TEST(AacMdct, InPlaceInverseOfADecodersSpectrumGives256TimesPcmForLongFramesAnd32ForShortOnes) {
    // Both gains fit an inverse that divides the plain cosine sum by 32. The spectra hold twice
    // the defining sum, so windowing and overlap return n times the input: 1024 * 8 / 32 = 256 for
    // long blocks and 128 * 8 / 32 = 32 for short ones, the 8 being the three fractional bits.
    for (const auto& [frame, gain] : {std::pair{Frame{0, 1}, 256}, {Frame{2, 1}, 32}}) {
        Samples previous(1024), overlap(1024);
        for (int f = 0; f < 3; ++f) {
            const Samples current = noise<int32_t>(1024, 20000, 70 + f);
            Samples inQ3(current);
            for (int32_t& v : inQ3) v *= 8;
            Samples spectrum = analyse(previous, inQ3, frame, 1);
            ASSERT_EQ(kolsMDCTInv_AAC_32s_I(spectrum.data(), overlap.data(), frame.sequence, 1, 1, 1024), StatusOk);
            if (f > 0) {
                // The previous block already holds PCM times 8, hence the gain over 8.
                EXPECT_LT(relativeError(spectrum, scaled(asDoubles(previous), gain / 8.0)), 1e-4) << gain << f;
            }
            previous = inQ3;
        }
    }
}

TEST(AacMdct, InverseOverlapAddsSaturatesAndLeavesTheOtherChannelAlone) {
    Samples overlap(1024);
    // Runs over nearly the whole 32-bit range and is multiplied in 64 bits. Index 512 is 0; index
    // 513 holds 4194303, which rounds to 524288 and must clamp to 32767, and index 511 clamps to
    // -32768.
    for (int i = 0; i < 1024; ++i) overlap[i] = static_cast<int32_t>(static_cast<int64_t>(i - 512) * 4194303);
    const Samples original(overlap);
    Samples silence(1024);
    std::vector<int16_t> pcm(2048, 12345);
    // With a silent spectrum the output is the old overlap alone. Step 2 writes the even entries
    // of pcm, so the 12345 in the odd ones must survive.
    ASSERT_EQ(kolsMDCTInv_AAC_32s16s(silence.data(), pcm.data(), overlap.data(), 0, 0, 0, 2), StatusOk);
    for (int i = 0; i < 1024; ++i) {
        const int64_t expected = std::clamp<int64_t>((int64_t{original[i]} + 4) >> 3, -32768, 32767);
        ASSERT_EQ(pcm[2 * i], expected) << i;
        ASSERT_EQ(pcm[2 * i + 1], 12345) << i;
    }
    // The call also replaces the overlap, here with the second half of a silent block.
    EXPECT_EQ(overlap, Samples(1024));

    // After long-start and eight-short frames the last 448 samples of the overlap are silent.
    for (const int sequence : {1, 2}) {
        Samples spectrum = noise<int32_t>(1024, 1e6, sequence);
        // Filled with ones so that the silent tail must really be written, not just left as it
        // was.
        std::fill(overlap.begin(), overlap.end(), 1);
        ASSERT_EQ(kolsMDCTInv_AAC_32s16s(spectrum.data(), pcm.data(), overlap.data(), sequence, 1, 0, 1), StatusOk);
        EXPECT_EQ(Samples(overlap.begin() + 576, overlap.end()), Samples(448)) << sequence;
        EXPECT_NE(Samples(overlap.begin(), overlap.begin() + 576), Samples(576)) << sequence;
    }
}

TEST(AacMdct, RefusesBadArgumentsInOrder) {
    Samples data(2048), overlap(1024), work(2048);
    std::vector<int16_t> pcm(2048);
    const struct {
        int sequence, shape, prevShape, step, len;
        Status status;
    } cases[] = {
        {4, 0, 0, 1, 2048, StatusAacBadWindowSequence},
        {-1, 0, 0, 1, 2048, StatusAacBadWindowSequence},
        {0, 2, 0, 0, 0, StatusAacBadWindowShape},
        {0, 0, -1, 1, 2048, StatusAacBadWindowShape},
    };
    // The in-place and PCM calls also get 0 as length or step, which shows that sequence and shape
    // are judged before those.
    for (const auto& c : cases) {
        EXPECT_EQ(kolsMDCTFwd_AAC_32s(data.data(), data.data() + 1024, work.data(), c.sequence, c.shape, c.prevShape,
                                      work.data()),
                  c.status);
        EXPECT_EQ(kolsMDCTFwd_AAC_32s_I(data.data(), c.sequence, c.shape, c.prevShape, 0), c.status);
        EXPECT_EQ(kolsMDCTInv_AAC_32s16s(data.data(), pcm.data(), overlap.data(), c.sequence, c.shape, c.prevShape, 0),
                  c.status);
        EXPECT_EQ(kolsMDCTInv_AAC_32s_I(data.data(), overlap.data(), c.sequence, c.shape, c.prevShape, 0), c.status);
    }
    EXPECT_EQ(kolsMDCTFwd_AAC_32s(data.data(), data.data(), nullptr, 0, 0, 0, work.data()), StatusNullPointer);
    // Everything else is bad here too, so a null pointer must be reported first.
    EXPECT_EQ(kolsMDCTFwd_AAC_32s_I(nullptr, 9, 9, 9, 0), StatusNullPointer);
    // The in-place forward transform takes 2048 and the inverse 1024; each refuses the other's
    // length.
    EXPECT_EQ(kolsMDCTFwd_AAC_32s_I(data.data(), 0, 0, 0, 1024), StatusBadSize);
    EXPECT_EQ(kolsMDCTInv_AAC_32s16s(data.data(), pcm.data(), nullptr, 9, 0, 0, 1), StatusNullPointer);
    EXPECT_EQ(kolsMDCTInv_AAC_32s16s(data.data(), pcm.data(), overlap.data(), 0, 0, 0, 3), StatusAacBadChannelStep);
    EXPECT_EQ(kolsMDCTInv_AAC_32s_I(nullptr, overlap.data(), 9, 0, 0, 1), StatusNullPointer);
    EXPECT_EQ(kolsMDCTInv_AAC_32s_I(data.data(), overlap.data(), 0, 0, 0, 2048), StatusBadSize);
}

}  // namespace
}  // namespace kolac::test
