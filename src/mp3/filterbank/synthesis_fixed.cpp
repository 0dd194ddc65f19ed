// The polyphase synthesis in fixed point: Q24 subband samples to saturated 16-bit PCM.
#include <array>

#include "frame/checks.h"
#include "kolac/mp3.h"
#include "mp3/filterbank/polyphase.h"
#include "vector/fixed_point.h"
#include "vector/lanes.h"

namespace kolac::mp3 {
namespace {

// Each term is s hi(Dq, w): the product is floored before the sign is applied. The signs follow the age m of the
// block alone: outputs 1..15 subtract the terms of the blocks stored 8 or more calls ago, and outputs 17..31
// subtract those of the even ones younger and of the odd ones older. Either way the blocks m and m + 8 have
// opposite signs, so the terms of a row pair up across its two halves.
constexpr bool signsFollowAge() {
    for (int m = 0; m < 16; ++m) {
        for (int j = 1; j < 32; ++j) {
            if (j == 16) continue;
            const bool negative = j < 16 ? m >= 8 : (m % 2 == 0) == (m < 8);
            if ((coefficientOf(j, m).sign < 0) != negative) return false;
            if (coefficientOf(j, (m + 8) % 16).sign != -coefficientOf(j, m).sign) return false;
        }
    }
    return true;
}
static_assert(signsFollowAge());

// The products of the blocks stored before are formed in doubles, four at a time: w times Dq / 2^32, rounded down,
// plus FloorBias is FloorBias + hi(Dq, w) exactly. The difference of two such terms is exact, and so is any sum of
// such differences that a row gives, which stays below 2^35. The new block's terms, one for each output, are
// formed from the block itself: its column of the window is 0 here.
constexpr auto OlderWindow = [] {
    auto table =
        makeRotatedWindow<double>([](Coefficient c) { return SynthesisWindow_PQMF_MP3_32s[c.index] * 0x1p-32; });
    for (auto& row : table) row[0] = row[16] = 0;
    return table;
}();

// The sign of the terms of age m, laid out as the window is: for outputs 1..15, then for 17..31.
constexpr auto AgeSigns = [] {
    std::array<std::array<double, 32>, 2> table{};
    for (int x = 0; x < 32; ++x) {
        table[0][x] = coefficientOf(1, x % 16).sign;
        table[1][x] = coefficientOf(17, x % 16).sign;
    }
    return table;
}();

// One output's terms over a row of 16 words, in four lanes of exact sums: the terms of columns c and c + 8, with
// the sign of column c.
KOLAC_INLINE double4 rowTerms(const double4* words, const double* window, const double4* signs) {
    double4 t[4];
    for (int g = 0; g < 4; ++g) t[g] = mulFloorBiased(words[g], load<double4>(window + 4 * g));
    return (t[0] - t[2]) * signs[0] + (t[1] - t[3]) * signs[1];
}

// The terms of the blocks stored before over the rows of outputs 1..15 and 17..31, by output. Outputs 0 and 16,
// which read no row, are summed apart in integers.
void olderTerms(const int32_t* history, int position, double4* terms) {
    const RoundingDown floored;
    const int32_t* const rows = history + 24 + 248 * (1 - position % 2);
    const int column0 = 16 - position;  // where column 0 of a row finds its window and sign
    double4 signs[2][2];
    for (int kind = 0; kind < 2; ++kind) {
        for (int h = 0; h < 2; ++h) signs[kind][h] = load<double4>(&AgeSigns[kind][column0 + 4 * h]);
    }
    for (int k = 0; k < 15; ++k) {
        double4 words[4];
        for (int g = 0; g < 4; ++g) words[g] = convert<double>(load<int4>(rows + 16 * k + 4 * g));
        terms[15 - k] = rowTerms(words, &OlderWindow[15 - k][column0], signs[0]);
        terms[17 + k] = rowTerms(words, &OlderWindow[17 + k][column0], signs[1]);
    }
    terms[0] = terms[16] = double4{};
}

// The new block's term of outputs j .. j + 3, from its DCT X: hi(Dq[j], V[j]), with V[32 - j] = X[48 - j] mirrored
// above 16 and X[32] standing for V[16], which is 0. Dq[0] is 0 as well.
static_assert(SynthesisWindow_PQMF_MP3_32s[0] == 0);
KOLAC_INLINE int4 newestTerms(const int32_t* X, int j) {
    const int4 window = load<int4>(SynthesisWindow_PQMF_MP3_32s + j);
    const int4 values = j < 16 ? load<int4>(X + 16 + j) : reverse(load<int4>(X + 45 - j));
    const int4 products = wordsAt<32>(mulEvenLanes(window, values), mulOddLanes(window, values));
    return j < 16 ? products : negateWrap(products);
}

int32_t hi(int32_t a, int32_t b) { return mulHigh(a, b); }

// Output 0 pairs the two values that share a coefficient before multiplying.
int32_t firstSum(const int32_t* history, int position) {
    const auto h = [&](int m) { return history[(position + m) & 15]; };
    const int32_t* const d = SynthesisWindow_PQMF_MP3_32s;
    int32_t acc = hi(d[32], subWrap(h(15), h(1)));
    acc = addWrap(acc, hi(d[64], addWrap(h(2), h(14))));
    acc = addWrap(acc, hi(d[96], subWrap(h(13), h(3))));
    acc = addWrap(acc, hi(d[128], addWrap(h(4), h(12))));
    acc = addWrap(acc, hi(d[160], subWrap(h(11), h(5))));
    acc = addWrap(acc, hi(d[192], addWrap(h(6), h(10))));
    acc = addWrap(acc, hi(d[224], subWrap(h(9), h(7))));
    return addWrap(acc, hi(d[256], h(8)));
}

// Output 16 takes V[48] of the blocks stored an odd number of calls ago, which lie in one run of eight words, block
// 2i + 1 in word (first / 2 + i) % 8 with first where block 1 is: their coefficients and signs (as masks) twice
// over, so that eight consecutive entries from any of the first eight are them rotated. The sum wraps, so its
// order is free.
constexpr auto MiddleWindow = makeTable<int32_t, 16>(
    [](int e) { return SynthesisWindow_PQMF_MP3_32s[coefficientOf(16, 2 * (e % 8) + 1).index]; });
constexpr auto MiddleSigns =
    makeTable<int32_t, 16>([](int e) { return coefficientOf(16, 2 * (e % 8) + 1).sign < 0 ? -1 : 0; });

int32_t middleSum(const int32_t* history, int position) {
    const int first = (position + 1) % 16;
    const int32_t* const words = history + BlockPlace{first}.v48() - first / 2;
    const int rotation = (8 - first / 2) % 8;
    int4 acc{};
    for (int h = 0; h < 8; h += 4) {
        const int4 term = mulHigh(load<int4>(words + h), load<int4>(MiddleWindow.data() + rotation + h));
        const int4 sign = load<int4>(MiddleSigns.data() + rotation + h);
        acc = addWrap(acc, subWrap(term ^ sign, sign));
    }
    return addWrap(addWrap(acc[0], acc[1]), addWrap(acc[2], acc[3]));
}

void synthesize(const int32_t* src, int16_t* dst, int32_t* history, int position, int stride) {
    double in[32], x[32];
    for (int k = 0; k < 32; ++k) in[k] = src[k];
    dctII32(in, x);
    alignas(16) int32_t X[33];
    for (int k = 0; k < 32; k += 4) {
        const double4 v = load<double4>(x + k);
        store(X + k, roundToInt(minimum(maximum(v, splat<double4>(-0x1p31 + 1)), splat<double4>(0x1p31 - 1))));
    }
    X[32] = 0;
    // The older blocks are read before the new one is stored over the oldest.
    alignas(32) double4 terms[32];
    olderTerms(history, position, terms);
    alignas(16) int32_t sums[32];
    for (int j = 0; j < 32; j += 4) store(sums + j, lowWords(laneSums(terms + j) + FloorBias));
    sums[0] = firstSum(history, position);
    sums[16] = middleSum(history, position);
    storeBlock(history, position, X);
    for (int j = 0; j < 32; j += 8) {
        const int4 low = addWrap(addWrap(load<int4>(sums + j), newestTerms(X, j)), splat<int4>(64)) >> 7;
        const int4 high = addWrap(addWrap(load<int4>(sums + j + 4), newestTerms(X, j + 4)), splat<int4>(64)) >> 7;
        const short8 pcm = packSaturate(low, high);
        if (stride == 1) {
            store(dst + j, pcm);
        } else {
            for (int i = 0; i < 8; ++i) dst[2 * (j + i)] = pcm[i];
        }
    }
}

}  // namespace
}  // namespace kolac::mp3

using namespace kolac;
using namespace kolac::mp3;

Status kolsSynthPQMF_MP3_32s16s(const int32_t* pSrc, int16_t* pDst, int32_t* pHistory, int* pPos, int pcmStride) {
    if (anyNull(pSrc, pDst, pHistory, pPos)) return StatusNullPointer;
    if (pcmStride != 1 && pcmStride != 2) return StatusBadArgument;
    if (static_cast<unsigned>(*pPos) > 15) return StatusBadArgument;
    const FloatEnvironment environment(Rounding::Callers);
    *pPos = (*pPos + 15) % 16;
    synthesize(pSrc, pDst, pHistory, *pPos, pcmStride);
    return StatusOk;
}
