// The registry reader and its three value conversions.

#include "system/registry.h"

#include <gtest/gtest.h>

#include "pavix/platform/sim/desktop.h"

namespace pavix::app {
namespace {

using win32::sim::Desktop;
using win32::sim::RegistryValue;

RawRegistryValue units(DWORD type, std::u16string_view text) {
    RawRegistryValue value{{}, type};
    for (const char16_t unit : text) {
        value.data.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        value.data.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return value;
}

RawRegistryValue bytes(DWORD type, std::vector<std::uint8_t> data) { return {std::move(data), type}; }

TEST(RegistryConversions, Text) {
    using namespace std::string_literals;
    struct Case {
        const char* what;
        RawRegistryValue value;
        std::expected<std::string, DWORD> text;
    };
    const Case cases[] = {
        {"sz", units(win32::REG_SZ, u"Team\0"), "Team"},
        {"multi joined", units(win32::REG_MULTI_SZ, std::u16string(u"a\0b\0\0", 5)), "a\nb"},
        {"expand unexpanded", units(win32::REG_EXPAND_SZ, u"%USERPROFILE%\\x\0"), "%USERPROFILE%\\x"},
        {"odd last byte", bytes(win32::REG_SZ, {'a', 0, 'b'}), "a"},
        {"lone surrogate", units(win32::REG_SZ, std::u16string{char16_t(0xD800), u'x', u'\0'}), "\xEF\xBF\xBDx"},
        {"no terminator", units(win32::REG_SZ, u"ab"), "ab"},
        {"dword", bytes(win32::REG_DWORD, {1, 0, 0, 0}), std::unexpected(win32::ERROR_BAD_FILE_TYPE)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(registry_text(c.value), c.text);
    }
}

TEST(RegistryConversions, TextList) {
    using List = std::vector<std::string>;
    EXPECT_EQ(registry_text_list(units(win32::REG_MULTI_SZ, std::u16string(u"a\0\0b;c\0\0", 8))),
              (List{"a", "", "b;c"}));
    EXPECT_EQ(registry_text_list(units(win32::REG_MULTI_SZ, u"")), (List{""}));
    EXPECT_EQ(registry_text_list(units(win32::REG_SZ, u"a;b")).error(), win32::ERROR_BAD_FILE_TYPE);
}

TEST(RegistryConversions, Number) {
    struct Case {
        const char* what;
        RawRegistryValue value;
        std::expected<std::uint32_t, DWORD> number;
    };
    const Case cases[] = {
        {"dword", bytes(win32::REG_DWORD, {0x02, 0x01, 0, 0}), 258u},
        {"big endian", bytes(win32::REG_DWORD_BIG_ENDIAN, {0, 0, 0, 1}), 1u},
        {"eight bytes", bytes(win32::REG_DWORD, {1, 0, 0, 0, 0, 0, 0, 0}), std::unexpected(win32::ERROR_INVALID_DATA)},
        {"three bytes", bytes(win32::REG_DWORD, {1, 0, 0}), std::unexpected(win32::ERROR_INVALID_DATA)},
        {"qword", bytes(win32::REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}), std::unexpected(win32::ERROR_BAD_FILE_TYPE)},
        {"text", units(win32::REG_SZ, u"1\0"), std::unexpected(win32::ERROR_BAD_FILE_TYPE)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(registry_number(c.value), c.number);
    }
}

TEST(RegistryReader, KeysValuesAndSubKeys) {
    Desktop desktop;
    desktop.set_registry_value(win32::HKEY_CURRENT_USER, R"(Software\Accounts\Business1)", "Name",
                               RegistryValue::sz("x"));
    desktop.set_registry_value(win32::HKEY_CURRENT_USER, R"(Software\Accounts\Personal)", "Name",
                               RegistryValue::dword(7));
    desktop.set_registry_value(win32::HKEY_CURRENT_USER, R"(Software\Accounts)", "Odd", RegistryValue{12, {1}});

    EXPECT_EQ(open_registry_key(win32::HKEY_CURRENT_USER, R"(Software\Missing)", win32::KEY_READ).error(),
              win32::ERROR_FILE_NOT_FOUND);
    auto accounts = open_registry_key(win32::HKEY_CURRENT_USER, R"(Software\Accounts)", win32::KEY_READ);
    ASSERT_TRUE(accounts.has_value());
    EXPECT_EQ(read_registry_value(*accounts, "Missing").error(), win32::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(read_registry_value(*accounts, "Odd").error(), win32::ERROR_BAD_FILE_TYPE);

    std::vector<std::string> names;
    for (const auto& name : enumerate_sub_keys(*accounts)) names.push_back(name.value());
    EXPECT_EQ(names, (std::vector<std::string>{"Business1", "Personal"}));
    auto personal = open_registry_key(accounts->get(), "personal", win32::KEY_READ);
    ASSERT_TRUE(personal.has_value());
    const auto value = read_registry_value(*personal, "NAME");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(registry_number(*value), 7u);
    // Every key opened here is closed again.
    accounts = std::unexpected(DWORD{0});
    personal = std::unexpected(DWORD{0});
    EXPECT_EQ(desktop.open_handles(), 0u);
}

}  // namespace
}  // namespace pavix::app
