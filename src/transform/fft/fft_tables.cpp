/*
 * Fills the lookup tables that the float FFT states read and does the argument checks and header
 * setup around them. During initialisation setUpHeader has to come first, because it zeroes the
 * header and would wipe table pointers already stored there. sineTableFor then picks or builds the
 * quarter-wave table from which BuildRadix4Twiddles_32f copies its factors. The builders return
 * the aligned address where the next table can start, so a caller lays out a state by chaining
 * them.
 */
#include "transform/fft/fft_tables.h"

#include <cmath>

#include "frame/checks.h"
#include "frame/placement.h"
#include "vector/fill.h"

namespace kolac::fft {

float* BuildSineTable_32f(int order, float* pDst) {
    const int n = 1 << order;
    const double step = 6.283185307179586 / n;
    for (int k = 0; k <= n / 8; ++k) pDst[k] = static_cast<float>(std::sin(k * step));
    for (int k = n / 8 + 1; k <= n / 4; ++k) pDst[k] = static_cast<float>(std::cos((n / 4 - k) * step));
    return alignUp(pDst + n / 4 + 1, 64);
}

int32_t* BuildBitReversalTable_32s(int order, int32_t* pDst) {
    if (order < 2) return pDst;
    const int m = 1 << (order - 2);
    pDst[0] = 0;
    for (int i = 1, j = 0; i < m; ++i) {
        int h = m / 2;
        // Adds one to j from its top bit downwards, clearing set bits until it meets a clear one.
        // For order 5, m is 8 and j runs 0, 4, 2, 6, which stores 0, 8, 4, 12. Since j = rev(i -
        // 1) is not yet all ones, h stops before it reaches 0.
        for (; h <= j; h /= 2) j -= h;
        j += h;
        pDst[i] = 2 * j;
    }
    pDst[m] = 0;
    return alignUp(pDst + m + 1, 64);
}

float* BuildRadix4Twiddles_32f(int order, const float* pSine, int sineOrder, float* pDst) {
    if (order <= 3) return pDst;
    float* next = pDst;
    for (int s = order % 2 == 0 ? 4 : 5; s <= order; s += 2) {
        const int q = 1 << (s - 2);
        // One step of 2 pi / 2^s is d entries of the sine table, so sineOrder must be at least s.
        const int d = 1 << (sineOrder - s);
        const int group = q == 4 ? 4 : 8;
        const auto t = [&](int k) { return pSine[k * d]; };
        for (int k0 = 0; k0 < q; k0 += group) {
            float* rows = next;
            for (int i = 0; i < group; ++i) {
                const int k = k0 + i;
                float* column = rows + i;
                // A negation is 0 - T, so that a zero entry gives +0.
                column[0] = t(q - k);
                column[group] = 0.0f - t(k);
                if (2 * k <= q) {
                    column[2 * group] = t(q - 2 * k);
                    column[3 * group] = 0.0f - t(2 * k);
                } else {
                    column[2 * group] = 0.0f - t(2 * k - q);
                    column[3 * group] = 0.0f - t(2 * q - 2 * k);
                }
                // 3 theta can reach the third quadrant. With q = 4 and k = 3 the angle is 9/16 of
                // a turn, so the cosine is -t(3) and the negated sine is +t(1).
                if (3 * k <= q) {
                    column[4 * group] = t(q - 3 * k);
                    column[5 * group] = 0.0f - t(3 * k);
                } else if (3 * k > 2 * q) {
                    column[4 * group] = 0.0f - t(3 * q - 3 * k);
                    column[5 * group] = t(3 * k - 2 * q);
                } else {
                    column[4 * group] = 0.0f - t(3 * k - q);
                    column[5 * group] = 0.0f - t(2 * q - 3 * k);
                }
            }
            next += 6 * group;
        }
    }
    // Advances by the reserved size, not by `next`: order 6 fills 24 + 96 = 120 of its 128 floats.
    return alignUp(pDst + 2 * (1 << order), 64);
}

Status sineTableFor(int order, uint8_t* pMemInit, SineTable* table) {
    if (order <= ConstantSineOrder) {
        *table = {QuarterSineTable_32f.data(), ConstantSineOrder, nullptr};
        return StatusOk;
    }
    if (pMemInit == nullptr) return StatusNullPointer;
    float* entries = alignUp(reinterpret_cast<float*>(pMemInit), 64);
    *table = {entries, order, reinterpret_cast<uint8_t*>(BuildSineTable_32f(order, entries))};
    return StatusOk;
}

bool isFftFlag(int flag) {
    return flag == FftScaleForward || flag == FftScaleInverse || flag == FftScaleBoth || flag == FftScaleNone;
}

Status checkSizeQuery(int order, int flag, int maxOrder, const int* pSpecSize, const int* pInitSize,
                      const int* pWorkSize) {
    // The cast turns a negative order into a huge value, so one comparison rejects both ends.
    if (static_cast<unsigned>(order) > 30) return StatusBadFftOrder;
    if (anyNull(pSpecSize, pInitSize, pWorkSize)) return StatusNullPointer;
    if (!isFftFlag(flag)) return StatusBadFftFlag;
    if (order > maxOrder) return StatusBadFftOrder;
    return StatusOk;
}

Status setUpHeader(FftStateHeader* state, int order, int flag, int hint) {
    ZeroFill_8u(state, sizeof *state);
    state->hint = hint;
    state->order = order;
    const double n = std::ldexp(1.0, order);
    switch (flag) {
        case FftScaleForward: state->forwardScale = 1, state->scale = 1.0f / static_cast<float>(n); break;
        case FftScaleInverse: state->inverseScale = 1, state->scale = 1.0f / static_cast<float>(n); break;
        case FftScaleBoth:
            state->forwardScale = state->inverseScale = 1;
            state->scale = static_cast<float>(1 / std::sqrt(n));
            break;
        // The scale stays 0 here, so callers must test forwardScale or inverseScale before
        // multiplying by it.
        case FftScaleNone: break;
        default: return StatusBadFftFlag;
    }
    return StatusOk;
}

}  // namespace kolac::fft
