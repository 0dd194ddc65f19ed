// All memory that the library ever holds comes from the companion library through these helpers.
#pragma once

#include <cstdint>
#include <utility>

#include "frame/placement.h"

namespace kolac {

/// Every block starts at a multiple of this, so a state built at the start of a block needs no rounding.
inline constexpr int BlockAlignment = 64;

/// Null for a count below 1 and when no memory is left.
void* AllocBlock_8u(int nBytes);

/// Null also for a count whose bytes do not fit an int.
float* AllocBlock_32f(int nFloats);

void FreeBlock(void* block);

/// Frees a block at the end of the scope unless release() has handed it on, so that no failure path can leak.
class OwnedBlock {
public:
    explicit OwnedBlock(void* block) : block_(static_cast<uint8_t*>(block)) {}
    OwnedBlock(const OwnedBlock&) = delete;
    OwnedBlock& operator=(const OwnedBlock&) = delete;
    ~OwnedBlock() {
        if (block_ != nullptr) FreeBlock(block_);
    }

    explicit operator bool() const { return block_ != nullptr; }
    uint8_t* get() const { return block_; }

    template <class T = uint8_t>
    T* release() {
        return reinterpret_cast<T*>(std::exchange(block_, nullptr));
    }

private:
    uint8_t* block_;
};

/// Scratch memory for one call: the caller's buffer from its next 64-byte boundary, or else a temporary block.
class WorkBuffer {
public:
    WorkBuffer(uint8_t* callersBuffer, int nBytes)
        : temporary_(callersBuffer == nullptr && nBytes > 0 ? AllocBlock_8u(nBytes) : nullptr),
          start_(callersBuffer == nullptr ? temporary_.get() : alignUp(callersBuffer, BlockAlignment)),
          failed_(start_ == nullptr && nBytes > 0) {}

    /// The caller answers StatusNoMemory.
    bool failed() const { return failed_; }

    template <class T = uint8_t>
    T* get() const {
        return reinterpret_cast<T*>(start_);
    }

private:
    OwnedBlock temporary_;
    uint8_t* start_;
    bool failed_;
};

}  // namespace kolac
