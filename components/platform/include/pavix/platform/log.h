#pragma once
// The platform layer's only way to say something to the log. The components
// below the application have no logging library; the application installs a
// sink that forwards to its log file. Until then lines go to standard error.

#include <string_view>

namespace pavix::platform {

enum class LogLevel { error, warn, info };

using LogSink = void (*)(LogLevel level, std::string_view target, std::string_view message);

// Replaces the sink for every thread; nullptr restores the standard-error sink.
void set_log_sink(LogSink sink) noexcept;

void log(LogLevel level, std::string_view target, std::string_view message) noexcept;

}  // namespace pavix::platform
