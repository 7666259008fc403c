#pragma once
// Tidying the log folder at start: log files older than 30 days go.

#include <chrono>
#include <cstddef>
#include <filesystem>

#include "pavix/library/fs/file_system.h"

namespace pavix::app {

inline constexpr std::chrono::seconds kLogKeepTime{30 * 24 * 60 * 60};

// Deletes every file (whatever its name) directly in `folder` whose last
// write lies more than 30 days before `now`, compared at 100-nanosecond
// precision: a file exactly 30 days old stays, and so do files dated in the
// future, folders and symbolic links. A folder that cannot be listed, an
// entry that cannot be read and a failed deletion are passed over silently.
// Logs "removed {} log file(s) older than 30 days" when it deleted any, and
// answers how many.
std::size_t remove_old_log_files(const std::filesystem::path& folder, std::chrono::system_clock::time_point now,
                                 library::FileSystem& fs = library::default_file_system());

}  // namespace pavix::app
