/* The example of the README. */
#include <stdio.h>

#include <kolac/kolac.h>

int main(void) {
    const float left[] = {0.25f, -0.5f, 1.0f}, right[] = {-0.25f, 0.5f, -1.0f};
    const float* channels[] = {left, right};
    float frames[6];
    int n;
    /* A negative status ends the program with exit code 1. The six output values are two channels
       of three samples. */
    if (kolsInterleave_32f(channels, 2, 3, frames) < 0) return 1;
    printf("%s: ", kolacGetLibVersion()->libraryName);
    for (n = 0; n < 6; ++n) printf("%g ", frames[n]);
    printf("\n");
    return 0;
}
