// The parametric-stereo hybrid analysis: the lowest QMF bands split again by 13-tap filters, one band per call.
#include <array>

#include "frame/checks.h"
#include "kolac/sbr.h"
#include "vector/complex.h"
#include "vector/lanes.h"
#include "vector/table_math.h"

namespace kolac {
namespace {

// The filters read x[t + m] for t up to 31 and m up to 12, so a call needs 44 consecutive input
// samples. Output slot t is centred on input sample t + 6.
constexpr int Slots = 32;
constexpr int Taps = 13;
// Output rows lie 12 values apart for every filter, the width of the largest one. A filter with
// fewer bands leaves the rest of each row unwritten.
constexpr int RowPitch = 12;

// The first seven taps of each symmetric prototype, g[m] = g[12 - m] (ISO/IEC 14496-3, parametric stereo).
using HalfPrototype = std::array<float, 7>;
// The even taps before the centre are zero, so splitInTwo needs just the pairs 1, 3 and 5.
constexpr HalfPrototype HybridPrototype2_PS_32f = {0.0f, 0.018994875f, 0.0f, -0.072931394f, 0.0f, 0.30596632f, 0.5f};
constexpr HalfPrototype HybridPrototype4_PS_32f = {-0.059082113f, -0.048714984f, 0.0f, 0.07778724f,
                                                   0.16486304f,   0.23279856f,   0.25f};
constexpr HalfPrototype HybridPrototype8_PS_32f = {0.0074608293f, 0.02270421f, 0.045468658f, 0.07266114f,
                                                   0.098851085f,  0.1179371f,  0.125f};
constexpr HalfPrototype HybridPrototype8Alt_PS_32f = {0.015656756f, 0.037527163f, 0.054178912f, 0.08417044f,
                                                      0.10307344f,  0.12222452f,  0.125f};
constexpr HalfPrototype HybridPrototype12_PS_32f = {0.0408118f,  0.03812811f, 0.051449083f, 0.06399831f,
                                                    0.07428314f, 0.08100348f, 0.083333336f};

// Band q of a Q-band filter weighs the tap pair m, 12 - m with g[m] exp(-+i 2 pi (q + 1/2)(m - 6) / Q): the sum
// of the pair takes the cosine, the difference the sine.
struct Modulation {
    // Table rows from `bands` on stay zero and are not read.
    int bands;
    float centre;
    std::array<std::array<float, 6>, 12> cosine, sine;
};

constexpr Modulation modulation(const HalfPrototype& g, int bands) {
    Modulation result{bands, g[6], {}, {}};
    for (int q = 0; q < bands; ++q) {
        for (int m = 0; m < 6; ++m) {
            // With four bands, q = 0 and m = 5 the angle is -pi/4: the cosine entry is 0.23279856
            // * 0.70710678 = 0.1646 and the sine entry its negative. At the centre tap the angle
            // is zero in every band, so g[6] needs no table.
            const double angle = 2 * math::pi * (q + 0.5) * (m - 6) / bands;
            result.cosine[q][m] = static_cast<float>(g[m] * math::cos(angle));
            result.sine[q][m] = static_cast<float>(g[m] * math::sin(angle));
        }
    }
    return result;
}

// The order is part of the interface: filter type f from 1 to 4 picks entry f - 1.
constexpr std::array<Modulation, 4> Modulations = {
    modulation(HybridPrototype4_PS_32f, 4), modulation(HybridPrototype8_PS_32f, 8),
    modulation(HybridPrototype8Alt_PS_32f, 8), modulation(HybridPrototype12_PS_32f, 12)};
static_assert(Modulations[0].cosine[0][5] == static_cast<float>(0.23279856f * 0.70710678118654752));

template <class V>
KOLAC_INLINE Complex<V> samples(const Complex_32fc* x, int first) {
    if constexpr (Scalar<V>) {
        return {x[first].re, x[first].im};
    } else {
        return loadComplex<V>(x + first);
    }
}

template <class V>
KOLAC_INLINE void storeBand(Complex_32fc* row, Complex<V> value) {
    for (int lane = 0; lane < laneCount<V>; ++lane) {
        if constexpr (Scalar<V>) {
            *row = {value.re, value.im};
        } else {
            // The lanes hold consecutive slots of one band, so they go to the same column of
            // successive rows.
            row[lane * RowPitch] = {value.re[lane], value.im[lane]};
        }
    }
}

void splitInTwo(const Complex_32fc* x, Complex_32fc* rows) {
    forLanes<float8>(Slots, [=]<class V>(V, int t) {
        const auto pair = [&](int m) { return samples<V>(x, t + m) + samples<V>(x, t + 12 - m); };
        const auto scaled = [](float gain, Complex<V> z) { return Complex<V>{gain * z.re, gain * z.im}; };
        const Complex<V> centre = scaled(HybridPrototype2_PS_32f[6], samples<V>(x, t + 6));
        const Complex<V> low = scaled(HybridPrototype2_PS_32f[1], pair(1)) +
                               scaled(HybridPrototype2_PS_32f[3], pair(3)) +
                               scaled(HybridPrototype2_PS_32f[5], pair(5)) + centre;
        // The second band is the first with the pair taps negated: centre - pairs = 2 centre -
        // (centre + pairs). It costs one subtraction instead of a second filter.
        const Complex<V> high = scaled(2.0f, centre) - low;
        storeBand(rows + RowPitch * t, low);
        storeBand(rows + RowPitch * t + 1, high);
    });
}

void splitModulated(const Complex_32fc* x, Complex_32fc* rows, const Modulation& filter) {
    // The filter is captured by reference to keep its two tables from being copied into the
    // lambda.
    forLanes<float8>(Slots, [=, &filter]<class V>(V, int t) {
        std::array<Complex<V>, 6> sums, differences;
        for (int m = 0; m < 6; ++m) {
            const Complex<V> early = samples<V>(x, t + m), late = samples<V>(x, t + Taps - 1 - m);
            sums[m] = early + late;
            differences[m] = early - late;
        }
        const Complex<V> centre = samples<V>(x, t + 6);
        for (int q = 0; q < filter.bands; ++q) {
            Complex<V> band{filter.centre * centre.re, filter.centre * centre.im};
            for (int m = 0; m < 6; ++m) {
                const float c = filter.cosine[q][m], s = filter.sine[q][m];
                // This adds c * sum - i s * difference, which equals early * (c - i s) + late * (c
                // + i s). Both conjugate rotations of a tap pair thus come from one set of real
                // products.
                band.re += c * sums[m].re + s * differences[m].im;
                band.im += c * sums[m].im - s * differences[m].re;
            }
            storeBand(rows + RowPitch * t + q, band);
        }
    });
}

}  // namespace
}  // namespace kolac

using namespace kolac;

Status kolsAnalysisFilter_PS_32fc_D2(const Complex_32fc* pSrc, Complex_32fc* pDst, int filterType) {
    if (anyNull(pSrc, pDst)) return StatusNullPointer;
    // The cast turns a negative type into a large unsigned value, so one comparison rejects both
    // ends of the range.
    if (static_cast<unsigned>(filterType) > 4) return StatusBadArgument;
    if (filterType == 0) {
        splitInTwo(pSrc, pDst);
    } else {
        splitModulated(pSrc, pDst, Modulations[filterType - 1]);
    }
    return StatusOk;
}
