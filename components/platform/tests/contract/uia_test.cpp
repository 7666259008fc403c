// UI Automation: a client reads our own windows through their elements,
// cached and current, finds them at a point and through the tree walkers,
// takes handlers and time-outs, and registers a custom property; the input
// clock's tick.

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <expected>
#include <thread>

#include "contract.h"

namespace pavix::win32::contract {
namespace {

using namespace std::chrono_literals;

// Debian's Wine 8 registers no UI Automation client classes: creating
// CUIAutomation answers REGDB_E_CLASSNOTREG there.
#define PAVIX_NO_UIA_CLIENT_ON_WINE "Wine 8 registers no CUIAutomation class (REGDB_E_CLASSNOTREG)"

class ContractUia : public Case {
protected:
    // Runs `body` on a thread of its own in the multithreaded apartment, as
    // the recorder's readers do, while this thread handles its windows'
    // messages (UI Automation reads a window through them).
    template <class Body>
    static void on_reader_thread(Body body) {
        std::atomic<bool> done = false;
        std::thread reader([&] {
            EXPECT_GE(CoInitializeEx(nullptr, COINIT_MULTITHREADED), 0);
            try {
                body();
            } catch (const std::bad_expected_access<ComError>& e) {
                ADD_FAILURE() << "a call failed: " << e.error().message;
            }
            done = true;
        });
        const auto give_up = std::chrono::steady_clock::now() + 20s;
        while (!done && std::chrono::steady_clock::now() < give_up) {
            pump();
            std::this_thread::sleep_for(1ms);
        }
        reader.join();
    }

    static LONG handle_value(HWND hwnd) { return static_cast<LONG>(hwnd.value); }
};

TEST_F(ContractUia, AWindowsElementCarriesItsTitleTypeFrameHandleAndProcess) {
    PAVIX_CONTRACT_DIFFERS_ON(wine, PAVIX_NO_UIA_CLIENT_ON_WINE);
    const HWND window = open({.rect = {100, 50, 400, 250}, .title = u"Contract element"});
    ASSERT_TRUE(window);
    on_reader_thread([&] {
        const auto client = CoCreateCUIAutomation();
        ASSERT_TRUE(client && *client) << (client ? "no object" : client.error().message);
        const auto element = (*client)->ElementFromHandle(window);
        ASSERT_TRUE(element && *element) << (element ? "no element" : element.error().message);
        EXPECT_EQ((*element)->get_CurrentName().value_or(u"?"), u"Contract element");
        EXPECT_EQ((*element)->get_CurrentControlType().value_or(0), UIA_WindowControlTypeId);
        EXPECT_EQ((*element)->get_CurrentBoundingRectangle().value_or(RECT{}), (RECT{100, 50, 400, 250}));
        EXPECT_EQ((*element)->get_CurrentProcessId().value_or(0), static_cast<int>(GetCurrentProcessId()));
        EXPECT_EQ((*element)->GetCurrentPropertyValue(UIA_NativeWindowHandlePropertyId).value_or(VARIANT{}),
                  VARIANT::i4(handle_value(window)));
        // A plain window has neither a Value nor a Text pattern: a success with nothing.
        const auto value = (*element)->GetCurrentPattern(UIA_ValuePatternId);
        ASSERT_TRUE(value);
        EXPECT_FALSE(*value);

        const auto gone = (*client)->ElementFromHandle(HWND{0x7FFF0000});
        ASSERT_FALSE(gone && *gone);
        if (!gone) {
            EXPECT_FALSE(gone.error().message.empty()) << "an error always carries a text";
        }
    });
}

TEST_F(ContractUia, ACacheHoldsWhatItsRequestAskedFor) {
    PAVIX_CONTRACT_DIFFERS_ON(wine, PAVIX_NO_UIA_CLIENT_ON_WINE);
    const HWND window = open({.rect = {100, 50, 300, 150}, .title = u"Cached"});
    ASSERT_TRUE(window);
    on_reader_thread([&] {
        const auto client = CoCreateCUIAutomation().value();
        const auto request = client->CreateCacheRequest().value();
        ASSERT_TRUE(request->AddProperty(UIA_NamePropertyId));
        ASSERT_TRUE(request->AddProperty(UIA_ControlTypePropertyId));
        ASSERT_TRUE(request->AddProperty(UIA_NativeWindowHandlePropertyId));
        ASSERT_TRUE(request->put_TreeScope(TreeScope_Element));
        const auto element = client->ElementFromHandle(window).value()->BuildUpdatedCache(*request);
        ASSERT_TRUE(element && *element) << (element ? "no element" : element.error().message);
        EXPECT_EQ((*element)->get_CachedName().value_or(u"?"), u"Cached");
        EXPECT_EQ((*element)->GetCachedPropertyValue(UIA_NamePropertyId).value_or(VARIANT{}), VARIANT::bstr(u"Cached"));
        EXPECT_EQ((*element)->get_CachedControlType().value_or(0), UIA_WindowControlTypeId);
        EXPECT_EQ((*element)->get_CachedNativeWindowHandle().value_or(HWND{}), window);
        EXPECT_FALSE((*element)->get_CachedAutomationId()) << "not asked for";
    });
}

TEST_F(ContractUia, TheElementAtAPointIsInTheTopmostWindowThere) {
    PAVIX_CONTRACT_DIFFERS_ON(wine, PAVIX_NO_UIA_CLIENT_ON_WINE);
    const HWND lower = open({.rect = {100, 100, 300, 300}, .title = u"Lower"});
    const HWND upper = open({.rect = {200, 150, 400, 350}, .title = u"Upper"});
    ASSERT_TRUE(upper);
    on_reader_thread([&] {
        const auto client = CoCreateCUIAutomation().value();
        const auto request = client->CreateCacheRequest().value();
        ASSERT_TRUE(request->AddProperty(UIA_NativeWindowHandlePropertyId));
        const auto at_overlap = client->ElementFromPointBuildCache({250, 200}, *request);
        ASSERT_TRUE(at_overlap && *at_overlap) << (at_overlap ? "no element" : at_overlap.error().message);
        EXPECT_EQ((*at_overlap)->get_CachedNativeWindowHandle().value_or(HWND{}), upper);
        const auto at_lower = client->ElementFromPoint({120, 120});
        ASSERT_TRUE(at_lower && *at_lower);
        EXPECT_EQ((*at_lower)->get_CurrentName().value_or(u"?"), u"Lower");
    });
    (void)lower;
}

TEST_F(ContractUia, WalkersAndSearchesReachTheRootAndTheWindow) {
    PAVIX_CONTRACT_DIFFERS_ON(wine, PAVIX_NO_UIA_CLIENT_ON_WINE);
    const HWND window = open({.rect = {100, 50, 300, 150}, .title = u"Walked"});
    ASSERT_TRUE(window);
    on_reader_thread([&] {
        const auto client = CoCreateCUIAutomation().value();
        const auto element = client->ElementFromHandle(window).value();
        const auto root = client->GetRootElement().value();
        for (const auto& walker : {client->get_ControlViewWalker().value(), client->get_RawViewWalker().value()}) {
            const auto parent = walker->GetParentElement(*element);
            ASSERT_TRUE(parent && *parent);
            EXPECT_EQ(client->CompareElements(**parent, *root).value_or(FALSE), TRUE);
            const auto above_root = walker->GetParentElement(*root);
            ASSERT_TRUE(above_root);
            EXPECT_FALSE(*above_root) << "the root has no parent: a success with nothing";
        }
        EXPECT_EQ(client->CompareElements(*element, *root).value_or(TRUE), FALSE);

        // The window is one of the root's children in both views, and its
        // parent can come with a cache of its own.
        const auto request = client->CreateCacheRequest().value();
        ASSERT_TRUE(request->AddProperty(UIA_NamePropertyId));
        for (const auto& walker : {client->get_ControlViewWalker().value(), client->get_RawViewWalker().value()}) {
            bool seen = false;
            auto child = walker->GetFirstChildElement(*root);
            for (int i = 0; i < 1000 && child && *child && !seen; ++i) {
                seen = client->CompareElements(**child, *element).value_or(FALSE) == TRUE;
                child = walker->GetNextSiblingElement(**child);
            }
            EXPECT_TRUE(seen) << (child ? "not among the root's children" : child.error().message);
            const auto cached_parent = walker->GetParentElementBuildCache(*element, *request);
            ASSERT_TRUE(cached_parent && *cached_parent);
            EXPECT_EQ(client->CompareElements(**cached_parent, *root).value_or(FALSE), TRUE);
            EXPECT_TRUE((*cached_parent)->get_CachedName()) << "the root's name was asked for";
        }

        const auto named = client->CreatePropertyCondition(UIA_NamePropertyId, VARIANT::bstr(u"Walked")).value();
        const auto other = client->CreatePropertyCondition(UIA_NamePropertyId, VARIANT::bstr(u"Elsewhere")).value();
        const auto either = client->CreateOrCondition(*named, *other).value();
        const auto both = client->CreateAndCondition(*named, *other).value();
        const auto found = element->FindFirst(TreeScope_Element, *either);
        ASSERT_TRUE(found && *found);
        EXPECT_EQ(client->CompareElements(**found, *element).value_or(FALSE), TRUE);
        const auto none = element->FindFirst(TreeScope_Element, *both);
        ASSERT_TRUE(none);
        EXPECT_FALSE(*none);
        const auto all = element->FindAll(TreeScope_Element, *client->CreateTrueCondition().value());
        ASSERT_TRUE(all && *all);
        EXPECT_EQ((*all)->get_Length().value_or(0), 1);
        const auto found_cached = element->FindFirstBuildCache(TreeScope_Element, *either, *request);
        ASSERT_TRUE(found_cached && *found_cached);
        EXPECT_EQ((*found_cached)->get_CachedName().value_or(u"?"), u"Walked");
        const auto all_cached = element->FindAllBuildCache(TreeScope_Element, *named, *request);
        ASSERT_TRUE(all_cached && *all_cached);
        ASSERT_EQ((*all_cached)->get_Length().value_or(0), 1);
        const auto first = (*all_cached)->GetElement(0);
        ASSERT_TRUE(first && *first);
        EXPECT_EQ((*first)->get_CachedName().value_or(u"?"), u"Walked");
        EXPECT_FALSE((*all_cached)->GetElement(1)) << "past the end";
    });
}

class NoFocusChange final : public IUIAutomationFocusChangedEventHandler {
public:
    HRESULT HandleFocusChangedEvent(const ComPtr<IUIAutomationElement>&) override { return S_OK; }
};

class NoMenu final : public IUIAutomationEventHandler {
public:
    HRESULT HandleAutomationEvent(const ComPtr<IUIAutomationElement>&, EVENTID) override { return S_OK; }
};

TEST_F(ContractUia, HandlersAreAddedAndRemovedOnce) {
    PAVIX_CONTRACT_DIFFERS_ON(wine, PAVIX_NO_UIA_CLIENT_ON_WINE);
    on_reader_thread([&] {
        const auto client = CoCreateCUIAutomation().value();
        const auto root = client->GetRootElement().value();
        const auto request = client->CreateCacheRequest().value();
        ASSERT_TRUE(request->AddProperty(UIA_NamePropertyId));
        auto focus = std::make_shared<NoFocusChange>();
        auto menu = std::make_shared<NoMenu>();
        const auto added_focus = client->AddFocusChangedEventHandler(request.get(), focus);
        ASSERT_TRUE(added_focus) << added_focus.error().message;
        const auto added_menu =
            client->AddAutomationEventHandler(UIA_MenuOpenedEventId, *root, TreeScope_Subtree, request.get(), menu);
        ASSERT_TRUE(added_menu) << added_menu.error().message;
        EXPECT_TRUE(client->RemoveAutomationEventHandler(UIA_MenuOpenedEventId, *root, menu));
        EXPECT_TRUE(client->RemoveFocusChangedEventHandler(focus));
        EXPECT_FALSE(client->RemoveFocusChangedEventHandler(focus)) << "removed already";
    });
}

TEST_F(ContractUia, TheClientWithTimeOutsKeepsThem) {
    PAVIX_CONTRACT_DIFFERS_ON(wine, PAVIX_NO_UIA_CLIENT_ON_WINE);
    on_reader_thread([&] {
        const auto client = CoCreateCUIAutomation8();
        ASSERT_TRUE(client && *client) << (client ? "no object" : client.error().message);
        ASSERT_TRUE((*client)->put_ConnectionTimeout(500));
        ASSERT_TRUE((*client)->put_TransactionTimeout(700));
        EXPECT_EQ((*client)->get_ConnectionTimeout().value_or(0), 500u);
        EXPECT_EQ((*client)->get_TransactionTimeout().value_or(0), 700u);
    });
}

TEST_F(ContractUia, ACustomPropertyIsRegisteredOncePerProcess) {
    PAVIX_CONTRACT_DIFFERS_ON(wine, PAVIX_NO_UIA_CLIENT_ON_WINE);
    on_reader_thread([&] {
        const auto registrar = CoCreateCUIAutomationRegistrar();
        ASSERT_TRUE(registrar && *registrar) << (registrar ? "no object" : registrar.error().message);
        const UIAutomationPropertyInfo info{
            GUID{0x5A7E0C41, 0x22B9, 0x4C1E, {0x9A, 0x51, 0x0D, 0x7E, 0x31, 0x6B, 0x2F, 0x90}},
            u"PavixContractProperty", UIAutomationType_Bool};
        const auto first = (*registrar)->RegisterProperty(info);
        ASSERT_TRUE(first) << first.error().message;
        EXPECT_NE(*first, 0);
        EXPECT_EQ((*registrar)->RegisterProperty(info).value_or(0), *first);
    });
}

TEST_F(ContractUia, TheTickIsTheInputClocks) {
    const DWORD tick = GetTickCount();
    const DWORD clock = input_clock().tick_count();
    EXPECT_LE(clock - tick, 100u);
}

}  // namespace
}  // namespace pavix::win32::contract
