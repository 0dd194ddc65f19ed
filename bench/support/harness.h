// Benchmarks, and the table of ratios with which a run ends.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

namespace kolac::bench {

/// Registers a benchmark under the name "work/who", such as "fft/64/kolac". Its time is that of an iteration, or
/// of an item if it calls SetItemsProcessed.
struct Timed {
    Timed(const std::string& name, const std::function<void(benchmark::State&)>& body);
};

/// Registers a row of the table: the time of `ours` over that of the fastest of `theirs`.
struct Ratio {
    struct Row {
        std::string work;
        std::string against;
        std::string ours;
        std::vector<std::string> theirs;
        double target = 0;  // 0 for none
    };

    explicit Ratio(Row row);
};

/// Times `step`, whose effect is what it writes to memory.
template <class Step>
void repeat(benchmark::State& state, Step step) {
    for (auto _ : state) {
        step();
        benchmark::ClobberMemory();
    }
}

/// An array at a multiple of 64 bytes, so that a timing does not depend on where the heap put it.
template <class T>
class Aligned {
public:
    explicit Aligned(size_t count) : lines_((count * sizeof(T) + sizeof(Line) - 1) / sizeof(Line)) {}
    explicit Aligned(const std::vector<T>& values) : Aligned(values.size()) {
        std::copy(values.begin(), values.end(), data());
    }

    T* data() { return reinterpret_cast<T*>(lines_.data()); }

private:
    struct alignas(64) Line {
        char bytes[64];
    };

    std::vector<Line> lines_;
};

}  // namespace kolac::bench
