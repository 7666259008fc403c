// Keyboard input: events for the key thread, modifiers, and whether plain
// typing followed the last left click.

#include "input/keyboard.h"

#include "pavix/platform/win32.h"
#include "support/input_fixture.h"

namespace pavix::capture_win32 {
namespace {

using namespace pavix::win32;
using testing::InputFixture;

TEST(KeyClasses, Table) {
    struct Case {
        std::uint16_t vk;
        bool extended;
        KeyClass key_class;
        std::uint8_t bit;
    };
    const Case cases[] = {
        {VK_CONTROL, false, KeyClass::modifier, kModifierCtrl},
        {VK_RCONTROL, true, KeyClass::modifier, kModifierCtrl},
        {VK_MENU, false, KeyClass::modifier, kModifierAlt},
        {VK_MENU, true, KeyClass::modifier, kModifierAltGr},
        {VK_LMENU, false, KeyClass::modifier, kModifierAlt},
        {VK_RMENU, false, KeyClass::modifier, kModifierAltGr},
        {VK_LWIN, false, KeyClass::modifier, kModifierWin},
        {VK_SHIFT, false, KeyClass::neutral, 0},
        {VK_CAPITAL, false, KeyClass::neutral, 0},
        {0x19, false, KeyClass::neutral, 0},
        {0x1B, false, KeyClass::other, 0},
        {VK_SPACE, false, KeyClass::text, 0},
        {'7', false, KeyClass::text, 0},
        {'Q', false, KeyClass::text, 0},
        {VK_DIVIDE, false, KeyClass::text, 0},
        {VK_OEM_1, false, KeyClass::text, 0},
        {0xC1, false, KeyClass::text, 0},
        {0xC3, false, KeyClass::other, 0},
        {VK_OEM_7, false, KeyClass::text, 0},
        {VK_PACKET, false, KeyClass::text, 0},
        {VK_RETURN, false, KeyClass::other, 0},
        {VK_F1, false, KeyClass::other, 0},
        {VK_LEFT, true, KeyClass::other, 0},
        {0xE8, false, KeyClass::other, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.vk << (c.extended ? " E0" : ""));
        const KeyKind kind = classify_key(c.vk, c.extended);
        EXPECT_EQ(kind.key_class, c.key_class);
        EXPECT_EQ(kind.modifier_bit, c.bit);
    }
}

class KeyboardTest : public InputFixture {
protected:
    void SetUp() override {
        InputFixture::SetUp();
        start();
        ASSERT_TRUE(send_input_command(*source_, 2, 1).has_value());
    }

    void stroke(USHORT vk, bool extended = false) {
        desktop_.key(vk, false, 0, extended);
        desktop_.key(vk, true, 0, extended);
    }

    ClickState after_left_click_and(const std::function<void()>& keys) {
        desktop_.press(sim::Button::left, {5, 5});
        keys();
        settle();
        return click_state();
    }
};

TEST_F(KeyboardTest, TypingAfterALeftClickAndShortcutsThatDisarmIt) {
    struct Case {
        const char* name;
        std::function<void()> keys;
        bool typed;
        bool down_was_left;
    };
    const Case cases[] = {
        {"A", [this] { stroke('A'); }, true, true},
        {"Shift alone", [this] { stroke(VK_SHIFT); }, false, true},
        {"Ctrl+C",
         [this] {
             desktop_.key(VK_CONTROL, false);
             stroke('C');
             desktop_.key(VK_CONTROL, true);
         },
         false, false},
        {"Enter", [this] { stroke(VK_RETURN); }, false, false},
        {"AltGr as left Ctrl and right Alt",
         [this] {
             desktop_.key(VK_LCONTROL, false);
             desktop_.key(VK_MENU, false, 0x38, true);
             stroke('E');
             desktop_.key(VK_MENU, true, 0x38, true);
             desktop_.key(VK_LCONTROL, true);
         },
         true, true},
        {"Alt+F",
         [this] {
             desktop_.key(VK_MENU, false);
             stroke('F');
             desktop_.key(VK_MENU, true);
         },
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ClickState state = after_left_click_and(c.keys);
        EXPECT_EQ(state.typed_after_click, c.typed);
        EXPECT_EQ(state.down_was_left, c.down_was_left);
        EXPECT_EQ(state.modifiers, 0);  // every modifier was released again
    }
}

TEST_F(KeyboardTest, RightAltWithTheE0FlagIsAltGr) {
    desktop_.key(VK_MENU, false, 0x38, true);
    settle();
    EXPECT_EQ(click_state().modifiers, kModifierAltGr);
    desktop_.key(VK_MENU, false, 0x38, false);
    settle();
    EXPECT_EQ(click_state().modifiers, kModifierAltGr | kModifierAlt);
}

TEST_F(KeyboardTest, EventsCarryWhatTheKeyThreadNeeds) {
    const HWND editor = desktop_.open_window({.bounds = {0, 0, 100, 100}});
    desktop_.set_foreground(editor);
    desktop_.advance(std::chrono::milliseconds(3));
    desktop_.key(VK_LEFT, false, 0x4B, true);
    desktop_.type_packet(u'\u00E9');
    desktop_.type_packet(u'x', true);                                 // VKey 0 from no device: VK_PACKET
    desktop_.key(0, false, 0x1E);                                     // VKey 0 from a keyboard: nothing
    desktop_.key(255, false, 0x1E);                                   // never anything
    desktop_.key(VK_CONTROL, true, 0x1D, false, {.injected = true});  // ups too
    settle();
    const auto events = keys();
    const std::uint32_t tick = desktop_.tick();
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0], (KeyEvent{editor, tick, VK_LEFT, 0x4B, true, false, false}));
    EXPECT_EQ(events[1], (KeyEvent{editor, tick, VK_PACKET, 0, false, false, true}));
    EXPECT_EQ(events[2], (KeyEvent{editor, tick, VK_PACKET, 0, false, true, true}));
    EXPECT_EQ(events[3].virtual_key, VK_PACKET);
    EXPECT_EQ(events[5], (KeyEvent{editor, tick, VK_CONTROL, 0x1D, false, true, true}));
    EXPECT_EQ(vk_packets(), 2u);
    EXPECT_EQ(shared_->last_vk_packet_tick.load(), tick);
    EXPECT_EQ(shared_->last_key_down_tick.load(), tick);
}

TEST_F(KeyboardTest, NothingWhileNotCapturingAndTheNewestKeyLostWhenFull) {
    shared_->capturing = false;
    desktop_.key(VK_CONTROL, false);
    desktop_.type_packet(u'a');
    settle();
    EXPECT_TRUE(keys().empty());
    EXPECT_EQ(click_state().modifiers, 0);
    EXPECT_EQ(vk_packets(), 0u);

    shared_->capturing = true;
    for (int i = 0; i < 2049; ++i) desktop_.key(static_cast<USHORT>('A' + i % 26), i % 2 == 1);
    settle();
    EXPECT_EQ(dropped_keys(), 1u);
    const auto events = keys();
    ASSERT_EQ(events.size(), 2048u);
    EXPECT_EQ(events.back().virtual_key, 'A' + 2047 % 26);
}

}  // namespace
}  // namespace pavix::capture_win32
