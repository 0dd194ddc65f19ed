// Arguments for the argument fuzzers: every integer and record field from a boundary-heavy set, every buffer a
// heap block of exactly its documented size, and states of every kind, built from drawn arguments too, so that
// an export can be handed a state of another kind.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

#include "support/input.h"

namespace kolac::fuzz {

/// Thrown for a documented size that is beyond the fuzzer's memory: the call is not made.
struct TooLarge {};

/// Buffers above this many bytes are not made, nor more than LargestTotal bytes for one call.
constexpr int64_t LargestBuffer = int64_t{1} << 20;
constexpr int64_t LargestTotal = int64_t{1} << 23;

/// One exported function: its name and a call with drawn arguments.
struct Export {
    const char* name;
    void (*call)(class Draw&);
};

class Draw : public Input {
public:
    Draw(const uint8_t* data, size_t size) : Input(data, size) {}
    Draw(const Draw&) = delete;
    Draw& operator=(const Draw&) = delete;
    ~Draw() {
        for (auto release = releases_.rbegin(); release != releases_.rend(); ++release) (*release)();
    }

    /// 0, +-1, the extremes and values near them, each limit and its neighbours (and their negations), powers of
    /// two and their neighbours, small values, or any value.
    int integer(std::initializer_list<int> limits = {}) {
        const auto wide = [](int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX)); };
        switch (between(0, 13)) {
            case 0: return 0;
            case 1: return 1;
            case 2: return -1;
            case 3: return INT_MIN;
            case 4: return INT_MAX;
            case 5: return INT_MIN + between(1, 1024);
            case 6: return INT_MAX - between(1, 1024);
            case 7:
            case 8:
            case 9:
                if (limits.size() == 0) return between(-2, 2);
                return wide(int64_t{limits.begin()[between(0, static_cast<int>(limits.size()) - 1)]} + between(-1, 1));
            case 10:
                if (limits.size() == 0) return between(-64, 64);
                return wide(-int64_t{limits.begin()[between(0, static_cast<int>(limits.size()) - 1)]});
            case 11: return wide((int64_t{1} << between(0, 31)) * (flag() ? 1 : -1) + between(-1, 1));
            case 12: return between(-300, 300);
            default: return any<int>();
        }
    }

    /// A value of the type T from the boundary set, with T's own extremes.
    template <class T>
    T value(std::initializer_list<int> limits = {}) {
        if constexpr (requires(T t) { t.re; }) {
            using Part = decltype(T::re);
            const Part re = value<Part>(limits);
            return T{re, value<Part>(limits)};
        } else if constexpr (std::is_floating_point_v<T>) {
            return real();
        } else if constexpr (sizeof(T) >= sizeof(int)) {
            return static_cast<T>(integer(limits));
        } else {
            switch (between(0, 3)) {
                case 0: return std::numeric_limits<T>::min();
                case 1: return std::numeric_limits<T>::max();
                case 2: return static_cast<T>(std::numeric_limits<T>::max() - between(0, 2));
                default: return static_cast<T>(integer(limits));
            }
        }
    }

    /// 0, -0, denormals, the extremes, infinities, NaN, powers of two, ordinary values, or any bit pattern.
    float real() {
        switch (between(0, 13)) {
            case 0: return 0.0f;
            case 1: return -0.0f;
            case 2: return FLT_TRUE_MIN * static_cast<float>(flag() ? 1 : -1);
            case 3: return FLT_MIN * 0.5f;
            case 4: return FLT_MAX;
            case 5: return -FLT_MAX;
            case 6: return INFINITY;
            case 7: return -INFINITY;
            case 8: return NAN;
            case 9: return std::ldexp(flag() ? 1.0f : -1.0f, between(-149, 127));
            case 10:
            case 11: return static_cast<float>(between(-40000, 40000)) / static_cast<float>(between(1, 64));
            default: return any<float>();
        }
    }

    /// A heap block of exactly `count` elements (a negative count: none), at any alignment of the element type,
    /// filled with a repeating run of drawn values. Throws TooLarge above LargestBuffer.
    template <class T>
    T* array(int64_t count, std::initializer_list<int> limits = {}) {
        T* const values = block<T>(count);
        const int64_t n = std::max<int64_t>(count, 0);
        const int64_t period = std::min<int64_t>(n, between(1, 24));
        for (int64_t i = 0; i < period; ++i) values[i] = value<T>(limits);
        for (int64_t i = period; i < n; ++i) values[i] = values[i - period];
        return values;
    }

    /// A block of `count` elements that hold 0xA5 bytes, for outputs, at any multiple of `alignment`.
    template <class T>
    T* block(int64_t count, size_t alignment = alignof(T)) {
        if (count > LargestBuffer / static_cast<int64_t>(sizeof(T))) throw TooLarge{};
        const int64_t bytes = std::max<int64_t>(count, 0) * static_cast<int64_t>(sizeof(T));
        total_ += bytes + 64;
        if (total_ > LargestTotal) throw TooLarge{};
        const size_t misalignment = alignment * static_cast<size_t>(between(0, static_cast<int>(64 / alignment) - 1));
        return blocks_.emplace_back(static_cast<size_t>(bytes), misalignment).template data<T>();
    }

    /// One element of a drawn value; for a pointer argument to a single value.
    template <class T>
    T* one(std::initializer_list<int> limits = {}) {
        return array<T>(1, limits);
    }

    /// `count` bytes of drawn stream data followed by `slack` zero bytes, the whole block exactly that long.
    uint8_t* stream(int64_t count, int64_t slack) {
        const int64_t n = std::clamp<int64_t>(count, 0, LargestBuffer);
        uint8_t* const bytes = block<uint8_t>(n + slack);
        const size_t taken = provider_.ConsumeData(bytes, static_cast<size_t>(std::min<int64_t>(n, 4096)));
        for (int64_t i = static_cast<int64_t>(taken); i < n; ++i) bytes[i] = taken ? bytes[i % taken] : 0;
        std::memset(bytes + n, 0, static_cast<size_t>(slack));
        return bytes;
    }

    /// `count` records whose int32 fields all come from the boundary set with the records' limits.
    template <class Record>
    Record* record(std::initializer_list<int> limits, int64_t count = 1) {
        auto* const fields = reinterpret_cast<uint8_t*>(block<Record>(count));
        const size_t bytes = sizeof(Record) * static_cast<size_t>(std::max<int64_t>(count, 0));
        for (size_t at = 0; at + sizeof(int32_t) <= bytes; at += sizeof(int32_t)) {
            const int32_t field = integer(limits);
            std::memcpy(fields + at, &field, sizeof field);
        }
        return reinterpret_cast<Record*>(fields);
    }

    /// `count` pointers, each to its own block of `rowLength` drawn elements.
    template <class T>
    T** rows(int64_t count, int64_t rowLength, std::initializer_list<int> limits = {}) {
        T** const list = block<T*>(count);
        for (int64_t r = 0; r < count; ++r) list[r] = array<T>(rowLength, limits);
        return list;
    }

    /// Runs `release` when the input is done: for what InitAlloc gave.
    void atEnd(std::function<void()> release) { releases_.push_back(std::move(release)); }

private:
    std::vector<Memory> blocks_;
    std::vector<std::function<void()>> releases_;
    int64_t total_ = 0;
};

/// Calls one export of the table, chosen by the input's first bytes, with arguments drawn from the rest.
inline void callOneOf(std::span<const Export> table, const uint8_t* data, size_t size) {
    if (size < 2) return;
    const Export& chosen = table[(data[0] | data[1] << 8) % table.size()];
    Draw draw(data + 2, size - 2);
    try {
        chosen.call(draw);
    } catch (const TooLarge&) {
    }
}

}  // namespace kolac::fuzz
