// The typical high-efficiency request on a real stream: a core AAC decode, then the fixed-point SBR steps, checked
// against another decoder for the core and against the float banks for the rest.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "common/audio.h"
#include "common/music.h"
#include "kolac/aac.h"
#include "kolac/sbr.h"
#include "sbr/prototype_table.h"
#include "support/peers.h"
#include "support/signals.h"

namespace kolac::test {
namespace {

// The ffmpeg command in the test spells this rate out again as -ar 24000, so the two have to
// change together.
constexpr int SampleRate = 24000;
// 32 slots of 32 samples are the 1024 samples of one AAC frame. Synthesis gives 64 samples a slot,
// so a frame leaves as 2048 samples at twice the rate.
constexpr int Slots = 32;  // of 32 samples, a frame

// Reads up to 32 bits, most significant first, and moves p and offset past them. The offset stays
// in 0 .. 7 and counts from the top bit: from 0xC5 at offset 0, three bits give 110 = 6 and leave
// offset 3.
int readBits(uint8_t*& p, int& offset, int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
        value = value << 1 | ((*p >> (7 - offset)) & 1);
        if (++offset == 8) offset = 0, ++p;
    }
    return value;
}

// Decodes the single channel element of each ADTS frame of a mono stream.
std::vector<int16_t> decodeCore(const examples::Bytes& stream) {
    std::vector<int16_t> pcm;
    // The overlap and the previous window shape are the state that passes from frame to frame;
    // everything else is set up anew in the loop.
    std::array<int32_t, 1024> overlap{};
    int previousShape = 0;
    for (size_t at = 0; at + 9 <= stream.size();) {
        // A copy of the rest of the stream, so that the added zero bytes give the look-ahead of
        // the last frame memory to read.
        std::vector<uint8_t> frame(stream.begin() + at, stream.end());
        frame.resize(frame.size() + 8);  // the readers look a few bytes ahead
        uint8_t* p = frame.data();
        ADTSFrameHeader_AAC header{};
        EXPECT_EQ(kolsUnpackADTSFrameHeader_AAC(&p, &header), StatusOk);
        // The next frame is found from the header's length, which includes the header itself, and
        // not from where the element reader stops.
        at += header.frameLength;
        int offset = 0;
        int element = readBits(p, offset, 3);
        for (; element == 6; element = readBits(p, offset, 3)) {  // fill elements before the channel
            // Room for the longest fill element: a count of 15 plus an escape byte of at most 255,
            // less 1, makes 269 bytes.
            std::array<uint8_t, 269> fill{};
            int fillCount = 0;
            EXPECT_EQ(kolsDecodeFillElt_AAC(&p, &offset, &fillCount, fill.data()), StatusOk);
        }
        EXPECT_EQ(element, 0) << "a single channel element";
        // Skips the instance tag, which tells apart several elements of one kind; a mono stream
        // needs no such choice.
        readBits(p, offset, 4);

        IcsInfo_AAC ics{};
        ChanInfo_AAC channel{};
        // The frequency index and the pointer to ics must be set before the noiseless decoder
        // runs. It fills ics, whose groups and band count steer the steps after it.
        channel.samplingFrequencyIndex = header.samplingFrequencyIndex;
        channel.pIcsInfo = &ics;
        std::array<int16_t, 8 * 64> scaleFactors{};
        std::array<int32_t, 1024> spectrum{}, window{};
        std::array<uint8_t, 8 * 64> codeBooks{};
        std::array<int8_t, 60> tnsCoef{};
        EXPECT_EQ(kolsNoiselessDecoder_LC_AAC(&p, &offset, 0, &channel, scaleFactors.data(), spectrum.data(),
                                              codeBooks.data(), tnsCoef.data()),
                  StatusOk);
        EXPECT_EQ(
            kolsQuantInv_AAC_32s_I(spectrum.data(), scaleFactors.data(), ics.numWindowGroups, ics.windowGroupLength,
                                   ics.maxSfb, codeBooks.data(), header.samplingFrequencyIndex, channel.winLen),
            StatusOk);
        // Short windows arrive interleaved by group. They are put in window order before TNS and
        // the transform, and copied back because both of those work on spectrum.
        if (channel.winLen == 128) {
            EXPECT_EQ(
                kolsDeinterleaveSpectrum_AAC_32s(spectrum.data(), window.data(), ics.numWindowGroups,
                                                 ics.windowGroupLength, ics.maxSfb, header.samplingFrequencyIndex, 128),
                StatusOk);
            spectrum = window;
        }
        if (channel.tnsDataPresent) {
            EXPECT_EQ(kolsDecodeTNS_AAC_32s_I(spectrum.data(), channel.tnsNumFilt, channel.tnsLength, channel.tnsOrder,
                                              channel.tnsCoefRes, tnsCoef.data(), channel.tnsDirection, ics.maxSfb, 0,
                                              header.samplingFrequencyIndex, channel.winLen),
                      StatusOk);
        }
        std::array<int16_t, 1024> samples{};
        EXPECT_EQ(kolsMDCTInv_AAC_32s16s(spectrum.data(), samples.data(), overlap.data(), ics.windowSequence,
                                         ics.windowShape, previousShape, 1),
                  StatusOk);
        // The first half of a window follows the shape used by the frame before, so this is
        // updated only after the transform.
        previousShape = ics.windowShape;
        pcm.insert(pcm.end(), samples.begin(), samples.end());
    }
    return pcm;
}

using Row = std::array<Complex_32sc, 64>;
using FloatRow = std::array<Complex_32fc, 64>;

// The caller's part: bands 32 .. 63 patched from bands 0 .. 31 with the second-order predictor.
template <class Value, class Coefficient>
void patch(std::vector<std::array<Value, 64>>& rows, const std::vector<Coefficient>& alpha0,
           const std::vector<Coefficient>& alpha1, double scale) {
    // Fills the upper bands of the last Slots rows. The predictor looks two rows back, so there
    // must be at least Slots + 2 rows. It reads only bands 0 .. 31 and writes only 32 .. 63, so no
    // patched value feeds another.
    for (size_t t = rows.size() - Slots; t < rows.size(); ++t) {
        for (int k = 0; k < 32; ++k) {
            const auto value = [&](size_t row) { return asComplex(rows[row][k]); };
            // Brings the fixed-point coefficients to real units: with a scale of 2^29, 0x20000000
            // becomes 1.0.
            const auto a0 = asComplex(alpha0[k]) / scale, a1 = asComplex(alpha1[k]) / scale;
            const std::complex<double> high = value(t) + a0 * value(t - 1) + a1 * value(t - 2);
            if constexpr (std::is_same_v<Value, Complex_32sc>) {
                // Both branches apply the same quarter gain, or the chains could not be compared.
                // With a0 = 1, a1 = 0 and values 400 and 100, the sum of 500 is stored as 125.
                rows[t][32 + k] = {static_cast<int32_t>(high.real() / 4), static_cast<int32_t>(high.imag() / 4)};
            } else {
                rows[t][32 + k] = {static_cast<float>(high.real() / 4), static_cast<float>(high.imag() / 4)};
            }
        }
    }
}

// Runs a fixed-point and a float chain side by side on the same core samples: analysis into 32
// bands, prediction, patching, 64-band synthesis. Both keep their filter state across frames, so
// frames have to go through in order.
TEST(SbrOnAac, TheFixedPointChainFollowsTheFloatOneOnARealStream) {
    const examples::Audio music = examples::makeMusic(SampleRate, 1, 1.5);
    const auto raw = examples::toRaw(music.samples);
    // Noise substitution is switched off because each decoder fills such bands with random values
    // of its own, and the two core decodes would then not match sample by sample.
    const auto stream =
        runPeer("ffmpeg -v error -f s16le -ar 24000 -ac 1 -i in -c:a aac -b:a 64k -aac_pns 0 -f adts out", raw);
    const std::vector<int16_t> core = decodeCore(stream.output);
    const auto reference =
        examples::fromRaw(runPeer("ffmpeg -v error -f aac -i in -f s16le -ac 1 out", stream.output).output);
    ASSERT_EQ(core.size(), reference.size());
    // 70 dB means that the error is about 1/3000 of the signal's amplitude.
    EXPECT_GT(signalToNoise(core, reference), 70) << "core decode";

    int analysisBytes = 0, synthesisBytes = 0;
    kolsAnalysisFilterGetSize_SBRHQ_32s32sc(&analysisBytes);
    kolsSynthesisFilterGetSize_SBRHQ_32sc32s(&synthesisBytes);
    std::vector<uint8_t> analysis(analysisBytes), synthesis(synthesisBytes);
    // The fixed-point filters take these buffers as their state directly; the float ones below
    // hand back a state pointer from their init call.
    ASSERT_EQ(kolsAnalysisFilterInit_SBRHQ_32s32sc(analysis.data()), StatusOk);
    ASSERT_EQ(kolsSynthesisFilterInit_SBRHQ_32sc32s(synthesis.data()), StatusOk);

    int stateBytes = 0, initBytes = 0, workBytes = 0;
    kolsAnalysisFilterGetSize_SBR_RToC_32f32fc(&stateBytes, &initBytes, &workBytes);
    std::vector<uint8_t> floatAnalysis(stateBytes), analysisWork(workBytes), initBuffer(initBytes + 64);
    QmfFloatState_SBR_32f* floatAnalysisState = nullptr;
    kolsAnalysisFilterInit_SBR_RToC_32f32fc(&floatAnalysisState, floatAnalysis.data(), initBuffer.data());
    // Overwrites all three sizes, so the buffers for analysis have to be allocated before this
    // call.
    kolsSynthesisFilterGetSize_SBR_CToR_32fc32f(&stateBytes, &initBytes, &workBytes);
    std::vector<uint8_t> floatSynthesis(stateBytes), synthesisWork(workBytes);
    QmfFloatState_SBR_32f* floatSynthesisState = nullptr;
    kolsSynthesisFilterInit_SBR_CToR_32fc32f(&floatSynthesisState, floatSynthesis.data(), initBuffer.data());

    std::vector<float> even(320), prototype(QmfPrototype_SBR_32f.begin(), QmfPrototype_SBR_32f.end());
    // The 32-band analysis uses every second coefficient, 0, 2 .. 638, of the prototype that the
    // 64-band synthesis uses whole.
    for (int i = 0; i < 320; ++i) even[i] = QmfPrototype_SBR_32f[2 * i];

    std::vector<Row> rows(2);  // two slots of history before the first frame
    std::vector<FloatRow> floatRows(2);
    std::vector<double> fixedOut, floatOut;
    double worstAlpha = 0;
    for (size_t frame = 0; frame + 1024 <= core.size(); frame += 1024) {
        std::vector<float> floatPcm(1024);
        for (int n = 0; n < 1024; ++n) floatPcm[n] = core[frame + n] / 32768.0f;
        for (int t = 0; t < Slots; ++t) {
            std::array<int32_t, 32> in{};
            // 16-bit samples times 2^12 stay within 2^27, which leaves four bits of headroom in
            // 32.
            for (int n = 0; n < 32; ++n) in[n] = core[frame + 32 * t + n] * 4096;
            // The reference holds only until the next emplace_back, which may move the rows. For
            // the same reason the pointer lists are built after all rows of the frame exist.
            Row& row = rows.emplace_back();
            ASSERT_EQ(kolsAnalysisFilter_SBRHQ_32s32sc(in.data(), row.data(), 32, analysis.data()), StatusOk);
            floatRows.emplace_back();
        }
        std::vector<Complex_32fc*> floatList;
        for (size_t t = floatRows.size() - Slots; t < floatRows.size(); ++t) floatList.push_back(floatRows[t].data());
        ASSERT_EQ(kolsAnalysisFilter_SBR_RToC_32f32fc_D2L(floatPcm.data(), floatList.data(), even.data(), Slots, 0, 32,
                                                          floatAnalysisState, analysisWork.data()),
                  StatusOk);

        // The predictor of each low band over the frame and the two slots before it.
        std::vector<Complex_32sc> alpha0(32), alpha1(32);
        std::vector<const Complex_32sc*> list;
        std::vector<const Complex_32fc*> floatSource;
        // The lists hold 34 rows, two more than the Slots passed to the predictors. In the first
        // frame the two extra rows are zeros, later they are the last rows of the frame before.
        for (size_t t = rows.size() - Slots - 2; t < rows.size(); ++t) {
            list.push_back(rows[t].data());
            floatSource.push_back(floatRows[t].data());
        }
        for (int k = 0; k < 32; ++k) {
            ASSERT_EQ(kolsPredictOneCoef_SBRHQ_32sc_D2L(list.data(), &alpha0[k], &alpha1[k], k, Slots), StatusOk);
        }
        std::vector<Complex_32fc> floatAlpha0(32), floatAlpha1(32);
        ASSERT_EQ(kolsPredictCoef_SBR_C_32fc_D2L(floatSource.data(), floatAlpha0.data(), floatAlpha1.data(), 32, Slots),
                  StatusOk);
        for (int k = 0; k < 32; ++k) {
            // The largest error over all bands and frames, measured after the fixed-point value is
            // brought down by 2^29.
            worstAlpha = std::max(worstAlpha, std::abs(asComplex(alpha0[k]) / 0x1p29 - asComplex(floatAlpha0[k])));
        }

        // Has to come after the analysis and before synthesis, which reads all 64 bands.
        patch(rows, alpha0, alpha1, 0x1p29);
        patch(floatRows, floatAlpha0, floatAlpha1, 1);
        std::vector<const Complex_32fc*> floatSynthesisList;
        for (size_t t = rows.size() - Slots; t < rows.size(); ++t) {
            std::array<int32_t, 64> out{};
            ASSERT_EQ(kolsSynthesisFilter_SBRHQ_32sc32s(rows[t].data(), out.data(), synthesis.data()), StatusOk);
            // Dividing by 4096 and 32768 undoes the scaling of the input, as the float chain works
            // on samples within -1 .. 1.
            for (int32_t v : out) fixedOut.push_back(v * 128.0 / 4096 / 32768);
            floatSynthesisList.push_back(floatRows[t].data());
        }
        std::vector<float> out(64 * Slots);
        ASSERT_EQ(kolsSynthesisFilter_SBR_CToR_32fc32f_D2L(floatSynthesisList.data(), out.data(), prototype.data(),
                                                           Slots, floatSynthesisState, synthesisWork.data()),
                  StatusOk);
        floatOut.insert(floatOut.end(), out.begin(), out.end());
    }
    EXPECT_LT(worstAlpha, 1e-2);
    EXPECT_GT(signalToNoise(fixedOut, floatOut), 75);
}

}  // namespace
}  // namespace kolac::test
