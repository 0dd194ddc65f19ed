#pragma once

#include <cstdint>
#include <vector>

namespace kolac::test {

/// Builds a stream bit by bit, most significant first, sharing no code with the library's writers.
class BitString {
public:
    BitString& put(uint64_t value, int nBits) {
        for (int i = nBits - 1; i >= 0; --i, ++size_) {
            if (size_ % 8 == 0) bytes_.push_back(0);
            bytes_.back() |= static_cast<uint8_t>((value >> i & 1) << (7 - size_ % 8));
        }
        return *this;
    }

    BitString& alignToByte() { return put(0, -size_ & 7); }

    /// In bits.
    int size() const { return size_; }

    /// The last byte is filled up with zeros.
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    int size_ = 0;
};

}  // namespace kolac::test
