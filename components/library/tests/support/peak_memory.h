#pragma once
// How much memory a piece of work needs at its peak, measured as the growth
// of the resident high-water mark (VmHWM) of a child process that runs only
// that work. The child starts from a copy of the test's memory, so what the
// test built before is not counted; freed memory that the allocator (or
// AddressSanitizer's quarantine) reuses is not counted either, so the figure
// is a lower bound of what the work allocated and suits an upper limit with a
// generous margin.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

namespace pavix::library::testing {

// The process's resident high-water mark in bytes, or nothing when
// /proc/self/status does not tell it.
inline std::optional<std::uint64_t> resident_high_water_mark() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;  // "VmHWM:  1234 kB"
    }
    return std::nullopt;
}

// Runs work() in a forked child and answers the growth of the child's
// resident high-water mark while it ran, in bytes; nothing (with a test
// failure) when the child could not measure it.
template <class Work>
std::optional<std::uint64_t> peak_memory_growth_of(Work work) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) {
        ADD_FAILURE() << "pipe failed";
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_ends[0]);
        // Start the mark from the child's resident memory now ("5" resets
        // it); a kernel without the reset starts it there at the fork anyway.
        std::ofstream("/proc/self/clear_refs") << "5";
        std::uint64_t growth = UINT64_MAX;
        if (const auto before = resident_high_water_mark()) {
            work();
            if (const auto after = resident_high_water_mark()) growth = *after - *before;
        }
        const bool written = ::write(pipe_ends[1], &growth, sizeof growth) == sizeof growth;
        ::_exit(written ? 0 : 1);  // no exit handlers, no leak check of the test's copy
    }
    ::close(pipe_ends[1]);
    std::uint64_t growth = UINT64_MAX;
    const bool read = child > 0 && ::read(pipe_ends[0], &growth, sizeof growth) == sizeof growth;
    ::close(pipe_ends[0]);
    int status = 0;
    if (child > 0) ::waitpid(child, &status, 0);
    if (!read || growth == UINT64_MAX || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "the child could not measure its memory";
        return std::nullopt;
    }
    return growth;
}

}  // namespace pavix::library::testing
