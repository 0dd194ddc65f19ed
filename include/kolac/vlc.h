/*
 * kolAC: variable-length (Huffman) coding from the caller's code tables, and a weighted vector quantizer.
 * See types.h for the rules that all functions share.
 *
 * Bit streams. Readers fetch the stream in aligned 32-bit words and touch nothing before *ppBitStream; they may
 * read up to the end of the aligned word that follows the word holding the first bit they leave unconsumed, so
 * keep that much readable memory after the data. After an error found in mid-stream the position is not moved.
 *
 * Writers gather the bits in a register and store them, once 32 of them are pending, a byte at a time up to the
 * first 4-byte boundary and in aligned 32-bit words from there on. A writer that stops at a value it cannot code
 * thus leaves its last 31 bits or fewer unstored: of the codes before that value, memory holds only what went out
 * in whole bytes or words, the bytes after those keep their values, and the position is not moved.
 */
#ifndef KOLAC_VLC_H
#define KOLAC_VLC_H

#include "kolac/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/** The statuses of variable-length coding. The vector quantizer uses only the shared ones. */
enum {
    StatusVlcBadInput = -127,    /**< A wrong state, a bit offset outside 0..7, a bad length, or unusable data. */
    StatusVlcBadTable = -129,    /**< A code table that the decoder cannot be built from. */
    StatusVlcBadBitOffset = -193 /**< The escape functions: a bit offset outside 0..7. */
};

/** One code of a caller's table. */
typedef struct VlcCodeEntry {
    int32_t value;  /**< What the code stands for; the escape and tuple decoders give it layouts of their own. */
    int32_t code;   /**< Right-aligned in `length` bits, the bit (length - 1) sent first; higher bits are ignored. */
    int32_t length; /**< In bits: 1..32 for the decoders, 0..32 for the encoders. */
} VlcCodeEntry;

/*
 * States. Each lies at the caller's pointer rounded up to 64 bytes, and every call takes the pointer that was
 * given to Init (or the block that InitAlloc returned) and rounds it again. A built state is only read, so any
 * number of calls may share it.
 */
typedef struct VlcDecodeState VlcDecodeState;
typedef struct VlcDecodeUTupleState VlcDecodeUTupleState;
typedef struct VlcEncodeState VlcEncodeState;
typedef struct VqCodeBookState_32f VqCodeBookState_32f;

/* ---- Decoder tables
 *
 * A decoder walks a multi-stage look-up table: the first stage indexes pStageWidths[0] bits of the stream, each
 * further stage the next width, until the code is known. The widths are taken in order until they add up to the
 * longest code, the last one shortened to fit; later widths are not looked at. Wider stages take fewer steps and
 * more memory. A code that occurs twice decodes to the later record's value.
 */

/**
 * Reports the bytes that a decoder state for the table needs, alignment slack included.
 *
 * @param pCodeTable    nEntries codes.
 * @param pStageWidths  nStages widths in bits.
 * @return StatusNullPointer; StatusVlcBadTable for a code length outside 1..32, no entries, a width below 1 before
 *         the widths reach the longest code, widths that fall short of it (also nStages below 1), or a state
 *         above INT_MAX bytes; StatusOk.
 */
KOLAC_API Status kolsVLCDecodeGetSize_32s(const VlcCodeEntry* pCodeTable, int nEntries, const int32_t* pStageWidths,
                                          int nStages, int* pSize);

/**
 * Builds a decoder state in the caller's memory.
 *
 * @param pMem  At least the bytes that kolsVLCDecodeGetSize_32s reports.
 * @return StatusNullPointer; the StatusVlcBadTable cases of GetSize; StatusVlcBadTable when a code runs through
 *         a shorter code that is its prefix; StatusOk. A shorter code placed after a longer one that it is a
 *         prefix of is not detected: it takes the longer code's slots.
 */
KOLAC_API Status kolsVLCDecodeInit_32s(const VlcCodeEntry* pCodeTable, int nEntries, const int32_t* pStageWidths,
                                       int nStages, uint8_t* pMem);

/**
 * Allocates and builds a decoder state.
 *
 * @param ppState  Receives the block once it is allocated, even if building then fails.
 * @return StatusNullPointer; the StatusVlcBadTable cases of GetSize; StatusNoMemory (*ppState untouched); the
 *         StatusVlcBadTable cases of Init, after which the block is still the caller's to free with
 *         kolsVLCDecodeFree_32s; StatusOk.
 */
KOLAC_API Status kolsVLCDecodeInitAlloc_32s(const VlcCodeEntry* pCodeTable, int nEntries, const int32_t* pStageWidths,
                                            int nStages, VlcDecodeState** ppState);

/**
 * Marks the state as no longer built and, if InitAlloc allocated it, releases it. Null, or memory that holds no
 * built decoder state, is left alone.
 */
KOLAC_API void kolsVLCDecodeFree_32s(VlcDecodeState* pState);

/**
 * Decodes one code into a signed 16-bit value (the low 16 bits of the table's value).
 *
 * @return StatusNullPointer; StatusVlcBadInput for an offset outside 0..7, a state that is not a built decoder
 *         state, or bits that begin no code of the table; StatusOk.
 */
KOLAC_API Status kolsVLCDecodeOne_1u16s(uint8_t** ppBitStream, int* pOffset, int16_t* pDst,
                                        const VlcDecodeState* pState);

/**
 * Decodes len codes into pDst[0..len-1]. len below 1 decodes nothing and returns StatusOk.
 *
 * @return As kolsVLCDecodeOne_1u16s. After bits that begin no code, pDst holds the values decoded before them.
 */
KOLAC_API Status kolsVLCDecodeBlock_1u16s(uint8_t** ppBitStream, int* pOffset, int16_t* pDst, int len,
                                          const VlcDecodeState* pState);

/* ---- Tuples: each code stands for nElements unsigned magnitudes of elementBits bits, element 0 in the highest
 * bits of the record's value, and is followed by one sign bit (1 = negative) for each magnitude that is not 0. */

/**
 * @return StatusNullPointer; StatusBadArgument for nElements or elementBits below 1; the StatusVlcBadTable cases
 *         of kolsVLCDecodeGetSize_32s; StatusBadArgument when a magnitude field, the consumed-length field and
 *         the flag bit need more than 32 bits; StatusOk.
 */
KOLAC_API Status kolsVLCDecodeUTupleGetSize_32s(const VlcCodeEntry* pCodeTable, int nEntries,
                                                const int32_t* pStageWidths, int nStages, int nElements,
                                                int elementBits, int* pSize);

/** As kolsVLCDecodeInit_32s, with the checks of kolsVLCDecodeUTupleGetSize_32s before the builder's own. */
KOLAC_API Status kolsVLCDecodeUTupleInit_32s(const VlcCodeEntry* pCodeTable, int nEntries, const int32_t* pStageWidths,
                                             int nStages, int nElements, int elementBits, uint8_t* pMem);

/** As kolsVLCDecodeInitAlloc_32s, with the checks of kolsVLCDecodeUTupleGetSize_32s before the allocation. */
KOLAC_API Status kolsVLCDecodeUTupleInitAlloc_32s(const VlcCodeEntry* pCodeTable, int nEntries,
                                                  const int32_t* pStageWidths, int nStages, int nElements,
                                                  int elementBits, VlcDecodeUTupleState** ppState);

/** The same as kolsVLCDecodeFree_32s. */
KOLAC_API void kolsVLCDecodeUTupleFree_32s(VlcDecodeUTupleState* pState);

/**
 * Decodes one tuple and its sign bits into pDst[0..nElements-1].
 *
 * @return StatusNullPointer; StatusVlcBadInput for an offset outside 0..7, a state that is not a built decoder
 *         state, a plain (non-tuple) state, or bits that begin no code; StatusOk.
 */
KOLAC_API Status kolsVLCDecodeUTupleOne_1u16s(uint8_t** ppBitStream, int* pOffset, int16_t* pDst,
                                              const VlcDecodeUTupleState* pState);

/**
 * Decodes len / nElements tuples, rounded down, into consecutive groups; the last len % nElements values of pDst
 * are not written. Statuses as kolsVLCDecodeUTupleOne_1u16s.
 */
KOLAC_API Status kolsVLCDecodeUTupleBlock_1u16s(uint8_t** ppBitStream, int* pOffset, int16_t* pDst, int len,
                                                const VlcDecodeUTupleState* pState);

/* ---- Encoder tables: a direct table of code and length, indexed by value. Of several records with one value
 * the first counts. */

/**
 * @return StatusNullPointer; StatusVlcBadInput for nEntries below 1, a code length outside 0..32, or a state
 *         above INT_MAX bytes; StatusOk.
 */
KOLAC_API Status kolsVLCEncodeGetSize_32s(const VlcCodeEntry* pCodeTable, int nEntries, int* pSize);

/** @return As kolsVLCEncodeGetSize_32s. pMem holds at least the bytes that it reports. */
KOLAC_API Status kolsVLCEncodeInit_32s(const VlcCodeEntry* pCodeTable, int nEntries, uint8_t* pMem);

/** @return As kolsVLCEncodeGetSize_32s; StatusNoMemory (*ppState untouched). */
KOLAC_API Status kolsVLCEncodeInitAlloc_32s(const VlcCodeEntry* pCodeTable, int nEntries, VlcEncodeState** ppState);

/**
 * Marks the state as no longer built and, if InitAlloc allocated it, releases it. Null, or memory that holds no
 * built encoder state, is left alone.
 */
KOLAC_API void kolsVLCEncodeFree_32s(VlcEncodeState* pState);

/**
 * Writes the code of one value. The stream is written in aligned 32-bit words: the bits of the word before the
 * position keep their values, and after a code that ends inside the word it began in, the rest of that word is
 * set to ones, so the whole aligned word must be writable. A code that crosses into the next word keeps that
 * word's later bits.
 *
 * @return StatusNullPointer; StatusVlcBadInput for a state that is not a built encoder state, an offset outside
 *         0..7, or a value that the table lacks (nothing written); StatusOk.
 */
KOLAC_API Status kolsVLCEncodeOne_16s1u(int16_t value, uint8_t** ppBitStream, int* pOffset,
                                        const VlcEncodeState* pState);

/**
 * Writes the codes of pSrc[0..len-1] in order, as kolsVLCEncodeOne_16s1u does each.
 *
 * @return StatusNullPointer; StatusVlcBadInput for len below 1, an offset outside 0..7, a state that is not a
 *         built encoder state, or a value that the table lacks (the codes before it are stored only in part, see
 *         the writers above; the position is not moved); StatusOk.
 */
KOLAC_API Status kolsVLCEncodeBlock_16s1u(const int16_t* pSrc, int len, uint8_t** ppBitStream, int* pOffset,
                                          const VlcEncodeState* pState);

/**
 * *pCountBits = the sum of the code lengths of pSrc[0..len-1].
 *
 * @return StatusNullPointer; StatusVlcBadInput for len below 1, a state that is not a built encoder state, a
 *         value that the table lacks, or a sum above INT32_MAX (nothing written); StatusOk.
 */
KOLAC_API Status kolsVLCCountBits_16s32s(const int16_t* pSrc, int len, int32_t* pCountBits,
                                         const VlcEncodeState* pState);

/* ---- Pairs with escapes (ISO/IEC 13818-7 code book 11, and the big values of ISO/IEC 11172-3)
 *
 * len is rounded down to an even count; below 2 nothing is coded and the position stays. Writers store only the
 * bytes that hold written bits: the bits before the position and after the end keep their values.
 *
 * Signed-pair decoder tables have the value first * 256 + (second + 128), and each code is followed by the sign
 * bits (1 = negative) of its non-zero values, the first value's first. Tuple decoder tables are built with at
 * least two elements, the first two of which are the pair's magnitudes; the signs follow in the stream.
 *
 * AAC: a magnitude of 16 in the code stands for 16 or more. An escape follows the pair's code and sign bits: for
 * a magnitude m of 16..8191 with N = floor(log2 m), N - 4 ones, a zero and the N low bits of m. Encoder tables
 * have the value first * 64 + (second + 16), both clamped to -16..16, with the sign bits in the code.
 *
 * MP3: a magnitude of 15 in the code stands for 15 plus linbits escape bits; each value's sign follows its own
 * escape. Encoder tables have the value first * 32 + (second + 15), both clamped to -15..15, with the sign bits
 * in the code.
 */

/**
 * @param pState  A decoder state of signed pairs.
 * @return StatusNullPointer; StatusVlcBadBitOffset; StatusWrongState for a state that is not a built decoder
 *         state; StatusVlcBadInput for bits that begin no code, or an escape that begins with nine ones (pDst
 *         then holds the pairs before it); StatusOk.
 */
KOLAC_API Status kolsVLCDecodeEscBlock_AAC_1u16s(uint8_t** ppBitStream, int* pOffset, int16_t* pDst, int len,
                                                 const VlcDecodeState* pState);

/** As kolsVLCDecodeEscBlock_AAC_1u16s, for a tuple state; StatusWrongState also for fewer than 2 elements. */
KOLAC_API Status kolsVLCDecodeUTupleEscBlock_AAC_1u16s(uint8_t** ppBitStream, int* pOffset, int16_t* pDst, int len,
                                                       const VlcDecodeUTupleState* pState);

/**
 * @return StatusNullPointer; StatusVlcBadBitOffset; StatusWrongState for a state that is not a built encoder
 *         state; StatusVlcBadInput for a magnitude above 8191 or a clamped pair that the table lacks (the pairs
 *         before it are stored only in part, see the writers above; the position is not moved); StatusOk.
 */
KOLAC_API Status kolsVLCEncodeEscBlock_AAC_16s1u(const int16_t* pSrc, int len, uint8_t** ppBitStream, int* pOffset,
                                                 const VlcEncodeState* pState);

/**
 * *pCountBits = the bits that kolsVLCEncodeEscBlock_AAC_16s1u writes for the same values.
 *
 * @return StatusNullPointer; StatusWrongState; StatusVlcBadInput as the encoder, or for a sum above INT32_MAX
 *         (nothing written); StatusOk.
 */
KOLAC_API Status kolsVLCCountEscBits_AAC_16s32s(const int16_t* pSrc, int len, int32_t* pCountBits,
                                                const VlcEncodeState* pState);

/**
 * @param linbits  0..31 escape bits.
 * @return StatusNullPointer; StatusVlcBadBitOffset; StatusWrongState for a state that is not a built decoder
 *         state; StatusBadArgument for linbits; StatusVlcBadInput for bits that begin no code, or for an escaped
 *         pair whose code is shorter than its sign bits; StatusOk. Escaped values keep their low 16 bits.
 */
KOLAC_API Status kolsVLCDecodeEscBlock_MP3_1u16s(uint8_t** ppBitStream, int* pOffset, int linbits, int16_t* pDst,
                                                 int len, const VlcDecodeState* pState);

/** As kolsVLCDecodeEscBlock_MP3_1u16s, for a tuple state; StatusWrongState also for fewer than 2 elements. */
KOLAC_API Status kolsVLCDecodeUTupleEscBlock_MP3_1u16s(uint8_t** ppBitStream, int* pOffset, int linbits, int16_t* pDst,
                                                       int len, const VlcDecodeUTupleState* pState);

/**
 * @return StatusNullPointer; StatusVlcBadBitOffset; StatusWrongState for a state that is not a built encoder
 *         state; StatusBadArgument for linbits outside 0..31; StatusVlcBadInput for a clamped pair that the table
 *         lacks, an escaped pair whose code is shorter than its sign bits, or an escape that does not fit linbits
 *         bits (the pairs before it are stored only in part, see the writers above; the position is not moved);
 *         StatusOk.
 */
KOLAC_API Status kolsVLCEncodeEscBlock_MP3_16s1u(const int16_t* pSrc, int len, int linbits, uint8_t** ppBitStream,
                                                 int* pOffset, const VlcEncodeState* pState);

/**
 * *pCountBits = the code lengths of the clamped pairs plus linbits for each magnitude of 15 or more.
 *
 * @return StatusNullPointer; StatusWrongState; StatusBadArgument for linbits; StatusVlcBadInput for a clamped pair
 *         that the table lacks, an escaped pair whose code is shorter than its sign bits, or a sum above INT32_MAX
 *         (nothing written); StatusOk.
 */
KOLAC_API Status kolsVLCCountEscBits_MP3_16s32s(const int16_t* pSrc, int len, int linbits, int32_t* pCountBits,
                                                const VlcEncodeState* pState);

/* ---- Vector quantizer
 *
 * A source vector is cut into nDiv divisions of pLength[d] floats each, 0..step; each division is matched with the
 * first pLength[d] floats of the code vectors of one or two code books, and, where pPolarity allows (1), with
 * their negations. Distances are weighted by pWeights, one weight per source float. The order of the additions in
 * a sum is not fixed. A code book state lies at the caller's pointer as it is, at any alignment.
 */

/**
 * @param step    Floats per code vector, 1 or more.
 * @param height  Code vectors, 1 or more.
 * @return StatusNullPointer; StatusBadSize for either count, or a state above INT_MAX bytes; StatusOk.
 */
KOLAC_API Status kolsVQCodeBookGetSize_32f(int step, int height, int* pSize);

/**
 * Copies height code vectors of step floats (row r at pCodeVectors + r * step) into a state at pMem.
 *
 * @param ppCodeBook  Receives pMem.
 * @return StatusNullPointer; StatusBadSize as GetSize; StatusOk.
 */
KOLAC_API Status kolsVQCodeBookInit_32f(const float* pCodeVectors, VqCodeBookState_32f** ppCodeBook, int step,
                                        int height, uint8_t* pMem);

/** @return StatusBadSize as GetSize; StatusNoMemory; StatusNullPointer (nothing stays allocated); StatusOk. */
KOLAC_API Status kolsVQCodeBookInitAlloc_32f(const float* pCodeVectors, VqCodeBookState_32f** ppCodeBook, int step,
                                             int height);

/** Releases the state if InitAlloc allocated it. @return StatusNullPointer; StatusOk. */
KOLAC_API Status kolsVQCodeBookFree_32f(VqCodeBookState_32f* pCodeBook);

/**
 * Finds for each division the nCand code vectors of least weighted distance sum w (c - x)^2, best first: a later
 * vector of equal distance goes before an earlier one, except in the last place. With polarity 1 the distance of
 * the negated vector counts when it is not larger, and the candidate's sign is 1. With height at most nCand the
 * candidates are the code vectors in order, and places past the last code vector repeat it. Places that no
 * distance below 1e38 fills (NaN) hold code vector 0. Uses the code book's scratch memory: one call at a time.
 *
 * @param pCandIndex  Receives nCand indices per division, division d at d * nCand.
 * @param pCandSign   Receives the signs at the same places: 1 for the negated code vector, else 0.
 * @param pPolarity   nDiv flags.
 * @return StatusNullPointer; StatusOk for nDiv below 1, with nothing written; StatusBadSize for nCand below 1 or a
 *         division longer than step or negative; StatusOk.
 */
KOLAC_API Status kolsVQPreliminarySelect_32f(const float* pSrc, const float* pWeights, int nDiv, const int* pLength,
                                             int* pCandIndex, int* pCandSign, int nCand, const int* pPolarity,
                                             const VqCodeBookState_32f* pCodeBook);

/**
 * pDst = (sum over the stages s of pSignFactor[s][d] * code vector pIndex[s][d] of pCodeBook[s]) / nStage, one
 * division after the other.
 *
 * @return StatusNullPointer, also for a null member of the three lists; StatusBadSize for nStage below 1, a
 *         division longer than a book's step or negative, or an index outside its book; StatusOk.
 */
KOLAC_API Status kolsVQReconstruction_32f(const int* const* pIndex, const int* const* pSignFactor, const int* pLength,
                                          int nDiv, int nStage, float* pDst,
                                          const VqCodeBookState_32f* const* pCodeBook);

/**
 * Chooses for each division the pair of candidates, one from each of two books' lists (kolsVQPreliminarySelect_32f),
 * whose sum divided by nStage is closest to the source under the weights; on equal errors the first pair in list
 * order. A division without an error below 1e38 (NaN) takes the first candidates.
 *
 * @param pIndex, pSign  Receive, for book b and division d, pIndex[b][d] and pSign[b][d].
 * @return StatusNullPointer, also for a null member of the lists; StatusOk for nDiv below 1, with nothing written;
 *         StatusBadSize for nCand or nStage below 1, a division longer than step or negative, or a candidate
 *         outside its book; StatusOk.
 */
KOLAC_API Status kolsVQMainSelect_32f(const float* pSrc, const float* pWeights, const int* pLength, int nDiv, int nCand,
                                      const int* const* pCandIndex, const int* const* pCandSign, int* const* pIndex,
                                      int* const* pSign, const VqCodeBookState_32f* const* pCodeBook, int nStage);

/**
 * Pre-selects min(nCand, height) candidates in each of two books (a tie between a code vector and its negation
 * keeps the code vector), then chooses the pair whose average is closest to the source, as kolsVQMainSelect_32f
 * does with nStage 2. Uses the books' scratch memory; one book may be passed twice.
 *
 * @param pPolarity  Two lists of nDiv flags.
 * @param nCodeBook  2.
 * @return StatusNullPointer, also for a null member of the lists; StatusOk for nDiv below 1, with nothing written;
 *         StatusBadSize for nCand below 1, nCodeBook below 2, or a division longer than step or negative; StatusOk.
 */
KOLAC_API Status kolsVQIndexSelect_32f(const float* pSrc, const float* pWeights, int nDiv, const int* pLength,
                                       int nCand, const int* const* pPolarity, int* const* pIndex, int* const* pSign,
                                       const VqCodeBookState_32f* const* pCodeBook, int nCodeBook);

#ifdef __cplusplus
}
#endif

#endif
