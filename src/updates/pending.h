#pragma once
// The pending record: "pending.json" in the updates folder names the
// downloaded release waiting beside it as "setup.exe", keeps its signature
// for the check before installing, and counts the installation attempts.
//
//     {"version":"1.0.3","signature":"<base64>","attempts":0}
//
// Written compactly in that key order. Reading accepts blanks around the
// tokens and ignores other keys; all three keys are required, `attempts` is
// a whole number from 0 to 4,294,967,295, a key may appear once, and only
// blanks may follow the object. A record that does not read counts as no
// pending update.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "pavix/library/fs/io_error.h"

namespace pavix::app {

inline constexpr std::string_view kPendingFileName = "pending.json";
inline constexpr std::string_view kSetupFileName = "setup.exe";

struct Pending {
    std::string version;    // the found update's version text
    std::string signature;  // the found update's signature text, unchanged
    std::uint32_t attempts = 0;

    friend bool operator==(const Pending&, const Pending&) = default;
};

[[nodiscard]] std::string pending_to_json(const Pending& pending);
[[nodiscard]] std::expected<Pending, std::string> parse_pending(std::string_view text);

// "pending.json" of the updates folder; fails when it is missing,
// unreadable or invalid.
[[nodiscard]] std::expected<Pending, std::string> read_pending_update(const std::filesystem::path& updates_folder);

// Replaces "pending.json" atomically (a temporary file beside it, renamed
// over it), so that a write broken off never leaves a torn record.
[[nodiscard]] std::expected<void, library::IoError> write_pending_update(const std::filesystem::path& updates_folder,
                                                                         const Pending& pending);

}  // namespace pavix::app
