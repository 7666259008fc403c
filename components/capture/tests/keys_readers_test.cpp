// What the key thread recognises and reads: the window cache, terminals,
// fields, Excel's formula bar, the touch keyboard, its screenshots, the
// field session and the focused-field check.

#include <gtest/gtest.h>

#include "keys/key_thread_state.h"
#include "support/keys_fixture.h"
#include "support/uia_fixture.h"

namespace pavix::capture {
namespace {

using namespace std::chrono_literals;
using namespace pavix::win32;

class KeyReaders : public test_support::KeysFixture {
protected:
    ComPtr<IUIAutomationElement> element_of(ElementId id) {
        auto& automation = *worker().automation;
        desktop_.focus_element(id);
        auto focused = automation.client->GetFocusedElementBuildCache(*automation.cache);
        EXPECT_TRUE(focused && *focused);
        return focused ? *focused : nullptr;
    }
};

TEST_F(KeyReaders, TheWindowCacheKeepsAnAnswerTwoWholeSecondsFailuresIncluded) {
    start();
    const auto first = cached_window_info(worker(), window_, now());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->info.title, "Notes");
    EXPECT_EQ(first->class_name, "AppWindow");
    desktop_.set_title(window_, "Notes - changed");
    desktop_.advance(1999ms);
    EXPECT_EQ(cached_window_info(worker(), window_, now())->info.title, "Notes");
    desktop_.advance(1ms);
    EXPECT_EQ(cached_window_info(worker(), window_, now())->info.title, "Notes - changed");

    const HWND gone{0xDEAD};
    EXPECT_FALSE(cached_window_info(worker(), gone, now()));
    const std::size_t reads = desktop_.calls("IsWindow");
    EXPECT_FALSE(cached_window_info(worker(), gone, now()));
    EXPECT_EQ(desktop_.calls("IsWindow"), reads);

    for (std::uint64_t h = 1; h <= 63; ++h) (void)cached_window_info(worker(), HWND{0x7000'0000 + h}, now());
    EXPECT_EQ(worker().window_cache.size(), 65u);
    (void)cached_window_info(worker(), HWND{0x7100'0000}, now());
    EXPECT_EQ(worker().window_cache.size(), 1u);
}

TEST_F(KeyReaders, TerminalKindsGoByTheExactClassName) {
    const std::pair<std::string_view, TerminalKind> cases[] = {
        {"ConsoleWindowClass", TerminalKind::console},
        {"CASCADIA_HOSTING_WINDOW_CLASS", TerminalKind::windows_terminal},
        {"Gnome-terminal", TerminalKind::vte},
        {"gnome-terminal-server", TerminalKind::vte},
        {"Xfce4-terminal", TerminalKind::vte},
        {"gnome-terminal", TerminalKind::none},
        {"consolewindowclass", TerminalKind::none},
        {"XLMAIN", TerminalKind::none},
    };
    for (const auto& [name, kind] : cases) EXPECT_EQ(terminal_kind_of_class(name), kind) << name;
}

TEST_F(KeyReaders, FieldTextComesFromTheTextPatternFirstAndUpTo100000Units) {
    start();
    const ElementId both = add(top_, {.control_type = UIA_EditControlTypeId, .value = "value", .text = "text"});
    const ElementId value_only = add(top_, {.control_type = UIA_EditControlTypeId, .value = "value"});
    const ElementId fits = add(top_, {.control_type = UIA_EditControlTypeId, .text = std::string(100'000, 'x')});
    const ElementId too_long = add(top_, {.control_type = UIA_EditControlTypeId, .text = std::string(100'001, 'x')});
    const ElementId none = add(top_, {.control_type = UIA_ButtonControlTypeId, .name = "OK"});
    EXPECT_EQ(read_field_text(*element_of(both)), "text");
    EXPECT_EQ(read_field_text(*element_of(value_only)), "value");
    EXPECT_EQ(read_field_text(*element_of(fits))->size(), 100'000u);
    EXPECT_FALSE(read_field_text(*element_of(too_long)));
    EXPECT_FALSE(read_field_text(*element_of(none)));

    const ElementId read_only = add(top_, {.control_type = UIA_EditControlTypeId, .read_only = true, .text = "t"});
    EXPECT_TRUE(element_is_editable(*element_of(both)));
    EXPECT_FALSE(element_is_editable(*element_of(read_only)));
    EXPECT_FALSE(element_is_editable(*element_of(none)));
}

TEST_F(KeyReaders, TerminalTextJoinsTheVisibleRangesOfTheFocusedPane) {
    start();
    const HWND wt = desktop_.open_window({.class_name = "CASCADIA_HOSTING_WINDOW_CLASS", .bounds = {0, 0, 800, 600}});
    const ElementId root = desktop_.window_element(wt);
    const ElementId left = add(root, {.class_name = "TermControl", .text = "", .visible_text = {"left"}});
    add(root, {.class_name = "TermControl", .text = "", .visible_text = {"abc", "def\n", "x\r\ny\rz"}});
    auto& client = *worker().automation->client;
    EXPECT_EQ(read_terminal_text(client, wt, TerminalKind::windows_terminal), "left");  // none focused: the first
    desktop_.update_element(left, [](ElementDesc& d) { d.visible_text = {"a\r\nb\rc"}; });
    EXPECT_EQ(read_terminal_text(client, wt, TerminalKind::windows_terminal), "a\nb\nc");
    desktop_.update_element(
        left, [](ElementDesc& d) { d.properties[UIA_HasKeyboardFocusPropertyId] = VARIANT::boolean(false); });
    const ElementId right = add(root, {.class_name = "TermControl",
                                       .text = "",
                                       .visible_text = {"abc", "def\n", "ghi"},
                                       .properties = {{UIA_HasKeyboardFocusPropertyId, VARIANT::boolean(true)}}});
    (void)right;
    EXPECT_EQ(read_terminal_text(client, wt, TerminalKind::windows_terminal), "abc\ndef\nghi");

    const HWND console = desktop_.open_window({.class_name = "ConsoleWindowClass", .bounds = {0, 0, 600, 400}});
    add(desktop_.window_element(console), {.name = "no text"});
    add(desktop_.window_element(console), {.text = "", .visible_text = {"C:\\>"}});
    EXPECT_EQ(read_terminal_text(client, console, TerminalKind::console), "C:\\>");
    EXPECT_EQ(last_nonblank_line("one\ntwo\n  \n"), "two");
    EXPECT_FALSE(last_nonblank_line(" \n\n"));
}

TEST_F(KeyReaders, TheFormulaBarElementIsCachedAndSearchedAgainWhenStale) {
    start();
    auto& automation = *worker().automation;
    std::vector<HWND> books;
    std::vector<ElementId> bars;
    for (int i = 0; i < 17; ++i) {
        books.push_back(desktop_.open_window({.class_name = "XLMAIN", .bounds = {0, 0, 900, 700}}));
        bars.push_back(add(desktop_.window_element(books.back()),
                           {.automation_id = "FormulaBar", .text = "=" + std::to_string(i) + "\r\n"}));
    }
    EXPECT_EQ(read_formula_bar(automation, books[0]), "=0");
    const std::size_t searches = desktop_.calls("IUIAutomationElement.FindFirst");
    EXPECT_EQ(read_formula_bar(automation, books[0]), "=0");
    EXPECT_EQ(desktop_.calls("IUIAutomationElement.FindFirst"), searches);

    desktop_.remove_element(bars[0]);
    add(desktop_.window_element(books[0]), {.automation_id = "FormulaBar", .text = "=new"});
    EXPECT_EQ(read_formula_bar(automation, books[0]), "=new");
    EXPECT_EQ(desktop_.calls("IUIAutomationElement.FindFirst"), searches + 1);

    for (int i = 1; i < 17; ++i) (void)read_formula_bar(automation, books[i]);
    EXPECT_EQ(automation.formula_bars.size(), 17u);
    const HWND another = desktop_.open_window({.class_name = "XLMAIN", .bounds = {0, 0, 900, 700}});
    add(desktop_.window_element(another), {.automation_id = "FormulaBar", .text = "x"});
    EXPECT_EQ(read_formula_bar(automation, another), "x");
    EXPECT_EQ(automation.formula_bars.size(), 1u);
}

TEST_F(KeyReaders, AWindowOwnedByTextInputHostIsThePanel) {
    const DWORD host = desktop_.add_process({.exe_path = R"(C:\Windows\SystemApps\textinputhost.EXE)"});
    const DWORD other = desktop_.add_process({.exe_path = R"(C:\Program Files\Other\other.exe)"});
    const std::vector<ProcessWindow> windows = {
        {.window = HWND{1}, .pid = other},
        {.window = HWND{2}, .pid = other, .owner_pid = host},
        {.window = HWND{3}, .pid = host},
        {.window = HWND{4}, .pid = app_, .owner_pid = other},
    };
    const auto kept = keep_text_input_host_entries(windows);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].window, HWND{2});
    EXPECT_EQ(kept[1].window, HWND{3});

    EXPECT_FALSE(text_input_panel_visible());
    const HWND owner =
        desktop_.open_window({.title = "Host", .bounds = {0, 0, 10, 10}, .style = WS_POPUP, .pid = host});
    desktop_.open_window({.title = "Panel", .bounds = {0, 700, 800, 1000}, .pid = other, .owner = owner});
    desktop_.set_style(owner, WS_POPUP, 0);  // hidden: only the owned panel shows
    EXPECT_TRUE(text_input_panel_visible());
}

TEST_F(KeyReaders, NoScreenshotForAWindowCentredOnTheMonitorsRightEdge) {
    target_monitor_ = PxRect{0, 0, 1920, 1080};
    start();
    const HWND edge = desktop_.open_window({.title = "Edge", .bounds = {1820, 0, 2020, 100}});
    const HWND inside = desktop_.open_window({.title = "Inside", .bounds = {1818, 0, 2020, 100}});
    EXPECT_FALSE(take_key_screenshot(worker(), cached_window_info(worker(), edge, now())->info));
    EXPECT_TRUE(take_key_screenshot(worker(), cached_window_info(worker(), inside, now())->info));
    worker().was_recording = false;
    EXPECT_FALSE(take_key_screenshot(worker(), cached_window_info(worker(), inside, now())->info));
}

TEST_F(KeyReaders, CheckFocusedFieldGivesItsThreeVerdicts) {
    start();
    const ElementId plain =
        add(top_, {.control_type = UIA_EditControlTypeId, .name = "Name", .bounds = {10, 10, 90, 30}});
    const ElementId secret = add(top_, {.control_type = UIA_EditControlTypeId, .name = "PIN", .is_password = true});
    const ElementId group = add(top_, {.control_type = UIA_EditControlTypeId, .name = "Box", .is_password = true});
    const ElementId inner = add(group, {.control_type = UIA_TextControlTypeId, .name = "inner"});
    desktop_.focus_element(plain);
    EXPECT_EQ(check_focused_field(worker(), now()).verdict, kVerdictOrdinary);
    desktop_.focus_element(secret);
    EXPECT_EQ(check_focused_field(worker(), now()).verdict, kVerdictPassword);
    desktop_.focus_element(inner);
    EXPECT_EQ(check_focused_field(worker(), now()).verdict, kVerdictPassword);
    desktop_.script_uia("IUIAutomation.GetFocusedElementBuildCache", {win32::sim::UiaAnswer::empty()});
    const ReadVerdict unknown = check_focused_field(worker(), now());
    EXPECT_EQ(unknown.verdict, kVerdictUnknown);
    EXPECT_EQ(worker().verdicts.size(), 4u);
    EXPECT_EQ(worker().keys_since_check, 2);
    EXPECT_EQ(worker().last_key_time, now());

    worker_->automation.reset();
    EXPECT_EQ(check_focused_field(worker(), now()).verdict, kVerdictUnknown);
}

// --- The field session ------------------------------------------------------------------------

class FieldAdoption : public test_support::KeysFixture {
protected:
    void focus_field(ElementDesc desc, HWND window = {}) {
        const ElementId id = add(window ? desktop_.window_element(window) : top_, desc);
        desktop_.focus_element(id);
        ElementInfo info{.control_type = std::string(control_type_name(desc.control_type)),
                         .name = desc.name,
                         .automation_id = desc.automation_id,
                         .class_name = desc.class_name,
                         .is_password = desc.is_password,
                         .bounds = PxRect{desc.bounds.left, desc.bounds.top, desc.bounds.right, desc.bounds.bottom}};
        focus(info, window ? window : window_, desc.pid ? desc.pid : app_);
    }
    static ElementDesc text_box(std::string text) {
        return {.control_type = UIA_EditControlTypeId,
                .name = "Note",
                .bounds = {10, 10, 300, 40},
                .value = std::move(text)};
    }
};

TEST_F(FieldAdoption, TheFocusedFieldBecomesTheSessionWhenRecordingBegins) {
    focus_field(text_box("hello"));
    start();
    ticks();
    ASSERT_TRUE(worker().field_session);
    EXPECT_EQ(worker().field_session->start_text, "hello");
    EXPECT_EQ(worker().field_session->window, window_);
    EXPECT_FALSE(worker().field_session->field_session_typed);
    EXPECT_FALSE(worker().field_session->dictation_possible);
    EXPECT_EQ(worker().field_session->watch_from_tick, worker().field_session->start_tick - 1000);
    EXPECT_TRUE(worker().automation->watched);
}

TEST_F(FieldAdoption, NothingIsAdoptedWhereTheFieldMayNotBeWatched) {
    struct Case {
        const char* name;
        std::function<void(FieldAdoption&)> arrange;
    };
    const Case cases[] = {
        {"readable", [](FieldAdoption& t) { t.focused_->with([](FocusedField& f) { f.readable = true; }); }},
        {"address bar", [](FieldAdoption& t) { t.focused_->with([](FocusedField& f) { f.address_bar = true; }); }},
        {"password", [](FieldAdoption& t) { t.focused_->with([](FocusedField& f) { f.element.is_password = true; }); }},
        {"password title", [](FieldAdoption& t) { t.desktop_.set_title(t.window_, "Enter password"); }},
        {"organisation word",
         [](FieldAdoption& t) {
             t.desktop_.set_title(t.window_, "Tax reference");
             t.patterns_ = {"tax reference"};
         }},
        {"outside its window",
         [](FieldAdoption& t) {
             t.focused_->with([](FocusedField& f) { f.element.bounds = PxRect{900, 700, 1000, 720}; });
         }},
        {"excluded", [](FieldAdoption& t) { t.machine_.lock()->exclude_app_in_session("notes.exe"); }},
        {"code editor",
         [](FieldAdoption& t) {
             const DWORD code = t.desktop_.add_process({.exe_path = R"(C:\Apps\Code.exe)"});
             t.desktop_.set_window_process(t.window_, code);
             t.focused_->with([&](FocusedField& f) { f.pid = code; });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        focus_field(text_box("hello"));
        patterns_.clear();
        desktop_.set_title(window_, "Notes");
        c.arrange(*this);
        start();
        ticks(2);
        EXPECT_FALSE(worker().field_session);
        machine_ = SharedStateMachine();
        (void)machine_.lock()->transition_start();
        desktop_.set_window_process(window_, app_);
    }
}

TEST_F(FieldAdoption, NeitherExcelNorTerminalsAreAdopted) {
    for (const char* cls : {"XLMAIN", "ConsoleWindowClass", "Gnome-terminal"}) {
        SCOPED_TRACE(cls);
        const HWND w = desktop_.open_window({.class_name = cls, .bounds = {0, 0, 800, 600}, .pid = app_});
        focus_field(text_box("x"), w);
        start();
        ticks(2);
        EXPECT_FALSE(worker().field_session);
    }
}

TEST_F(FieldAdoption, AClickReadsTheSessionAgainUnlessKeysWereTyped) {
    focus_field(text_box("hello"));
    start();
    ticks();
    ASSERT_TRUE(worker().field_session);
    desktop_.advance(300ms);
    (void)click(window_, 500, 300);
    ticks();
    ASSERT_EQ(worker().click_queue.size(), 1u);
    ASSERT_TRUE(worker().click_queue.front().reading);
    EXPECT_EQ(worker().click_queue.front().reading->text, "hello");

    worker().field_session->field_session_typed = true;
    (void)click(window_, 500, 300);
    ticks();
    ASSERT_EQ(worker().click_queue.size(), 2u);
    EXPECT_FALSE(worker().click_queue.back().reading);
}

TEST_F(FieldAdoption, RefreshingRestartsFromTheLastValueIgnoresOldReadingsAndEndsWhenUnreadable) {
    const ElementId id = add(top_, text_box("hello"));
    desktop_.focus_element(id);
    focus(ElementInfo{.control_type = "Edit", .name = "Note", .bounds = PxRect{10, 10, 300, 40}}, window_, app_);
    start();
    ticks();
    ASSERT_TRUE(worker().field_session);
    const KeyInstant opened = worker().field_session->opened;

    // Typed into: the value the run's close stored is the new start.
    worker().field_session->field_session_typed = true;
    worker().last_field_value = std::optional<std::string>("hello world");
    desktop_.advance(10ms);
    refresh_field_snapshot(worker(), std::nullopt, {.mode = 1, .tick = tick_now()}, false, now());
    ASSERT_TRUE(worker().field_session);
    EXPECT_EQ(worker().field_session->start_text, "hello world");
    EXPECT_FALSE(worker().field_session->field_session_typed);
    EXPECT_FALSE(worker().last_field_value);

    // A click reading older than the session is ignored: the field is read now.
    desktop_.update_element(id, [](ElementDesc& d) { d.value = "now"; });
    FieldSessionReading old{.text = "old", .time = opened};
    refresh_field_snapshot(worker(), old, {.mode = 0, .tick = tick_now(), .click_flag = true}, false, now());
    ASSERT_TRUE(worker().field_session);
    EXPECT_EQ(worker().field_session->start_text, "now");

    // Voice typing watches from the key's tick.
    const Tick key_tick = tick_now() - 3;
    refresh_field_snapshot(worker(), std::nullopt, {.mode = 1, .tick = key_tick}, true, now());
    EXPECT_EQ(worker().field_session->watch_from_tick, key_tick);
    EXPECT_TRUE(worker().field_session->dictation_possible);

    // An unreadable field ends the session.
    desktop_.update_element(id, [](ElementDesc& d) { d.value.reset(); });
    refresh_field_snapshot(worker(), std::nullopt, {.mode = 1, .tick = tick_now()}, false, now());
    EXPECT_FALSE(worker().field_session);
    EXPECT_FALSE(worker().automation->watched);
}

}  // namespace
}  // namespace pavix::capture

namespace pavix::capture {
namespace {

using namespace pavix::win32;
using win32::sim::UiaAnswer;

class KeyThreadStart : public test_support::KeysFixture {};

TEST_F(KeyThreadStart, TheClientHasBothTimeOutsElseThePlainOneElseNone) {
    auto automation = open_keys_automation();
    ASSERT_TRUE(automation);
    auto eight = std::dynamic_pointer_cast<IUIAutomation2>(automation->client);
    ASSERT_TRUE(eight);
    EXPECT_EQ(eight->get_ConnectionTimeout().value_or(0), 500u);
    EXPECT_EQ(eight->get_TransactionTimeout().value_or(0), 500u);
    EXPECT_TRUE(automation->cache);

    desktop_.script_uia("CUIAutomation8", {UiaAnswer::error(REGDB_E_CLASSNOTREG)});
    automation = open_keys_automation();
    ASSERT_TRUE(automation);
    EXPECT_FALSE(std::dynamic_pointer_cast<IUIAutomation2>(automation->client));

    desktop_.script_uia("CUIAutomation8", {UiaAnswer::error(REGDB_E_CLASSNOTREG)});
    desktop_.script_uia("CUIAutomation", {UiaAnswer::error(REGDB_E_CLASSNOTREG)});
    EXPECT_FALSE(open_keys_automation());
}

TEST_F(KeyThreadStart, TheThreadEndsAtTheTickThatSeesItsStopFlagAndClosesTheChannel) {
    auto [sender, receiver] = platform::make_channel<PipelineFact>();
    KeysStart keys;
    keys.record_sender = std::move(sender);
    keys.state_machine = machine_;
    keys.input = input_;
    keys.stop->store(true);
    test_support::run_with_time(desktop_, [keys = std::move(keys)]() mutable {
        run_keys_worker(std::move(keys));
        return true;
    });
    EXPECT_EQ(receiver.try_receive().error(), platform::ReceiveError::closed);
}

}  // namespace
}  // namespace pavix::capture
