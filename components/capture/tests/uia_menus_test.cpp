// Open menus and tool tips: the handlers, reading a menu and the list.

#include <gtest/gtest.h>

#include "pavix/capture/uia/menus.h"
#include "pavix/capture/uia/readers.h"
#include "support/uia_fixture.h"

namespace pavix::capture {
namespace {

using namespace pavix::win32;
using sim::ElementDesc;
using sim::ElementId;

// Hands UI Automation's event to a handler body, as the lookup worker's
// handler objects do.
template <class State, void (*Body)(State&, const ComPtr<IUIAutomationElement>&)>
class TestEventHandler final : public IUIAutomationEventHandler {
public:
    explicit TestEventHandler(State& state) : state_(state) {}
    HRESULT HandleAutomationEvent(const ComPtr<IUIAutomationElement>& sender, EVENTID) override {
        Body(state_, sender);
        return S_OK;
    }

private:
    State& state_;
};

class OpenMenus : public test_support::UiaFixture {
protected:
    OpenMenus() {
        caches_ = build_popup_cache_request(*automation_).value();
        menu_state_ = {stop_, automation_, caches_.popup, caches_.items, menus_, std::nullopt};
        root_ = automation_->GetRootElement().value();
        menu_handler_ = std::make_shared<TestEventHandler<MenuHandlerState, &on_uia_menu_opened>>(menu_state_);
        tip_handler_ = std::make_shared<TestEventHandler<TooltipHandlerState, &on_uia_tooltip_opened>>(tip_state_);
        EXPECT_TRUE(automation_->AddAutomationEventHandler(UIA_MenuOpenedEventId, *root_, TreeScope_Subtree,
                                                           caches_.popup.get(), menu_handler_));
        const PROPERTYID tip_properties[] = {UIA_ControlTypePropertyId, UIA_BoundingRectanglePropertyId,
                                             UIA_ProcessIdPropertyId};
        tip_cache_ = build_cache_request(*automation_, tip_properties).value();
        EXPECT_TRUE(automation_->AddAutomationEventHandler(UIA_ToolTipOpenedEventId, *root_, TreeScope_Subtree,
                                                           tip_cache_.get(), tip_handler_));
    }
    ~OpenMenus() override {
        (void)automation_->RemoveAutomationEventHandler(UIA_MenuOpenedEventId, *root_, menu_handler_);
        (void)automation_->RemoveAutomationEventHandler(UIA_ToolTipOpenedEventId, *root_, tip_handler_);
    }

    ElementId menu(ElementId parent, RECT bounds, int items, std::string name = "Item") {
        const ElementId m = add(parent, {.control_type = UIA_MenuControlTypeId, .bounds = bounds});
        for (int i = 0; i < items; ++i)
            add(m, {.control_type = UIA_MenuItemControlTypeId,
                    .name = name + std::to_string(i),
                    .bounds = {bounds.left, bounds.top + i, bounds.right, bounds.top + i + 1}});
        return m;
    }
    void open(ElementId element, EVENTID event = UIA_MenuOpenedEventId) {
        desktop_.raise_uia_event(event, element);
        ASSERT_TRUE(desktop_.settle_uia_events());
    }
    std::vector<OpenMenu> stored() { return menus_->with([](const OpenMenuList& l) { return l.menus; }); }

    StopFlag stop_ = make_stop_flag();
    SharedCell<OpenMenuList> menus_ = make_shared_cell<OpenMenuList>();
    PopupCacheRequests caches_;
    ComPtr<IUIAutomationCacheRequest> tip_cache_;
    MenuHandlerState menu_state_;
    TooltipHandlerState tip_state_{stop_};
    ComPtr<IUIAutomationElement> root_;
    ComPtr<IUIAutomationEventHandler> menu_handler_;
    ComPtr<IUIAutomationEventHandler> tip_handler_;
};

TEST_F(OpenMenus, KeepsSixtyFourNamedItemsOfTwoHundredCharacters) {
    const ElementId m = add(top_, {.control_type = UIA_MenuControlTypeId, .bounds = {10, 10, 300, 500}});
    add(m, {.control_type = UIA_MenuItemControlTypeId, .name = "   "});
    add(m, {.control_type = UIA_MenuItemControlTypeId, .name = ""});
    for (int i = 0; i < 80; ++i)
        add(m, {.control_type = UIA_MenuItemControlTypeId,
                .name = "  " + std::string(250, static_cast<char>('a' + i % 26)) + " "});
    open(m);
    const auto menus = stored();
    ASSERT_EQ(menus.size(), 1u);
    ASSERT_EQ(menus[0].items.size(), 64u);
    EXPECT_EQ(menus[0].items[0].name, std::string(200, 'a'));
    EXPECT_EQ(menus[0].items[63].name, std::string(200, static_cast<char>('a' + 63 % 26)));
    EXPECT_FALSE(menus[0].items[0].bounds) << "no area";
    EXPECT_EQ(menus[0].window, window_);
    EXPECT_EQ(menus[0].rect, (PxRect{10, 10, 300, 500}));
    EXPECT_FALSE(menus[0].from_popup_reader);
}

TEST_F(OpenMenus, SearchesDescendantsWhenNoChildIsAnItem) {
    const ElementId m = add(top_, {.control_type = UIA_MenuControlTypeId, .bounds = {10, 10, 100, 100}});
    const ElementId group = add(m, {.control_type = UIA_GroupControlTypeId});
    add(group, {.control_type = UIA_MenuItemControlTypeId, .name = "Copy", .bounds = {10, 10, 100, 30}});
    open(m);
    const auto menus = stored();
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].items, (std::vector<MenuItem>{{"Copy", PxRect{10, 10, 100, 30}}}));
}

TEST_F(OpenMenus, TheListKeepsFourMenusAndOneEntryPerWindowAndRectangle) {
    OpenMenuList list;
    const auto entry = [](std::uint64_t window, std::int32_t left, std::string name, bool fills = false) {
        return OpenMenu{{{std::move(name), std::nullopt}}, HWND{window}, PxRect{left, 0, left + 10, 10}, 0, fills,
                        false};
    };
    for (int i = 0; i < 5; ++i) store_open_menu(list, entry(2, i * 10, "m" + std::to_string(i)));
    ASSERT_EQ(list.menus.size(), 4u);
    EXPECT_EQ(list.menus.front().items[0].name, "m1");
    store_open_menu(list, entry(2, 20, "again"));
    ASSERT_EQ(list.menus.size(), 4u);
    EXPECT_EQ(list.menus.back().items[0].name, "again");
    EXPECT_EQ(std::count_if(list.menus.begin(), list.menus.end(), [](const OpenMenu& m) { return m.rect.left == 20; }),
              1);
    store_open_menu(list, entry(4, 0, "other"));
    store_open_menu(list, entry(2, 500, "filling", true));
    ASSERT_EQ(list.menus.size(), 2u);
    EXPECT_EQ(list.menus[0].items[0].name, "other");
    EXPECT_EQ(list.menus[1].items[0].name, "filling");
}

TEST_F(OpenMenus, AMenuFillsItsOwnCaptionLessWindow) {
    const HWND popup = desktop_.open_window(
        {.class_name = "#32768", .bounds = {100, 100, 200, 300}, .style = WS_POPUP | WS_VISIBLE, .pid = app_});
    const auto info = try_read_window_info(popup).value();
    EXPECT_TRUE(build_open_menu({}, info, {100, 100, 200, 200}, false).fills_window) << "half";
    EXPECT_FALSE(build_open_menu({}, info, {100, 100, 200, 199}, false).fills_window) << "less than half";
    const auto captioned = try_read_window_info(window_).value();
    EXPECT_FALSE(build_open_menu({}, captioned, {0, 0, 800, 600}, false).fills_window);
}

TEST_F(OpenMenus, AClickFindsAMenuOpenedBeforeItInsideItsRectangle) {
    const ElementId m = menu(top_, {10, 20, 110, 220}, 3);
    open(m);
    const std::uint32_t opened = stored().at(0).opened_at;
    EXPECT_FALSE(find_open_menu_items(menus_, window_, 50, 50, opened)) << "the same tick";
    const auto found = find_open_menu_items(menus_, window_, 50, 50, opened + 1);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->items.size(), 3u);
    EXPECT_TRUE(find_open_menu_items(menus_, window_, 10, 20, opened + 1)) << "left and top edges";
    EXPECT_FALSE(find_open_menu_items(menus_, window_, 110, 50, opened + 1)) << "right edge";
    EXPECT_FALSE(find_open_menu_items(menus_, window_, 50, 220, opened + 1)) << "bottom edge";
    EXPECT_FALSE(find_open_menu_items(menus_, HWND{window_.value + 2}, 50, 50, opened + 1)) << "another window";
}

TEST_F(OpenMenus, ToolTipsAreLookedThroughUntilAMenuOpensThere) {
    const HWND tip_window = desktop_.open_window(
        {.class_name = "Popup", .bounds = {300, 300, 400, 340}, .style = WS_POPUP | WS_VISIBLE,
         .pid = app_, .owner = window_});
    const ElementId flat = add(desktop_.window_element(tip_window),
                               {.control_type = UIA_ToolTipControlTypeId, .bounds = {300, 300, 400, 300}});
    open(flat, UIA_ToolTipOpenedEventId);
    EXPECT_FALSE(capture_win32::window_at_point(350, 320)->skipped) << "zero height";

    const ElementId tip = add(desktop_.window_element(tip_window),
                              {.control_type = UIA_ToolTipControlTypeId, .bounds = {300, 300, 400, 340}});
    open(tip, UIA_ToolTipOpenedEventId);
    EXPECT_TRUE(capture_win32::window_at_point(350, 320)->skipped);

    // A menu of a remote desktop client opening there is not stored, but the
    // window is no longer looked through.
    const DWORD remote = desktop_.add_process({.exe_path = R"(C:\Windows\System32\mstsc.exe)"});
    desktop_.set_window_process(tip_window, remote);
    open(menu(desktop_.window_element(tip_window), {300, 300, 400, 340}, 2));
    EXPECT_TRUE(stored().empty());
    EXPECT_FALSE(capture_win32::window_at_point(350, 320)->skipped);
}

TEST_F(OpenMenus, MenusOfExcludedProgramsOrAfterTheStopAreNotStored) {
    const SharedStateMachine machine;
    (void)machine.lock()->transition_start();
    machine.lock()->exclude_app_in_session("app.exe");
    menu_state_.capture_state = machine;
    open(menu(top_, {10, 10, 100, 100}, 2));
    EXPECT_TRUE(stored().empty());

    menu_state_.capture_state.reset();
    stop_->store(true);
    open(menu(top_, {10, 10, 100, 100}, 2));
    EXPECT_TRUE(stored().empty());
}

}  // namespace
}  // namespace pavix::capture
