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

bool is_local_absolute_folder(const Path& path) noexcept {
#ifdef _WIN32
    return is_windows_local_drive_path(path.string());
#else
    return path.native().starts_with('/');
#endif
}

}  // namespace pavix::library
