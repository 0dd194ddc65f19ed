#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "frame/placement.h"
#include "support/buffers.h"
#include "support/companion.h"
#include "support/signals.h"
#include "transform/dct/dct.h"
#include "transform/reference.h"

namespace kolac::test {
namespace {

/// Both directions' states, each in exactly the bytes that GetSize reports, at odd addresses.
class Dct {
public:
    explicit Dct(int len) {
        int spec = 0, init = 0, work = 0;
        EXPECT_EQ(DctForwardGetSize_32f(len, 0, &spec, &init, &work), StatusOk);
        forwardSpec_ = std::make_unique<ExactBuffer<uint8_t>>(spec, 7);
        inverseSpec_ = std::make_unique<ExactBuffer<uint8_t>>(spec, 33);
        work_ = std::make_unique<ExactBuffer<uint8_t>>(work, 5);
        const ExactBuffer<uint8_t> initBuffer(init, 3);
        uint8_t* initBytes = init > 0 ? initBuffer.data() : nullptr;
        EXPECT_EQ(DctForwardInit_32f(&forward_, len, 0, forwardSpec_->data(), initBytes), StatusOk);
        EXPECT_EQ(DctInverseInit_32f(&inverse_, len, 0, inverseSpec_->data(), initBytes), StatusOk);
    }

    std::vector<float> run(const std::vector<float>& x, bool forward, bool inPlace) const {
        const ExactBuffer<float> src(x, 4), dst(x.size(), 12);
        float* out = inPlace ? src.data() : dst.data();
        EXPECT_EQ(forward ? DctForward_32f(src.data(), out, forward_, work_->data())
                          : DctInverse_32f(src.data(), out, inverse_, work_->data()),
                  StatusOk);
        return {out, out + x.size()};
    }

    const DctForwardState_32f* forwardState() const { return forward_; }

private:
    std::unique_ptr<ExactBuffer<uint8_t>> forwardSpec_, inverseSpec_, work_;
    DctForwardState_32f* forward_ = nullptr;
    DctInverseState_32f* inverse_ = nullptr;
};

TEST(Dct, MatchesItsDefinitionOnEveryPath) {
    // The kernels; the direct sums (odd and even, with an odd and an even number of folded pairs); the chirp-z
    // lengths with odd and even M, and one on a large-order FFT; the powers of two on each kind of real FFT.
    for (const int len : {1,   2,   4,    8,    3,      5,  6,  7,  10,  12,  15,   35,   36,     37,     38,     40,
                          100, 513, 1026, 3000, 393216, 16, 32, 64, 128, 256, 2048, 4096, 262144, 524288, 1048576}) {
        const Dct dct(len);
        const auto x = noise(len, 1, len);
        const std::vector<double> wide(x.begin(), x.end());
        for (const bool forward : {true, false}) {
            const auto y = dct.run(x, forward, false);
            EXPECT_LT(relativeError(y, dctByDefinition(wide, forward)), 5e-7)
                << (forward ? "DCT-II" : "DCT-III") << " of " << len;
            EXPECT_EQ(dct.run(x, forward, true), y) << (forward ? "DCT-II" : "DCT-III") << " of " << len << " in place";
        }
    }
}

TEST(Dct, ReportsTheSizesOfEachPath) {
    const struct {
        int len, spec, init, work;
    } cases[] = {
        {1, 132, 0, 0},
        {8, 132, 0, 0},
        {3, 240, 0, 76},
        {12, 384, 0, 112},
        {35, 752, 0, 204},
        {16, 404, 0, 128},
        {36, 1284, 0, 576},
        {37, 3576, 1152, 2176},
        {513, 47640, 16512, 32896},
        {1026, 47640, 16512, 32896},
    };
    for (const auto& [len, spec, init, work] : cases) {
        int sizes[3] = {};
        EXPECT_EQ(DctInverseGetSize_32f(len, 3, &sizes[0], &sizes[1], &sizes[2]), StatusOk);
        EXPECT_EQ(sizes[0], spec) << len;
        EXPECT_EQ(sizes[1], init) << len;
        EXPECT_EQ(sizes[2], work) << len;
    }
}

TEST(Dct, RefusesWhatItCannotDo) {
    int size = 0;
    EXPECT_EQ(DctForwardGetSize_32f(0, 0, nullptr, nullptr, nullptr), StatusBadSize);
    EXPECT_EQ(DctForwardGetSize_32f(16, 0, &size, nullptr, &size), StatusNullPointer);
    EXPECT_EQ(DctForwardGetSize_32f(1 << 28, 0, &size, &size, &size), StatusBadSize);
    EXPECT_EQ(DctForwardGetSize_32f(0x1ffffff, 0, &size, &size, &size), StatusOk);
    EXPECT_EQ(DctForwardGetSize_32f(0x2000001, 0, &size, &size, &size), StatusBadSize);

    std::vector<uint8_t> memory(40000);
    DctForwardState_32f* state = nullptr;
    EXPECT_EQ(DctForwardInit_32f(&state, 0, 0, memory.data(), nullptr), StatusBadSize);
    EXPECT_EQ(DctForwardInit_32f(nullptr, 16, 0, memory.data(), nullptr), StatusNullPointer);
    EXPECT_EQ(DctForwardInit_32f(&state, 16, 0, nullptr, nullptr), StatusNullPointer);
    EXPECT_EQ(DctForwardInit_32f(&state, 1 << 28, 0, memory.data(), nullptr), StatusBadSize);
    // Init refuses the chirp-z lengths that GetSize refuses, before it lays out anything.
    EXPECT_EQ(DctForwardInit_32f(&state, 0x2000001, 0, memory.data(), nullptr), StatusBadSize);
    // From 2048 points the sub-state needs its init buffer; without it the state stays unusable.
    EXPECT_EQ(DctForwardInit_32f(&state, 2048, 0, memory.data(), nullptr), StatusNullPointer);
    EXPECT_EQ(state, nullptr);
    std::vector<float> x(2048);
    const auto* unbuilt = stateAt<DctForwardState_32f, 64>(memory.data());
    EXPECT_EQ(DctForward_32f(x.data(), x.data(), unbuilt, nullptr), StatusWrongState);

    const Dct dct(37);
    EXPECT_EQ(DctForward_32f(nullptr, x.data(), dct.forwardState(), nullptr), StatusNullPointer);
    EXPECT_EQ(
        DctInverse_32f(x.data(), x.data(), reinterpret_cast<const DctInverseState_32f*>(dct.forwardState()), nullptr),
        StatusWrongState);
    // Without a buffer a transform allocates one for the call and releases it, whatever happens.
    expectCleanAllocationFailures([&] { return DctForward_32f(x.data(), x.data(), dct.forwardState(), nullptr); });
    // The chirp-z set-up runs one FFT, which allocates its own buffer when there is no init buffer.
    expectCleanAllocationFailures([&] { return DctForwardInit_32f(&state, 37, 0, memory.data(), nullptr); });
}

}  // namespace
}  // namespace kolac::test
