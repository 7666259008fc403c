// What the input thread hands over through InputShared: losses when queues
// are full, releases of the left button, and the reset at a recording's start.

#include "pavix/platform/win32.h"
#include "support/input_fixture.h"

namespace pavix::capture_win32 {
namespace {

using namespace pavix::win32;
using testing::InputFixture;

class InputQueueTest : public InputFixture {};

TEST_F(InputQueueTest, FullQueuesLoseTheNewestAndCountIt) {
    start();
    ASSERT_TRUE(send_input_command(*source_, 2, 1).has_value());
    for (int i = 0; i < 257; ++i) desktop_.press(sim::Button::right, {100 + i, 100});
    for (int i = 0; i < 1025; ++i) {  // 2,050 key events: downs and ups
        desktop_.key('A', false, 0x1E);
        desktop_.key('A', true, 0x1E);
    }
    settle();
    EXPECT_EQ(missed_clicks(), 1u);
    EXPECT_EQ(dropped_keys(), 2u);
    const auto clicks = notices();
    ASSERT_EQ(clicks.size(), 256u);
    EXPECT_EQ(clicks.back().x, 355);  // the 257th (x = 356) was the one lost
    // Its pending detail was queued before the notice was lost, and the
    // pending list keeps the 16 newest.
    EXPECT_FALSE(take_pending_click(*shared_, clicks[239].sequence).has_value());
    EXPECT_TRUE(take_pending_click(*shared_, clicks.back().sequence + 1).has_value());
    EXPECT_EQ(keys().size(), 2048u);
}

TEST_F(InputQueueTest, FindButtonReleaseTable) {
    start();
    desktop_.press(sim::Button::left, {10, 10});
    settle();
    const std::uint64_t first = notices().at(0).sequence;
    EXPECT_EQ(find_button_release(*shared_, first).kind, ButtonRelease::StillDown);

    desktop_.advance(std::chrono::milliseconds(120));
    desktop_.release(sim::Button::left, {30, 40});
    desktop_.press(sim::Button::right, {50, 50});
    settle();
    const std::uint64_t right = notices().at(0).sequence;
    EXPECT_EQ(find_button_release(*shared_, first), (ButtonRelease{ButtonRelease::Released, desktop_.tick(), 30, 40}));
    EXPECT_EQ(find_button_release(*shared_, right).kind, ButtonRelease::Unknown);

    // Sixteen more releases push the first one out of the ring.
    for (int i = 0; i < 16; ++i) {
        desktop_.press(sim::Button::left, {60, 60});
        desktop_.release(sim::Button::left, {60, 60});
    }
    settle();
    EXPECT_EQ(find_button_release(*shared_, first).kind, ButtonRelease::Unknown);
    const std::uint64_t last = notices().back().sequence;
    EXPECT_EQ(find_button_release(*shared_, last).kind, ButtonRelease::Released);

    reset_input_queues(*shared_);
    EXPECT_EQ(find_button_release(*shared_, last).kind, ButtonRelease::Unknown);
    desktop_.press(sim::Button::left, {70, 70});
    settle();
    EXPECT_EQ(notices().at(0).sequence, last + 1);  // the sequence goes on
}

TEST_F(InputQueueTest, ResetEmptiesTheQueuesButKeepsTheTickPoint) {
    start();
    ASSERT_TRUE(send_input_command(*source_, 2, 1).has_value());
    desktop_.press(sim::Button::left, {10, 20});
    desktop_.key(VK_CONTROL, false);
    desktop_.set_foreground(desktop_.open_window({.bounds = {0, 0, 5, 5}}));
    settle();
    reset_input_queues(*shared_);
    EXPECT_FALSE(pop_click_notice(*shared_));
    EXPECT_FALSE(pop_key_event(*shared_));
    EXPECT_FALSE(pop_foreground_change(*shared_));
    const ClickState state = click_state();
    EXPECT_EQ(state.modifiers, 0);
    EXPECT_FALSE(state.down_was_left);
    EXPECT_EQ(state.last_left_click, (TickPoint{desktop_.tick(), 10, 20}));
}

}  // namespace
}  // namespace pavix::capture_win32
