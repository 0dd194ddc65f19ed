// Decoding single values, blocks and tuples by the table walk.
#include "kolac/vlc.h"
#include "vlc/decode_table.h"

namespace kolac::vlc {
namespace {

template <class Format>
Status decodeValues(WordReader& callersReader, const DecodeTable& state, int16_t* dst, int len) {
    const Walk<Format> walk(state);
    WordReader reader = callersReader;  // a copy of its own stays in registers
    if (state.maxLen <= WordReader::RefillBits / 2) {
        // The bits left after a code still hold the next one, so the look-up need not wait for the refill, which
        // then runs beside it. Before the tail of a complete table's block the stream reaches 64 bits past the
        // cache, and whole bytes top it up once every two codes.
        int i = 0;
        if (state.complete != 0) {
            for (; len - i >= state.tailCodes; i += 2) {
                const auto first = walk(reader.bits());
                if (first.used < 0) return StatusVlcBadInput;
                reader.skip(first.used, first.shift);
                const auto second = walk(reader.bits());
                reader.refillBytes();
                if (second.used < 0) return StatusVlcBadInput;
                reader.skip(second.used, second.shift);
                dst[i] = static_cast<int16_t>(walk.signedValue(first.entry));
                dst[i + 1] = static_cast<int16_t>(walk.signedValue(second.entry));
            }
            reader.realign();
        }
        for (; i < len; ++i) {
            const auto leaf = walk(reader.bits());
            reader.refill();
            if (leaf.used < 0) return StatusVlcBadInput;
            reader.skip(leaf.used, leaf.shift);
            dst[i] = static_cast<int16_t>(walk.signedValue(leaf.entry));
        }
    } else {
        for (int i = 0; i < len; ++i) {
            typename Format::Entry entry;
            if (!takeCode(reader, walk, entry)) return StatusVlcBadInput;
            dst[i] = static_cast<int16_t>(walk.signedValue(entry));
        }
    }
    callersReader = reader;
    return StatusOk;
}

// Each tuple's magnitudes, element 0 in the highest bits, then one sign bit for each that is not 0.
template <class Format>
Status decodeTuples(WordReader& reader, const DecodeTable& state, int16_t* dst, int nTuples) {
    const Walk<Format> walk(state);
    const TupleLayout layout(state);
    const int n = state.nElements;
    for (int t = 0; t < nTuples; ++t, dst += n) {
        typename Format::Entry entry;
        if (!takeCode(reader, walk, entry)) return StatusVlcBadInput;
        for (int k = 0; k < n; ++k) {
            const int magnitude = layout.magnitude(entry, k);
            dst[k] = static_cast<int16_t>(magnitude != 0 && reader.read(1) != 0 ? -magnitude : magnitude);
        }
        reader.refill();
    }
    return StatusOk;
}

Status decodeBlock(uint8_t** ppBitStream, int* pOffset, int16_t* pDst, int len, const void* pState) {
    Status status;
    const DecodeTable* const state =
        checkedDecoderState(ppBitStream, pOffset, pDst, pState, StatusVlcBadInput, StatusVlcBadInput, status);
    if (state == nullptr) return status;
    if (len < 1) return StatusOk;
    return runDecoder(ppBitStream, pOffset, *state, [&]<class Format>(Format, WordReader& reader) {
        return decodeValues<Format>(reader, *state, pDst, len);
    });
}

// All tuples that fit len, or just one.
Status decodeTupleBlock(uint8_t** ppBitStream, int* pOffset, int16_t* pDst, int len, bool one, const void* pState) {
    Status status;
    const DecodeTable* const state =
        checkedDecoderState(ppBitStream, pOffset, pDst, pState, StatusVlcBadInput, StatusVlcBadInput, status);
    if (state == nullptr) return status;
    if (state->nElements < 1) return StatusVlcBadInput;  // a plain state
    const int nTuples = one ? 1 : len / state->nElements;
    if (nTuples < 1) return StatusOk;
    return runDecoder(ppBitStream, pOffset, *state, [&]<class Format>(Format, WordReader& reader) {
        return decodeTuples<Format>(reader, *state, pDst, nTuples);
    });
}

}  // namespace
}  // namespace kolac::vlc

using namespace kolac;
using namespace kolac::vlc;

Status kolsVLCDecodeOne_1u16s(uint8_t** ppBitStream, int* pOffset, int16_t* pDst, const VlcDecodeState* pState) {
    return decodeBlock(ppBitStream, pOffset, pDst, 1, pState);
}

Status kolsVLCDecodeBlock_1u16s(uint8_t** ppBitStream, int* pOffset, int16_t* pDst, int len,
                                const VlcDecodeState* pState) {
    return decodeBlock(ppBitStream, pOffset, pDst, len, pState);
}

Status kolsVLCDecodeUTupleOne_1u16s(uint8_t** ppBitStream, int* pOffset, int16_t* pDst,
                                    const VlcDecodeUTupleState* pState) {
    return decodeTupleBlock(ppBitStream, pOffset, pDst, 0, true, pState);
}

Status kolsVLCDecodeUTupleBlock_1u16s(uint8_t** ppBitStream, int* pOffset, int16_t* pDst, int len,
                                      const VlcDecodeUTupleState* pState) {
    return decodeTupleBlock(ppBitStream, pOffset, pDst, len, false, pState);
}
