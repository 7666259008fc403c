// UI Automation on the simulated desktop: the three answers, cached and
// current reads, the two views, hit testing, stale elements, patterns,
// scripted latency, processes that stop answering, and event handlers.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "pavix/platform/sim/desktop.h"
#include "pavix/platform/thread.h"

namespace pavix::win32 {
namespace {

using namespace std::chrono_literals;
using sim::ElementDesc;
using sim::ElementId;
using sim::UiaAnswer;

// A test thread in the multithreaded apartment with a client.
class SimUia : public ::testing::Test {
protected:
    SimUia() {
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED) >= 0, true);
        client_ = CoCreateCUIAutomation().value();
        window_ = desktop_.open_window({.class_name = "Notepad", .title = "Editor", .bounds = {0, 0, 400, 300}});
    }

    ComPtr<IUIAutomationCacheRequest> cache(std::vector<PROPERTYID> properties) {
        auto request = client_->CreateCacheRequest().value();
        for (PROPERTYID p : properties) EXPECT_TRUE(request->AddProperty(p));
        return request;
    }

    ComPtr<IUIAutomationElement> at(POINT p) { return client_->ElementFromPoint(p).value(); }

    std::u16string name(IUIAutomationElement& e) { return e.get_CurrentName().value(); }

    sim::Desktop desktop_;
    ComPtr<IUIAutomation> client_;
    HWND window_;
};

TEST_F(SimUia, AnErrorNothingAndAValueAreThreeAnswers) {
    const ElementId save =
        desktop_.add_element(desktop_.window_element(window_),
                             {.control_type = UIA_ButtonControlTypeId, .name = "Save", .bounds = {10, 10, 90, 40}});
    EXPECT_EQ(name(*at({20, 20})), u"Save");

    desktop_.script_uia("IUIAutomation.ElementFromPoint",
                        {UiaAnswer::error(E_ACCESSDENIED), UiaAnswer::error(E_FAIL, "The provider fell over.\r\n"),
                         UiaAnswer::empty(), UiaAnswer::found(save)});
    const auto denied = client_->ElementFromPoint({300, 200});
    EXPECT_EQ(denied.error(), (ComError{E_ACCESSDENIED, "Access is denied."}));
    EXPECT_EQ(client_->ElementFromPoint({300, 200}).error().message, "The provider fell over.");
    const auto nothing = client_->ElementFromPoint({300, 200});
    ASSERT_TRUE(nothing);
    EXPECT_EQ(*nothing, nullptr);
    EXPECT_EQ(name(*client_->ElementFromPoint({300, 200}).value()), u"Save");
    EXPECT_EQ(name(*at({300, 200})), u"Editor") << "the script is used up";
    EXPECT_EQ(desktop_.calls("IUIAutomation.ElementFromPoint"), 6u);

    // Success with nothing is also what Windows answers above the root.
    const auto walker = client_->get_ControlViewWalker().value();
    const auto root = client_->GetRootElement().value();
    const auto above = walker->GetParentElement(*root);
    ASSERT_TRUE(above);
    EXPECT_EQ(*above, nullptr);
    EXPECT_EQ(client_->ElementFromHandle(HWND{0x7777}).error().code, E_INVALIDARG);
}

TEST_F(SimUia, ACacheIsASnapshotOfTheRequestedPropertiesOnly) {
    const ElementId field = desktop_.add_element(
        desktop_.window_element(window_),
        {.control_type = UIA_EditControlTypeId, .name = "Amount", .class_name = "Edit", .bounds = {10, 50, 200, 80}});
    const auto request = cache({UIA_NamePropertyId, UIA_BoundingRectanglePropertyId, UIA_IsPasswordPropertyId});
    const auto element = client_->ElementFromPointBuildCache({20, 60}, *request).value();
    desktop_.update_element(field, [](ElementDesc& d) { d.name = "Total"; });

    EXPECT_EQ(element->get_CachedName().value(), u"Amount");
    EXPECT_EQ(element->get_CurrentName().value(), u"Total");
    EXPECT_EQ(element->get_CachedBoundingRectangle().value(), (RECT{10, 50, 200, 80}));
    EXPECT_EQ(element->GetCachedPropertyValue(UIA_IsPasswordPropertyId).value(), VARIANT::boolean(false));
    EXPECT_EQ(element->get_CachedClassName().error().code, E_INVALIDARG) << "not requested";
    EXPECT_EQ(element->get_CurrentClassName().value(), u"Edit");
    EXPECT_EQ(at({20, 60})->get_CachedName().error().code, E_INVALIDARG) << "no cache at all";

    const auto refreshed = element->BuildUpdatedCache(*cache({UIA_ClassNamePropertyId})).value();
    EXPECT_EQ(refreshed->get_CachedClassName().value(), u"Edit");
    EXPECT_FALSE(refreshed->get_CachedName());
}

TEST_F(SimUia, RawOnlyElementsAreLookedThroughByTheControlView) {
    const ElementId top = desktop_.window_element(window_);
    const ElementId host = desktop_.add_element(top, {.name = "host", .bounds = {0, 0, 400, 300}, .raw_only = true});
    desktop_.add_element(host, {.control_type = UIA_ButtonControlTypeId, .name = "OK", .bounds = {10, 10, 60, 30}});
    desktop_.add_element(top, {.control_type = UIA_ButtonControlTypeId, .name = "Cancel", .bounds = {70, 10, 130, 30}});

    const auto window = client_->ElementFromHandle(window_).value();
    auto children = [&](IUIAutomationTreeWalker& walker) {
        std::vector<std::u16string> names;
        for (auto c = walker.GetFirstChildElement(*window).value(); c; c = walker.GetNextSiblingElement(*c).value())
            names.push_back(name(*c));
        return names;
    };
    EXPECT_EQ(children(*client_->get_ControlViewWalker().value()), (std::vector<std::u16string>{u"OK", u"Cancel"}));
    EXPECT_EQ(children(*client_->get_RawViewWalker().value()), (std::vector<std::u16string>{u"host", u"Cancel"}));

    const auto ok = at({20, 20});  // hit testing sees every element
    EXPECT_EQ(name(*ok), u"OK");
    EXPECT_EQ(name(*client_->get_ControlViewWalker().value()->GetParentElement(*ok).value()), u"Editor");
    EXPECT_EQ(name(*client_->get_RawViewWalker().value()->GetParentElement(*ok).value()), u"host");
    EXPECT_EQ(name(*at({50, 200})), u"host");
}

TEST_F(SimUia, HitTestingFollowsWindowsInZOrderAndLaterSiblingsOnTop) {
    desktop_.add_element(desktop_.window_element(window_), {.name = "below", .bounds = {0, 0, 400, 300}});
    desktop_.add_element(desktop_.window_element(window_), {.name = "above", .bounds = {0, 0, 100, 100}});
    const HWND dialog = desktop_.open_window({.title = "Dialog", .bounds = {300, 200, 500, 400}});
    EXPECT_EQ(name(*at({50, 50})), u"above");
    EXPECT_EQ(name(*at({150, 150})), u"below");
    EXPECT_EQ(name(*at({350, 250})), u"Dialog");
    EXPECT_EQ(at({350, 250})->GetCurrentPropertyValue(UIA_NativeWindowHandlePropertyId).value(),
              VARIANT::i4(static_cast<LONG>(dialog.value)));
    EXPECT_EQ(name(*at({900, 900})), u"Desktop 1");
    EXPECT_EQ(client_->CompareElements(*client_->GetRootElement().value(), *at({900, 900})).value(), TRUE);
}

TEST_F(SimUia, ElementsOfAClosedWindowFailEveryCallIntoTheirProvider) {
    const ElementId field = desktop_.add_element(desktop_.window_element(window_),
                                                 {.name = "Name", .bounds = {10, 10, 90, 30}, .value = "Ada"});
    desktop_.focus_element(field);
    const auto element = client_->ElementFromPointBuildCache({20, 20}, *cache({UIA_NamePropertyId})).value();
    const auto pattern =
        query_interface<IUIAutomationValuePattern>(element->GetCurrentPattern(UIA_ValuePatternId).value());
    desktop_.close_window(window_);

    EXPECT_EQ(element->get_CurrentName().error().code, UIA_E_ELEMENTNOTAVAILABLE);
    EXPECT_EQ(element->BuildUpdatedCache(*cache({})).error().code, UIA_E_ELEMENTNOTAVAILABLE);
    EXPECT_EQ(client_->get_RawViewWalker().value()->GetParentElement(*element).error().code, UIA_E_ELEMENTNOTAVAILABLE);
    EXPECT_EQ((*pattern)->get_CurrentValue().error().code, UIA_E_ELEMENTNOTAVAILABLE);
    EXPECT_EQ(element->get_CachedName().value(), u"Name") << "a cache is the client's own copy";
    EXPECT_THROW(desktop_.focus_element(field), std::invalid_argument);
}

TEST_F(SimUia, PatternsAnswerFromTheTree) {
    const ElementId top = desktop_.window_element(window_);
    const ElementId sheet = desktop_.add_element(top, {.control_type = 50028, .grid = std::pair{3, 2}});
    const ElementId cell = desktop_.add_element(sheet, {.name = "B3", .grid_item = sim::GridItemDesc{sheet, 2, 1}});
    const ElementId doc = desktop_.add_element(
        top,
        {.control_type = UIA_DocumentControlTypeId, .read_only = true, .text = "line one", .visible_text = {"a", "b"}});

    const auto grid =
        query_interface<IUIAutomationGridPattern>(
            client_->ElementFromHandle(window_)
                .value()
                ->FindFirst(TreeScope_Children,
                            *client_->CreatePropertyCondition(UIA_ControlTypePropertyId, VARIANT::i4(50028)).value())
                .value()
                ->GetCurrentPattern(UIA_GridPatternId)
                .value())
            .value();
    EXPECT_EQ(grid->get_CurrentRowCount().value(), 3);
    EXPECT_EQ(name(*grid->GetItem(2, 1).value()), u"B3");
    EXPECT_EQ(grid->GetItem(0, 0).value(), nullptr) << "no such cell in the tree";
    EXPECT_EQ(grid->GetItem(3, 0).error().code, E_INVALIDARG);
    (void)cell;

    const auto text_element = client_->ElementFromHandle(window_).value()->FindFirst(
        TreeScope_Descendants,
        *client_->CreatePropertyCondition(UIA_IsTextPatternAvailablePropertyId, VARIANT::boolean(true)).value());
    const auto text =
        query_interface<IUIAutomationTextPattern>((*text_element)->GetCurrentPattern(UIA_TextPatternId).value())
            .value();
    EXPECT_EQ(text->get_DocumentRange().value()->GetText(4).value(), u"line");
    EXPECT_EQ(text->get_DocumentRange().value()->GetAttributeValue(UIA_IsReadOnlyAttributeId).value(),
              VARIANT::boolean(true));
    EXPECT_EQ(text->GetVisibleRanges().value()->get_Length().value(), 2);
    EXPECT_EQ((*text_element)->GetCurrentPattern(UIA_ValuePatternId).value(), nullptr);
    (void)doc;
}

TEST_F(SimUia, TheRegistrarGivesOneIdPerNameAndCustomPropertiesReadOnceRegistered) {
    const ElementId cell = desktop_.add_element(
        desktop_.window_element(window_),
        {.bounds = {0, 0, 50, 20}, .custom_properties = {{"HasFilterDropdown", VARIANT::boolean(true)}}});
    (void)cell;
    const auto registrar = CoCreateCUIAutomationRegistrar().value();
    const UIAutomationPropertyInfo info{GUID{1, 2, 3, {}}, u"HasFilterDropdown", UIAutomationType_Bool};
    const PROPERTYID id = registrar->RegisterProperty(info).value();
    EXPECT_EQ(registrar->RegisterProperty(info).value(), id);
    EXPECT_EQ(desktop_.registered_property("HasFilterDropdown"), id);
    EXPECT_EQ(at({5, 5})->GetCurrentPropertyValue(id).value(), VARIANT::boolean(true));
    EXPECT_EQ(at({300, 200})->GetCurrentPropertyValue(id).value(), VARIANT{});
}

TEST_F(SimUia, LatencyMovesTheClockOrWaitsForIt) {
    desktop_.delay_uia("IUIAutomation.GetRootElement", 30ms, sim::Latency::moves_clock);
    const auto before = desktop_.tick();
    ASSERT_TRUE(client_->GetRootElement());
    EXPECT_EQ(desktop_.tick() - before, 30u);

    desktop_.delay_uia("IUIAutomation.GetRootElement", 50ms, sim::Latency::waits_for_clock);
    auto pending = std::async(std::launch::async, [&] { return client_->GetRootElement(); });
    ASSERT_TRUE(desktop_.clock().wait_for_waiters(1));
    EXPECT_EQ(*desktop_.clock().earliest_deadline() - desktop_.clock().now(), 50ms);
    desktop_.advance(50ms);
    EXPECT_TRUE(pending.get());
    EXPECT_EQ(GetTickCount(), desktop_.tick());
}

TEST_F(SimUia, AClientWithATransactionTimeOutStopsWaitingForAProgramThatDoesNotAnswer) {
    const DWORD pid = desktop_.add_process({});
    desktop_.open_window({.title = "Stuck", .bounds = {500, 0, 700, 200}, .pid = pid});
    desktop_.set_uia_hung(pid, true);

    const auto eight = CoCreateCUIAutomation8().value();
    ASSERT_TRUE(eight->put_TransactionTimeout(500));
    auto bounded = std::async(std::launch::async, [&] { return eight->ElementFromPoint({600, 100}); });
    ASSERT_TRUE(desktop_.clock().wait_for_waiters(1));
    desktop_.advance(500ms);
    EXPECT_EQ(bounded.get().error().code, UIA_E_TIMEOUT);

    auto unbounded = std::async(std::launch::async, [&] { return client_->ElementFromPoint({600, 100}); });
    desktop_.advance(10s);
    EXPECT_EQ(unbounded.wait_for(0ms), std::future_status::timeout);
    desktop_.set_uia_hung(pid, false);
    EXPECT_EQ(name(*unbounded.get().value()), u"Stuck");
}

TEST_F(SimUia, CreatingAClientNeedsAnApartmentAndCountsItsObjects) {
    const std::size_t before = desktop_.live_uia_objects();
    auto on_fresh_thread = std::async(std::launch::async, [] { return CoCreateCUIAutomation(); });
    EXPECT_EQ(on_fresh_thread.get().error().code, CO_E_NOTINITIALIZED);
    {
        const auto root = client_->GetRootElement().value();
        const auto walker = client_->get_RawViewWalker().value();
        EXPECT_EQ(desktop_.live_uia_objects(), before + 2);
    }
    EXPECT_EQ(desktop_.live_uia_objects(), before);
    client_.reset();
    EXPECT_EQ(desktop_.live_uia_objects(), 0u);
}

class Recorder final : public IUIAutomationFocusChangedEventHandler {
public:
    HRESULT HandleFocusChangedEvent(const ComPtr<IUIAutomationElement>& sender) override {
        // The desktop's lock is not held: calling back into it must work.
        const auto name = sender->get_CachedName();
        const auto again = sender->get_CurrentName();
        names.push_back(name ? name.value() : u"(uncached)");
        on_thread = std::this_thread::get_id();
        return again ? S_OK : E_FAIL;
    }
    std::vector<std::u16string> names;
    std::thread::id on_thread;
};

TEST_F(SimUia, FocusEventsArriveOnTheirOwnThreadWithTheRegisteredCache) {
    const ElementId field =
        desktop_.add_element(desktop_.window_element(window_), {.name = "Search", .bounds = {0, 0, 10, 10}});
    auto handler = std::make_shared<Recorder>();
    ASSERT_TRUE(client_->AddFocusChangedEventHandler(cache({UIA_NamePropertyId}).get(), handler));
    desktop_.focus_element(field);
    ASSERT_TRUE(desktop_.settle_uia_events());
    EXPECT_EQ(handler->names, (std::vector<std::u16string>{u"Search"}));
    EXPECT_NE(handler->on_thread, std::this_thread::get_id());
    EXPECT_EQ(desktop_.uia_handlers(), 1u);
    ASSERT_TRUE(client_->RemoveFocusChangedEventHandler(handler));
    desktop_.focus_element(field);
    ASSERT_TRUE(desktop_.settle_uia_events());
    EXPECT_EQ(handler->names.size(), 1u);
    EXPECT_EQ(desktop_.uia_handlers(), 0u);
    EXPECT_EQ(client_->RemoveFocusChangedEventHandler(handler).error().code, E_INVALIDARG);
}

class Counter final : public IUIAutomationEventHandler {
public:
    HRESULT HandleAutomationEvent(const ComPtr<IUIAutomationElement>&, EVENTID event) override {
        events.push_back(event);
        return S_OK;
    }
    std::vector<EVENTID> events;
};

TEST_F(SimUia, AutomationEventsReachHandlersWithinTheirScopeAndRemovalWaitsForCallsInFlight) {
    const ElementId menu = desktop_.add_element(desktop_.window_element(window_),
                                                {.control_type = UIA_MenuControlTypeId, .bounds = {0, 0, 10, 10}});
    const auto root = client_->GetRootElement().value();
    auto on_root = std::make_shared<Counter>();
    auto on_window_only = std::make_shared<Counter>();
    ASSERT_TRUE(client_->AddAutomationEventHandler(UIA_MenuOpenedEventId, *root, TreeScope_Subtree, nullptr, on_root));
    ASSERT_TRUE(client_->AddAutomationEventHandler(UIA_MenuOpenedEventId, *client_->ElementFromHandle(window_).value(),
                                                   TreeScope_Element, nullptr, on_window_only));
    desktop_.raise_uia_event(UIA_MenuOpenedEventId, menu);
    desktop_.raise_uia_event(UIA_ToolTipOpenedEventId, menu);
    ASSERT_TRUE(desktop_.settle_uia_events());
    EXPECT_EQ(on_root->events, std::vector<EVENTID>{UIA_MenuOpenedEventId});
    EXPECT_TRUE(on_window_only->events.empty());

    desktop_.delay_uia("IUIAutomationEventHandler.HandleAutomationEvent", 100ms, sim::Latency::waits_for_clock);
    desktop_.raise_uia_event(UIA_MenuOpenedEventId, menu);
    ASSERT_TRUE(desktop_.clock().wait_for_waiters(1));  // the call is in flight
    auto removal = std::async(std::launch::async, [&] {
        return client_->RemoveAutomationEventHandler(UIA_MenuOpenedEventId, *root, on_root);
    });
    EXPECT_EQ(removal.wait_for(0ms), std::future_status::timeout);
    desktop_.advance(100ms);
    EXPECT_TRUE(removal.get());
    EXPECT_EQ(on_root->events.size(), 2u) << "the call in flight was completed, not dropped";
}

}  // namespace
}  // namespace pavix::win32
