// The recording options: screenshot mode, excluded programs and the mouse
// input source, through the dispatcher.

#include "recorder/commands/recording_options.h"

#include <fmt/format.h>

#include "pavix/capture-win32/input.h"
#include "session_fixture.h"
#include "system/policy.h"

namespace pavix::app::testing {
namespace {

using capture::PauseReason;
using capture::RecordingState;

class RecordingOptionsTest : public SessionTest {
protected:
    void policy(std::string_view values) {
        load_registry(fmt::format(R"({{"HKLM\\SOFTWARE\\Policies\\Zuvrak\\Pavix": {}}})", values));
        reset_organisation_policy_for_testing();
    }
    [[nodiscard]] bool whole_monitor() const { return services_.recorder.core->inner.capture_whole_monitor; }
    [[nodiscard]] bool hook() const { return services_.recorder.core->inner.mouse_source_is_hook; }
    [[nodiscard]] std::vector<std::string> excluded() const {
        return services_.recorder.core->inner.state_machine.lock()->excluded_apps;
    }
    static std::string idle_status(std::string_view source = "rawInput") {
        return fmt::format(
            R"({{"state":"idle","reason":null,"sessionId":null,"stepCount":0,"missedCount":0,"otherScreenClicks":0,"inputSource":"{}","keysRecorded":false,"waitingForKeys":false}})",
            source);
    }
};

TEST_F(RecordingOptionsTest, CaptureModeIsExactAndOnlyChangesWhileIdle) {
    expect_answer("recorder_set_capture_mode", R"({"mode":"monitor"})", "null");
    EXPECT_TRUE(whole_monitor());
    expect_error("recorder_set_capture_mode", R"({"mode":"Monitor"})", "invalidCaptureMode",
                 "Unknown screenshot mode.");
    EXPECT_TRUE(whole_monitor());
    expect_answer("recorder_set_capture_mode", R"({"mode":"window"})", "null");
    EXPECT_FALSE(whole_monitor());

    for (const RecordingState& state :
         {RecordingState(RecordingState::Paused{PauseReason::User{}, 5}), RecordingState(RecordingState::Stopping{}),
          RecordingState(RecordingState::Recording{})}) {
        set_state(state);
        expect_error("recorder_set_capture_mode", R"({"mode":"monitor"})", "recordingActive",
                     "Change screenshot mode after the recording has stopped.");
        EXPECT_FALSE(whole_monitor());
    }
    set_state(RecordingState::Idle{});
    const Answer missing = call("recorder_set_capture_mode", "{}");
    EXPECT_EQ(missing.kind, Answer::Kind::error_text) << missing.body;
    EXPECT_TRUE(event_names().empty());
}

TEST_F(RecordingOptionsTest, ALockedScreenshotModeKeepsTheWindow) {
    policy(R"({"Locked": "screenshotmode"})");
    expect_answer("recorder_set_capture_mode", R"({"mode":"monitor"})", "null");
    EXPECT_FALSE(whole_monitor());
}

TEST(ExecutableName, FileNamesOnly) {
    for (const std::string& good : {std::string("NOTEPAD.EXE"), std::string("a+b-c.d_e.Exe"), std::string("x.exe"),
                                    std::string(124, 'a') + ".exe"})
        EXPECT_TRUE(valid_executable_name(good)) << good;
    for (const std::string& bad :
         {std::string("notepad"), std::string("note pad.exe"), std::string(R"(C:\Windows\notepad.exe)"),
          std::string("bin/notepad.exe"), std::string(""), std::string(".ex"), std::string("caf\xc3\xa9.exe"),
          std::string(125, 'a') + ".exe", std::string(" notepad.exe")})
        EXPECT_FALSE(valid_executable_name(bad)) << bad;
}

TEST_F(RecordingOptionsTest, ExcludingAndIncludingKeepOneLowerCaseEntry) {
    expect_answer("recorder_exclude_app", R"({"exeName":"Notepad.EXE"})", idle_status());
    expect_answer("recorder_exclude_app", R"({"exeName":"notepad.exe"})", idle_status());
    expect_answer("recorder_exclude_app", R"({"exeName":"calc.exe"})", idle_status());
    EXPECT_EQ(excluded(), (std::vector<std::string>{"notepad.exe", "calc.exe"}));
    EXPECT_EQ(payloads("recorder:state").size(), 3u);

    expect_error("recorder_exclude_app", R"({"exeName":"notepad"})", "invalidExecutable",
                 "Choose an application captured during this recording.");
    expect_error("recorder_include_app", R"({"exeName":"C:\\notepad.exe"})", "invalidExecutable",
                 "The application name is invalid.");
    expect_answer("recorder_include_app", R"({"exeName":"NOTEPAD.exe"})", idle_status());
    expect_answer("recorder_include_app", R"({"exeName":"other.exe"})", idle_status());  // not listed: no change
    EXPECT_EQ(excluded(), (std::vector<std::string>{"calc.exe"}));
    EXPECT_EQ(payloads("recorder:state").size(), 5u);

    // The recording state is not consulted.
    set_state(RecordingState::Recording{});
    const Answer answer = call("recorder_exclude_app", R"({"exeName":"mspaint.exe"})");
    EXPECT_EQ(answer.kind, Answer::Kind::value) << answer.body;
    EXPECT_EQ(excluded(), (std::vector<std::string>{"calc.exe", "mspaint.exe"}));
}

TEST_F(RecordingOptionsTest, AProgramThePolicyExcludesCannotBeIncluded) {
    policy(R"({"ExcludedApps": "Setup.exe;notepad.exe"})");
    expect_answer("recorder_exclude_app", R"({"exeName":"setup.exe"})", idle_status());
    expect_error("recorder_include_app", R"({"exeName":"SETUP.EXE"})", "setByPolicy",
                 "Your organisation has excluded this app from recording.");
    expect_error("recorder_include_app", R"({"exeName":"notepad.exe"})", "setByPolicy");  // not on the list
    EXPECT_EQ(excluded(), (std::vector<std::string>{"setup.exe"}));
}

TEST_F(RecordingOptionsTest, InputSourceChangesWhileIdleOrWhenInputStopped) {
    set_state(RecordingState::Recording{});
    expect_error("recorder_set_input_source", R"({"source":"bogus"})", "recordingActive",
                 "Change the input method while idle or while input is paused.");
    set_state(RecordingState::Paused{PauseReason::User{}, 5});
    expect_error("recorder_set_input_source", R"({"source":"hook"})", "recordingActive");
    set_state(RecordingState::Idle{});
    expect_error("recorder_set_input_source", R"({"source":"Hook"})", "invalidInputSource", "Unknown input source.");
    EXPECT_TRUE(event_names().empty());

    expect_answer("recorder_set_input_source", R"({"source":"hook"})", idle_status("hook"));
    EXPECT_TRUE(hook());
    EXPECT_EQ(payloads("recorder:state"), (std::vector<std::string>{idle_status("hook")}));
}

TEST_F(RecordingOptionsTest, AStoppedInputThreadIsSwitchedOrNothingIsStored) {
    auto started = capture_win32::start_input_source(capture_win32::MouseSource::Hook);
    ASSERT_TRUE(started.has_value()) << started.error().message();
    {
        std::scoped_lock lock(services_.recorder.core->mutex);
        services_.recorder.core->inner.input_source_handle.emplace(std::move(*started));
        services_.recorder.core->inner.mouse_source_is_hook = true;
    }
    set_state(RecordingState::Paused{PauseReason::InputStopped{"gone"}, 5});
    const auto shared = services_.recorder.core->inner.input_source_handle->shared();

    desktop_.fail("RegisterRawInputDevices", win32::ERROR_ACCESS_DENIED);
    expect_error("recorder_set_input_source", R"({"source":"rawInput"})", "inputSourceFailed");
    EXPECT_TRUE(hook());
    EXPECT_TRUE(shared->mouse_source_is_hook);
    EXPECT_TRUE(event_names().empty());

    const Answer answer = call("recorder_set_input_source", R"({"source":"rawInput"})");
    EXPECT_EQ(answer.kind, Answer::Kind::value) << answer.body;
    EXPECT_NE(answer.body.find(R"("inputSource":"rawInput")"), std::string::npos) << answer.body;
    EXPECT_FALSE(hook());
    EXPECT_FALSE(shared->mouse_source_is_hook);
    EXPECT_EQ(payloads("recorder:state").size(), 1u);

    std::scoped_lock lock(services_.recorder.core->mutex);
    services_.recorder.core->inner.input_source_handle.reset();
}

}  // namespace
}  // namespace pavix::app::testing
