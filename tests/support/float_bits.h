// Floats as their bit patterns, so that two results compare to the bit: signs of zero and NaN payloads included.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

namespace kolac::test {

/// The patterns of `count` floats at `values`, `stride` apart.
inline std::vector<uint32_t> bitsOf(const float* values, int count, int stride = 1) {
    std::vector<uint32_t> bits;
    for (int i = 0; i < count; ++i) bits.push_back(std::bit_cast<uint32_t>(values[i * stride]));
    return bits;
}

inline std::vector<uint32_t> bitsOf(const std::vector<float>& values) {
    return bitsOf(values.data(), static_cast<int>(values.size()));
}

}  // namespace kolac::test
