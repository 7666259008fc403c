#pragma once
// Running a program that knows nothing of Pavix (cmp, pdfinfo, fc-query,
// Python with fontTools) on what Pavix wrote.

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <utility>

namespace pavix::app::testing {

// The exit status and everything the command printed (standard error too).
inline std::pair<int, std::string> run_tool(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return {-1, ""};
    char buffer[512];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

}  // namespace pavix::app::testing
