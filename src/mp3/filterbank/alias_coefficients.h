// ISO/IEC 11172-3 Table B.9: the alias-reduction coefficients c[i], as cs = 1 / sqrt(1 + c^2) and ca = c cs.
#pragma once

#include "vector/table_math.h"

namespace kolac::mp3 {

inline constexpr double AliasC_MP3[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
inline constexpr auto AliasCs_MP3 =
    makeTable<double, 8>([](int i) { return 1 / math::sqrt(1 + AliasC_MP3[i] * AliasC_MP3[i]); });
inline constexpr auto AliasCa_MP3 = makeTable<double, 8>([](int i) { return AliasC_MP3[i] * AliasCs_MP3[i]; });
static_assert(AliasCs_MP3[0] > 0.857492 && AliasCs_MP3[0] < 0.857493 && AliasCa_MP3[7] < -0.0036999);

}  // namespace kolac::mp3
