// Temporal noise shaping on a fixed-point spectrum: the decoder's all-pole filters and the encoder's all-zero
// filters over the bands that each filter covers, from the side information in the layout of tns_data.
#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "aac/bands.h"
#include "frame/checks.h"
#include "kolac/aac.h"
#include "vector/fixed_point.h"
#include "vector/table_math.h"

namespace kolac {
namespace {

constexpr int MaxOrder = 12;

// The highest band that TNS may reach, per sampling index: TNS_MAX_BANDS of ISO/IEC 13818-7.
constexpr uint8_t TnsBandLimitLong[12] = {31, 31, 34, 40, 42, 51, 46, 46, 42, 42, 42, 39};
constexpr uint8_t TnsBandLimitShort[12] = {9, 9, 10, 14, 14, 14, 14, 14, 14, 14, 14, 14};

// Reflection coefficients in Q31, round(2^31 sin(i / f)) for the index i = -8..7 (entry i + 8), with
// f = (2^(res - 1) -+ 1/2) / (pi / 2) for i >= 0 and i < 0: the inverse quantization of ISO/IEC 13818-7 over the
// whole index range of coefficient resolutions 3 and 4.
template <int Resolution>
constexpr auto ReflectionCoefficients = makeTable<int32_t, 16>([](int entry) {
    const int i = entry - 8;
    const double f = ((1 << (Resolution - 1)) + (i >= 0 ? -0.5 : 0.5)) / (math::pi / 2);
    return math::round(0x1p31 * math::sin(i / f));
});
static_assert(ReflectionCoefficients<4>[9] == 446486956 && ReflectionCoefficients<4>[15] == 2135719508);
static_assert(ReflectionCoefficients<3>[0] == -734482665 && ReflectionCoefficients<3>[11] == 2093641749);

struct Lpc {
    int32_t a[MaxOrder + 1];  // a[1..order]
    int shift;
};

/// The direct-form coefficients of one filter from its quantized reflection coefficients, by the step-up
/// recursion in 64-bit Q31, then scaled to at most 2^26 with the shift that the filters divide by.
Status ConvertTnsCoefToLpc_AAC(const int8_t* pIndex, int32_t* pLpc, int order, int coefRes, int* pShift) {
    const int32_t* const table = coefRes == 3 ? ReflectionCoefficients<3>.data() : ReflectionCoefficients<4>.data();
    int64_t a[MaxOrder + 1] = {};
    const auto term = [](int64_t k, int64_t value) { return (k * ((value + 512) >> 10)) >> 21; };
    for (int m = 1; m <= order; ++m) {
        if (!inRange(pIndex[m - 1], -8, 7)) return StatusAacBadTnsCoef;
        const int64_t k = table[pIndex[m - 1] + 8];
        a[m] = k;
        for (int i = 1; i < m - i; ++i) {
            const int64_t low = a[i], high = a[m - i];
            a[i] = low + term(k, high);
            a[m - i] = high + term(k, low);
        }
        if (m % 2 == 0) a[m / 2] += term(k, a[m / 2]);
    }
    int64_t largest = 0;
    for (int i = 1; i <= order; ++i) largest = std::max(largest, a[i] < 0 ? -a[i] : a[i]);
    int h = 0;
    while ((largest >> h) > (int64_t{1} << 26)) ++h;
    for (int i = 1; i <= order; ++i) pLpc[i] = static_cast<int32_t>(a[i] >> h);
    *pShift = 31 - h;
    return StatusOk;
}

enum class Filter { AllPole, AllZero };

/// y = floor((x 2^shift -+ sum of a[j] h[j]) / 2^shift), h the previous outputs (all-pole) or inputs
/// (all-zero), cleared at the start. With |a| <= 2^26 the sum stays inside 64 bits, and being exact it may be
/// taken in any order: the term of the latest value comes last, off the path from one output to the next. The
/// order is a constant so that the history stays in registers.
template <Filter Kind, int Order>
void filterTnsOfOrder(int32_t* first, const int32_t* lpc, int len, int step, int shift) {
    std::array<int64_t, Order + 1> a{};
    for (int j = 1; j <= Order; ++j) a[j] = lpc[j];
    std::array<int32_t, Order> history{};  // history[j - 1] is the j-th previous value
    int32_t* line = first;
    for (int n = 0; n < len; ++n, line += step) {
        int64_t sum = 0;
        for (int j = Order; j >= 2; --j) sum += a[j] * history[j - 1];
        sum += a[1] * history[0];
        const int32_t x = *line;
        const int64_t scaled = int64_t{x} * (int64_t{1} << shift);
        const int32_t y = saturate<int32_t>((Kind == Filter::AllPole ? scaled - sum : scaled + sum) >> shift);
        for (int j = Order - 1; j > 0; --j) history[j] = history[j - 1];
        history[0] = Kind == Filter::AllPole ? y : x;
        *line = y;
    }
}

template <Filter Kind>
void filterTns(int32_t* first, const int32_t* lpc, int len, int step, int order, int shift) {
    using Run = void (*)(int32_t*, const int32_t*, int, int, int);
    static constexpr auto runs = []<int... Order>(std::integer_sequence<int, Order...>) {
        return std::array<Run, sizeof...(Order)>{filterTnsOfOrder<Kind, Order + 1>...};
    }
    (std::make_integer_sequence<int, MaxOrder>{});
    runs[order - 1](first, lpc, len, step, shift);
}

struct SideInfo {
    const int* numFilt;
    const int* length;
    const int* order;
    const int* coefRes;
    const int8_t* coef;
    const int* direction;
};

/// Where the next entries of the per-filter arrays are.
struct NextEntries {
    int filter = 0, direction = 0, coef = 0;
};

struct Window {
    int32_t* lines;
    int index;
    bool isShort;
    aac::BandTable bands;
    int limit;  // min(maxSfb, the TNS band limit)
};

/// One filter over the bands below `top`, which becomes the filter's bottom.
template <Filter Kind>
Status runFilter(const Window& w, const SideInfo& side, NextEntries& at, int& top) {
    const int length = side.length[at.filter];
    if (!inRange(length, 0, w.bands.count)) return StatusAacBadTnsLength;
    const int upper = top;
    const int bottom = std::max(top - length, 0);
    const int order = side.order[at.filter++];
    if (!inRange(order, 0, w.isShort ? 7 : MaxOrder)) return StatusAacBadTnsOrder;
    top = bottom;
    if (order == 0) return StatusOk;
    if (side.coefRes[w.index] != 3 && side.coefRes[w.index] != 4) return StatusAacBadTnsCoefResolution;
    Lpc lpc;
    if (const Status status =
            ConvertTnsCoefToLpc_AAC(side.coef + at.coef, lpc.a, order, side.coefRes[w.index], &lpc.shift)) {
        return status;
    }
    at.coef += order;
    const int start = w.bands.offsets[std::min(w.limit, bottom)];
    const int end = w.bands.offsets[std::min(w.limit, upper)];
    const int direction = side.direction[at.direction++];
    if (direction != 0 && direction != 1) return StatusAacBadTnsDirection;
    if (end > start) {
        int32_t* const from = direction == 0 ? w.lines + start : w.lines + end - 1;
        filterTns<Kind>(from, lpc.a, end - start, direction == 0 ? 1 : -1, order, lpc.shift);
    }
    return StatusOk;
}

template <Filter Kind>
Status runFilters(int32_t* spectrum, const SideInfo& side, int maxSfb, int sfIndex, int winLen) {
    const bool isShort = winLen == 128;
    const int limit = std::min<int>(maxSfb, (isShort ? TnsBandLimitShort : TnsBandLimitLong)[sfIndex]);
    NextEntries at;
    for (int w = 0; w < (isShort ? 8 : 1); ++w) {
        const Window window{spectrum + w * winLen, w, isShort, aac::bandTable(winLen, sfIndex), limit};
        const int count = side.numFilt[w];
        if (!inRange(count, 0, isShort ? 1 : 3)) return StatusAacBadTnsFilterCount;
        int top = window.bands.count;
        for (int f = 0; f < count; ++f) {
            if (const Status status = runFilter<Kind>(window, side, at, top)) return status;
        }
    }
    return StatusOk;
}

/// The checks that follow the null pointers, the encoder's mode coming between winLen and sfIndex.
Status checkFrame(int maxSfb, int sfIndex, int winLen) {
    if (static_cast<unsigned>(sfIndex) > 11) return StatusAacBadSamplingIndex;
    if (!inRange(maxSfb, 0, 51) || aac::bandTable(winLen, sfIndex).count < maxSfb) return StatusAacBadMaxSfb;
    return StatusOk;
}

}  // namespace
}  // namespace kolac

using namespace kolac;

Status kolsDecodeTNS_AAC_32s_I(int32_t* pSrcDst, const int* pNumFilt, const int* pLength, const int* pOrder,
                               const int* pCoefRes, const int8_t* pCoef, const int* pDirection, int maxSfb,
                               int /*reserved*/, int sfIndex, int winLen) {
    if (anyNull(pSrcDst, pNumFilt, pLength, pOrder, pCoefRes, pCoef, pDirection)) return StatusNullPointer;
    if (winLen != 128 && winLen != 1024) return StatusAacBadWindowLength;
    if (const Status status = checkFrame(maxSfb, sfIndex, winLen)) return status;
    return runFilters<Filter::AllPole>(pSrcDst, {pNumFilt, pLength, pOrder, pCoefRes, pCoef, pDirection}, maxSfb,
                                       sfIndex, winLen);
}

Status kolsEncodeTNS_AAC_32s_I(int32_t* pSrcDst, const int* pNumFilt, const int* pLength, const int* pOrder,
                               const int* pCoefRes, const int8_t* pCoef, const int* pDirection, int maxSfb, int mode,
                               int sfIndex, int winLen) {
    if (anyNull(pSrcDst, pNumFilt, pLength, pOrder, pCoefRes, pCoef, pDirection)) return StatusNullPointer;
    if (winLen != 128 && winLen != 1024) return StatusAacBadWindowLength;
    if (mode != 1) return StatusAacBadTnsMode;
    if (const Status status = checkFrame(maxSfb, sfIndex, winLen)) return status;
    return runFilters<Filter::AllZero>(pSrcDst, {pNumFilt, pLength, pOrder, pCoefRes, pCoef, pDirection}, maxSfb,
                                       sfIndex, winLen);
}
