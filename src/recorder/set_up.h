#pragma once
// The recorder's set-up, the last step of setup: the display name and the
// library folder from the recorder preferences, the app-data folder (base of
// "recordings" and of the library registry), and a usable library folder
// with its "guides" folder and library marker.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace pavix::framework {
class App;
}

namespace pavix::app {

// Runs once per process: a second call after a successful one does nothing.
// Failures are logged; the recorder and the user then stay unset and their
// commands answer that they are not ready.
void set_up_recorder(framework::App& app);

// Creates the folder's "guides" folder (with its parents) and writes the
// library marker unless one is there. Answers the failure's text.
[[nodiscard]] std::expected<void, std::string> prepare_default_library_folder(const std::filesystem::path& folder);

// Writes ".zuvrak-library.json" {formatVersion 1, id, name "Pavix"} unless a
// file of that name is there, whatever it holds.
[[nodiscard]] std::expected<void, std::string> write_default_library_marker(const std::filesystem::path& folder);

// 32 lower-case hexadecimal digits: the nanoseconds since 1970 (read at
// 100 ns precision; 0 before 1970) as a 128-bit number, with the process id
// XORed into its lowest bits.
[[nodiscard]] std::string default_library_marker_id(std::chrono::system_clock::time_point now,
                                                    std::uint32_t process_id);

// The recorder's unique value by the same rule, now and for this process: it
// names session ids, the recorder's temporary files and staging folders.
[[nodiscard]] std::string recorder_unique_value();

}  // namespace pavix::app
