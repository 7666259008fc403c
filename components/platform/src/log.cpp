#include "pavix/platform/log.h"

#include <atomic>
#include <cstdio>

namespace pavix::platform {
namespace {

void stderr_sink(LogLevel level, std::string_view target, std::string_view message) {
    const char* name = level == LogLevel::error ? "ERROR" : level == LogLevel::warn ? "WARN" : "INFO";
    std::fprintf(stderr, "[%s][%.*s] %.*s\n", name, static_cast<int>(target.size()), target.data(),
                 static_cast<int>(message.size()), message.data());
}

std::atomic<LogSink> g_sink{&stderr_sink};

}  // namespace

void set_log_sink(LogSink sink) noexcept { g_sink.store(sink ? sink : &stderr_sink); }

void log(LogLevel level, std::string_view target, std::string_view message) noexcept {
    try {
        g_sink.load()(level, target, message);
    } catch (...) {
        // A failing sink must not take the calling thread down with it.
    }
}

}  // namespace pavix::platform
