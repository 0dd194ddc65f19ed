/*
 * Checks the in-place integer FFT FFTCore_32sc for the orders 3 to 9 against two independent
 * references. A double-precision DFT bounds the numerical error, and a scalar model of the
 * butterfly graph, which reads the same twiddle tables, must agree in every bit, also where 32-bit
 * values wrap. Both references take the data as interleaved real and imaginary parts and deliver
 * the unscaled spectrum in natural order. A last test uses signals whose spectrum is known
 * beforehand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <type_traits>
#include <vector>

#include "aac/filterbank/fft_core.h"
#include "support/buffers.h"
#include "support/signals.h"

namespace kolac::test {
namespace {

using Values = std::vector<int32_t>;

template <int Order>
struct Tables {
    // The twiddles form four runs of n/8 - 1 entries each, entry k - 1 belonging to the angle of
    // k/n turns: cosine, cosine of the triple angle, sine, sine of the triple angle, all scaled by
    // 2^30.
    static constexpr auto twiddles = makeFftTwiddleTable<Order, FftTwiddleRounding::AddHalfTruncate>();
    static constexpr auto pairs = makeFftBitRevPairs<Order>();
};

// The tables keep their rounding rule: trunc(v 2^30 + 1/2) leaves -13176463.9 at -13176463.
static_assert(Tables<9>::twiddles[0] == 1073660973);
// For order 9 a run has 63 entries, so this is k = 43 in the second run. The triple angle is
// 129/512 of a turn, one step past the quarter, which makes the cosine small and negative.
static_assert(Tables<9>::twiddles[63 + 42] == -13176463);
// With runs of 7 entries this is k = 6 of the second run: 18/64 of a turn, or 101.25 degrees,
// again a negative cosine, here under the other rounding rule.
static_assert(makeFftTwiddleTable<6, FftTwiddleRounding::Truncate>()[7 + 5] == -209476638);

// The pointers lead into the static constexpr tables, so they stay valid after tablesOf returns.
struct TablesOfOrder {
    const int32_t* twiddles;
    int twiddleCount;
    const uint8_t* pairs;
};

TablesOfOrder tablesOf(int order) {
    // The integral_constant argument carries the order as a type, which lets a run-time order
    // choose among tables that are built at compile time.
    const auto of = []<int Order>(std::integral_constant<int, Order>) {
        return TablesOfOrder{Tables<Order>::twiddles.data(), static_cast<int>(Tables<Order>::twiddles.size()),
                             Tables<Order>::pairs.data()};
    };
    const TablesOfOrder all[] = {of(std::integral_constant<int, 3>{}), of(std::integral_constant<int, 4>{}),
                                 of(std::integral_constant<int, 5>{}), of(std::integral_constant<int, 6>{}),
                                 of(std::integral_constant<int, 7>{}), of(std::integral_constant<int, 8>{}),
                                 of(std::integral_constant<int, 9>{})};
    // The order must lie in 3..9; order 9 picks the last entry, 6.
    return all[order - 3];
}

Values transform(int order, const Values& input) {
    // The transform works in place, so it runs on a copy and the caller's input stays usable for
    // the references.
    const ExactBuffer<int32_t> data(input);
    FFTCore_32sc(data.data(), order, tablesOf(order).twiddles, tablesOf(order).pairs);
    return data.values();
}

std::vector<std::complex<double>> dftByDefinition(const Values& input) {
    const size_t n = input.size() / 2;
    std::vector<std::complex<double>> result(n);
    for (size_t k = 0; k < n; ++k) {
        for (size_t i = 0; i < n; ++i) {
            // Reducing i * k modulo n before the conversion keeps the angle below one turn, where
            // the double-precision sine and cosine lose less to rounding.
            result[k] +=
                std::complex<double>(input[2 * i], input[2 * i + 1]) *
                std::polar(1.0, -2 * std::numbers::pi * static_cast<double>(i * k % n) / static_cast<double>(n));
        }
    }
    return result;
}

std::vector<std::complex<double>> asComplexValues(const Values& values) {
    std::vector<std::complex<double>> result;
    for (size_t i = 0; i < values.size(); i += 2) result.emplace_back(values[i], values[i + 1]);
    return result;
}

// The graph step by step, one butterfly at a time in the order of the description, in 64-bit integers.
Values transformStepByStep(int order, Values x) {
    const int n = 1 << order;
    // The length of one twiddle run. For order 3 it is 0, and no twiddle is read, because the only
    // places are j = 0 and j = 1 = m / 8, which have cases of their own.
    const int run = n / 8 - 1;
    const TablesOfOrder tables = tablesOf(order);
    const std::vector<int64_t> tw(tables.twiddles, tables.twiddles + tables.twiddleCount);
    // Going through uint32_t reduces modulo 2^32 without signed overflow, so 2^31 becomes -2^31.
    const auto wrap = [](int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); };
    // The right shift rounds toward minus infinity, so -1 stays -1 where a division would give 0.
    const auto floorDiv = [](int64_t v, int shift) { return static_cast<int32_t>(v >> shift); };
    // Times 4 and a later shift by 32 remove the 2^30 scale of the twiddles. The factor wraps at
    // 32 bits, so values from 2^29 on change sign, and the model has to reproduce that.
    const auto times4 = [&](int32_t v) { return int64_t{wrap(int64_t{v} * 4)}; };
    // Multiplies by the cosine of 45 degrees: the constant is that value times 2^31, and the
    // doubling supplies the missing bit. 1000 gives 707, but -1000 gives -708 because of the
    // floor.
    const auto eighth = [&](int32_t v) { return floorDiv(int64_t{wrap(int64_t{v} * 2)} * 1518500250, 32); };
    const auto visitBlocks = [&](int length, auto visit) {
        // The blocks of one length lie irregularly in a split-radix graph. For n = 16 and length
        // 2, the first round visits 0, 4, 8 and 12 and the second visits 6. The new p needs d as
        // it was before it is multiplied by 4.
        for (int p = 0, d = 2 * length; p < n; p = 2 * d - length, d *= 4) {
            for (int block = p; block < n; block += d) visit(block);
        }
    };
    for (int g = 0; g <= order - 2; ++g) {
        const int m = n >> g;
        visitBlocks(m, [&](int block) {
            for (int j = 0; j < m / 4; ++j) {
                const int t = block + j;
                int32_t* p[4];
                for (int q = 0; q < 4; ++q) p[q] = &x[2 * (t + q * m / 4)];
                // The differences must be taken before the sums below overwrite the first two
                // points.
                const int32_t ar = wrap(int64_t{p[0][0]} - p[2][0]), ai = wrap(int64_t{p[0][1]} - p[2][1]);
                const int32_t br = wrap(int64_t{p[1][0]} - p[3][0]), bi = wrap(int64_t{p[1][1]} - p[3][1]);
                p[0][0] = wrap(int64_t{p[0][0]} + p[2][0]);
                p[0][1] = wrap(int64_t{p[0][1]} + p[2][1]);
                p[1][0] = wrap(int64_t{p[1][0]} + p[3][0]);
                p[1][1] = wrap(int64_t{p[1][1]} + p[3][1]);
                // u = a - i b goes to the third quarter of the block and v = a + i b to the
                // fourth, each after its twiddle.
                const int32_t ur = wrap(int64_t{ar} + bi), ui = wrap(int64_t{ai} - br);
                const int32_t vr = wrap(int64_t{ar} - bi), vi = wrap(int64_t{ai} + br);
                int32_t out[4];
                // This case must come first: for m = 4, m / 8 is 0 as well, and place 0 needs no
                // multiplication.
                if (j == 0) {
                    out[0] = ur, out[1] = ui, out[2] = vr, out[3] = vi;
                } else if (j == m / 8) {
                    // v turns by three eighths, so its real part is negated before the scaling;
                    // negating after the floor could differ by one.
                    const int32_t w = wrap(-int64_t{vr});
                    out[0] = wrap(int64_t{eighth(ur)} + eighth(ui));
                    out[1] = wrap(int64_t{eighth(ui)} - eighth(ur));
                    out[2] = wrap(int64_t{eighth(w)} + eighth(vi));
                    out[3] = wrap(int64_t{eighth(w)} - eighth(vi));
                } else {
                    // The table stops short of an eighth turn, so places above it use the mirrored
                    // index, and the shift by g adapts k to shorter blocks. With n = m = 32, j = 7
                    // reads k = 1 and swaps sine and cosine.
                    const int k = (j < m / 8 ? j : m / 4 - j) << g;
                    const int64_t c = tw[k - 1], c3 = tw[run + k - 1], s = tw[2 * run + k - 1],
                                  s3 = tw[3 * run + k - 1];
                    // u (c - i s) and v (c3 - i s3) below M/8; u (s - i c) and v (-s3 + i c3) above it.
                    const int64_t uc = j < m / 8 ? c : s, us = j < m / 8 ? s : c;
                    const int64_t vc = j < m / 8 ? c3 : -s3, vs = j < m / 8 ? s3 : -c3;
                    // Both products are added in 64 bits and floored once, unlike the eighth-turn
                    // case, which floors each product by itself.
                    out[0] = floorDiv(times4(ur) * uc + times4(ui) * us, 32);
                    out[1] = floorDiv(times4(ui) * uc - times4(ur) * us, 32);
                    out[2] = floorDiv(times4(vr) * vc + times4(vi) * vs, 32);
                    out[3] = floorDiv(times4(vi) * vc - times4(vr) * vs, 32);
                }
                p[2][0] = out[0], p[2][1] = out[1], p[3][0] = out[2], p[3][1] = out[3];
            }
        });
    }
    visitBlocks(2, [&](int i) {
        for (int part = 0; part < 2; ++part) {
            const int32_t a = x[2 * i + part], b = x[2 * i + 2 + part];
            x[2 * i + part] = wrap(int64_t{a} + b);
            x[2 * i + 2 + part] = wrap(int64_t{a} - b);
        }
    });
    // The graph leaves its results in bit-reversed order; for n = 8, place 1 (001) belongs at 4
    // (100). Computing this directly keeps the model independent of the pair table.
    Values natural(x.size());
    for (int i = 0; i < n; ++i) {
        int reversed = 0;
        for (int bit = 0; bit < order; ++bit) reversed |= ((i >> bit) & 1) << (order - 1 - bit);
        natural[2 * reversed] = x[2 * i];
        natural[2 * reversed + 1] = x[2 * i + 1];
    }
    return natural;
}

TEST(FftCore, MatchesTheDftForEveryOrder) {
    for (int order = 3; order <= 9; ++order) {
        const Values input = noise<int32_t>(2 << order, 0x1p20, order);
        const auto expected = dftByDefinition(input);
        const auto actual = asComplexValues(transform(order, input));
        // Each of the order passes floors once per part: well below one unit of the input per pass.
        EXPECT_LT(maxError(actual, expected), 4.0 * order * std::sqrt(1 << order)) << "order " << order;
        EXPECT_LT(relativeError(actual, expected), 1e-6) << "order " << order;
    }
}

TEST(FftCore, FollowsItsGraphToTheBitAndWrapsBeyondItsHeadroom) {
    for (int order = 3; order <= 9; ++order) {
        // The second peak reaches the end of the 32-bit range, so the sums overflow and the
        // wrapping itself is compared.
        for (const double peak : {0x1p20, 0x1p31 - 1}) {
            const Values input = noise<int32_t>(2 << order, peak, 10 + order);
            EXPECT_EQ(transform(order, input), transformStepByStep(order, input)) << "order " << order;
        }
    }
}

TEST(FftCore, GivesExactResultsForAnImpulseAConstantAndATurningPhasor) {
    const int n = 512;
    // An impulse at time 0 only passes through places without a multiplication, so every bin must
    // repeat it exactly.
    Values impulse(2 * n);
    impulse[0] = 12345, impulse[1] = -678;
    const Values spectrum = transform(9, impulse);
    for (int k = 0; k < n; ++k) ASSERT_EQ(spectrum[2 * k], 12345) << k;
    for (int k = 0; k < n; ++k) ASSERT_EQ(spectrum[2 * k + 1], -678) << k;

    // All differences of a constant vanish and only bin 0 is left: 512000 and -1536.
    Values constant(2 * n);
    for (int i = 0; i < n; ++i) constant[2 * i] = 1000, constant[2 * i + 1] = -3;
    Values expected(2 * n);
    expected[0] = 1000 * n, expected[1] = -3 * n;
    EXPECT_EQ(transform(9, constant), expected);

    // The phasor turns forward once in n samples, so its energy belongs in bin 1, as 512 * 2^20 =
    // 2^29. A transform with the opposite exponent sign would put it in bin 511, which is why that
    // bin is checked too.
    Values phasor(2 * n);
    for (int i = 0; i < n; ++i) {
        phasor[2 * i] = static_cast<int32_t>(std::lround(0x1p20 * std::cos(2 * std::numbers::pi * i / n)));
        phasor[2 * i + 1] = static_cast<int32_t>(std::lround(0x1p20 * std::sin(2 * std::numbers::pi * i / n)));
    }
    const auto turned = asComplexValues(transform(9, phasor));
    EXPECT_NEAR(turned[1].real(), n * 0x1p20, 2000);
    EXPECT_LT(std::abs(turned[n - 1]), 2000);
}

}  // namespace
}  // namespace kolac::test
