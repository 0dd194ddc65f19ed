// The high-frequency generator's prediction coefficients in fixed point, one band a call: exact covariance sums
// over 64 bits, scaled jointly to 32 bits, and divisions by a Newton reciprocal. Coefficients are Q29.
#include <algorithm>
#include <array>
#include <bit>

#include "frame/checks.h"
#include "kolac/sbr.h"
#include "vector/fixed_point.h"

namespace kolac {
namespace {

// Solves, for one band, the second-order linear prediction of a slot from the two before it by the
// covariance method. The band's column of len + 2 slots is copied out of the rows, shifted down
// for headroom and summed, then summed again one bit lower if a sum wrapped. One common scale on
// the sums cancels in the ratios that give the coefficients. alpha1 is solved first because alpha0
// is computed from it. Outputs are zeroed before any test of the data, so an early return leaves
// zero in whatever it has not yet written.
constexpr int MaxSlots = 38;
// Keeps the real bank's determinant above 0 for a perfectly correlated band: with phi11, phi22 and
// phi12 all normalised to 2^29, the products are 2^26 and 2^26 - 64, so d is 64 rather than 0.
constexpr int32_t Relaxation = 0x7FFFF800;  // (1 - 2^-20) in Q31

int CountLeadingZeros_32u(uint32_t x) { return std::countl_zero(x); }

/// About 2^60 / (x 2^shift), the reciprocal of x normalised to [1, 2) in Q30, for x above 0.
int32_t Reciprocal_32s(uint32_t x, int* pShift) {
    // x must also be below 2^31, or the shift would be -1; the callers pass positive int32_t
    // values. For x = 3, the 30 leading zeros give shift 29 and a normalised value of 3 x 2^29,
    // which is 1.5 in Q30.
    const int shift = CountLeadingZeros_32u(x) - 1;
    const auto normalised = static_cast<int32_t>(x << shift);
    int32_t y = 0x15555555;
    // One Newton step, y (2 - normalised y / 2^60): here 2^29 stands for 2, and the shift by 4
    // restores Q30. The start is 1/3, so the relative error is at most 2/3 and is squared by each
    // step, to about (2/3)^32 = 2.3e-6 after five, truncation aside.
    for (int step = 0; step < 5; ++step) y = shiftLeftWrap(mulHigh(y, (1 << 29) - mulHigh(normalised, y)), 4);
    *pShift = shift;
    return y;
}

/// A 64-bit sum that knows whether its exact value fits: the wrapped value and the number of wraps.
class ExactSum {
public:
    void add(int64_t term) {
        // The builtin stores the wrapped sum even on overflow. A wrap upwards and a later one
        // downwards cancel, which leaves wraps_ at 0 and value_ exact; only a final sum outside 64
        // bits fails fits().
        if (__builtin_add_overflow(value_, term, &value_)) wraps_ += term > 0 ? 1 : -1;
    }
    int64_t value() const { return value_; }
    bool fits() const { return wraps_ == 0; }

private:
    int64_t value_ = 0;
    int wraps_ = 0;
};

/// |value| as an unsigned 64-bit word; every sum that fits has a magnitude below 2^63.
uint64_t magnitude64(int64_t value) { return value < 0 ? 0 - static_cast<uint64_t>(value) : value; }

/// Multiplies every part by the same power of two that leaves the largest magnitude below 2^30.
template <size_t N>
std::array<int32_t, N> normalizeTerms(const std::array<int64_t, N>& parts) {
    // The OR of the magnitudes has the same leading zeros as the largest of them, so no comparison
    // is needed.
    uint64_t mask = 0;
    for (const int64_t part : parts) mask |= magnitude64(part);
    const int zeros = std::countl_zero(mask);
    std::array<int32_t, N> result{};
    for (size_t i = 0; i < N; ++i) {
        // 34 leading zeros mean a magnitude just below 2^30. A largest part of 2^40 has 23, so
        // every part moves right by 11 and that one becomes 2^29. If all parts are 0, the left
        // shift by 30 keeps them 0.
        result[i] = static_cast<int32_t>(zeros >= 34 ? parts[i] << (zeros - 34) : parts[i] >> (34 - zeros));
    }
    return result;
}

/// The shift that brings every part below 2^29.
int headroom(uint32_t largestMagnitude) {
    // A magnitude of 2^30 has one leading zero and is shifted by 2, to 2^28; the magnitude 2^31 of
    // INT32_MIN has none and is shifted by 3.
    const int zeros = CountLeadingZeros_32u(largestMagnitude);
    return zeros < 3 ? 3 - zeros : 0;
}

/// value x 2^count, exactly, for count from 0 to 31 and a value of at most 32 bits.
int64_t scaled(int32_t value, int count) { return static_cast<int64_t>(value) * (int64_t{1} << count); }

/// Whether a Q29 coefficient has a magnitude of 4 or more, judged on its exact value.
bool atLeastFour(int64_t re, int64_t im = 0) {
    // 4 in Q29 is 2^31, so a part outside 32 bits already decides the answer, and the casts below
    // lose nothing.
    if (re < INT32_MIN || re > INT32_MAX || im < INT32_MIN || im > INT32_MAX) return true;
    // The high half of 2^31 squared is 2^30, the limit below. Parts of 3 and 3 give 9 x 2^26 each,
    // and 18 x 2^26 passes 16 x 2^26, so a pair is judged by its modulus. The sum is 64 bits wide
    // because two squares can reach 2^31.
    const int64_t square = int64_t{mulHigh(static_cast<int32_t>(re), static_cast<int32_t>(re))} +
                           mulHigh(static_cast<int32_t>(im), static_cast<int32_t>(im));
    return square >= (int64_t{1} << 30);
}

// Saturates to plus or minus 2^29, which is 1 in Q29.
int32_t limitToOne(int64_t k) { return static_cast<int32_t>(std::clamp<int64_t>(k, -(1 << 29), 1 << 29)); }

// ---- Complex

struct ComplexSums {
    ExactSum phi01re, phi01im, phi02re, phi02im, phi11, phi12re, phi12im, phi22;

    bool fit() const {
        return phi01re.fits() && phi01im.fits() && phi02re.fits() && phi02im.fits() && phi11.fits() && phi12re.fits() &&
               phi12im.fits() && phi22.fits();
    }
};

// Entry n + 2 is the slot being predicted and n + 1 and n are its two predecessors, so v starts
// with two slots of history. Each phi is a sum of the later sample times the conjugate of the
// earlier one, which gives the signs of the imaginary parts. Two products are added before
// ExactSum sees them, so the shift must keep each pair within 64 bits.
ComplexSums complexSums(const std::array<Complex_32sc, MaxSlots + 2>& v, int len, int shift) {
    const auto x = [&](int t) { return Complex_32sc{v[t].re >> shift, v[t].im >> shift}; };
    const auto product = [](int32_t a, int32_t b) { return int64_t{a} * b; };
    ComplexSums s;
    for (int n = 0; n < len; ++n) {
        const Complex_32sc x0 = x(n), x1 = x(n + 1), x2 = x(n + 2);
        s.phi01re.add(product(x2.re, x1.re) + product(x2.im, x1.im));
        s.phi01im.add(product(x2.im, x1.re) - product(x2.re, x1.im));
        s.phi02re.add(product(x2.re, x0.re) + product(x2.im, x0.im));
        s.phi02im.add(product(x2.im, x0.re) - product(x2.re, x0.im));
        s.phi11.add(product(x1.re, x1.re) + product(x1.im, x1.im));
        s.phi12re.add(product(x1.re, x0.re) + product(x1.im, x0.im));
        s.phi12im.add(product(x1.im, x0.re) - product(x1.re, x0.im));
        s.phi22.add(product(x0.re, x0.re) + product(x0.im, x0.im));
    }
    return s;
}

// Expects rows to hold len + 2 valid pointers and len to be at most MaxSlots, since v is sized for
// that; the entry point checks both.
void predictComplex(const Complex_32sc* const* rows, Complex_32sc* pAlpha0, Complex_32sc* pAlpha1, int band, int len) {
    *pAlpha0 = *pAlpha1 = {0, 0};
    if (len <= 0) return;
    std::array<Complex_32sc, MaxSlots + 2> v{};
    uint32_t largest = 0;
    for (int t = 0; t < len + 2; ++t) {
        v[t] = rows[t][band];
        largest = std::max({largest, magnitude(v[t].re), magnitude(v[t].im)});
    }
    if (largest == 0) return;

    int shift = headroom(largest);
    ComplexSums s = complexSums(v, len, shift);
    // The headroom above keeps a product below 2^58 but not a sum of 38 pairs of them.
    if (!s.fit()) s = complexSums(v, len, ++shift);

    // The order here fixes the indices used below: a is phi01, b is phi02, c is phi12. At full
    // headroom 38 pairs can reach 38 x 2^59, beyond 2^63, but one more bit of shift quarters that
    // to 38 x 2^57, so the second pass needs no check.
    const auto terms = normalizeTerms(std::array<int64_t, 8>{s.phi01re.value(), s.phi01im.value(), s.phi02re.value(),
                                                             s.phi02im.value(), s.phi11.value(), s.phi12re.value(),
                                                             s.phi12im.value(), s.phi22.value()});
    const Complex_32sc a{terms[0], terms[1]}, b{terms[2], terms[3]}, c{terms[5], terms[6]};
    const int32_t p11 = terms[4], p22 = terms[7];

    // The determinant phi11 phi22 - |phi12|^2, without the relaxation that the real bank applies.
    // When it is not positive, alpha1 stays 0 and alpha0 becomes a first-order predictor.
    const int32_t d = subWrap(subWrap(mulHigh(p22, p11), mulHigh(c.re, c.re)), mulHigh(c.im, c.im));
    int64_t alpha1re = 0, alpha1im = 0;
    if (d > 0) {
        int e = 0;
        const int32_t r = Reciprocal_32s(static_cast<uint32_t>(d), &e);
        const int32_t nre = subWrap(subWrap(mulHigh(c.re, a.re), mulHigh(b.re, p11)), mulHigh(c.im, a.im));
        const int32_t nim = addWrap(subWrap(mulHigh(c.re, a.im), mulHigh(b.im, p11)), mulHigh(c.im, a.re));
        // nre and d carry the same factor 2^-32, so it cancels. The high product with r is nre / d
        // x 2^(28 - e), and e + 1 more bits make it Q29.
        alpha1re = scaled(mulHigh(nre, r), e + 1);
        alpha1im = scaled(mulHigh(nim, r), e + 1);
    }
    int64_t alpha0re = 0, alpha0im = 0;
    if (p11 != 0) {
        int e = 0;
        const int32_t r = Reciprocal_32s(static_cast<uint32_t>(p11), &e);
        // An alpha1 too large for 32 bits resets the band below; its wrapped value serves until then.
        const auto a1re = static_cast<int32_t>(alpha1re), a1im = static_cast<int32_t>(alpha1im);
        // A high product with a Q29 factor comes out at an eighth of its scale, so a is shifted
        // right by 3 to match. That factor of 8 returns as the 3 extra bits in e + 4.
        const int32_t tre = addWrap(addWrap(a.re >> 3, mulHigh(c.re, a1re)), mulHigh(c.im, a1im));
        const int32_t tim = addWrap(subWrap(a.im >> 3, mulHigh(c.im, a1re)), mulHigh(c.re, a1im));
        alpha0re = -scaled(mulHigh(tre, r), e + 4);
        alpha0im = -scaled(mulHigh(tim, r), e + 4);
    }
    // The two coefficients are accepted or rejected together; on rejection both keep the zeros
    // written at the start.
    if (atLeastFour(alpha0re, alpha0im) || atLeastFour(alpha1re, alpha1im)) return;
    *pAlpha0 = {static_cast<int32_t>(alpha0re), static_cast<int32_t>(alpha0im)};
    *pAlpha1 = {static_cast<int32_t>(alpha1re), static_cast<int32_t>(alpha1im)};
}

// ---- Real

struct RealSums {
    ExactSum phi01, phi02, phi11, phi12, phi22;

    bool fit() const { return phi01.fits() && phi02.fits() && phi11.fits() && phi12.fits() && phi22.fits(); }
};

RealSums realSums(const std::array<int32_t, MaxSlots + 2>& v, int len, int shift) {
    const auto x = [&](int t) { return int64_t{v[t] >> shift}; };
    RealSums s;
    for (int n = 0; n < len; ++n) {
        s.phi01.add(x(n + 2) * x(n + 1));
        s.phi02.add(x(n + 2) * x(n));
        s.phi11.add(x(n + 1) * x(n + 1));
        s.phi12.add(x(n + 1) * x(n));
        s.phi22.add(x(n) * x(n));
    }
    return s;
}

void predictReal(const int32_t* const* rows, int32_t* pAlpha0, int32_t* pAlpha1, int32_t* pReflection, int band,
                 int len, bool withAlpha) {
    *pAlpha0 = *pAlpha1 = *pReflection = 0;
    if (len <= 0) return;
    std::array<int32_t, MaxSlots + 2> v{};
    uint32_t largest = 0;
    for (int t = 0; t < len + 2; ++t) {
        v[t] = rows[t][band];
        largest = std::max(largest, magnitude(v[t]));
    }
    if (largest == 0) return;

    int shift = headroom(largest);
    RealSums s = realSums(v, len, shift);
    // A sum here can reach 38 x 2^58, just over 2^63; one more bit of shift brings it to 38 x
    // 2^56.
    if (!s.fit()) s = realSums(v, len, ++shift);

    if (!withAlpha) {
        // The reflection coefficient needs only -phi01 / phi11, so these two are scaled without
        // regard to the other sums. With num = -2^28 and den = 2^29, e is 1, r is about 2^30, the
        // high product is -2^26, and the result is 2^28, or 0.5.
        const auto [num, den] = normalizeTerms(std::array<int64_t, 2>{s.phi01.value(), s.phi11.value()});
        if (den == 0) return;
        int e = 0;
        const int32_t r = Reciprocal_32s(static_cast<uint32_t>(den), &e);
        *pReflection = limitToOne(-scaled(mulHigh(r, num), e + 1));
        return;
    }

    const auto [a, b, p11, c, p22] = normalizeTerms(
        std::array<int64_t, 5>{s.phi01.value(), s.phi02.value(), s.phi11.value(), s.phi12.value(), s.phi22.value()});
    // phi12^2 (1 - 2^-20), floored, as twice a Q31 product.
    const int32_t d = subWrap(mulHigh(p22, p11), shiftLeftWrap(mulHigh(mulHigh(c, c), Relaxation), 1));
    int64_t alpha1 = 0;
    if (d > 0) {
        int e = 0;
        const int32_t r = Reciprocal_32s(static_cast<uint32_t>(d), &e);
        alpha1 = scaled(mulHigh(subWrap(mulHigh(c, a), mulHigh(b, p11)), r), e + 1);
    }
    int64_t alpha0 = 0;
    if (p11 != 0) {
        int e = 0;
        const int32_t r = Reciprocal_32s(static_cast<uint32_t>(p11), &e);
        // alpha1 may wrap in this cast; the test below then sees its full 64-bit value and drops
        // both coefficients. The reflection coefficient does not depend on alpha1 and is kept even
        // then.
        alpha0 = -scaled(mulHigh(addWrap(a >> 3, mulHigh(c, static_cast<int32_t>(alpha1))), r), e + 4);
        *pReflection = limitToOne(-scaled(mulHigh(a, r), e + 1));
    }
    if (atLeastFour(alpha0) || atLeastFour(alpha1)) return;
    *pAlpha0 = static_cast<int32_t>(alpha0);
    *pAlpha1 = static_cast<int32_t>(alpha1);
}

// Tests the two history rows along with the len others. For len of 0 or less no row is looked at,
// and the call succeeds with zero outputs.
template <class Row>
bool unusable(const Row* const* rows, int len) {
    return len > 0 && anyNullIn(rows, len + 2);
}

}  // namespace
}  // namespace kolac

using namespace kolac;

// The size test must precede the row test, as it bounds how many row pointers are read. band is
// not checked, so the caller must keep it inside every row. On an error status the outputs are
// untouched.
Status kolsPredictOneCoef_SBRHQ_32sc_D2L(const Complex_32sc** ppSrc, Complex_32sc* pAlpha0, Complex_32sc* pAlpha1,
                                         int band, int len) {
    if (anyNull(ppSrc, pAlpha0, pAlpha1)) return StatusNullPointer;
    if (len > MaxSlots) return StatusBadSize;
    if (unusable(ppSrc, len)) return StatusNullPointer;
    predictComplex(ppSrc, pAlpha0, pAlpha1, band, len);
    return StatusOk;
}

// With withAlpha equal to 0, only the reflection coefficient is computed and both alphas are set
// to 0.
Status kolsPredictOneCoef_SBRLP_32s_D2L(const int32_t** ppSrc, int32_t* pAlpha0, int32_t* pAlpha1, int32_t* pReflection,
                                        int band, int len, int withAlpha) {
    if (anyNull(ppSrc, pAlpha0, pAlpha1, pReflection)) return StatusNullPointer;
    if (len > MaxSlots) return StatusBadSize;
    if (unusable(ppSrc, len)) return StatusNullPointer;
    predictReal(ppSrc, pAlpha0, pAlpha1, pReflection, band, len, withAlpha != 0);
    return StatusOk;
}
