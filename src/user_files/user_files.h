#pragma once
// The user's settings, backup and brand files: the page builds and parses
// their contents itself; the application checks that the path the user
// picked is of the right kind, holds each kind to its size limit, and reads
// or writes the text as it is.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "pavix/framework/invoke.h"
#include "pavix/library/fs/file_system.h"
#include "pavix/library/util/windows_path.h"
#include "system/command_error.h"

namespace pavix::app {

struct UserFileKind {
    std::string_view extension;  // without its point
    std::string_view code;       // the CommandError code of a path or file refused for this kind
    std::string_view message;    // the sentence sent with that code
    std::uint64_t max_bytes;     // for the text written and the file read
};

inline constexpr UserFileKind kSettingsFile{"zuvsettings", "notSettingsFile",
                                            "Choose a Pavix settings file (.zuvsettings).", 262'144};
inline constexpr UserFileKind kBackupFile{"zuvbackup", "notBackupFile", "Choose a Pavix backup file (.zuvbackup).",
                                          268'435'456};
inline constexpr UserFileKind kBrandFile{"zuvbrand", "notBrandFile", "Choose a Pavix brand file (.zuvbrand).",
                                         33'554'432};

inline constexpr std::string_view kUserFileTooLarge = "That is too large to save.";

// Accepts a drive or share path (is_drive_or_share_path) whose file name has
// the kind's extension in any letter case; refuses anything else with the
// kind's code and message. Looks at the text only.
[[nodiscard]] std::expected<void, CommandError> check_user_file_path(
    const UserFileKind& kind, std::string_view path, library::PathRules rules = library::kNativePathRules);

// Replaces the file whole with the text (atomically), or leaves it as it was.
[[nodiscard]] std::expected<void, CommandError> write_user_file(
    const UserFileKind& kind, std::string_view path, std::string_view contents,
    library::FileSystem& fs = library::default_file_system());

// The file's text exactly as stored, a byte-order mark included. A file over
// the kind's limit is refused as not being of the kind; at most the limit and
// one byte are ever read, so a file that grows meanwhile is never loaded whole.
[[nodiscard]] std::expected<std::string, CommandError> read_user_file(
    const UserFileKind& kind, std::string_view path, library::FileSystem& fs = library::default_file_system());

// Command bodies.
void settings_read_file(framework::Invoke& call);
void settings_write_file(framework::Invoke& call);
void backup_read_file(framework::Invoke& call);
void backup_write_file(framework::Invoke& call);
void brands_read_file(framework::Invoke& call);
void brands_write_file(framework::Invoke& call);

}  // namespace pavix::app
