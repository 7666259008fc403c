#pragma once
// How Windows reads the start of a path, as pure text rules: drive paths
// (C:\Guides, C:/Guides), drive-relative paths (C:Guides), paths rooted on the
// current drive (\Guides), network shares (\\server\share), the verbatim forms
// (\\?\C:\Guides, \\?\UNC\server\share, \\?\Volume{…}) and device paths
// (\\.\COM1). Nothing here touches the disk, so the rules are tested with
// Windows strings on any machine.
//
// A library must live in a folder on this PC: a drive path with its root, or
// a verbatim drive path. The Linux build counts a POSIX absolute path as such
// a folder (is_local_absolute_folder).

#include <string_view>

#include "pavix/library/fs/file_system.h"

namespace pavix::library {

// What a Windows path begins with.
enum class WindowsPathPrefix {
    none,           // no prefix: relative, or rooted on the current drive (\Guides)
    disk,           // C:
    verbatim_disk,  // \\?\C:
    unc,            // \\server\share (either separator)
    verbatim_unc,   // \\?\UNC\server\share
    verbatim,       // \\?\ followed by anything else (\\?\Volume{…}\)
    device,         // \\.\COM1 (either separator)
};

struct WindowsPathForm {
    WindowsPathPrefix prefix = WindowsPathPrefix::none;
    // A separator follows the prefix (or, without a prefix, starts the path).
    // Verbatim and network prefixes always count as rooted.
    bool rooted = false;

    friend bool operator==(const WindowsPathForm&, const WindowsPathForm&) = default;
};

// The prefix rules of Windows: "\" and "/" both separate, except in a
// verbatim path, where only "\" does (so \\?\C:/x is no drive path), and a
// drive letter is one ASCII letter followed by ":".
[[nodiscard]] WindowsPathForm classify_windows_path(std::string_view path) noexcept;

// An absolute path on a drive of this PC: C:\ or C:/ with whatever follows,
// or \\?\C: (with or without more). Shares, device paths, verbatim paths of
// another kind, C:Guides, \Guides and relative paths are not.
[[nodiscard]] bool is_windows_local_drive_path(std::string_view path) noexcept;

// The rule above on Windows; on Linux, a path that begins with "/".
[[nodiscard]] bool is_local_absolute_folder(const Path& path) noexcept;

}  // namespace pavix::library
