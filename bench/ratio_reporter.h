#pragma once
// The console report of Google Benchmark, remembering each benchmark's time
// per iteration so that a bench can print how two of them compare.

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pavix::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }

    // The time of `numerator` divided by the time of `denominator`, when both ran.
    [[nodiscard]] std::optional<double> ratio(const std::string& numerator, const std::string& denominator) const {
        const auto a = times_.find(numerator), b = times_.find(denominator);
        if (a == times_.end() || b == times_.end() || b->second <= 0) return std::nullopt;
        return a->second / b->second;
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace pavix::bench
