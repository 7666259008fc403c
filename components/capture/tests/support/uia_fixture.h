#pragma once
// A simulated desktop for the UI Automation readers: the test thread in the
// multithreaded apartment with a client and the element cache request, a
// top-level window to hang elements on, and a way to run code that sleeps on
// the input clock.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <utility>

#include "pavix/capture/uia/client.h"
#include "pavix/platform/sim/desktop.h"
#include "pavix/platform/thread.h"
#include "pavix/platform/win32.h"

namespace pavix::capture::test_support {

// Runs `body` on a thread of its own and, whenever it sleeps or waits on the
// desktop's clock, moves the clock to its deadline; answers what it answers.
// For code that waits on nothing but the clock.
template <class Body>
auto run_with_time(win32::sim::Desktop& desktop, Body body) {
    auto result = std::async(std::launch::async, [body = std::move(body)]() mutable {
        (void)win32::CoInitializeEx(nullptr, win32::COINIT_MULTITHREADED);  // as every reader thread is
        return body();
    });
    platform::ManualClock& clock = desktop.clock();
    while (result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        if (!clock.wait_for_waiters(1, std::chrono::milliseconds(1))) continue;
        if (const auto deadline = clock.earliest_deadline()) clock.advance(*deadline - clock.now());
    }
    return result.get();
}

// Waits for the threads a test left detached, moving the clock so that
// sleeping ones see their stop flags.
inline void finish_detached_threads(win32::sim::Desktop& desktop) {
    for (int round = 0; round < 1000 && !platform::wait_for_detached_threads(std::chrono::milliseconds(1)); ++round)
        desktop.advance(std::chrono::milliseconds(40));
    EXPECT_EQ(platform::detached_threads_running(), 0u);
}

class UiaFixture : public ::testing::Test {
protected:
    UiaFixture() {
        EXPECT_GE(win32::CoInitializeEx(nullptr, win32::COINIT_MULTITHREADED), 0);
        automation_ = open_uia_client().value();
        cache_ = build_element_cache_request(*automation_).value();
        window_ =
            desktop_.open_window({.class_name = "AppWindow", .title = "App", .bounds = {0, 0, 800, 600}, .pid = app_});
        top_ = desktop_.window_element(window_);
    }

    ~UiaFixture() override { finish_detached_threads(desktop_); }

    win32::sim::ElementId add(win32::sim::ElementId parent, win32::sim::ElementDesc desc) {
        return desktop_.add_element(parent, std::move(desc));
    }

    win32::sim::Desktop desktop_;
    win32::DWORD app_ = desktop_.add_process({.exe_path = R"(C:\Program Files\App\app.exe)"});
    win32::ComPtr<win32::IUIAutomation> automation_;
    win32::ComPtr<win32::IUIAutomationCacheRequest> cache_;
    win32::HWND window_;
    win32::sim::ElementId top_;
};

}  // namespace pavix::capture::test_support
