// The polyphase synthesis in fixed point: Q24 subband samples to saturated 16-bit PCM.
#include <algorithm>

#include "frame/checks.h"
#include "kolac/mp3.h"
#include "mp3/filterbank/polyphase.h"
#include "vector/fixed_point.h"
#include "vector/lanes.h"

namespace kolac::mp3 {
namespace {

// Each term is s hi(Dq, w): the product is floored before the sign is applied, so the two are kept apart. The
// rows are laid out twice over (see makeRotatedWindow) and get one more entry at each end, for the loads below.
template <class Make>
constexpr auto paddedWindow(Make make) {
    const auto rotated = makeRotatedWindow<int32_t>(make);
    std::array<std::array<int32_t, 36>, 32> table{};
    for (int j = 0; j < 32; ++j) {
        for (int x = 0; x < 32; ++x) table[j][x + 1] = rotated[j][x];
    }
    return table;
}
constexpr auto WindowQ30 = paddedWindow([](Coefficient c) { return SynthesisWindow_PQMF_MP3_32s[c.index]; });
constexpr auto WindowSigns = paddedWindow([](Coefficient c) { return c.sign < 0 ? -1 : 0; });

using Words = Lanes<uint64_t, 2>;

// One column group's terms, added modulo 2^32 into the odd words of `sum`: even columns in words 1 and 3 of
// one product, odd columns in those of the other. The window and signs are loaded one word off where that puts
// the right entries in the right words.
KOLAC_INLINE int4 addTerms(int4 sum, int4 words, int4 odd, const int32_t* window, const int32_t* signs) {
    const int4 evenTerms = bitCast<int4>(mulEvenLanes(load<int4>(window), words));
    const int4 oddTerms = bitCast<int4>(mulEvenLanes(load<int4>(window + 1), odd));
    const int4 evenSigns = load<int4>(signs - 1), oddSigns = load<int4>(signs);
    return addWrap(sum, addWrap(subWrap(evenTerms ^ evenSigns, evenSigns), subWrap(oddTerms ^ oddSigns, oddSigns)));
}

// Outputs 15 - k and 17 + k, which read the same row of 16 words.
KOLAC_INLINE void rowPairTerms(const int32_t* row, int k, int position, int4& low, int4& high) {
    const int offset = 17 - position;
    const int32_t* const lowWindow = WindowQ30[15 - k].data() + offset;
    const int32_t* const lowSigns = WindowSigns[15 - k].data() + offset;
    const int32_t* const highWindow = WindowQ30[17 + k].data() + offset;
    const int32_t* const highSigns = WindowSigns[17 + k].data() + offset;
    low = int4{};
    high = int4{};
    for (int c = 0; c < 16; c += 4) {
        const int4 words = load<int4>(row + c);
        const int4 odd = bitCast<int4>(bitCast<Words>(words) >> 32);
        low = addTerms(low, words, odd, lowWindow + c, lowSigns + c);
        high = addTerms(high, words, odd, highWindow + c, highSigns + c);
    }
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
    const auto h = [&](int m) { return history[(position + m) % 16]; };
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
int32_t middleSum(const int32_t* history, int position) {
    int32_t acc = 0;
    for (int m = 1; m < 16; m += 2) {
        const Coefficient c = coefficientOf(16, m);
        const int32_t term = hi(SynthesisWindow_PQMF_MP3_32s[c.index], history[BlockPlace{(position + m) % 16}.v48()]);
        acc = addWrap(acc, c.sign < 0 ? negateWrap(term) : term);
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
    alignas(16) int4 terms[32];
    const int32_t* const rows = history + 24 + 248 * (1 - position % 2);
    for (int k = 0; k < 15; ++k) rowPairTerms(rows + 16 * k, k, position, terms[15 - k], terms[17 + k]);
    terms[0] = terms[16] = int4{};
    alignas(16) int32_t sums[32];
    for (int j = 0; j < 32; j += 4) store(sums + j, addOddWords(terms[j], terms[j + 1], terms[j + 2], terms[j + 3]));
    sums[0] = firstSum(history, position);
    sums[16] = middleSum(history, position);
    alignas(16) int16_t pcm[32];
    for (int j = 0; j < 32; j += 8) {
        const int4 low = addWrap(load<int4>(sums + j), splat<int4>(64)) >> 7;
        const int4 high = addWrap(load<int4>(sums + j + 4), splat<int4>(64)) >> 7;
        store(pcm + j, packSaturate(low, high));
    }
    if (stride == 1) {
        std::copy_n(pcm, 32, dst);
    } else {
        for (int j = 0; j < 32; ++j) dst[2 * j] = pcm[j];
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
