#include "system/registry.h"

#include <utility>

#include "pavix/base/utf.h"

namespace pavix::app {
namespace {

constexpr DWORD kLargestType = win32::REG_QWORD;
constexpr DWORD kLongestKeyName = 255;

std::u16string units_of(const std::vector<std::uint8_t>& data) {
    std::u16string units(data.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | (static_cast<char16_t>(data[2 * i + 1]) << 8));
    return units;
}

std::u16string without_trailing_nuls(std::u16string units) {
    while (!units.empty() && units.back() == u'\0') units.pop_back();
    return units;
}

}  // namespace

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
    if (this != &other) {
        if (key_) win32::RegCloseKey(key_);
        key_ = std::exchange(other.key_, win32::HKEY{});
    }
    return *this;
}

RegistryKey::~RegistryKey() {
    if (key_) win32::RegCloseKey(key_);
}

std::expected<RegistryKey, DWORD> open_registry_key(win32::HKEY parent, std::string_view path, win32::REGSAM access) {
    const std::u16string wide = base::utf8_to_utf16(path);
    win32::HKEY opened{};
    const auto status = win32::RegOpenKeyExW(parent, wide.c_str(), 0, access, &opened);
    if (status != 0) return std::unexpected(static_cast<DWORD>(status));
    return RegistryKey(opened);
}

std::expected<RawRegistryValue, DWORD> read_registry_value(const RegistryKey& key, std::string_view name) {
    const std::u16string wide = base::utf8_to_utf16(name);
    RawRegistryValue value;
    DWORD size = 0;
    auto status = win32::RegQueryValueExW(key.get(), wide.c_str(), nullptr, &value.type, nullptr, &size);
    // The value may grow between the size query and the read: ask again.
    for (int attempt = 0; status == 0 && attempt < 8; ++attempt) {
        value.data.resize(size);
        status = win32::RegQueryValueExW(key.get(), wide.c_str(), nullptr, &value.type, value.data.data(), &size);
        if (status == 0) {
            value.data.resize(size);
            break;
        }
        if (static_cast<DWORD>(status) == win32::ERROR_MORE_DATA) status = 0;
    }
    if (status != 0) return std::unexpected(static_cast<DWORD>(status));
    if (value.type > kLargestType) return std::unexpected(win32::ERROR_BAD_FILE_TYPE);
    return value;
}

std::vector<std::expected<std::string, DWORD>> enumerate_sub_keys(const RegistryKey& key) {
    std::vector<std::expected<std::string, DWORD>> names;
    for (DWORD index = 0;; ++index) {
        char16_t buffer[kLongestKeyName + 1];
        DWORD size = kLongestKeyName + 1;
        const auto status = win32::RegEnumKeyExW(key.get(), index, buffer, &size, nullptr, nullptr, nullptr, nullptr);
        if (static_cast<DWORD>(status) == win32::ERROR_NO_MORE_ITEMS) break;
        if (status != 0) {
            names.emplace_back(std::unexpected(static_cast<DWORD>(status)));
            continue;
        }
        if (auto name = base::utf16_to_utf8(std::u16string_view(buffer, size)))
            names.emplace_back(std::move(*name));
        else
            names.emplace_back(std::unexpected(win32::ERROR_INVALID_DATA));
    }
    return names;
}

std::expected<std::string, DWORD> registry_text(const RawRegistryValue& value) {
    if (value.type != win32::REG_SZ && value.type != win32::REG_EXPAND_SZ && value.type != win32::REG_MULTI_SZ)
        return std::unexpected(win32::ERROR_BAD_FILE_TYPE);
    std::u16string units = without_trailing_nuls(units_of(value.data));
    if (value.type == win32::REG_MULTI_SZ)
        for (char16_t& unit : units)
            if (unit == u'\0') unit = u'\n';
    return base::utf16_to_utf8_lossy(units);
}

std::expected<std::vector<std::string>, DWORD> registry_text_list(const RawRegistryValue& value) {
    if (value.type != win32::REG_MULTI_SZ) return std::unexpected(win32::ERROR_BAD_FILE_TYPE);
    const std::u16string units = without_trailing_nuls(units_of(value.data));
    std::vector<std::string> entries;
    std::size_t start = 0;
    for (;;) {
        const std::size_t nul = units.find(u'\0', start);
        entries.push_back(base::utf16_to_utf8_lossy(std::u16string_view(units).substr(start, nul - start)));
        if (nul == std::u16string::npos) break;
        start = nul + 1;
    }
    return entries;
}

std::expected<std::uint32_t, DWORD> registry_number(const RawRegistryValue& value) {
    if (value.type != win32::REG_DWORD && value.type != win32::REG_DWORD_BIG_ENDIAN)
        return std::unexpected(win32::ERROR_BAD_FILE_TYPE);
    if (value.data.size() != 4) return std::unexpected(win32::ERROR_INVALID_DATA);
    const auto& b = value.data;
    if (value.type == win32::REG_DWORD)
        return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
               static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    return static_cast<std::uint32_t>(b[3]) | static_cast<std::uint32_t>(b[2]) << 8 |
           static_cast<std::uint32_t>(b[1]) << 16 | static_cast<std::uint32_t>(b[0]) << 24;
}

}  // namespace pavix::app
