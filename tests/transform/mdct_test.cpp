/*
 * Exercises the float MDCT in both directions through its C interface: accuracy, symmetry,
 * reconstruction, in-place use, sizes, argument checks and the life of a state. FloatMdct<false>
 * maps N samples to N/2 coefficients and FloatMdct<true> maps N/2 coefficients back to N samples,
 * each with a state and a work buffer of its own. Results are held against the defining sums, or
 * against each other where they must agree bit for bit. The error tests depend on which fault is
 * reported first, so they vary one fault at a time or combine two on purpose.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <numbers>
#include <vector>

#include "frame/placement.h"
#include "kolac/transform.h"
#include "kolac/vlc.h"
#include "support/buffers.h"
#include "support/companion.h"
#include "support/signals.h"
#include "transform/mdct_reference.h"

namespace kolac::test {
namespace {

// The inverses of 12 and 36 run on six-digit constants: about 1e-5 of the largest input.
bool hasShortConstants(int len) { return len == 12 || len == 36; }

/// A state in exactly the bytes that GetSize reports, one byte past a 64-byte boundary, with a work buffer of
/// exactly the reported bytes at the same offset.
template <bool Inverse>
class FloatMdct {
public:
    using State = std::conditional_t<Inverse, MdctInverseState_32f, MdctForwardState_32f>;

    explicit FloatMdct(int len)
        : len_(len), spec_(sizeOf(len, 0), 1), init_(sizeOf(len, 1), 1), work_(sizeOf(len, 2), 1) {
        // Both arms of the conditional are compiled for either value of Inverse, though only one
        // runs. The casts let the arm of the other direction compile; in the arm that runs they
        // change nothing.
        const Status status = Inverse ? kolsMDCTInvInit_32f(reinterpret_cast<MdctInverseState_32f**>(&state_), len,
                                                            spec_.data(), init_.data())
                                      : kolsMDCTFwdInit_32f(reinterpret_cast<MdctForwardState_32f**>(&state_), len,
                                                            spec_.data(), init_.data());
        EXPECT_EQ(status, StatusOk) << "length " << len;
    }

    std::vector<float> operator()(const std::vector<float>& src) const {
        // The inverse writes two samples for each coefficient, the forward transform one
        // coefficient for every two samples. A buffer of exactly that size leaves no slack for
        // writing too much.
        const ExactBuffer<float> dst(Inverse ? 2 * src.size() : src.size() / 2);
        EXPECT_EQ(run(src.data(), dst.data(), work_.data()), StatusOk);
        return dst.values();
    }

    Status run(const float* src, float* dst, uint8_t* work) const {
        // With if constexpr the arm of the other direction is dropped from the instantiation, so
        // state_ needs no cast here, unlike in the constructor.
        if constexpr (Inverse) {
            return kolsMDCTInv_32f(src, dst, state_, work);
        } else {
            return kolsMDCTFwd_32f(src, dst, state_, work);
        }
    }

    State* state() const { return state_; }
    uint8_t* work() const { return work_.data(); }

private:
    /// One of the three sizes, spec, init and work.
    static size_t sizeOf(int len, int which) {
        int sizes[3] = {};
        // The forward query serves both directions. That holds because the inverse reports the
        // same sizes, which ReportsTheSizesOfItsStates checks for 12, 36 and 32.
        EXPECT_EQ(kolsMDCTFwdGetSize_32f(len, &sizes[0], &sizes[1], &sizes[2]), StatusOk);
        return static_cast<size_t>(sizes[which]);
    }

    int len_;
    ExactBuffer<uint8_t> spec_, init_, work_;
    State* state_ = nullptr;
};

TEST(Mdct, MatchesItsDefinition) {
    for (int len : {12, 36, 32, 64, 256, 2048}) {
        const auto block = noise(len, 1, len);
        EXPECT_LT(relativeError(FloatMdct<false>(len)(block), mdctByDefinition(block)), 1e-6) << "length " << len;
        const auto coefficients = noise(len / 2, 1, len + 1);
        const auto inverse = FloatMdct<true>(len)(coefficients);
        const auto expected = inverseMdctByDefinition(coefficients);
        if (hasShortConstants(len)) {
            // An absolute limit suits the short constants, whose error goes with the largest
            // input, here a peak of 1.
            EXPECT_LT(maxError(inverse, expected), 5e-5) << "length " << len;
        } else {
            EXPECT_LT(relativeError(inverse, expected), 1e-6) << "length " << len;
        }
    }
}

TEST(Mdct, InverseOutputHasTheMdctSymmetriesExactly) {
    for (int len : {12, 36, 32, 256}) {
        const auto y = FloatMdct<true>(len)(noise(len / 2, 1, len));
        // Length 12 gives y[0] = -y[5], y[1] = -y[4], y[2] = -y[3], then y[6] = y[11], y[7] =
        // y[10], y[8] = y[9]. The kernel has these symmetries for every k: mirroring n turns its
        // angle a into an odd multiple of pi minus a in the first half, and a multiple of 2 pi
        // minus a in the second. Exact equality asks for mirrored outputs, not two separately
        // rounded sums.
        for (int n = 0; n < len / 4; ++n) {
            EXPECT_EQ(y[n], -y[len / 2 - 1 - n]) << "length " << len << ", n " << n;
            EXPECT_EQ(y[len / 2 + n], y[len - 1 - n]) << "length " << len << ", n " << n;
        }
    }
}

TEST(Mdct, SineWindowedBlocksReconstructTheSignal) {
    for (int len : {12, 36, 64, 2048}) {
        const int hop = len / 2;
        const int blocks = 6;
        // Blocks advance by half their length, so six of them cover seven hops: for length 12,
        // blocks start at 0, 6, ... 30 and the signal has 42 samples.
        const auto signal = noise((blocks + 1) * hop, 1, len);
        std::vector<double> window(len);
        // Samples half a block apart get sin and cos of the same angle, so their squares add up to
        // 1.
        for (int n = 0; n < len; ++n) window[n] = std::sin(std::numbers::pi * (n + 0.5) / len);
        const FloatMdct<false> forward(len);
        const FloatMdct<true> inverse(len);
        std::vector<double> sum(signal.size());
        for (int b = 0; b < blocks; ++b) {
            std::vector<float> block(len);
            for (int n = 0; n < len; ++n) block[n] = static_cast<float>(signal[b * hop + n] * window[n]);
            const auto back = inverse(forward(block));
            // The window is applied a second time before adding. Each inverse block is the
            // windowed signal plus a mirrored alias; the aliases of neighbouring blocks have
            // opposite signs and cancel, and the squared windows leave the signal at its own
            // scale.
            for (int n = 0; n < len; ++n) sum[b * hop + n] += back[n] * window[n];
        }
        // The first and the last half block have only one window over them.
        const std::vector<double> inner(sum.begin() + hop, sum.end() - hop);
        // Drops one hop at each end: for length 12, samples 6 to 35 of the 42 are compared.
        const std::vector<float> original(signal.begin() + hop, signal.end() - hop);
        EXPECT_LT(relativeError(inner, original), hasShortConstants(len) ? 5e-5 : 1e-6) << "length " << len;
    }
}

TEST(Mdct, GivesTheSameBitsInPlaceAtAnyAlignmentAndWithItsOwnBuffer) {
    for (int len : {12, 36, 32, 256}) {
        const auto samples = noise(len, 1, len);
        const FloatMdct<false> forward(len);
        const auto expected = forward(samples);
        // Placed 4 bytes from the boundary, and run below without a caller's work buffer, so
        // position, overlap and buffer all differ from the expected run at once.
        const ExactBuffer<float> inPlace(samples, 4);
        EXPECT_EQ(kolsMDCTFwd_32f_I(inPlace.data(), forward.state(), nullptr), StatusOk);
        EXPECT_EQ(std::vector<float>(inPlace.begin(), inPlace.begin() + len / 2), expected) << "length " << len;

        const FloatMdct<true> inverse(len);
        const auto coefficients = noise(len / 2, 1, len + 1);
        const auto expectedBack = inverse(coefficients);
        // The inverse writes twice as many values as it reads, so the buffer has len floats and
        // the coefficients fill only its first half. Storing an output before the inputs it
        // overwrites have been read would corrupt the result.
        ExactBuffer<float> inPlaceBack(len, 12);
        std::copy(coefficients.begin(), coefficients.end(), inPlaceBack.data());
        EXPECT_EQ(kolsMDCTInv_32f_I(inPlaceBack.data(), inverse.state(), nullptr), StatusOk);
        EXPECT_EQ(inPlaceBack.values(), expectedBack) << "length " << len;
    }
}

TEST(Mdct, RefusesACodeBookWhoseHeightLooksLikeItsTag) {
    // A code book keeps its height in its first word, where the transforms keep their tags.
    for (const int height : {55, 56, 57}) {
        std::vector<float> vectors(static_cast<size_t>(6 * height), 0.0f);
        VqCodeBookState_32f* book = nullptr;
        // An ASSERT, since without a book the calls below would be given a null pointer and not a
        // foreign state.
        ASSERT_EQ(kolsVQCodeBookInitAlloc_32f(vectors.data(), &book, 6, height), StatusOk);
        int size = 0;
        // A test of the first word alone could accept one of these heights as a tag, so WrongState
        // shows that the check takes in more than that word.
        EXPECT_EQ(kolsMDCTFwdGetBufSize_32f(reinterpret_cast<MdctForwardState_32f*>(book), &size), StatusWrongState);
        EXPECT_EQ(kolsMDCTInvGetBufSize_32f(reinterpret_cast<MdctInverseState_32f*>(book), &size), StatusWrongState);
        EXPECT_EQ(kolsMDCTFwdGetBufSize_16s(reinterpret_cast<MdctForwardState_16s*>(book), &size), StatusWrongState);
        kolsVQCodeBookFree_32f(book);
    }
}

TEST(Mdct, ReportsTheSizesOfItsStates) {
    // The work size from GetSize and the one from GetBufSize differ, 176 against 112 bytes for
    // length 12, so neither can replace the other here.
    const struct {
        int len, spec, init, work, buffer;
    } cases[] = {{12, 180, 0, 176, 112}, {36, 228, 0, 272, 208}, {32, 432, 0, 320, 192}};
    for (const auto& c : cases) {
        // Starting at -1 tells an init size that was written as 0 from one that was never written.
        int spec = -1, init = -1, work = -1;
        EXPECT_EQ(kolsMDCTFwdGetSize_32f(c.len, &spec, &init, &work), StatusOk);
        EXPECT_EQ(std::vector<int>({spec, init, work}), std::vector<int>({c.spec, c.init, c.work})) << c.len;
        EXPECT_EQ(kolsMDCTInvGetSize_32f(c.len, &spec, &init, &work), StatusOk);
        EXPECT_EQ(std::vector<int>({spec, init, work}), std::vector<int>({c.spec, c.init, c.work})) << c.len;
        int buffer = -1;
        EXPECT_EQ(kolsMDCTFwdGetBufSize_32f(FloatMdct<false>(c.len).state(), &buffer), StatusOk);
        EXPECT_EQ(buffer, c.buffer) << c.len;
        EXPECT_EQ(kolsMDCTInvGetBufSize_32f(FloatMdct<true>(c.len).state(), &buffer), StatusOk);
        EXPECT_EQ(buffer, c.buffer) << c.len;
    }
    // The longest length still has sizes that an int holds.
    int spec = -1, init = -1, work = -1;
    EXPECT_EQ(kolsMDCTFwdGetSize_32f(1 << 28, &spec, &init, &work), StatusOk);
    // 2 << 28 is 2^29 and 4 << 28 is 2^30. A sum that wrapped past 2^31 - 1 to a negative value
    // would fail these lower limits.
    EXPECT_GT(spec, 2 << 28);
    EXPECT_GT(work, 4 << 28);
    EXPECT_GE(init, 0);
}

TEST(Mdct, RefusesOtherLengths) {
    companion() = {};
    uint8_t memory[512] = {};
    // 16 is a power of two below the shortest, 24 and 48 are multiples of 12 other than 12 and 36,
    // and 1 << 29 is twice the longest length accepted.
    for (int len : {0, 16, 24, 48, -12, INT_MIN, 1 << 29, 1 << 30, 3 << 28}) {
        int size = 0;
        EXPECT_EQ(kolsMDCTFwdGetSize_32f(len, &size, &size, &size), StatusBadSize) << len;
        MdctForwardState_32f* forward = nullptr;
        MdctInverseState_32f* inverse = nullptr;
        // Both buffers are non-null, which leaves the length as the only thing to refuse.
        EXPECT_EQ(kolsMDCTFwdInit_32f(&forward, len, memory, memory), StatusBadSize) << len;
        EXPECT_EQ(kolsMDCTInvInit_32f(&inverse, len, memory, memory), StatusBadSize) << len;
        EXPECT_EQ(kolsMDCTFwdInitAlloc_32f(&forward, len), StatusBadSize) << len;
        EXPECT_EQ(kolsMDCTInvInitAlloc_32f(&inverse, len), StatusBadSize) << len;
        EXPECT_EQ(forward, nullptr);
        EXPECT_EQ(inverse, nullptr);
    }
    EXPECT_EQ(companion().requests, 0);
}

TEST(Mdct, ChecksItsArgumentsInOrder) {
    uint8_t memory[1024] = {};
    MdctForwardState_32f* state = nullptr;
    int size = 0;
    // 48 is a bad length too, yet the null pointer is reported: GetSize looks at its pointers
    // first, whereas Init below starts with the length.
    EXPECT_EQ(kolsMDCTFwdGetSize_32f(48, nullptr, &size, &size), StatusNullPointer);
    EXPECT_EQ(kolsMDCTFwdInit_32f(nullptr, 48, memory, memory), StatusBadSize);  // the length comes first
    EXPECT_EQ(kolsMDCTFwdInit_32f(nullptr, 64, memory, memory), StatusNullPointer);
    EXPECT_EQ(kolsMDCTFwdInit_32f(&state, 64, nullptr, memory), StatusNullPointer);
    EXPECT_EQ(kolsMDCTFwdInit_32f(&state, 64, memory, nullptr), StatusNullPointer);
    EXPECT_EQ(kolsMDCTFwdInitAlloc_32f(nullptr, 48), StatusNullPointer);  // here the pointer comes first
    EXPECT_EQ(state, nullptr);
    EXPECT_EQ(kolsMDCTFwdInit_32f(&state, 12, memory + 1, nullptr), StatusOk);  // 12 and 36 need no init buffer
    // Init places the state on the first 64-byte boundary in the spec buffer: a buffer at address
    // 1001 would put it at 1024. The caller must therefore use the returned pointer and not the
    // start of the buffer.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(state), roundUp(reinterpret_cast<uintptr_t>(memory + 1), 64));

    float data[64] = {};
    // The state made above is live and of length 12, so in each of these calls the null argument
    // is the only fault.
    EXPECT_EQ(kolsMDCTFwd_32f(data, data, nullptr, nullptr), StatusNullPointer);
    EXPECT_EQ(kolsMDCTFwd_32f(nullptr, data, state, nullptr), StatusNullPointer);
    EXPECT_EQ(kolsMDCTFwd_32f(data, nullptr, state, nullptr), StatusNullPointer);
    EXPECT_EQ(kolsMDCTFwdGetBufSize_32f(state, nullptr), StatusNullPointer);
}

TEST(Mdct, AnswersOnlyToALiveStateOfItsOwnDirection) {
    const FloatMdct<false> forward(64);
    const FloatMdct<true> inverse(64);
    float data[64] = {};
    int size = 0;
    // The casts get a state of the wrong direction past the compiler; only the check at run time
    // can then tell the two apart.
    auto* const forwardAsInverse = reinterpret_cast<MdctInverseState_32f*>(forward.state());
    auto* const inverseAsForward = reinterpret_cast<MdctForwardState_32f*>(inverse.state());
    EXPECT_EQ(kolsMDCTInv_32f(data, data, forwardAsInverse, forward.work()), StatusWrongState);
    EXPECT_EQ(kolsMDCTFwd_32f_I(data, inverseAsForward, inverse.work()), StatusWrongState);
    EXPECT_EQ(kolsMDCTInvGetBufSize_32f(forwardAsInverse, &size), StatusWrongState);
    // A refused free must leave the state alone: the inverse state is still released with StatusOk
    // further down.
    EXPECT_EQ(kolsMDCTFwdFree_32f(inverseAsForward), StatusWrongState);

    EXPECT_EQ(kolsMDCTFwdFree_32f(forward.state()), StatusOk);
    // Free ends the state's life but not that of its bytes, which belong to the FloatMdct. The
    // calls that follow can thus read them and find a dead state.
    EXPECT_EQ(kolsMDCTFwdFree_32f(forward.state()), StatusWrongState);
    EXPECT_EQ(kolsMDCTFwd_32f(data, data, forward.state(), forward.work()), StatusWrongState);
    EXPECT_EQ(kolsMDCTFwdGetBufSize_32f(forward.state(), &size), StatusWrongState);
    EXPECT_EQ(kolsMDCTInvFree_32f(inverse.state()), StatusOk);
    EXPECT_EQ(kolsMDCTInv_32f_I(data, inverse.state(), nullptr), StatusWrongState);
}

TEST(Mdct, LeaksNothingWhenMemoryRunsOut) {
    for (int len : {12, 36, 32, 8192}) {
        const auto samples = noise(len, 1, len);
        // Computed outside the lambda with the caller's buffers. The allocated state and work
        // buffer must give the same bits.
        const auto expected = FloatMdct<false>(len)(samples);
        const auto coefficients = noise(len / 2, 1, len + 1);
        const auto expectedBack = FloatMdct<true>(len)(coefficients);
        expectCleanAllocationFailures([&] {
            MdctForwardState_32f* state = nullptr;
            Status status = kolsMDCTFwdInitAlloc_32f(&state, len);
            // Nothing may be freed on this path, as no state was handed out.
            if (status != StatusOk) return status;
            std::vector<float> result(len / 2);
            status = kolsMDCTFwd_32f(samples.data(), result.data(), state, nullptr);
            if (status == StatusOk) {
                EXPECT_EQ(result, expected) << "length " << len;
            }
            // Runs whether or not the transform found memory for its work buffer, so a failure
            // there does not leak the state.
            EXPECT_EQ(kolsMDCTFwdFree_32f(state), StatusOk);
            return status;
        });
        expectCleanAllocationFailures([&] {
            MdctInverseState_32f* state = nullptr;
            Status status = kolsMDCTInvInitAlloc_32f(&state, len);
            if (status != StatusOk) return status;
            std::vector<float> result(len);
            status = kolsMDCTInv_32f(coefficients.data(), result.data(), state, nullptr);
            if (status == StatusOk) {
                EXPECT_EQ(result, expectedBack) << "length " << len;
            }
            EXPECT_EQ(kolsMDCTInvFree_32f(state), StatusOk);
            return status;
        });
    }
}

}  // namespace
}  // namespace kolac::test
