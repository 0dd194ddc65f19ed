// A fingerprint of a block of results, for pinning them bit for bit where no independent value exists.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

namespace kolac::test {

/// FNV-1a over the bytes of `values`, continued from `hash`.
template <class T>
uint64_t digest(std::span<const T> values, uint64_t hash = 14695981039346656037u) {
    for (const T& value : values) {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        for (const unsigned char byte : bytes) hash = (hash ^ byte) * 1099511628211u;
    }
    return hash;
}

}  // namespace kolac::test
