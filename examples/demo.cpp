// Shows the library at work.
#include <cstdio>

#include "kolac/kolac.h"

int main() {
    const LibVersionRecord* version = kolacGetLibVersion();
    std::printf("%s %s\n", version->libraryName, version->versionText);

    const float left[] = {0.4f, 1.5f, 40000.0f};
    const float right[] = {-0.6f, -2.5f, -40000.0f};
    const float* channels[] = {left, right};
    int16_t frames[6];
    if (kolsJoin_32f16s_D2L(channels, 2, 3, frames) != StatusOk) return 1;
    for (int n = 0; n < 3; ++n) std::printf("%g, %g -> %d, %d\n", left[n], right[n], frames[2 * n], frames[2 * n + 1]);
    return 0;
}
