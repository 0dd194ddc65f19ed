// The orthonormal DCT-II and DCT-III. Lengths 1, 2, 4 and 8 are straight-line kernels; other powers of two run
// on a real FFT of N points after an even-odd reordering; other lengths below 36 are direct sums over a table of
// cosines; every other length is a chirp-z convolution on a power-of-two complex FFT.
#include "transform/dct/dct.h"

#include <cmath>

#include "frame/checks.h"
#include "frame/memory.h"
#include "transform/dct/dct_16.h"
#include "transform/fft/real_fft.h"
#include "vector/complex.h"
#include "vector/copy.h"
#include "vector/fill.h"
#include "vector/table_math.h"

namespace kolac {
namespace {

// The distance is measured from the aligned header, which has to fit in these bytes. pathSizes
// counts them in its extra 192.
constexpr int TableAreaOffset = 128;  // from the state's start
// Below this length the direct sums run, whose cost grows with N squared.
constexpr int FirstChirpLength = 36;
// The largest power of two that passes this limit is 2^27.
constexpr int MaxPowerOfTwo = 0xfffffff;
// GetSize refuses longer chirp-z lengths; Init refuses them too, so that it never lays out tables that the
// reported sizes cannot hold.
constexpr int MaxChirpLength = 0x1ffffff;
constexpr double TwoPi = 6.283185307179586;
constexpr double Pi = 3.141592653589793;
constexpr double Sqrt2 = 1.4142135623730951, Sqrt1_2 = 0.7071067811865476;

// Zero would pass this test too; the callers have already refused lengths below 1.
bool isPowerOfTwo(int n) { return (n & (n - 1)) == 0; }
bool isSmall(int n) { return n == 1 || n == 2 || n == 4 || n == 8; }
// Exact for powers of two, such as 31 - 25 = 6 for 64. Zero must not get here, as __builtin_clz is
// undefined for it.
int log2Of(int n) { return 31 - __builtin_clz(static_cast<unsigned>(n)); }

float* tableArea(DctStateHeader* state) {
    return reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(state) + TableAreaOffset);
}

/// 1/sqrt(N) and c/sqrt(N), from double precision, rounded once.
float reciprocalRoot(int n, double c = 1) { return static_cast<float>(c / std::sqrt(static_cast<double>(n))); }

// ---- Straight-line kernels. Each constant is the float nearest its closed form.

constexpr float nearest(double v) { return static_cast<float>(v); }
constexpr float A = nearest(math::sqrt(0.5));
// The four-point odd outputs have the scale sqrt(2/4) = 1/sqrt 2 folded into their cosines.
constexpr float C1 = nearest(math::cos(math::pi / 8) / math::sqrt(2)),
                C3 = nearest(math::sin(math::pi / 8) / math::sqrt(2));
constexpr float K = nearest(1 / math::sqrt(8));
constexpr float P1 = nearest(math::cos(math::pi / 8) / 2), P2 = nearest(math::sin(math::pi / 8) / 2);
// The Q constants carry an extra 1/sqrt 2 beside the scale 1/2 of eight points. It pairs with the
// factor R on two of the differences: R * Q1 is cos(pi/16) / 2, while Q1 + Q2 is cos(3 pi/16) / 2.
constexpr float Q1 = nearest(math::cos(math::pi / 16) / (2 * math::sqrt(2)));
constexpr float Q2 = nearest(math::sin(math::pi / 16) / (2 * math::sqrt(2)));
constexpr float Q3 = nearest(math::sin(3 * math::pi / 16) / (2 * math::sqrt(2)));
constexpr float Q4 = nearest(math::cos(3 * math::pi / 16) / (2 * math::sqrt(2)));
constexpr float R = nearest(math::sqrt(2));
// These pin the compile-time math functions to the expected floats, so a change in their rounding
// stops the build instead of altering output bits.
static_assert(A == 0.70710677f && C1 == 0.6532815f && C3 == 0.27059805f && K == 0.35355338f);
static_assert(Q1 == 0.34675997f && Q2 == 0.068974845f && Q3 == 0.19642374f && Q4 == 0.2939689f && R == 1.4142135f);

using Kernel = void (*)(const float*, float*);

void copy1(const float* x, float* y) { std::memcpy(y, x, sizeof *y); }

// The two-point matrix is symmetric and its own inverse, so both kernel tables share this
// function. Like the larger kernels, it reads all inputs before the first store, so y may equal x.
void both2(const float* x, float* y) {
    const float a = A * x[0], b = A * x[1];
    y[0] = a + b, y[1] = a - b;
}

// Sums of mirrored samples feed the even outputs and differences the odd ones. Four ones give s0 =
// s1 = 2, so y[0] = 2 and the rest are zero.
void forward4(const float* x, float* y) {
    const float s0 = x[0] + x[3], s1 = x[1] + x[2], d0 = x[0] - x[3], d1 = x[1] - x[2];
    y[0] = 0.5f * (s0 + s1), y[2] = 0.5f * (s0 - s1), y[1] = C1 * d0 + C3 * d1, y[3] = C3 * d0 - C1 * d1;
}

// The transpose of forward4: a and b rebuild the part that is equal in mirrored outputs, p and q
// the part that changes sign.
void inverse4(const float* x, float* y) {
    const float a = 0.5f * (x[0] + x[2]), b = 0.5f * (x[0] - x[2]);
    const float p = C1 * x[1] + C3 * x[3], q = C3 * x[1] - C1 * x[3];
    y[0] = a + p, y[3] = a - p, y[1] = b + q, y[2] = b - q;
}

// The even outputs are a four-point transform of the mirrored sums. The odd ones rotate
// combinations of the four differences by pi/16 and 3 pi/16, which takes fewer products than a
// full 4 by 4 matrix.
void forward8(const float* x, float* y) {
    const float a = x[0] + x[7], b = x[3] + x[4], c = x[1] + x[6], d = x[2] + x[5];
    const float e0 = a + b, e1 = a - b, e2 = c + d, e3 = c - d;
    const float u = R * (x[3] - x[4]), w = R * (x[0] - x[7]);
    const float r = (x[1] - x[6]) - (x[2] - x[5]), t = (x[2] - x[5]) + (x[1] - x[6]);
    const float g = u + r, h = w + t, i = w - t, j = u - r;
    y[0] = K * (e0 + e2), y[4] = K * (e0 - e2), y[2] = P1 * e1 + P2 * e3, y[6] = P2 * e1 - P1 * e3;
    y[1] = Q1 * h + Q2 * g, y[7] = Q2 * h - Q1 * g, y[5] = Q3 * i + Q4 * j, y[3] = Q4 * i - Q3 * j;
}

// Runs the steps of forward8 transposed: the o, m and f values rebuild the odd part, the g values
// the even part, and each mirrored output pair is their sum and difference.
void inverse8(const float* x, float* y) {
    const float o1 = Q2 * x[1] - Q1 * x[7], o2 = Q1 * x[1] + Q2 * x[7];
    const float o3 = Q3 * x[5] + Q4 * x[3], o4 = Q4 * x[5] - Q3 * x[3];
    const float m1 = o2 - o3, m2 = o1 - o4;
    const float f1 = m1 + m2, f4 = m1 - m2, f2 = R * (o2 + o3), f3 = R * (o1 + o4);
    const float a = K * (x[0] + x[4]), b = K * (x[0] - x[4]);
    const float p = P1 * x[2] + P2 * x[6], q = P2 * x[2] - P1 * x[6];
    const float g0 = a + p, g3 = a - p, g1 = b + q, g2 = b - q;
    y[0] = g0 + f2, y[7] = g0 - f2, y[1] = g1 + f1, y[6] = g1 - f1;
    y[2] = g2 + f4, y[5] = g2 - f4, y[3] = g3 + f3, y[4] = g3 - f3;
}

/// Indexed by N - 1.
constexpr Kernel ForwardKernels[8] = {copy1, both2, nullptr, forward4, nullptr, nullptr, nullptr, forward8};
// The null entries belong to lengths that isSmall refuses, so smallFlag must never be set for
// them.
constexpr Kernel InverseKernels[8] = {copy1, both2, nullptr, inverse4, nullptr, nullptr, nullptr, inverse8};

// ---- Direct sums over T[m] = cos(2 pi m / 4N); cos(pi k (2n + 1) / 2N) = T[k (2n + 1) mod 4N].

void BuildDctCosineTable_32f(int len, float* pDst) {
    // A whole period of 4N entries is stored, so a lookup needs an index reduction but no sign or
    // mirror logic. This is the 16N bytes that pathSizes adds for the direct path.
    const double step = TwoPi / (4.0 * len);
    for (int m = 0; m < 4 * len; ++m) pDst[m] = static_cast<float>(std::cos(m * step));
}

/// sum over n < count of v[2n + parity] T[k (2n + 1) mod 4N], from `first`, with the index stepped, not multiplied.
float tableSum(const float* v, int parity, int count, int k, int len, const float* cosines, float first) {
    // Index and step both stay below the period, so one subtraction per turn is enough. For N = 6
    // and k = 3 the period is 24 and the index runs 3, 9, 15.
    const int period = 4 * len, step = 2 * k % period;
    float sum = first;
    for (int n = 0, index = k % period; n < count; ++n) {
        sum += v[2 * n + parity] * cosines[index];
        index += step;
        if (index >= period) index -= period;
    }
    return sum;
}

/// The unscaled DCT-II sums. The input is folded first into the sums and differences of mirrored samples, so
/// that even outputs sum the one and odd outputs the other over half the samples.
void DctForwardDirect_32f(const float* pSrc, float* pDst, int len, const float* pCos, float* pWork) {
    // For odd lengths this is also the index of the middle sample, which has no mirror partner and
    // is handled apart.
    const int h = len / 2;
    float y0 = len % 2 != 0 ? pSrc[h] : 0.0f, y1 = 0.0f;
    for (int n = 0; n < h; ++n) {
        // Sums go to even and differences to odd places of the work array; tableSum's `parity`
        // picks between them. Outputs 0 and 1 are accumulated in the same pass, the latter for
        // even lengths only.
        pWork[2 * n] = pSrc[n] + pSrc[len - 1 - n];
        pWork[2 * n + 1] = pSrc[n] - pSrc[len - 1 - n];
        y0 += pWork[2 * n];
        if (len % 2 == 0) y1 += pWork[2 * n + 1] * pCos[2 * n + 1];
    }
    // Read before the first output is stored, so that pDst may be pSrc.
    const float centre = len % 2 != 0 ? pSrc[h] : 0.0f;
    pDst[0] = y0;
    if (len % 2 == 0) {
        pDst[1] = y1;
        for (int k = 2; k < len; k += 2) {
            pDst[k] = tableSum(pWork, 0, h, k, len, pCos, 0.0f);
            pDst[k + 1] = tableSum(pWork, 1, h, k + 1, len, pCos, 0.0f);
        }
    } else {
        // The middle sample's cosine is cos(pi k / 2): zero for odd k, and for even k alternately
        // -1 and 1 from k = 2 on. Hence it enters only the second sum, with a sign.
        for (int k = 1; k < len; k += 2) {
            pDst[k] = tableSum(pWork, 1, h, k, len, pCos, 0.0f);
            pDst[k + 1] = tableSum(pWork, 0, h, k + 1, len, pCos, (k + 1) / 2 % 2 != 0 ? -centre : centre);
        }
    }
}

/// The unscaled DCT-III sums of inputs already scaled. Outputs n and N - 1 - n share their even and odd parts.
void DctInverseDirect_32f(const float* pSrc, float* pDst, int len, const float* pCos) {
    // Output n uses table index k (2n + 1) mod 4N. Going from n to N - 1 - n flips the cosine's
    // sign for odd k only, so one even and one odd sum serve two outputs.
    const int h = len / 2, period = 4 * len;
    for (int n = 0; n < h; ++n) {
        const int step = 2 * (2 * n + 1) % period;
        float even = pSrc[0], odd = 0.0f;
        for (int k = 2, index = step; k < len; k += 2) {
            even += pSrc[k] * pCos[index];
            index += step;
            if (index >= period) index -= period;
        }
        for (int k = 1, index = 2 * n + 1; k < len; k += 2) {
            odd += pSrc[k] * pCos[index];
            index += step;
            if (index >= period) index -= period;
        }
        pDst[n] = even + odd;
        pDst[len - 1 - n] = even - odd;
    }
    // At the middle output the cosine is cos(pi k / 2), so odd k drop out and even k alternate in
    // sign. Five points give x[0] - x[2] + x[4].
    if (len % 2 != 0) {
        float plus = 0.0f, minus = 0.0f;
        for (int k = 0; k < len; k += 4) plus += pSrc[k];
        for (int k = 2; k < len; k += 4) minus += pSrc[k];
        pDst[h] = plus - minus;
    }
}

// ---- Powers of two: v[n] = x[2n], v[N - 1 - n] = x[2n + 1], its real FFT, and one rotation by t[k] = (p, q).

const RealFftState_32f* realFftOf(const DctStateHeader* state) {
    // The header keeps one untyped pointer for either FFT's state, so this cast holds only for a
    // state with pow2Flag set.
    return reinterpret_cast<const RealFftState_32f*>(state->subState.get());
}

Status DctInitPow2_32f(DctStateHeader* pState, float* pTables, uint8_t* pMemInit, double c) {
    const int n = pState->len, order = log2Of(n);
    int spec = 0, init = 0, work = 0;
    if (const Status status = RealFftGetSize_32f(order, FftScaleNone, 0, &spec, &init, &work); status != StatusOk) {
        return status;
    }
    pState->twiddles = pTables;
    // The work area holds N reordered floats first and the FFT's own buffer after them.
    pState->workBytes = work + 4 * n;
    // Bins 0 and N/2 share this factor, since sqrt(2/N) cos(pi/4) is 1/sqrt N as well.
    pTables[0] = reciprocalRoot(n);
    pTables[1] = 0;
    // The FFT runs unscaled and the twiddles carry the whole normalisation. The inverse passes
    // half the forward's c, because a real inverse FFT counts each inner bin twice, once as its
    // conjugate.
    const double step = Pi / (2.0 * n), s = c / std::sqrt(static_cast<double>(n));
    for (int k = 1; k < n / 2; ++k) {
        pTables[2 * k] = static_cast<float>(-s * std::cos(k * step));
        pTables[2 * k + 1] = static_cast<float>(s * std::sin(k * step));
    }
    // The FFT state lies right behind the N twiddle floats, the 4N bytes that pathSizes adds.
    RealFftState_32f* sub = nullptr;
    const Status status =
        RealFftInit_32f(&sub, order, FftScaleNone, 0, reinterpret_cast<uint8_t*>(pTables + n), pMemInit);
    pState->subState = reinterpret_cast<uint8_t*>(sub);
    return status;
}

/// Bins k = 1 .. N/2 - 1 of a packed spectrum and their rotations, 8 at a time, with `body` forming the outputs
/// k and N - k from the bin (a, b) and its factors (p, q).
template <class Body>
KOLAC_INLINE void eachRotation(int n, Body body) {
    // Bin 0 shares its slot with bin N/2 in the packed spectrum, so the callers treat it apart and
    // the rotations start at 1.
    forLanes<float8>(n / 2 - 1, [&]<class V>(V, int i) { body.template operator()<V>(i + 1); });
}

void DctForwardPow2PostTwiddle_32f(const float* pSpec, float* pDst, const float* t, int n) {
    // The packed spectrum holds the real bins 0 and N/2 in its first two floats.
    pDst[0] = t[0] * pSpec[0];
    pDst[n / 2] = t[0] * pSpec[1];
    eachRotation(n, [&]<class V>(int k) {
        const auto [a, b] = loadDeinterleaved<V>(pSpec + 2 * k);
        const auto [p, q] = loadDeinterleaved<V>(t + 2 * k);
        // With p = -s cos and q = s sin this is s (a cos + b sin), the real part of the rotated
        // bin. The mirrored output below is s (a sin - b cos).
        store(pDst + k, q * b - p * a);
        // Ascending bins give descending outputs, so the lanes are reversed and stored from the
        // lowest address. For N = 32, k = 1 and eight lanes that is outputs 24 to 31.
        store(pDst + n - k - (laneCount<V> - 1), reverse(V(q * a + p * b)));
    });
}

// Undoes the post-twiddle: outputs k and N - k are turned back into one complex bin, in the packed
// layout that the real inverse FFT reads.
void DctInversePow2PreTwiddle_32f(const float* pSrc, float* pSpec, const float* t, int n) {
    pSpec[0] = pSrc[0] * t[0];
    pSpec[1] = t[0] * pSrc[n / 2];
    eachRotation(n, [&]<class V>(int k) {
        const V x = load<V>(pSrc + k), mirror = reverse(load<V>(pSrc + n - k - (laneCount<V> - 1)));
        const auto [p, q] = loadDeinterleaved<V>(t + 2 * k);
        storeInterleaved(pSpec + 2 * k, V(q * mirror - p * x), V(q * x + p * mirror));
    });
}

Status DctForwardPow2_32f(const DctStateHeader* pState, const float* pSrc, float* pDst, float* pWork) {
    const int n = pState->len;
    // Even samples rise from the front and odd ones fall from the back: for N = 16 the order is 0,
    // 2, .. 14, 15, 13, .. 1. The source is fully read here, before pDst is written.
    for (int i = 0; i < n / 2; ++i) pWork[i] = pSrc[2 * i], pWork[n - 1 - i] = pSrc[2 * i + 1];
    const Status status = RealFftForward_32f(pWork, pWork, realFftOf(pState), reinterpret_cast<uint8_t*>(pWork + n));
    if (status != StatusOk) return status;
    DctForwardPow2PostTwiddle_32f(pWork, pDst, pState->twiddles.get(), n);
    return StatusOk;
}

Status DctInversePow2_32f(const DctStateHeader* pState, const float* pSrc, float* pDst, float* pWork) {
    const int n = pState->len;
    // Sixteen points take a direct vector kernel that uses the same twiddles; the FFT state and
    // the work area stay untouched.
    if (n == 16) {
        const auto y = dctInverse16(dct16Inputs(pSrc), pState->twiddles.get());
        store(pDst, y[0]);
        store(pDst + 8, y[1]);
        return StatusOk;
    }
    DctInversePow2PreTwiddle_32f(pSrc, pWork, pState->twiddles.get(), n);
    const Status status = RealFftInverse_32f(pWork, pWork, realFftOf(pState), reinterpret_cast<uint8_t*>(pWork + n));
    if (status != StatusOk) return status;
    // Undoes the even-odd reordering of the forward transform.
    for (int i = 0; i < n / 2; ++i) pDst[2 * i] = pWork[i], pDst[2 * i + 1] = pWork[n - 1 - i];
    return StatusOk;
}

// ---- Chirp-z: a DFT of M points (M = N, or N/2 with pairs of the reordered samples as complex values) as a
// cyclic convolution of P points, P the least power of two not below 2M - 1.

struct ChirpSizes {
    // `order` is the base-2 logarithm of p, as the FFT set-up wants it.
    int m, p, order;
};

// For N = 100, M is 50 and 2M - 1 = 99 gives P = 128. The bound leaves room for every lag from -(M
// - 1) to M - 1, so the cyclic convolution does not wrap into its first M results.
ChirpSizes chirpSizes(int n) {
    const int m = n % 2 != 0 ? n : n / 2;
    int order = 0;
    while ((1 << order) < 2 * m - 1) ++order;
    return {m, 1 << order, order};
}

/// T[m] = e^(-2 pi i m / n), n even: the trigonometry of the first eighth (or quarter), the rest by symmetries of
/// the float values.
void BuildChirpTable_32fc(int n, Complex_32fc* pDst) {
    const double x = TwoPi / n;
    const auto computed = [&](int m) {
        pDst[m] = {static_cast<float>(std::cos(m * x)), static_cast<float>(-std::sin(m * x))};
    };
    int next = 0;
    if (n % 4 == 0) {
        for (int m = 0; m <= n / 8; ++m) computed(m);
        // Swapping sine and cosine about the eighth makes mirrored entries equal to the bit. It
        // also makes the real part at the quarter exactly zero, where the computed cosine would
        // leave a tiny residue.
        for (int m = n / 8 + 1; m <= n / 4; ++m) pDst[m] = {-pDst[n / 4 - m].im, -pDst[n / 4 - m].re};
        next = n / 4 + 1;
    } else {
        // When 4 does not divide n there is no entry at the exact quarter to mirror about, so the
        // whole first quarter is computed.
        for (int m = 0; m <= n / 4; ++m) computed(m);
        next = n / 4 + 1;
    }
    // Reflection about the quarter negates the cosine; the next loop fills the second half by
    // conjugation.
    for (int m = next; m <= n / 2; ++m) pDst[m] = {-pDst[n / 2 - m].re, pDst[n / 2 - m].im};
    for (int m = n / 2 + 1; m < n; ++m) pDst[m] = {pDst[n - m].re, -pDst[n - m].im};
}

const ComplexFftState_32fc* complexFftOf(const DctStateHeader* state) {
    return reinterpret_cast<const ComplexFftState_32fc*>(state->subState.get());
}

Status DctInitChirpZ_32f(DctStateHeader* pState, uint8_t* pTables, uint8_t* pMemInit, bool forward) {
    const int n = pState->len;
    const auto [m, p, order] = chirpSizes(n);
    pState->chirpFftLen = p;
    int spec = 0, init = 0, work = 0;
    if (const Status status = ComplexFftGetSize_32fc(order, FftScaleNone, 0, &spec, &init, &work); status != StatusOk) {
        return status;
    }
    // P complex values for the convolution, then the FFT's own buffer.
    pState->workBytes = work + 8 * p;
    auto* chirp = reinterpret_cast<Complex_32fc*>(pTables);
    // The tables lie back to back: M chirp values, P of the kernel, M split twiddles, M rotations,
    // then the FFT state. pathSizes counts them as 8 (3M + P) bytes, so both must change together.
    Complex_32fc* spectrum = chirp + m;
    Complex_32fc* split = spectrum + p;
    Complex_32fc* rotations = split + m;
    pState->chirp = chirp, pState->chirpSpectrum = spectrum, pState->chirpSplitTwiddles = split;
    pState->twiddles = reinterpret_cast<float*>(rotations);

    // The kernel's space serves first as scratch for the 2M roots of unity. They fit: 2M - 1 is
    // odd and above 1, hence no power of two, so P is at least 2M.
    BuildChirpTable_32fc(2 * m, spectrum);
    // n^2 mod 2M, stepped by 2n + 1, so that every chirp value is a copy of a table value.
    for (int j = 0, index = 0; j < m; ++j) {
        chirp[j] = spectrum[index];
        index += 2 * j + 1;
        // The increment is below 2M, so one subtraction reduces the index. For M = 5 it runs 0, 1,
        // 4, 9, 6.
        if (index >= 2 * m) index -= 2 * m;
    }
    // Overwrites the scratch table with the kernel, so every chirp value must have been copied out
    // by now.
    Conjugate_32fc(chirp, spectrum, m);
    ZeroFill_32fc(spectrum + m, p - m);
    // The kernel is even in j, and its negative lags belong at the end of the cyclic buffer. This
    // comes after the zero fill, which covers those places too.
    for (int j = 1; j < m; ++j) spectrum[p - j] = spectrum[j];

    ComplexFftState_32fc* fft = nullptr;
    if (const Status status =
            ComplexFftInit_32fc(&fft, order, FftScaleNone, 0, reinterpret_cast<uint8_t*>(rotations + m), pMemInit);
        status != StatusOk) {
        return status;
    }
    pState->subState = reinterpret_cast<uint8_t*>(fft);
    // The set-up memory doubles as the FFT's work buffer here, which is why pathSizes reports the
    // larger of the two needs.
    if (const Status status = ComplexFftForward_32fc(spectrum, spectrum, fft, pMemInit); status != StatusOk) {
        return status;
    }
    // Both FFTs of the convolution are unscaled; the 1/P that they need is put into the kernel
    // once.
    MultiplyByScalar_32f_I(1.0f / static_cast<float>(p), reinterpret_cast<float*>(spectrum), 2 * p);

    const double phiStep = TwoPi / (2.0 * m), psiStep = Pi / (2.0 * n);
    for (int j = 0; j < m; ++j) {
        const double c = std::cos(j * phiStep), s = std::sin(j * phiStep);
        // The forward form has the halving of the split built in, which saves products in the loop
        // of DctForwardChirpZ_32f; the two directions' tables are not interchangeable.
        split[j] = forward ? Complex_32fc{static_cast<float>(0.5 * c), static_cast<float>(0.5 - 0.5 * s)}
                           : Complex_32fc{static_cast<float>(c), static_cast<float>(-s)};
    }
    const double scale = (forward ? Sqrt2 : Sqrt1_2) / std::sqrt(static_cast<double>(n));
    // The zero imaginary part matters for odd lengths, where it removes the extra bin packed
    // beside bin 0.
    rotations[0] = {reciprocalRoot(n), 0};
    for (int j = 1; j < m; ++j) {
        rotations[j] = {static_cast<float>(scale * std::cos(j * psiStep)),
                        static_cast<float>(scale * std::sin(j * psiStep))};
    }
    return StatusOk;
}

/// W times the chirp, the forward FFT, times the kernel's spectrum, the inverse FFT, times the chirp.
Status convolve(const DctStateHeader* state, Complex_32fc* w, uint8_t* fftWork) {
    // The callers have already multiplied by the chirp and cleared the values from M to P; the FFT
    // below is the first step left.
    const int m = chirpSizes(state->len).m, p = state->chirpFftLen;
    const ComplexFftState_32fc* fft = complexFftOf(state);
    if (const Status status = ComplexFftForward_32fc(w, w, fft, fftWork); status != StatusOk) return status;
    MultiplyComplex_32fc_I(state->chirpSpectrum.get(), w, p);
    if (const Status status = ComplexFftInverse_32fc(w, w, fft, fftWork); status != StatusOk) return status;
    // Only the first M values are results; the others are left over from the convolution.
    MultiplyComplex_32fc_I(state->chirp.get(), w, m);
    return StatusOk;
}

Status DctForwardChirpZ_32f(const DctStateHeader* pState, const float* pSrc, float* pDst, Complex_32fc* pWork) {
    const int n = pState->len;
    const auto [m, p, order] = chirpSizes(n);
    const Complex_32fc* chirp = pState->chirp.get();
    auto* floats = reinterpret_cast<float*>(pWork);
    if (n % 2 == 0) {
        // Even lengths use the same reordering as the power-of-two path, with neighbouring floats
        // taken as one complex value.
        for (int i = 0; i < m; ++i) floats[i] = pSrc[2 * i], floats[n - 1 - i] = pSrc[2 * i + 1];
        MultiplyComplex_32fc_I(chirp, pWork, m);
        ZeroFill_32f(floats + n, 2 * p - n);
    } else {
        // Odd lengths are not reordered. The N samples and N zeros count as 2N real values, packed
        // into M = N complex ones, so that the bins fall at the angles pi k / N.
        MultiplyComplex_32fc(reinterpret_cast<const Complex_32fc*>(pSrc), chirp, pWork, (n - 1) / 2);
        const float last = pSrc[n - 1];
        // The last sample has no partner, so its imaginary part counts as zero; reading it as a
        // pair would run past the source.
        pWork[(n - 1) / 2] = {last * chirp[(n - 1) / 2].re, last * chirp[(n - 1) / 2].im};
        ZeroFill_32f(floats + n + 1, 2 * p - n - 1);
    }
    if (const Status status = convolve(pState, pWork, reinterpret_cast<uint8_t*>(pWork + p)); status != StatusOk) {
        return status;
    }
    // The spectrum of the 2M real samples packed from that of the M complex values.
    Complex_32fc* z = pWork;
    const Complex_32fc* c = pState->chirpSplitTwiddles.get();
    // The real bins 0 and M share the first complex value, as in a packed real spectrum.
    z[0] = {z[0].re + z[0].im, z[0].re - z[0].im};
    // Bins k and M - k are split together, since each needs both old values; they are read into
    // locals before either is overwritten.
    for (int k = 1; 2 * k < m; ++k) {
        const float a = z[k].re, b = z[k].im, cc = z[m - k].re, dd = z[m - k].im;
        const float e = a - cc, f = b + dd, g = f * c[k].re + e * c[k].im, h = f * c[k].im - e * c[k].re;
        z[k] = {g + cc, h - dd};
        z[m - k] = {a - g, h - b};
    }
    // The middle bin is its own mirror, and there the split reduces to a conjugation.
    if (m % 2 == 0) z[m / 2].im = -z[m / 2].im;
    const Complex_32fc* d = reinterpret_cast<const Complex_32fc*>(pState->twiddles.get());
    if (n % 2 != 0) {
        // Bin k of the zero-padded transform, turned by pi k / 2N, gives output k directly. For k
        // = 0 the zero in d[0].im drops the bin stored in z[0].im.
        for (int k = 0; k < n; ++k) pDst[k] = z[k].re * d[k].re + z[k].im * d[k].im;
        return StatusOk;
    }
    pDst[0] = z[0].re * d[0].re;
    // The bin packed beside bin 0 is output N/2 and has the same factor 1/sqrt N.
    pDst[m] = z[0].im * d[0].re;
    for (int k = 1; k < m; ++k) {
        pDst[k] = z[k].re * d[k].re + z[k].im * d[k].im;
        pDst[n - k] = z[k].re * d[k].im - z[k].im * d[k].re;
    }
    return StatusOk;
}

Status DctInverseChirpZ_32f(const DctStateHeader* pState, const float* pSrc, float* pDst, Complex_32fc* pWork) {
    const int n = pState->len;
    const auto [m, p, order] = chirpSizes(n);
    const Complex_32fc* d = reinterpret_cast<const Complex_32fc*>(pState->twiddles.get());
    Complex_32fc* w = pWork;
    if (n % 2 != 0) {
        // The rotated inputs form the lower half of a 2N-point spectrum. Its top bin, which
        // belongs in w[0].im, is zero because d[0].im is.
        for (int k = 0; k < n; ++k) w[k] = {pSrc[k] * d[k].re, pSrc[k] * d[k].im};
    } else {
        w[0] = {pSrc[0] * d[0].re, pSrc[m] * d[0].re};
        for (int k = 1; k < m; ++k) {
            const float x = pSrc[k], mirror = pSrc[n - k];
            // Inputs k and N - k join into one bin, the reverse of the last loop in
            // DctForwardChirpZ_32f.
            w[k] = {x * d[k].re + mirror * d[k].im, x * d[k].im - mirror * d[k].re};
        }
    }
    // Merged into the M complex values whose DFT is the reordered output.
    const Complex_32fc* c = pState->chirpSplitTwiddles.get();
    w[0] = {w[0].re + w[0].im, w[0].re - w[0].im};
    for (int k = 1; 2 * k < m; ++k) {
        const float a = w[k].re, b = w[k].im, cc = w[m - k].re, dd = w[m - k].im;
        const float e = a - cc, t = a + cc, f = b + dd, u = b - dd;
        const float g = c[k].im * e - c[k].re * f, h = c[k].re * e + c[k].im * f;
        // The merged value of bin k is stored at M - k and that of M - k at k. This index reversal
        // lets the forward DFT in `convolve` act as an inverse one.
        w[m - k] = {t + g, u + h};
        w[k] = {t - g, h - u};
    }
    // The middle bin is its own mirror and would be missed by the loop.
    if (m % 2 == 0) w[m / 2] = {2 * w[m / 2].re, -2 * w[m / 2].im};
    MultiplyComplex_32fc_I(pState->chirp.get(), w, m);
    ZeroFill_32f(reinterpret_cast<float*>(w + m), 2 * (p - m));
    if (const Status status = convolve(pState, w, reinterpret_cast<uint8_t*>(pWork + p)); status != StatusOk) {
        return status;
    }
    const auto* f = reinterpret_cast<const float*>(w);
    if (n % 2 != 0) {
        // The convolution yields 2N real values, of which the first N are the outputs in natural
        // order.
        CopyBlock_32f(f, pDst, n);
    } else {
        for (int i = 0; i < m; ++i) pDst[2 * i] = f[i], pDst[2 * i + 1] = f[n - 1 - i];
    }
    return StatusOk;
}

// ---- Sizes, set-up and the transforms

Status pathSizes(int len, int* spec, int* init, int* work) {
    // The branches must follow the same tests as `init`, because the sizes given here have to hold
    // the tables laid out there.
    if (isSmall(len)) {
        *spec = 132, *init = 0, *work = 0;
        return StatusOk;
    }
    if (isPowerOfTwo(len)) {
        if (len > MaxPowerOfTwo) return StatusBadSize;
        // The FFT's needs go straight into the outputs, and the tables and sample buffers are
        // added on top.
        if (const Status status = RealFftGetSize_32f(log2Of(len), FftScaleNone, 0, spec, init, work);
            status != StatusOk) {
            return status;
        }
        *spec += 4 * len, *work += 4 * len;
    } else if (len < FirstChirpLength) {
        *spec = 16 * len, *init = 0, *work = 4 * len;
    } else {
        // Checked before the sizes are formed. At the limit P is 2^26 and the tables take 8 (3M +
        // P) = 1342177256 bytes, which still fits an int.
        if (len > MaxChirpLength) return StatusBadSize;
        const auto [m, p, order] = chirpSizes(len);
        if (const Status status = ComplexFftGetSize_32fc(order, FftScaleNone, 0, spec, init, work);
            status != StatusOk) {
            return status;
        }
        *init = *init > *work ? *init : *work;
        *spec += 8 * (3 * m + p), *work += 8 * p;
    }
    *spec += 192;
    // The slack is added only to a real need, so that zero still tells the caller no set-up memory
    // is wanted.
    if (*init > 0) *init += 64;
    *work += 64;
    return StatusOk;
}

Status getSize(int len, int* pSpecSize, int* pInitSize, int* pWorkSize) {
    // The length is tested before the pointers, so a bad length is reported even when pointers are
    // null.
    if (len < 1) return StatusBadSize;
    if (anyNull(pSpecSize, pInitSize, pWorkSize)) return StatusNullPointer;
    return pathSizes(len, pSpecSize, pInitSize, pWorkSize);
}

// Clears the header, then picks a path by length and sets its flag. The direct sums have no flag:
// `transform` falls through to them when none is set.
template <bool Forward>
Status init(DctStateHeader** ppState, int len, int hint, uint8_t* pMemSpec, uint8_t* pMemInit) {
    if (len < 1) return StatusBadSize;
    if (anyNull(ppState, pMemSpec)) return StatusNullPointer;
    auto* state = stateAt<DctStateHeader, 64>(pMemSpec);
    ZeroFill_8u(state, sizeof *state);
    state->len = len;
    state->hint = hint;
    if (isSmall(len)) {
        // The small kernels have their scale in the constants and need neither tables nor work
        // memory.
        state->smallFlag = 1;
    } else {
        // `transform` reads these two factors on the direct path only; the FFT paths carry the
        // scale in their twiddles.
        state->scaleDc = reciprocalRoot(len);
        state->scaleAc = reciprocalRoot(len, Sqrt2);
        float* tables = tableArea(state);
        if (isPowerOfTwo(len)) {
            if (len > MaxPowerOfTwo) return StatusBadSize;
            const Status status = DctInitPow2_32f(state, tables, pMemInit, Forward ? Sqrt2 : Sqrt1_2);
            if (status != StatusOk) return status;
            state->pow2Flag = 1;
        } else if (len < FirstChirpLength) {
            state->cosTable = tables;
            BuildDctCosineTable_32f(len, tables);
            state->workBytes = 4 * len;
        } else {
            if (len > MaxChirpLength) return StatusBadSize;
            const Status status = DctInitChirpZ_32f(state, reinterpret_cast<uint8_t*>(tables), pMemInit, Forward);
            if (status != StatusOk) return status;
            state->chirpFlag = 1;
        }
    }
    // Written last, so a failed set-up leaves the identifier zero and the caller's pointer unset.
    state->stateId = Forward ? DctForwardStateId : DctInverseStateId;
    *ppState = state;
    return StatusOk;
}

template <bool Forward>
Status transform(const float* pSrc, float* pDst, const DctStateHeader* pState, uint8_t* pBuffer) {
    if (anyNull(pState, pSrc, pDst)) return StatusNullPointer;
    // Forward and inverse tables differ in scale and sign, so a state made for one direction is
    // refused by the other.
    if (pState->stateId != (Forward ? DctForwardStateId : DctInverseStateId)) return StatusWrongState;
    const int n = pState->len;
    // Handled before the work buffer is set up, as these kernels need none.
    if (pState->smallFlag != 0) {
        (Forward ? ForwardKernels : InverseKernels)[n - 1](pSrc, pDst);
        return StatusOk;
    }
    const WorkBuffer buffer(pBuffer, pState->workBytes);
    if (buffer.failed()) return StatusNoMemory;
    float* work = buffer.get<float>();
    if (pState->pow2Flag != 0) {
        return Forward ? DctForwardPow2_32f(pState, pSrc, pDst, work) : DctInversePow2_32f(pState, pSrc, pDst, work);
    }
    if (pState->chirpFlag != 0) {
        auto* complexWork = reinterpret_cast<Complex_32fc*>(work);
        return Forward ? DctForwardChirpZ_32f(pState, pSrc, pDst, complexWork)
                       : DctInverseChirpZ_32f(pState, pSrc, pDst, complexWork);
    }
    const float* cosines = pState->cosTable.get();
    if constexpr (Forward) {
        DctForwardDirect_32f(pSrc, pDst, n, cosines, work);
        // The direct sums come out unscaled; output 0 takes 1/sqrt N and the others sqrt(2/N).
        pDst[0] *= pState->scaleDc;
        MultiplyByScalar_32f_I(pState->scaleAc, pDst + 1, n - 1);
    } else {
        // The inverse sums read every input for each output pair, so they need a copy. It also
        // keeps the scaling out of the caller's source and lets pDst be pSrc.
        CopyBlock_32f(pSrc, work, n);
        work[0] *= pState->scaleDc;
        MultiplyByScalar_32f_I(pState->scaleAc, work + 1, n - 1);
        DctInverseDirect_32f(work, pDst, n, cosines);
    }
    return StatusOk;
}

}  // namespace

Status DctForwardGetSize_32f(int len, int hint, int* pSpecSize, int* pInitSize, int* pWorkSize) {
    // The hint does not affect the sizes; Init merely records it in the state.
    static_cast<void>(hint);
    return getSize(len, pSpecSize, pInitSize, pWorkSize);
}

Status DctInverseGetSize_32f(int len, int hint, int* pSpecSize, int* pInitSize, int* pWorkSize) {
    // The sizes depend on the length alone, so both directions share them.
    return DctForwardGetSize_32f(len, hint, pSpecSize, pInitSize, pWorkSize);
}

Status DctForwardInit_32f(DctForwardState_32f** ppState, int len, int hint, uint8_t* pMemSpec, uint8_t* pMemInit) {
    DctStateHeader* state = nullptr;
    // A null ppState is passed on as null, so that `init` reports it after its length check. The
    // caller's pointer is written on success only.
    const Status status = init<true>(ppState == nullptr ? nullptr : &state, len, hint, pMemSpec, pMemInit);
    if (status == StatusOk) *ppState = static_cast<DctForwardState_32f*>(state);
    return status;
}

Status DctInverseInit_32f(DctInverseState_32f** ppState, int len, int hint, uint8_t* pMemSpec, uint8_t* pMemInit) {
    DctStateHeader* state = nullptr;
    const Status status = init<false>(ppState == nullptr ? nullptr : &state, len, hint, pMemSpec, pMemInit);
    if (status == StatusOk) *ppState = static_cast<DctInverseState_32f*>(state);
    return status;
}

Status DctForward_32f(const float* pSrc, float* pDst, const DctForwardState_32f* pState, uint8_t* pBuffer) {
    return transform<true>(pSrc, pDst, pState, pBuffer);
}

Status DctInverse_32f(const float* pSrc, float* pDst, const DctInverseState_32f* pState, uint8_t* pBuffer) {
    return transform<false>(pSrc, pDst, pState, pBuffer);
}

}  // namespace kolac
