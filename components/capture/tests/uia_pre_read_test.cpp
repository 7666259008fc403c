// The pre-read of the element under the resting cursor.

#include <gtest/gtest.h>

#include <thread>

#include "pavix/capture/uia/readers.h"
#include "support/uia_fixture.h"

namespace pavix::capture {
namespace {

using namespace std::chrono_literals;
using namespace pavix::win32;
using sim::ElementDesc;
using sim::ElementId;

class PreRead : public test_support::UiaFixture {
protected:
    void start() {
        thread_ = std::thread([this] {
            (void)CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            run_pre_read({cache_cell_, stop_, std::nullopt});
        });
        ASSERT_TRUE(desktop_.clock().wait_for_waiters(1));
    }
    ~PreRead() override {
        stop_->store(true);
        desktop_.advance(40ms);
        if (thread_.joinable()) thread_.join();
    }
    // Lets the thread run its next poll.
    void poll() {
        desktop_.advance(40ms);
        ASSERT_TRUE(desktop_.clock().wait_for_waiters(1));
    }
    std::optional<PreReadEntry> entry() {
        return cache_cell_->with([](const PreReadCache& c) { return c.entry; });
    }

    SharedCell<PreReadCache> cache_cell_ = make_shared_cell<PreReadCache>();
    StopFlag stop_ = make_stop_flag();
    std::thread thread_;
};

TEST_F(PreRead, ReadsARestingCursorOnePollAfterItStopsThenEvery250Ms) {
    add(top_, {.control_type = UIA_ButtonControlTypeId, .name = "Save", .bounds = {100, 100, 200, 140}});
    desktop_.move_mouse({150, 120});
    start();
    EXPECT_FALSE(entry()) << "the first poll only notes the point";
    const std::uint32_t second = desktop_.tick() + 40;
    poll();
    auto read = entry();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->element.name, "Save");
    EXPECT_EQ(read->read_start_tick, second);
    EXPECT_FALSE(read->exact_point_only) << "a button is used anywhere inside";
    EXPECT_EQ(read->window, window_);
    for (int i = 0; i < 6; ++i) poll();  // 240 ms later
    EXPECT_EQ(entry()->read_start_tick, second);
    poll();
    EXPECT_EQ(entry()->read_start_tick, second + 280);
}

TEST_F(PreRead, AMovingCursorIsNeverRead) {
    add(top_, {.control_type = UIA_ButtonControlTypeId, .name = "Save", .bounds = {100, 100, 200, 140}});
    desktop_.move_mouse({150, 120});
    start();
    for (int i = 1; i <= 10; ++i) {
        desktop_.move_mouse({150 + i, 120});
        poll();
    }
    EXPECT_FALSE(entry());
}

TEST_F(PreRead, AnInputWhileRestingIsNotedAndHoldsReadsOff) {
    add(top_, {.control_type = UIA_ButtonControlTypeId, .name = "Save", .bounds = {100, 100, 200, 140}});
    desktop_.move_mouse({150, 120});
    start();
    poll();
    const std::uint32_t first = entry()->read_start_tick;
    desktop_.key(0x41, false);
    const std::uint32_t key_tick = desktop_.tick();
    poll();
    EXPECT_EQ(entry()->input_tick, key_tick);
    for (int i = 0; i < 6; ++i) poll();
    EXPECT_EQ(entry()->read_start_tick, first) << "held off for 250 ms after the key";
    poll();
    EXPECT_NE(entry()->read_start_tick, first);
    EXPECT_FALSE(entry()->input_tick);
}

TEST_F(PreRead, ContainersAndBrowserElementsNeedTheExactPoint) {
    add(top_, {.control_type = UIA_PaneControlTypeId, .name = "Body", .bounds = {100, 100, 200, 140}});
    desktop_.move_mouse({150, 120});
    start();
    poll();
    ASSERT_TRUE(entry());
    EXPECT_TRUE(entry()->exact_point_only);
    EXPECT_TRUE(is_chromium_browser_path(R"(C:\Program Files\Google\CHROME.EXE)"));
    EXPECT_TRUE(is_chromium_browser_path("msedge.exe"));
    EXPECT_FALSE(is_chromium_browser_path("chrome.exe.exe.ex"));
    EXPECT_FALSE(is_chromium_browser_path("chromium.exe   "));
}

TEST_F(PreRead, RefusedWindowsAreNotRead) {
    const SharedStateMachine machine;  // idle: nothing may be read
    add(top_, {.control_type = UIA_ButtonControlTypeId, .name = "Save", .bounds = {100, 100, 200, 140}});
    EXPECT_FALSE(pre_read_target(&machine, 150, 120)->readable);
    EXPECT_TRUE(pre_read_target(nullptr, 150, 120)->readable);
    EXPECT_FALSE(pre_read_target(nullptr, 5000, 5000));
}

}  // namespace
}  // namespace pavix::capture
