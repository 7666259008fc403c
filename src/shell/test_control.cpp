#include "shell/test_control.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "pavix/framework/bridge.h"
#include "pavix/framework/window.h"
#include "pavix/json/parse.h"
#include "pavix/library/fs/faulty_file_system.h"
#include "shell/main_window.h"

#ifndef _WIN32
#include "pavix/platform/sim/desktop.h"
#include "pavix/platform/sim/scenario.h"
#include "recorder/commands/recorder_start.h"
#include "recorder/recorder_service.h"
#include "recorder/scenario_play.h"
#endif

namespace pavix::app {
namespace {

bool test_control_on() {
    const char* on = std::getenv("PAVIX_TEST_CONTROL");
    return on && std::string_view(on) == "1";
}

// The scripted dialog answers: a path, or nothing for a cancelled dialog.
struct DialogAnswers {
    std::mutex mutex;
    std::deque<std::optional<std::string>> queue;
};

DialogAnswers& dialog_answers() {
    static DialogAnswers answers;
    return answers;
}

library::FaultyFileSystem& faulty_library_file_system() {
    static library::FaultyFileSystem fs;
    return fs;
}

// The kinds of file-system call that "fault" and "delay" lines name.
std::optional<library::FsOp> file_call_kind(std::string_view kind) {
    using library::FsOp;
    static constexpr std::pair<std::string_view, FsOp> kKinds[] = {
        {"metadata", FsOp::metadata},   {"read", FsOp::read},
        {"list", FsOp::list},           {"create", FsOp::create},
        {"write", FsOp::write},         {"flush", FsOp::flush},
        {"close", FsOp::close},         {"flush_folder", FsOp::flush_folder},
        {"rename", FsOp::rename},       {"create_folder", FsOp::create_folder},
        {"remove", FsOp::remove},       {"copy", FsOp::copy},
        {"canonical", FsOp::canonical}, {"any", FsOp::any},
    };
    for (const auto& [name, op] : kKinds)
        if (name == kind) return op;
    return std::nullopt;
}

// "fault <kind>" or "fault clear"; an unknown kind is ignored.
void arm_file_fault(std::string_view kind) {
    library::FaultyFileSystem& fs = faulty_library_file_system();
    if (kind == "clear") return fs.clear_faults();
    if (const auto op = file_call_kind(kind)) fs.fail_every(*op);
}

// "delay <kind> <ms>": every call of that kind waits 0 to 60,000 ms first
// (0 ends it). Another text is ignored.
void arm_file_delay(std::string_view text) {
    const auto space = text.find(' ');
    if (space == std::string_view::npos) return;
    const auto op = file_call_kind(text.substr(0, space));
    const std::string_view number = text.substr(space + 1);
    unsigned millis = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), millis);
    if (!op || error != std::errc{} || end != number.data() + number.size() || millis > 60'000) return;
    faulty_library_file_system().delay_every(*op, std::chrono::milliseconds(millis));
}

#ifndef _WIN32
// "ocr <JSON>": the simulated OCR engine's answer for every picture from now
// on, a list of lines, each a list of words {"text", "box": [x, y, w, h]} in
// pixels of the picture. A line that does not read leaves the answer as it was.
float pixels(double value) { return static_cast<float>(std::clamp(value, -1e6, 1e6)); }

void set_scripted_ocr(std::string_view text) {
    const auto parsed = json::parse_json_value(text);
    if (!parsed || !parsed->is_array()) return;
    win32::sim::OcrDesc desc;
    for (const json::Value& line : *parsed->as_array()) {
        if (!line.is_array()) return;
        win32::sim::OcrLineDesc& out = desc.lines.emplace_back();
        for (const json::Value& word : *line.as_array()) {
            const auto word_text = word["text"].as_str();
            const json::Value& box = word["box"];
            const auto x = box[0].as_f64(), y = box[1].as_f64(), w = box[2].as_f64(), h = box[3].as_f64();
            if (!word_text || !x || !y || !w || !h) return;
            out.words.push_back({.text = std::string(*word_text),
                                 .box = {.X = pixels(*x), .Y = pixels(*y), .Width = pixels(*w), .Height = pixels(*h)}});
        }
    }
    win32::sim::set_current_ocr(std::move(desc));
}

// "advance <ms>": moves the simulated desktop's clock, which stands still
// otherwise, by 1 to 60,000 ms. Another text is ignored.
void advance_simulated_clock(std::string_view text) {
    unsigned millis = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), millis);
    if (error != std::errc{} || end != text.data() + text.size() || millis == 0 || millis > 60'000) return;
    win32::sim::advance_current_clock(std::chrono::milliseconds(millis));
}
#endif

}  // namespace

#ifndef _WIN32
struct TestScenario::Parts {
    win32::sim::Scenario scenario;
    win32::sim::Desktop desktop;
    std::mutex mutex;
    std::thread player;  // the play of the last recording started
    std::atomic<bool> stop{false};
    std::optional<ScopedRecordingStartSeams> seams;

    Parts(win32::sim::Scenario file, const win32::sim::Desktop::Options& options)
        : scenario(std::move(file)), desktop(options) {
        scenario.build(desktop);
    }

    // Plays the input into the recording just started, on a thread of its
    // own, after the play before it.
    void play(framework::App& app) {
        capture::SharedStateMachine machine;
        if (auto* recorder = app.try_state<RecorderService>()) {
            std::scoped_lock lock(recorder->core->mutex);
            machine = recorder->core->inner.state_machine;
        }
        std::scoped_lock lock(mutex);
        if (stop) return;
        if (player.joinable()) player.join();
        player = std::thread([this, &app, machine] {
            const ScenarioPlayOutcome outcome = play_scenario_into_recording(
                scenario, desktop, app, machine,
                {.note = [](std::string_view text) { std::cerr << "test scenario: " + std::string(text) + "\n"; },
                 .stop = &stop});
            if (!outcome.settled) std::cerr << "test scenario: the simulated desktop did not settle\n";
            std::cout << (outcome.settled && !outcome.refused ? "scenario played\n" : "scenario failed\n")
                      << std::flush;
        });
    }
};

TestScenario::TestScenario(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {
    parts_->seams.emplace(
        RecordingStartSeams{.started = [parts = parts_.get()](framework::App& app) { parts->play(app); }});
}

TestScenario::~TestScenario() {
    end_play();
    parts_->seams.reset();
}

void TestScenario::end_play() {
    std::thread player;
    {
        std::scoped_lock lock(parts_->mutex);
        parts_->stop = true;
        player = std::move(parts_->player);
    }
    if (player.joinable()) player.join();
}

std::expected<std::unique_ptr<TestScenario>, std::string> install_test_scenario() {
    const char* file = test_control_on() ? std::getenv("PAVIX_TEST_SCENARIO") : nullptr;
    if (!file || !*file) return nullptr;
    auto scenario = win32::sim::Scenario::load(file);
    if (!scenario) return std::unexpected("the test scenario " + std::string(file) + ": " + scenario.error());
    const auto options = scenario->options(win32::sim::host_desktop_options());
    return std::make_unique<TestScenario>(std::make_unique<TestScenario::Parts>(std::move(*scenario), options));
}
#else
struct TestScenario::Parts {};
TestScenario::TestScenario(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
TestScenario::~TestScenario() = default;
void TestScenario::end_play() {}
std::expected<std::unique_ptr<TestScenario>, std::string> install_test_scenario() { return nullptr; }
#endif

std::optional<std::filesystem::path> test_chromium() {
    const char* program = test_control_on() ? std::getenv("PAVIX_CHROMIUM") : nullptr;
    if (!program || !*program) return std::nullopt;
    return std::filesystem::path(program);
}

library::FileSystem* test_library_file_system() { return test_control_on() ? &faulty_library_file_system() : nullptr; }

framework::DialogPlugin::Chooser test_dialog_chooser() {
    if (!test_control_on()) return nullptr;
    return [](framework::DialogKind, const json::Value&) -> std::optional<std::string> {
        DialogAnswers& answers = dialog_answers();
        std::scoped_lock lock(answers.mutex);
        if (answers.queue.empty()) return std::nullopt;
        std::optional<std::string> answer = std::move(answers.queue.front());
        answers.queue.pop_front();
        return answer;
    };
}

void start_test_control(framework::App& app) {
    if (!test_control_on()) return;
    std::thread([&app] {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line == "quit") break;
            if (line.starts_with("dialog ")) {
                std::string answer = line.substr(7);
                DialogAnswers& answers = dialog_answers();
                std::scoped_lock lock(answers.mutex);
                if (answer == "cancel")
                    answers.queue.emplace_back(std::nullopt);
                else
                    answers.queue.emplace_back(std::move(answer));
                continue;
            }
            // Window and tray requests run on the event loop, in the order given.
            if (line.starts_with("close ")) {
                app.run_on_main([&app, label = line.substr(6)] {
                    if (framework::Window* window = app.window(label)) window->request_close();
                });
                continue;
            }
            if (line.starts_with("cut ")) {
                app.run_on_main([&app, label = line.substr(4)] {
                    if (auto* bridge = dynamic_cast<framework::BridgeBackend*>(&app.backend()))
                        bridge->cut_event_streams(label);
                });
                continue;
            }
            if (line.starts_with("tray ")) {
                // Without a tray icon (none is built without a window icon) the
                // choice goes to the tray's own handler all the same.
                app.run_on_main([&app, id = line.substr(5)] {
                    if (app.tray())
                        app.trigger_tray_menu(id);
                    else
                        handle_tray_menu_event(app, id);
                });
                continue;
            }
            if (line.starts_with("fault ")) {
                arm_file_fault(std::string_view(line).substr(6));
                continue;
            }
            if (line.starts_with("delay ")) {
                arm_file_delay(std::string_view(line).substr(6));
                continue;
            }
            if (line.starts_with("shown ")) {
                app.run_on_main([&app, label = line.substr(6)] {
                    const framework::Window* window = app.window(label);
                    const bool shown = window && !window->is_closed() && window->is_visible();
                    // One write per line: the scenario's player writes lines too.
                    std::cout << "shown " + label + (shown ? " true\n" : " false\n") << std::flush;
                });
                continue;
            }
#ifndef _WIN32
            if (line.starts_with("ocr ")) {
                set_scripted_ocr(std::string_view(line).substr(4));
                continue;
            }
            if (line.starts_with("advance ")) {
                advance_simulated_clock(std::string_view(line).substr(8));
                continue;
            }
#endif
            if (!line.starts_with("emit ")) continue;
            const auto label_end = line.find(' ', 5);
            const auto event_end = label_end == std::string::npos ? label_end : line.find(' ', label_end + 1);
            if (event_end == std::string::npos) continue;
            const std::string label = line.substr(5, label_end - 5);
            const std::string event = line.substr(label_end + 1, event_end - label_end - 1);
            std::string payload = line.substr(event_end + 1);
            if (label == "*")
                app.emit(event, std::move(payload));
            else
                app.emit_to(label, event, std::move(payload));
        }
        app.exit(0);
    }).detach();
}

}  // namespace pavix::app
