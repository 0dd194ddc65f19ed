/*
 * Checks the fixed-point SBR analysis and synthesis filter banks, complex and real, together with
 * the byte blocks that hold their history. A bank is used in a set order: GetSize, a block of that
 * many bytes, Init, then one filter call per slot on the same block, whose history links the
 * slots. Some tests run a floating-point model beside the bank on the same seeded noise and bound
 * the largest difference, and one chains analysis and synthesis and looks for the delayed input.
 * The others cover the state itself: its kinds, size, allocation, alignment and behaviour after
 * refused calls. They index the banks by their position in one shared table.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "kolac/sbr.h"
#include "sbr/qmf_model.h"
#include "support/buffers.h"
#include "support/companion.h"
#include "support/signals.h"

namespace kolac::test {
namespace {

// A state in a block of exactly the reported size, at a chosen distance from a 64-byte boundary.
struct FixedState {
    // The block is sized in the initialiser list, before any member exists, which is why size() is
    // static. Init then runs on the block at its misaligned address, so a state is ready for its
    // first slot as soon as it is constructed. The fixture never calls Free.
    FixedState(Status (*getSize)(int*), Status (*init)(uint8_t*), size_t misalignment = 0)
        : block(size(getSize), misalignment) {
        EXPECT_EQ(init(block.data()), StatusOk);
    }
    static size_t size(Status (*getSize)(int*)) {
        int bytes = 0;
        EXPECT_EQ(getSize(&bytes), StatusOk);
        return bytes;
    }
    uint8_t* data() const { return block.data(); }

    ExactBuffer<> block;
};

// Draws the noise as doubles and truncates each value towards zero. The peak has to stay below
// 2^31 or the cast is undefined. Equal seeds have to give equal slots, since tests replay a signal
// by reusing its seed.
std::vector<int32_t> fixedNoise(int count, double peak, uint32_t seed) {
    std::vector<int32_t> values;
    for (double v : noise<double>(count, peak, seed)) values.push_back(static_cast<int32_t>(v));
    return values;
}

// A double holds every int32_t exactly, so the conversion adds nothing to the errors measured
// against the models.
std::vector<double> asDoubles(const std::vector<int32_t>& values) { return {values.begin(), values.end()}; }

// Full-scale input that does not add up coherently, over more slots than the ring holds.
TEST(FixedAnalysis, BothBanksMatchTheirSumsAndClearTheBandsFromKx) {
    for (const size_t misalignment : {0, 3, 9}) {
        FixedState complexState(kolsAnalysisFilterGetSize_SBRHQ_32s32sc, kolsAnalysisFilterInit_SBRHQ_32s32sc,
                                misalignment);
        FixedState realState(kolsAnalysisFilterGetSize_SBRLP_32s, kolsAnalysisFilterInit_SBRLP_32s, misalignment);
        // The model keeps its own history, so it lives outside the slot loop like the two states
        // and must be fed once in every slot, even when kx is 0.
        AnalysisModel model;
        double complexError = 0, realError = 0;
        for (int slot = 0; slot < 14; ++slot) {
            const ExactBuffer src(fixedNoise(32, 0x1p30, slot));
            // Slot 3 clears all the bands and slot 5 those from 17 up. The full slots after them
            // still have to match the model, which took in every input, so kx may limit the output
            // but not what enters the history.
            const int kx = slot == 3 ? 0 : slot == 5 ? 17 : 32;
            ExactBuffer<Complex_32sc> complexBands(32);
            ExactBuffer<int32_t> realBands(32);
            ASSERT_EQ(kolsAnalysisFilter_SBRHQ_32s32sc(src.data(), complexBands.data(), kx, complexState.data()),
                      StatusOk);
            ASSERT_EQ(kolsAnalysisFilter_SBRLP_32s(src.data(), realBands.data(), kx, realState.data()), StatusOk);
            // Both expectations come from one windowing step. A second call to window() for the
            // real bank would put the same slot into the model's history twice.
            const auto u = model.window(asDoubles(src.values()));
            const auto complexExpected = AnalysisModel::complexBands(u);
            const auto realExpected = AnalysisModel::realBands(u);
            for (int k = 0; k < 32; ++k) {
                if (k >= kx) {
                    EXPECT_EQ(asComplex(complexBands[k]), Cx(0)) << "slot " << slot << " band " << k;
                    EXPECT_EQ(realBands[k], 0) << "slot " << slot << " band " << k;
                    continue;
                }
                // The bank's output is 1/128 of the model's sum. The error is absolute, in output
                // units, and its maximum runs over all slots and bands, so the limit of 20 below
                // applies to the worst single value.
                complexError =
                    std::max(complexError, std::abs(asComplex(complexBands[k]) - complexExpected[k] / 128.0));
                realError = std::max(realError, std::abs(realBands[k] - realExpected[k] / 128));
            }
        }
        EXPECT_LT(complexError, 20) << misalignment;
        EXPECT_LT(realError, 20) << misalignment;
    }
}

TEST(FixedSynthesis, EveryBankMatchesItsSum) {
    struct Bank {
        const char* name;
        Status (*getSize)(int*);
        Status (*init)(uint8_t*);
        int bands;
        bool complex;
    };
    const Bank banks[] = {
        {"complex", kolsSynthesisFilterGetSize_SBRHQ_32sc32s, kolsSynthesisFilterInit_SBRHQ_32sc32s, 64, true},
        {"real", kolsSynthesisFilterGetSize_SBRLP_32s, kolsSynthesisFilterInit_SBRLP_32s, 64, false},
        {"down complex", kolsSynthesisDownFilterGetSize_SBRHQ_32sc32s, kolsSynthesisDownFilterInit_SBRHQ_32sc32s, 32,
         true},
        {"down real", kolsSynthesisDownFilterGetSize_SBRLP_32s, kolsSynthesisDownFilterInit_SBRLP_32s, 32, false},
    };
    for (const Bank& bank : banks) {
        FixedState state(bank.getSize, bank.init, 5);
        // Made anew for each bank, with its band count, and kept across the slots so that its
        // history advances in step with the state's.
        SynthesisModel model(bank.bands);
        double error = 0;
        for (int slot = 0; slot < 13; ++slot) {
            // Even seeds give the real parts and odd ones the imaginary parts: slot 3 uses 6 and
            // 7. No two slots or parts share a sequence. The real banks leave im unused.
            const auto re = fixedNoise(bank.bands, 0x1p26, 2 * slot), im = fixedNoise(bank.bands, 0x1p26, 2 * slot + 1);
            ExactBuffer<int32_t> out(bank.bands);
            std::vector<double> expected;
            if (bank.complex) {
                std::vector<Complex_32sc> x(bank.bands);
                std::vector<Cx> xd(bank.bands);
                for (int k = 0; k < bank.bands; ++k) x[k] = {re[k], im[k]}, xd[k] = Cx(re[k], im[k]);
                const ExactBuffer src(x);
                // The 64-band and down-sampled filters share one signature within each branch, so
                // the band count alone picks the function. The buffers hold exactly one slot of
                // that bank, 64 or 32 values.
                const auto filter =
                    bank.bands == 64 ? kolsSynthesisFilter_SBRHQ_32sc32s : kolsSynthesisDownFilter_SBRHQ_32sc32s;
                ASSERT_EQ(filter(src.data(), out.data(), state.data()), StatusOk);
                expected = model.complexSlot(xd);
            } else {
                const ExactBuffer src(re);
                const auto filter =
                    bank.bands == 64 ? kolsSynthesisFilter_SBRLP_32s : kolsSynthesisDownFilter_SBRLP_32s;
                ASSERT_EQ(filter(src.data(), out.data(), state.data()), StatusOk);
                // The fixed real banks carry half the float banks' level.
                for (double v : model.realSlot(asDoubles(re))) expected.push_back(v / 2);
            }
            error = std::max(error, maxError(out.values(), expected));
        }
        EXPECT_LT(error, 20) << bank.name;
    }
}

}  // namespace
}  // namespace kolac::test

namespace kolac::test {
namespace {

struct FixedKind {
    const char* name;
    Status (*getSize)(int*);
    Status (*init)(uint8_t*);
    Status (*initAlloc)(uint8_t**);
    Status (*free)(uint8_t*);
    int size;
};

// The order is a contract: runFilter's cases and both axes of filterAccepts use these positions,
// so a new or moved row has to change all three. Each size is 47 bytes more than a whole number of
// 32-bit words: 1327 = 47 + 4 x 320, 5167 = 47 + 4 x 1280 and 2607 = 47 + 4 x 640.
const FixedKind Kinds[] = {
    {"analysis complex", kolsAnalysisFilterGetSize_SBRHQ_32s32sc, kolsAnalysisFilterInit_SBRHQ_32s32sc,
     kolsAnalysisFilterInitAlloc_SBRHQ_32s32sc, kolsAnalysisFilterFree_SBRHQ_32s32sc, 1327},
    {"analysis real", kolsAnalysisFilterGetSize_SBRLP_32s, kolsAnalysisFilterInit_SBRLP_32s,
     kolsAnalysisFilterInitAlloc_SBRLP_32s, kolsAnalysisFilterFree_SBRLP_32s, 1327},
    {"synthesis complex", kolsSynthesisFilterGetSize_SBRHQ_32sc32s, kolsSynthesisFilterInit_SBRHQ_32sc32s,
     kolsSynthesisFilterInitAlloc_SBRHQ_32sc32s, kolsSynthesisFilterFree_SBRHQ_32sc32s, 5167},
    {"synthesis real", kolsSynthesisFilterGetSize_SBRLP_32s, kolsSynthesisFilterInit_SBRLP_32s,
     kolsSynthesisFilterInitAlloc_SBRLP_32s, kolsSynthesisFilterFree_SBRLP_32s, 5167},
    {"down complex", kolsSynthesisDownFilterGetSize_SBRHQ_32sc32s, kolsSynthesisDownFilterInit_SBRHQ_32sc32s,
     kolsSynthesisDownFilterInitAlloc_SBRHQ_32sc32s, kolsSynthesisDownFilterFree_SBRHQ_32sc32s, 2607},
    {"down real", kolsSynthesisDownFilterGetSize_SBRLP_32s, kolsSynthesisDownFilterInit_SBRLP_32s,
     kolsSynthesisDownFilterInitAlloc_SBRLP_32s, kolsSynthesisDownFilterFree_SBRLP_32s, 2607},
};

// Runs one slot of zeros through the filter of bank `filter` on `state`.
Status runFilter(int filter, uint8_t* state) {
    // Large enough for the widest bank, 64 bands or samples, so one set of arrays serves all six
    // filters.
    std::array<int32_t, 128> in{}, out{};
    std::array<Complex_32sc, 64> complexIn{}, complexOut{};
    switch (filter) {
        case 0: return kolsAnalysisFilter_SBRHQ_32s32sc(in.data(), complexOut.data(), 32, state);
        case 1: return kolsAnalysisFilter_SBRLP_32s(in.data(), out.data(), 32, state);
        case 2: return kolsSynthesisFilter_SBRHQ_32sc32s(complexIn.data(), out.data(), state);
        case 3: return kolsSynthesisFilter_SBRLP_32s(in.data(), out.data(), state);
        case 4: return kolsSynthesisDownFilter_SBRHQ_32sc32s(complexIn.data(), out.data(), state);
        default: return kolsSynthesisDownFilter_SBRLP_32s(in.data(), out.data(), state);
    }
}

TEST(FixedStates, EachFilterAndFreeTakesOnlyItsOwnKind) {
    // The down-sampled filters also run on the 64-band synthesis state of their kind; their Free does not.
    const bool filterAccepts[6][6] = {
        {1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0},
        {0, 0, 0, 1, 0, 0}, {0, 0, 1, 0, 1, 0}, {0, 0, 0, 1, 0, 1},
    };
    for (int filter = 0; filter < 6; ++filter) {
        for (int kind = 0; kind < 6; ++kind) {
            // A new state for each pair, because an accepted filter or Free call may alter the
            // block and must not influence the next pair.
            FixedState state(Kinds[kind].getSize, Kinds[kind].init, 7);
            EXPECT_EQ(runFilter(filter, state.data()), filterAccepts[filter][kind] ? StatusOk : StatusWrongState)
                << Kinds[filter].name << " on " << Kinds[kind].name;
            // Free is stricter than the filter. With filter 4 on kind 2, the down-sampled complex
            // filter on the 64-band complex state, the call above expects StatusOk and this one
            // StatusWrongState.
            EXPECT_EQ(Kinds[filter].free(state.data()), filter == kind ? StatusOk : StatusWrongState)
                << Kinds[filter].name << " on " << Kinds[kind].name;
        }
        EXPECT_EQ(runFilter(filter, nullptr), StatusNullPointer);
    }
}

TEST(FixedStates, LifeCycle) {
    for (const FixedKind& kind : Kinds) {
        int size = 0;
        EXPECT_EQ(kind.getSize(&size), StatusOk);
        EXPECT_EQ(size, kind.size) << kind.name;
        EXPECT_EQ(kind.getSize(nullptr), StatusNullPointer);
        EXPECT_EQ(kind.init(nullptr), StatusNullPointer);
        EXPECT_EQ(kind.initAlloc(nullptr), StatusNullPointer);
        EXPECT_EQ(kind.free(nullptr), StatusNullPointer);

        // A state built by Init is the caller's: Free releases nothing.
        companion() = {};
        FixedState placed(kind.getSize, kind.init, 1);
        EXPECT_EQ(kind.free(placed.data()), StatusOk);
        EXPECT_EQ(companion().requests, 0);

        const int allocations = expectCleanAllocationFailures([&] {
            // The address of a local serves as a recognisable non-null marker, to show whether a
            // failing InitAlloc writes to the caller's pointer.
            uint8_t* block = reinterpret_cast<uint8_t*>(&size);
            const Status status = kind.initAlloc(&block);
            // A failure is passed on only if the marker is untouched. If the pointer was changed,
            // the lambda reports StatusOk instead, so that the run does not look like a clean
            // failure.
            if (status != StatusOk) return block == reinterpret_cast<uint8_t*>(&size) ? status : StatusOk;
            EXPECT_EQ(companion().lastRequestBytes, kind.size);
            // Releases the block within the same run, and makes the status of Free the result of a
            // successful run.
            return kind.free(block);
        });
        EXPECT_EQ(allocations, 1) << kind.name;
    }
}

TEST(FixedStates, OutputDoesNotDependOnWhereTheBlockLies) {
    std::vector<std::vector<Complex_32sc>> first;
    for (size_t misalignment = 0; misalignment < 16; ++misalignment) {
        FixedState state(kolsAnalysisFilterGetSize_SBRHQ_32s32sc, kolsAnalysisFilterInit_SBRHQ_32s32sc, misalignment);
        std::vector<std::vector<Complex_32sc>> outputs;
        for (int slot = 0; slot < 12; ++slot) {
            const auto src = fixedNoise(32, 1e8, slot);
            auto& out = outputs.emplace_back(32);
            ASSERT_EQ(kolsAnalysisFilter_SBRHQ_32s32sc(src.data(), out.data(), 32, state.data()), StatusOk);
        }
        // The run at offset 0 becomes the reference before the comparison, so that pass compares
        // with itself and the other 15 offsets are held to it bit for bit.
        if (misalignment == 0) first = outputs;
        for (size_t slot = 0; slot < outputs.size(); ++slot) {
            for (int k = 0; k < 32; ++k) {
                ASSERT_EQ(asComplex(outputs[slot][k]), asComplex(first[slot][k])) << misalignment << " " << slot;
            }
        }
    }
}

TEST(FixedStates, ABadKxChangesNothing) {
    FixedState state(kolsAnalysisFilterGetSize_SBRLP_32s, kolsAnalysisFilterInit_SBRLP_32s);
    FixedState fresh(kolsAnalysisFilterGetSize_SBRLP_32s, kolsAnalysisFilterInit_SBRLP_32s);
    const auto src = fixedNoise(32, 1e8, 1);
    // The nines mark the output, so that any write by a refused call shows up in the check after
    // the loop.
    std::vector<int32_t> out(32, 9), expected(32);
    for (const int kx : {33, -1}) {
        EXPECT_EQ(kolsAnalysisFilter_SBRLP_32s(src.data(), out.data(), kx, state.data()), StatusBadSize);
        // Three things are wrong here: the destination is null, kx is out of range and the state
        // belongs to the real bank. The null pointer has to be the one reported.
        EXPECT_EQ(kolsAnalysisFilter_SBRHQ_32s32sc(src.data(), nullptr, kx, state.data()), StatusNullPointer);
    }
    EXPECT_EQ(out, std::vector<int32_t>(32, 9));
    // The state that saw the refused calls and a fresh one now take the same slot. Had a refused
    // call stored input or moved the history on, their outputs could differ.
    ASSERT_EQ(kolsAnalysisFilter_SBRLP_32s(src.data(), out.data(), 32, state.data()), StatusOk);
    ASSERT_EQ(kolsAnalysisFilter_SBRLP_32s(src.data(), expected.data(), 32, fresh.data()), StatusOk);
    EXPECT_EQ(out, expected);
}

TEST(FixedStates, TheDownSampledBankUsesTheFirstHalfOfAFullBandHistory) {
    FixedState state(kolsSynthesisFilterGetSize_SBRHQ_32sc32s, kolsSynthesisFilterInit_SBRHQ_32sc32s, 0);
    std::vector<Complex_32sc> bands(64);
    for (int k = 0; k < 64; ++k) bands[k] = {1000000 * (k % 5 - 2), 300000 * (k % 3 - 1)};
    std::vector<int32_t> out(64);
    // Ten slots fill the whole history, 1280 words at 128 a slot, so the upper half holds data
    // from these slots when it is compared.
    for (int slot = 0; slot < 10; ++slot) {
        ASSERT_EQ(kolsSynthesisFilter_SBRHQ_32sc32s(bands.data(), out.data(), state.data()), StatusOk);
    }
    // The history is read in place, 32 bytes into the block. This offset depends on the block
    // having been created with misalignment 0.
    const auto* const line = reinterpret_cast<const int32_t*>(state.data() + 32);
    const std::vector<int32_t> upperHalf(line + 640, line + 1280);
    ASSERT_EQ(kolsSynthesisDownFilter_SBRHQ_32sc32s(bands.data(), out.data(), state.data()), StatusOk);
    EXPECT_EQ(std::vector<int32_t>(line + 640, line + 1280), upperHalf);
    // Ten down-sampled slots later the history is the down-sampled bank's alone.
    FixedState down(kolsSynthesisDownFilterGetSize_SBRHQ_32sc32s, kolsSynthesisDownFilterInit_SBRHQ_32sc32s, 0);
    std::vector<int32_t> expected(32);
    // This state has already run one down-sampled slot and so stays one ahead of the fresh one.
    // That does not matter, since every slot has the same input. Each call overwrites the output,
    // so only the tenth slot is compared.
    for (int slot = 0; slot < 10; ++slot) {
        ASSERT_EQ(kolsSynthesisDownFilter_SBRHQ_32sc32s(bands.data(), out.data(), state.data()), StatusOk);
        ASSERT_EQ(kolsSynthesisDownFilter_SBRHQ_32sc32s(bands.data(), expected.data(), down.data()), StatusOk);
    }
    EXPECT_EQ(std::vector<int32_t>(out.begin(), out.begin() + 32), expected);
}

}  // namespace
}  // namespace kolac::test

namespace kolac::test {
namespace {

// 16-bit noise, shifted left by 12 for the analysis, through the down-sampled synthesis: the input comes back
// 289 samples late, with the gain of the bank pair and to the precision of the prototype.
TEST(FixedBanks, AnalysisThenSynthesisGivesTheSignalBack) {
    for (const bool complex : {true, false}) {
        FixedState analysis(complex ? kolsAnalysisFilterGetSize_SBRHQ_32s32sc : kolsAnalysisFilterGetSize_SBRLP_32s,
                            complex ? kolsAnalysisFilterInit_SBRHQ_32s32sc : kolsAnalysisFilterInit_SBRLP_32s);
        FixedState synthesis(
            complex ? kolsSynthesisDownFilterGetSize_SBRHQ_32sc32s : kolsSynthesisDownFilterGetSize_SBRLP_32s,
            complex ? kolsSynthesisDownFilterInit_SBRHQ_32sc32s : kolsSynthesisDownFilterInit_SBRLP_32s);
        constexpr int Slots = 64;
        const auto pcm = fixedNoise(32 * Slots, 32767, 11);
        std::vector<int32_t> output;
        for (int slot = 0; slot < Slots; ++slot) {
            std::vector<int32_t> in(32), out(32), real(32);
            // The largest sample gives 32767 x 4096 = 134213632, well inside 32 bits.
            for (int n = 0; n < 32; ++n) in[n] = pcm[32 * slot + n] * 4096;
            std::vector<Complex_32sc> bands(32);
            if (complex) {
                ASSERT_EQ(kolsAnalysisFilter_SBRHQ_32s32sc(in.data(), bands.data(), 32, analysis.data()), StatusOk);
                ASSERT_EQ(kolsSynthesisDownFilter_SBRHQ_32sc32s(bands.data(), out.data(), synthesis.data()), StatusOk);
            } else {
                ASSERT_EQ(kolsAnalysisFilter_SBRLP_32s(in.data(), real.data(), 32, analysis.data()), StatusOk);
                ASSERT_EQ(kolsSynthesisDownFilter_SBRLP_32s(real.data(), out.data(), synthesis.data()), StatusOk);
            }
            output.insert(output.end(), out.begin(), out.end());
        }
        // The gain is 32 for the complex pair and 16 for the real one, so a sample of 1000 should
        // come back as about 32000 or 16000.
        const double gain = 4096.0 / (complex ? 128 : 256);
        std::vector<double> expected, actual;
        // Starting at the delay skips the outputs that precede the first input sample and keeps
        // the unsigned n - 289 from wrapping. Of the 2048 outputs 1759 are compared, output[289]
        // with pcm[0] first.
        for (size_t n = 289; n < output.size(); ++n) {
            expected.push_back(pcm[n - 289] * gain);
            actual.push_back(output[n]);
        }
        EXPECT_GT(signalToNoise(actual, expected), 58) << (complex ? "complex" : "real");
    }
}

}  // namespace
}  // namespace kolac::test
