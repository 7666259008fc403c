// The typing classifier: the order and holding of events, what a key means,
// where it goes, and the keys records it makes.

#include <gtest/gtest.h>

#include "keys/key_thread_state.h"
#include "pavix/capture/record_writer.h"
#include "pavix/json/writer.h"
#include "support/keys_fixture.h"

namespace pavix::capture {
namespace {

using namespace std::chrono_literals;
using namespace pavix::win32;
using Kind = KeyAction::Kind;

constexpr std::uint16_t kC = 0x43;
constexpr std::uint16_t kE = 0x45;
constexpr std::uint16_t kH = 0x48;
constexpr std::uint16_t kY = 0x59;
constexpr std::uint16_t kZ = 0x5A;
constexpr std::uint16_t kF1 = 0x70;
constexpr std::uint16_t kF5 = 0x74;

class Classifier : public test_support::KeysFixture {
protected:
    KeyEntry entry(KeyInstant time, std::uint16_t vk, bool up = false, HWND window = {}) {
        return {time, {.foreground = window ? window : window_, .tick = tick_now(), .virtual_key = vk, .key_up = up}};
    }
    // A combination: the modifiers down, the key down and up, the modifiers up.
    void chord(std::initializer_list<std::uint16_t> modifiers, std::uint16_t vk, HWND window = {}) {
        for (auto m : modifiers) key(m, false, window);
        press(vk, window);
        for (auto m : modifiers) key(m, true, window);
    }
    std::vector<KeysRecord> keys_records() {
        pass(200ms);
        std::vector<KeysRecord> out;
        for (auto& fact : records())
            if (auto* keys = std::get_if<KeysRecord>(&fact.record.value)) out.push_back(*keys);
        return out;
    }
};

// --- Holding and order ------------------------------------------------------------------------

TEST_F(Classifier, EventsAreHeld150MillisecondsUnlessStopping) {
    start();
    const KeyInstant t0 = now();
    worker().key_queue.push_back(entry(t0, 0x41));
    worker().key_queue.push_back(entry(t0 + 1ms, 0x42));
    process_key_events(worker(), t0 + 149ms, false);
    EXPECT_EQ(worker().key_queue.size(), 2u);
    process_key_events(worker(), t0 + 150ms, false);
    EXPECT_EQ(worker().key_queue.size(), 1u);
    process_key_events(worker(), t0 + 150ms, true);
    EXPECT_TRUE(worker().key_queue.empty());
}

TEST_F(Classifier, AnUnfoundClickIsHeldASecondAfterIntake) {
    start();
    const KeyInstant t0 = now();
    worker().click_queue.push_back(
        {.click_time = t0, .taken_in = t0 + 100ms, .number = 1, .window = window_, .tick = tick_now()});
    process_key_events(worker(), t0 + 1099ms, false);
    EXPECT_EQ(worker().click_queue.size(), 1u);
    process_key_events(worker(), t0 + 1100ms, false);
    EXPECT_TRUE(worker().click_queue.empty());

    // A lookup that ended without an element (nothing there, or a window
    // that may not be read) is held no longer than any other event.
    worker().click_queue.push_back({.element_state = 1,
                                    .click_time = t0 + 2000ms,
                                    .taken_in = t0 + 2100ms,
                                    .number = 2,
                                    .window = window_,
                                    .tick = tick_now() + 2000});
    process_key_events(worker(), t0 + 2149ms, false);
    EXPECT_EQ(worker().click_queue.size(), 1u);
    process_key_events(worker(), t0 + 2150ms, false);
    EXPECT_TRUE(worker().click_queue.empty());
}

TEST_F(Classifier, ABareClickMarkerWaitsTwoSecondsWithEverythingBehindIt) {
    start();
    const KeyInstant t0 = now();
    const Tick t = tick_now();
    worker().click_markers.push_back({t0, t, 0});
    worker().key_queue.push_back({t0, {.foreground = window_, .tick = t + 5, .virtual_key = 0x41}});
    process_key_events(worker(), t0 + 1900ms, false);
    EXPECT_EQ(worker().click_markers.size(), 1u);
    EXPECT_EQ(worker().key_queue.size(), 1u);
    process_key_events(worker(), t0 + 2000ms, false);
    EXPECT_TRUE(worker().click_markers.empty());
    EXPECT_TRUE(worker().key_queue.empty());
    EXPECT_EQ(worker().last_click_marker_tick, t);
    ASSERT_TRUE(worker().focus_target);
    EXPECT_EQ(worker().focus_target->kind, 0);

    worker().click_markers.push_back({t0 + 2000ms, t + 10, 0});
    process_key_events(worker(), t0 + 2001ms, true);  // stopping takes it at once
    EXPECT_TRUE(worker().click_markers.empty());
}

TEST_F(Classifier, AKeyGoesBeforeAClickOfTheSameTick) {
    start();
    const KeyInstant t0 = now();
    const Tick t = tick_now();
    worker().click_queue.push_back(
        {.element_state = 1, .click_time = t0 + 5ms, .taken_in = t0, .number = 1, .window = window_, .tick = t});
    worker().key_queue.push_back({t0, {.foreground = window_, .tick = t, .virtual_key = VK_TAB}});
    worker().focus_target = FocusTarget{.kind = 0, .tick = t - 10};
    process_key_events(worker(), t0 + 150ms, false);
    // The Tab marked the old target's leaving key before the click replaced it.
    EXPECT_EQ(worker().click_queue.size(), 1u);
    EXPECT_TRUE(worker().key_queue.empty());
    EXPECT_EQ(worker().focus_target->kind, 0);
    EXPECT_EQ(worker().focus_target->leaving_key, t);
}

TEST_F(Classifier, AFocusReportSoonAfterTheTargetGoesFirstWithoutHolding) {
    start();
    const KeyInstant t0 = now();
    const Tick t = tick_now();
    worker().focus_target = FocusTarget{.kind = 1, .has_point = true, .window = window_, .tick = t};
    FocusedField field{.element = edit("Name"), .focus_count = 1, .window = window_, .focused_at = t + 20};
    worker().key_queue.push_back({t0, {.foreground = window_, .tick = t + 30, .virtual_key = 0x41}});
    worker().focus_snapshots.push_back({t0 + 30ms, field});
    process_key_events(worker(), t0 + 40ms, false);
    EXPECT_TRUE(worker().focus_snapshots.empty());
    EXPECT_EQ(worker().key_queue.size(), 1u);
    EXPECT_EQ(worker().current_focus.element.name, "Name");
    ASSERT_TRUE(worker().focus_target->snapshot);
    EXPECT_EQ(worker().focus_target->snapshot_tick, t + 20);

    // Not within 1,000 ms of the target: the older key goes first, held.
    field.focus_count = 2;
    field.focused_at = t + 2000;
    worker().focus_snapshots.push_back({t0 + 30ms, field});
    process_key_events(worker(), t0 + 40ms, false);
    EXPECT_EQ(worker().focus_snapshots.size(), 1u);
}

// --- What a key means -------------------------------------------------------------------------

TEST_F(Classifier, KeyActions) {
    struct Case {
        KeyState state;
        std::uint16_t vk;
        Kind kind;
        std::string text = {};
        bool ctrl = false;
        bool alt = false;
    };
    const Case cases[] = {
        {{}, 0x41, Kind::Text, "a"},
        {{.shift = true}, 0x41, Kind::Text, "A"},
        {{.caps_lock = true}, 0x41, Kind::Text, "A"},
        {{.left_ctrl = true, .right_alt = true}, kE, Kind::Text, "\u00e9"},
        {{.left_ctrl = true, .right_alt = true}, kF1, Kind::Shortcut, {}, true, true},
        {{.left_ctrl = true}, 231, Kind::Packet},
        {{.left_ctrl = true}, kC, Kind::Shortcut, {}, true, false},
        {{.left_alt = true}, 0x41, Kind::Shortcut, {}, false, true},
        {{.left_alt = true, .right_alt = true}, 0x41, Kind::Shortcut, {}, false, true},
        {{.win = true}, kH, Kind::Shortcut},
        {{}, 8, Kind::Backspace},
        {{}, 9, Kind::Tab},
        {{}, 13, Kind::Enter},
        {{}, 27, Kind::Escape},
        {{}, 46, Kind::Delete},
        {{}, 33, Kind::Navigation},
        {{.shift = true}, 40, Kind::Navigation},
        {{}, kF5, Kind::Other},
        {{}, 231, Kind::Packet},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vk);
        const KeyAction a = key_action(c.state, {.foreground = window_, .virtual_key = c.vk});
        EXPECT_EQ(a.kind, c.kind);
        EXPECT_EQ(a.text, c.text);
        if (c.kind == Kind::Shortcut) {
            EXPECT_EQ(a.ctrl, c.ctrl);
            EXPECT_EQ(a.alt, c.alt);
            EXPECT_EQ(a.vkey, c.vk);
        }
    }
}

TEST_F(Classifier, ModifiersFollowEveryKeyEventAndCapsLockFlipsOnDown) {
    KeyState s;
    EXPECT_TRUE(apply_modifier_key(s, {.virtual_key = 17, .extended = true}));
    EXPECT_TRUE(s.right_ctrl);
    EXPECT_TRUE(apply_modifier_key(s, {.virtual_key = 18}));
    EXPECT_TRUE(s.left_alt);
    EXPECT_TRUE(apply_modifier_key(s, {.virtual_key = 20}));
    EXPECT_TRUE(apply_modifier_key(s, {.virtual_key = 20, .key_up = true}));
    EXPECT_TRUE(s.caps_lock);
    EXPECT_TRUE(apply_modifier_key(s, {.virtual_key = 92}));
    EXPECT_TRUE(s.win);
    EXPECT_FALSE(apply_modifier_key(s, {.virtual_key = 0x41}));
}

TEST_F(Classifier, TheGateAcceptsThePausesTickAndDropsTheInputFloors) {
    CaptureStateMachine machine;
    EXPECT_FALSE(key_passes_gate(machine, 100));  // idle
    ASSERT_TRUE(machine.transition_start());
    machine.restart_tick = 100;
    EXPECT_FALSE(key_passes_gate(machine, 100));
    EXPECT_TRUE(key_passes_gate(machine, 101));
    ASSERT_TRUE(machine.transition_pause(PauseReason::User{}, 200));
    EXPECT_TRUE(key_passes_gate(machine, 200));
    EXPECT_FALSE(key_passes_gate(machine, 201));
    ASSERT_TRUE(machine.transition_resume(300));
    EXPECT_FALSE(key_passes_gate(machine, 250));
    EXPECT_TRUE(key_passes_gate(machine, 300));
}

TEST_F(Classifier, CapsLockPressedWhilePausedStillToggles) {
    start();
    ticks();
    ASSERT_TRUE(machine_.lock()->transition_pause(PauseReason::User{}, tick_now()));
    desktop_.advance(5ms);
    press(VK_CAPITAL);
    pass(200ms);
    EXPECT_TRUE(worker().key_state.caps_lock);
}

// --- Where a key goes ---------------------------------------------------------------------------

TEST_F(Classifier, KeyTargets) {
    start();
    const HWND own = desktop_.open_window({.title = "Pavix", .bounds = {0, 0, 400, 64}, .pid = desktop_.own_pid()});
    const HWND console = desktop_.open_window({.class_name = "ConsoleWindowClass", .bounds = {0, 0, 600, 400}});
    const HWND book = desktop_.open_window({.class_name = "XLMAIN", .bounds = {0, 0, 900, 700}});
    const HWND login = desktop_.open_window({.title = "Sign in - Password", .bounds = {0, 0, 300, 300}});
    const HWND code_window = desktop_.open_window({.title = "main.cpp",
                                                   .bounds = {0, 0, 800, 600},
                                                   .pid = desktop_.add_process({.exe_path = R"(C:\VS\Code.exe)"})});
    const Tick t = tick_now();
    EXPECT_EQ(key_target(worker(), HWND{0xBAD}, t, now()), KeyTarget::Ignored);
    EXPECT_EQ(key_target(worker(), own, t, now()), KeyTarget::Ignored);
    EXPECT_EQ(key_target(worker(), console, t, now()), KeyTarget::Terminal);
    EXPECT_EQ(key_target(worker(), book, t, now()), KeyTarget::Excel);
    EXPECT_EQ(key_target(worker(), login, t, now()), KeyTarget::PasswordWindow);
    EXPECT_EQ(key_target(worker(), window_, t, now()), KeyTarget::Editor);

    worker().current_focus = {.element = edit("Name"), .window = window_, .readable = true};
    EXPECT_EQ(key_target(worker(), window_, t, now()), KeyTarget::ReadableField);
    worker().current_focus.window = code_window;
    EXPECT_EQ(key_target(worker(), code_window, t, now()), KeyTarget::Editor);

    worker().current_focus = {.element = edit("PIN"), .window = console, .pid = app_};
    worker().current_focus.element.is_password = true;
    EXPECT_EQ(key_target(worker(), window_, t, now()), KeyTarget::PasswordWindow);  // same process
    worker().current_focus = {};

    worker().password_window = window_;
    EXPECT_EQ(key_target(worker(), window_, t, now()), KeyTarget::PasswordWindow);
    EXPECT_EQ(key_target(worker(), console, t, now()), KeyTarget::Terminal);
    EXPECT_FALSE(worker().password_window);

    machine_.lock()->exclude_app_in_session("notes.exe");
    EXPECT_EQ(key_target(worker(), window_, t, now()), KeyTarget::Ignored);
}

TEST_F(Classifier, TheOrganisationsSensitiveWordsInATitleDropTheKeys) {
    patterns_ = {"tax reference"};
    start();
    const HWND tax = desktop_.open_window({.title = "Tax reference", .bounds = {0, 0, 300, 300}});
    EXPECT_EQ(key_target(worker(), tax, tick_now(), now()), KeyTarget::PasswordWindow);
}

TEST_F(Classifier, TheGoToDialogIsExpectedAfterF5OrCtrlGInExcel) {
    start();
    const DWORD excel_pid = desktop_.add_process({.exe_path = R"(C:\Office\EXCEL.EXE)"});
    const HWND book = desktop_.open_window({.class_name = "XLMAIN", .bounds = {0, 0, 900, 700}, .pid = excel_pid});
    const HWND dialog =
        desktop_.open_window({.class_name = "bosa_sdm_XL9", .bounds = {100, 100, 400, 300}, .pid = excel_pid});
    press(kF5, book);
    pass(200ms);
    EXPECT_EQ(worker().go_to.state, 0);
    EXPECT_EQ(worker().go_to.excel_window, book);
    press(0x42, dialog);
    pass(200ms);
    EXPECT_EQ(worker().go_to.state, 1);
    EXPECT_EQ(worker().go_to.dialog, dialog);
    press(0x41, window_);
    pass(200ms);
    EXPECT_EQ(worker().go_to.state, 2);
}

// --- Shortcuts and their records ---------------------------------------------------------------

TEST_F(Classifier, EditingShortcutsMakeNoRecord) {
    start();
    struct Case {
        std::initializer_list<std::uint16_t> modifiers;
        std::uint16_t vk;
        bool record;
    };
    const Case cases[] = {
        {{VK_LCONTROL}, kZ, false},
        {{VK_LCONTROL, VK_SHIFT}, kZ, false},
        {{VK_LCONTROL}, kY, false},
        {{VK_LCONTROL, VK_SHIFT}, kY, true},
        {{0xA4}, VK_TAB, false},
        {{0xA4, VK_SHIFT}, VK_TAB, false},
        {{VK_LCONTROL, 0xA4}, VK_TAB, true},
        {{0x5B}, VK_TAB, false},
        {{0x5B, VK_SHIFT}, VK_TAB, false},
        {{0x5B, VK_LCONTROL}, VK_TAB, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vk);
        chord(c.modifiers, c.vk);
        EXPECT_EQ(keys_records().size(), c.record ? 1u : 0u);
    }
}

TEST_F(Classifier, WinHRecordsAndSetsTheVoiceMarkWinEClearsIt) {
    start();
    chord({0x5B}, kH);
    ASSERT_EQ(keys_records().size(), 1u);
    ASSERT_TRUE(worker().recent_key_window);
    EXPECT_TRUE(worker().recent_key_window->voice);
    EXPECT_FALSE(worker().win_shortcut_seen);
    chord({0x5B}, kE);
    ASSERT_EQ(keys_records().size(), 1u);
    EXPECT_FALSE(worker().recent_key_window->voice);
    EXPECT_TRUE(worker().win_shortcut_seen);
}

TEST_F(Classifier, KeysRecordsAreWrittenByteForByteWithIdsFrom2To48) {
    start();
    const HWND book = desktop_.open_window({.class_name = "XLMAIN", .title = "Book1", .bounds = {0, 0, 900, 700}});
    press(kC, HWND{0xBAD});  // no window information: no record, no id
    chord({VK_LCONTROL}, kC, book);
    chord({VK_LCONTROL}, kF5, book);
    const auto recs = keys_records();
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].id, 281'474'976'710'656u);
    EXPECT_EQ(recs[1].id, 281'474'976'710'657u);
    auto json_of = [](const KeysRecord& r) {
        std::string out;
        json::Writer writer(out, json::Layout::compact);
        serialize_fact_for_event(CaptureRecord(r), writer);
        return out;
    };
    const std::string first = json_of(recs[0]);
    EXPECT_TRUE(first.starts_with(R"({"kind":"keys","id":281474976710656,"tickMs":)")) << first;
    EXPECT_TRUE(first.ends_with(R"("ctrl":true,"alt":false,"shift":false,"win":false,"vkey":67,"key":"c"})")) << first;
    EXPECT_NE(first.find(R"("title":"Book1")"), std::string::npos);
    EXPECT_TRUE(json_of(recs[1]).ends_with(R"("vkey":116,"key":null})")) << json_of(recs[1]);
    EXPECT_TRUE(recs[0].capture);
}

TEST_F(Classifier, APasswordTitleDropsShortcutsToo) {
    start();
    const HWND login = desktop_.open_window({.title = "Enter your password", .bounds = {0, 0, 300, 300}});
    chord({VK_LCONTROL}, kC, login);
    EXPECT_TRUE(keys_records().empty());
}

TEST_F(Classifier, AKeyInThisProgramsWindowClosesTheRunAndTheTerminal) {
    start();
    const HWND bar = desktop_.open_window({.title = "Pavix", .bounds = {0, 0, 440, 64}, .pid = desktop_.own_pid()});
    worker().typing_run = TypingRun{.window = window_};
    worker().terminal = TerminalWatch{.window = window_};
    press(0x41, bar);
    pass(200ms);
    EXPECT_FALSE(worker().typing_run);
    EXPECT_FALSE(worker().terminal);
}

// --- The password window ------------------------------------------------------------------------

TEST_F(Classifier, ThePasswordWindowFollowsMarkersClicksAndFocusReports) {
    start();
    ElementInfo pin = edit("PIN");
    pin.is_password = true;

    // A focus report on a password field.
    focus(pin);
    pass(200ms);
    EXPECT_EQ(worker().password_window, window_);

    // A click on an ordinary field elsewhere: the focus report still decides.
    const HWND other = desktop_.open_window({.title = "Other", .bounds = {0, 0, 300, 300}});
    const Tick c1 = click(other, 50, 20);
    click_found(c1, edit("Name", {10, 10, 200, 30}));
    pass(200ms);
    EXPECT_EQ(worker().password_window, window_);

    // A focus report on an ordinary field, then a click on a password field.
    // The focus has left the password field: its window stays a password
    // window only for keys up to the move.
    focus(edit("Name"), other);
    pass(200ms);
    EXPECT_EQ(worker().password_window, window_);
    EXPECT_TRUE(worker().password_focus_left);
    const Tick c2 = click(other, 50, 20);
    click_found(c2, pin);
    pass(200ms);
    EXPECT_EQ(worker().password_window, other);

    // A click marker keeps a set password window.
    (void)click(window_, 5, 5, false);
    pass(2100ms);
    EXPECT_EQ(worker().password_window, other);
    EXPECT_EQ(worker().focus_target->kind, 0);
    EXPECT_TRUE(worker().focus_target->password_click);
}

// The password window holds while a password or sensitive field has the
// focus and ends when the focus moves to a field that is neither: nothing
// typed into the password field or the PIN is recorded, the plain field's
// text is, and a click on the plain field does not bring the password window
// back.
TEST_F(Classifier, ThePasswordWindowHoldsWhileASecretFieldHasTheFocus) {
    start();
    ElementInfo password = edit("Password");
    password.is_password = true;
    ElementInfo pin = edit("PIN", {10, 40, 200, 60});
    pin.sensitive = true;
    const ElementInfo notes = edit("Notes", {10, 80, 200, 120});

    focus(password, window_, app_);
    pass(200ms);
    type("hunter7");
    pass(200ms);
    focus(pin, window_, app_);
    pass(200ms);
    type("ab12");
    // The click that moves the focus comes at once: the key thread takes the
    // keys in with the report of the move, which it handles first; typed
    // before it, they still went to the PIN.
    const Tick c = click(window_, 50, 100);
    focus(notes, window_, app_);
    click_found(c, notes);
    pass(200ms);
    EXPECT_FALSE(worker().password_window);
    type("hi");

    const Tick again = click(window_, 60, 100);
    click_found(again, notes);
    pass(200ms);
    EXPECT_FALSE(worker().password_window);
    type("!");
    const Tick away = click(window_, 500, 500);
    click_found(away, std::nullopt);
    std::vector<std::string> texts;
    for (const TypingRecord& r : records_of<TypingRecord>(300ms)) texts.push_back(r.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"hi", "!"}));

    // Back in the password field: its keys are dropped again.
    focus(password, window_, app_);
    pass(200ms);
    type("secret");
    const Tick out = click(window_, 500, 500);
    click_found(out, std::nullopt);
    EXPECT_TRUE(records_of<TypingRecord>(300ms).empty());
}

}  // namespace
}  // namespace pavix::capture
