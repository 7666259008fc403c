// The input desktop.

#include <cstring>

#include "state.h"

namespace pavix::win32 {

using sim::detail::current;
using sim::detail::HandleObject;

HDESK OpenInputDesktop(DWORD, BOOL, ACCESS_MASK) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("OpenInputDesktop")) {
        SetLastError(*e);
        return HDESK{};
    }
    if (!s->input_desktop_opens) {
        SetLastError(ERROR_ACCESS_DENIED);
        return HDESK{};
    }
    return HDESK{s->new_handle({HandleObject::Kind::desktop, 0, nullptr}).value};
}

BOOL CloseDesktop(HDESK desktop) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    (void)s->enter("CloseDesktop");
    if (!s->close_handle(desktop.value, HandleObject::Kind::desktop)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL GetUserObjectInformationW(HDESK object, int index, void* information, DWORD length, DWORD* needed) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("GetUserObjectInformationW")) {
        SetLastError(*e);
        return FALSE;
    }
    auto it = s->handles.find(object.value);
    if (it == s->handles.end() || it->second.kind != HandleObject::Kind::desktop || index != UOI_NAME) {
        SetLastError(it == s->handles.end() ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::u16string name = sim::detail::wide(s->input_desktop) + u'\0';
    const auto bytes = static_cast<DWORD>(name.size() * sizeof(char16_t));
    if (needed) *needed = bytes;
    if (!information || length < bytes) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(information, name.data(), bytes);
    return TRUE;
}

}  // namespace pavix::win32
