// The pop-up reader: menus of the pop-up windows that the watch reports.

#include <gtest/gtest.h>

#include <functional>
#include <future>

#include "pavix/capture/uia/readers.h"
#include "support/uia_fixture.h"

namespace pavix::capture {
namespace {

using namespace std::chrono_literals;
using namespace pavix::win32;
using sim::ElementDesc;
using sim::ElementId;

class PopupReader : public test_support::UiaFixture {
protected:
    PopupReader() {
        popup_ = desktop_.open_window({.class_name = "Xaml_WindowedPopupClass",
                                       .bounds = {100, 100, 300, 300},
                                       .style = WS_POPUP | WS_VISIBLE,
                                       .pid = app_,
                                       .owner = window_});
        popup_top_ = desktop_.window_element(popup_);
    }

    ElementId menu(ElementId parent, bool item_bounds = true) {
        const ElementId m = add(parent, {.control_type = UIA_MenuControlTypeId, .bounds = {100, 100, 300, 300}});
        add(m, {.control_type = UIA_MenuItemControlTypeId,
                .name = "Open",
                .bounds = item_bounds ? RECT{100, 100, 300, 130} : RECT{}});
        return m;
    }
    // Sends the notices and runs the reader until the watch ends, moving the
    // clock through its waits; `before_wake` sees how far each wait takes it.
    void read(std::vector<capture_win32::PopupShown> notices,
              const std::function<void(std::chrono::nanoseconds)>& before_wake = {}) {
        auto [sender, receiver] = platform::make_channel<capture_win32::PopupShown>();
        for (const auto& n : notices) (void)sender.send(n);
        sender = {};
        auto done = std::async(std::launch::async, [&, r = std::move(receiver)]() mutable {
            (void)CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            run_popup_reader({std::move(r), menus_, stop_, std::nullopt});
        });
        platform::ManualClock& clock = desktop_.clock();
        const auto start = clock.now();
        while (done.wait_for(0s) != std::future_status::ready) {
            if (!clock.wait_for_waiters(1, 1ms)) continue;
            const auto deadline = clock.earliest_deadline();
            if (!deadline) continue;
            if (before_wake) before_wake(*deadline - start);
            clock.advance(*deadline - clock.now());
        }
        done.get();
    }
    std::vector<OpenMenu> stored() {
        return menus_->with([](const OpenMenuList& l) { return l.menus; });
    }
    void seed_old_entry() {
        menus_->with([&](OpenMenuList& l) {
            l.menus.push_back({{{"Old", std::nullopt}}, popup_, {0, 0, 10, 10}, desktop_.tick() - 5, false, false});
        });
    }

    HWND popup_;
    ElementId popup_top_;
    SharedCell<OpenMenuList> menus_ = make_shared_cell<OpenMenuList>();
    StopFlag stop_ = make_stop_flag();
};

TEST_F(PopupReader, StoresACloakedPopUpOnceItIsUncloaked) {
    menu(popup_top_);
    desktop_.set_cloaked(popup_, true);
    // The reader sleeps 40 and then 80 ms; the pop-up shows after 100 ms.
    const std::uint32_t shown = desktop_.tick();
    read({{popup_, shown}}, [&](std::chrono::nanoseconds at) {
        if (at >= 100ms) desktop_.set_cloaked(popup_, false);
    });
    const auto menus = stored();
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_TRUE(menus[0].from_popup_reader);
    EXPECT_EQ(menus[0].opened_at, shown + 120) << "read at the third attempt";
    EXPECT_EQ(menus[0].items[0].name, "Open");
}

TEST_F(PopupReader, UnreadablePopUpsRemoveOlderEntriesOfTheirWindow) {
    seed_old_entry();
    desktop_.set_style(popup_, WS_POPUP, 0);  // hidden
    read({{popup_, desktop_.tick()}});
    EXPECT_TRUE(stored().empty());

    seed_old_entry();
    desktop_.set_style(popup_, WS_POPUP | WS_VISIBLE | WS_MINIMIZE, 0);
    const std::uint32_t before = desktop_.tick();
    read({{popup_, before}});
    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(desktop_.tick() - before, 600u) << "all five attempts";
}

TEST_F(PopupReader, ItemsWithoutBoundsAreStoredAfterTheLastAttempt) {
    menu(popup_top_, false);
    desktop_.fail("DwmGetWindowAttribute", 5, 0, 0);
    const std::uint32_t before = desktop_.tick();
    read({{popup_, before}});
    const auto menus = stored();
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_FALSE(menus[0].items[0].bounds);
    EXPECT_EQ(desktop_.tick() - before, 600u);
}

TEST_F(PopupReader, AStopFlagRaisedDuringANoticeRunsTheRemainingAttemptsWithoutSleeping) {
    menu(popup_top_, false);
    // A notice read to its end: five attempts and every sleep between them.
    std::uint32_t before = desktop_.tick();
    std::size_t looks = desktop_.calls("DwmGetWindowAttribute");
    read({{popup_, before}});
    ASSERT_EQ(desktop_.tick() - before, 600u);
    const std::size_t looks_per_notice = desktop_.calls("DwmGetWindowAttribute") - looks;
    menus_->with([](OpenMenuList& list) { list.menus.clear(); });

    // The flag goes up while the reader sleeps before its second attempt.
    before = desktop_.tick();
    looks = desktop_.calls("DwmGetWindowAttribute");
    read({{popup_, before}}, [&](std::chrono::nanoseconds) { stop_->store(true); });
    EXPECT_EQ(desktop_.tick() - before, 40u) << "only the first sleep";
    EXPECT_EQ(desktop_.calls("DwmGetWindowAttribute") - looks, looks_per_notice) << "all five attempts";
    const auto menus = stored();
    ASSERT_EQ(menus.size(), 1u) << "the last candidate is kept";
    EXPECT_FALSE(menus[0].items[0].bounds);
}

TEST_F(PopupReader, AStopFlagRaisedBeforeANoticeEndsTheThreadThere) {
    stop_->store(true);
    menu(popup_top_, false);
    auto [sender, receiver] = platform::make_channel<capture_win32::PopupShown>();
    (void)sender.send({popup_, desktop_.tick()});
    sender = {};
    run_popup_reader({std::move(receiver), menus_, stop_, std::nullopt});
    EXPECT_TRUE(stored().empty()) << "the thread ends at the notice";
}

}  // namespace
}  // namespace pavix::capture
