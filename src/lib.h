#pragma once
// Start-up: `run` tidies up after a portable self-update, creates the managed
// services, registers the framework plugins and handlers, has the
// application context generated on a thread of its own and runs the event
// loop.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pavix/framework/config.h"

namespace pavix::app {

// Builds the application context; runs once, on a thread with an 8 MiB stack.
using ContextFactory = std::function<std::expected<framework::Context, std::string>()>;

// The exit codes of start-up.
inline constexpr int kExitBuildFailed = 1;
inline constexpr int kExitContextFailed = 101;

// The operating system's side of the portable clean-up, replaceable in tests.
struct PortableCleanupOs {
    // Waits for the process to end, for at most the given milliseconds;
    // failures are ignored.
    std::function<void(std::uint32_t pid, int timeout_ms)> wait_for_process;
    std::function<void(const std::filesystem::path&)> remove_file;
    std::filesystem::path program;
};

// The process id of a "--replaced=" argument: an optional "+" and decimal
// digits forming an unsigned 32-bit value; nothing for any other argument.
[[nodiscard]] std::optional<std::uint32_t> replaced_process_id(std::string_view argument);

// For a portable copy: waits for the first valid "--replaced=" process (at
// most 10,000 ms), then deletes the program path with the extension
// "exe.old". Every failure is ignored.
void portable_cleanup(std::span<const std::string> args, const PortableCleanupOs& os);
[[nodiscard]] PortableCleanupOs system_cleanup_os();

// True when the first argument (after the program path) is at least 19 bytes
// and begins with "chrome-extension://": the process is then the browser
// link's native-messaging host, not the application.
[[nodiscard]] bool is_browser_host_mode(std::span<const std::string> args);

// Starts the application and answers the process's exit code. `args` are the
// command-line arguments after the program path.
int run(std::span<const std::string> args, const ContextFactory& generate_context);

}  // namespace pavix::app
