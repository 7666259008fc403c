// Processes, handles and tokens.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>

#include "state.h"

namespace pavix::win32 {

using sim::ProcessDesc;
using sim::detail::current;
using sim::detail::HandleObject;

namespace {

// The binary form of a SID written as text ("S-1-5-21-...").
std::vector<BYTE> sid_bytes(const std::string& text) {
    std::vector<std::uint64_t> parts;
    std::size_t pos = 2;  // after "S-"
    while (pos <= text.size()) {
        const std::size_t end = std::min(text.find('-', pos), text.size());
        parts.push_back(std::stoull(text.substr(pos, end - pos)));
        pos = end + 1;
    }
    std::vector<BYTE> sid;
    if (parts.size() < 2) return sid;
    sid.push_back(static_cast<BYTE>(parts[0]));
    sid.push_back(static_cast<BYTE>(parts.size() - 2));
    for (int shift = 40; shift >= 0; shift -= 8) sid.push_back(static_cast<BYTE>(parts[1] >> shift));
    for (std::size_t i = 2; i < parts.size(); ++i)
        for (int b = 0; b < 4; ++b) sid.push_back(static_cast<BYTE>(parts[i] >> (8 * b)));
    return sid;
}

std::size_t sid_length(const BYTE* sid) { return 8 + 4 * std::size_t{sid[1]}; }

// The standard text of a binary SID; nothing when it is not a valid one
// (revision 1, at most 15 sub-authorities).
std::optional<std::string> sid_text(const BYTE* sid) {
    if (!sid || sid[0] != 1 || sid[1] > 15) return std::nullopt;
    std::uint64_t authority = 0;
    for (int i = 2; i < 8; ++i) authority = authority << 8 | sid[i];
    std::string text = "S-1-";
    if (authority >> 32) {  // written in hexadecimal once it does not fit 32 bits, as Windows does
        char hex[24];
        std::snprintf(hex, sizeof hex, "0x%012llX", static_cast<unsigned long long>(authority));
        text += hex;
    } else {
        text += std::to_string(authority);
    }
    for (std::size_t i = 0; i < sid[1]; ++i) {
        std::uint32_t sub = 0;
        for (int b = 3; b >= 0; --b) sub = sub << 8 | sid[8 + 4 * i + static_cast<std::size_t>(b)];
        text += "-" + std::to_string(sub);
    }
    return text;
}

template <class T>
T* lookup_handle(sim::detail::State& s, HANDLE h, HandleObject::Kind kind) {
    auto it = s.handles.find(h.value);
    if (it == s.handles.end() || it->second.kind != kind) return nullptr;
    return &it->second;
}

}  // namespace

DWORD GetCurrentProcessId() noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    return s->own_pid;
}

BOOL ProcessPrng(BYTE* data, std::size_t size) noexcept {
    // The host's random source, as Windows' own generator never fails.
    try {
        std::random_device device;
        for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<BYTE>(device());
    } catch (...) {
        std::abort();
    }
    return TRUE;
}

DWORD GetCurrentThreadId() noexcept { return sim::detail::current_tid(); }

HANDLE GetCurrentProcess() noexcept { return INVALID_HANDLE_VALUE; }

HANDLE OpenProcess(ACCESS_MASK, BOOL, DWORD process_id) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("OpenProcess")) {
        SetLastError(*e);
        return HANDLE{};
    }
    const auto it = s->processes.find(process_id);
    if (process_id == 0 || it == s->processes.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return HANDLE{};
    }
    if (it->second.desc.ended) {
        SetLastError(ERROR_INVALID_PARAMETER);  // Windows no longer knows the id
        return HANDLE{};
    }
    if (!it->second.desc.can_open) {
        SetLastError(ERROR_ACCESS_DENIED);
        return HANDLE{};
    }
    return s->new_handle({HandleObject::Kind::process, process_id, nullptr});
}

BOOL CloseHandle(HANDLE handle) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    (void)s->enter("CloseHandle");
    if (handle == INVALID_HANDLE_VALUE) return TRUE;  // the pseudo-handle of this process
    auto it = s->handles.find(handle.value);
    if (it == s->handles.end() || it->second.kind == HandleObject::Kind::registry_key ||
        it->second.kind == HandleObject::Kind::desktop) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    s->handles.erase(it);
    return TRUE;
}

namespace {

std::optional<DWORD> process_of(sim::detail::State& s, HANDLE process) {
    if (process == INVALID_HANDLE_VALUE) return s.own_pid;
    if (auto* h = lookup_handle<HandleObject>(s, process, HandleObject::Kind::process)) return h->pid;
    return std::nullopt;
}

}  // namespace

BOOL QueryFullProcessImageNameW(HANDLE process, DWORD, LPWSTR name, DWORD* size) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("QueryFullProcessImageNameW")) {
        SetLastError(*e);
        return FALSE;
    }
    const auto pid = process_of(*s, process);
    if (!pid || !size || !name) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const std::u16string path = sim::detail::wide(s->processes.at(*pid).desc.exe_path);
    if (*size <= path.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::copy(path.begin(), path.end(), name);
    name[path.size()] = u'\0';
    *size = static_cast<DWORD>(path.size());
    return TRUE;
}

BOOL OpenProcessToken(HANDLE process, ACCESS_MASK, HANDLE* token) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("OpenProcessToken")) {
        SetLastError(*e);
        return FALSE;
    }
    const auto pid = process_of(*s, process);
    if (!pid || !token) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!s->processes.at(*pid).desc.token_readable) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    *token = s->new_handle({HandleObject::Kind::token, *pid, nullptr});
    return TRUE;
}

BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS information_class, void* information, DWORD length,
                         DWORD* return_length) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("GetTokenInformation")) {
        SetLastError(*e);
        return FALSE;
    }
    auto* h = lookup_handle<HandleObject>(*s, token, HandleObject::Kind::token);
    if (!h || !return_length) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const ProcessDesc& desc = s->processes.at(h->pid).desc;
    if (information_class == TokenElevation) {
        *return_length = sizeof(TOKEN_ELEVATION);
        if (!information || length < sizeof(TOKEN_ELEVATION)) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        static_cast<TOKEN_ELEVATION*>(information)->TokenIsElevated = desc.elevated ? 1 : 0;
        return TRUE;
    }
    if (information_class == TokenUser) {
        const std::vector<BYTE> sid = sid_bytes(desc.user_sid);
        const DWORD needed = static_cast<DWORD>(sizeof(TOKEN_USER) + sid.size());
        *return_length = needed;
        if (!information || length < needed) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        auto* bytes = static_cast<BYTE*>(information);
        std::memcpy(bytes + sizeof(TOKEN_USER), sid.data(), sid.size());
        TOKEN_USER user{};
        user.User.Sid = bytes + sizeof(TOKEN_USER);
        std::memcpy(bytes, &user, sizeof user);
        return TRUE;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

BOOL EqualSid(PSID a, PSID b) noexcept {
    if (!a || !b) return FALSE;
    const auto* x = static_cast<const BYTE*>(a);
    const auto* y = static_cast<const BYTE*>(b);
    const std::size_t n = sid_length(x);
    return n == sid_length(y) && std::memcmp(x, y, n) == 0 ? TRUE : FALSE;
}

BOOL ConvertSidToStringSidW(PSID sid, LPWSTR* text) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("ConvertSidToStringSidW")) {
        SetLastError(*e);
        return FALSE;
    }
    if (!text) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto written = sid_text(static_cast<const BYTE*>(sid));
    if (!written) {
        SetLastError(ERROR_INVALID_SID);
        return FALSE;
    }
    const std::u16string units = sim::detail::wide(*written);
    auto* block = new char16_t[units.size() + 1];
    std::copy(units.begin(), units.end(), block);
    block[units.size()] = u'\0';
    s->local_blocks.insert(block);
    *text = block;
    return TRUE;
}

HLOCAL LocalFree(HLOCAL block) noexcept {
    if (!block) return nullptr;
    auto s = current();
    std::scoped_lock lock(s->mutex);
    (void)s->enter("LocalFree");
    if (!s->local_blocks.erase(block)) {  // not one of ours: refused, as Windows refuses a bad handle
        SetLastError(ERROR_INVALID_HANDLE);
        return block;
    }
    delete[] static_cast<char16_t*>(block);
    return nullptr;
}

BOOL ProcessIdToSessionId(DWORD process_id, DWORD* session_id) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("ProcessIdToSessionId")) {
        SetLastError(*e);
        return FALSE;
    }
    const auto it = s->processes.find(process_id);
    if (!session_id || it == s->processes.end() || it->second.desc.ended) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *session_id = it->second.desc.session_id;
    return TRUE;
}

HANDLE CreateFileW(LPCWSTR name, ACCESS_MASK access, DWORD share_mode, void* security_attributes, DWORD creation,
                   DWORD flags, HANDLE template_file) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    const std::u16string path = sim::detail::from_wide_arg(name);
    s->file_opens.push_back({sim::detail::narrow(path), access, share_mode, security_attributes != nullptr, creation,
                             flags, static_cast<bool>(template_file)});
    if (auto e = s->enter("CreateFileW")) {
        SetLastError(*e);
        return INVALID_HANDLE_VALUE;
    }
    // The desktop has no files: only the pipes it was told of can be opened.
    const auto pipe = s->pipes.find(sim::detail::fold(path));
    if (pipe == s->pipes.end()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return s->new_handle({HandleObject::Kind::pipe, pipe->second, nullptr});
}

LONG GetApplicationUserModelId(HANDLE process, UINT32* length, LPWSTR id) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("GetApplicationUserModelId")) return static_cast<LONG>(*e);
    const auto pid = process_of(*s, process);
    if (!pid || !length) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    const std::u16string aumid = sim::detail::wide(s->processes.at(*pid).desc.app_user_model_id);
    if (aumid.empty()) return static_cast<LONG>(APPMODEL_ERROR_NO_APPLICATION);
    const auto needed = static_cast<UINT32>(aumid.size() + 1);
    if (!id || *length < needed) {
        *length = needed;
        return static_cast<LONG>(ERROR_INSUFFICIENT_BUFFER);
    }
    std::copy(aumid.begin(), aumid.end(), id);
    id[aumid.size()] = u'\0';
    *length = needed;
    return static_cast<LONG>(ERROR_SUCCESS);
}

BOOL GetNamedPipeServerProcessId(HANDLE pipe, ULONG* server_process_id) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("GetNamedPipeServerProcessId")) {
        SetLastError(*e);
        return FALSE;
    }
    auto* h = lookup_handle<HandleObject>(*s, pipe, HandleObject::Kind::pipe);
    if (!h || !server_process_id) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *server_process_id = h->pid;
    return TRUE;
}

LONG GetCurrentPackageFullName(UINT32* length, LPWSTR name) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("GetCurrentPackageFullName")) return static_cast<LONG>(*e);
    if (!length) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    if (!s->package_full_name) {
        *length = 0;
        return static_cast<LONG>(APPMODEL_ERROR_NO_PACKAGE);
    }
    const std::u16string full_name = sim::detail::wide(*s->package_full_name);
    const auto needed = static_cast<UINT32>(full_name.size() + 1);
    if (!name || *length < needed) {
        *length = needed;
        return static_cast<LONG>(ERROR_INSUFFICIENT_BUFFER);
    }
    std::copy(full_name.begin(), full_name.end(), name);
    name[full_name.size()] = u'\0';
    *length = needed;
    return static_cast<LONG>(ERROR_SUCCESS);
}

}  // namespace pavix::win32
