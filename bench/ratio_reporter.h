#pragma once
// The console report of Google Benchmark, remembering each benchmark's time
// per iteration so that a bench can print how two of them compare. A
// benchmark run with repetitions counts with the median of its repetitions.
//
// Benchmarks are named by their function and arguments only ("BM_Search/8"),
// whatever their time unit, minimum time, repetitions or timer.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench_machine.h"

namespace pavix::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const std::string name =
                run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") times_[name] = seconds;
            } else if (run.repetitions <= 1) {
                times_[name] = seconds;
            }
        }
    }

    // The time of `numerator` divided by the time of `denominator`, when both ran.
    [[nodiscard]] std::optional<double> ratio(const std::string& numerator, const std::string& denominator) const {
        const auto a = times_.find(numerator), b = times_.find(denominator);
        if (a == times_.end() || b == times_.end() || b->second <= 0) return std::nullopt;
        return a->second / b->second;
    }

    // Prints "<what>: <ratio>x the time of <baseline> (<threads>; goal ...)"
    // when both ran; without a goal when `goal` is 0.
    void print_ratio(const std::string& what, const std::string& ours, const std::string& theirs,
                     const std::string& baseline, const std::string& threads, double goal = 0) const {
        const auto r = ratio(ours, theirs);
        if (!r) return;
        if (goal > 0) {
            std::printf("%s: %.2fx the time of %s (%s; goal: at most %.2fx)\n", what.c_str(), *r, baseline.c_str(),
                        threads.c_str(), goal);
        } else {
            std::printf("%s: %.2fx the time of %s (%s)\n", what.c_str(), *r, baseline.c_str(), threads.c_str());
        }
    }

private:
    std::map<std::string, double> times_;
};

// Initialises Google Benchmark with the repetitions of different benchmarks
// run in random interleaved order unless the command line says otherwise, so
// that both sides of a comparison meet the same load on a shared machine,
// and prints the machine's load.
inline bool initialize(int& argc, char**& argv) {
    static std::vector<char*> arguments;
    static std::string interleave = "--benchmark_enable_random_interleaving=true";
    arguments.assign(argv, argv + argc);
    arguments.insert(arguments.begin() + 1, interleave.data());
    arguments.push_back(nullptr);
    argc = static_cast<int>(arguments.size()) - 1;
    argv = arguments.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
    std::printf("load average at the start: %s (%d processors)\n", load_average().c_str(), machine_cpus());
    return true;
}

// Prints the machine's load at the end of the run.
inline void finish() {
    std::printf("load average at the end: %s\n", load_average().c_str());
    benchmark::Shutdown();
}

}  // namespace pavix::bench
