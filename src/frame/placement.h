// How a state object lies in the memory that a caller provides.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace kolac {

/// The least multiple of `boundary`, a power of two, that is not below `size`.
template <std::integral Size>
constexpr Size roundUp(Size size, std::type_identity_t<Size> boundary) {
    return (size + boundary - 1) & ~(boundary - 1);
}

template <class T>
T* alignUp(T* pointer, size_t boundary) {
    return reinterpret_cast<T*>(roundUp(reinterpret_cast<uintptr_t>(pointer), boundary));
}

/// The state that lies at `memory` rounded up to `Boundary`. It is const if the memory is.
template <class State, size_t Boundary, class Memory>
auto* stateAt(Memory* memory) {
    using Result = std::conditional_t<std::is_const_v<Memory>, const State, State>;
    return reinterpret_cast<Result*>(roundUp(reinterpret_cast<uintptr_t>(memory), Boundary));
}

/// The stateId whose bytes in memory are `kind`, 'A', 'M', 'C'.
constexpr int32_t stateTag(uint8_t kind) { return 0x434D4100 | kind; }

/// A pointer from a state's header into the state's own block. It has four bytes on every target, which keeps
/// the sizes that GetSize reports the same everywhere. All zero bits are the null pointer.
template <class T>
class Offset {
public:
    Offset() = default;
    Offset(const Offset&) = delete;  // the distance holds only where it is stored
    Offset& operator=(const Offset&) = delete;

    Offset& operator=(T* target) {
        distance_ = target == nullptr ? 0 : static_cast<int32_t>(reinterpret_cast<uintptr_t>(target) - address());
        return *this;
    }

    explicit operator bool() const { return distance_ != 0; }

    /// Only for a pointer that is not null.
    T* get() const { return reinterpret_cast<T*>(address() + distance_); }
    T* operator->() const { return get(); }

private:
    uintptr_t address() const { return reinterpret_cast<uintptr_t>(this); }

    int32_t distance_;
};

}  // namespace kolac
