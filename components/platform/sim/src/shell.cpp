// The environment, known folders, program starts, Simple MAPI and COM: from
// the desktop's own tables on a test desktop, from the Linux host on the
// host desktop.

#include <algorithm>
#include <cstring>

#include "host_shell.h"
#include "pavix/base/utf.h"
#include "state.h"

namespace pavix::win32 {

using sim::detail::current;
using sim::detail::HandleObject;
using sim::detail::State;

namespace {

std::string text_of(const char16_t* units) {
    return units ? base::utf16_to_utf8_lossy(std::u16string_view(units)) : std::string();
}

// The Simple MAPI entry that GetProcAddress hands out for "MAPISendMailW".
ULONG sim_mapi_send_mail(LHANDLE session, ULONG_PTR ui_param, MapiMessageW* message, FLAGS flags, ULONG) {
    sim::SentMail mail;
    mail.flags = flags;
    mail.session = session;
    mail.ui_param = ui_param;
    if (message) {
        mail.has_originator = message->lpOriginator != nullptr;
        mail.has_message_type = message->lpszMessageType != nullptr;
        mail.has_date = message->lpszDateReceived != nullptr;
        mail.has_conversation = message->lpszConversationID != nullptr;
        mail.subject = text_of(message->lpszSubject);
        mail.body = text_of(message->lpszNoteText);
        for (ULONG i = 0; message->lpRecips && i < message->nRecipCount; ++i) {
            const MapiRecipDescW& r = message->lpRecips[i];
            mail.recipients.push_back({r.ulRecipClass, text_of(r.lpszName), text_of(r.lpszAddress)});
        }
        for (ULONG i = 0; message->lpFiles && i < message->nFileCount; ++i) {
            const MapiFileDescW& f = message->lpFiles[i];
            mail.attachments.push_back({text_of(f.lpszPathName), text_of(f.lpszFileName), f.nPosition, f.flFlags});
        }
    }
    auto s = current();
    {
        std::scoped_lock lock(s->mutex);
        if (auto e = s->enter("MAPISendMailW")) return *e;
        if (!s->host_shell) {
            s->sent_mail.push_back(std::move(mail));
            return s->mail.answer;
        }
    }
    // The host's mail program is slow to answer: never hold the desktop meanwhile.
    return sim::detail::host_send_mail(mail);
}

bool is_module(const State& s, HMODULE module) {
    auto it = s.handles.find(module.value);
    return it != s.handles.end() && it->second.kind == HandleObject::Kind::module;
}

}  // namespace

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) noexcept {
    try {
        auto s = current();
        const std::u16string key = sim::detail::from_wide_arg(name);
        std::optional<std::u16string> value;
        {
            std::scoped_lock lock(s->mutex);
            if (auto e = s->enter("GetEnvironmentVariableW")) {
                SetLastError(*e);
                return 0;
            }
            if (!s->host_shell) {
                auto it = s->environment.find(sim::detail::fold(key));
                if (it != s->environment.end()) value = it->second.second;
            }
        }
        if (s->host_shell) value = sim::detail::host_environment(key);
        if (!value) {
            SetLastError(ERROR_ENVVAR_NOT_FOUND);
            return 0;
        }
        if (buffer && size > value->size()) {
            std::copy(value->begin(), value->end(), buffer);
            buffer[value->size()] = u'\0';
            return static_cast<DWORD>(value->size());
        }
        return static_cast<DWORD>(value->size() + 1);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR name, DWORD size) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("GetModuleFileNameW")) {
        SetLastError(*e);
        return 0;
    }
    if (module || !name || size == 0) {
        SetLastError(module ? ERROR_MOD_NOT_FOUND : ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const std::u16string path = sim::detail::wide(s->own_exe);
    if (path.size() >= size) {
        std::copy_n(path.begin(), size - 1, name);
        name[size - 1] = u'\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::copy(path.begin(), path.end(), name);
    name[path.size()] = u'\0';
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
}

HRESULT GetActivatedEventArgsKind(int* kind) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("GetActivatedEventArgsKind")) return HRESULT_FROM_WIN32(*e);
    if (!kind) return E_INVALIDARG;
    if (!s->package_full_name || !s->activation_kind) return E_FAIL;
    *kind = *s->activation_kind;
    return S_OK;
}

HRESULT SHGetKnownFolderPath(const KNOWNFOLDERID& id, DWORD, HANDLE, std::u16string& path) noexcept {
    try {
        auto s = current();
        {
            std::scoped_lock lock(s->mutex);
            if (auto e = s->enter("SHGetKnownFolderPath")) return HRESULT_FROM_WIN32(*e);
            if (!s->host_shell) {
                for (const auto& [known, folder] : s->known_folders) {
                    if (known == id) {
                        path = folder;
                        return S_OK;
                    }
                }
                return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
            }
        }
        auto folder = sim::detail::host_known_folder(id);
        if (!folder) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        path = std::move(*folder);
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

BOOL CreateProcessW(LPCWSTR application_name, LPWSTR command_line, void*, void*, BOOL, DWORD, void*,
                    LPCWSTR current_directory, const STARTUPINFOW*, PROCESS_INFORMATION* information) noexcept {
    try {
        auto s = current();
        const std::u16string application = sim::detail::from_wide_arg(application_name);
        const std::u16string line = sim::detail::from_wide_arg(command_line);
        if (!information || (application.empty() && line.empty())) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        bool host = false;
        {
            std::scoped_lock lock(s->mutex);
            if (auto e = s->enter("CreateProcessW")) {
                SetLastError(*e);
                return FALSE;
            }
            host = s->host_shell;
            if (!host)
                s->started.push_back({sim::detail::narrow(application), sim::detail::narrow(line),
                                      sim::detail::narrow(sim::detail::from_wide_arg(current_directory))});
        }
        if (host) {
            const auto argv = sim::detail::host_stand_in(application, line);
            if (!argv) {
                SetLastError(ERROR_FILE_NOT_FOUND);
                return FALSE;
            }
            if (const DWORD error = sim::detail::host_spawn(*argv); error != ERROR_SUCCESS) {
                SetLastError(error);
                return FALSE;
            }
        }
        std::scoped_lock lock(s->mutex);
        const auto pid = static_cast<DWORD>(s->next_process_id);
        s->next_process_id += 4;
        information->hProcess = s->new_handle({HandleObject::Kind::process, pid, nullptr});
        information->hThread = s->new_handle({HandleObject::Kind::process, pid, nullptr});
        information->dwProcessId = pid;
        information->dwThreadId = pid + 1;
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

HMODULE LoadLibraryExW(LPCWSTR name, HANDLE, DWORD) noexcept {
    auto s = current();
    const bool mapi = sim::detail::equal_folded(sim::detail::from_wide_arg(name), u"mapi32.dll");
    bool host = false;
    {
        std::scoped_lock lock(s->mutex);
        if (auto e = s->enter("LoadLibraryExW")) {
            SetLastError(*e);
            return HMODULE{};
        }
        host = s->host_shell;
    }
    const bool present =
        mapi && (host ? sim::detail::host_has_mail_program() : s->mail.kind != sim::MailClient::Kind::missing);
    std::scoped_lock lock(s->mutex);
    if (!present) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return HMODULE{};
    }
    return HMODULE{s->new_handle({HandleObject::Kind::module, 0, nullptr}).value};
}

void* GetProcAddress(HMODULE module, const char* name) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("GetProcAddress")) {
        SetLastError(*e);
        return nullptr;
    }
    if (!is_module(*s, module)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const bool exported = name && std::strcmp(name, "MAPISendMailW") == 0 &&
                          (s->host_shell || s->mail.kind == sim::MailClient::Kind::answers);
    if (!exported) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<void*>(&sim_mapi_send_mail);
}

BOOL FreeLibrary(HMODULE module) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    (void)s->enter("FreeLibrary");
    if (!is_module(*s, module)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    s->handles.erase(module.value);
    return TRUE;
}

void CoUninitialize() noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    (void)s->enter("CoUninitialize");
}

}  // namespace pavix::win32

namespace pavix::win32::sim {

void Desktop::set_own_exe(std::string path) {
    std::scoped_lock lock(state_->mutex);
    state_->own_exe = std::move(path);
}

void Desktop::set_environment(std::string_view name, std::string_view value) {
    set_environment_units(name, detail::wide(value));
}

void Desktop::set_environment_units(std::string_view name, std::u16string value) {
    std::scoped_lock lock(state_->mutex);
    const std::u16string key = detail::wide(name);
    state_->environment[detail::fold(key)] = {key, std::move(value)};
}

void Desktop::unset_environment(std::string_view name) {
    std::scoped_lock lock(state_->mutex);
    state_->environment.erase(detail::fold(detail::wide(name)));
}

void Desktop::set_known_folder(const KNOWNFOLDERID& id, std::optional<std::string> path) {
    std::scoped_lock lock(state_->mutex);
    auto& folders = state_->known_folders;
    std::erase_if(folders, [&](const auto& entry) { return entry.first == id; });
    if (path) folders.emplace_back(id, detail::wide(*path));
}

void Desktop::set_package_full_name(std::optional<std::string> name) {
    std::scoped_lock lock(state_->mutex);
    state_->package_full_name = std::move(name);
}

void Desktop::set_activation_kind(std::optional<int> kind) {
    std::scoped_lock lock(state_->mutex);
    state_->activation_kind = kind;
}

void Desktop::set_mail_client(MailClient client) {
    std::scoped_lock lock(state_->mutex);
    state_->mail = client;
}

std::vector<StartedProcess> Desktop::started_processes() const {
    std::scoped_lock lock(state_->mutex);
    return state_->started;
}

std::vector<SentMail> Desktop::sent_mail() const {
    std::scoped_lock lock(state_->mutex);
    return state_->sent_mail;
}

}  // namespace pavix::win32::sim
