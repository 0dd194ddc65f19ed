// Lee's decomposition of the banks' DCT-II, out[k] = sum over n of in[n] cos(pi k (2n + 1) / (2N)), one value at a
// time and in the same order of operations as the banks: the sums and the scaled differences of the two halves go
// through transforms of half the length, and each odd output is the sum of two neighbouring outputs of the second.
#pragma once

#include <vector>

namespace kolac::test {

/// factor(n, k) gives 1 / (2 cos((2k + 1) pi / (2n))) in the precision of T, for a transform of length n.
template <class T, class Factor>
std::vector<T> leeDctII(const std::vector<T>& in, const Factor& factor) {
    const int n = static_cast<int>(in.size());
    if (n == 1) return in;
    std::vector<T> sums(n / 2), differences(n / 2);
    for (int k = 0; k < n / 2; ++k) {
        sums[k] = in[k] + in[n - 1 - k];
        differences[k] = (in[k] - in[n - 1 - k]) * factor(n, k);
    }
    const std::vector<T> even = leeDctII(sums, factor), odd = leeDctII(differences, factor);
    std::vector<T> out(n);
    for (int k = 0; k < n / 2; ++k) {
        out[2 * k] = even[k];
        out[2 * k + 1] = k + 1 < n / 2 ? odd[k] + odd[k + 1] : odd[k];
    }
    return out;
}

}  // namespace kolac::test
