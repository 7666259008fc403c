#pragma once
// What the scale benchmarks share: the same work measured at a small and a
// large size, reported per item (a fact, a step, a guide) with the ratio of
// the large size's figure to the small one's. The goal is a ratio of at most
// 1.2 per item; memory may grow, but no faster than the work.
//
// Time is taken as CPU time (user and system, all threads) beside the wall
// clock: the machines these run on are shared, and CPU time is the steadier
// of the two. Each figure is printed with the load average at the time.

#include <fmt/format.h>
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace pavix::bench {

inline constexpr double kPerItemGoal = 1.2;

// The one-minute load average of the machine, from /proc.
inline double one_minute_load() {
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
}

// The process's CPU time so far (every thread), in seconds.
inline double process_cpu_seconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

inline double rusage_cpu_seconds(const rusage& usage) {
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The process's CPU time outside the kernel so far (every thread), in
// seconds: beside the whole CPU time, it tells the process's own work from
// the file system's.
inline double user_cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) / 1e6;
}

// The process's peak resident memory since the last reset_peak_rss (or its
// start), in bytes, from /proc.
inline double peak_rss_bytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) * 1024;
    }
    return 0;
}

// The memory resident now, in bytes.
inline double rss_bytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) * 1024;
    }
    return 0;
}

// Starts the peak over from the memory resident now.
inline void reset_peak_rss() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// CPU and wall time of one piece of work in this process, with the peak
// memory it reached above what was resident when it began.
struct Measured {
    double cpu_seconds = 0;
    double user_seconds = 0;  // the part of the CPU time spent outside the kernel
    double wall_seconds = 0;
    double peak_growth_bytes = 0;
    double load = 0;
};

template <class Work>
Measured measure(Work&& work) {
    // Memory that earlier work freed goes back to the system first, so that
    // it is not reused unseen and the peak is this work's own.
    ::malloc_trim(0);
    reset_peak_rss();
    const double resident = rss_bytes();
    const double cpu = process_cpu_seconds();
    const double user = user_cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    work();
    Measured m;
    m.user_seconds = user_cpu_seconds() - user;
    m.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.cpu_seconds = process_cpu_seconds() - cpu;
    m.peak_growth_bytes = std::max(0.0, peak_rss_bytes() - resident);
    m.load = one_minute_load();
    return m;
}

// One line: a per-item figure at both sizes and their ratio against the goal.
inline void print_per_item(std::string_view what, std::string_view unit, double small, double large,
                           double goal = kPerItemGoal) {
    const double ratio = small > 0 ? large / small : 0;
    std::fputs(fmt::format("  {:<44} {:>10.4g} {:<9} {:>10.4g} {:<9} ratio {:5.2f}  {}\n", what, small, unit, large,
                           unit, ratio, ratio <= goal ? "ok" : fmt::format("MISSES the {:.1f}x goal", goal))
                   .c_str(),
               stdout);
}

// One line: memory at both sizes beside how much the work grew.
inline void print_memory(std::string_view what, double small_bytes, double large_bytes, double work_growth) {
    const double growth = small_bytes > 0 ? large_bytes / small_bytes : 0;
    std::fputs(fmt::format("  {:<44} {:>10.1f} MB      {:>10.1f} MB      grew {:5.2f}x for {:.0f}x the work  {}\n",
                           what, small_bytes / 1e6, large_bytes / 1e6, growth, work_growth,
                           growth <= work_growth * kPerItemGoal ? "ok" : "MISSES: memory grows faster than the work")
                   .c_str(),
               stdout);
}

}  // namespace pavix::bench
