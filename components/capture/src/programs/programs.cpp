// The captured window record and the names of programs.

#include "pavix/capture/programs.h"

#include <cstdio>
#include <map>
#include <mutex>

#include "pavix/base/utf.h"
#include "pavix/capture-win32/com.h"
#include "pavix/capture/program_names.h"
#include "pavix/capture/screenshot.h"
#include "pavix/platform/win32/processes.h"
#include "pavix/platform/win32/runtime.h"
#include "pavix/platform/win32/version.h"
#include "pavix/text/unicode.h"
#include "screenshot/rects.h"

namespace pavix::capture {

using namespace pavix::win32;

namespace {

constexpr DWORD kAppUserModelIdUnits = 256;

Elevation record_elevation(capture_win32::Elevation elevation) {
    switch (elevation) {
        case capture_win32::Elevation::NotElevated:
            return Elevation::not_elevated;
        case capture_win32::Elevation::Elevated:
            return Elevation::elevated;
        case capture_win32::Elevation::Unknown:
            break;
    }
    return Elevation::unknown;
}

// Executable path -> application name. A path whose resource names nothing
// is kept too, so each executable is read at most once per process. The
// lock is held across the read: one reader per executable at a time.
struct AppNameCache {
    std::mutex mutex;
    std::map<std::string, std::optional<std::string>> names;
};

// App user model id -> display name; only names that were found.
struct PackagedNameCache {
    std::mutex mutex;
    std::map<std::string, std::string> names;
};

AppNameCache& app_names() {
    static auto* cache = new AppNameCache;  // lives as long as the process
    return *cache;
}

PackagedNameCache& packaged_names() {
    static auto* cache = new PackagedNameCache;
    return *cache;
}

// The description as an application name: nothing when it only repeats the
// executable's file name; a description that is itself a file name loses
// its ".exe".
std::optional<std::string> app_name_for(const std::string& exe_path) {
    const auto description = read_file_description(exe_path);
    if (!description) return std::nullopt;
    std::string name(text::trim_white_space(*description));
    if (name.empty()) return std::nullopt;
    if (eq_ignore_ascii_case(name, capture_win32::path_file_name(exe_path))) return std::nullopt;
    const std::string_view last = capture_win32::path_file_name(name);
    if (last.size() >= 5 && last[last.size() - 4] == '.' && eq_ignore_ascii_case(last.substr(last.size() - 3), "exe"))
        name.resize(name.size() - 4);
    return name;
}

std::optional<std::string> cached_app_name(const std::string& exe_path) {
    auto& cache = app_names();
    std::scoped_lock lock(cache.mutex);
    auto it = cache.names.find(exe_path);
    if (it == cache.names.end()) it = cache.names.emplace(exe_path, app_name_for(exe_path)).first;
    return it->second;
}

// The app user model id of the process a frame window hosts.
std::optional<std::string> hosted_app_id(HWND frame) {
    const auto hosted = capture_win32::frame_hosted_process(frame);
    if (!hosted) return std::nullopt;
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, *hosted);
    if (!process) return std::nullopt;
    char16_t id[kAppUserModelIdUnits] = {};
    UINT32 length = kAppUserModelIdUnits;
    const LONG status = GetApplicationUserModelId(process, &length, id);
    CloseHandle(process);
    if (status != static_cast<LONG>(ERROR_SUCCESS)) return std::nullopt;  // an unpackaged program
    std::u16string_view units(id, kAppUserModelIdUnits);
    units = units.substr(0, std::min(units.find(u'\0'), units.size()));
    if (units.empty()) return std::nullopt;
    return base::utf16_to_utf8_lossy(units);
}

std::optional<std::string> hosted_app_name(HWND frame) {
    const auto id = hosted_app_id(frame);
    if (!id) return std::nullopt;
    auto& cache = packaged_names();
    {
        std::scoped_lock lock(cache.mutex);
        if (const auto it = cache.names.find(*id); it != cache.names.end()) return it->second;
    }
    // Asked without the lock: two threads may ask at once, the later answer stays.
    auto name = packaged_app_display_name(*id);
    if (!name) return std::nullopt;
    std::scoped_lock lock(cache.mutex);
    cache.names.insert_or_assign(*id, *name);
    return name;
}

// One sub-block's FileDescription, trimmed; nothing when it is missing or blank.
std::optional<std::string> description_in(const void* block, std::string_view language) {
    const std::u16string query =
        base::utf8_to_utf16("\\StringFileInfo\\" + std::string(language) + "\\FileDescription");
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block, query.c_str(), &value, &length) || !value || length == 0) return std::nullopt;
    std::u16string_view units(static_cast<const char16_t*>(value), length);
    while (!units.empty() && units.back() == u'\0') units.remove_suffix(1);
    std::string text(text::trim_white_space(base::utf16_to_utf8_lossy(units)));
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace

std::optional<std::string> read_file_description(std::string_view exe_path) {
    const std::u16string path = base::utf8_to_utf16(exe_path);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    if (size == 0) return std::nullopt;
    std::vector<std::uint64_t> block((size + 7) / 8, 0);  // aligned for the records inside
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return std::nullopt;

    std::vector<std::string> languages;
    void* table = nullptr;
    UINT table_bytes = 0;
    if (VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &table, &table_bytes) && table &&
        table_bytes >= 4) {
        const auto* words = static_cast<const std::uint8_t*>(table);
        const unsigned language = words[0] | (words[1] << 8);
        const unsigned code_page = words[2] | (words[3] << 8);
        char first[9];
        std::snprintf(first, sizeof first, "%04x%04x", language, code_page);
        languages.emplace_back(first);
    }
    languages.emplace_back("040904b0");
    for (const auto& language : languages)
        if (auto description = description_in(block.data(), language)) return description;
    return std::nullopt;
}

std::optional<std::string> packaged_app_display_name(std::string_view app_user_model_id) {
    capture_win32::register_runtime_use();
    auto info = runtime::AppInfo::GetFromAppUserModelId(base::utf8_to_utf16(app_user_model_id));
    if (!info) return std::nullopt;
    auto display = (*info)->DisplayInfo();
    if (!display) return std::nullopt;
    const auto name = (*display)->DisplayName();
    if (!name) return std::nullopt;
    std::string trimmed(text::trim_white_space(base::utf16_to_utf8_lossy(*name)));
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

RecordWindow build_record_window(const capture_win32::WindowInfo& info) {
    RecordWindow window;
    if (info.exe_path) window.exe = std::string(capture_win32::path_file_name(*info.exe_path));
    window.remote_session = (window.exe && is_remote_session_client(*window.exe)) ||
                            (info.hosted_exe && is_remote_session_client(*info.hosted_exe));
    window.title = info.title;
    window.pid = info.pid;
    window.frame = info.frame;
    window.elevation = record_elevation(info.elevation);
    if (info.exe_path) window.app_name = cached_app_name(*info.exe_path);
    if (info.hwnd && capture_win32::window_class_name(info.hwnd) == "ApplicationFrameWindow")
        window.hosted_app = hosted_app_name(info.hwnd);
    window.hosted_exe = info.hosted_exe;
    window.shell = is_shell_surface(info);
    return window;
}

}  // namespace pavix::capture
