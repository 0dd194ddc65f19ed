/*
 * Runs the float QMF analysis, synthesis and encoder banks on noise and compares the output with
 * reference sums, with the same run cut into several calls, and with the original signal after a
 * round trip. FloatBank owns a bank's memory; AnalysisRun and SynthesisRun wrap it and turn three
 * data layouts into one form, rows of complex values, so one test body serves them all. A bank
 * carries history in its state from call to call, so slots must be fed in order and two runs
 * compare only if both start from a new bank. Other tests pin down the order of argument checks,
 * the reported sizes and the handle's placement.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "kolac/sbr.h"
#include "sbr/qmf_model.h"
#include "support/buffers.h"
#include "support/companion.h"
#include "support/signals.h"

namespace kolac::test {
namespace {

using GetSize = Status (*)(int*, int*, int*);
using Init = Status (*)(QmfFloatState_SBR_32f**, uint8_t*, uint8_t*);

// A state, its buffers of exactly the reported sizes, and the standard window of its bank.
struct FloatBank {
    // The sizes must be asked for first, as they decide how large the buffers are. Checks here are
    // EXPECT, since ASSERT returns from the function and cannot be used in a constructor; after a
    // failure construction goes on and the test is marked as failed.
    FloatBank(GetSize getSize, Init init, size_t misalignment = 0) {
        EXPECT_EQ(getSize(&stateBytes, &initBytes, &workBytes), StatusOk);
        memory = std::make_unique<ExactBuffer<>>(stateBytes, misalignment);
        work = std::make_unique<ExactBuffer<>>(workBytes, misalignment);
        // The init buffer is released when the constructor ends, so each later filter call also
        // shows that the state keeps no need of it.
        ExactBuffer<> initBuffer(initBytes);
        EXPECT_EQ(init(&state, memory->data(), initBuffer.data()), StatusOk);
    }

    int stateBytes = 0, initBytes = 0, workBytes = 0;
    // Held by pointer because the sizes are known only inside the constructor. The state handle
    // points into memory, so memory has to live as long as the handle is used.
    std::unique_ptr<ExactBuffer<>> memory, work;
    QmfFloatState_SBR_32f* state = nullptr;
};

std::vector<float> standardWindow(int taps) {
    std::vector<float> window(taps);
    // Takes evenly spaced entries of the 640-entry prototype: 640 taps use a step of 1, 320 taps a
    // step of 2, so entry 319 is prototype entry 638. The division is an integer one, so taps must
    // divide 640.
    for (int i = 0; i < taps; ++i) window[i] = QmfPrototype_SBR_32f[640 / taps * i];
    return window;
}

// ---- Analysis

enum class Layout { Interleaved, Split, Real };

// Runs one analysis bank in any of the three layouts and collects the output as complex rows. Rows
// pile up over calls, so after calls of 1 and 2 slots, rows[0] is from the first call and rows[1]
// and rows[2] are from the second.
struct AnalysisRun {
    Layout layout;
    FloatBank bank;
    std::vector<std::vector<Complex_32fc>> rows;  // the real bank leaves the imaginary parts 0

    // The size function and the init function are picked by two separate selections that must stay
    // in step: the real bank needs 1967 bytes of state where the complex ones need 1487.
    explicit AnalysisRun(Layout kind, size_t misalignment = 0)
        : layout(kind),
          bank(kind == Layout::Interleaved ? kolsAnalysisFilterGetSize_SBR_RToC_32f32fc
               : kind == Layout::Split     ? kolsAnalysisFilterGetSize_SBR_RToC_32f
                                           : kolsAnalysisFilterGetSize_SBR_RToR_32f,
               kind == Layout::Interleaved ? kolsAnalysisFilterInit_SBR_RToC_32f32fc
               : kind == Layout::Split     ? kolsAnalysisFilterInit_SBR_RToC_32f
                                           : kolsAnalysisFilterInit_SBR_RToR_32f,
               misalignment) {}

    /// Appends nSlots rows, written from row `offset` of lists that hold a guard row on either side.
    Status run(const float* src, const float* window, int nSlots, int kx = 32, int offset = 1) {
        // With 14 slots and offset 1 this gives 16 rows: row 0 and row 15 are guards and rows 1 to
        // 14 belong to the call. With no slots and offset 2 all 3 rows are guards.
        const int count = nSlots + offset + 1;
        // The fill value 9 marks memory the call has not written; the guard check below looks for
        // it.
        std::vector<std::vector<Complex_32fc>> interleaved(count, std::vector<Complex_32fc>(32, {9, 9}));
        std::vector<std::vector<float>> re(count, std::vector<float>(32, 9)), im = re;
        std::vector<Complex_32fc*> complexList;
        std::vector<float*> reList, imList;
        for (int i = 0; i < count; ++i) {
            complexList.push_back(interleaved[i].data());
            reList.push_back(re[i].data());
            imList.push_back(im[i].data());
        }
        // Lists for all layouts are built above, but just the ones of the chosen layout are passed
        // on. The status is kept rather than returned at once, so that the guard rows are checked
        // after a refused call too.
        Status status = StatusOk;
        switch (layout) {
            case Layout::Interleaved:
                status = kolsAnalysisFilter_SBR_RToC_32f32fc_D2L(src, complexList.data(), window, nSlots, offset, kx,
                                                                 bank.state, bank.work->data());
                break;
            case Layout::Split:
                status = kolsAnalysisFilter_SBR_RToC_32f_D2L(src, reList.data(), imList.data(), window, nSlots, offset,
                                                             kx, bank.state, bank.work->data());
                break;
            case Layout::Real:
                status = kolsAnalysisFilter_SBR_RToR_32f_D2L(src, reList.data(), window, nSlots, offset, kx, bank.state,
                                                             bank.work->data());
                break;
        }
        for (int i = 0; i < count; ++i) {
            std::vector<Complex_32fc> row(32);
            for (int k = 0; k < 32; ++k) {
                row[k] = layout == Layout::Interleaved ? interleaved[i][k]
                         : layout == Layout::Split     ? Complex_32fc{re[i][k], im[i][k]}
                                                       : Complex_32fc{re[i][k], 0};
            }
            // The offset shifts the output rows only; the source is read from its start whatever
            // the offset is.
            const bool produced = i >= offset && i < offset + nSlots;
            if (produced) {
                rows.push_back(row);
            } else {
                for (int k = 0; k < 32; ++k) EXPECT_EQ(row[k].re, 9) << "row " << i << " is not the call's";
            }
        }
        return status;
    }
};

// Largest magnitude in a slot, used to scale the error bound. It is 0 for an empty or silent slot,
// and then a strict less-than check cannot pass, so the tests feed noise.
double peak(const std::vector<Cx>& values) {
    double largest = 0;
    for (const Cx& v : values) largest = std::max(largest, std::abs(v));
    return largest;
}

// Compares 14 slots of each layout with the model, slot by slot. The window spans 320 samples, ten
// slots of 32, so 14 slots also cover output for which the whole history has been filled.
TEST(FloatAnalysis, EveryLayoutMatchesItsSum) {
    const auto window = standardWindow(320);
    for (const Layout layout : {Layout::Interleaved, Layout::Split, Layout::Real}) {
        AnalysisRun run(layout);
        const auto src = noise(32 * 14, 1, 3);
        ASSERT_EQ(run.run(src.data(), window.data(), 14), StatusOk);
        // One model serves the whole run and gets its slots in order: each call brings only 32 new
        // samples, while the window reaches back over 320.
        AnalysisModel model;
        for (int t = 0; t < 14; ++t) {
            const auto u = model.window({src.begin() + 32 * t, src.begin() + 32 * t + 32});
            std::vector<Cx> expected;
            if (layout == Layout::Real) {
                // Real bands become complex values with a zero imaginary part, the same form in
                // which the run stores them.
                for (double y : AnalysisModel::realBands(u)) expected.push_back(y);
            } else {
                expected = AnalysisModel::complexBands(u);
            }
            // The bound is relative to the slot's peak, not to each band, so a band that happens
            // to be nearly 0 does not need more precision than float sums can give.
            EXPECT_LT(maxError(run.rows[t], expected), 1e-5 * peak(expected)) << static_cast<int>(layout) << " " << t;
        }
    }
}

// Results must be equal to the last bit, not just close. That holds only if neither the cut into
// calls nor the address of the state, work, window or source changes the arithmetic.
TEST(FloatAnalysis, ARunSplitOverCallsOrMisalignedGivesTheSameRows) {
    const auto src = noise(32 * 12, 1, 4);
    const auto window = standardWindow(320);
    for (const Layout layout : {Layout::Interleaved, Layout::Split, Layout::Real}) {
        AnalysisRun whole(layout);
        ASSERT_EQ(whole.run(src.data(), window.data(), 12), StatusOk);
        AnalysisRun pieces(layout, 4);
        const ExactBuffer misalignedWindow(window, 4);
        int done = 0;
        // The counts add up to the 12 slots of the whole run, with done going 0, 1, 1, 6, 8, 12.
        // The empty call in second place must leave the history as it is, or the rows after it
        // would differ.
        for (const int nSlots : {1, 0, 5, 2, 4}) {
            const ExactBuffer part(std::vector<float>(src.begin() + 32 * done, src.begin() + 32 * (done + nSlots)), 8);
            // Offset 2 instead of the default 1 puts two guard rows ahead of the output, so the
            // rows must not depend on where in the lists they land.
            ASSERT_EQ(pieces.run(part.data(), misalignedWindow.data(), nSlots, 32, 2), StatusOk);
            done += nSlots;
        }
        for (int t = 0; t < 12; ++t) {
            for (int k = 0; k < 32; ++k) {
                ASSERT_EQ(asComplex(pieces.rows[t][k]), asComplex(whole.rows[t][k])) << static_cast<int>(layout);
            }
        }
    }
}

TEST(FloatAnalysis, KxClearsTheTopBandsButNotTheHistory) {
    const auto src = noise(32 * 3, 1, 5);
    const auto window = standardWindow(320);
    for (const Layout layout : {Layout::Interleaved, Layout::Split, Layout::Real}) {
        AnalysisRun full(layout), limited(layout);
        ASSERT_EQ(full.run(src.data(), window.data(), 3), StatusOk);
        // Slot 0 is run with kx 0, so all its bands come out as zero, but its 32 samples must
        // still enter the history. If they did not, bands 0 to 19 of the next two slots would
        // differ from the full run.
        ASSERT_EQ(limited.run(src.data(), window.data(), 1, 0), StatusOk);
        ASSERT_EQ(limited.run(src.data() + 32, window.data(), 2, 20), StatusOk);
        for (int k = 0; k < 32; ++k) {
            EXPECT_EQ(asComplex(limited.rows[0][k]), Cx(0));
            for (int t = 1; t < 3; ++t) {
                EXPECT_EQ(asComplex(limited.rows[t][k]), k < 20 ? asComplex(full.rows[t][k]) : Cx(0));
            }
        }
    }
}

// Most calls here break more than one rule or pass null rows, and the status tells which check
// comes first. The list entries are null, so no call may get as far as writing a row.
TEST(FloatAnalysis, ChecksInTheirOrder) {
    const auto window = standardWindow(320);
    const std::vector<float> src(32);
    FloatBank complexBank(kolsAnalysisFilterGetSize_SBR_RToC_32f32fc, kolsAnalysisFilterInit_SBR_RToC_32f32fc);
    FloatBank splitBank(kolsAnalysisFilterGetSize_SBR_RToC_32f, kolsAnalysisFilterInit_SBR_RToC_32f);
    FloatBank realBank(kolsAnalysisFilterGetSize_SBR_RToR_32f, kolsAnalysisFilterInit_SBR_RToR_32f);
    Complex_32fc* complexRows[1] = {};
    float* rows[1] = {};
    // One work buffer is shared by calls to different banks although their reported sizes differ,
    // 4 bytes here against 196 for the real bank. This is enough because no call transforms a
    // slot; a new case that does needs the buffer of its own bank.
    uint8_t* const work = complexBank.work->data();
    const float* const w = window.data();
    // The split form checks kx before the data; the others after.
    EXPECT_EQ(kolsAnalysisFilter_SBR_RToC_32f_D2L(nullptr, rows, rows, w, 1, 0, 33, splitBank.state, work),
              StatusBadSize);
    // Both the source and kx are bad here, and the null pointer is the one reported, the reverse
    // of the split form above.
    EXPECT_EQ(kolsAnalysisFilter_SBR_RToC_32f32fc_D2L(nullptr, complexRows, w, 1, 0, -1, complexBank.state, work),
              StatusNullPointer);
    EXPECT_EQ(kolsAnalysisFilter_SBR_RToR_32f_D2L(src.data(), rows, w, 1, 0, 33, realBank.state, work), StatusBadSize);
    EXPECT_EQ(kolsAnalysisFilter_SBR_RToC_32f_D2L(src.data(), rows, rows, w, 1, 0, 0, splitBank.state, nullptr),
              StatusNullPointer);
    EXPECT_EQ(kolsAnalysisFilter_SBR_RToR_32f_D2L(src.data(), rows, nullptr, 1, 0, 0, realBank.state, work),
              StatusNullPointer);
    // Every bank refuses another's handle, before it looks at the data.
    EXPECT_EQ(kolsAnalysisFilter_SBR_RToR_32f_D2L(nullptr, rows, w, 1, 0, 0, complexBank.state, work),
              StatusWrongState);
    EXPECT_EQ(kolsAnalysisFilter_SBR_RToC_32f_D2L(nullptr, rows, rows, w, 1, 0, 0, realBank.state, work),
              StatusWrongState);
    EXPECT_EQ(kolsAnalysisFilter_SBR_RToC_32f32fc_D2L(nullptr, complexRows, w, 1, 0, 0, splitBank.state, work),
              StatusWrongState);
    // No slots: nothing is read or written.
    EXPECT_EQ(kolsAnalysisFilter_SBR_RToR_32f_D2L(src.data(), rows, w, 0, 0, 0, realBank.state, work), StatusOk);
}

}  // namespace
}  // namespace kolac::test

namespace kolac::test {
namespace {

// ---- Synthesis, 64 bands and down-sampled

enum class Input { Interleaved, Split, Real };

// Counterpart of AnalysisRun for the six synthesis banks: takes complex rows, splits them up as
// the chosen input form needs, and writes the samples straight to the caller's dst, which must
// hold bands values for each row.
struct SynthesisRun {
    int bands;
    Input input;
    FloatBank bank;

    // Static, as it is called while the bank member is still being built. A band count other than
    // 64 selects the down-sampled family, so the tests pass 64 or 32. It must pick the same bank
    // as initOf: the 64-band real bank needs 6079 bytes, the complex ones 5327.
    static GetSize sizeOf(int bands, Input input) {
        if (bands == 64) {
            return input == Input::Interleaved ? kolsSynthesisFilterGetSize_SBR_CToR_32fc32f
                   : input == Input::Split     ? kolsSynthesisFilterGetSize_SBR_CToR_32f
                                               : kolsSynthesisFilterGetSize_SBR_RToR_32f;
        }
        return input == Input::Interleaved ? kolsSynthesisDownFilterGetSize_SBR_CToR_32fc32f
               : input == Input::Split     ? kolsSynthesisDownFilterGetSize_SBR_CToR_32f
                                           : kolsSynthesisDownFilterGetSize_SBR_RToR_32f;
    }
    static Init initOf(int bands, Input input) {
        if (bands == 64) {
            return input == Input::Interleaved ? kolsSynthesisFilterInit_SBR_CToR_32fc32f
                   : input == Input::Split     ? kolsSynthesisFilterInit_SBR_CToR_32f
                                               : kolsSynthesisFilterInit_SBR_RToR_32f;
        }
        return input == Input::Interleaved ? kolsSynthesisDownFilterInit_SBR_CToR_32fc32f
               : input == Input::Split     ? kolsSynthesisDownFilterInit_SBR_CToR_32f
                                           : kolsSynthesisDownFilterInit_SBR_RToR_32f;
    }

    SynthesisRun(int bandCount, Input kind, size_t misalignment = 0)
        : bands(bandCount), input(kind), bank(sizeOf(bandCount, kind), initOf(bandCount, kind), misalignment) {}

    /// Rows of `bands` values; a null part in the split form is a null row pointer.
    Status run(const std::vector<std::vector<Complex_32fc>>& rows, const float* window, float* dst, bool nullRe = false,
               bool nullIm = false) {
        std::vector<std::vector<float>> re, im;
        std::vector<const float*> reList, imList;
        std::vector<const Complex_32fc*> list;
        for (const auto& row : rows) {
            auto& r = re.emplace_back();
            auto& i = im.emplace_back();
            // For the real bank the imaginary parts are split off too but never passed on, so
            // noise rows can be used unchanged with every input form.
            for (const auto& value : row) r.push_back(value.re), i.push_back(value.im);
            list.push_back(row.data());
        }
        // Pointers are taken in a second loop, once the rows are complete, because push_back can
        // move a row's storage while it grows.
        for (size_t t = 0; t < rows.size(); ++t) {
            reList.push_back(nullRe ? nullptr : re[t].data());
            imList.push_back(nullIm ? nullptr : im[t].data());
        }
        // Counted before the extra entries go in, so the call is told of the real rows only. An
        // empty vector may return a null data(), which the filter could take for a missing list.
        const int nSlots = static_cast<int>(rows.size());
        // A run of no slots still passes lists.
        reList.push_back(nullptr);
        imList.push_back(nullptr);
        list.push_back(nullptr);
        uint8_t* const work = bank.work->data();
        if (bands == 64) {
            switch (input) {
                case Input::Interleaved:
                    return kolsSynthesisFilter_SBR_CToR_32fc32f_D2L(list.data(), dst, window, nSlots, bank.state, work);
                case Input::Split:
                    return kolsSynthesisFilter_SBR_CToR_32f_D2L(reList.data(), imList.data(), dst, window, nSlots,
                                                                bank.state, work);
                case Input::Real:
                    return kolsSynthesisFilter_SBR_RToR_32f_D2L(reList.data(), dst, window, nSlots, bank.state, work);
            }
        }
        switch (input) {
            case Input::Interleaved:
                return kolsSynthesisDownFilter_SBR_CToR_32fc32f_D2L(list.data(), dst, window, nSlots, bank.state, work);
            case Input::Split:
                return kolsSynthesisDownFilter_SBR_CToR_32f_D2L(reList.data(), imList.data(), dst, window, nSlots,
                                                                bank.state, work);
            case Input::Real:
                return kolsSynthesisDownFilter_SBR_RToR_32f_D2L(reList.data(), dst, window, nSlots, bank.state, work);
        }
        // Not reached for the three enum values, as each case returns; it gives the function a
        // result on every path.
        return StatusOk;
    }
};

std::vector<std::vector<Complex_32fc>> noiseRows(int nSlots, int bands, uint32_t seed) {
    std::vector<std::vector<Complex_32fc>> rows;
    for (int t = 0; t < nSlots; ++t) {
        // Each slot uses two seeds, so no two parts within one result share one: with seed 7, slot
        // 0 takes 7 and 8, slot 1 takes 9 and 10.
        const auto re = noise(bands, 1, seed + 2 * t), im = noise(bands, 1, seed + 2 * t + 1);
        auto& row = rows.emplace_back(bands);
        for (int k = 0; k < bands; ++k) row[k] = {re[k], im[k]};
    }
    return rows;
}

const Input Inputs[] = {Input::Interleaved, Input::Split, Input::Real};

// Checks all six banks against the model over 13 slots, more than the ten slots that a window of
// 10 * bands taps spans. Model and bank both start new for each combination and see the same rows
// in the same order.
TEST(FloatSynthesis, EveryBankMatchesItsSum) {
    for (const int bands : {64, 32}) {
        const auto window = standardWindow(10 * bands);
        for (const Input input : Inputs) {
            SynthesisRun run(bands, input);
            const auto rows = noiseRows(13, bands, 7);
            // The buffer has exactly the size the call should fill, 832 floats for 64 bands and
            // 416 for 32.
            ExactBuffer<float> out(13 * bands);
            ASSERT_EQ(run.run(rows, window.data(), out.data()), StatusOk);
            SynthesisModel model(bands);
            for (int t = 0; t < 13; ++t) {
                std::vector<double> expected;
                if (input == Input::Real) {
                    std::vector<double> x;
                    for (const auto& value : rows[t]) x.push_back(value.re);
                    expected = model.realSlot(x);
                } else {
                    std::vector<Cx> x;
                    for (const auto& value : rows[t]) x.push_back(asComplex(value));
                    expected = model.complexSlot(x);
                }
                const std::vector<float> actual(out.begin() + bands * t, out.begin() + bands * (t + 1));
                double largest = 0;
                for (double v : expected) largest = std::max(largest, std::abs(v));
                EXPECT_LT(maxError(actual, expected), 1e-5 * largest)
                    << bands << " bands, input " << static_cast<int>(input) << ", slot " << t;
            }
        }
    }
}

// The synthesis side of the split-run test: the joined output of five calls must equal that of one
// call bit for bit, with the state, work, window and output at shifted addresses.
TEST(FloatSynthesis, ARunSplitOverCallsOrMisalignedGivesTheSameSamples) {
    for (const int bands : {64, 32}) {
        const auto window = standardWindow(10 * bands);
        const ExactBuffer misalignedWindow(window, 4);
        for (const Input input : Inputs) {
            const auto rows = noiseRows(12, bands, 9);
            SynthesisRun whole(bands, input), pieces(bands, input, 8);
            std::vector<float> expected(12 * bands), actual;
            ASSERT_EQ(whole.run(rows, window.data(), expected.data()), StatusOk);
            size_t done = 0;
            for (const size_t nSlots : {3, 0, 1, 6, 2}) {
                // A call without slots still gets a buffer for one slot, so that dst is a real
                // address; nothing of it is added to the result, since the insert below copies
                // nSlots * bands values, here 0.
                ExactBuffer<float> out(std::max<size_t>(nSlots, 1) * bands, 4);
                ASSERT_EQ(pieces.run({rows.begin() + done, rows.begin() + done + nSlots}, misalignedWindow.data(),
                                     out.data()),
                          StatusOk);
                actual.insert(actual.end(), out.begin(), out.begin() + nSlots * bands);
                done += nSlots;
            }
            EXPECT_EQ(actual, expected) << bands << " bands, input " << static_cast<int>(input);
        }
    }
}

// Two banks get the same noise first, so that both hold a history. A null row must then act
// exactly like a row of zeros: the output is still the tail of the earlier slots, and the history
// must advance in both banks alike.
TEST(FloatSynthesis, ASplitSlotWithoutRowsIsSilence) {
    const auto window = standardWindow(320);
    SynthesisRun missing(32, Input::Split), zeros(32, Input::Split);
    const auto rows = noiseRows(3, 32, 11);
    std::vector<float> expected(3 * 32), actual(3 * 32);
    ASSERT_EQ(zeros.run(rows, window.data(), expected.data()), StatusOk);
    ASSERT_EQ(missing.run(rows, window.data(), actual.data()), StatusOk);
    // Used only for its shape, one row of 32 values; the noise is overwritten with zeros.
    auto silent = noiseRows(1, 32, 0);
    for (auto& value : silent[0]) value = {0, 0};
    ASSERT_EQ(zeros.run(silent, window.data(), expected.data()), StatusOk);
    // This call writes 32 samples, so the other 64 of each vector are left from the noise run, and
    // the comparison below covers that run as well.
    ASSERT_EQ(missing.run(silent, window.data(), actual.data(), true, true), StatusOk);
    EXPECT_EQ(actual, expected);
    // One missing part reads as zeros too.
    auto realOnly = rows;
    for (auto& row : realOnly) {
        for (auto& value : row) value.im = 0;
    }
    ASSERT_EQ(zeros.run(realOnly, window.data(), expected.data()), StatusOk);
    // The rows still hold imaginary noise here, but their list entries are null, so the result
    // must match the bank that was given explicit zeros.
    ASSERT_EQ(missing.run(rows, window.data(), actual.data(), false, true), StatusOk);
    EXPECT_EQ(actual, expected);
}

// A wrong handle is reported ahead of null lists or a null work buffer. A null list is an error,
// unlike a null row inside a list, which the split form reads as silence.
TEST(FloatSynthesis, ChecksInTheirOrder) {
    // The 640-tap window is used for the 32-band banks as well; no call here gets as far as
    // filtering, so its length plays no part.
    const auto window = standardWindow(640);
    for (const int bands : {64, 32}) {
        SynthesisRun split(bands, Input::Split), interleaved(bands, Input::Interleaved), real(bands, Input::Real);
        const float* rows[1] = {};
        const Complex_32fc* complexRows[1] = {};
        float out[64];
        const auto splitFilter =
            bands == 64 ? kolsSynthesisFilter_SBR_CToR_32f_D2L : kolsSynthesisDownFilter_SBR_CToR_32f_D2L;
        const auto complexFilter =
            bands == 64 ? kolsSynthesisFilter_SBR_CToR_32fc32f_D2L : kolsSynthesisDownFilter_SBR_CToR_32fc32f_D2L;
        const auto realFilter =
            bands == 64 ? kolsSynthesisFilter_SBR_RToR_32f_D2L : kolsSynthesisDownFilter_SBR_RToR_32f_D2L;
        uint8_t* const work = split.bank.work->data();
        EXPECT_EQ(splitFilter(nullptr, nullptr, out, window.data(), 1, split.bank.state, nullptr), StatusNullPointer);
        EXPECT_EQ(splitFilter(nullptr, nullptr, out, window.data(), 1, real.bank.state, work), StatusWrongState);
        // The first list is present but the second is not, which shows that both lists are
        // checked.
        EXPECT_EQ(splitFilter(rows, nullptr, out, window.data(), 1, split.bank.state, work), StatusNullPointer);
        EXPECT_EQ(complexFilter(nullptr, out, window.data(), 1, split.bank.state, nullptr), StatusWrongState);
        EXPECT_EQ(complexFilter(complexRows, out, window.data(), 1, interleaved.bank.state, nullptr),
                  StatusNullPointer);
        EXPECT_EQ(realFilter(rows, out, nullptr, 1, real.bank.state, work), StatusNullPointer);
        EXPECT_EQ(realFilter(rows, out, window.data(), 1, interleaved.bank.state, work), StatusWrongState);
        // With no slots the call succeeds although the only row pointer is null, so the lists'
        // entries must not be looked at.
        EXPECT_EQ(realFilter(rows, out, window.data(), 0, real.bank.state, work), StatusOk);
    }
}

// ---- States

TEST(FloatStates, SizesAndPlacement) {
    // One bank's two functions and its expected sizes in bytes; init is the function and init_ the
    // size of the init buffer. Callers allocate by these sizes, so a change in a bank's state
    // shows up here first.
    struct Kind {
        GetSize getSize;
        Init init;
        int state, init_, work;
    };
    const Kind kinds[] = {
        {kolsAnalysisFilterGetSize_SBR_RToC_32f32fc, kolsAnalysisFilterInit_SBR_RToC_32f32fc, 1487, 4, 4},
        {kolsAnalysisFilterGetSize_SBR_RToC_32f, kolsAnalysisFilterInit_SBR_RToC_32f, 1487, 4, 4},
        {kolsAnalysisFilterGetSize_SBR_RToR_32f, kolsAnalysisFilterInit_SBR_RToR_32f, 1967, 4, 196},
        {kolsSynthesisFilterGetSize_SBR_CToR_32fc32f, kolsSynthesisFilterInit_SBR_CToR_32fc32f, 5327, 4, 4},
        {kolsSynthesisFilterGetSize_SBR_CToR_32f, kolsSynthesisFilterInit_SBR_CToR_32f, 5327, 4, 4},
        {kolsSynthesisFilterGetSize_SBR_RToR_32f, kolsSynthesisFilterInit_SBR_RToR_32f, 6079, 4, 324},
        {kolsSynthesisDownFilterGetSize_SBR_CToR_32fc32f, kolsSynthesisDownFilterInit_SBR_CToR_32fc32f, 2767, 4, 4},
        {kolsSynthesisDownFilterGetSize_SBR_CToR_32f, kolsSynthesisDownFilterInit_SBR_CToR_32f, 2767, 4, 4},
        {kolsSynthesisDownFilterGetSize_SBR_RToR_32f, kolsSynthesisDownFilterInit_SBR_RToR_32f, 3247, 4, 196},
    };
    for (const Kind& kind : kinds) {
        int state = 0, init = 0, work = 0;
        ASSERT_EQ(kind.getSize(&state, &init, &work), StatusOk);
        EXPECT_EQ(std::tuple(state, init, work), std::tuple(kind.state, kind.init_, kind.work));
        EXPECT_EQ(kind.getSize(&state, nullptr, &work), StatusNullPointer);
        // Tries shifts of 0, 5, 10 and 15 bytes. The reported size has to leave room for moving
        // the handle up to a multiple of 16 in each case.
        for (size_t misalignment = 0; misalignment < 16; misalignment += 5) {
            ExactBuffer<> memory(state, misalignment), initBuffer(init);
            QmfFloatState_SBR_32f* handle = nullptr;
            EXPECT_EQ(kind.init(&handle, memory.data(), nullptr), StatusNullPointer);
            // A refused init must not hand out a handle, so the variable keeps its null.
            EXPECT_EQ(handle, nullptr);
            ASSERT_EQ(kind.init(&handle, memory.data(), initBuffer.data()), StatusOk);
            const auto address = reinterpret_cast<uintptr_t>(handle);
            EXPECT_EQ(address % 16, 0u);
            // The handle lies strictly beyond the start of the memory, even when that is already
            // aligned, so the two addresses are not interchangeable: filters take the handle,
            // while the owner releases the memory.
            EXPECT_GT(address, reinterpret_cast<uintptr_t>(memory.data()));
            EXPECT_LT(address + 32, reinterpret_cast<uintptr_t>(memory.end()));
        }
    }
}

// ---- The encoder's bank

struct EncoderBank {
    // This bank has no separate handle and no work buffer. Its calls take the start of the memory
    // itself, aligned or not, so they have to find the state inside it on their own.
    explicit EncoderBank(size_t misalignment = 0) {
        int state = 0, init = 0;
        EXPECT_EQ(kolsAnalysisFilterEncGetSize_SBR_32f(&state, &init), StatusOk);
        EXPECT_EQ(std::pair(state, init), std::pair(239, 4));
        memory = std::make_unique<ExactBuffer<>>(state, misalignment);
        ExactBuffer<> initBuffer(init);
        EXPECT_EQ(kolsAnalysisFilterEncInit_SBR_32f(memory->data(), initBuffer.data()), StatusOk);
    }
    std::unique_ptr<ExactBuffer<>> memory;
};

// X(k) = sum_n u(n) exp(i pi (k + 1/2)(2n + 1) / 128), u(n) = sum_j x[639 - n - 128 j] c(n + 128 j).
std::vector<Cx> encoderByDefinition(const std::vector<float>& x) {
    std::vector<Cx> bands(64);
    for (int n = 0; n < 128; ++n) {
        double u = 0;
        // For n = 0 this sums x[639], x[511], x[383], x[255] and x[127] with prototype entries 0,
        // 128, 256, 384 and 512. At n = 127 and j = 4 it ends at x[0] with entry 639, so each of
        // the 640 samples is used once.
        for (int j = 0; j < 5; ++j) u += x[639 - n - 128 * j] * prototype(n + 128 * j);
        for (int k = 0; k < 64; ++k) bands[k] += u * std::polar(1.0, Pi * (k + 0.5) * (2 * n + 1) / 128);
    }
    return bands;
}

TEST(EncoderAnalysis, MatchesItsSumAtAnyAlignment) {
    for (const size_t misalignment : {0, 7}) {
        EncoderBank bank(misalignment);
        // Rounds the shift down to a multiple of 4, so 7 becomes 4: the state may sit at any byte,
        // but float data stays on a float boundary.
        const ExactBuffer src(noise(640, 1, 13), misalignment / 4 * 4);
        ExactBuffer<Complex_32fc> dst(64, misalignment / 4 * 4);
        ASSERT_EQ(kolsAnalysisFilterEnc_SBR_32f32fc(src.data(), dst.data(), bank.memory->data()), StatusOk);
        const auto expected = encoderByDefinition(src.values());
        EXPECT_LT(maxError(dst.values(), expected), 1e-5 * peak(expected));
    }
}

TEST(EncoderAnalysis, LifeCycle) {
    EncoderBank placed;
    // Freeing a state in caller-owned memory succeeds without releasing that memory, which still
    // belongs to the ExactBuffer and is passed to further calls below.
    EXPECT_EQ(kolsAnalysisFilterEncFree_SBR_32f(placed.memory->data()), StatusOk);
    std::vector<uint8_t> junk(64, 'j');
    // Picks the address one past the next multiple of 16, wherever the vector lies: a start with
    // remainder 8 gives offset 9. The offset is 17 at most, so it stays well inside the 64 bytes.
    EXPECT_EQ(kolsAnalysisFilterEncFree_SBR_32f(junk.data() + 16 - reinterpret_cast<uintptr_t>(junk.data()) % 16 + 1),
              StatusWrongState);
    Complex_32fc dst[64];
    const std::vector<float> src(640);
    EXPECT_EQ(kolsAnalysisFilterEnc_SBR_32f32fc(src.data(), dst, junk.data()), StatusWrongState);
    EXPECT_EQ(kolsAnalysisFilterEnc_SBR_32f32fc(src.data(), nullptr, placed.memory->data()), StatusNullPointer);
    EXPECT_EQ(kolsAnalysisFilterEncInit_SBR_32f(placed.memory->data(), nullptr), StatusNullPointer);
    EXPECT_EQ(kolsAnalysisFilterEncGetSize_SBR_32f(nullptr, nullptr), StatusNullPointer);
    EXPECT_EQ(kolsAnalysisFilterEncInitAlloc_SBR_32f(nullptr), StatusNullPointer);
    EXPECT_EQ(kolsAnalysisFilterEncFree_SBR_32f(nullptr), StatusNullPointer);

    const int allocations = expectCleanAllocationFailures([&] {
        // Starts as a non-null pointer, so that a failed call can be seen to have reset it. If it
        // did not, the next check returns StatusOk in place of the error, and the failure is not
        // passed off as a clean one.
        uint8_t* state = junk.data();
        const Status status = kolsAnalysisFilterEncInitAlloc_SBR_32f(&state);
        if (status != StatusOk) return state == nullptr ? status : StatusOk;
        EXPECT_EQ(kolsAnalysisFilterEnc_SBR_32f32fc(src.data(), dst, state), StatusOk);
        return kolsAnalysisFilterEncFree_SBR_32f(state);
    });
    EXPECT_EQ(allocations, 2);
}

}  // namespace
}  // namespace kolac::test

namespace kolac::test {
namespace {

// The best gain and the SNR of `actual` against `reference` shifted by `delay`.
std::pair<double, double> match(const std::vector<float>& actual, const std::vector<float>& reference, int delay) {
    std::vector<double> a, r;
    // Skips 640 samples beyond the delay, where the banks' histories are still filling up. With
    // delay 289 the first pair is actual[929] and reference[640]. The reference may be longer than
    // actual, but must reach index actual.size() - 1 - delay.
    for (size_t n = delay + 640; n < actual.size(); ++n) a.push_back(actual[n]), r.push_back(reference[n - delay]);
    double ar = 0, rr = 0;
    for (size_t i = 0; i < a.size(); ++i) ar += a[i] * r[i], rr += r[i] * r[i];
    // The least-squares gain, the g that makes the sum of (a - g r)^2 smallest. The reference must
    // not be silent, or this divides by 0. Scaling r by it keeps a pure level error out of the
    // SNR; callers check the gain on its own.
    const double gain = ar / rr;
    for (double& v : r) v *= gain;
    return {gain, signalToNoise(a, r)};
}

// Feeds the split analysis rows to the interleaved down-sampled synthesis, both with the same
// 320-tap window, and compares out[n] with src[n - 289]. Gain and SNR are checked separately, so a
// wrong scale and a wrong shape can be told apart.
TEST(FloatBanks, AnalysisThenSynthesisGivesTheSignalBack) {
    constexpr int Slots = 64;
    const auto src = noise(32 * Slots, 1, 17);
    const auto analysisWindow = standardWindow(320);
    AnalysisRun analysis(Layout::Split);
    ASSERT_EQ(analysis.run(src.data(), analysisWindow.data(), Slots), StatusOk);
    SynthesisRun down(32, Input::Interleaved);
    std::vector<float> out(32 * Slots);
    ASSERT_EQ(down.run(analysis.rows, analysisWindow.data(), out.data()), StatusOk);
    const auto [gain, snr] = match(out, src, 289);
    EXPECT_NEAR(gain, 1, 1e-3);
    EXPECT_GT(snr, 58);
}

TEST(FloatBanks, TheEncoderBankIntoTheSynthesisBankGivesTheSignalBackLessWell) {
    constexpr int Slots = 64;
    // Each encoder call reads 640 samples but the source moves on by 64, so neighbouring calls
    // overlap by 576. The last slot starts at 4032 and reads up to 4671, within the 4736 samples
    // made here.
    const auto src = noise(64 * Slots + 640, 1, 19);
    EncoderBank encoder;
    std::vector<std::vector<Complex_32fc>> rows;
    for (int t = 0; t < Slots; ++t) {
        auto& row = rows.emplace_back(64);
        ASSERT_EQ(kolsAnalysisFilterEnc_SBR_32f32fc(src.data() + 64 * t, row.data(), encoder.memory->data()), StatusOk);
    }
    SynthesisRun synthesis(64, Input::Interleaved);
    std::vector<float> out(64 * Slots);
    // The temporary window lives until the end of the full expression, so its pointer stays valid
    // throughout the call.
    ASSERT_EQ(synthesis.run(rows, standardWindow(640).data(), out.data()), StatusOk);
    // Slot t reads up to sample 64 t + 639 and gives back samples 64 t .. 64 t + 63; its phase costs 17 dB
    // against the core-rate pair.
    const auto [gain, snr] = match(out, src, 0);
    EXPECT_NEAR(gain, 1, 1e-2);
    EXPECT_GT(snr, 42);
}

}  // namespace
}  // namespace kolac::test
