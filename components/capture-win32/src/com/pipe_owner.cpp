// Whether a named pipe's server runs under this process's account.

#include <cstddef>
#include <cstring>

#include "pavix/capture-win32/com.h"
#include "pavix/platform/win32/processes.h"

namespace pavix::capture_win32 {

using namespace pavix::win32;

namespace {

constexpr DWORD kMinTokenUserBytes = 16;
constexpr DWORD kMaxTokenUserBytes = 4096;

}  // namespace

PSID TokenUserBlock::sid() const noexcept {
    static_assert(offsetof(TOKEN_USER, User) == 0 && offsetof(SID_AND_ATTRIBUTES, Sid) == 0);
    PSID sid = nullptr;
    std::memcpy(&sid, storage_.data(), sizeof sid);  // TOKEN_USER begins with the SID's address
    return sid;
}

void close_handle(HANDLE handle) { (void)CloseHandle(handle); }

std::optional<TokenUserBlock> process_token_user(HANDLE process) {
    HANDLE token;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return std::nullopt;
    struct CloseToken {
        HANDLE token;
        ~CloseToken() { close_handle(token); }
    } close_token{token};
    DWORD size = 0;
    (void)GetTokenInformation(token, TokenUser, nullptr, 0, &size);  // fails by design: it only measures
    if (size < kMinTokenUserBytes || size > kMaxTokenUserBytes) return std::nullopt;
    TokenUserBlock block(size);
    if (!GetTokenInformation(token, TokenUser, block.data(), static_cast<DWORD>(block.size()), &size))
        return std::nullopt;
    return block;
}

bool pipe_server_is_same_user(HANDLE pipe) {
    ULONG server_pid = 0;
    if (!GetNamedPipeServerProcessId(pipe, &server_pid) || server_pid == 0) return false;
    const auto own = process_token_user(GetCurrentProcess());
    if (!own) return false;
    const HANDLE server = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, server_pid);
    if (!server || server == INVALID_HANDLE_VALUE) return false;
    const auto theirs = process_token_user(server);
    close_handle(server);
    if (!theirs) return false;
    return EqualSid(own->sid(), theirs->sid()) != FALSE;
}

}  // namespace pavix::capture_win32
