// The keyboard layout: the text a key types, with Shift and Caps Lock, and a
// dead key (where the layout has one: the sim's US layout makes the
// apostrophe key a dead acute accent, as US International does).

#include <string>

#include "contract.h"

namespace pavix::win32::contract {
namespace {

class ContractKeyboard : public Case {};

struct Typed {
    int answer;
    std::u16string text;
};

// ToUnicodeEx with the given keys held; flag 4 leaves the dead-key state alone.
Typed type(UINT vk, UINT scan, std::initializer_list<BYTE> held, UINT flags = 4) {
    BYTE state[256] = {};
    for (BYTE key : held) state[key] = key == VK_CAPITAL ? 0x01 : 0x80;
    char16_t buffer[8] = {};
    const int answer = ToUnicodeEx(vk, scan, state, buffer, 8, flags, GetKeyboardLayout(0));
    return {answer, std::u16string(buffer, answer > 0 ? static_cast<std::size_t>(answer) : 0)};
}

TEST_F(ContractKeyboard, KeysTypeTheirTextWithShiftAndCapsLock) {
    EXPECT_TRUE(GetKeyboardLayout(0));
    struct KeyCase {
        UINT vk, scan;
        std::initializer_list<BYTE> held;
        const char16_t* text;
    };
    const KeyCase cases[] = {
        {'A', 0x1E, {}, u"a"},         {'A', 0x1E, {VK_SHIFT}, u"A"}, {'A', 0x1E, {VK_CAPITAL}, u"A"},
        {'1', 0x02, {VK_SHIFT}, u"!"}, {VK_OEM_2, 0x35, {}, u"/"},    {VK_SPACE, 0x39, {}, u" "},
    };
    for (const auto& c : cases) {
        const Typed typed = type(c.vk, c.scan, c.held);
        EXPECT_EQ(typed.answer, 1) << c.vk;
        EXPECT_EQ(typed.text, c.text) << c.vk;
    }
    EXPECT_EQ(type(VK_SHIFT, 0x2A, {VK_SHIFT}).answer, 0);  // a modifier types nothing
}

TEST_F(ContractKeyboard, ADeadKeyTypesNothingByItself) {
    PAVIX_CONTRACT_DIFFERS_ON(wine, "Wine types through the X keyboard map, and Xvfb's US map has no dead key");
    char16_t buffer[8] = {};
    BYTE state[256] = {};
    EXPECT_EQ(ToUnicodeEx(VK_OEM_7, 0x28, state, buffer, 8, 4, GetKeyboardLayout(0)), -1);
    // With the state left alone, the next key types plainly.
    EXPECT_EQ(type('E', 0x12, {}).text, u"e");
}

TEST_F(ContractKeyboard, ADeadKeyAccentsTheNextKey) {
    PAVIX_CONTRACT_DIFFERS_ON(wine, "Wine types through the X keyboard map, and Xvfb's US map has no dead key");
    BYTE state[256] = {};
    char16_t buffer[8] = {};
    ASSERT_EQ(ToUnicodeEx(VK_OEM_7, 0x28, state, buffer, 8, 0, GetKeyboardLayout(0)), -1);
    EXPECT_EQ(type('E', 0x12, {}, 0).text, u"\u00E9");
}

TEST_F(ContractKeyboard, AKeyNeverPressedReadsAsUpAndUntoggled) {
    constexpr int kF24 = 0x87;  // on no keyboard
    EXPECT_EQ(GetKeyState(kF24), 0);
}

}  // namespace
}  // namespace pavix::win32::contract
