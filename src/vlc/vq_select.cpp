// The choice of one candidate from each of two code books: from given candidate lists, or from lists that the
// index selection builds itself.
#include <algorithm>

#include "frame/checks.h"
#include "vlc/vq_code_book.h"

namespace kolac::vlc {
namespace {

// Both selections use entries 0 and 1 of each per-book pointer array and no later ones.
constexpr int BookCount = 2;

// Sum w (x - (b + a) r)^2, with a and b the signed code vectors.
KOLAC_INLINE float combinationError(const float* a, float aSign, const float* b, float bSign, const float* x,
                                    const float* w, int n, float r) {
    float8 sum8{};
    int k = 0;
    // The first argument only picks the type: float8 loads eight elements from i, float loads one.
    // For n = 11 the vector loop covers elements 0..7, and the scalar loop adds 8, 9 and 10 to the
    // reduced sum.
    const auto term = [=]<class V>(V, int i) {
        const V error = load<V>(x + i) - (load<V>(b + i) * bSign + load<V>(a + i) * aSign) * r;
        // The weight multiplies one error before the other; grouping the product as
        // differenceEnergy does can change the last bit, and with it which of two close pairs
        // wins.
        return error * load<V>(w + i) * error;
    };
    for (; k + 8 <= n; k += 8) sum8 += term(float8{}, k);
    float sum = reduce(sum8, [](auto p, auto q) { return p + q; });
    for (; k < n; ++k) sum += term(0.0f, k);
    return sum;
}

// Sum w (a - b)^2, with a and b the signed code vectors.
KOLAC_INLINE float differenceEnergy(const float* a, float aSign, const float* b, float bSign, const float* w, int n) {
    float8 sum8{};
    int k = 0;
    const auto term = [=]<class V>(V, int i) {
        // The signs enter as factors, so unlike signs turn the difference into a sum: a = 1 and b
        // = 2 with b negated give 3.
        const V difference = load<V>(a + i) * aSign - load<V>(b + i) * bSign;
        return difference * difference * load<V>(w + i);
    };
    for (; k + 8 <= n; k += 8) sum8 += term(float8{}, k);
    float sum = reduce(sum8, [](auto p, auto q) { return p + q; });
    for (; k < n; ++k) sum += term(0.0f, k);
    return sum;
}

// Only the mark 1 negates; 0 and any other value count as plus.
KOLAC_INLINE float signFactor(int32_t sign) { return sign == 1 ? -1.0f : 1.0f; }

struct Choice {
    int first = 0;  // list places; a division without any error below the bound keeps the first candidates
    int second = 0;
};

// The first pair in list order of least error(i, j), strictly below the bound.
template <class Error>
Choice choosePair(int count0, int count1, Error error) {
    Choice choice;
    // The strict comparison below keeps the earliest of equal pairs, with j running faster than i,
    // and a NaN error is passed over because it compares false. When nothing beats the bound,
    // places 0 and 0 remain, so the callers refuse nCand below 1.
    float best = NoDistance;
    for (int i = 0; i < count0; ++i) {
        for (int j = 0; j < count1; ++j) {
            const float e = error(i, j);
            if (e < best) {
                best = e;
                choice = {i, j};
            }
        }
    }
    return choice;
}

// The count is 64 bits wide because divisions times candidates can exceed an int. A bad index has
// to be caught here, since row() turns it into an address without a check.
bool candidatesFit(const int* index, int64_t count, int height) {
    return std::all_of(index, index + count, [height](int j) { return inRange(j, 0, height - 1); });
}

}  // namespace
}  // namespace kolac::vlc

using namespace kolac;
using namespace kolac::vlc;

// For each division this tries all nCand x nCand pairs of the given candidates and copies out the
// index and sign of the best pair. The arguments are checked in full before the first output is
// written.
Status kolsVQMainSelect_32f(const float* pSrc, const float* pWeights, const int* pLength, int nDiv, int nCand,
                            const int* const* pCandIndex, const int* const* pCandSign, int* const* pIndex,
                            int* const* pSign, const VqCodeBookState_32f* const* pCodeBook, int nStage) {
    if (anyNull(pSrc, pWeights, pLength, pCandIndex, pCandSign, pIndex, pSign, pCodeBook)) return StatusNullPointer;
    // No divisions is a success, even when nCand or nStage is out of range, because this test
    // comes first.
    if (nDiv < 1) return StatusOk;
    if (nCand < 1 || nStage < 1) return StatusBadSize;
    // The CodeBook constructor copies the header out of the state, so the entries must be known to
    // be non-null before the books are built.
    if (anyNullIn(pCandIndex, BookCount) || anyNullIn(pCandSign, BookCount) || anyNullIn(pIndex, BookCount) ||
        anyNullIn(pSign, BookCount) || anyNullIn(pCodeBook, BookCount)) {
        return StatusNullPointer;
    }
    const CodeBook books[BookCount] = {CodeBook(pCodeBook[0]), CodeBook(pCodeBook[1])};
    for (int b = 0; b < BookCount; ++b) {
        if (!lengthsFit(pLength, nDiv, books[b].step()) ||
            !candidatesFit(pCandIndex[b], int64_t{nDiv} * nCand, books[b].height())) {
            return StatusBadSize;
        }
    }

    // The sum of the two code vectors is scaled by this: nStage = 2 compares their mean with the
    // source, nStage = 1 the plain sum.
    const float r = 1.0f / static_cast<float>(nStage);
    for (int d = 0; d < nDiv; ++d) {
        // The candidates of a division lie together: with nCand = 4, division 3 starts at 12.
        const int64_t at = int64_t{d} * nCand;
        const int* const index0 = pCandIndex[0] + at;
        const int* const index1 = pCandIndex[1] + at;
        const int* const sign0 = pCandSign[0] + at;
        const int* const sign1 = pCandSign[1] + at;
        const int n = pLength[d];
        const Choice choice = choosePair(nCand, nCand, [&](int i, int j) {
            return combinationError(books[0].row(index0[i]), signFactor(sign0[i]), books[1].row(index1[j]),
                                    signFactor(sign1[j]), pSrc, pWeights, n, r);
        });
        pIndex[0][d] = index0[choice.first];
        pIndex[1][d] = index1[choice.second];
        // The caller's own sign mark is passed on, not the factor that was derived from it.
        pSign[0][d] = sign0[choice.first];
        pSign[1][d] = sign1[choice.second];
        pSrc += n;
        pWeights += n;
    }
    return StatusOk;
}

// Both candidate lists are built in the scratch memory of the states, although these come in
// through const pointers, so one state must not serve two calls at the same time.
Status kolsVQIndexSelect_32f(const float* pSrc, const float* pWeights, int nDiv, const int* pLength, int nCand,
                             const int* const* pPolarity, int* const* pIndex, int* const* pSign,
                             const VqCodeBookState_32f* const* pCodeBook, int nCodeBook) {
    if (anyNull(pSrc, pWeights, pLength, pIndex, pSign, pCodeBook, pPolarity)) return StatusNullPointer;
    if (nDiv < 1) return StatusOk;
    if (nCand < 1 || nCodeBook < BookCount) return StatusBadSize;
    if (anyNullIn(pPolarity, BookCount) || anyNullIn(pIndex, BookCount) || anyNullIn(pSign, BookCount) ||
        anyNullIn(pCodeBook, BookCount)) {
        return StatusNullPointer;
    }
    const CodeBook books[BookCount] = {CodeBook(pCodeBook[0]), CodeBook(pCodeBook[1])};
    for (const CodeBook& book : books) {
        if (!lengthsFit(pLength, nDiv, book.step())) return StatusBadSize;
    }

    // Each book's list lies in its own place, so that one book can serve both.
    const CandidateList lists[BookCount] = {books[0].list(0), books[1].list(1)};
    // collectCandidates takes at most height candidates, and the limit also spares the pair search
    // the repeated places: nCand = 8 with 5 code vectors gives 5.
    const int counts[BookCount] = {std::min(nCand, books[0].height()), std::min(nCand, books[1].height())};
    for (int d = 0; d < nDiv; ++d) {
        const int n = pLength[d];
        for (int b = 0; b < BookCount; ++b) {
            // Distances with doubled weights, so that the pair error below needs one difference per element.
            measureCodeVectors(books[b], pSrc, pWeights, n, pPolarity[b][d] == 1, false, 2.0f);
            // The list must be taken before the next measurement: when one state serves both
            // places, that measurement overwrites the same distance and sign arrays.
            collectCandidates(books[b], counts[b], lists[b]);
        }
        const Choice choice = choosePair(counts[0], counts[1], [&](int i, int j) {
            const float energy =
                differenceEnergy(books[0].row(lists[0].index[i]), signFactor(lists[0].sign[i]),
                                 books[1].row(lists[1].index[j]), signFactor(lists[1].sign[j]), pWeights, n);
            // This is the weighted error of the mean (a + b) / 2, got from the doubled distances
            // without reading the source again. For one element with x = 3, a = 1, b = 2 and
            // weight 1, the distances are 8 and 2 and the energy is 1, so 0.25 * 9 = 2.25 = (3 -
            // 1.5)^2.
            return 0.25f * (lists[0].distance[i] + lists[1].distance[j] - energy);
        });
        for (int b = 0; b < BookCount; ++b) {
            const int place = b == 0 ? choice.first : choice.second;
            pIndex[b][d] = lists[b].index[place];
            pSign[b][d] = lists[b].sign[place];
        }
        // Source and weights are packed without gaps, so lengths 5 and 3 put the second division
        // at element 5.
        pSrc += n;
        pWeights += n;
    }
    return StatusOk;
}
