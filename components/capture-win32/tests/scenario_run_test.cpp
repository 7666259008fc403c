// A recording's input played from a scenario file, as a command-line run
// on the simulated desktop does it.

#include <fstream>
#include <sstream>

#include "pavix/platform/sim/scenario.h"
#include "pavix/platform/win32.h"
#include "support/input_fixture.h"

namespace pavix::capture_win32 {
namespace {

using namespace pavix::win32;

TEST(ScenarioRun, ClicksKeysAndATapArriveWithTheirDetail) {
    std::ifstream in(std::string(PAVIX_TEST_DATA_DIR) + "/recording.json");
    std::ostringstream text;
    text << in.rdbuf();
    auto scenario = sim::Scenario::parse(text.str());
    ASSERT_TRUE(scenario.has_value()) << scenario.error();
    sim::Desktop desktop(scenario->options());
    scenario->build(desktop);

    auto source = start_input_source(MouseSource::RawInput);
    ASSERT_TRUE(source.has_value()) << source.error().message();
    InputShared& shared = *source->shared();
    reset_input_queues(shared);
    ASSERT_TRUE(send_input_command(*source, 2, 1).has_value());
    shared.capturing = true;
    scenario->play(desktop, [&] { ASSERT_TRUE(desktop.settle()); });

    std::vector<ClickNotice> clicks;
    while (auto n = pop_click_notice(shared)) clicks.push_back(*n);
    ASSERT_EQ(clicks.size(), 3u);
    EXPECT_EQ(clicks[0].tick, 4294966000u);
    EXPECT_EQ(clicks[1].button, kRightButton);  // the long press, across the tick wrap
    EXPECT_EQ(clicks[1].tick, 4294966000u + 2700u);
    const auto close = take_pending_click(shared, clicks[2].sequence);
    ASSERT_TRUE(close && close->detail);
    EXPECT_EQ(close->detail->title_bar_button, TitleBarButton::Close);
    EXPECT_EQ(close->detail->window.exe_path, R"(C:\Windows\System32\notepad.exe)");

    std::vector<std::uint16_t> keys;
    while (auto k = pop_key_event(shared)) keys.push_back(k->virtual_key);
    EXPECT_EQ(keys, (std::vector<std::uint16_t>{'H', 'H', VK_PACKET, VK_PACKET, VK_PACKET, VK_PACKET}));
    const ClickState state = shared.click_state.with([](const ClickState& s) { return s; });
    EXPECT_EQ(state.last_left_click, (TickPoint{clicks[2].tick, 880, 115}));
    EXPECT_FALSE(state.typed_after_click);  // the last click came after the typing

    shared.capturing = false;
    reset_input_queues(shared);
}

}  // namespace
}  // namespace pavix::capture_win32
