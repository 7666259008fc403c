#pragma once
// Reading the Windows registry: keys, raw values, sub keys, and the three
// conversions that decide which value types the program accepts wherever it
// reads the registry (the organisation policy, the identity names, the old
// Start with Windows entry). Every failure carries the Windows error code;
// the readers above treat any failure as an absent value and never show it.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pavix/platform/win32.h"

namespace pavix::app {

using win32::DWORD;

// Windows' registry type numbers go up to REG_QWORD (11).
struct RawRegistryValue {
    std::vector<std::uint8_t> data;
    DWORD type = win32::REG_NONE;
};

// An open key, closed when it goes.
class RegistryKey {
public:
    RegistryKey() = default;
    explicit RegistryKey(win32::HKEY key) noexcept : key_(key) {}
    RegistryKey(RegistryKey&& other) noexcept : key_(std::exchange(other.key_, win32::HKEY{})) {}
    RegistryKey& operator=(RegistryKey&& other) noexcept;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    ~RegistryKey();

    [[nodiscard]] win32::HKEY get() const noexcept { return key_; }

private:
    win32::HKEY key_{};
};

// Opens `path` under a hive (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER) or an
// open key. Fails with the Windows error (missing key, access denied).
[[nodiscard]] std::expected<RegistryKey, DWORD> open_registry_key(win32::HKEY parent, std::string_view path,
                                                                  win32::REGSAM access);

// The value's data, whole, and its type. Fails with the Windows error when
// the value is missing or cannot be read, and with ERROR_BAD_FILE_TYPE for a
// type number above 11.
[[nodiscard]] std::expected<RawRegistryValue, DWORD> read_registry_value(const RegistryKey& key, std::string_view name);

// The names of the key's sub keys in the order Windows reports them. A name
// that cannot be read (or is not valid UTF-16) is an error in its place; the
// enumeration goes on with the next index.
[[nodiscard]] std::vector<std::expected<std::string, DWORD>> enumerate_sub_keys(const RegistryKey& key);

// REG_SZ, REG_EXPAND_SZ (not expanded) and REG_MULTI_SZ (its strings joined
// by line feeds): the UTF-16 data without its trailing NULs. An odd last byte
// is ignored; unpaired surrogates become U+FFFD. Other types fail with
// ERROR_BAD_FILE_TYPE.
[[nodiscard]] std::expected<std::string, DWORD> registry_text(const RawRegistryValue& value);

// REG_MULTI_SZ only: one entry per stored string, empty ones included (an
// empty value gives one empty entry). Other types fail with ERROR_BAD_FILE_TYPE.
[[nodiscard]] std::expected<std::vector<std::string>, DWORD> registry_text_list(const RawRegistryValue& value);

// REG_DWORD (little-endian) or REG_DWORD_BIG_ENDIAN, of exactly 4 bytes
// (else ERROR_INVALID_DATA). Other types, REG_QWORD included, fail with
// ERROR_BAD_FILE_TYPE.
[[nodiscard]] std::expected<std::uint32_t, DWORD> registry_number(const RawRegistryValue& value);

// The named value as `convert` reads it; nothing when the value is missing,
// unreadable or refused by the conversion (the readers' "absent").
template <class T>
[[nodiscard]] std::optional<T> registry_value_as(const RegistryKey& key, std::string_view name,
                                                 std::expected<T, DWORD> (*convert)(const RawRegistryValue&)) {
    auto value = read_registry_value(key, name);
    if (!value) return std::nullopt;
    auto converted = convert(*value);
    if (!converted) return std::nullopt;
    return std::move(*converted);
}

}  // namespace pavix::app
