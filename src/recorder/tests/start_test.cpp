// The recording half of the start: its refusals, the bar's place, and the
// wording read from the start options.

#include "recorder/start.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <map>
#include <system_error>
#include <thread>

#include "pavix/json/parse.h"
#include "pavix/json/write.h"
#include "pavix/library/media/picture.h"
#include "pavix/platform/sim/scenario.h"
#include "recorder/scenario_play.h"
#include "recorder/scenario_records.h"
#include "recorder/supervisor.h"
#include "session_fixture.h"
#include "tests/support/json_layout.h"

namespace pavix::app::testing {
namespace {

using capture::RecordingState;

// Polls (briefly, in real time) for what another thread does.
bool start_test_eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 10'000 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return condition();
}

// A pipeline run that captures nothing and ends with the stop flag.
void idle_pipeline(capture::PipelineInputs& inputs) {
    while (!inputs.stop->load()) std::this_thread::yield();
}

// What a whole recording left: the facts the main window got, in order, and
// the kind of each.
struct WholeRecording {
    std::uint32_t duration_ms = 0;  // from the start to the step "stop"
    fs::path folder;
    std::vector<std::string> facts;
    std::vector<std::string> kinds;
};

fs::path scenarios_folder() { return fs::path(__FILE__).parent_path() / "scenarios"; }

class RecordingStartTest : public SessionTest {
protected:
    // The recording bar calls the recorder's controls, as its page does.
    RecordingStartTest()
        : SessionTest([](framework::Context& context) {
              for (const auto& command : command_table())
                  if (command.name.starts_with("recorder_"))
                      context.permissions.grant(std::string(command.name), "", {"recorder-bar"});
          }) {}

    ~RecordingStartTest() override { EXPECT_TRUE(platform::wait_for_detached_threads(std::chrono::seconds(10))); }

    // As the start command does it: the last worker joined, then the
    // recording half under the core's mutex.
    std::expected<RecorderStatus, CommandError> start_with(RecordingStart start) {
        join_ended_capture_worker(*services_.recorder.core);
        return start_locked(std::move(start));
    }
    std::expected<RecorderStatus, CommandError> start_locked(RecordingStart start) {
        RecorderService& service = services_.recorder;
        std::scoped_lock lock(service.core->mutex);
        return start_recording_threads(service, service.core->inner, *app_, std::move(start));
    }
    // Moves the clock until the detached threads (the watchdog, the UI
    // Automation readers) have seen their stop flags.
    void release_detached_threads() {
        for (int i = 0; i < 10'000 && platform::detached_threads_running() > 0; ++i) {
            desktop_.advance(std::chrono::seconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Waits for the worker's end sequence, joins it and lets the detached
    // threads end.
    void wait_until_ended() {
        ASSERT_TRUE(start_test_eventually([&] { return !recorder_is_busy(services_.recorder); }));
        join_ended_capture_worker(*services_.recorder.core);
        release_detached_threads();
    }
    capture::CaptureStateMachine machine() { return *services_.recorder.core->inner.state_machine.lock(); }
    framework::Window& bar() { return *app_->window("recorder-bar"); }

    // A scenario file of the repository played on the simulated desktop
    // through the real threads of a recording, as the scenario runner plays
    // it: the recorder's controls go through the dispatcher as the page
    // sends them and the bar's heartbeat is answered as its page answers it,
    // once when the bar appears, then on each "recorder:heartbeat-request".
    // The file's windows are built unless `built` (a play again on the same
    // desktop). Checks what every whole recording must show and answers
    // what it recorded.
    WholeRecording play_whole_recording(std::string_view file, const std::string& id,
                                        win32::sim::Scenario* built = nullptr) {
        WholeRecording run;
        auto loaded = win32::sim::Scenario::load(scenarios_folder() / file);
        EXPECT_TRUE(loaded.has_value()) << loaded.error();
        if (!loaded) return run;
        win32::sim::Scenario* scenario = built ? built : &*loaded;
        if (!built) scenario->build(desktop_);
        const auto options = json::parse_json_value(scenario->start_options());
        EXPECT_TRUE(options.has_value());
        const auto flag = [&](std::string_view name, bool otherwise) {
            const json::Value* v = options->find(name);
            return v && v->as_bool() ? *v->as_bool() : otherwise;
        };
        const fs::path folder = make_session(id);
        run.folder = folder;
        const std::size_t events_before = backend_->delivered().size();
        const auto started = start_with({.session_id = id,
                                         .folder = folder,
                                         .title = "Whole",
                                         .keys = flag("keys", false),
                                         .output = flag("output", false),
                                         .app_switch_steps = flag("appSwitchSteps", true)});
        EXPECT_TRUE(started.has_value()) << started.error().message;
        if (!started) return run;
        const std::uint32_t first_tick = desktop_.tick();
        const std::size_t requests_before = heartbeat_requests();
        std::uint32_t stop_tick = first_tick;
        const ScenarioPlayOutcome played = play_scenario_into_recording(
            *scenario, desktop_, *app_, services_.recorder.core->inner.state_machine,
            {.note =
                 [&](std::string_view text) {
                     if (text == "playing: stop") stop_tick = desktop_.tick();
                     EXPECT_TRUE(text.starts_with("playing: ")) << text;
                 },
             .heartbeat_requests = [&] { return heartbeat_requests() - requests_before; }});
        EXPECT_TRUE(played.settled);
        EXPECT_FALSE(played.refused);
        const std::size_t requests_answered = heartbeat_requests() - requests_before;
        wait_until_ended();

        // The watchdog was kept quiet by the answers alone: it kept asking
        // (about once a second; a "wait" step moves the clock a whole second
        // at once, so at least once every second and a half), and it never
        // paused the recording nor warned.
        run.duration_ms = stop_tick - first_tick;
        EXPECT_GE(requests_answered, run.duration_ms / 1'500);
        EXPECT_EQ(played.heartbeats, requests_answered + 1);
        EXPECT_TRUE(desktop_.message_boxes().empty());
        const auto this_run = [&](std::string_view event) {
            std::vector<std::string> out;
            const auto delivered = backend_->delivered();
            for (std::size_t i = events_before; i < delivered.size(); ++i)
                if (delivered[i].window == "main" && delivered[i].event == event) out.push_back(delivered[i].payload);
            return out;
        };
        for (const std::string& state : this_run("recorder:state"))
            EXPECT_EQ(state.find("IndicatorLost"), std::string::npos) << state;

        run.facts = this_run("recorder:fact");
        std::vector<fs::path> entries;
        for (const auto& entry : fs::directory_iterator(folder / "events")) entries.push_back(entry.path());
        std::ranges::sort(entries);
        EXPECT_EQ(entries.size(), run.facts.size());
        EXPECT_GE(run.facts.size(), 3u);
        for (std::size_t i = 0; i < entries.size() && i < run.facts.size(); ++i) {
            SCOPED_TRACE(entries[i].filename().string());
            const std::string number = std::to_string(i + 1);
            EXPECT_EQ(entries[i].filename().string(), std::string(20 - number.size(), '0') + number + ".json");
            EXPECT_EQ(testing::without_layout(read_text_file(entries[i])), testing::without_layout(run.facts[i]));
        }
        // Every picture a fact names decodes at the size the fact gives it,
        // and stepCount counts the facts that are steps (a double click marks
        // its click, a state record tells a change of state).
        std::size_t pictures = 0;
        std::uint64_t steps = 0;
        for (const std::string& fact : run.facts) {
            const auto envelope = json::parse_json_value(fact);
            const json::Value* record = envelope ? envelope->find("record") : nullptr;
            const json::Value* kind = record ? record->find("kind") : nullptr;
            EXPECT_TRUE(kind && kind->as_str()) << fact;
            if (!kind || !kind->as_str()) continue;
            run.kinds.emplace_back(*kind->as_str());
            if (run.kinds.back() != "double" && run.kinds.back() != "state") ++steps;
            const json::Value* capture = record->find("capture");
            if (!capture || !capture->find("image") || !capture->find("image")->as_str()) continue;
            const fs::path picture = folder / "media" / std::string(*capture->find("image")->as_str());
            SCOPED_TRACE(picture.string());
            const std::string bytes = read_text_file(picture);
            const auto decoded = library::decode_image_limited(
                std::as_bytes(std::span(bytes)), library::PictureFormat::WebP, library::kMaxPicturePixels);
            EXPECT_TRUE(decoded.has_value());
            if (!decoded) continue;
            EXPECT_EQ(decoded->width, capture->find("width")->as_u64());
            EXPECT_EQ(decoded->height, capture->find("height")->as_u64());
            ++pictures;
        }
        EXPECT_GE(pictures, 3u);
        EXPECT_TRUE(fs::exists(folder / ".stopped"));
        EXPECT_FALSE(bar().is_visible());
        const auto finished = this_run("recorder:finished");
        EXPECT_EQ(finished.size(), 1u);
        if (finished.empty()) return run;
        const auto snapshot = json::parse_json_value(finished.back());
        EXPECT_TRUE(snapshot.has_value());
        EXPECT_EQ(snapshot->find("sessionId")->as_str(), id);
        EXPECT_NE(snapshot->find("snapshot"), nullptr);
        if (snapshot->find("snapshot")) {
            EXPECT_EQ(snapshot->find("snapshot")->find("stepCount")->as_u64(), steps);
        }
        const auto states = this_run("recorder:state");
        EXPECT_FALSE(states.empty());
        if (states.empty()) return run;
        EXPECT_NE(states.front().find(R"("state":"recording")"), std::string::npos) << states.front();
        EXPECT_NE(states.back().find(R"("state":"idle")"), std::string::npos) << states.back();
        return run;
    }
    // The watchdog's requests so far: the bar's page answers each.
    [[nodiscard]] std::size_t heartbeat_requests() const {
        return backend_->count_delivered("recorder-bar", "recorder:heartbeat-request");
    }
};

// The policy forbids keystrokes, locks the app-switch steps and the quality
// and excludes an app; the start options ask for the opposite.
TEST_F(RecordingStartTest, ARecordingStartsWithThePolicysFlagsStopsAndStartsAgain) {
    load_registry(R"({"HKLM\\SOFTWARE\\Policies\\Zuvrak\\Pavix": {
        "DisableKeystrokeRecording": 1, "Locked": "AppSwitchSteps;ScreenshotQuality", "ExcludedApps": " Secret.EXE "}})");
    reset_organisation_policy_for_testing();
    for (const char* id : {"s1", "s2"}) {
        SCOPED_TRACE(id);
        const fs::path folder = make_session(id);
        const auto started = start_with({.session_id = id,
                                         .folder = folder,
                                         .title = "T",
                                         .keys = true,
                                         .output = true,
                                         .app_switch_steps = false,
                                         .original_quality = true,
                                         .run_pipeline = idle_pipeline});
        ASSERT_TRUE(started.has_value()) << started.error().message;
        EXPECT_EQ(started->state, "recording");
        EXPECT_EQ(started->session_id, id);
        EXPECT_FALSE(started->keys_recorded);
        const auto flags = machine();
        EXPECT_TRUE(flags.record_app_switches);
        EXPECT_FALSE(flags.full_quality);
        EXPECT_EQ(flags.excluded_apps, std::vector<std::string>{"secret.exe"});
        EXPECT_TRUE(bar().is_visible());
        EXPECT_NE(services_.recorder.heartbeat->load(), 0u);

        const Answer stopped = call("recorder_stop");
        EXPECT_EQ(stopped.kind, Answer::Kind::value) << stopped.body;
        wait_until_ended();
        EXPECT_TRUE(fs::exists(folder / ".stopped"));
        EXPECT_FALSE(bar().is_visible());
        EXPECT_TRUE(machine().state.is<RecordingState::Idle>());
    }
    // "recording" first; each recording idle before its "recorder:finished".
    std::vector<std::string> order;
    for (const auto& e : events_to("main"))
        if (e.event == "recorder:finished")
            order.push_back("finished");
        else if (e.event == "recorder:state")
            order.push_back(std::string(*json::parse_json_value(e.payload)->find("state")->as_str()));
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), "recording");
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] == "finished") {
            EXPECT_EQ(order.at(i - 1), "idle");
        }
    }
    EXPECT_EQ(std::ranges::count(order, "finished"), 2);
}

// --- The scenario files ----------------------------------------------------------------------

// The repository's scenario files, each with the records its recording must
// journal ("expect"); with `typing`, those in which text is typed (a
// "typing" record is expected).
std::vector<std::string> scenario_files(bool typing = false) {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(scenarios_folder())) {
        if (entry.path().extension() != ".json") continue;
        if (typing) {
            const auto expected = read_scenario_expectation(read_text_file(entry.path()));
            if (!expected || std::ranges::none_of(expected->records, [](const json::Value& r) {
                    return r.find("kind")->as_str() == "typing";
                }))
                continue;
        }
        files.push_back(entry.path().filename().string());
    }
    std::ranges::sort(files);
    return files;
}

std::string scenario_name(const ::testing::TestParamInfo<std::string>& info) {
    return fs::path(info.param).stem().string();
}

// The same records again: a fact without what moves with the clock and the
// session (times, ticks, the session id, picture names) and the input
// layer's click numbers, which go on from one recording to the next.
std::string without_times(const std::string& fact) {
    auto value = json::parse_json_value(fact);
    if (!value) return fact;
    if (json::Value* record = value->find("record"); record && record->as_object()) {
        const json::Value* kind = record->find("kind");
        if (kind && kind->as_str() == "click") record->as_object()->erase("id");
        if (kind && kind->as_str() == "double") record->as_object()->erase("of");
    }
    const std::function<void(json::Value&)> strip = [&](json::Value& v) {
        if (json::Object* object = v.as_object()) {
            for (const char* member :
                 {"recordedAt", "sessionId", "tickMs", "ms", "screenshotMs", "queueDelayMs", "image", "focusTick"})
                object->erase(member);
            for (auto& [key, inner] : *object) strip(inner);
        } else if (json::Array* array = v.as_array()) {
            for (json::Value& inner : *array) strip(inner);
        }
    };
    strip(*value);
    return json::to_json_compact(*value);
}

class ScenarioRecordsTest : public RecordingStartTest, public ::testing::WithParamInterface<std::string> {
protected:
    // What the file expects against what its recording left.
    void expect_as_the_file_says(const WholeRecording& run) {
        const auto expected = read_scenario_expectation(read_text_file(scenarios_folder() / GetParam()));
        ASSERT_TRUE(expected.has_value()) << expected.error();
        for (const std::string& difference : compare_scenario_records(*expected, run.facts))
            ADD_FAILURE() << difference;
        for (const std::string& found : find_absent_texts(*expected, run.folder)) ADD_FAILURE() << found;
        for (const std::string& found : find_absent_texts(*expected, root_ / "log")) ADD_FAILURE() << found;
    }
};

// Each scenario through the real threads of a recording journals exactly the
// records its file lists: kinds, elements, lookups, windows and programs,
// typed text and step numbers.
TEST_P(ScenarioRecordsTest, JournalsTheRecordsTheFileExpects) {
    const WholeRecording run = play_whole_recording(GetParam(), "r1");
    expect_as_the_file_says(run);
    // The whole recording outlasts the silence the bar's watchdog allows.
    if (GetParam() == "whole_recording.json") {
        EXPECT_GT(run.duration_ms, 8'001u);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ScenarioRecordsTest, ::testing::ValuesIn(scenario_files()), scenario_name);

class TypedScenarioTest : public ScenarioRecordsTest {};

// Typing is judged from events of several threads (the input thread's keys,
// the focus handler's reports, the pipeline's clicks): played twenty times in
// a row, a scenario that types journals the same records every time.
TEST_P(TypedScenarioTest, JournalsTheSameRecordsTwentyTimesInARow) {
    auto scenario = win32::sim::Scenario::load(scenarios_folder() / GetParam());
    ASSERT_TRUE(scenario.has_value()) << scenario.error();
    scenario->build(desktop_);
    std::vector<std::string> first;
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE("play " + std::to_string(i + 1));
        const WholeRecording run = play_whole_recording(GetParam(), "t" + std::to_string(i), &*scenario);
        std::vector<std::string> records;
        for (const std::string& fact : run.facts) records.push_back(without_times(fact));
        if (i == 0) {
            expect_as_the_file_says(run);
            first = std::move(records);
            continue;
        }
        ASSERT_EQ(records.size(), first.size());
        for (std::size_t at = 0; at < records.size(); ++at) EXPECT_EQ(records[at], first[at]) << "entry " << at + 1;
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, TypedScenarioTest, ::testing::ValuesIn(scenario_files(true)), scenario_name);

TEST_F(RecordingStartTest, AFailureAfterTheStartTransitionEndsIdleWithTheStepsError) {
    const fs::path folder = make_session("s3");
    RecordingStart start{.session_id = "s3", .folder = folder, .title = "T", .run_pipeline = idle_pipeline};
    start.spawn = [](std::string name, std::size_t size,
                     std::function<void()> body) -> std::expected<platform::NamedThread, std::error_code> {
        if (name == "zuvrak-capture-worker")
            return std::unexpected(std::make_error_code(std::errc::resource_unavailable_try_again));
        return platform::spawn_named_thread(std::move(name), size, std::move(body));
    };
    const auto started = start_with(std::move(start));
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error().code, "workerStartFailed");
    EXPECT_TRUE(machine().state.is<RecordingState::Idle>());
    release_detached_threads();
    std::scoped_lock lock(services_.recorder.core->mutex);
    EXPECT_FALSE(services_.recorder.core->inner.input_source_handle.has_value());
    EXPECT_FALSE(services_.recorder.core->inner.capture_worker.has_value());
}

// The key thread already runs when the capture worker cannot start: the
// start fails at once, without waiting for the key thread under the
// recorder's lock, and the key thread ends on its stop flag by itself.
TEST_F(RecordingStartTest, AFailedStartDoesNotWaitForTheRunningKeyThread) {
    const fs::path folder = make_session("s4");
    std::promise<void> gate;
    RecordingStart start{
        .session_id = "s4", .folder = folder, .title = "T", .keys = true, .run_pipeline = idle_pipeline};
    start.spawn = [opened = gate.get_future().share()](
                      std::string name, std::size_t size,
                      std::function<void()> body) -> std::expected<platform::NamedThread, std::error_code> {
        if (name == "zuvrak-capture-worker")
            return std::unexpected(std::make_error_code(std::errc::resource_unavailable_try_again));
        if (name == "zuvrak-keys")
            body = [opened, body = std::move(body)] {
                opened.wait();
                body();
            };
        return platform::spawn_named_thread(std::move(name), size, std::move(body));
    };
    auto started = std::async(std::launch::async, [&] { return start_with(std::move(start)); });
    const bool returned = started.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    gate.set_value();  // the key thread goes on and sees its stop flag
    ASSERT_TRUE(returned) << "the start waited for the key thread";
    const auto failed = started.get();
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().code, "workerStartFailed");
    EXPECT_TRUE(machine().state.is<RecordingState::Idle>());
    release_detached_threads();
    EXPECT_EQ(platform::detached_threads_running(), 0u);
    std::scoped_lock lock(services_.recorder.core->mutex);
    EXPECT_FALSE(services_.recorder.core->inner.keyboard_registered);
}

// A bar the system will not show or focus fails the start before it takes
// the session over: the recorder keeps the session it held, the new folder
// goes, the heartbeat is not touched.
TEST_F(RecordingStartTest, ABarThatCannotBeShownOrFocusedKeepsThePreviousSession) {
    const fs::path previous = make_session("p1");
    hold_session("p1", RecordingState::Idle{}, previous);
    services_.recorder.heartbeat->store(77);
    for (const char* request : {"show", "set_focus"}) {
        SCOPED_TRACE(request);
        backend_->fail(request, "no bar today");
        const fs::path folder = make_session(request);
        const auto started =
            start_with({.session_id = request, .folder = folder, .title = "T", .run_pipeline = idle_pipeline});
        backend_->fail(request, "");
        ASSERT_FALSE(started.has_value());
        EXPECT_EQ(started.error().code, "recorderBarUnavailable");
        EXPECT_EQ(started.error().message, "no bar today");
        EXPECT_FALSE(fs::exists(folder));
        EXPECT_TRUE(fs::exists(previous / "session.json"));
        EXPECT_TRUE(machine().state.is<RecordingState::Idle>());
        EXPECT_FALSE(bar().is_visible());
        EXPECT_EQ(services_.recorder.heartbeat->load(), 77u);
        std::scoped_lock lock(services_.recorder.core->mutex);
        EXPECT_EQ(services_.recorder.core->inner.session_id(), "p1");
        EXPECT_FALSE(services_.recorder.core->inner.input_source_handle.has_value());
    }
    release_detached_threads();
}

TEST_F(RecordingStartTest, UiAutomationThatFailsLeavesNoFolderAndStaysIdle) {
    const fs::path folder = make_session("s9");
    hold_session("s9", RecordingState::Idle{}, folder);
    RecordingStart start{.session_id = "s9", .folder = folder, .title = "T"};
    start.start_uia =
        [](capture::UiaSetup) -> std::expected<std::unique_ptr<capture::UiaWorkers>, capture::UiaStartError> {
        return std::unexpected(capture::UiaStartError{capture::UiaStartError::Unavailable{"no COM"}});
    };
    const auto started = start_with(std::move(start));
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error().code, "uiaUnavailable");
    EXPECT_EQ(started.error().message, "UI Automation unavailable: no COM");
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(services_.recorder.core->inner.state_machine.lock()->state.is<RecordingState::Idle>());
    const auto lines = log_lines();
    EXPECT_EQ(std::ranges::count(lines,
                                 "[ERROR][zuvrak_pavix_lib::recorder::recording] recorder start: UI Automation "
                                 "unavailable: UI Automation unavailable: no COM"),
              1);
}

// The last recording's worker, still in its end sequence: the state is
// already Idle and the worker waits for the core's mutex.
TEST_F(RecordingStartTest, AnEndedWorkerIsJoinedOutsideTheMutexAndOneStillEndingRefusesTheStart) {
    RecorderCore& core = *services_.recorder.core;
    std::promise<void> go;
    auto worker = platform::spawn_named_thread("zuvrak-capture-worker", 0, [&core, started = go.get_future().share()] {
        started.wait();
        std::scoped_lock lock(core.mutex);
        core.inner.keyboard_registered = false;
    });
    ASSERT_TRUE(worker.has_value());
    {
        std::scoped_lock lock(core.mutex);
        core.inner.capture_worker.emplace(std::move(*worker));
        core.inner.capture_worker_stop = capture::make_stop_flag();
    }
    const fs::path folder = make_session("s8");
    const auto started = start_locked({.session_id = "s8", .folder = folder, .title = "T"});
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error().code, "busy");
    EXPECT_EQ(started.error().message, "A recording is already in progress.");
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(core.inner.state_machine.lock()->state.is<RecordingState::Idle>());

    go.set_value();
    join_ended_capture_worker(core);
    std::scoped_lock lock(core.mutex);
    EXPECT_FALSE(core.inner.capture_worker.has_value());
    EXPECT_EQ(core.inner.capture_worker_stop, nullptr);
}

TEST_F(RecordingStartTest, AWorkerStillRecordingIsNotJoined) {
    RecorderCore& core = *services_.recorder.core;
    set_state(RecordingState::Recording{});
    auto worker = platform::spawn_named_thread("zuvrak-capture-worker", 0, [] {});
    ASSERT_TRUE(worker.has_value());
    {
        std::scoped_lock lock(core.mutex);
        core.inner.capture_worker.emplace(std::move(*worker));
    }
    join_ended_capture_worker(core);
    std::scoped_lock lock(core.mutex);
    EXPECT_TRUE(core.inner.capture_worker.has_value());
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
    const auto read = [](std::string_view text) {
        return deserialize_recording_wording(*json::parse_json_value(text));
    };
    const RecordingWording plain{"en", "plain"};
    EXPECT_EQ(read("null").value(), std::nullopt);
    EXPECT_EQ(read(R"({"language":"en","tone":"plain","extra":1})").value(), plain);
    EXPECT_EQ(read(R"(["en","plain"])").value(), plain);
    for (const char* bad :
         {R"({"language":"en"})", R"(["en"])", R"("en")", "true", "3", R"({"language":"en","tone":2})"})
        EXPECT_FALSE(read(bad).has_value()) << bad;
}

}  // namespace
}  // namespace pavix::app::testing
