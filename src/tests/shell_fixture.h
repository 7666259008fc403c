#pragma once
// A headless Pavix for the shell's tests: a simulated desktop (environment,
// known folders, registry, program starts, mail), a temporary home with the
// XDG folders under it, the log read back from its file, and an application
// on the model backend with every managed service, the window-event handler,
// the dispatcher and the three windows of the configuration.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "pavix/capture-win32/input.h"
#include "pavix/framework/plugins/autostart.h"
#include "pavix/framework/plugins/log.h"
#include "pavix/platform/sim/desktop.h"
#include "pavix/platform/sim/scenario.h"
#include "shell/setup.h"
#include "shell/support.h"
#include "system/app_folder.h"
#include "system/policy.h"

namespace pavix::app::testing {

namespace fs = std::filesystem;
namespace sim = win32::sim;

inline std::string read_text_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_text_file(const fs::path& file, std::string_view text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

inline std::vector<framework::WindowConfig> pavix_windows() {
    return {
        {.label = "main", .url = "index.html", .width = 1040, .height = 680, .min_width = 800, .min_height = 560},
        {.label = "recorder-bar", .url = "index.html?recorder-bar", .width = 440, .height = 64, .visible = false},
        {.label = "shortcut-popup", .url = "index.html?shortcut-popup", .width = 440, .height = 250, .visible = false},
    };
}

class ShellTest : public ::testing::Test {
protected:
    ShellTest() : desktop_(sim::Desktop::Options{.own_exe = "/opt/pavix/zuvrak-pavix"}) {
        // A parameterised test's name holds a "/": one folder all the same.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::ranges::replace(name, '/', '-');
        root_ = fs::temp_directory_path() / ("pavix-shell-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(root_);
        fs::create_directories(root_);
        ::setenv("XDG_DATA_HOME", (root_ / "xdg-data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root_ / "xdg-config").c_str(), 1);
        desktop_.set_environment("APPDATA", (root_ / "appdata").string());
        desktop_.set_environment("USERNAME", "ann");
        desktop_.set_environment("COMPUTERNAME", "DESK-7");
        desktop_.set_known_folder(win32::FOLDERID_Profile, (root_ / "home").string());
        desktop_.set_known_folder(win32::FOLDERID_Documents, (root_ / "home" / "Documents").string());
        // An installed copy unless a test makes it portable.
        reset_app_folders_for_testing(PortableProbe{.installer_kind = "msi"});
        reset_organisation_policy_for_testing();
        (void)framework::start_file_log({.folder = root_ / "log", .file_stem = "test"});
    }

    ~ShellTest() override {
        {
            // A recording a test set up lets go of its input thread here.
            std::scoped_lock lock(services_.recorder.core->mutex);
            services_.recorder.core->inner.input_source_handle.reset();
            services_.recorder.core->inner.capture_worker_stop.reset();
        }
        if (app_) {
            if (const auto* quitting = app_->try_state<QuitControl>()) quitting->join_all();
            app_.reset();
        }
        framework::stop_file_log();
        reset_app_folders_for_testing();
        reset_organisation_policy_for_testing();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // Builds the application; `run_setup` runs setup as the event loop would.
    framework::App& start(std::vector<std::string> args = {}, bool run_setup = true) {
        framework::Builder builder(std::move(args));
        ended_with_.reset();
        services_.recorder.user = services_.user.cell;
        builder.manage(services_.user)
            .manage(services_.recorder)
            .manage(hotkeys_)
            .manage(UpdateService{})
            .manage(link_)
            .manage(services_.guard)
            .manage(QuitControl{.clock = &clock_})
            .manage(SupportClock{.clock = &clock_});
        builder.plugin(std::make_unique<framework::AutostartPlugin>("Pavix", std::vector<std::string>{"--minimized"}));
        builder.on_window_event(&handle_main_window_event);
        builder.on_window_event(&handle_recorder_window_event);
        builder.invoke_handler([](framework::Invoke call) { return dispatch_command(std::move(call)); });
        builder.on_end_process([this](int code) { ended_with_ = code; });
        auto backend = std::make_unique<framework::ModelBackend>();
        backend_ = backend.get();
        builder.backend(std::move(backend));
        framework::Context context;
        context.config.identifier = "com.zuvrak.pavix";
        context.config.windows = pavix_windows();
        context.default_window_icon = framework::Icon{{0, 0, 0, 255}, 1, 1};
        context.permissions = all_to_main();
        if (adjust_context_) adjust_context_(context);
        app_ = std::move(*builder.build(std::move(context)));
        if (run_setup) {
            auto done = setup_app(*app_);
            EXPECT_TRUE(done.has_value()) << done.error();
        }
        return *app_;
    }

    // Builds the application again with no window `label`, as one whose
    // window is gone for good (the user's close only hides the windows).
    void restart_without(std::string label) {
        app_.reset();
        adjust_context_ = [label](framework::Context& context) {
            std::erase_if(context.config.windows, [&](const auto& w) { return w.label == label; });
        };
        start({}, false);
    }

    framework::Answer call(std::string command, std::string_view args = "{}", std::string window = "main") {
        return framework::call_as_page(*app_, std::move(command), std::move(window), json_args(args));
    }

    // The log's lines without their date and time: "[INFO][target] message".
    [[nodiscard]] std::vector<std::string> log_lines() const {
        std::vector<std::string> lines;
        std::istringstream in(read_text_file(root_ / "log" / "test.log"));
        std::string line;
        while (std::getline(in, line)) lines.push_back(line.size() > 22 ? line.substr(22) : line);
        return lines;
    }

    [[nodiscard]] std::vector<framework::DeliveredEvent> events_to(std::string_view window) const {
        std::vector<framework::DeliveredEvent> found;
        for (auto& e : backend_->delivered())
            if (e.window == window) found.push_back(e);
        return found;
    }

    void load_registry(std::string_view fixture) {
        auto loaded = sim::load_registry_fixture(desktop_, fixture);
        ASSERT_TRUE(loaded.has_value()) << loaded.error();
    }

    void set_recording_state(capture::RecordingState state, std::optional<std::string> session = "s1") {
        std::scoped_lock lock(services_.recorder.core->mutex);
        services_.recorder.core->inner.session =
            session ? std::optional(new_recording_session(std::move(*session), {})) : std::nullopt;
        services_.recorder.core->inner.state_machine.lock()->state = std::move(state);
    }

    // A recording in `state` as a start leaves it for the controls: the
    // session, a running input source and, when asked, the capture worker's
    // stop flag (without one a stop finishes at once and answers notReady).
    void hold_running_recording(capture::RecordingState state, bool with_worker = true) {
        set_recording_state(std::move(state));
        // A running recording shows its bar.
        if (framework::Window* bar = app_ ? app_->window("recorder-bar") : nullptr) (void)bar->show();
        auto started = capture_win32::start_input_source(capture_win32::MouseSource::RawInput);
        ASSERT_TRUE(started.has_value()) << started.error().message();
        std::scoped_lock lock(services_.recorder.core->mutex);
        RecorderInner& inner = services_.recorder.core->inner;
        inner.input_source_handle.emplace(std::move(*started));
        inner.input_source_handle->shared()->capturing = true;
        if (with_worker) inner.capture_worker_stop = std::make_shared<std::atomic<bool>>(false);
    }

    sim::Desktop desktop_;
    fs::path root_;
    // Changes a test makes to the application context before it is built.
    std::function<void(framework::Context&)> adjust_context_;
    platform::ManualClock clock_;
    Services services_;
    BrowserLink link_;
    HotkeyService hotkeys_;  // shares its cell with the managed copy
    framework::ModelBackend* backend_ = nullptr;
    std::unique_ptr<framework::App> app_;
    // The exit code of an immediate process exit the application asked for.
    std::optional<int> ended_with_;
};

}  // namespace pavix::app::testing
