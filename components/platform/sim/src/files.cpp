// Files as Windows lists them, from the real file system: FindFirstFileW
// looks at one path (no wildcards) without following a symbolic link, and a
// path a test marked is reported as a cloud placeholder.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "state.h"

namespace pavix::win32 {

using sim::detail::current;
using sim::detail::HandleObject;

namespace {

// 100-nanosecond ticks from 1601 to 1970.
constexpr std::uint64_t kTicksTo1970 = 116'444'736'000'000'000;

FILETIME file_time_of(const timespec& time) {
    const std::int64_t ticks = static_cast<std::int64_t>(time.tv_sec) * 10'000'000 + time.tv_nsec / 100;
    const std::uint64_t since_1601 = ticks < 0 && static_cast<std::uint64_t>(-ticks) > kTicksTo1970
                                         ? 0
                                         : kTicksTo1970 + static_cast<std::uint64_t>(ticks);
    return {static_cast<DWORD>(since_1601), static_cast<DWORD>(since_1601 >> 32)};
}

void fill_entry(const std::string& path, const struct stat& st, WIN32_FIND_DATAW& data) {
    data = {};
    if (S_ISDIR(st.st_mode)) {
        data.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    } else if (S_ISLNK(st.st_mode)) {
        data.dwFileAttributes = FILE_ATTRIBUTE_REPARSE_POINT;
        data.dwReserved0 = IO_REPARSE_TAG_SYMLINK;
    } else {
        data.dwFileAttributes = FILE_ATTRIBUTE_ARCHIVE;  // as Windows marks every file written
    }
    data.ftCreationTime = file_time_of(st.st_ctim);
    data.ftLastAccessTime = file_time_of(st.st_atim);
    data.ftLastWriteTime = file_time_of(st.st_mtim);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size);
    const std::size_t slash = path.find_last_of("/\\");
    const std::u16string name = sim::detail::wide(slash == std::string::npos ? path : path.substr(slash + 1));
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), MAX_PATH - 1), data.cFileName);
}

// Whether the folder that holds `path` exists (links followed).
bool folder_exists(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return true;  // the current folder
    const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

HANDLE FindFirstFileW(LPCWSTR file_name, WIN32_FIND_DATAW* find_data) noexcept {
    try {
        auto s = current();
        const std::string path = sim::detail::narrow(sim::detail::from_wide_arg(file_name));
        std::scoped_lock lock(s->mutex);
        if (auto e = s->enter("FindFirstFileW")) {
            SetLastError(*e);
            return INVALID_HANDLE_VALUE;
        }
        if (find_data == nullptr || path.empty()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            // Windows tells a missing file from a missing (or not a) folder on the way.
            const bool in_a_folder = errno == ENOENT && folder_exists(path);
            SetLastError(in_a_folder ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        fill_entry(path, st, *find_data);
        if (auto marked = s->cloud_placeholders.find(path); marked != s->cloud_placeholders.end()) {
            find_data->dwFileAttributes = FILE_ATTRIBUTE_REPARSE_POINT;
            if (!marked->second.in_sync) find_data->dwFileAttributes |= FILE_ATTRIBUTE_OFFLINE;
            find_data->dwReserved0 = IO_REPARSE_TAG_CLOUD;
        }
        return s->new_handle({HandleObject::Kind::file_search, 0, nullptr});
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
}

BOOL FindClose(HANDLE find_file) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("FindClose")) {
        SetLastError(*e);
        return FALSE;
    }
    if (!s->close_handle(find_file.value, HandleObject::Kind::file_search)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

CF_PLACEHOLDER_STATE CfGetPlaceholderStateFromAttributeTag(DWORD file_attributes, DWORD reparse_tag) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    (void)s->enter("CfGetPlaceholderStateFromAttributeTag");
    const bool cloud_tag = (reparse_tag & ~IO_REPARSE_TAG_CLOUD_MASK) == IO_REPARSE_TAG_CLOUD;
    if ((file_attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 || !cloud_tag) return CF_PLACEHOLDER_STATE_NO_STATES;
    CF_PLACEHOLDER_STATE state = CF_PLACEHOLDER_STATE_PLACEHOLDER;
    if ((file_attributes & FILE_ATTRIBUTE_OFFLINE) == 0) state |= CF_PLACEHOLDER_STATE_IN_SYNC;
    return state;
}

namespace sim {

void Desktop::mark_cloud_placeholder(std::string_view path, std::optional<CloudPlaceholder> placeholder) {
    std::scoped_lock lock(state_->mutex);
    if (placeholder) {
        state_->cloud_placeholders.insert_or_assign(std::string(path), *placeholder);
    } else if (auto it = state_->cloud_placeholders.find(path); it != state_->cloud_placeholders.end()) {
        state_->cloud_placeholders.erase(it);
    }
}

}  // namespace sim

}  // namespace pavix::win32
