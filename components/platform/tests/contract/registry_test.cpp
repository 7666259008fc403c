// The registry under HKEY_CURRENT_USER: a key made, each kind of value the
// program stores written and read back, subkeys listed, values and keys
// deleted.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "contract.h"

namespace pavix::win32::contract {
namespace {

class ContractRegistry : public Case {};

constexpr char16_t kParent[] = u"Software\\PavixContract";
constexpr char16_t kKey[] = u"Software\\PavixContract\\Values";

std::vector<BYTE> bytes_of(std::u16string_view units) {
    std::vector<BYTE> bytes(units.size() * 2);
    std::memcpy(bytes.data(), units.data(), bytes.size());
    return bytes;
}

template <class T>
std::vector<BYTE> bytes_of(T value) {
    std::vector<BYTE> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// The names a RegEnum...W call answers index by index, up to ERROR_NO_MORE_ITEMS.
template <class Enumerate>
std::vector<std::u16string> listed(Enumerate enumerate) {
    std::vector<std::u16string> names;
    for (DWORD i = 0;; ++i) {
        char16_t name[64];
        DWORD length = 64;
        const LSTATUS status = enumerate(i, name, &length);
        if (status == static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS)) break;
        EXPECT_EQ(status, 0);
        if (status != 0) break;
        names.emplace_back(name, length);
    }
    return names;
}

struct ValueCase {
    const char16_t* name;
    DWORD type;
    std::vector<BYTE> data;
};

std::vector<ValueCase> value_cases() {
    using namespace std::string_view_literals;
    return {
        {u"Text", REG_SZ, bytes_of(u"Pavix \u00E9t\u00E9\0"sv)},
        {u"Expandable", REG_EXPAND_SZ, bytes_of(u"%USERPROFILE%\\Guides\0"sv)},
        {u"List", REG_MULTI_SZ, bytes_of(u"first\0second\0\0"sv)},
        {u"Number", REG_DWORD, bytes_of(DWORD{0x12345678})},
        {u"Large", REG_QWORD, bytes_of(std::uint64_t{0x0102030405060708})},
        {u"Bytes", REG_BINARY, {0x00, 0x01, 0xFE, 0xFF, 0x00}},
    };
}

TEST_F(ContractRegistry, EachValueKindRoundTripsAndKeysAreDeleted) {
    (void)RegDeleteKeyW(HKEY_CURRENT_USER, kKey);  // left by an interrupted run
    HKEY key{};
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                              nullptr, &key, &disposition),
              0);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);

    const auto cases = value_cases();
    for (const auto& c : cases)
        ASSERT_EQ(RegSetValueExW(key, c.name, 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size())), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        DWORD type = 0, size = 0;
        ASSERT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, nullptr, &size), 0);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(size, c.data.size());
        std::vector<BYTE> data(size + 8, 0xCC);
        DWORD short_size = size - 1;
        EXPECT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, data.data(), &short_size),
                  static_cast<LSTATUS>(ERROR_MORE_DATA));
        EXPECT_EQ(short_size, size);
        DWORD room = static_cast<DWORD>(data.size());
        ASSERT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, data.data(), &room), 0);
        data.resize(room);
        EXPECT_EQ(data, c.data);
    }

    const auto names = listed([&](DWORD i, char16_t* name, DWORD* length) {
        return RegEnumValueW(key, i, name, length, nullptr, nullptr, nullptr, nullptr);
    });
    EXPECT_EQ(names.size(), cases.size());

    ASSERT_EQ(RegDeleteValueW(key, u"Number"), 0);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"Number", nullptr, nullptr, nullptr, &size),
              static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(RegDeleteValueW(key, u"Number"), static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(RegCloseKey(key), 0);

    // A key with a subkey stays; without, it goes.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, kParent), static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, kKey), 0);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, kParent), 0);
    HKEY gone{};
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &gone), static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
}

TEST_F(ContractRegistry, SubkeysAreListedByName) {
    constexpr char16_t kList[] = u"Software\\PavixContract\\List";
    const char16_t* const names[] = {u"First", u"Second \u00E9t\u00E9"};
    for (const char16_t* name : names) {
        HKEY sub{};
        const std::u16string path = std::u16string(kList) + u"\\" + name;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                  nullptr, &sub, nullptr),
                  0);
        EXPECT_EQ(RegCloseKey(sub), 0);
    }
    HKEY list{};
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kList, 0, KEY_READ, &list), 0);
    auto subkeys = listed([&](DWORD i, char16_t* name, DWORD* length) {
        return RegEnumKeyExW(list, i, name, length, nullptr, nullptr, nullptr, nullptr);
    });
    char16_t small[3];
    DWORD small_length = 3;
    EXPECT_EQ(RegEnumKeyExW(list, 0, small, &small_length, nullptr, nullptr, nullptr, nullptr),
              static_cast<LSTATUS>(ERROR_MORE_DATA));
    EXPECT_EQ(RegCloseKey(list), 0);
    std::sort(subkeys.begin(), subkeys.end());
    EXPECT_EQ(subkeys, (std::vector<std::u16string>{names[0], names[1]}));

    for (const char16_t* name : names)
        EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, (std::u16string(kList) + u"\\" + name).c_str()), 0);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, kList), 0);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, kParent), 0);
}

}  // namespace
}  // namespace pavix::win32::contract
