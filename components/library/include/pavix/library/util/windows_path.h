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

#include <optional>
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

// An absolute path by Windows' rules: a prefix (drive, share, verbatim or
// device) followed by a root. C:\x, \\server\share\x and \\?\C:\x are;
// C:x, \x and x are not. Files the user picks (a package to save or to open)
// may live on a share, unlike a library.
[[nodiscard]] bool is_windows_absolute_path(std::string_view path) noexcept;

// is_windows_absolute_path on Windows; on Linux, a path that begins with "/".
[[nodiscard]] bool is_absolute_file_path(const Path& path) noexcept;

// The rule above on Windows; on Linux, a path that begins with "/".
[[nodiscard]] bool is_local_absolute_folder(const Path& path) noexcept;

// Which rules read a path given as text: Windows' (the Windows build, and
// tests of the Windows forms on any build), or POSIX's, under which the Linux
// build counts an absolute path ("/...") as a rooted drive path and separates
// with "/" alone.
enum class PathRules { windows, posix };

#ifdef _WIN32
inline constexpr PathRules kNativePathRules = PathRules::windows;
#else
inline constexpr PathRules kNativePathRules = PathRules::posix;
#endif

// Where a file the user picks may be: a rooted drive path (C:\x, C:/x), a
// share (\\server\share\x) or their verbatim forms (\\?\C:\x,
// \\?\UNC\server\share\x). Device paths, other verbatim paths,
// drive-relative, rooted-only and relative paths are not.
[[nodiscard]] bool is_drive_or_share_path(std::string_view path, PathRules rules = kNativePathRules) noexcept;

// is_windows_local_drive_path under Windows' rules; under POSIX's, a path
// that begins with "/".
[[nodiscard]] bool is_local_drive_path(std::string_view path, PathRules rules = kNativePathRules) noexcept;

// The path's last component when it is an ordinary name: empty components
// and "." are passed over (C:\x\a.pdf\ and C:\x\a.pdf\. name a.pdf), while
// "..", a bare prefix or root (C:\, \\server\share) and an empty path have
// none.
[[nodiscard]] std::optional<std::string_view> path_file_name(std::string_view path,
                                                             PathRules rules = kNativePathRules) noexcept;

// A file name's extension: the text after its last ".", unless that "." is
// the name's first character. "a.b.pdf" has "pdf", "a." has "", while
// ".pdf", "a" and ".." have none.
[[nodiscard]] std::optional<std::string_view> file_name_extension(std::string_view name) noexcept;

}  // namespace pavix::library
