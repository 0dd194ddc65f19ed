// The states of the generic MDCT. Each starts with the same seven-word header; its pointers are native (the
// header still fits the 64 bytes before the table), and the table and the inner FFT follow in the same block
// when the state was built in caller memory.
#pragma once

#include <cstdint>

#include "frame/placement.h"
#include "kolac/transform.h"

namespace kolac {

struct ComplexFftState_32fc;
struct ComplexFftState_16sc;

// Tags that no other kind of state holds in its first word: small counts there, such as a code book's height,
// passed for these states.
inline constexpr int32_t MdctForwardStateId = stateTag('m');
inline constexpr int32_t MdctInverseStateId = stateTag('n');
inline constexpr int32_t MdctForward16sStateId = stateTag('o');

/// Lengths above this give sizes that an int cannot hold.
inline constexpr int MdctLongestLength = 1 << 28;

template <class Twiddle, class Fft>
struct MdctHeader {
    int32_t stateId;
    int32_t len;
    int32_t workBytes;  // what GetBufSize reports
    int32_t order;      // of the N/4-point FFT; 0 for 12 and 36
    int32_t allocatedFlag;
    // N/4 sines g sin(theta_k), then N/4 cosines, theta_k = 2 pi (k + 1/8) / N: every kernel reads runs of both.
    Twiddle* twiddles;
    Fft* fftState;  // null for 12 and 36
};

/// The distance from a state built in caller memory to its table.
inline constexpr int MdctTableOffset = 64;

}  // namespace kolac

struct MdctForwardState_32f : kolac::MdctHeader<float, kolac::ComplexFftState_32fc> {};
struct MdctInverseState_32f : kolac::MdctHeader<float, kolac::ComplexFftState_32fc> {};
struct MdctForwardState_16s : kolac::MdctHeader<int16_t, kolac::ComplexFftState_16sc> {};

static_assert(sizeof(MdctForwardState_32f) <= kolac::MdctTableOffset);
