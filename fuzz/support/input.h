// Turns a fuzzer's bytes into arguments. Every buffer is a heap block of exactly the size asked for, so that
// AddressSanitizer holds the library to the sizes and the slack that its headers promise.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

namespace kolac::fuzz {

/// Reports a broken promise that no sanitizer can see.
inline void require(bool condition, const char* promise) {
    if (condition) return;
    std::fprintf(stderr, "broken promise: %s\n", promise);
    std::abort();
}

/// `size` bytes of junk that start `misalignment` bytes after a 64-byte boundary and end with their heap block.
class Memory {
public:
    Memory(size_t size, size_t misalignment) : misalignment_(misalignment) {
        void* block = nullptr;
        require(posix_memalign(&block, 64, misalignment + size) == 0, "the fuzzer has memory");
        block_.reset(static_cast<uint8_t*>(std::memset(block, 0xA5, misalignment + size)));
    }

    template <class T = uint8_t>
    T* data() const {
        return reinterpret_cast<T*>(block_.get() + misalignment_);
    }

private:
    std::unique_ptr<uint8_t, void (*)(void*)> block_{nullptr, std::free};
    size_t misalignment_;
};

class Input {
public:
    Input(const uint8_t* data, size_t size) : provider_(data, size) {}

    bool empty() { return provider_.remaining_bytes() == 0; }
    bool flag() { return provider_.ConsumeBool(); }

    /// Both bounds can occur.
    int between(int lowest, int highest) { return provider_.ConsumeIntegralInRange(lowest, highest); }

    /// Mostly from the range that makes sense, now and then any int.
    int usually(int lowest, int highest) { return between(0, 15) == 15 ? any<int>() : between(lowest, highest); }

    /// Any bit pattern of a number or a record.
    template <class T>
    T any() {
        static_assert(std::is_trivially_copyable_v<T>);
        T value{};
        provider_.ConsumeData(&value, sizeof value);
        return value;
    }

    /// Any bit patterns. A shorter run of bytes is repeated, so that a small input fills a large array.
    template <class T>
    std::vector<T> array(size_t count) {
        std::vector<T> values(count);
        const auto bytes = std::as_writable_bytes(std::span(values));
        if (bytes.empty()) return values;
        const size_t period = provider_.ConsumeData(bytes.data(), std::min<size_t>(bytes.size(), between(1, 1024)));
        for (size_t i = period; period > 0 && i < bytes.size(); ++i) bytes[i] = bytes[i - period];
        return values;
    }

    /// All bytes that are left, and `slack` zeros.
    std::vector<uint8_t> rest(size_t slack = 0) {
        const size_t size = provider_.remaining_bytes();
        std::vector<uint8_t> bytes(size + slack);
        if (size > 0) provider_.ConsumeData(bytes.data(), size);
        return bytes;
    }

    /// For a state or a work buffer, at any alignment.
    Memory memory(size_t size) { return {size, static_cast<size_t>(between(0, 63))}; }

    /// Calls one of the functions with this input.
    template <class... Function>
    void runOneOf(Function... functions) {
        int index = between(0, sizeof...(functions) - 1);
        ((index-- == 0 ? functions(*this) : void()), ...);
    }

protected:
    FuzzedDataProvider provider_;
};

}  // namespace kolac::fuzz
