// recorder_start through the dispatcher: the options and what the policy
// makes of them, the session folder and its "session.json", the refusals
// before anything exists and the failures of the start's own steps. The
// recording half runs with a UI Automation side that is ready at once and a
// pipeline that waits for the stop.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <tuple>

#include "pavix/capture-win32/input.h"
#include "pavix/json/parse.h"
#include "pavix/platform/thread.h"
#include "recorder/commands/recorder_start.h"
#include "session_fixture.h"
#include "system/policy.h"

namespace pavix::app::testing {
namespace {

using capture::RecordingState;

constexpr std::string_view kPlainOptions = R"({"keys":false,"output":false,"settleMs":0})";

std::string start_args(std::string_view title, std::string_view options = kPlainOptions) {
    return fmt::format(R"({{"title":{},"options":{}}})", title, options);
}

class StartCommandTest : public SessionTest {
protected:
    StartCommandTest()
        : seams_(RecordingStartSeams{.adjust = [this](RecordingStart& start) {
              if (fail_adjust_) throw std::runtime_error("the start task broke");
              start.start_uia =
                  [](capture::UiaSetup) -> std::expected<std::unique_ptr<capture::UiaWorkers>, capture::UiaStartError> {
                  return std::make_unique<capture::UiaWorkers>();
              };
              if (uia_error_)
                  start.start_uia = [](capture::UiaSetup)
                      -> std::expected<std::unique_ptr<capture::UiaWorkers>, capture::UiaStartError> {
                      return std::unexpected(capture::UiaStartError{capture::UiaStartError::NotReady{"lookup"}});
                  };
              // The watchdog would sleep on the desktop's manual clock for ever.
              start.spawn = [this](
                                std::string name, std::size_t stack,
                                std::function<void()> body) -> std::expected<platform::NamedThread, std::error_code> {
                  if (name == "zuvrak-indicator-watchdog" || name == fail_thread_)
                      return std::unexpected(std::make_error_code(std::errc::resource_unavailable_try_again));
                  return platform::spawn_named_thread(std::move(name), stack, std::move(body));
              };
              start.run_pipeline = [](capture::PipelineInputs& inputs) {
                  while (!inputs.stop->load()) std::this_thread::yield();
              };
              start.fs = &files_;
          }}) {
        set_user_display_name(*services_.user.cell, "Ann Smith");
    }

    ~StartCommandTest() override {
        std::optional<platform::NamedThread> worker;
        {
            std::scoped_lock lock(core().mutex);
            if (core().inner.capture_worker_stop) core().inner.capture_worker_stop->store(true);
            worker = std::move(core().inner.capture_worker);
        }
        worker.reset();  // joined without the core's mutex, which its end takes
        {
            std::scoped_lock lock(core().mutex);
            core().inner.input_source_handle.reset();
        }
    }

    RecorderCore& core() { return *services_.recorder.core; }
    RecordingState state() { return core().inner.state_machine.lock()->state; }
    void policy(std::string_view values) {
        load_registry(fmt::format(R"({{"HKLM\\SOFTWARE\\Policies\\Zuvrak\\Pavix": {}}})", values));
        reset_organisation_policy_for_testing();
    }
    // The folders in the recordings folder.
    std::vector<std::string> sessions() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(recordings()))
            names.push_back(entry.path().filename().string());
        return names;
    }
    // Starts and answers the new status as a value.
    json::Value started(std::string_view args) {
        const Answer answer = call("recorder_start", args);
        EXPECT_EQ(answer.kind, Answer::Kind::value) << answer.body;
        return json::parse_json_value(answer.body).value_or(json::Value());
    }
    // Expects a refusal that changed nothing: no session folder, state Idle, nothing published.
    void expect_nothing_made(std::string_view args, std::string_view code, std::string_view message = {}) {
        expect_error("recorder_start", args, code, message);
        EXPECT_TRUE(sessions().empty());
        EXPECT_TRUE(state().is<RecordingState::Idle>());
        EXPECT_TRUE(payloads("recorder:state").empty());
    }

    // The recording's own files (the journal, ".stopped"), which a test can slow.
    library::FaultyFileSystem files_;
    ScopedRecordingStartSeams seams_;
    bool fail_adjust_ = false;
    bool uia_error_ = false;
    std::string fail_thread_;  // a thread of the recording half that cannot start
};

TEST_F(StartCommandTest, MakesTheSessionFolderAndAnswersTheRecording) {
    const json::Value status = started(start_args(R"("  Order a laptop\n")"));
    EXPECT_EQ(*status.find("state")->as_str(), "recording");
    const std::string id(*status.find("sessionId")->as_str());
    EXPECT_EQ(id.size(), 32u);
    EXPECT_TRUE(id.starts_with("0000000000000000")) << id;
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    EXPECT_EQ(sessions(), std::vector<std::string>{id});
    ASSERT_EQ(payloads("recorder:state").size(), 1u);
    EXPECT_EQ(*json::parse_json_value(payloads("recorder:state")[0]), status);

    const fs::path folder = recordings() / id;
    for (const char* sub : {"events", "media", "steps"}) EXPECT_TRUE(fs::is_empty(folder / sub)) << sub;
    const std::string text = read_text_file(folder / "session.json");
    const auto metadata = json::parse_json_value(text);
    ASSERT_TRUE(metadata.has_value());
    const auto started_at = metadata->find("startedAt")->as_u64();
    ASSERT_TRUE(started_at.has_value());
    EXPECT_EQ(text, fmt::format("{{\n  \"author\": \"Ann Smith\",\n  \"sessionId\": \"{}\",\n  \"settings\": {{\n"
                                "    \"showUnnamedTyping\": false\n  }},\n  \"startedAt\": {},\n"
                                "  \"title\": \"Order a laptop\"\n}}",
                                id, *started_at));
    {
        std::scoped_lock lock(core().mutex);
        EXPECT_EQ(core().inner.session_id(), id);
        EXPECT_TRUE(core().inner.capture_worker.has_value());
        EXPECT_FALSE(core().inner.keyboard_registered);
    }

    // A second start while this one runs is busy and leaves it as it was.
    expect_error("recorder_start", start_args(R"("Other")"), "busy", "A recording is already in progress.");
    EXPECT_EQ(sessions(), std::vector<std::string>{id});
    EXPECT_TRUE(state().is<RecordingState::Recording>());
    EXPECT_EQ(payloads("recorder:state").size(), 1u);
    std::scoped_lock lock(core().mutex);
    EXPECT_TRUE(core().inner.capture_worker.has_value());  // still the recording's, not let go
}

TEST_F(StartCommandTest, BlankTitlesAndWordingAreStoredAsTheRulesSay) {
    for (const auto& [title, settings, stored_title, stored_settings] :
         {std::tuple{R"("  \t ")", R"({"showUnnamedTyping":true})", "Untitled guide", R"({"showUnnamedTyping":true})"},
          std::tuple{R"("")", R"([false,{"language":"de","tone":"casual"}])", "Untitled guide",
                     R"({"showUnnamedTyping":false,"wording":{"language":"de","tone":"casual"}})"},
          std::tuple{R"(" a  b ")", R"({"showUnnamedTyping":false,"wording":null})", "a  b",
                     R"({"showUnnamedTyping":false})"}}) {
        SCOPED_TRACE(title);
        const json::Value status = started(
            start_args(title, fmt::format(R"({{"keys":false,"output":false,"settleMs":0,"settings":{}}})", settings)));
        const fs::path file = recordings() / std::string(*status.find("sessionId")->as_str()) / "session.json";
        const auto metadata = json::parse_json_value(read_text_file(file));
        EXPECT_EQ(*metadata->find("title")->as_str(), stored_title);
        EXPECT_EQ(*metadata->find("settings"), *json::parse_json_value(stored_settings));
        ASSERT_EQ(call("recorder_stop").kind, Answer::Kind::value);
        std::optional<platform::NamedThread> worker;
        {
            std::scoped_lock lock(core().mutex);
            worker = std::move(core().inner.capture_worker);
        }
        worker.reset();
    }
}

TEST_F(StartCommandTest, ThePolicyHasTheLastWordOnTheSettings) {
    StartOptions options{.keys = true,
                         .output = true,
                         .settle_ms = 0,
                         .app_switch_steps = false,
                         .quality = ScreenshotQuality::original,
                         .settings = {.show_unnamed_typing = true}};
    OrganisationPolicy open;
    EXPECT_EQ(effective_settings(options, open), (EffectiveSettings{.keys = true,
                                                                    .output = true,
                                                                    .app_switch_steps = false,
                                                                    .full_quality = true,
                                                                    .settle = std::chrono::milliseconds(500),
                                                                    .show_unnamed_typing = true}));
    for (const auto& [asked, settle] : {std::pair{0u, 500}, std::pair{500u, 500}, std::pair{501u, 501},
                                        std::pair{10'000u, 10'000}, std::pair{20'000u, 10'000}}) {
        options.settle_ms = asked;
        EXPECT_EQ(effective_settings(options, open).settle, std::chrono::milliseconds(settle)) << asked;
    }
    OrganisationPolicy strict;
    strict.disable_keystroke_recording = true;
    strict.locked = {"AppSwitchSteps", "ScreenshotQuality"};
    strict.show_unnamed_typing = false;
    const EffectiveSettings locked = effective_settings(options, strict);
    EXPECT_FALSE(locked.keys);
    EXPECT_FALSE(locked.output);
    EXPECT_TRUE(locked.app_switch_steps);
    EXPECT_FALSE(locked.full_quality);
    EXPECT_FALSE(locked.show_unnamed_typing);
    options.keys = false;
    EXPECT_FALSE(effective_settings(options, open).output);  // output needs keystrokes

    // Through the command: no keyboard, and the status says so.
    policy(R"({"DisableKeystrokeRecording": 1})");
    const json::Value status = started(start_args(R"("T")", R"({"keys":true,"output":true,"settleMs":3000})"));
    EXPECT_FALSE(*status.find("keysRecorded")->as_bool());
    std::scoped_lock lock(core().mutex);
    EXPECT_FALSE(core().inner.keyboard_registered);
}

TEST_F(StartCommandTest, OptionsAreReadAsObjectsOrArrays) {
    const auto read = [](std::string_view text) {
        return json::read_value<StartOptions>(*json::parse_json_value(text));
    };
    const auto short_array = read("[true,false,3000]");
    ASSERT_TRUE(short_array.has_value());
    EXPECT_TRUE(short_array->keys);
    EXPECT_FALSE(short_array->output);
    EXPECT_EQ(short_array->settle_ms, 3000u);
    EXPECT_TRUE(short_array->app_switch_steps);
    EXPECT_EQ(short_array->quality, ScreenshotQuality::balanced);
    EXPECT_EQ(short_array->settings, RecordingSettings{});
    const auto full = read(R"([true,true,1,false,"original",[true,["en","plain"]]])");
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->quality, ScreenshotQuality::original);
    EXPECT_EQ(full->settings.wording, (RecordingWording{"en", "plain"}));
    EXPECT_TRUE(read(R"({"keys":true,"output":false,"settleMs":1,"other":7})").has_value());
}

TEST_F(StartCommandTest, BadArgumentsAreRefusedBeforeAnythingExists) {
    for (const auto& args : {std::string(R"({"options":{"keys":false,"output":false,"settleMs":0}})"), start_args("7"),
                             start_args(R"("T")", "[true,false,3000,true,\"balanced\",[false],1]"),
                             start_args(R"("T")", R"({"keys":true,"output":false})"),
                             start_args(R"("T")", R"({"keys":true,"output":false,"settleMs":-1})"),
                             start_args(R"("T")", R"({"keys":true,"output":false,"settleMs":1,"quality":"best"})"),
                             start_args(R"("T")", R"({"keys":true,"output":false,"settleMs":1,"settings":{}})")}) {
        SCOPED_TRACE(args);
        const Answer answer = call("recorder_start", args);
        EXPECT_EQ(answer.kind, Answer::Kind::error_text) << answer.body;
    }
    EXPECT_TRUE(sessions().empty());
    EXPECT_TRUE(payloads("recorder:state").empty());
}

TEST_F(StartCommandTest, RefusalsBeforeTheFolderMakeNothing) {
    // The policy's programs join the excluded list even when the start is refused.
    policy(R"({"ExcludedApps": "Notepad.exe"})");
    hold_session("s1", RecordingState::Paused{capture::PauseReason::User{}, 3});
    expect_error("recorder_start", start_args(R"("T")"), "busy", "A recording is already in progress.");
    expect_error("recorder_start", start_args(R"("T")"), "busy");
    EXPECT_EQ(core().inner.state_machine.lock()->excluded_apps, std::vector<std::string>{"notepad.exe"});
    EXPECT_EQ(core().inner.session_id(), "s1");
    set_state(RecordingState::Idle{});

    {
        std::scoped_lock lock(services_.user.cell->mutex);
        services_.user.cell->record.app_data_folder.reset();
    }
    expect_nothing_made(start_args(R"("T")"), "notReady", "The recorder is not initialized.");
    // The session of the last recording is let go once the start is under way.
    EXPECT_EQ(core().inner.session_id(), std::nullopt);
    // Without the bar as well, the bar is what the start answers.
    restart_without("recorder-bar");
    expect_nothing_made(start_args(R"("T")"), "recorderBarUnavailable", "The recording indicator is unavailable.");
}

TEST_F(StartCommandTest, AFailedFolderOrFileAnswersStorageError) {
    {
        library::FaultyFileSystem failing;
        const library::ScopedDefaultFileSystem installed(failing);
        failing.fail_nth(library::FsOp::create_folder, 2);  // "media"
        expect_error("recorder_start", start_args(R"("T")"), "storageError");
    }
    ASSERT_EQ(sessions().size(), 1u);
    const fs::path first = recordings() / sessions()[0];
    EXPECT_TRUE(fs::exists(first / "events"));
    EXPECT_FALSE(fs::exists(first / "media"));
    fs::remove_all(first);
    {
        library::FaultyFileSystem failing;
        const library::ScopedDefaultFileSystem installed(failing);
        failing.fail_every(library::FsOp::flush);
        expect_error("recorder_start", start_args(R"("T")"), "storageError");
    }
    ASSERT_EQ(sessions().size(), 1u);
    const fs::path second = recordings() / sessions()[0];
    for (const char* sub : {"events", "media", "steps"}) EXPECT_TRUE(fs::exists(second / sub)) << sub;
    EXPECT_FALSE(fs::exists(second / "session.json"));
    EXPECT_TRUE(state().is<RecordingState::Idle>());
    EXPECT_EQ(core().inner.session_id(), std::nullopt);
}

TEST_F(StartCommandTest, UiAutomationThatIsNotReadyLeavesNoFolder) {
    uia_error_ = true;
    expect_nothing_made(start_args(R"("T")"), "uiaUnavailable");
    EXPECT_EQ(core().inner.session_id(), std::nullopt);
}

TEST_F(StartCommandTest, AFailedStartTaskAnswersWorkerStartFailed) {
    fail_adjust_ = true;
    expect_error("recorder_start", start_args(R"("T")"), "workerStartFailed", "the start task broke");
    EXPECT_TRUE(state().is<RecordingState::Idle>());
}

TEST_F(StartCommandTest, ALateFailureUndoesTheStartedRecording) {
    fail_thread_ = "zuvrak-capture-worker";
    expect_nothing_made(start_args(R"("T")"), "workerStartFailed");
    EXPECT_FALSE(app_->window("recorder-bar")->is_visible());
    {
        std::scoped_lock lock(core().mutex);
        EXPECT_FALSE(core().inner.input_source_handle.has_value());
        EXPECT_FALSE(core().inner.keyboard_registered);
        EXPECT_EQ(core().inner.session_id(), std::nullopt);
    }
    // The input thread has stopped: the next start gets one again.
    fail_thread_.clear();
    const json::Value status = started(start_args(R"("T")", R"({"keys":false,"output":false,"settleMs":0})"));
    EXPECT_EQ(*status.find("state")->as_str(), "recording");
    const std::string prefix = "[INFO][zuvrak_pavix_lib::recorder::recording] recorder start: ";
    std::vector<std::string> info;
    for (const std::string& line : log_lines())
        if (line.starts_with(prefix)) info.push_back(line.substr(prefix.size()));
    const std::vector<std::string> once = {"waiting for UI Automation", "UI Automation ready; showing indicator",
                                           "indicator visible; registering mouse input", "starting capture worker"};
    std::vector<std::string> expected = once;  // the failed start stopped after "starting capture worker"
    expected.insert(expected.end(), once.begin(), once.end());
    expected.push_back("capture worker running");
    EXPECT_EQ(info, expected);
}

TEST_F(StartCommandTest, ABarThatCannotBePlacedUndoesTheStart) {
    backend_->fail("set_outer_position", "the bar cannot move");
    backend_->fail("current_monitor", "no monitor");
    backend_->fail("primary_monitor", "no monitor");
    expect_nothing_made(start_args(R"("T")"), "recorderBarUnavailable");
    EXPECT_FALSE(core().inner.input_source_handle.has_value());
}

// The system refuses to show the bar, or to give it the focus once shown:
// the refusal's text under "recorderBarUnavailable", the start undone (Idle,
// no folder, nothing published, no input thread) and a shown bar hidden again.
TEST_F(StartCommandTest, ABarThatCannotBeShownOrFocusedUndoesTheStart) {
    struct Case {
        const char* request;
        std::vector<framework::WindowChange> bar_changes;  // shown, hidden and focused, made by the failed start
    };
    using enum framework::WindowChange;
    for (const Case& c : {Case{"show", {}}, Case{"set_focus", {shown, hidden}}}) {
        SCOPED_TRACE(c.request);
        const std::size_t changes_before = backend_->window_changes("recorder-bar").size();
        backend_->fail(c.request, "the window manager refused");
        expect_nothing_made(start_args(R"("T")"), "recorderBarUnavailable", "the window manager refused");
        backend_->fail(c.request, "");
        std::vector<framework::WindowChange> changes = backend_->window_changes("recorder-bar");
        changes.erase(changes.begin(), changes.begin() + static_cast<std::ptrdiff_t>(changes_before));
        std::erase_if(changes, [](framework::WindowChange change) {
            return change != shown && change != hidden && change != focused;
        });
        EXPECT_EQ(changes, c.bar_changes);
        EXPECT_FALSE(app_->window("recorder-bar")->is_visible());
        std::scoped_lock lock(core().mutex);
        EXPECT_FALSE(core().inner.input_source_handle.has_value());
        EXPECT_FALSE(core().inner.capture_worker.has_value());
    }
    // Nothing left behind refuses the next start.
    EXPECT_EQ(*started(start_args(R"("T")")).find("state")->as_str(), "recording");
    EXPECT_TRUE(app_->window("recorder-bar")->is_focused());
}

// The input layer's refusals: another input source already running
// ("inputUnavailable"), keyboard capture that cannot be switched on and a
// key thread the system will not create ("keyboardUnavailable"). Each is
// undone like every late failure: the input thread let go, no keyboard
// registration left behind, the bar hidden again.
TEST_F(StartCommandTest, InputAndKeyboardFailuresUndoTheStart) {
    constexpr std::string_view kWithKeys = R"({"keys":true,"output":false,"settleMs":0})";
    const auto keyboard_registered = [this] {
        return std::ranges::any_of(desktop_.raw_input_registrations(), [](const win32::RAWINPUTDEVICE& d) {
            return d.usUsagePage == 0x01 && d.usUsage == 0x06;
        });
    };
    const auto expect_undone = [&] {
        EXPECT_FALSE(app_->window("recorder-bar")->is_visible());
        EXPECT_FALSE(keyboard_registered());
        std::scoped_lock lock(core().mutex);
        EXPECT_FALSE(core().inner.input_source_handle.has_value());
        EXPECT_FALSE(core().inner.keyboard_registered);
    };
    {
        auto other = capture_win32::start_input_source(capture_win32::MouseSource::RawInput);
        ASSERT_TRUE(other.has_value()) << other.error().message();
        expect_nothing_made(start_args(R"("T")", kWithKeys), "inputUnavailable",
                            "an input source is already running in this process");
        expect_undone();
        capture_win32::release_input_source(*other);
    }
    // The registrations an input thread makes as it starts, then the keyboard's.
    std::size_t at_start = 0;
    {
        const std::size_t before = desktop_.calls("RegisterRawInputDevices");
        auto probe = capture_win32::start_input_source(capture_win32::MouseSource::RawInput);
        ASSERT_TRUE(probe.has_value());
        at_start = desktop_.calls("RegisterRawInputDevices") - before;
        capture_win32::release_input_source(*probe);
    }
    desktop_.fail("RegisterRawInputDevices", win32::ERROR_ACCESS_DENIED, at_start, 1);
    expect_nothing_made(
        start_args(R"("T")", kWithKeys), "keyboardUnavailable",
        capture_win32::Win32Error::windows(win32::HRESULT_FROM_WIN32(win32::ERROR_ACCESS_DENIED)).message());
    expect_undone();

    fail_thread_ = "zuvrak-keys";
    expect_nothing_made(start_args(R"("T")", kWithKeys), "keyboardUnavailable",
                        std::make_error_code(std::errc::resource_unavailable_try_again).message());
    expect_undone();
    fail_thread_.clear();

    // Without keystrokes there is no keyboard to fail: no registration at all.
    EXPECT_EQ(*started(start_args(R"("T")")).find("state")->as_str(), "recording");
    EXPECT_FALSE(keyboard_registered());
}

// A start right after a stop, as a user clicks Start once the recorder says
// Idle: the last recording's worker is still ending it (its ".stopped" is
// slow to write), and the start waits for that end, rather than meet its
// input source still open or have its bar hidden by it.
TEST_F(StartCommandTest, AStartRightAfterAStopWaitsForTheLastRecordingsEnd) {
    const std::string first(*started(start_args(R"("First")")).find("sessionId")->as_str());
    files_.delay_every(library::FsOp::create, std::chrono::milliseconds(1000));
    const Answer stopped = call("recorder_stop", "{}");
    ASSERT_EQ(stopped.kind, Answer::Kind::value) << stopped.body;
    for (int i = 0; i < 10'000 && !state().is<RecordingState::Idle>(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(state().is<RecordingState::Idle>());

    const json::Value second = started(start_args(R"("Second")"));
    EXPECT_EQ(*second.find("state")->as_str(), "recording");
    EXPECT_NE(*second.find("sessionId")->as_str(), first);
    EXPECT_TRUE(fs::exists(recordings() / first / ".stopped"));
    EXPECT_TRUE(app_->window("recorder-bar")->is_visible());
    files_.delay_every(library::FsOp::create, std::chrono::milliseconds(0));
}

TEST_F(StartCommandTest, AWorkerStillEndingIsNotWaitedFor) {
    std::atomic<bool> release{false};
    {
        auto ending = platform::spawn_named_thread("zuvrak-capture-worker", 0, [&release] {
            while (!release.load()) std::this_thread::yield();
        });
        ASSERT_TRUE(ending.has_value());
        std::scoped_lock lock(core().mutex);
        core().inner.capture_worker = std::move(*ending);
        core().inner.capture_worker_stop = std::make_shared<std::atomic<bool>>(true);
    }
    const std::size_t detached_before = platform::detached_threads_running();
    const json::Value status = started(start_args(R"("T")"));
    EXPECT_EQ(*status.find("state")->as_str(), "recording");
    EXPECT_EQ(platform::detached_threads_running(), detached_before + 1);  // let run on, not joined
    release.store(true);
    while (platform::detached_threads_running() > detached_before) std::this_thread::yield();
}

}  // namespace
}  // namespace pavix::app::testing
