// The registry: a tree of keys with values, names compared without regard to
// ASCII case.

#include <algorithm>
#include <cstring>

#include "state.h"

namespace pavix::win32 {

using sim::RegistryValue;
using sim::detail::current;
using sim::detail::HandleObject;
using sim::detail::RegistryKey;
using sim::detail::State;

namespace sim::detail {

RegistryKey* root_key(State& s, HKEY key) {
    if (key == HKEY_LOCAL_MACHINE) return &s.hklm;
    if (key == HKEY_CURRENT_USER) return &s.hkcu;
    auto it = s.handles.find(key.value);
    if (it != s.handles.end() && it->second.kind == HandleObject::Kind::registry_key) return it->second.key;
    return nullptr;
}

RegistryKey* walk(RegistryKey* key, std::u16string_view path, bool create) {
    std::size_t pos = 0;
    while (key && pos < path.size()) {
        const std::size_t end = std::min(path.find(u'\\', pos), path.size());
        const std::u16string_view part = path.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty()) continue;
        const std::u16string folded = fold(part);
        auto it = key->subkeys.find(folded);
        if (it == key->subkeys.end()) {
            if (!create) return nullptr;
            auto child = std::make_unique<RegistryKey>();
            child->name = std::u16string(part);
            it = key->subkeys.emplace(folded, std::move(child)).first;
        }
        key = it->second.get();
    }
    return key;
}

}  // namespace sim::detail

namespace {

std::pair<std::u16string, RegistryValue>* find_value(RegistryKey& key, LPCWSTR name) {
    const std::u16string wanted = sim::detail::from_wide_arg(name);
    for (auto& entry : key.values)
        if (sim::detail::equal_folded(entry.first, wanted)) return &entry;
    return nullptr;
}

LSTATUS copy_value(const std::vector<BYTE>& bytes, BYTE* data, DWORD* data_size) {
    if (!data_size) return data ? static_cast<LSTATUS>(ERROR_INVALID_PARAMETER) : ERROR_SUCCESS;
    const auto n = static_cast<DWORD>(bytes.size());
    if (!data) {
        *data_size = n;
        return ERROR_SUCCESS;
    }
    if (*data_size < n) {
        *data_size = n;
        return static_cast<LSTATUS>(ERROR_MORE_DATA);
    }
    std::memcpy(data, bytes.data(), n);
    *data_size = n;
    return ERROR_SUCCESS;
}

LSTATUS copy_name(std::u16string_view name, LPWSTR out, DWORD* size) {
    if (!out || !size) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
    if (*size <= name.size()) return static_cast<LSTATUS>(ERROR_MORE_DATA);
    std::copy(name.begin(), name.end(), out);
    out[name.size()] = u'\0';
    *size = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

LSTATUS open_or_create(HKEY key, LPCWSTR sub_key, HKEY* result, bool create, DWORD* disposition,
                       std::string_view function) {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter(function)) return static_cast<LSTATUS>(*e);
    RegistryKey* root = sim::detail::root_key(*s, key);
    if (!root || !result) return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
    const std::u16string path = sim::detail::from_wide_arg(sub_key);
    RegistryKey* found = sim::detail::walk(root, path, false);
    if (disposition) *disposition = found ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    if (!found && create) found = sim::detail::walk(root, path, true);
    if (!found) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
    *result = HKEY{s->new_handle({HandleObject::Kind::registry_key, 0, found}).value};
    return ERROR_SUCCESS;
}

}  // namespace

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD, REGSAM, HKEY* result) noexcept {
    return open_or_create(key, sub_key, result, false, nullptr, "RegOpenKeyExW");
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR sub_key, DWORD, LPWSTR, DWORD, REGSAM, void*, HKEY* result,
                        DWORD* disposition) noexcept {
    return open_or_create(key, sub_key, result, true, disposition, "RegCreateKeyExW");
}

LSTATUS RegCloseKey(HKEY key) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    (void)s->enter("RegCloseKey");
    if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
    if (!s->close_handle(key.value, HandleObject::Kind::registry_key))
        return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
    return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR value_name, DWORD*, DWORD* type, BYTE* data, DWORD* data_size) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("RegQueryValueExW")) return static_cast<LSTATUS>(*e);
    RegistryKey* k = sim::detail::root_key(*s, key);
    if (!k) return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
    auto* entry = find_value(*k, value_name);
    if (!entry) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
    if (type) *type = entry->second.type;
    return copy_value(entry->second.data, data, data_size);
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR value_name, DWORD, DWORD type, const BYTE* data, DWORD data_size) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("RegSetValueExW")) return static_cast<LSTATUS>(*e);
    RegistryKey* k = sim::detail::root_key(*s, key);
    if (!k) return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
    RegistryValue value{type, data ? std::vector<BYTE>(data, data + data_size) : std::vector<BYTE>{}};
    if (auto* entry = find_value(*k, value_name)) {
        entry->second = std::move(value);
    } else {
        k->values.emplace_back(sim::detail::from_wide_arg(value_name), std::move(value));
    }
    return ERROR_SUCCESS;
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR value_name) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("RegDeleteValueW")) return static_cast<LSTATUS>(*e);
    RegistryKey* k = sim::detail::root_key(*s, key);
    if (!k) return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
    auto* entry = find_value(*k, value_name);
    if (!entry) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
    k->values.erase(k->values.begin() + (entry - k->values.data()));
    return ERROR_SUCCESS;
}

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR sub_key) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("RegDeleteKeyW")) return static_cast<LSTATUS>(*e);
    RegistryKey* root = sim::detail::root_key(*s, key);
    if (!root) return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
    const std::u16string path = sim::detail::from_wide_arg(sub_key);
    const auto last = path.find_last_of(u'\\');
    RegistryKey* parent = last == std::u16string::npos ? root : sim::detail::walk(root, path.substr(0, last), false);
    const std::u16string name = last == std::u16string::npos ? path : path.substr(last + 1);
    if (!parent || name.empty()) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
    const auto it = parent->subkeys.find(sim::detail::fold(name));
    if (it == parent->subkeys.end()) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
    if (!it->second->subkeys.empty()) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
    // Handles still open on the key no longer reach it.
    std::erase_if(s->handles, [&](const auto& entry) { return entry.second.key == it->second.get(); });
    parent->subkeys.erase(it);
    return ERROR_SUCCESS;
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* name_size, DWORD*, LPWSTR, DWORD*,
                      FILETIME*) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("RegEnumKeyExW")) return static_cast<LSTATUS>(*e);
    RegistryKey* k = sim::detail::root_key(*s, key);
    if (!k) return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
    if (index >= k->subkeys.size()) return static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS);
    auto it = k->subkeys.begin();
    std::advance(it, index);
    return copy_name(it->second->name, name, name_size);
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, DWORD* name_size, DWORD*, DWORD* type, BYTE* data,
                      DWORD* data_size) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("RegEnumValueW")) return static_cast<LSTATUS>(*e);
    RegistryKey* k = sim::detail::root_key(*s, key);
    if (!k) return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
    if (index >= k->values.size()) return static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS);
    const auto& entry = k->values[index];
    if (const LSTATUS status = copy_name(entry.first, name, name_size); status != ERROR_SUCCESS) return status;
    if (type) *type = entry.second.type;
    return copy_value(entry.second.data, data, data_size);
}

}  // namespace pavix::win32
