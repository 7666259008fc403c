#pragma once
// Every line the platform log receives while it lives, as "LEVEL [target]
// message", for tests that check what was logged.

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pavix/platform/log.h"

namespace pavix::library::testing {

class LogLines {
public:
    LogLines() {
        std::scoped_lock lock(mutex());
        lines().clear();
        platform::set_log_sink(&collect);
    }
    ~LogLines() { platform::set_log_sink(nullptr); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    [[nodiscard]] std::vector<std::string> take() {
        std::scoped_lock lock(mutex());
        return std::exchange(lines(), {});
    }

private:
    static void collect(platform::LogLevel level, std::string_view target, std::string_view message) {
        const char* name = level == platform::LogLevel::info   ? "INFO"
                           : level == platform::LogLevel::warn ? "WARN"
                                                               : "ERROR";
        std::scoped_lock lock(mutex());
        lines().push_back(std::string(name) + " [" + std::string(target) + "] " + std::string(message));
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> l;
        return l;
    }
};

}  // namespace pavix::library::testing
