/*
 * Checks the vector quantization functions by comparing them with a plain double-precision model
 * of the same arithmetic. Book builds a library state from float vectors and keeps its own copy of
 * them, from which error computes the weighted squared distance of one source division to one code
 * vector or to the average of two. The selection tests take the indices and signs that the library
 * returns, feed them back through that model and compare with a sorted list or an exhaustive
 * search. Small hand-made books pin the tie rules, where exact values matter more than tolerances.
 * Sources of several divisions are stored end to end, and divisions turns their lengths into
 * offsets.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "kolac/vlc.h"
#include "support/buffers.h"
#include "support/companion.h"
#include "support/signals.h"

namespace kolac::test {
namespace {

// A code book in the caller's memory, at an address off every boundary.
class Book {
public:
    // The number of floats should be a multiple of step, since the division drops a remainder: six
    // floats with step 2 give a height of 3. The copy in vectors_ serves the reference arithmetic,
    // so expected values don't depend on how the library stores the vectors.
    Book(const std::vector<float>& vectors, int step)
        : step_(step), height_(static_cast<int>(vectors.size()) / step), memory_(size(step, height_), 3) {
        EXPECT_EQ(kolsVQCodeBookInit_32f(vectors.data(), &state_, step, height_, memory_.data()), StatusOk);
        // The state begins at the first byte of the caller's memory. It therefore needs no release
        // of its own, and the pointer from state() is good only as long as this Book lives.
        EXPECT_EQ(static_cast<void*>(state_), memory_.data());
        vectors_ = vectors;
    }
    // Static because the constructor calls it while memory_ is still being initialized.
    static size_t size(int step, int height) {
        int bytes = 0;
        EXPECT_EQ(kolsVQCodeBookGetSize_32f(step, height, &bytes), StatusOk);
        return static_cast<size_t>(bytes);
    }

    const VqCodeBookState_32f* state() const { return state_; }
    int height() const { return height_; }
    /// Element k of code vector j, with its sign.
    double at(int j, int sign, int k) const {
        // Sign 1 means the negated vector, as in the sign outputs of the selections. The
        // reconstruction uses factors of 1 and -1 instead, so its test passes sign 0 here and
        // multiplies by the factor.
        return (sign == 1 ? -1.0 : 1.0) * vectors_[static_cast<size_t>(j * step_ + k)];
    }

private:
    // The order of declaration matters: members are initialized in this order, and the size of
    // memory_ is computed from height_.
    int step_, height_;
    ExactBuffer<> memory_;
    VqCodeBookState_32f* state_ = nullptr;
    std::vector<float> vectors_;
};

// A slice of the source and of the weights. Code vectors are read from their element 0 whatever
// the start is.
struct Division {
    int start, length;
};

// The starts are running sums: lengths 8, 3, 0, 7 give starts 0, 8, 11, 11. An empty division thus
// shares its start with the next one.
std::vector<Division> divisions(const std::vector<int>& lengths) {
    std::vector<Division> result;
    int start = 0;
    for (const int n : lengths) {
        result.push_back({start, n});
        start += n;
    }
    return result;
}

// Sum w (x - (a + b) / nStage)^2 in double precision; a book of null stands for no second vector.
double error(const std::vector<float>& x, const std::vector<float>& w, Division d, const Book& first, int i, int si,
             const Book* second, int j, int sj, int nStage) {
    double sum = 0;
    // Only the first d.length elements of a code vector count, so a division may be shorter than
    // the step but not longer.
    for (int k = 0; k < d.length; ++k) {
        const double combined = first.at(i, si, k) + (second != nullptr ? second->at(j, sj, k) : 0.0);
        const double e = x[static_cast<size_t>(d.start + k)] - combined / nStage;
        sum += w[static_cast<size_t>(d.start + k)] * e * e;
    }
    return sum;
}

// The weights must stay above zero: a negative one would make a larger difference lower the error,
// and the nearest vector would no longer be the best. The shift by 1 is there to lift the noise
// clear of zero.
std::vector<float> positiveWeights(size_t n, uint32_t seed) {
    std::vector<float> w = noise(n, 0.5, seed);
    for (float& v : w) v += 1.0f;
    return w;
}

TEST(VqCodeBook, SizesAndRefuses) {
    int size = 0;
    EXPECT_EQ(kolsVQCodeBookGetSize_32f(1, 1, &size), StatusOk);
    // Pins the exact size for one vector of one element; the refused calls below get memory of
    // just this size.
    EXPECT_EQ(size, 2096);
    // The size of the last two is 144 and 1744 modulo 2^64.
    const std::pair<int, int> tooLarge[] = {
        {0, 1}, {1, 0}, {1 << 20, 1 << 10}, {INT_MAX, INT_MAX}, {INT_MAX, 536870907}, {INT_MAX - 20, 1 << 30}};
    // 2^20 x 2^10 elements are 2^30 floats, or 2^32 bytes, more than the int that returns the size
    // can hold. The wrapped sizes of the last two would look harmless to a check made only after
    // the multiplication.
    for (const auto& [step, height] : tooLarge) {
        EXPECT_EQ(kolsVQCodeBookGetSize_32f(step, height, &size), StatusBadSize) << step << " x " << height;
        // One float and the memory of a 1 x 1 book are far too little for the oversized cases, so
        // the sizes have to be refused before anything is read or built.
        const float vector = 1;
        VqCodeBookState_32f* book = nullptr;
        const ExactBuffer<> memory(2096);
        EXPECT_EQ(kolsVQCodeBookInit_32f(&vector, &book, step, height, memory.data()), StatusBadSize);
        EXPECT_EQ(kolsVQCodeBookInitAlloc_32f(&vector, &book, step, height), StatusBadSize);
        EXPECT_EQ(book, nullptr);
    }
    EXPECT_EQ(kolsVQCodeBookGetSize_32f(1, 1, nullptr), StatusNullPointer);

    companion() = {};
    VqCodeBookState_32f* book = nullptr;
    EXPECT_EQ(kolsVQCodeBookInitAlloc_32f(nullptr, &book, 4, 4), StatusNullPointer);
    // One request and no live block: the memory is requested even though the source is null, and
    // it must be given back before the error returns.
    EXPECT_EQ(companion().requests, 1);
    EXPECT_EQ(companion().liveBlocks, 0);
    const std::vector<float> vectors = noise(16);
    // The callback frees the book when it was built, so that a successful run holds no memory
    // either, and otherwise passes on the status of the failed call.
    expectCleanAllocationFailures([&] {
        VqCodeBookState_32f* built = nullptr;
        const Status status = kolsVQCodeBookInitAlloc_32f(vectors.data(), &built, 4, 4);
        return status == StatusOk ? kolsVQCodeBookFree_32f(built) : status;
    });
    EXPECT_EQ(kolsVQCodeBookFree_32f(nullptr), StatusNullPointer);
}

// One-dimensional books make distances that a test can see: the distance of c to x is (c - x)^2.
std::vector<int> preselect(const std::vector<float>& vectors, float source, int nCand, int polarity,
                           std::vector<int>* signs = nullptr) {
    const Book book(vectors, 1);
    const float weight = 1;
    const int length = 1;
    // The -1 is neither an index nor a sign, so a slot that the call leaves unwritten shows up in
    // the comparison.
    std::vector<int> index(static_cast<size_t>(nCand), -1);
    std::vector<int> sign(static_cast<size_t>(nCand), -1);
    EXPECT_EQ(kolsVQPreliminarySelect_32f(&source, &weight, 1, &length, index.data(), sign.data(), nCand, &polarity,
                                          book.state()),
              StatusOk);
    if (signs != nullptr) *signs = sign;
    return index;
}

TEST(VqPreselection, ListsCandidatesBestFirstWithItsTieRules) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each row holds the input and the expected lists. In the third, source 4 has distances 1, 9,
    // 64, 4 to the vectors 5, 1, -4, 2 and 81, 25, 0, 36 to their negations. The two best are
    // vector 2 negated with 0 and vector 0 as it stands with 1.
    const struct {
        std::vector<float> vectors;
        float source;
        int nCand, polarity;
        std::vector<int> index, sign;
    } cases[] = {
        {{3, 1, -1}, 0, 2, 0, {2, 1}, {0, 0}},     // equal distances: the later first
        {{3, 1, 2, 2}, 0, 2, 0, {1, 2}, {0, 0}},   // but not into the last place of a full list
        {{5, 1, -4, 2}, 4, 2, 1, {2, 0}, {1, 0}},  // -(-4) is exact; the negation wins
        {{5, 1, -4, 2}, 4, 2, 0, {0, 3}, {0, 0}},
        {{1, 2}, 0, 2, 1, {0, 1}, {1, 1}},                        // a tie takes the negation
        {{1, 2, 3, 4}, 9, 4, 1, {0, 1, 2, 3}, {0, 0, 0, 0}},      // no more candidates than code vectors: in order
        {{1, 2, 3}, -9, 5, 1, {0, 1, 2, 2, 2}, {1, 1, 1, 1, 1}},  // and past the last, the last again
        {{1, 2, 3}, nan, 2, 1, {0, 0}, {0, 0}},                   // no distance below the bound
    };
    for (const auto& [vectors, source, nCand, polarity, index, sign] : cases) {
        std::vector<int> signs;
        EXPECT_EQ(preselect(vectors, source, nCand, polarity, &signs), index) << vectors.size() << " at " << source;
        EXPECT_EQ(signs, sign) << vectors.size() << " at " << source;
    }
}

TEST(VqPreselection, FindsTheNearestCodeVectors) {
    const int step = 12, height = 40, nCand = 6;
    const Book book(noise(static_cast<size_t>(step * height), 1, 11), step);
    const std::vector<int> lengths = {12, 5, 9};
    const std::vector<float> x = noise(26, 1, 12);
    const std::vector<float> w = positiveWeights(26, 13);
    // Negations are allowed per division: here in the first and third, but not in the second.
    const int polarity[] = {1, 0, 1};
    // The candidates of division d fill nCand consecutive slots from d * nCand, best first.
    std::vector<int> index(3 * nCand), sign(3 * nCand);
    ASSERT_EQ(kolsVQPreliminarySelect_32f(x.data(), w.data(), 3, lengths.data(), index.data(), sign.data(), nCand,
                                          polarity, book.state()),
              StatusOk);
    const std::vector<Division> parts = divisions(lengths);
    for (size_t d = 0; d < parts.size(); ++d) {
        const Division division = parts[d];
        // The integer packs index and sign as 2 * j + sign, so that sorting by distance carries
        // both along: 15 is vector 7 negated, from 15 / 2 and 15 % 2. The <= below repeats the
        // library's rule that a tie takes the negation.
        std::vector<std::pair<double, int>> all;  // distance in double, and the code vector with its sign
        for (int j = 0; j < height; ++j) {
            const double plus = error(x, w, division, book, j, 0, nullptr, 0, 0, 1);
            const double minus = error(x, w, division, book, j, 1, nullptr, 0, 0, 1);
            all.push_back(polarity[d] == 1 && minus <= plus ? std::pair{minus, 2 * j + 1} : std::pair{plus, 2 * j});
        }
        // Pairs with equal distance sort by the lower index, while the library puts the later
        // vector first. The comparison therefore relies on noise whose distances differ; data with
        // ties belongs in the test above.
        std::ranges::sort(all);
        for (int k = 0; k < nCand; ++k) {
            EXPECT_EQ(index[d * nCand + static_cast<size_t>(k)], all[static_cast<size_t>(k)].second / 2)
                << d << ", " << k;
            EXPECT_EQ(sign[d * nCand + static_cast<size_t>(k)], all[static_cast<size_t>(k)].second % 2)
                << d << ", " << k;
        }
    }
}

TEST(VqReconstruction, AveragesTheSignedCodeVectors) {
    const int step = 8;
    const Book first(noise(8 * step, 1, 21), step);
    const Book second(noise(5 * step, 1, 22), step);
    // The lengths add up to the 18 elements of dst. The empty division still takes up an entry in
    // the index and factor lists.
    const std::vector<int> lengths = {8, 3, 0, 7};
    // Indices 7 and 4 are the last vectors of the two books, so the upper end of the range is
    // covered as well.
    const int index0[] = {7, 0, 2, 3}, index1[] = {4, 4, 0, 1};
    const int factor0[] = {1, -1, 1, -1}, factor1[] = {-1, -1, 1, 1};
    const int* const indices[] = {index0, index1};
    const int* const factors[] = {factor0, factor1};
    const VqCodeBookState_32f* const books[] = {first.state(), second.state()};
    std::vector<float> dst(18);
    ASSERT_EQ(kolsVQReconstruction_32f(indices, factors, lengths.data(), 4, 2, dst.data(), books), StatusOk);
    const std::vector<Division> parts = divisions(lengths);
    for (size_t d = 0; d < parts.size(); ++d) {
        const Division division = parts[d];
        for (int k = 0; k < division.length; ++k) {
            const double expected =
                (factor0[d] * first.at(index0[d], 0, k) + factor1[d] * second.at(index1[d], 0, k)) / 2;
            EXPECT_NEAR(dst[static_cast<size_t>(division.start + k)], expected, 1e-6);
        }
    }
    // The same row added with the other sign gives zeros; one stage is the signed row itself.
    const int* const same[] = {index0, index0};
    const int* const opposite[] = {factor0, factor1};
    const VqCodeBookState_32f* const twice[] = {first.state(), first.state()};
    // A single division of the full step; the name refers to the zeros expected in the result.
    const int zeroLengths[] = {8};
    const int sameFactor0[] = {1}, sameFactor1[] = {-1};
    const int* const cancelling[] = {sameFactor0, sameFactor1};
    ASSERT_EQ(kolsVQReconstruction_32f(same, cancelling, zeroLengths, 1, 2, dst.data(), twice), StatusOk);
    EXPECT_EQ(std::vector<float>(dst.begin(), dst.begin() + 8), std::vector<float>(8, 0.0f));
    // With one stage the divisor is 1 and the second lists have no effect: row 7 with factor 1
    // comes back exactly, hence the comparison without tolerance.
    ASSERT_EQ(kolsVQReconstruction_32f(same, opposite, zeroLengths, 1, 1, dst.data(), twice), StatusOk);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(dst[static_cast<size_t>(k)], static_cast<float>(first.at(7, 0, k)));
}

// Source, weights and books for the two-book selections.
struct TwoBooks {
    // The books come before the array of their states because its initializer calls state() on
    // them. Those pointers lead into the memory of these two members, so the order must be kept.
    static constexpr int Step = 10;
    Book first{noise(30 * Step, 1, 31), Step};
    Book second{noise(24 * Step, 1, 32), Step};
    std::vector<int> lengths = {10, 4, 7, 9};
    std::vector<float> x = noise(30, 1, 33);
    std::vector<float> w = positiveWeights(30, 34);
    const VqCodeBookState_32f* books[2] = {first.state(), second.state()};

    // The least error of any pair of code vectors, their signs fixed.
    double bruteForce(Division d, int sign0, int sign1) const {
        // Goes through 30 * 24 = 720 pairs for one division and averages each pair, as a selection
        // with two stages does.
        double best = INFINITY;
        for (int i = 0; i < first.height(); ++i) {
            for (int j = 0; j < second.height(); ++j)
                best = std::min(best, error(x, w, d, first, i, sign0, &second, j, sign1, 2));
        }
        return best;
    }
};

TEST(VqSelection, ReachesTheErrorOfABruteForceSearch) {
    const TwoBooks data;
    const int nDiv = 4;
    // The main selection over all code vectors as candidates, each with its own sign.
    for (const int sign : {0, 1}) {
        const int nCand = 30;
        std::vector<int> cand0(nDiv * nCand), cand1(nDiv * nCand), signs(nDiv * nCand, sign);
        for (int i = 0; i < nDiv * nCand; ++i) {
            cand0[static_cast<size_t>(i)] = i % nCand;
            // Both lists need nCand entries, but the second book has only 24 vectors. The indices
            // run from 0 to 23 and then repeat 0 to 5, which adds duplicates but no new pairs.
            cand1[static_cast<size_t>(i)] = i % nCand % data.second.height();
        }
        const int* const candIndex[] = {cand0.data(), cand1.data()};
        const int* const candSign[] = {signs.data(), signs.data()};
        std::vector<int> index0(nDiv), index1(nDiv), sign0(nDiv), sign1(nDiv);
        int* const index[] = {index0.data(), index1.data()};
        int* const signOut[] = {sign0.data(), sign1.data()};
        ASSERT_EQ(kolsVQMainSelect_32f(data.x.data(), data.w.data(), data.lengths.data(), nDiv, nCand, candIndex,
                                       candSign, index, signOut, data.books, 2),
                  StatusOk);
        const std::vector<Division> parts = divisions(data.lengths);
        for (size_t d = 0; d < parts.size(); ++d) {
            const Division division = parts[d];
            const double chosen =
                error(data.x, data.w, division, data.first, index0[d], sign0[d], &data.second, index1[d], sign1[d], 2);
            // Errors are compared rather than indices, because rounding in single precision may
            // settle on another pair that is practically as good. An upper bound is enough, as the
            // search already gives the minimum.
            EXPECT_LE(chosen, data.bruteForce(division, sign, sign) * (1 + 1e-5) + 1e-9) << "division " << d;
            EXPECT_EQ(sign0[d], sign);
        }
    }
    // The index selection with room for every code vector, without negations.
    const int noNegation[nDiv] = {};
    const int* const polarity[] = {noNegation, noNegation};
    std::vector<int> index0(nDiv), index1(nDiv), sign0(nDiv), sign1(nDiv);
    int* const index[] = {index0.data(), index1.data()};
    int* const signOut[] = {sign0.data(), sign1.data()};
    // The count of 40 exceeds both heights, 30 and 24, so no pair is dropped beforehand and the
    // result can be held to the full search.
    ASSERT_EQ(kolsVQIndexSelect_32f(data.x.data(), data.w.data(), nDiv, data.lengths.data(), 40, polarity, index,
                                    signOut, data.books, 2),
              StatusOk);
    const std::vector<Division> parts = divisions(data.lengths);
    for (size_t d = 0; d < parts.size(); ++d) {
        const Division division = parts[d];
        const double chosen = error(data.x, data.w, division, data.first, index0[d], 0, &data.second, index1[d], 0, 2);
        EXPECT_LE(chosen, data.bruteForce(division, 0, 0) * (1 + 1e-5) + 1e-9) << "division " << d;
    }
}

TEST(VqSelection, FindsExactCombinationsAndKeepsTheirTieRules) {
    // The main selection: a source that is the average of two candidates is found with error 0.
    const Book first({1, 2, 3, 4, 5, 6}, 2), second({-1, 0, 7, 1, 2, 2}, 2);
    const VqCodeBookState_32f* const books[] = {first.state(), second.state()};
    // The source is (6, 3.5), the average of vector 2 of the first book, (5, 6), and vector 1 of
    // the second, (7, 1).
    const float x[] = {(5.0f + 7.0f) / 2, (6.0f + 1.0f) / 2};
    const float w[] = {1, 2};
    const int length = 2;
    const int cand0[] = {0, 2, 1}, cand1[] = {2, 1, 0}, noSigns[] = {0, 0, 0};
    const int* const candIndex[] = {cand0, cand1};
    const int* const candSign[] = {noSigns, noSigns};
    int index0 = -1, index1 = -1, sign0 = -1, sign1 = -1;
    int* const index[] = {&index0, &index1};
    int* const sign[] = {&sign0, &sign1};
    ASSERT_EQ(kolsVQMainSelect_32f(x, w, &length, 1, 3, candIndex, candSign, index, sign, books, 2), StatusOk);
    // The result holds the code vector numbers 2 and 1, not the position in the candidate lists,
    // which is 1 for both.
    EXPECT_EQ(std::vector({index0, index1, sign0, sign1}), std::vector({2, 1, 0, 0}));
    // Where no error is below the bound, the first candidates.
    const float nan[] = {NAN, NAN};
    // Comparisons with NaN are false, so no pair replaces the initial choice. That choice is the
    // first entry of each list, vectors 0 and 2, and not index 0 in both books.
    ASSERT_EQ(kolsVQMainSelect_32f(nan, w, &length, 1, 3, candIndex, candSign, index, sign, books, 2), StatusOk);
    EXPECT_EQ(std::vector({index0, index1, sign0, sign1}), std::vector({0, 2, 0, 0}));

    // The index selection: -c from books of one vector c takes both negations; a tie keeps the vectors.
    const Book single({1.5f, -2}, 2);
    const VqCodeBookState_32f* const same[] = {single.state(), single.state()};
    const int negations[] = {1};
    const int* const polarity[] = {negations, negations};
    const float minusC[] = {-1.5f, 2}, zero[] = {0, 0};
    ASSERT_EQ(kolsVQIndexSelect_32f(minusC, w, 1, &length, 1, polarity, index, sign, same, 2), StatusOk);
    EXPECT_EQ(std::vector({index0, index1, sign0, sign1}), std::vector({0, 0, 1, 1}));
    // Zero is equally far from c and -c, and here the unnegated vector wins, unlike in the
    // preliminary selection. The pair of c and -c would even have error 0, against 2.25 + 2 * 4 =
    // 10.25 for c twice, but with one candidate per book it isn't considered.
    ASSERT_EQ(kolsVQIndexSelect_32f(zero, w, 1, &length, 1, polarity, index, sign, same, 2), StatusOk);
    EXPECT_EQ(std::vector({index0, index1, sign0, sign1}), std::vector({0, 0, 0, 0}));
}

TEST(VqSelection, GivesOneBookPassedTwiceTwoListsOfItsOwn) {
    const TwoBooks data;
    // The same arguments to noise give equal vectors in a separate state, so the two runs differ
    // only in whether the states are shared.
    const Book copy{noise(30 * TwoBooks::Step, 1, 31), TwoBooks::Step};  // the first book once more
    // The polarities of the two stages are opposite in each division, so the same book calls for
    // two different candidate lists. If the second list overwrote the first, the shared run could
    // give another result.
    const int negations[] = {1, 0, 1, 1}, none[] = {0, 1, 0, 0};
    const int* const polarity[] = {negations, none};
    std::vector<int> results[2];
    for (int run = 0; run < 2; ++run) {
        const VqCodeBookState_32f* const books[] = {data.first.state(), run == 0 ? copy.state() : data.first.state()};
        std::vector<int> index0(4), index1(4), sign0(4), sign1(4);
        int* const index[] = {index0.data(), index1.data()};
        int* const sign[] = {sign0.data(), sign1.data()};
        ASSERT_EQ(kolsVQIndexSelect_32f(data.x.data(), data.w.data(), 4, data.lengths.data(), 3, polarity, index, sign,
                                        books, 2),
                  StatusOk);
        for (const auto& part : {index0, index1, sign0, sign1})
            results[run].insert(results[run].end(), part.begin(), part.end());
    }
    EXPECT_EQ(results[1], results[0]);
}

TEST(VqSelection, RefusesIndicesAndSizesOutsideTheBooks) {
    const TwoBooks data;
    const int cand[] = {0, 29}, badCand[] = {0, 24}, signs[] = {0, 0};  // the second book has 24 vectors
    // Valid only with a count of 1: the second list starts with 0, and its next entry, 24, is
    // already outside the second book.
    const int* const good[] = {cand, badCand + 0};
    const int* const candSign[] = {signs, signs};
    const int* const polarity[] = {signs, signs};
    // The 7s are markers for outputs that a refused call must leave alone. They are checked once
    // at the end, after the calls that share them.
    int out[4] = {7, 7, 7, 7};
    int* const index[] = {out, out + 1};
    int* const sign[] = {out + 2, out + 3};
    // A length of 11 still fits in the 30 source elements but exceeds the step of 10, so the
    // refusal must come from the book's dimension.
    const int fits[] = {10}, tooLong[] = {11}, negative[] = {-1};
    const int* const outside[] = {cand, cand};  // 29 lies outside the second book
    const auto main = [&](const int* const* candIndex, const int* lengths, int nCand, int nStage) {
        return kolsVQMainSelect_32f(data.x.data(), data.w.data(), lengths, 1, nCand, candIndex, candSign, index, sign,
                                    data.books, nStage);
    };
    EXPECT_EQ(main(outside, fits, 2, 2), StatusBadSize);
    EXPECT_EQ(main(good, tooLong, 1, 2), StatusBadSize);
    EXPECT_EQ(main(good, negative, 1, 2), StatusBadSize);
    EXPECT_EQ(main(good, fits, 0, 2), StatusBadSize);
    EXPECT_EQ(main(good, fits, 1, 0), StatusBadSize);
    const auto indexSelect = [&](const int* lengths, int nCand, int nCodeBook) {
        return kolsVQIndexSelect_32f(data.x.data(), data.w.data(), 1, lengths, nCand, polarity, index, sign, data.books,
                                     nCodeBook);
    };
    EXPECT_EQ(indexSelect(tooLong, 2, 2), StatusBadSize);
    EXPECT_EQ(indexSelect(fits, 0, 2), StatusBadSize);
    // The index selection needs two books and refuses one, whereas the reconstruction accepts a
    // single stage.
    EXPECT_EQ(indexSelect(fits, 2, 1), StatusBadSize);
    int candidates[2] = {7, 7};
    EXPECT_EQ(kolsVQPreliminarySelect_32f(data.x.data(), data.w.data(), 1, tooLong, candidates, candidates, 1, signs,
                                          data.first.state()),
              StatusBadSize);
    EXPECT_EQ(kolsVQPreliminarySelect_32f(data.x.data(), data.w.data(), 1, fits, candidates, candidates, 0, signs,
                                          data.first.state()),
              StatusBadSize);
    // Without divisions there is nothing to select, and the call succeeds even with a candidate
    // count of 0, which is refused when there is a division.
    EXPECT_EQ(kolsVQPreliminarySelect_32f(data.x.data(), data.w.data(), 0, fits, candidates, candidates, 0, signs,
                                          data.first.state()),
              StatusOk);

    float dst[10] = {};
    const int factors[] = {1};
    const int* const factorList[] = {factors, factors};
    // The first index read is 29, valid in the first book and outside the second. Since dst must
    // stay zero, the indices of both stages have to be checked before the first one is written.
    const int* const farIndex[] = {cand + 1, cand + 1};
    EXPECT_EQ(kolsVQReconstruction_32f(farIndex, factorList, fits, 1, 2, dst, data.books), StatusBadSize);
    EXPECT_EQ(kolsVQReconstruction_32f(farIndex, factorList, fits, 1, 0, dst, data.books), StatusBadSize);
    // The outer array is valid and only its second entry is null, so the stage lists need a check
    // of their own.
    const int* const missing[] = {cand, nullptr};
    EXPECT_EQ(kolsVQReconstruction_32f(missing, factorList, fits, 1, 2, dst, data.books), StatusNullPointer);
    EXPECT_EQ(main(missing, fits, 1, 2), StatusNullPointer);
    EXPECT_EQ(std::vector(out, out + 4), std::vector({7, 7, 7, 7}));
    EXPECT_EQ(std::vector(candidates, candidates + 2), std::vector({7, 7}));
    EXPECT_EQ(std::vector(dst, dst + 10), std::vector(10, 0.0f));
}

}  // namespace
}  // namespace kolac::test
