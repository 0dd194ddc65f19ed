// The polyphase synthesis in fixed point: Q24 subband samples to saturated 16-bit PCM.
#include <algorithm>

#include "frame/checks.h"
#include "kolac/mp3.h"
#include "mp3/filterbank/polyphase.h"
#include "vector/fixed_point.h"
#include "vector/lanes.h"

namespace kolac::mp3 {
namespace {

// Each term is s hi(Dq, w): the product is floored before the sign is applied. The signs follow the age m of the
// block alone: outputs 1..15 subtract the terms of the blocks stored 8 or more calls ago, and outputs 17..31
// subtract those of the even ones younger and of the odd ones older. So the windowing reads each row in the order
// of age, and adds or subtracts whole products.
constexpr bool signsFollowAge() {
    for (int m = 0; m < 16; ++m) {
        for (int j = 1; j < 32; ++j) {
            if (j == 16) continue;
            const bool negative = j < 16 ? m >= 8 : (m % 2 == 0) == (m < 8);
            if ((coefficientOf(j, m).sign < 0) != negative) return false;
        }
    }
    return true;
}
static_assert(signsFollowAge());

// By output and age, with one entry to spare for the loads of the odd ages.
constexpr auto WindowQ30 = [] {
    std::array<std::array<int32_t, 20>, 32> table{};
    for (int j = 0; j < 32; ++j) {
        for (int m = 0; m < 16; ++m) table[j][m] = SynthesisWindow_PQMF_MP3_32s[coefficientOf(j, m).index];
    }
    return table;
}();

using Words = Lanes<uint64_t, 2>;

struct AgeTerms {
    int4 even[4], odd[4];  // the products of ages 4g, 4g + 2 and of 4g + 1, 4g + 3; the floored terms in words 1, 3
};

KOLAC_INLINE AgeTerms products(const int32_t* words, const int32_t* window) {
    AgeTerms t;
    for (int g = 0; g < 4; ++g) {
        const int4 w = load<int4>(words + 4 * g);
        const int4 odd = bitCast<int4>(bitCast<Words>(w) >> 32);
        t.even[g] = bitCast<int4>(mulEvenLanes(load<int4>(window + 4 * g), w));
        t.odd[g] = bitCast<int4>(mulEvenLanes(load<int4>(window + 4 * g + 1), odd));
    }
    return t;
}

// Outputs 15 - k and 17 + k, which read the same row: its 16 words from the youngest block on.
KOLAC_INLINE void rowPairTerms(const int32_t* byAge, int k, int4& low, int4& high) {
    const AgeTerms a = products(byAge, WindowQ30[15 - k].data());
    low = subWrap(addWrap(addWrap(a.even[0], a.odd[0]), addWrap(a.even[1], a.odd[1])),
                  addWrap(addWrap(a.even[2], a.odd[2]), addWrap(a.even[3], a.odd[3])));
    const AgeTerms b = products(byAge, WindowQ30[17 + k].data());
    high = subWrap(addWrap(addWrap(b.odd[0], b.odd[1]), addWrap(b.even[2], b.even[3])),
                   addWrap(addWrap(b.even[0], b.even[1]), addWrap(b.odd[2], b.odd[3])));
}

// Words 1 and 3 of each of a, b, c, d, added: the four outputs side by side.
KOLAC_INLINE int4 addOddWords(int4 a, int4 b, int4 c, int4 d) {
    const int4 ab = shuffle<1, 5, 3, 7>(a, b);
    const int4 cd = shuffle<1, 5, 3, 7>(c, d);
    return addWrap(shuffle<0, 1, 4, 5>(ab, cd), shuffle<2, 3, 6, 7>(ab, cd));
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

// Output 16 takes V[48] of the blocks stored an odd number of calls ago.
constexpr auto MiddleWindow = makeTable<int32_t, 8>([](int i) {
    const Coefficient c = coefficientOf(16, 2 * i + 1);
    return SynthesisWindow_PQMF_MP3_32s[c.index];
});
constexpr auto MiddleSigns =
    makeTable<int32_t, 8>([](int i) { return coefficientOf(16, 2 * i + 1).sign < 0 ? -1 : 0; });

int32_t middleSum(const int32_t* history, int position) {
    int32_t acc = 0;
    for (int i = 0; i < 8; ++i) {
        const int32_t term = hi(MiddleWindow[i], history[BlockPlace{(position + 2 * i + 1) & 15}.v48()]);
        acc = addWrap(acc, subWrap(term ^ MiddleSigns[i], MiddleSigns[i]));
    }
    return acc;
}

void synthesize(const int32_t* src, int16_t* dst, int32_t* history, int position, int stride) {
    double in[32], x[32];
    for (int k = 0; k < 32; ++k) in[k] = src[k];
    dctII32(in, x);
    alignas(16) int32_t X[32];
    for (int k = 0; k < 32; k += 4) {
        const double4 v = load<double4>(x + k);
        store(X + k, roundToInt(minimum(maximum(v, splat<double4>(-0x1p31 + 1)), splat<double4>(0x1p31 - 1))));
    }
    storeBlock(history, position, X);
    // The rows twice over, so that 16 words from `position` on are the blocks by age.
    const int32_t* const rows = history + 24 + 248 * (1 - position % 2);
    alignas(16) int32_t doubled[15][32];
    for (int k = 0; k < 15; ++k) {
        for (int c = 0; c < 16; c += 4) {
            const int4 w = load<int4>(rows + 16 * k + c);
            store(&doubled[k][c], w);
            store(&doubled[k][16 + c], w);
        }
    }
    alignas(16) int4 terms[32];
    for (int k = 0; k < 15; ++k) rowPairTerms(&doubled[k][position], k, terms[15 - k], terms[17 + k]);
    terms[0] = terms[16] = int4{};
    alignas(16) int32_t sums[32];
    for (int j = 0; j < 32; j += 4) store(sums + j, addOddWords(terms[j], terms[j + 1], terms[j + 2], terms[j + 3]));
    sums[0] = firstSum(history, position);
    sums[16] = middleSum(history, position);
    for (int j = 0; j < 32; j += 8) {
        const int4 low = addWrap(load<int4>(sums + j), splat<int4>(64)) >> 7;
        const int4 high = addWrap(load<int4>(sums + j + 4), splat<int4>(64)) >> 7;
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
