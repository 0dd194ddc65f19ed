/*
 * Exercises the 16-bit forward MDCT through its C interface: accuracy against a double precision
 * sum, scaling and saturation, in-place use, reported sizes, argument checks and failing
 * allocations. FixedMdct builds a state in buffers that it owns, and its call operator turns N
 * samples into N/2 coefficients divided by 2^scaleFactor. The accuracy test takes its tolerance
 * from blockExponent and brings the reference into the output range with scaled. A state pointer
 * taken from a FixedMdct is good only while that object lives.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>

#include "kolac/transform.h"
#include "support/buffers.h"
#include "support/companion.h"
#include "support/signals.h"
#include "transform/mdct_reference.h"

namespace kolac::test {
namespace {

/// A state in exactly the bytes that GetSize reports, one byte past a 64-byte boundary.
class FixedMdct {
public:
    explicit FixedMdct(int len)
        : len_(len), spec_(sizeOf(len, 0), 1), init_(sizeOf(len, 1), 1), work_(sizeOf(len, 2), 1) {
        EXPECT_EQ(kolsMDCTFwdInit_16s(&state_, len, spec_.data(), init_.data()), StatusOk) << "length " << len;
    }

    // The C function takes no length, so src must hold as many samples as the state was built for.
    std::vector<int16_t> operator()(const std::vector<int16_t>& src, int scaleFactor) const {
        const ExactBuffer<int16_t> dst(src.size() / 2);
        EXPECT_EQ(kolsMDCTFwd_16s_Sfs(src.data(), dst.data(), state_, scaleFactor, work_.data()), StatusOk);
        return dst.values();
    }

    MdctForwardState_16s* state() const { return state_; }

private:
    // Runs in the initialiser list, before the object is complete; being static, it cannot touch a
    // member that is not yet built.
    static size_t sizeOf(int len, int which) {
        int sizes[3] = {};
        EXPECT_EQ(kolsMDCTFwdGetSize_16s(len, &sizes[0], &sizes[1], &sizes[2]), StatusOk);
        return static_cast<size_t>(sizes[which]);
    }

    int len_;
    ExactBuffer<uint8_t> spec_, init_, work_;
    MdctForwardState_16s* state_ = nullptr;
};

/// The bits by which the block is raised before the fold: its largest magnitude m times 2^t lies in
/// [23169, 2 x 23169).
int blockExponent(const std::vector<int16_t>& x) {
    int largest = 0;
    // Widening to int first lets -32768 have the magnitude 32768, which int16_t cannot hold.
    for (int16_t v : x) largest = std::max(largest, std::abs(int{v}));
    // For m = 1000 the loop stops at t = 5: 1000 x 32 = 32000 is below 46338 and 64000 is not. At
    // least one sample must be nonzero, since a zero magnitude would meet the loop condition at
    // every t.
    int t = 0;
    while (largest << (t + 1) < 2 * 23169) ++t;
    return t;
}

std::vector<double> scaled(std::vector<double> values, int scaleFactor) {
    // The fraction is kept, so a correct integer result can still differ from this value by its
    // rounding; the + 1 in the accuracy bound leaves room for that.
    for (double& v : values) v = std::clamp(std::ldexp(v, -scaleFactor), -32768.0, 32767.0);
    return values;
}

TEST(Mdct16s, StaysWithinOneFftRoundingStepOfTheDefinition) {
    for (int len : {32, 64, 256, 2048}) {
        // The base 2 logarithm of len / 4, exact because the lengths are powers of two: 3 for 32
        // and 9 for 2048.
        const int order = std::countr_zero(unsigned(len)) - 2;
        for (double peak : {32767.0, 20000.0, 1000.0, 3.0}) {
            const auto x = noise<int16_t>(len, peak, len);
            const int t = blockExponent(x);
            const double level = std::log2(peak) + order + 1;  // near the top of the output range
            // For length 256 and peak 1000 the level is 9.97 + 6 + 1 = 16.97, giving the factors 2
            // and 8. For length 32 and peak 3 they are -9 and -3, so scaling upwards is covered
            // too.
            for (int scaleFactor : {static_cast<int>(level) - 14, static_cast<int>(level) - 8}) {
                // The more the block is raised, the smaller the error allowed. With order 6, t = 5
                // and scale factor 2 the bound is 2^3 + 1 = 9; with scale factor 8 it is 2^-3 + 1
                // = 1.125.
                const double bound = std::ldexp(1.0, order + 4 - t - scaleFactor) + 1;
                EXPECT_LE(maxError(FixedMdct(len)(x, scaleFactor), scaled(mdctByDefinition(x), scaleFactor)), bound)
                    << "length " << len << ", peak " << peak << ", scale factor " << scaleFactor;
            }
        }
    }
}

TEST(Mdct16s, DoublingTheSamplesOnlyMovesTheFinalShift) {
    for (int len : {32, 512}) {
        for (double peak : {16000.0, 300.0, 2.0}) {
            const auto x = noise<int16_t>(len, peak, len + 1);
            std::vector<int16_t> doubled(x);
            for (int16_t& v : doubled) v = static_cast<int16_t>(2 * v);
            const FixedMdct mdct(len);
            // Doubled samples need one bit less of raising, so both blocks are the same once
            // raised and 2x / 2^4 equals x / 2^3 bit for bit. This needs samples below 23169: a
            // larger one is not raised at all, and its double may not fit in 16 bits.
            EXPECT_EQ(mdct(doubled, 4), mdct(x, 3)) << "length " << len << ", peak " << peak;
        }
    }
}

TEST(Mdct16s, HandlesSilenceAndExtremes) {
    const FixedMdct mdct(64);
    EXPECT_EQ(mdct(std::vector<int16_t>(64, 0), 0), std::vector<int16_t>(32, 0));

    std::vector<int16_t> impulse(64, 0);
    impulse[5] = INT16_MIN;
    const auto expected = mdctByDefinition(impulse);
    const auto loud = mdct(impulse, -20);
    // No coefficient is near zero here: the kernel's reduced argument is 86 (2k + 1) modulo 512,
    // never closer than 2 to the zeros at 128 and 384. Each magnitude is thus at least about 1600,
    // and 2^20 times that saturates by sign alone.
    for (size_t k = 0; k < loud.size(); ++k) EXPECT_EQ(loud[k], expected[k] > 0 ? INT16_MAX : INT16_MIN) << k;

    // Scale factors so large that the final shift would wrap in 32 bits.
    EXPECT_EQ(mdct(impulse, INT_MAX), std::vector<int16_t>(32, 0));
    // Negative coefficients must reach 0 as well, where a plain arithmetic right shift would leave
    // -1.
    EXPECT_EQ(mdct(impulse, INT_MAX - 5), std::vector<int16_t>(32, 0));
    // INT_MIN cannot be negated in an int. As -20 already saturates every output, the result must
    // be the same.
    EXPECT_EQ(mdct(impulse, INT_MIN), loud);
}

TEST(Mdct16s, GivesTheSameResultInPlace) {
    for (int len : {32, 128}) {
        const auto x = noise<int16_t>(len, 20000, len);
        const FixedMdct mdct(len);
        const auto expected = mdct(x, 6);
        const ExactBuffer<int16_t> inPlace(x, 2);
        EXPECT_EQ(kolsMDCTFwd_16s_Sfs(inPlace.data(), inPlace.data(), mdct.state(), 6, nullptr), StatusOk);
        // Only the first half of the buffer holds coefficients afterwards; the rest is not
        // compared.
        EXPECT_EQ(std::vector<int16_t>(inPlace.begin(), inPlace.begin() + len / 2), expected) << "length " << len;
    }
}

TEST(Mdct16s, ReportsItsSizesAndRefusesOtherLengths) {
    int spec = 0, init = 0, work = 0, buffer = 0;
    EXPECT_EQ(kolsMDCTFwdGetSize_16s(32, &spec, &init, &work), StatusOk);
    EXPECT_EQ(std::vector<int>({spec, init, work}), std::vector<int>({508, 128, 224}));
    EXPECT_EQ(kolsMDCTFwdGetBufSize_16s(FixedMdct(32).state(), &buffer), StatusOk);
    EXPECT_EQ(buffer, 224);
    EXPECT_EQ(kolsMDCTFwdGetSize_16s(1 << 28, &spec, &init, &work), StatusOk);
    // The longest length accepted. 4 << 28 is 2^30, so work must pass that and still fit in an
    // int.
    EXPECT_GT(work, 4 << 28);

    // Reset so that requests of earlier tests do not count. The final check for 0 shows that
    // InitAlloc refuses a length before it requests anything.
    companion() = {};
    uint8_t memory[1024] = {};
    // 12 and 36 are valid for the float transform but not here; 16 is a power of two that is too
    // short, and 1 << 29 is the first one too long.
    for (int len : {12, 36, 16, 48, 0, -32, INT_MIN, 1 << 29, 1 << 30}) {
        MdctForwardState_16s* state = nullptr;
        EXPECT_EQ(kolsMDCTFwdGetSize_16s(len, &spec, &init, &work), StatusBadSize) << len;
        EXPECT_EQ(kolsMDCTFwdInit_16s(&state, len, memory, memory), StatusBadSize) << len;
        EXPECT_EQ(kolsMDCTFwdInitAlloc_16s(&state, len), StatusBadSize) << len;
        EXPECT_EQ(state, nullptr);
    }
    EXPECT_EQ(companion().requests, 0);
}

TEST(Mdct16s, ChecksItsArgumentsInOrder) {
    uint8_t memory[1024] = {};
    MdctForwardState_16s* state = nullptr;
    int size = 0;
    EXPECT_EQ(kolsMDCTFwdGetSize_16s(32, &size, nullptr, &size), StatusNullPointer);
    EXPECT_EQ(kolsMDCTFwdInit_16s(&state, 48, memory, nullptr), StatusNullPointer);  // pointers come first
    EXPECT_EQ(kolsMDCTFwdInitAlloc_16s(nullptr, 48), StatusNullPointer);
    EXPECT_EQ(state, nullptr);

    const FixedMdct mdct(32);
    int16_t data[32] = {};
    EXPECT_EQ(kolsMDCTFwd_16s_Sfs(data, data, nullptr, 0, nullptr), StatusNullPointer);
    EXPECT_EQ(kolsMDCTFwd_16s_Sfs(nullptr, data, mdct.state(), 0, nullptr), StatusNullPointer);
    EXPECT_EQ(kolsMDCTFwd_16s_Sfs(data, nullptr, mdct.state(), 0, nullptr), StatusNullPointer);
    EXPECT_EQ(kolsMDCTFwdGetBufSize_16s(nullptr, &size), StatusNullPointer);

    MdctForwardState_32f* floatState = nullptr;
    // An ASSERT, because a null floatState would make the next call report a null pointer instead
    // of the wrong state.
    ASSERT_EQ(kolsMDCTFwdInit_32f(&floatState, 12, memory, nullptr), StatusOk);
    EXPECT_EQ(kolsMDCTFwd_16s_Sfs(data, data, reinterpret_cast<MdctForwardState_16s*>(floatState), 0, nullptr),
              StatusWrongState);
    EXPECT_EQ(kolsMDCTFwdFree_16s(mdct.state()), StatusOk);
    // The bytes belong to mdct, so they can still be read after the first free, which must have
    // marked the state as dead.
    EXPECT_EQ(kolsMDCTFwdFree_16s(mdct.state()), StatusWrongState);
    EXPECT_EQ(kolsMDCTFwd_16s_Sfs(data, data, mdct.state(), 0, nullptr), StatusWrongState);
}

TEST(Mdct16s, LeaksNothingWhenMemoryRunsOut) {
    for (int len : {32, 4096}) {
        const auto x = noise<int16_t>(len, 10000, len);
        const auto expected = FixedMdct(len)(x, 8);
        expectCleanAllocationFailures([&] {
            MdctForwardState_16s* state = nullptr;
            Status status = kolsMDCTFwdInitAlloc_16s(&state, len);
            if (status != StatusOk) return status;
            std::vector<int16_t> result(len / 2);
            status = kolsMDCTFwd_16s_Sfs(x.data(), result.data(), state, 8, nullptr);
            if (status == StatusOk) {
                EXPECT_EQ(result, expected) << "length " << len;
            }
            // Reached even when the transform failed for want of a work buffer, since the state
            // exists by then. After a failed InitAlloc the lambda has already returned, with
            // nothing to free.
            EXPECT_EQ(kolsMDCTFwdFree_16s(state), StatusOk);
            return status;
        });
    }
}

}  // namespace
}  // namespace kolac::test
