#include "aac/filterbank/mdct_tables.h"

#include <array>

#include "aac/filterbank/fft_core.h"
#include "vector/table_math.h"

namespace kolac {
namespace {

// round(2^31 sin(pi (i + 1/2) / 2L)), L the length of the half window.
template <int L>
constexpr auto SineWindow = makeTable<int32_t, L>([](int i) {
    return math::round(0x1p31 * math::sin(math::pi * (i + 0.5) / (2 * L)));
});

/// I0, the modified Bessel function of the first kind and order 0: the sum of ((x/2)^k / k!)^2.
constexpr double besselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; term > 1e-21 * sum; ++k) {
        term *= (x / 2) * (x / 2) / (k * k);
        sum += term;
    }
    return sum;
}

// sqrt(sum of K(p) for p <= i / sum of K(p) for p <= L), K(p) = I0(pi alpha sqrt(1 - (2p/L - 1)^2)), in Q31.
template <int L, int Alpha>
constexpr std::array<int32_t, L> kbdWindow() {
    std::array<double, L + 1> kernel{};
    for (int p = 0; p <= L; ++p) {
        const double x = 2.0 * p / L - 1;
        kernel[p] = besselI0(math::pi * Alpha * math::sqrt(1 - x * x));
    }
    double total = 0;
    for (const double k : kernel) total += k;
    std::array<int32_t, L> window{};
    double sum = 0;
    for (int i = 0; i < L; ++i) {
        sum += kernel[i];
        window[i] = static_cast<int32_t>(math::round(0x1p31 * math::sqrt(sum / total)));
    }
    return window;
}

constexpr auto KbdLong = kbdWindow<1024, 4>();
constexpr auto KbdShort = kbdWindow<128, 6>();
static_assert(KbdLong.front() == 628271 && KbdLong.back() == 2147483556);
static_assert(KbdShort.front() == 94051 && KbdShort.back() == 2147483646);
static_assert(SineWindow<1024>.front() == 1647099 && SineWindow<128>.back() == 2147443222);

// (cos, sin) of 2 pi (k + 1/8) / N for k < N/4, in Q30 rounded to nearest.
template <int N>
constexpr auto PrePostTwiddle = makeTable<int32_t, N / 2>([](int i) {
    const double phi = 2 * math::pi * (i / 2 + 0.125) / N;
    return math::round(0x1p30 * (i % 2 == 0 ? math::cos(phi) : math::sin(phi)));
});

constexpr auto FftTwiddleLong = makeFftTwiddleTable<9, FftTwiddleRounding::AddHalfTruncate>();
constexpr auto FftTwiddleShort = makeFftTwiddleTable<6, FftTwiddleRounding::AddHalfTruncate>();
constexpr auto FftPairsLong = makeFftBitRevPairs<9>();
constexpr auto FftPairsShort = makeFftBitRevPairs<6>();

}  // namespace

const MdctTables_AAC LongMdct_AAC{1024, 9, PrePostTwiddle<2048>.data(), FftTwiddleLong.data(), FftPairsLong.data()};
const MdctTables_AAC ShortMdct_AAC{128, 6, PrePostTwiddle<256>.data(), FftTwiddleShort.data(), FftPairsShort.data()};

const int32_t* risingWindow(int shape, bool isLong) {
    if (isLong) return shape == 0 ? SineWindow<1024>.data() : KbdLong.data();
    return shape == 0 ? SineWindow<128>.data() : KbdShort.data();
}

}  // namespace kolac
