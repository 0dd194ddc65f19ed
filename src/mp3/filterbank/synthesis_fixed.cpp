// The polyphase synthesis in fixed point: Q24 subband samples to saturated 16-bit PCM.
#include <algorithm>

#include "frame/checks.h"
#include "kolac/mp3.h"
#include "mp3/filterbank/polyphase.h"
#include "vector/fixed_point.h"
#include "vector/lanes.h"

namespace kolac::mp3 {
namespace {

// Each term is s hi(Dq, w): the product is floored before the sign is applied, so the two are kept apart.
constexpr auto WindowQ30 =
    makeRotatedWindow<int32_t>([](Coefficient c) { return SynthesisWindow_PQMF_MP3_32s[c.index]; });
constexpr auto WindowSigns = makeRotatedWindow<int32_t>([](Coefficient c) { return c.sign < 0 ? -1 : 0; });

// Rounded and saturated, with room left for negation.
int32_t toWord(double v) { return roundToInt(std::clamp(v, -0x1p31 + 1, 0x1p31 - 1)); }

// The 16 terms of output j, added modulo 2^32.
int32_t rowSum(const int32_t* row, int j, int position) {
    const int32_t* const window = WindowQ30[j].data() + 16 - position;
    const int32_t* const signs = WindowSigns[j].data() + 16 - position;
    int4 sum{};
    for (int c = 0; c < 16; c += 4) {
        const int4 s = load<int4>(signs + c);
        const int4 term = mulHigh(load<int4>(window + c), load<int4>(row + c));
        sum = addWrap(sum, subWrap(term ^ s, s));
    }
    return reduce(sum, [](auto a, auto b) { return addWrap(a, b); });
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
    dctII<32>(in, x);
    int32_t X[32];
    for (int k = 0; k < 32; ++k) X[k] = toWord(x[k]);
    storeBlock(history, position, X);
    const auto put = [&](int j, int32_t acc) { dst[j * stride] = saturate<int16_t>(addWrap(acc, 64) >> 7); };
    put(0, firstSum(history, position));
    put(16, middleSum(history, position));
    for (int j = 1; j < 32; ++j) {
        if (j != 16) put(j, rowSum(history + rowOf(j, position), j, position));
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
