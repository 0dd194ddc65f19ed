// What the escape functions of both conventions share: their checks, in order, and the walk over the pairs of
// a block. A convention gives only how one pair is read, written or counted.
#pragma once

#include <cstdint>

#include "frame/checks.h"
#include "kolac/vlc.h"
#include "vlc/decode_table.h"
#include "vlc/encode_table.h"

namespace kolac::vlc {

/// A value of `magnitude`, negative if the sign bit that follows a magnitude other than 0 is 1.
KOLAC_INLINE int readSigned(WordReader& reader, int magnitude) {
    return magnitude != 0 && reader.read(1) != 0 ? -magnitude : magnitude;
}

/// The decoders: null pointers, the bit offset, the tag, a tuple state's two elements at least, then the
/// convention's own status (StatusOk if it has none). Then decode(format, reader, state, nPairs) reads the
/// pairs that len holds, and the position moves only if it succeeds.
template <class Decode>
Status decodePairs(uint8_t** ppBitStream, int* pOffset, int16_t* pDst, int len, const void* pState, bool tuples,
                   Status convention, Decode decode) {
    Status status;
    const DecodeTable* const state =
        checkedDecoderState(ppBitStream, pOffset, pDst, pState, StatusVlcBadBitOffset, StatusWrongState, status);
    if (state == nullptr) return status;
    if (tuples && state->nElements < 2) return StatusWrongState;
    if (convention != StatusOk) return convention;
    if (len < 2) return StatusOk;
    return runDecoder(ppBitStream, pOffset, *state,
                      [&](auto format, WordReader& reader) { return decode(format, reader, *state, len / 2); });
}

/// The encoders: null pointers, the bit offset, the tag, the convention's own status. Then writePair(writer,
/// state, x, y) for each pair, false for one that cannot be coded.
template <class WritePair>
Status encodePairs(const int16_t* pSrc, int len, uint8_t** ppBitStream, int* pOffset, const VlcEncodeState* pState,
                   Status convention, WritePair writePair) {
    if (anyNull(pSrc, ppBitStream, pOffset, pState)) return StatusNullPointer;
    if (static_cast<unsigned>(*pOffset) > 7) return StatusVlcBadBitOffset;
    Status status;
    const EncodeTable* const state = checkedEncoderState(pState, StatusWrongState, status);
    if (state == nullptr) return status;
    if (convention != StatusOk) return convention;
    if (len < 2) return StatusOk;
    WordWriter writer(*ppBitStream, *pOffset);
    for (int p = 0; p + 1 < len; p += 2) {
        if (!writePair(writer, *state, pSrc[p], pSrc[p + 1])) return StatusVlcBadInput;
    }
    writer.finish({ppBitStream, pOffset});
    return StatusOk;
}

/// The counters: null pointers, the tag, the convention's own status. pairBits(state, x, y) gives the bits of a
/// pair, or -1 for one that cannot be coded.
template <class PairBits>
Status countPairs(const int16_t* pSrc, int len, int32_t* pCountBits, const VlcEncodeState* pState, Status convention,
                  PairBits pairBits) {
    if (anyNull(pSrc, pCountBits, pState)) return StatusNullPointer;
    Status status;
    const EncodeTable* const state = checkedEncoderState(pState, StatusWrongState, status);
    if (state == nullptr) return status;
    if (convention != StatusOk) return convention;
    int64_t bits = 0;
    for (int p = 0; p + 1 < len; p += 2) {
        const int pair = pairBits(*state, pSrc[p], pSrc[p + 1]);
        if (pair < 0) return StatusVlcBadInput;
        bits += pair;
    }
    if (!storeBitCount(bits, pCountBits)) return StatusVlcBadInput;
    return StatusOk;
}

}  // namespace kolac::vlc
