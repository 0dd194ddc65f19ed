// The vector quantizer's code book, the pre-selection of candidates and the reconstruction.
#include <algorithm>
#include <climits>

#include "frame/checks.h"
#include "frame/memory.h"
#include "vector/complex.h"
#include "vector/copy.h"
#include "vlc/vq_code_book.h"

namespace kolac::vlc {

// Fills the book's own distance and sign arrays, one entry for each row, from the first n elements
// of x and w. The arrays belong to the code book, so the next call on the same book overwrites
// them, and collectCandidates must run before that.
void measureCodeVectors(const CodeBook& book, const float* x, const float* w, int n, bool polarity, bool negatedOnTie,
                        float scale) {
    float* const distance = book.distance();
    int32_t* const sign = book.sign();
    for (int j = 0; j < book.height(); ++j) {
        VQWeightedDistance_32f(book.row(j), distance + j, sign + j, x, w, n, polarity, negatedOnTie, scale);
    }
}

// Picks count rows from the distances that measureCodeVectors left in the book. It writes count
// indices and signs, but never more than height distances, so the distance list may be shorter
// than count when the book is small.
void collectCandidates(const CodeBook& book, int count, CandidateList list) {
    const int height = book.height();
    const float* const distance = book.distance();
    const int32_t* const sign = book.sign();
    // With no more rows than candidates, all rows are taken in row order, unsorted, and the last
    // one is repeated: 3 rows for 5 candidates give the indices 0, 1, 2, 2, 2.
    if (height <= count) {
        for (int k = 0; k < count; ++k) {
            const int j = std::min(k, height - 1);
            if (k < height) list.distance[k] = distance[j];
            list.index[k] = j;
            list.sign[k] = sign[j];
        }
        return;
    }
    // Entries that no row replaces keep NoDistance and index 0, and so get the sign of row 0.
    std::fill_n(list.distance, count, NoDistance);
    std::fill_n(list.index, count, 0);
    int size = 1;  // the first entry starts as the bound that a distance must be below
    for (int j = 0; j < height; ++j) {
        const float d = distance[j];
        // Written as a negated less-than so that a NaN distance is skipped too. A distance equal
        // to the last kept one does not enter a full list.
        if (!(d < list.distance[size - 1])) continue;
        // The list stays in ascending order, and lower_bound puts a new distance ahead of equal
        // ones. For 2 candidates the distances 5, 3, 4 leave first 5, then 3, 5, then 3, 4, with
        // the indices 1 and 2.
        const int place = static_cast<int>(std::lower_bound(list.distance, list.distance + size, d) - list.distance);
        // Until the list is full it grows by one, which keeps the NoDistance bound at its end;
        // once full, the shift below drops the last entry.
        if (size < count) ++size;
        for (int k = size - 1; k > place; --k) {
            list.distance[k] = list.distance[k - 1];
            list.index[k] = list.index[k - 1];
        }
        list.distance[place] = d;
        list.index[place] = j;
    }
    // Signs are looked up at the end by row index, so the shifts above need not move them.
    for (int k = 0; k < count; ++k) list.sign[k] = sign[list.index[k]];
}

// Each division may have 0 to step elements, as a row holds no more. With nDiv below 1 the array
// is not read, since its end would lie before its start.
bool lengthsFit(const int* pLength, int nDiv, int step) {
    return nDiv < 1 || std::all_of(pLength, pLength + nDiv, [step](int n) { return inRange(n, 0, step); });
}

}  // namespace kolac::vlc

using namespace kolac;
using namespace kolac::vlc;

Status kolsVQCodeBookGetSize_32f(int step, int height, int* pSize) {
    if (anyNull(pSize)) return StatusNullPointer;
    // The dimensions are tested before sizeFor is called, and the INT_MAX bound makes the cast
    // below exact.
    if (step < 1 || height < 1 || CodeBook::sizeFor(step, height) > INT_MAX) return StatusBadSize;
    *pSize = static_cast<int>(CodeBook::sizeFor(step, height));
    return StatusOk;
}

// Copies the vectors, which lie step floats apart in pCodeVectors, into the rows of the book. pMem
// needs the size from kolsVQCodeBookGetSize_32f.
Status kolsVQCodeBookInit_32f(const float* pCodeVectors, VqCodeBookState_32f** ppCodeBook, int step, int height,
                              uint8_t* pMem) {
    if (anyNull(pCodeVectors, ppCodeBook, pMem)) return StatusNullPointer;
    if (step < 1 || height < 1 || CodeBook::sizeFor(step, height) > INT_MAX) return StatusBadSize;
    const VqHeader header{.height = height, .step = step, .valid = 1, .allocatedFlag = 0};
    // The header must be in place before the CodeBook is made, which gets nothing but the state to
    // learn its dimensions from.
    std::memcpy(pMem, &header, sizeof header);
    auto* const state = reinterpret_cast<VqCodeBookState_32f*>(pMem);
    const CodeBook book(state);
    Status status = StatusOk;
    for (int r = 0; r < height; ++r) status = CopyBlock_32f(pCodeVectors + int64_t{r} * step, book.row(r), step);
    *ppCodeBook = state;
    return status;
}

// Null pointers are left to kolsVQCodeBookInit_32f, so a bad size is reported ahead of them. The
// block is handed to the caller only at the end.
Status kolsVQCodeBookInitAlloc_32f(const float* pCodeVectors, VqCodeBookState_32f** ppCodeBook, int step, int height) {
    if (step < 1 || height < 1 || CodeBook::sizeFor(step, height) > INT_MAX) return StatusBadSize;
    OwnedBlock block(AllocBlock_8u(static_cast<int>(CodeBook::sizeFor(step, height))));
    if (!block) return StatusNoMemory;
    if (const Status status = kolsVQCodeBookInit_32f(pCodeVectors, ppCodeBook, step, height, block.get());
        status != StatusOk) {
        return status;
    }
    constexpr int32_t Allocated = 1;
    // Init has written 0 here, as for caller-owned memory, so the flag can be set only after it.
    std::memcpy(block.get() + offsetof(VqHeader, allocatedFlag), &Allocated, sizeof Allocated);
    *ppCodeBook = block.release<VqCodeBookState_32f>();
    return StatusOk;
}

Status kolsVQCodeBookFree_32f(VqCodeBookState_32f* pCodeBook) {
    if (anyNull(pCodeBook)) return StatusNullPointer;
    auto* const memory = reinterpret_cast<uint8_t*>(pCodeBook);
    VqHeader header;
    std::memcpy(&header, memory, sizeof header);
    // The mark is cleared in memory before any release, while the flag is then read from the local
    // copy.
    header.valid = 0;
    std::memcpy(memory, &header, sizeof header);
    if (header.allocatedFlag != 0) FreeBlock(memory);
    return StatusOk;
}

// Splits pSrc and pWeights into nDiv consecutive pieces and picks nCand rows for each. All lengths
// are checked before the first output is written.
Status kolsVQPreliminarySelect_32f(const float* pSrc, const float* pWeights, int nDiv, const int* pLength,
                                   int* pCandIndex, int* pCandSign, int nCand, const int* pPolarity,
                                   const VqCodeBookState_32f* pCodeBook) {
    if (anyNull(pSrc, pWeights, pLength, pCandIndex, pCandSign, pCodeBook, pPolarity)) return StatusNullPointer;
    if (nDiv < 1) return StatusOk;
    const CodeBook book(pCodeBook);
    if (nCand < 1 || !lengthsFit(pLength, nDiv, book.step())) return StatusBadSize;
    // Only the distance array of this list is used, as working space for each division in turn;
    // the indices and signs go straight to the caller's arrays.
    const CandidateList scratch = book.list(0);
    for (int d = 0; d < nDiv; ++d) {
        // Only a polarity of exactly 1 counts as true.
        measureCodeVectors(book, pSrc, pWeights, pLength[d], pPolarity[d] == 1, true, 1.0f);
        // Division d owns the entries from d * nCand on: with 4 candidates, division 2 writes
        // 8..11.
        const int64_t at = int64_t{d} * nCand;
        collectCandidates(book, nCand, {scratch.distance, pCandIndex + at, pCandSign + at});
        pSrc += pLength[d];
        pWeights += pLength[d];
    }
    return StatusOk;
}

// Averages the stages: each output element is the sum over all stages of sign factor times code
// element, divided by nStage. Factors 1 and -1 on the elements 3 and 1 give (3 - 1) / 2 = 1.
Status kolsVQReconstruction_32f(const int* const* pIndex, const int* const* pSignFactor, const int* pLength, int nDiv,
                                int nStage, float* pDst, const VqCodeBookState_32f* const* pCodeBook) {
    if (anyNull(pIndex, pSignFactor, pLength, pDst, pCodeBook)) return StatusNullPointer;
    if (nStage < 1) return StatusBadSize;
    if (anyNullIn(pIndex, nStage) || anyNullIn(pSignFactor, nStage) || anyNullIn(pCodeBook, nStage)) {
        return StatusNullPointer;
    }
    // Every stage is checked before anything is written, so a bad length or index leaves pDst as
    // it was.
    for (int s = 0; s < nStage; ++s) {
        const CodeBook book(pCodeBook[s]);
        if (!lengthsFit(pLength, nDiv, book.step())) return StatusBadSize;
        const int* const index = pIndex[s];
        // The max keeps a negative nDiv from forming a range that ends before it starts.
        if (!std::all_of(index, index + std::max(nDiv, 0), [&](int j) { return inRange(j, 0, book.height() - 1); })) {
            return StatusBadSize;
        }
    }
    int64_t total = 0;
    for (int s = 0; s < nStage; ++s) {
        const CodeBook book(pCodeBook[s]);
        float* dst = pDst;
        for (int d = 0; d < nDiv; ++d) {
            const float* const c = book.row(pIndex[s][d]);
            const auto factor = static_cast<float>(pSignFactor[s][d]);
            // The first stage stores and the later ones add, so pDst needs no clearing beforehand.
            if (s == 0) {
                forLanes<float8>(pLength[d], [=]<class V>(V, int k) { store(dst + k, factor * load<V>(c + k)); });
            } else {
                forLanes<float8>(
                    pLength[d], [=]<class V>(V, int k) { store(dst + k, load<V>(dst + k) + factor * load<V>(c + k)); });
            }
            dst += pLength[d];
        }
        // The stages share pLength, so each arrives at the same total.
        total = dst - pDst;
    }
    const auto scale = static_cast<float>(1.0 / static_cast<float>(nStage));
    // The total of many divisions can exceed an int, which is what the scaling call takes as its
    // count, hence the pieces of at most INT_MAX.
    for (int64_t done = 0; done < total; done += INT_MAX) {
        MultiplyByScalar_32f_I(scale, pDst + done, static_cast<int>(std::min<int64_t>(total - done, INT_MAX)));
    }
    return StatusOk;
}
