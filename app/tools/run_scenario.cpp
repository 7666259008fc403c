// pavix_run_scenario [--check] <scenario.json> <work folder>
//
// Plays a scenario file headless on the simulated desktop through the real
// threads of a recording: the application on the model backend, set up in
// <work folder> (made if missing), one recording started with the file's
// start options, the file's input and recorder steps played (the controls go
// through the dispatcher as the bar's page sends them, and the bar's
// heartbeat is answered as its page would), and the recording's end waited
// for. Every event the main window receives is printed to stdout as it
// arrives, one JSON line each: {"event":"recorder:fact","payload":{...}}.
// The session folder is <work folder>/appdata/.../recordings/run; its path is
// printed to stderr at the start, and each recorder step ("playing: stop")
// before it is played.
//
// With --check the run must also have journalled what the scenario's
// "expect" member lists (recorder/scenario_records.h), and none of its
// absent texts may be in any file of the work folder; each difference is
// told on stderr.
//
// Exit codes: 0 a good run (the recording ended with its folder stopped),
// 1 the run failed (the reason on stderr), 2 bad arguments.

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "browser_link/state.h"
#include "commands.h"
#include "library/library_service.h"
#include "pavix/framework/args.h"
#include "pavix/framework/plugins/log.h"
#include "pavix/framework/testing.h"
#include "pavix/json/parse.h"
#include "pavix/platform/sim/desktop.h"
#include "pavix/platform/sim/scenario.h"
#include "pavix/platform/thread.h"
#include "recorder/recorder_service.h"
#include "recorder/scenario_play.h"
#include "recorder/scenario_records.h"
#include "recorder/start.h"
#include "shell/hotkeys.h"
#include "shell/main_window.h"
#include "shell/setup.h"
#include "shell/support.h"
#include "system/app_folder.h"
#include "system/policy.h"
#include "updates/update_service.h"

namespace {

namespace fs = std::filesystem;
using namespace pavix;
using namespace std::chrono_literals;

// The model backend, with every event for "main" written out at once in one
// write (a line is whole on the pipe before the next step runs).
class PrintingBackend final : public framework::Backend {
public:
    std::expected<void, std::string> start(framework::App& app) override { return model_.start(app); }
    void attach(framework::Window& window) override { model_.attach(window); }
    void window_changed(framework::Window& window, framework::WindowChange change) override {
        model_.window_changed(window, change);
    }
    // Events are printed and forgotten: the model would keep every one, and
    // a long run's memory would be the events' rather than the application's.
    framework::Delivery deliver(const framework::Window& window, std::string_view event,
                                std::string_view payload_json) override {
        if (window.label() == "recorder-bar" && event == "recorder:heartbeat-request") ++heartbeat_requests_;
        if (window.label() != "main") return framework::Delivery::taken;
        if (event == "recorder:fact") ++facts_;
        // Event names are the system's own words, never in need of escapes.
        std::string line = "{\"event\":\"";
        line += event;
        line += "\",\"payload\":";
        line += payload_json.empty() ? std::string_view("null") : payload_json;
        line += "}\n";
        std::scoped_lock lock(mutex_);
        for (std::size_t done = 0; done < line.size();) {
            const ssize_t n = ::write(STDOUT_FILENO, line.data() + done, line.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        return framework::Delivery::taken;
    }
    void stop() override { model_.stop(); }
    std::expected<std::optional<framework::MonitorInfo>, std::string> current_monitor(
        const framework::Window& w) override {
        return model_.current_monitor(w);
    }
    std::expected<std::optional<framework::MonitorInfo>, std::string> primary_monitor(
        const framework::Window& w) override {
        return model_.primary_monitor(w);
    }
    std::expected<framework::PhysicalPosition, std::string> outer_position(const framework::Window& w) override {
        return model_.outer_position(w);
    }
    std::expected<framework::PhysicalSize, std::string> outer_size(const framework::Window& w) override {
        return model_.outer_size(w);
    }
    std::expected<void, std::string> set_outer_position(framework::Window& w, framework::PhysicalPosition p) override {
        return model_.set_outer_position(w, p);
    }
    std::expected<void, std::string> set_content_protected(framework::Window& w, bool excluded) override {
        return model_.set_content_protected(w, excluded);
    }
    std::expected<void, std::string> accept(const framework::Window& w, framework::WindowChange change) override {
        return model_.accept(w, change);
    }

    // The watchdog's requests so far; the bar's page answers each.
    [[nodiscard]] std::size_t heartbeat_requests() const { return heartbeat_requests_.load(); }
    // The facts journalled so far, each told to the main window once written.
    [[nodiscard]] std::size_t facts() const { return facts_.load(); }

private:
    framework::ModelBackend model_;
    std::mutex mutex_;
    std::atomic<std::size_t> heartbeat_requests_{0};
    std::atomic<std::size_t> facts_{0};
};

int fail(std::string_view why) {
    std::fprintf(stderr, "pavix_run_scenario: %.*s\n", static_cast<int>(why.size()), why.data());
    return 1;
}

// How long the end of a recording may go without a new fact journalled, and
// how long it may take in all: a stop journals what is still queued, which
// on a loaded machine takes a while for a long recording.
constexpr auto kEndQuietLimit = 60s;
constexpr auto kEndLimit = 20min;

// Waits for the recording to end after its stop, for as long as it still
// journals facts. Empty when it ended, else what it was waiting on.
std::string wait_for_the_end(app::RecorderService& recorder, const PrintingBackend& backend) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto last_fact = start;
    std::size_t facts = backend.facts();
    while (app::recorder_is_busy(recorder)) {
        const auto now = Clock::now();
        if (const std::size_t seen = backend.facts(); seen != facts) {
            facts = seen;
            last_fact = now;
        }
        if (now - last_fact >= kEndQuietLimit || now - start >= kEndLimit) {
            const app::RecorderStatus status = app::recorder_status_snapshot(*recorder.core);
            const auto seconds = [](Clock::duration d) {
                return std::chrono::duration_cast<std::chrono::seconds>(d).count();
            };
            return fmt::format(
                "the recording did not end: still {}{} after {} s, with {} facts journalled, the last {} s ago",
                status.state, status.reason ? " (" + *status.reason + ")" : std::string(), seconds(now - start), facts,
                seconds(now - last_fact));
        }
        std::this_thread::sleep_for(10ms);
    }
    return {};
}

// The recording's journal entries, in order.
std::vector<std::string> journal_entries(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder / "events")) files.push_back(entry.path());
    std::ranges::sort(files);
    std::vector<std::string> out;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
}

// What the scenario expects against what the run left; true when they agree.
bool check_expected(const fs::path& scenario_file, const fs::path& folder, const fs::path& root) {
    std::ifstream in(scenario_file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto expected = app::read_scenario_expectation(text);
    if (!expected) {
        (void)fail(expected.error());
        return false;
    }
    std::vector<std::string> differences = app::compare_scenario_records(*expected, journal_entries(folder));
    for (std::string& found : app::find_absent_texts(*expected, root))
        differences.push_back("an absent text is there: " + found);
    for (const std::string& difference : differences)
        std::fprintf(stderr, "pavix_run_scenario: %s\n", difference.c_str());
    return differences.empty();
}

int run(const fs::path& scenario_file, const fs::path& root, bool check) {
    auto scenario = win32::sim::Scenario::load(scenario_file);
    if (!scenario) return fail(scenario.error());
    const auto options = json::parse_json_value(scenario->start_options());
    if (!options) return fail("the scenario's start options are not JSON");
    const auto flag = [&](std::string_view name, bool otherwise) {
        const json::Value* v = options->find(name);
        return v && v->as_bool() ? *v->as_bool() : otherwise;
    };

    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) return fail("the work folder cannot be made: " + ec.message());
    win32::sim::Desktop desktop(scenario->options({.own_exe = "/opt/pavix/zuvrak-pavix"}));
    ::setenv("XDG_DATA_HOME", (root / "xdg-data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "xdg-config").c_str(), 1);
    desktop.set_environment("APPDATA", (root / "appdata").string());
    desktop.set_environment("USERNAME", "runner");
    desktop.set_environment("COMPUTERNAME", "SIM");
    desktop.set_known_folder(win32::FOLDERID_Profile, (root / "home").string());
    desktop.set_known_folder(win32::FOLDERID_Documents, (root / "home" / "Documents").string());
    app::reset_app_folders_for_testing(app::PortableProbe{.installer_kind = "msi"});
    app::reset_organisation_policy_for_testing();
    (void)framework::start_file_log({.folder = root / "log", .file_stem = "run"});
    scenario->build(desktop);

    app::User user;
    app::RecorderService recorder;
    app::CloseGuard guard;
    app::BrowserLink link;
    app::HotkeyService hotkeys;
    platform::ManualClock clock;
    recorder.user = user.cell;
    framework::Builder builder;
    builder.manage(user)
        .manage(recorder)
        .manage(hotkeys)
        .manage(app::UpdateService{})
        .manage(link)
        .manage(guard)
        .manage(app::QuitControl{.clock = &clock})
        .manage(app::SupportClock{.clock = &clock});
    builder.on_window_event(&app::handle_main_window_event);
    builder.invoke_handler([](framework::Invoke call) { return app::dispatch_command(std::move(call)); });
    auto printing = std::make_unique<PrintingBackend>();
    const PrintingBackend& backend = *printing;
    builder.backend(std::move(printing));
    framework::Context context;
    context.config.identifier = "com.zuvrak.pavix";
    context.config.windows = {
        {.label = "main", .url = "index.html", .width = 1040, .height = 680, .min_width = 800, .min_height = 560},
        {.label = "recorder-bar", .url = "index.html?recorder-bar", .width = 440, .height = 64, .visible = false},
        {.label = "shortcut-popup", .url = "index.html?shortcut-popup", .width = 440, .height = 250, .visible = false},
    };
    context.default_window_icon = framework::Icon{{0, 0, 0, 255}, 1, 1};
    for (const auto& command : app::command_table())
        context.permissions.grant(std::string(command.name), "", {"main", "recorder-bar"});
    auto built = builder.build(std::move(context));
    if (!built) return fail("the application could not be built");
    std::unique_ptr<framework::App> app = std::move(*built);
    if (auto done = app::setup_app(*app); !done) return fail("setup failed: " + done.error());

    const fs::path folder = *user.cell->record.app_data_folder / "recordings" / "run";
    for (const char* sub : {"events", "media", "steps"}) fs::create_directories(folder / sub);
    std::ofstream(folder / "session.json", std::ios::binary)
        << R"({"author": "runner", "sessionId": "run", "settings": {}, "startedAt": 1, "title": "Run"})";
    std::fprintf(stderr, "session folder: %s\n", folder.c_str());

    app::join_ended_capture_worker(*recorder.core);
    {
        std::scoped_lock lock(recorder.core->mutex);
        auto started = app::start_recording_threads(recorder, recorder.core->inner, *app,
                                                    {.session_id = "run",
                                                     .folder = folder,
                                                     .title = "Run",
                                                     .keys = flag("keys", false),
                                                     .output = flag("output", false),
                                                     .app_switch_steps = flag("appSwitchSteps", true)});
        if (!started) return fail("the recording did not start: " + started.error().message);
    }
    // The input, with the clock moved and the bar's heartbeat answered
    // after each step, and the recorder steps called as the bar's page.
    const app::ScenarioPlayOutcome played = app::play_scenario_into_recording(
        *scenario, desktop, *app, recorder.core->inner.state_machine,
        {.note =
             [](std::string_view text) { std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data()); },
         .heartbeat_requests = [&backend] { return backend.heartbeat_requests(); }});
    // The end sequence, then the threads that end with the recording.
    if (const std::string stuck = wait_for_the_end(recorder, backend); !stuck.empty()) return fail(stuck);
    app::join_ended_capture_worker(*recorder.core);
    for (int i = 0; i < 10'000 && platform::detached_threads_running() > 0; ++i) {
        desktop.advance(1s);
        std::this_thread::sleep_for(1ms);
    }
    {
        std::scoped_lock lock(recorder.core->mutex);
        recorder.core->inner.input_source_handle.reset();
        recorder.core->inner.capture_worker_stop.reset();
    }
    if (const auto* quitting = app->try_state<app::QuitControl>()) quitting->join_all();
    app.reset();
    framework::stop_file_log();
    if (!played.settled) return fail("the simulated desktop did not settle");
    if (played.refused) return fail("a recorder step was refused");
    if (!fs::exists(folder / ".stopped")) return fail("the session folder was not stopped");
    if (check && !check_expected(scenario_file, folder, root)) return 1;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool check = argc == 4 && std::string_view(argv[1]) == "--check";
    if (argc != 3 && !check) {
        std::fprintf(stderr, "usage: pavix_run_scenario [--check] <scenario.json> <work folder>\n");
        return 2;
    }
    return run(argv[argc - 2], argv[argc - 1], check);
}
