// Buffers that notice an access outside them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kolac::test {

class FencedBytes {
public:
    FencedBytes(size_t size, size_t misalignment);
    FencedBytes(const FencedBytes&) = delete;
    FencedBytes& operator=(const FencedBytes&) = delete;
    ~FencedBytes();

    uint8_t* data() const { return data_; }

private:
    uint8_t* block_;
    uint8_t* data_;
    size_t size_;
};

/// Exactly `count` elements of junk, `misalignment` bytes after a 64-byte boundary. A write outside them fails
/// the test when the buffer is destroyed; under AddressSanitizer a read does too.
template <class T = uint8_t>
class ExactBuffer {
public:
    explicit ExactBuffer(size_t count, size_t misalignment = 0)
        : bytes_(count * sizeof(T), misalignment), count_(count) {}

    explicit ExactBuffer(const std::vector<T>& values, size_t misalignment = 0)
        : ExactBuffer(values.size(), misalignment) {
        std::ranges::copy(values, data());
    }

    T* data() const { return reinterpret_cast<T*>(bytes_.data()); }
    size_t size() const { return count_; }
    T* begin() const { return data(); }
    T* end() const { return data() + count_; }
    T& operator[](size_t i) const { return data()[i]; }
    std::vector<T> values() const { return {begin(), end()}; }

private:
    FencedBytes bytes_;
    size_t count_;
};

/// A copy of `bytes` and `slack` zero bytes, directly before a page that may not be touched.
class GuardedBytes {
public:
    explicit GuardedBytes(std::span<const uint8_t> bytes, size_t slack = 0);
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    ~GuardedBytes();

    uint8_t* data() const { return data_; }

private:
    size_t mappedBytes_;
    uint8_t* mapping_;
    uint8_t* data_;
};

}  // namespace kolac::test
