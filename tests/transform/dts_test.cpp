#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <deque>
#include <numbers>

#include "kolac/transform.h"
#include "support/buffers.h"
#include "support/companion.h"
#include "support/signals.h"
#include "transform/dts/dts_prototypes.h"

namespace kolac::test {
namespace {

constexpr int Bands = 32;

/// The bank by its definition: the output of a call is the sum over m < 8 of V^(2m)[j] D[64m + j] and
/// V^(2m+1)[32 + j] D[64m + 32 + j], V^(b) being the modulation of the input b calls back and
/// D[n] = (-1)^floor(n / 64) p[n].
class BankByDefinition {
public:
    explicit BankByDefinition(const std::array<float, 512>& prototype) : prototype_(prototype) {}

    std::vector<double> operator()(const std::vector<float>& x) {
        std::array<double, 64> v{};
        for (int k = 0; k < 64; ++k) {
            for (int i = 0; i < Bands; ++i) {
                const double sign = i % 4 == 0 || i % 4 == 3 ? 1 : -1;
                v[k] += sign * x[i] * std::cos((2 * i + 1) * (2 * k + 33) * std::numbers::pi / 128);
            }
            v[k] /= 4;
        }
        past_.push_front(v);
        if (past_.size() > 16) past_.pop_back();
        std::vector<double> y(Bands);
        for (int j = 0; j < Bands; ++j) {
            for (int m = 0; m < 8; ++m) {
                y[j] += at(2 * m, j) * window(64 * m + j) + at(2 * m + 1, 32 + j) * window(64 * m + 32 + j);
            }
        }
        return y;
    }

private:
    double at(size_t callsBack, int k) const { return callsBack < past_.size() ? past_[callsBack][k] : 0; }
    double window(int n) const { return n / 64 % 2 == 0 ? prototype_[n] : -prototype_[n]; }

    std::array<float, 512> prototype_;
    std::deque<std::array<double, 64>> past_;
};

/// A state in exactly the bytes that GetSize reports, one byte past a 16-byte boundary.
class Bank {
public:
    Bank() : memory_(size(), 1) { EXPECT_EQ(kolsSynthesisFilterInit_DTS_32f(memory_.data()), StatusOk); }

    static size_t size() {
        int bytes = 0;
        EXPECT_EQ(kolsSynthesisFilterGetSize_DTS_32f(&bytes), StatusOk);
        return static_cast<size_t>(bytes);
    }

    std::vector<float> operator()(const std::vector<float>& x, int filterType) const {
        const ExactBuffer<float> src(x, 4), dst(Bands, 4);
        EXPECT_EQ(kolsSynthesisFilter_DTS_32f(src.data(), dst.data(), filterType, memory_.data()), StatusOk);
        return dst.values();
    }

    void* pointer() const { return memory_.data(); }

private:
    ExactBuffer<uint8_t> memory_;
};

TEST(DtsSynthesis, MatchesItsDefinitionForBothPrototypes) {
    for (int filterType : {0, 1}) {
        BankByDefinition definition(filterType == 0 ? dts::PrototypeType0 : dts::PrototypeType1);
        const Bank bank;
        std::vector<float> actual;
        std::vector<double> expected;
        for (int call = 0; call < 40; ++call) {
            const auto x = noise(Bands, 1, 100 * filterType + call);
            const auto y = bank(x, filterType);
            const auto reference = definition(x);
            actual.insert(actual.end(), y.begin(), y.end());
            expected.insert(expected.end(), reference.begin(), reference.end());
        }
        EXPECT_LT(relativeError(actual, expected), 1e-6) << "filter type " << filterType;
    }
}

TEST(DtsSynthesis, AnImpulseDiesAwayAfterSixteenCalls) {
    const Bank bank;
    std::vector<float> impulse(Bands, 0.0f);
    impulse[0] = 1;
    double energy = 0;
    for (int call = 0; call < 16; ++call) {
        for (float v : bank(call == 0 ? impulse : std::vector<float>(Bands, 0.0f), 0)) energy += v * v;
    }
    EXPECT_GT(energy, 0);
    for (int call = 16; call < 20; ++call)
        EXPECT_EQ(bank(std::vector<float>(Bands, 0.0f), 0), std::vector<float>(Bands, 0.0f));
}

TEST(DtsSynthesis, ChecksItsArgumentsInOrder) {
    const Bank bank;
    float data[Bands] = {};
    EXPECT_EQ(Bank::size(), 3083u);
    EXPECT_EQ(kolsSynthesisFilterGetSize_DTS_32f(nullptr), StatusNullPointer);
    EXPECT_EQ(kolsSynthesisFilterInit_DTS_32f(nullptr), StatusNullPointer);
    EXPECT_EQ(kolsSynthesisFilterInitAlloc_DTS_32f(nullptr), StatusNullPointer);
    EXPECT_EQ(kolsSynthesisFilter_DTS_32f(nullptr, data, 2, bank.pointer()), StatusNullPointer);
    EXPECT_EQ(kolsSynthesisFilter_DTS_32f(data, data, 2, nullptr), StatusNullPointer);
    EXPECT_EQ(kolsSynthesisFilter_DTS_32f(data, data, 2, bank.pointer()), StatusBadArgument);
    EXPECT_EQ(kolsSynthesisFilter_DTS_32f(data, data, -1, bank.pointer()), StatusBadArgument);

    const ExactBuffer<uint8_t> junk(3083);
    EXPECT_EQ(kolsSynthesisFilter_DTS_32f(data, data, 0, junk.data()), StatusWrongState);
    EXPECT_EQ(kolsSynthesisFilterFree_DTS_32f(junk.data()), StatusWrongState);
    EXPECT_EQ(kolsSynthesisFilterFree_DTS_32f(nullptr), StatusNullPointer);

    // A state in caller memory is left as it is by Free.
    companion() = {};
    EXPECT_EQ(kolsSynthesisFilterFree_DTS_32f(bank.pointer()), StatusOk);
    EXPECT_EQ(kolsSynthesisFilter_DTS_32f(data, data, 1, bank.pointer()), StatusOk);
    EXPECT_EQ(companion().requests, 0);
}

TEST(DtsSynthesis, AllocatedStateWorksAndLeaksNothing) {
    const auto x = noise(Bands, 1, 7);
    const auto expected = Bank()(x, 1);
    const int allocations = expectCleanAllocationFailures([&] {
        SynthesisFilterState_DTS_32f* state = nullptr;
        const Status status = kolsSynthesisFilterInitAlloc_DTS_32f(&state);
        if (status != StatusOk) return status;
        std::vector<float> y(Bands);
        EXPECT_EQ(kolsSynthesisFilter_DTS_32f(x.data(), y.data(), 1, state), StatusOk);
        EXPECT_EQ(y, expected);
        return kolsSynthesisFilterFree_DTS_32f(state);
    });
    EXPECT_EQ(allocations, 1);
}

}  // namespace
}  // namespace kolac::test
