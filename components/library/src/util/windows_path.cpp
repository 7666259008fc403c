#include "pavix/library/util/windows_path.h"

namespace pavix::library {

namespace {

constexpr bool is_separator(char c) noexcept { return c == '\\' || c == '/'; }

constexpr bool is_ascii_letter(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "C:" at the start of the text.
constexpr bool starts_with_drive(std::string_view text) noexcept {
    return text.size() >= 2 && is_ascii_letter(text[0]) && text[1] == ':';
}

// The text up to the next separator; `rest` becomes what follows that
// separator. Verbatim paths separate with "\" only.
std::string_view take_component(std::string_view& rest, bool verbatim) noexcept {
    const std::size_t end = verbatim ? rest.find('\\') : rest.find_first_of("\\/");
    const std::string_view component = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return component;
}

WindowsPathForm classify_double_separator(std::string_view path) noexcept {
    std::string_view rest = path.substr(2);
    // The verbatim marker must be written with backslashes: \\?\ and //?/
    // mean different things to Windows.
    if (path.starts_with("\\\\?\\")) {
        rest = path.substr(4);
        if (rest.starts_with("UNC\\") || rest.starts_with("UNC/")) {
            return {.prefix = WindowsPathPrefix::verbatim_unc, .rooted = true};
        }
        // Only an exact drive: "C:" at the end or before a backslash.
        if (starts_with_drive(rest) && (rest.size() == 2 || rest[2] == '\\')) {
            return {.prefix = WindowsPathPrefix::verbatim_disk, .rooted = true};
        }
        return {.prefix = WindowsPathPrefix::verbatim, .rooted = true};
    }
    if (rest.size() >= 2 && rest[0] == '.' && is_separator(rest[1])) {
        return {.prefix = WindowsPathPrefix::device, .rooted = true};
    }
    const std::string_view server = take_component(rest, false);
    const std::string_view share = take_component(rest, false);
    if (!server.empty() && !share.empty()) return {.prefix = WindowsPathPrefix::unc, .rooted = true};
    // "\\" without a server and a share is no prefix, only a root.
    return {.prefix = WindowsPathPrefix::none, .rooted = true};
}

}  // namespace

WindowsPathForm classify_windows_path(std::string_view path) noexcept {
    if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) return classify_double_separator(path);
    if (starts_with_drive(path)) {
        return {.prefix = WindowsPathPrefix::disk, .rooted = path.size() > 2 && is_separator(path[2])};
    }
    return {.prefix = WindowsPathPrefix::none, .rooted = !path.empty() && is_separator(path[0])};
}

bool is_windows_local_drive_path(std::string_view path) noexcept {
    const WindowsPathForm form = classify_windows_path(path);
    return (form.prefix == WindowsPathPrefix::disk && form.rooted) || form.prefix == WindowsPathPrefix::verbatim_disk;
}

bool is_windows_absolute_path(std::string_view path) noexcept {
    const WindowsPathForm form = classify_windows_path(path);
    return form.prefix != WindowsPathPrefix::none && form.rooted;
}

bool is_absolute_file_path(const Path& path) noexcept {
#ifdef _WIN32
    return is_windows_absolute_path(path.string());
#else
    return path.native().starts_with('/');
#endif
}

bool is_local_absolute_folder(const Path& path) noexcept {
#ifdef _WIN32
    return is_windows_local_drive_path(path.string());
#else
    return path.native().starts_with('/');
#endif
}

bool is_drive_or_share_path(std::string_view path, PathRules rules) noexcept {
    if (rules == PathRules::posix) return path.starts_with('/');
    const WindowsPathForm form = classify_windows_path(path);
    switch (form.prefix) {
        case WindowsPathPrefix::disk:
            return form.rooted;
        case WindowsPathPrefix::unc:
        case WindowsPathPrefix::verbatim_disk:
        case WindowsPathPrefix::verbatim_unc:
            return true;
        default:
            return false;
    }
}

bool is_local_drive_path(std::string_view path, PathRules rules) noexcept {
    return rules == PathRules::posix ? path.starts_with('/') : is_windows_local_drive_path(path);
}

namespace {

// The text after a path's prefix (the drive, the share, the verbatim or
// device marker with what it names), where its folders and name begin.
std::string_view after_windows_prefix(std::string_view path, WindowsPathPrefix prefix) noexcept {
    std::string_view rest = path;
    switch (prefix) {
        case WindowsPathPrefix::none:
            return path;
        case WindowsPathPrefix::disk:
            return path.substr(2);
        case WindowsPathPrefix::verbatim_disk:
            return path.substr(6);
        case WindowsPathPrefix::unc:
            rest = path.substr(2);
            (void)take_component(rest, false);
            (void)take_component(rest, false);
            return rest;
        case WindowsPathPrefix::verbatim_unc:
            rest = path.substr(8);
            (void)take_component(rest, true);
            (void)take_component(rest, true);
            return rest;
        case WindowsPathPrefix::verbatim:
        case WindowsPathPrefix::device:
            rest = path.substr(4);
            (void)take_component(rest, prefix == WindowsPathPrefix::verbatim);
            return rest;
    }
    return rest;
}

}  // namespace

std::optional<std::string_view> path_file_name(std::string_view path, PathRules rules) noexcept {
    bool verbatim = false;
    std::string_view rest = path;
    if (rules == PathRules::windows) {
        const WindowsPathPrefix prefix = classify_windows_path(path).prefix;
        verbatim = prefix == WindowsPathPrefix::verbatim || prefix == WindowsPathPrefix::verbatim_disk ||
                   prefix == WindowsPathPrefix::verbatim_unc;
        rest = after_windows_prefix(path, prefix);
    }
    const std::string_view split_on = rules == PathRules::posix ? "/" : verbatim ? "\\" : "\\/";
    std::optional<std::string_view> last;
    while (!rest.empty()) {
        const std::size_t end = rest.find_first_of(split_on);
        const std::string_view component = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // A verbatim path keeps "." as a component of its own, which is no name.
        if (component.empty() || (component == "." && !verbatim)) continue;
        last = component;
    }
    if (!last || *last == ".." || *last == ".") return std::nullopt;
    return last;
}

std::optional<std::string_view> file_name_extension(std::string_view name) noexcept {
    if (name == "..") return std::nullopt;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

}  // namespace pavix::library
