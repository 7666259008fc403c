#pragma once
// The link on Windows: the named pipe
//   \\.\pipe\com.zuvrak.pavix.link.<the user's SID as text>.<the session id>
// private to one user in one logon session. Host and application make the
// name the same way. Everything here goes through the Windows facade, so the
// simulated desktop answers it on Linux.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "pavix/platform/win32/types.h"

namespace pavix::app {

// The pipe's name for the user and session of this process; nothing when the
// token user, the text of its SID or the session id cannot be had.
[[nodiscard]] std::optional<std::u16string> link_pipe_name();

enum class PipeOpenFailure {
    busy,         // every instance of the pipe is taken (ERROR_PIPE_BUSY)
    unavailable,  // no such pipe, access denied, or any other failure
};

// Opens the client end of the pipe for overlapped reading and writing. The
// server may identify this process but not act as it (SECURITY_IDENTIFICATION).
// The caller owns the handle.
[[nodiscard]] std::expected<win32::HANDLE, PipeOpenFailure> open_link_pipe(std::u16string_view name);

}  // namespace pavix::app
