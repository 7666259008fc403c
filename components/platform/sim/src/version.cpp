// Version resources. The block that GetFileVersionInfoW hands out is opaque
// to callers; the sim's is a list of (query path, value) records that
// VerQueryValueW looks up.

#include <cstring>

#include "state.h"

namespace pavix::win32 {

using sim::VersionInfoDesc;
using sim::detail::current;

namespace {

constexpr char kMagic[8] = {'S', 'I', 'M', 'V', 'E', 'R', '0', '1'};

struct Entry {
    std::u16string path;  // folded
    std::vector<BYTE> value;
    UINT length;  // what VerQueryValueW answers: units for texts, bytes otherwise
};

std::vector<Entry> entries_of(const VersionInfoDesc& desc) {
    std::vector<Entry> entries;
    if (!desc.translations.empty()) {
        Entry e{sim::detail::fold(u"\\VarFileInfo\\Translation"), {}, 0};
        for (const auto& [language, code_page] : desc.translations)
            for (WORD w : {language, code_page}) {
                e.value.push_back(static_cast<BYTE>(w));
                e.value.push_back(static_cast<BYTE>(w >> 8));
            }
        e.length = static_cast<UINT>(e.value.size());
        entries.push_back(std::move(e));
    }
    for (const auto& [block, strings] : desc.strings)
        for (const auto& [name, text] : strings) {
            const std::u16string path =
                u"\\StringFileInfo\\" + sim::detail::wide(block) + u"\\" + sim::detail::wide(name);
            std::vector<BYTE> bytes((text.size() + 1) * sizeof(char16_t), 0);
            std::memcpy(bytes.data(), text.data(), text.size() * sizeof(char16_t));
            entries.push_back({sim::detail::fold(path), std::move(bytes), static_cast<UINT>(text.size() + 1)});
        }
    return entries;
}

void put32(std::vector<BYTE>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

std::uint32_t get32(const BYTE* p) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{p[i]} << (8 * i);
    return v;
}

std::vector<BYTE> serialise(const VersionInfoDesc& desc) {
    std::vector<BYTE> out(kMagic, kMagic + 8);
    const auto entries = entries_of(desc);
    put32(out, static_cast<std::uint32_t>(entries.size()));
    for (const auto& e : entries) {
        put32(out, static_cast<std::uint32_t>(e.path.size()));
        const auto* units = reinterpret_cast<const BYTE*>(e.path.data());
        out.insert(out.end(), units, units + e.path.size() * sizeof(char16_t));
        put32(out, e.length);
        put32(out, static_cast<std::uint32_t>(e.value.size()));
        out.insert(out.end(), e.value.begin(), e.value.end());
    }
    return out;
}

const VersionInfoDesc* find_desc(sim::detail::State& s, LPCWSTR path) {
    if (!path) return nullptr;
    const auto it = s.version_infos.find(sim::detail::fold(path));
    return it == s.version_infos.end() ? nullptr : &it->second;
}

}  // namespace

DWORD GetFileVersionInfoSizeW(LPCWSTR path, DWORD* handle) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("GetFileVersionInfoSizeW")) {
        SetLastError(*e);
        return 0;
    }
    if (handle) *handle = 0;
    const VersionInfoDesc* desc = find_desc(*s, path);
    if (!desc) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    return static_cast<DWORD>(serialise(*desc).size());
}

BOOL GetFileVersionInfoW(LPCWSTR path, DWORD, DWORD length, void* block) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("GetFileVersionInfoW")) {
        SetLastError(*e);
        return FALSE;
    }
    const VersionInfoDesc* desc = find_desc(*s, path);
    if (!desc || !block) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    const auto bytes = serialise(*desc);
    if (length < bytes.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(block, bytes.data(), bytes.size());
    return TRUE;
}

BOOL VerQueryValueW(const void* block, LPCWSTR sub_block, void** buffer, UINT* length) noexcept {
    {
        auto s = current();
        std::scoped_lock lock(s->mutex);
        if (s->enter("VerQueryValueW")) return FALSE;
    }
    if (!block || !sub_block || !buffer || !length) return FALSE;
    const auto* p = static_cast<const BYTE*>(block);
    if (std::memcmp(p, kMagic, 8) != 0) return FALSE;
    const std::u16string wanted = sim::detail::fold(sub_block);
    const std::uint32_t count = get32(p + 8);
    p += 12;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t path_units = get32(p);
        std::u16string path(path_units, u'\0');
        std::memcpy(path.data(), p + 4, path_units * sizeof(char16_t));
        p += 4 + path_units * sizeof(char16_t);
        const std::uint32_t answer_length = get32(p);
        const std::uint32_t value_bytes = get32(p + 4);
        if (path == wanted) {
            *buffer = const_cast<BYTE*>(p + 8);
            *length = answer_length;
            return TRUE;
        }
        p += 8 + value_bytes;
    }
    return FALSE;
}

}  // namespace pavix::win32
