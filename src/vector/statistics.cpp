/*
 * Reduces an array to its extremes or its standard deviation, and sorts one in place. For the
 * deviation, sums of values and of squares build up lane by lane, are folded to one number each,
 * and only then enter the variance formula. A call that fails its checks leaves the outputs
 * untouched.
 */
#include "vector/statistics.h"

#include <algorithm>

#include "frame/checks.h"
#include "vector/lanes.h"

namespace kolac {
namespace {

// Single-precision sums move into double precision after this many values.
constexpr int FloatBlockLength = 8192;

template <class V>
struct Moments {
    V sum{};
    V squares{};

    void add(V x) {
        sum += x;
        squares += x * x;
    }

    Moments operator+(const Moments& other) const { return {sum + other.sum, squares + other.squares}; }
};

// Lane-wise sums of `len` floats. The order of the additions fixes the last bits; the address plays no part in it.
template <class V>
Moments<V> accumulate(const float* src, int len) {
    constexpr int Width = laneCount<V>;
    // Consumes `count` values into the low lanes. The others stay zero and so add nothing to
    // either sum.
    const auto take = [&](int count) {
        LanesLike<float, V> x{};
        for (int i = 0; i < count; ++i) x[i] = load<float>(src++);
        len -= count;
        return convert<ElementOf<V>>(x);
    };

    Moments<V> quarters[4];
    while (len >= 4 * Width) {
        for (auto& quarter : quarters) quarter.add(take(Width));
    }
    Moments<V> halves[2] = {quarters[0] + quarters[2], quarters[1] + quarters[3]};
    if (len >= 2 * Width) {
        for (auto& half : halves) half.add(take(Width));
    }
    Moments<V> total = halves[0] + halves[1];
    // Fewer than 2 * Width values remain, so halving steps use up the rest. With four lanes and 23
    // values, the quarters take 16, the halves are skipped, and 4, 2 and 1 follow here.
    for (int count = Width; count > 0; count /= 2) {
        if (len >= count) total.add(take(count));
    }
    return total;
}

// A full block is a multiple of the 32 values that four accumulators of eight lanes take per
// round, so only the last block can have a tail.
Moments<double4> accumulateInFloatBlocks(const float* src, int len) {
    const auto widen = [](float8 v) { return convert<double>(lowHalf(v)) + convert<double>(highHalf(v)); };
    Moments<double4> total;
    while (len > 0) {
        const int count = std::min(len, FloatBlockLength);
        const auto block = accumulate<float8>(src, count);
        total = total + Moments<double4>{widen(block.sum), widen(block.squares)};
        src += count;
        len -= count;
    }
    return total;
}

double sumOfPairs(double4 v) { return (v[0] + v[1]) + (v[2] + v[3]); }

}  // namespace

Status FindMinMax_16s(const int16_t* src, int len, int16_t* pMin, int16_t* pMax) {
    if (anyNull(src, pMin, pMax)) return StatusNullPointer;
    if (len < 1) return StatusBadSize;
    // Starting from a real element keeps foreign values out of the result, but needs len >= 1.
    short8 least = splat<short8>(src[0]);
    short8 greatest = least;
    forLanes<short8>(len, [&]<class V>(V, int i) {
        const short8 x = load<V>(src + i) + short8{};  // a single value goes to every lane
        least = minimum(least, x);
        greatest = maximum(greatest, x);
    });
    *pMin = reduce(least, [](auto a, auto b) { return minimum(a, b); });
    *pMax = reduce(greatest, [](auto a, auto b) { return maximum(a, b); });
    return StatusOk;
}

Status StandardDeviation_32f(const float* src, int len, float* pResult, int hint) {
    if (anyNull(src, pResult)) return StatusNullPointer;
    if (len < 2) return StatusBadSize;
    const auto moments = hint == HintFast ? accumulateInFloatBlocks(src, len) : accumulate<double4>(src, len);
    const double n = len;
    const double sum = sumOfPairs(moments.sum);
    // For 1, 2, 3 this is 3 * 14 - 36 = 6, and 6 / (2 * 3) gives 1. Rounding can push it below
    // zero and infinities make it NaN; both fail the comparison below. As a double, n also keeps
    // (n - 1) * n from overflowing.
    const double numerator = n * sumOfPairs(moments.squares) - sum * sum;
    *pResult = numerator > 0 ? static_cast<float>(squareRoot(numerator / ((n - 1) * n))) : 0.0f;
    return StatusOk;
}

Status QuickSortAscending_32s_I(int32_t* srcDst, int len) {
    if (anyNull(srcDst)) return StatusNullPointer;
    if (len < 1) return StatusBadSize;
    std::sort(srcDst, srcDst + len);
    return StatusOk;
}

}  // namespace kolac
