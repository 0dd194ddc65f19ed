// The tables of the float FFT states, all copies of one quarter-wave sine table T[k] = sin(2 pi k / 2^S),
// k = 0 .. 2^S / 4, or of its negations.
#pragma once

#include <array>
#include <cstdint>

#include "kolac/types.h"
#include "transform/fft/complex_fft.h"
#include "vector/table_math.h"

namespace kolac::fft {

/// S = 10: each sin(2 pi k / 1024) rounded once to float. It serves the orders up to 10.
inline constexpr int ConstantSineOrder = 10;
inline constexpr auto QuarterSineTable_32f = makeTable<float, 257>([](int k) {
    return static_cast<float>(math::detail::sine(2 * std::numbers::pi_v<math::detail::Wide> * k / 1024, 0));
});
static_assert(QuarterSineTable_32f[0] == 0.0f && QuarterSineTable_32f[256] == 1.0f);
static_assert(QuarterSineTable_32f[128] == 0.70710677f && QuarterSineTable_32f[64] == 0.38268343f);

/// S = order, for the orders from 11, with the runtime's sine and cosine: sin(k step) up to the octant, then
/// cos((N/4 - k) step). Returns the 64-byte boundary after the N/4 + 1 entries.
float* BuildSineTable_32f(int order, float* pDst);

/// Entry i < N/4 is 2 rev(i) over order - 2 bits, then a 0. Returns the 64-byte boundary after it; for orders
/// below 2 writes nothing and returns pDst.
int32_t* BuildBitReversalTable_32s(int order, int32_t* pDst);

/// The radix-4 twiddles of strides 4 (even orders) or 8 (odd orders), times 4 up to N/4, from the sine table of
/// order sineOrder >= order, into 8N bytes. Returns pDst + 8N bytes rounded up to 64; orders up to 3 write nothing.
float* BuildRadix4Twiddles_32f(int order, const float* pSine, int sineOrder, float* pDst);

/// The sine table for a state of this order, and its order: the constant one or one built in the init buffer.
struct SineTable {
    const float* entries;
    int order;
    uint8_t* initRest;  // the init buffer after a built table
};

/// The constant table up to order 10; from 11 one built in pMemInit (StatusNullPointer without it).
Status sineTableFor(int order, uint8_t* pMemInit, SineTable* table);

bool isFftFlag(int flag);

/// The checks of a GetSize: the order against 0 .. 30, the pointers, the flag, then the order against maxOrder.
Status checkSizeQuery(int order, int flag, int maxOrder, const int* pSpecSize, const int* pInitSize,
                      const int* pWorkSize);

/// Zeroes the header, stores order and hint and the scaling of `flag`: StatusBadFftFlag for another flag.
/// 1/N is a float division; 1/sqrt(N) comes from double precision, rounded once.
Status setUpHeader(FftStateHeader* state, int order, int flag, int hint);

}  // namespace kolac::fft
