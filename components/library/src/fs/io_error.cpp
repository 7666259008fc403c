#include "pavix/library/fs/io_error.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

namespace pavix::library {

namespace {

IoErrorKind kind_of_errno(int code) noexcept {
    switch (code) {
        case ENOENT:
            return IoErrorKind::not_found;
        case EEXIST:
            return IoErrorKind::already_exists;
        case EACCES:
        case EPERM:
            return IoErrorKind::permission_denied;
        case ENOTDIR:
            return IoErrorKind::not_a_folder;
        case EISDIR:
            return IoErrorKind::is_a_folder;
        case ENOTEMPTY:
            return IoErrorKind::folder_not_empty;
        case EINVAL:
            return IoErrorKind::invalid_input;
        case ENOSPC:
        case EDQUOT:
            return IoErrorKind::storage_full;
        case EINTR:
            return IoErrorKind::interrupted;
        default:
            return IoErrorKind::other;
    }
}

}  // namespace

IoError IoError::from_os(int code) {
    char buffer[256];
    // The GNU strerror_r: thread-safe, answers a pointer that may or may not be buffer.
    const char* message = strerror_r(code, buffer, sizeof buffer);
    return IoError(kind_of_errno(code), code, fmt::format("{} (os error {})", message, code));
}

IoError IoError::last_os_error() { return from_os(errno); }

IoError IoError::write_zero() { return IoError(IoErrorKind::write_zero, "failed to write whole buffer"); }

}  // namespace pavix::library
