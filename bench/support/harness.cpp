/*
 * Runs the benchmarks and turns their times into a table of ratios. Timed and Ratio objects with
 * static lifetime register benchmarks and table rows before main starts. main then takes out its
 * own two options, lets the library run what is left, and has Collector gather the times. Their
 * medians go to ratiosOf, and the ratios are printed and, on request, saved. A file saved by one
 * run can be read back by another to fill the last column.
 */
#include "support/harness.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string_view>

namespace kolac::bench {
namespace {

using Numbers = std::map<std::string, double>;

// A static inside a function is built at its first use. Ratio constructors in other translation
// units run in no fixed order before main, and a plain global vector might not exist yet when they
// append to it.
std::vector<Ratio::Row>& rows() {
    static std::vector<Ratio::Row> all;
    return all;
}

// Identifies a row in the maps and in saved files. Two rows with the same work and against would
// overwrite each other.
std::string keyOf(const Ratio::Row& row) { return row.work + " / " + row.against; }

// NaN stands for a number that is missing.
double lookUp(const Numbers& numbers, const std::string& name) {
    const auto found = numbers.find(name);
    return found == numbers.end() ? NAN : found->second;
}

// Collects the repetitions of each benchmark and prints nothing.
class Collector : public benchmark::BenchmarkReporter {
public:
    // Returning false here would make the library give up the run.
    bool ReportContext(const Context&) override { return true; }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // With repetitions the library also reports aggregates such as mean and deviation,
            // which must not be counted as samples.
            if (run.run_type != Run::RT_Iteration) continue;
            if (run.error_occurred) {
                std::fprintf(stderr, "%s: %s\n", run.benchmark_name().c_str(), run.error_message.c_str());
                // The other benchmarks still run and the table is still printed; main turns this
                // into exit status 1.
                failed = true;
                continue;
            }
            // An item rate gives the time per item: a million items per second become 1000 ns.
            // Without one, the time per iteration is taken, in nanoseconds unless the benchmark
            // sets another unit.
            const auto rate = run.counters.find("items_per_second");
            times_[run.benchmark_name()].push_back(rate != run.counters.end() ? 1e9 / rate->second
                                                                              : run.GetAdjustedCPUTime());
        }
    }

    Numbers medianNanoseconds() {
        Numbers medians;
        for (auto& [name, times] : times_) {
            std::ranges::sort(times);
            // Eleven times give the sixth smallest; an even number gives the upper of the middle
            // two. An entry exists only once a time was added, so the list is not empty.
            medians[name] = times[times.size() / 2];
        }
        return medians;
    }

    bool failed = false;

private:
    std::map<std::string, std::vector<double>> times_;
};

Numbers ratiosOf(const Numbers& times) {
    Numbers ratios;
    for (const auto& row : rows()) {
        double fastest = NAN;
        // fmin ignores a NaN operand, so peers that were not timed drop out. With 80 ns, a missing
        // peer and 120 ns of ours the ratio is 1.5. If no peer was timed, the NaN stays and the
        // row gets no ratio.
        for (const auto& name : row.theirs) fastest = std::fmin(fastest, lookUp(times, name));
        const double ratio = lookUp(times, row.ours) / fastest;
        if (!std::isnan(ratio)) ratios[keyOf(row)] = ratio;
    }
    return ratios;
}

// The value goes first because names contain spaces; restore then takes the rest of the line as
// the name.
void save(const Numbers& numbers, const std::string& path) {
    std::ofstream file(path);
    for (const auto& [name, value] : numbers) file << value << ' ' << name << '\n';
}

Numbers restore(const std::string& path) {
    Numbers numbers;
    // An empty or unreadable path fails the first read, which gives an empty map and a column of
    // dashes.
    std::ifstream file(path);
    double value = 0;
    for (std::string name; std::getline(file >> value >> std::ws, name);) numbers[name] = value;
    return numbers;
}

std::string cell(double value) {
    char text[32] = "-";
    // False for NaN as well as for 0, so a missing ratio and an absent target both print as a
    // dash.
    if (value > 0) std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

void print(const Numbers& times, const Numbers& ratios, const Numbers& nativeRatios) {
    for (const auto& [name, time] : times) std::printf("%-48s %12.1f ns\n", name.c_str(), time);

    std::printf("\nOur time over theirs (medians):\n\n");
    constexpr auto Line = "| %-44s | %-28s | %6s | %7s | %6s |\n";
    std::printf(Line, "work", "against", "target", "default", "native");
    std::printf(Line, "---", "---", "---:", "---:", "---:");
    for (const auto& row : rows()) {
        // A filter on the command line may have skipped the row's benchmark.
        if (!times.contains(row.ours)) continue;
        std::printf(Line, row.work.c_str(), row.against.c_str(), cell(row.target).c_str(),
                    cell(lookUp(ratios, keyOf(row))).c_str(), cell(lookUp(nativeRatios, keyOf(row))).c_str());
    }
}

// Removes "prefix<value>" from the arguments and returns the value.
std::string takeOption(std::vector<std::string>& arguments, std::string_view prefix) {
    const auto found = std::ranges::find_if(arguments, [&](const std::string& a) { return a.starts_with(prefix); });
    if (found == arguments.end()) return {};
    std::string value = found->substr(prefix.size());
    arguments.erase(found);
    return value;
}

}  // namespace

Timed::Timed(const std::string& name, const std::function<void(benchmark::State&)>& body) {
    benchmark::RegisterBenchmark(name.c_str(), body);
}

Ratio::Ratio(Row row) { rows().push_back(std::move(row)); }

}  // namespace kolac::bench

int main(int argc, char** argv) {
    using namespace kolac::bench;

    // Many short repetitions in random order, so that a noisy neighbour hits both sides of a ratio alike.
    // The user's own options come later and win.
    std::vector<std::string> arguments = {argv[0], "--benchmark_repetitions=11", "--benchmark_min_time=0.03",
                                          "--benchmark_enable_random_interleaving=true"};
    arguments.insert(arguments.end(), argv + 1, argv + argc);
    // Both options must be gone before the library sees the arguments, since it reports those it
    // does not know and main would stop.
    const std::string savePath = takeOption(arguments, "--save-ratios=");
    const std::string nativePath = takeOption(arguments, "--native-ratios=");

    // The pointers reach into the strings, so the list must not change from here on.
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    int count = static_cast<int>(pointers.size());
    benchmark::Initialize(&count, pointers.data());
    if (benchmark::ReportUnrecognizedArguments(count, pointers.data())) return 1;

    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    const Numbers times = collector.medianNanoseconds();
    const Numbers ratios = ratiosOf(times);
    if (!savePath.empty()) save(ratios, savePath);
    print(times, ratios, restore(nativePath));
    return collector.failed ? 1 : 0;
}
