#include "browser_link/host/link_pipe.h"

#include "pavix/capture-win32/com.h"
#include "pavix/platform/win32/processes.h"

namespace pavix::app {

using namespace pavix::win32;

namespace {

std::optional<std::u16string> sid_text(PSID sid) {
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text) || !text) return std::nullopt;
    std::u16string written(text);
    (void)LocalFree(text);
    return written;
}

}  // namespace

std::optional<std::u16string> link_pipe_name() {
    const auto user = capture_win32::process_token_user(GetCurrentProcess());
    if (!user) return std::nullopt;
    const auto sid = sid_text(user->sid());
    if (!sid) return std::nullopt;
    DWORD session = 0;
    if (!ProcessIdToSessionId(GetCurrentProcessId(), &session)) return std::nullopt;
    const std::string session_text = std::to_string(session);
    return u"\\\\.\\pipe\\com.zuvrak.pavix.link." + *sid + u"." + std::u16string(session_text.begin(), session_text.end());
}

std::expected<HANDLE, PipeOpenFailure> open_link_pipe(std::u16string_view name) {
    const std::u16string terminated(name);
    const HANDLE pipe = CreateFileW(terminated.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, HANDLE{});
    if (pipe && pipe != INVALID_HANDLE_VALUE) return pipe;
    return std::unexpected(GetLastError() == ERROR_PIPE_BUSY ? PipeOpenFailure::busy : PipeOpenFailure::unavailable);
}

}  // namespace pavix::app
