#pragma once
// Whether two folder paths name the same folder on disk.

#include <optional>

#include "pavix/library/fs/file_system.h"

namespace pavix::library {

// Both paths resolved through the file system (links followed, real letter
// case) and compared component by component; nothing when either cannot be
// resolved (it does not exist yet, say), so the caller picks its own
// fall-back comparison.
[[nodiscard]] std::optional<bool> same_resolved_folder(const Path& a, const Path& b, FileSystem& fs);

// The two paths' components are equal: "/a//b/" and "/a/b" are, "/a/./b"
// and "/a/b" too, "/a/../b" and "/b" are not (".." is left as it is).
[[nodiscard]] bool same_path_components(const Path& a, const Path& b);

}  // namespace pavix::library
