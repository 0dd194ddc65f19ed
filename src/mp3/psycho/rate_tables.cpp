// The tables of tools/make_mp3_psycho_tables.py, gathered into one record per sampling rate.
#include "mp3/psycho/rate_tables.h"

#include <algorithm>

namespace kolac::mp3 {
namespace {

#include "mp3/psycho/rate_tables.inc"

// The initialisers follow the member order of PsyRateParams_MP3. Each count is derived from the
// size of a bounds array of 16-bit values, less its closing bound: 64 entries take 128 bytes and
// give 128 / 2 - 1 = 63 partitions.
#define KOLAC_RATE(tag)                                                                                              \
    PsyRateParams_MP3 {                                                                                              \
        LongBounds##tag, ShortBounds##tag, sizeof LongBounds##tag / 2 - 1, sizeof ShortBounds##tag / 2 - 1,          \
            LongSpreadRange##tag, LongSpread##tag, ShortSpreadRange##tag, ShortSpread##tag, LongMld##tag,            \
            ShortMld##tag, LongQuiet##tag, ShortQuiet##tag, LongSfbPart##tag, LongSfbWeight##tag, ShortSfbPart##tag, \
            ShortSfbWeight##tag, ShortSnr##tag                                                                       \
    }

constexpr PsyRateParams_MP3 Rates[3] = {KOLAC_RATE(44), KOLAC_RATE(48), KOLAC_RATE(32)};
#undef KOLAC_RATE

static_assert(Rates[0].nLong == 63 && Rates[1].nLong == 62 && Rates[2].nLong == 59);
static_assert(Rates[0].nShort == 39 && Rates[1].nShort == 38 && Rates[2].nShort == 42);

// The spreading sums take the weights as non-negative.
constexpr bool nonNegative(const auto& values) {
    return std::ranges::all_of(values, [](int32_t v) { return v >= 0; });
}
// spread() widens a weight through uint32_t and SpreadSum multiplies it unsigned with the low
// word, so a weight of -1 would count there as 2^32 - 1.
static_assert(nonNegative(LongSpread44) && nonNegative(LongSpread48) && nonNegative(LongSpread32));
static_assert(nonNegative(ShortSpread44) && nonNegative(ShortSpread48) && nonNegative(ShortSpread32));

}  // namespace

// samplingFreq must be 0..2: kolsPsychoacousticModelTwo_MP3_16s turns other values away before it
// gets here.
const PsyRateParams_MP3& psyRateParams(int samplingFreq) { return Rates[samplingFreq]; }

}  // namespace kolac::mp3
