// The recording half of the start: its refusals, the bar's place, and the
// wording read from the start options.

#include <gtest/gtest.h>

#include "pavix/json/parse.h"
#include "recorder/start.h"
#include "recorder/supervisor.h"
#include "session_fixture.h"

namespace pavix::app::testing {
namespace {

using capture::RecordingState;

class RecordingStartTest : public SessionTest {
protected:
    std::expected<RecorderStatus, CommandError> start_with(RecordingStart start) {
        RecorderService& service = services_.recorder;
        std::scoped_lock lock(service.core->mutex);
        return start_recording_threads(service, service.core->inner, *app_, std::move(start));
    }
};

TEST_F(RecordingStartTest, UiAutomationThatFailsLeavesNoFolderAndStaysIdle) {
    const fs::path folder = make_session("s9");
    hold_session("s9", RecordingState::Idle{}, folder);
    RecordingStart start{.session_id = "s9", .folder = folder, .title = "T"};
    start.start_uia = [](capture::UiaSetup) -> std::expected<std::unique_ptr<capture::UiaWorkers>, capture::UiaStartError> {
        return std::unexpected(capture::UiaStartError{capture::UiaStartError::Unavailable{"no COM"}});
    };
    const auto started = start_with(std::move(start));
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error().code, "uiaUnavailable");
    EXPECT_EQ(started.error().message, "UI Automation unavailable: no COM");
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(services_.recorder.core->inner.state_machine.lock()->state.is<RecordingState::Idle>());
    const auto lines = log_lines();
    EXPECT_EQ(std::ranges::count(lines, "[ERROR][zuvrak_pavix_lib::recorder::recording] recorder start: UI Automation "
                                        "unavailable: UI Automation unavailable: no COM"),
              1);
}

TEST_F(RecordingStartTest, TheBarComesBackWhereItWasHidden) {
    framework::Window* bar = app_->window("recorder-bar");
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->set_outer_position({321, 654}).has_value());
    hide_recorder_bar(*bar);
    EXPECT_FALSE(bar->is_visible());
    ASSERT_TRUE(bar->set_outer_position({0, 0}).has_value());
    ASSERT_TRUE(place_and_show_recorder_bar(*bar).has_value());
    EXPECT_TRUE(bar->is_visible());
    const auto position = bar->outer_position();
    ASSERT_TRUE(position.has_value());
    EXPECT_EQ(position->x, 321);
    EXPECT_EQ(position->y, 654);
}

TEST(RecordingWordingTest, ReadsObjectsArraysAndNull) {
    const auto read = [](std::string_view text) { return deserialize_recording_wording(*json::parse_json_value(text)); };
    const RecordingWording plain{"en", "plain"};
    EXPECT_EQ(read("null").value(), std::nullopt);
    EXPECT_EQ(read(R"({"language":"en","tone":"plain","extra":1})").value(), plain);
    EXPECT_EQ(read(R"(["en","plain"])").value(), plain);
    for (const char* bad : {R"({"language":"en"})", R"(["en"])", R"("en")", "true", "3", R"({"language":"en","tone":2})"})
        EXPECT_FALSE(read(bad).has_value()) << bad;
}

}  // namespace
}  // namespace pavix::app::testing
