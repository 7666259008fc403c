// Field edits reported when the focus leaves a field, and the focused field
// published to the key thread.

#include <gtest/gtest.h>

#include "pavix/capture-win32/input.h"
#include "pavix/capture/uia/fields.h"
#include "pavix/capture/uia/readers.h"
#include "support/uia_fixture.h"

namespace pavix::capture {
namespace {

using namespace pavix::win32;
using sim::ElementDesc;
using sim::ElementId;

class TestFocusHandler final : public IUIAutomationFocusChangedEventHandler {
public:
    explicit TestFocusHandler(FocusHandlerState& state) : state_(state) {}
    HRESULT HandleFocusChangedEvent(const ComPtr<IUIAutomationElement>& sender) override {
        on_uia_focus_changed(state_, sender);
        return S_OK;
    }

private:
    FocusHandlerState& state_;
};

class FieldEdits : public test_support::UiaFixture {
protected:
    FieldEdits() {
        auto [sender, receiver] = platform::make_channel<FieldEdit>();
        edits_ = std::move(receiver);
        state_.setup.field_edits = std::move(sender);
        state_.setup.focused_field = make_shared_cell<FocusedField>();
        state_.setup.capture_state = machine_;
        state_.setup.keystrokes_recorded = true;
        state_.lookup_stop = make_stop_flag();
        state_.automation = automation_;
        (void)machine_.lock()->transition_start();
        desktop_.set_foreground(window_);
        other_ = add(top_, {.control_type = UIA_ButtonControlTypeId, .name = "OK", .bounds = {300, 10, 350, 30}});
        handler_ = std::make_shared<TestFocusHandler>(state_);
        EXPECT_TRUE(automation_->AddFocusChangedEventHandler(cache_.get(), handler_));
        input_ = capture_win32::input_shared();
        input_->click_state.with([](capture_win32::ClickState& s) { s = {}; });
        input_->last_vk_packet_tick.clear();
    }
    ~FieldEdits() override { (void)automation_->RemoveFocusChangedEventHandler(handler_); }

    ElementId field(std::optional<std::string> value, ElementDesc desc = {}) {
        desc.control_type = desc.control_type == UIA_CustomControlTypeId ? UIA_EditControlTypeId : desc.control_type;
        if (desc.name.empty()) desc.name = "Name";
        if (desc.bounds.right == 0) desc.bounds = {10, 10, 200, 30};
        desc.value = std::move(value);
        return add(top_, std::move(desc));
    }
    void focus(ElementId element) {
        desktop_.focus_element(element);
        ASSERT_TRUE(desktop_.settle_uia_events());
    }
    void set_value(ElementId element, std::optional<std::string> value) {
        desktop_.update_element(element, [&](ElementDesc& d) { d.value = value; });
    }
    std::vector<InputRecord> sent() {
        std::vector<InputRecord> all;
        while (auto edit = edits_.try_receive()) all.push_back(std::move(edit->input));
        return all;
    }
    // Focus, type `typed`, then move on: what was sent.
    std::vector<InputRecord> edit(ElementId element, std::optional<std::string> typed) {
        focus(element);
        if (typed) set_value(element, typed);
        focus(other_);
        return sent();
    }
    FocusedField focused() { return state_.setup.focused_field->with([](const FocusedField& f) { return f; }); }

    SharedStateMachine machine_;
    FocusHandlerState state_;
    platform::Receiver<FieldEdit> edits_;
    ElementId other_;
    ComPtr<IUIAutomationFocusChangedEventHandler> handler_;
    std::shared_ptr<capture_win32::InputShared> input_;
};

TEST_F(FieldEdits, ReportsTheNewValueMaskedAndCut) {
    const ElementId name = field("old");
    auto records = edit(name, "new text");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].value, "new text");
    EXPECT_FALSE(records[0].withheld);
    EXPECT_EQ(records[0].element.name, "Name");

    EXPECT_TRUE(edit(name, std::nullopt).empty()) << "tabbed past unchanged";
    records = edit(name, "call 07700900123");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].value, "call \u2022\u2022\u2022\u20220123");

    for (const std::size_t length : {std::size_t{2000}, std::size_t{2001}}) {
        records = edit(name, std::string(length, 'x'));
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].value->size(), 2000u) << length;
    }
}

TEST_F(FieldEdits, WithholdsPasswordsAndSensitiveFields) {
    const ElementId password = field("", {.name = "Code", .is_password = true});
    for (int round = 0; round < 2; ++round) {
        const auto records = edit(password, std::nullopt);
        ASSERT_EQ(records.size(), 1u) << round;
        EXPECT_EQ(records[0].withheld, WithheldReason::password);
        EXPECT_FALSE(records[0].value);
    }
    EXPECT_EQ(focused().sensitive_focus_count, 2u);
    EXPECT_EQ(focused().sensitive_window, window_);

    const ElementId labelled = field("", {.name = "Your password"});
    auto records = edit(labelled, "hunter2");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].withheld, WithheldReason::sensitive);

    desktop_.set_title(window_, "Enter password");
    records = edit(field("x"), "y");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].withheld, WithheldReason::sensitive);
}

TEST_F(FieldEdits, AClickIntoTheFieldBeforeTheFocusEmptiesTheBaseline) {
    const ElementId name = field("typed early");
    const auto arm = [&](std::uint32_t tick, std::int32_t x) {
        input_->click_state.with([&](capture_win32::ClickState& s) {
            s.last_left_click = capture_win32::TickPoint{tick, x, 20};
            s.down_was_left = true;
            s.typed_after_click = true;
        });
    };
    arm(desktop_.tick() - 1000, 50);
    auto records = edit(name, std::nullopt);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].value, "typed early");

    arm(desktop_.tick() - 1001, 50);
    EXPECT_TRUE(edit(name, std::nullopt).empty()) << "too long ago";
    arm(desktop_.tick(), 250);
    EXPECT_TRUE(edit(name, std::nullopt).empty()) << "outside the field";
}

TEST_F(FieldEdits, WithoutKeystrokesOnlyAHashIsHeld) {
    state_.setup.keystrokes_recorded = false;
    state_.setup.focused_field = nullptr;
    const ElementId name = field("secret value");
    focus(name);
    {
        const std::scoped_lock lock(state_.state_lock);
        ASSERT_TRUE(state_.pending);
        EXPECT_FALSE(state_.pending->value);
        EXPECT_EQ(state_.pending->value_hash, hash_field_value("secret value"));
    }
    focus(other_);
    EXPECT_TRUE(sent().empty()) << "unchanged";
    const auto records = edit(name, "changed");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].withheld, WithheldReason::setting_off);
    EXPECT_FALSE(records[0].value);
}

TEST_F(FieldEdits, InjectedCharactersAndUnreadableValues) {
    const ElementId name = field("a");
    focus(name);
    set_value(name, "ab");
    input_->vk_packet_count.fetch_add(1);
    focus(other_);
    auto records = sent();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].withheld, WithheldReason::program);

    input_->last_vk_packet_tick.store(desktop_.tick() - 999);
    records = edit(name, "abc");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].withheld, WithheldReason::program) << "typed near the focus";
    input_->last_vk_packet_tick.store(desktop_.tick() - 1000);
    records = edit(name, "abcd");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].value, "abcd");

    focus(name);
    set_value(name, std::nullopt);
    focus(other_);
    EXPECT_TRUE(sent().empty()) << "unreadable at blur";
}

TEST_F(FieldEdits, FieldsThatAreNeverReported) {
    const DWORD editor = desktop_.add_process({.exe_path = R"(C:\Apps\Code.exe)"});
    const HWND code = desktop_.open_window({.title = "main.cpp", .bounds = {0, 0, 800, 600}, .pid = editor});
    const ElementId in_editor = add(desktop_.window_element(code),
                                    {.control_type = UIA_EditControlTypeId, .bounds = {10, 10, 200, 30}, .value = "a"});
    desktop_.set_foreground(code);
    EXPECT_TRUE(edit(in_editor, "b").empty()) << "code editor";

    desktop_.set_foreground(window_);
    const ElementId own = field("a", {.pid = desktop_.own_pid()});
    EXPECT_TRUE(edit(own, "b").empty()) << "own process";

    const ElementId name = field("a");
    machine_.lock()->exclude_app_in_session("app.exe");
    EXPECT_TRUE(edit(name, "b").empty()) << "excluded";
    machine_.lock()->excluded_apps.clear();
    (void)machine_.lock()->transition_pause(PauseReason::User{}, desktop_.tick());
    EXPECT_TRUE(edit(name, "c").empty()) << "paused";
}

TEST_F(FieldEdits, AddressBarsAreNoFieldsButReadable) {
    const ElementId omnibox = field("example.com", {.class_name = "OmniboxViewViews"});
    EXPECT_TRUE(edit(omnibox, "example.org").empty());
    focus(omnibox);
    EXPECT_TRUE(focused().address_bar);
    EXPECT_TRUE(focused().readable);

    const ElementId url_bar = field("a", {.automation_id = "urlbar-input"});
    EXPECT_TRUE(edit(url_bar, "b").empty());
    const ElementId document = add(top_, {.control_type = UIA_DocumentControlTypeId});
    const ElementId in_page = add(document, {.control_type = UIA_EditControlTypeId,
                                             .automation_id = "urlbar-input",
                                             .bounds = {10, 10, 200, 30},
                                             .value = "a"});
    EXPECT_EQ(edit(in_page, "b").size(), 1u) << "a page's own field";
    EXPECT_FALSE(focused().address_bar);
}

TEST_F(FieldEdits, ExcelsNameBoxIsNoFieldWhileKeysAreRecorded) {
    const HWND excel = desktop_.open_window({.class_name = "XLMAIN", .title = "Book1", .bounds = {0, 0, 800, 600},
                                             .pid = app_});
    const HWND combo = desktop_.open_window(
        {.class_name = "ComboBox", .bounds = {0, 0, 100, 20}, .style = WS_CHILD | WS_VISIBLE, .pid = app_,
         .parent = excel});
    const HWND box = desktop_.open_window({.class_name = "Edit", .bounds = {0, 0, 90, 20},
                                           .style = WS_CHILD | WS_VISIBLE, .pid = app_, .parent = combo,
                                           .control_id = 1001});
    desktop_.set_gui_thread(desktop_.main_thread(app_), {.focus = box});
    desktop_.set_foreground(excel);
    const ElementId name_box = add(desktop_.window_element(excel),
                                   {.control_type = UIA_EditControlTypeId, .bounds = {0, 0, 90, 20}, .value = "A1"});
    EXPECT_TRUE(edit(name_box, "B2").empty());
}

TEST_F(FieldEdits, PublishesEveryFocusAndTheLastFieldWindow) {
    const ElementId name = field("a");
    focus(name);
    auto f = focused();
    EXPECT_EQ(f.focus_count, 1u);
    EXPECT_EQ(f.element.name, "Name");
    EXPECT_EQ(f.window, window_);
    EXPECT_TRUE(f.readable);
    EXPECT_EQ(f.pid, app_);
    EXPECT_EQ(f.focused_at, desktop_.tick());
    const auto last = state_.setup.last_field_window->with([](const auto& w) { return w; });
    ASSERT_TRUE(last);
    EXPECT_EQ(last->window.hwnd, window_);

    focus(other_);
    f = focused();
    EXPECT_EQ(f.focus_count, 2u);
    EXPECT_FALSE(f.readable);
    EXPECT_EQ(sent().size(), 0u);

    // Once the stop flag is up, nothing changes any more.
    focus(name);
    set_value(name, "b");
    state_.lookup_stop->store(true);
    focus(other_);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(focused().focus_count, 3u);
}

TEST(EditableText, TheFieldTest) {
    const auto element = [](std::string type, std::string role = {}, std::string aria = {}) {
        ElementInfo e;
        e.control_type = std::move(type);
        e.aria_role = std::move(role);
        e.aria_properties = std::move(aria);
        return e;
    };
    EXPECT_TRUE(is_editable_text_element(element("Edit")));
    EXPECT_TRUE(is_editable_text_element(element("ComboBox")));
    EXPECT_TRUE(is_editable_text_element(element("Document", "TextBox")));
    EXPECT_TRUE(is_editable_text_element(element("Document", "textbox", "readonly=false")));
    EXPECT_FALSE(is_editable_text_element(element("Document", "textbox", "multiline=true;readonly=true")));
    EXPECT_TRUE(is_editable_text_element(element("Document", "textbox", "READONLY=TRUE"))) << "case-sensitive";
    EXPECT_FALSE(is_editable_text_element(element("Document")));
    EXPECT_FALSE(is_editable_text_element(element("Button")));
}

}  // namespace
}  // namespace pavix::capture
