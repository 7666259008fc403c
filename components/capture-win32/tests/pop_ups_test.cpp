// The pop-up watch: which WinEvents become PopupShown notices, its readiness
// when hooks cannot be installed, and its end on WM_QUIT.

#include "pavix/capture-win32/pop_ups.h"

#include <gtest/gtest.h>

#include "pavix/platform/sim/desktop.h"
#include "pavix/platform/thread.h"

namespace pavix::capture_win32 {
namespace {

using namespace pavix::win32;

class PopupWatch : public ::testing::Test {
protected:
    void TearDown() override {
        if (watch_) stop_thread_by_message(*watch_);
    }

    void start(bool skip_own_process = true) {
        auto started = start_popup_watch(sender_, skip_own_process);
        ASSERT_TRUE(started.has_value()) << started.error().message();
        watch_.emplace(std::move(*started));
    }

    HWND open(const char* class_name, DWORD pid = 0) {
        return desktop_.open_window(
            {.class_name = class_name, .bounds = {0, 0, 200, 100}, .style = WS_POPUP | WS_VISIBLE, .pid = pid});
    }

    std::vector<PopupShown> notices() {
        EXPECT_TRUE(desktop_.settle());
        std::vector<PopupShown> all;
        while (auto n = receiver_.try_receive()) all.push_back(*n);
        return all;
    }

    sim::Desktop desktop_;
    platform::Sender<PopupShown> sender_;
    platform::Receiver<PopupShown> receiver_;
    std::optional<MessageThread> watch_;

    PopupWatch() { std::tie(sender_, receiver_) = platform::make_channel<PopupShown>(); }
};

TEST_F(PopupWatch, ReportsShownAndUncloakedPopUpWindowsOfTheTwoClasses) {
    start();
    const HWND xaml = open("Xaml_WindowedPopupClass");
    const HWND winui = open("Microsoft.UI.Content.PopupWindowSiteBridge");
    const HWND lookalike = open("xaml_windowedpopupclass");  // classes compare exactly
    const HWND other = open("Notepad");
    const HWND child = desktop_.open_window({.class_name = "Xaml_WindowedPopupClass",
                                             .bounds = {0, 0, 10, 10},
                                             .style = WS_CHILD | WS_VISIBLE,
                                             .parent = other});
    const HWND own = open("Xaml_WindowedPopupClass", desktop_.own_pid());

    desktop_.raise_win_event(EVENT_OBJECT_SHOW, xaml, OBJID_WINDOW, CHILDID_SELF);
    const std::uint32_t shown_at = desktop_.tick();
    desktop_.advance(std::chrono::milliseconds(40));
    desktop_.raise_win_event(EVENT_OBJECT_UNCLOAKED, winui, OBJID_WINDOW, CHILDID_SELF);
    desktop_.raise_win_event(EVENT_OBJECT_SHOW, xaml, OBJID_WINDOW, 3);   // a child element
    desktop_.raise_win_event(EVENT_OBJECT_SHOW, xaml, -4, CHILDID_SELF);  // OBJID_CLIENT
    for (HWND ignored : {lookalike, other, child, own})
        desktop_.raise_win_event(EVENT_OBJECT_SHOW, ignored, OBJID_WINDOW, CHILDID_SELF);
    desktop_.raise_win_event(EVENT_OBJECT_HIDE, xaml, OBJID_WINDOW, CHILDID_SELF);

    EXPECT_EQ(notices(), (std::vector<PopupShown>{{xaml, shown_at}, {winui, shown_at + 40}}));
}

TEST_F(PopupWatch, ReportsTheProgramsOwnPopUpsWhenAskedTo) {
    start(false);
    const HWND own = open("Xaml_WindowedPopupClass", desktop_.own_pid());
    desktop_.raise_win_event(EVENT_OBJECT_SHOW, own, OBJID_WINDOW, CHILDID_SELF);
    EXPECT_EQ(notices().size(), 1u);
}

TEST_F(PopupWatch, OneHookFailingIsTolerated) {
    desktop_.fail("SetWinEventHook", ERROR_INVALID_PARAMETER);  // the first: EVENT_OBJECT_SHOW
    start();
    EXPECT_EQ(desktop_.win_event_hooks(), 1u);
    const HWND popup = open("Xaml_WindowedPopupClass");
    desktop_.raise_win_event(EVENT_OBJECT_SHOW, popup, OBJID_WINDOW, CHILDID_SELF);
    desktop_.raise_win_event(EVENT_OBJECT_UNCLOAKED, popup, OBJID_WINDOW, CHILDID_SELF);
    EXPECT_EQ(notices().size(), 1u);
}

TEST_F(PopupWatch, WithoutAnyHookTheStartFails) {
    desktop_.fail("SetWinEventHook", ERROR_INVALID_PARAMETER, 0, 2);
    const auto started = start_popup_watch(sender_, true);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().kind(), Win32Error::Kind::PopUpWatchFailed);
    EXPECT_EQ(started.error().message(), "the watch for pop-up windows could not start");
    EXPECT_EQ(desktop_.win_event_hooks(), 0u);
    EXPECT_TRUE(platform::wait_for_detached_threads(std::chrono::seconds(10))) << "its thread was let go";
}

TEST_F(PopupWatch, AWatchThatNobodyWaitsForAnyMoreEndsAtOnce) {
    auto [ready, ready_receiver] = platform::make_channel<PopupWatchReadiness>();
    ready_receiver.reset();                           // the start gave up waiting
    watch_popups({sender_, std::move(ready), true});  // returns instead of running its message loop
    EXPECT_EQ(desktop_.calls("SetWinEventHook"), 2u);
    EXPECT_EQ(desktop_.win_event_hooks(), 0u);
}

TEST_F(PopupWatch, EndsOnQuitAndReportsNothingAfter) {
    start();
    const std::uint32_t thread_id = watch_->thread_id;
    stop_thread_by_message(*watch_);
    EXPECT_FALSE(watch_->thread.joinable());
    EXPECT_TRUE(desktop_.wait_thread_gone(thread_id));
    EXPECT_EQ(desktop_.win_event_hooks(), 0u);
    desktop_.raise_win_event(EVENT_OBJECT_SHOW, open("Xaml_WindowedPopupClass"), OBJID_WINDOW, CHILDID_SELF);
    EXPECT_TRUE(notices().empty());
    sender_.reset();
    EXPECT_EQ(receiver_.try_receive().error(), platform::ReceiveError::closed) << "the watch let go of its sender";
}

}  // namespace
}  // namespace pavix::capture_win32
