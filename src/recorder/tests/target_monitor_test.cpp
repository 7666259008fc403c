// Listing the monitors and choosing the one a recording is restricted to.

#include "recorder/commands/target_monitor.h"

#include <fmt/format.h>

#include "session_fixture.h"
#include "system/policy.h"

namespace pavix::app::testing {
namespace {

using capture::RecordingState;

class TargetMonitorTest : public SessionTest {
protected:
    TargetMonitorTest() {
        desktop_.add_monitor({.bounds = {1920, 0, 3840, 1080}, .device = R"(\\.\DISPLAY2)", .friendly_name = "DELL"});
        desktop_.add_monitor({.bounds = {-1280, 0, 0, 1024}, .device = R"(\\.\DISPLAY3)"});
    }
    [[nodiscard]] std::optional<capture::PxRect> target() const {
        return services_.recorder.core->inner.target_monitor;
    }
    void choose_second() {
        expect_answer("recorder_set_target_monitor", R"({"bounds":{"left":1920,"top":0,"right":3840,"bottom":1080}})",
                      "null");
    }
    static constexpr capture::PxRect kSecond{1920, 0, 3840, 1080};
};

TEST_F(TargetMonitorTest, ListsThePrimaryFirstThenByLeftEdge) {
    expect_answer("recorder_get_monitors", "{}",
                  R"([{"bounds":{"left":0,"top":0,"right":1920,"bottom":1080},"primary":true,"name":null},)"
                  R"({"bounds":{"left":-1280,"top":0,"right":0,"bottom":1024},"primary":false,"name":null},)"
                  R"({"bounds":{"left":1920,"top":0,"right":3840,"bottom":1080},"primary":false,"name":"DELL"}])");
}

TEST_F(TargetMonitorTest, NoDisplayIsAListFailure) {
    desktop_.fail("EnumDisplayMonitors", win32::ERROR_INVALID_PARAMETER, 0, 2);
    expect_error("recorder_get_monitors", "{}", "monitorListFailed", "Windows reports no display");
    expect_error("recorder_set_target_monitor", R"({"bounds":[0,0,1920,1080]})", "monitorListFailed");
    expect_answer("recorder_set_target_monitor", R"({"bounds":null})", "null");  // null needs no list
}

TEST_F(TargetMonitorTest, BoundsMustMatchAConnectedMonitorExactly) {
    choose_second();
    EXPECT_EQ(target(), kSecond);
    for (const char* off : {R"([1921,0,3840,1080])", R"([1920,-1,3840,1080])", R"([1920,0,3839,1080])",
                            R"({"left":1920,"top":0,"right":3840,"bottom":1081})"}) {
        expect_error("recorder_set_target_monitor", fmt::format(R"({{"bounds":{}}})", off), "monitorUnavailable",
                     "That monitor is no longer available. Choose a connected monitor.");
        EXPECT_EQ(target(), kSecond);
    }
    expect_answer("recorder_set_target_monitor", R"({"bounds":[-1280,0,0,1024]})", "null");
    EXPECT_EQ(target(), (capture::PxRect{-1280, 0, 0, 1024}));
    expect_answer("recorder_set_target_monitor", "{}", "null");  // missing: every monitor
    EXPECT_EQ(target(), std::nullopt);
    EXPECT_TRUE(event_names().empty());
}

TEST_F(TargetMonitorTest, MistypedBoundsAreTheFrameworksError) {
    choose_second();
    for (const char* bad : {R"({"bounds":[0,0,1920]})", R"({"bounds":{"left":0,"top":0,"right":1920}})",
                            R"({"bounds":[0,0,1920,2147483648]})", R"({"bounds":"all"})"}) {
        const Answer answer = call("recorder_set_target_monitor", bad);
        EXPECT_EQ(answer.kind, Answer::Kind::error_text) << bad << " " << answer.body;
    }
    EXPECT_EQ(target(), kSecond);
}

TEST_F(TargetMonitorTest, OnlyAnIdleRecorderChangesItsMonitor) {
    choose_second();
    for (const RecordingState& state :
         {RecordingState(RecordingState::Recording{}), RecordingState(RecordingState::Stopping{}),
          RecordingState(RecordingState::Paused{capture::PauseReason::User{}, 1})}) {
        set_state(state);
        expect_error("recorder_set_target_monitor", R"({"bounds":null})", "recordingActive",
                     "Change the monitor after the recording has stopped.");
        // The monitors are checked before the state.
        expect_error("recorder_set_target_monitor", R"({"bounds":[0,0,1920,1079]})", "monitorUnavailable");
        EXPECT_EQ(target(), kSecond);
    }
}

TEST_F(TargetMonitorTest, ALockedMonitorsSettingAlwaysMeansEveryMonitor) {
    choose_second();
    load_registry(R"({"HKLM\\SOFTWARE\\Policies\\Zuvrak\\Pavix": {"Locked": "Monitors"}})");
    reset_organisation_policy_for_testing();
    expect_answer("recorder_set_target_monitor", R"({"bounds":[5,5,6,6]})", "null");
    EXPECT_EQ(target(), std::nullopt);
    set_state(RecordingState::Recording{});
    expect_error("recorder_set_target_monitor", R"({"bounds":[5,5,6,6]})", "recordingActive");
}

}  // namespace
}  // namespace pavix::app::testing
