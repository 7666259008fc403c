#include "lib.h"

#include <fmt/format.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <limits>

#include "browser_link/state.h"
#include "commands.h"
#include "library/edit_lock_session.h"
#include "library/library_service.h"
#include "pavix/framework/app.h"
#include "pavix/framework/bridge.h"
#include "pavix/framework/desktop_notice.h"
#include "pavix/framework/plugins/autostart.h"
#include "pavix/framework/plugins/dialog.h"
#include "pavix/framework/plugins/log.h"
#include "pavix/framework/plugins/single_instance.h"
#include "pavix/library/fs/write_gate.h"
#include "pavix/platform/log.h"
#include "pavix/platform/thread.h"
#include "recorder/actions.h"
#include "recorder/recorder_service.h"
#include "shell/hotkeys.h"
#include "shell/main_window.h"
#include "shell/setup.h"
#include "shell/test_control.h"
#include "system/app_folder.h"
#include "system/user.h"
#include "updates/update_service.h"

namespace pavix::app {
namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;
constexpr int kReplacedWaitMs = 10'000;

// Runs the factory on a thread with an 8 MiB stack and joins it; nothing
// when the thread cannot be made.
std::optional<std::expected<framework::Context, std::string>> generate_on_big_stack(const ContextFactory& factory) {
    std::optional<std::expected<framework::Context, std::string>> result;
    auto thread = platform::spawn_named_thread("zuvrak-context", kContextStack, [&] {
        try {
            result = factory();
        } catch (const std::exception& e) {
            result = std::unexpected(std::string(e.what()));
        }
    });
    if (!thread) return std::nullopt;
    thread->join();
    if (!result) result = std::unexpected(std::string("the configuration thread ended without a result"));
    return result;
}

// Says why the application could not start: on standard error, and where
// the user of a desktop sees it, as a start from a launcher shows no terminal.
void report_start_failure(std::string_view why) {
    std::fputs(fmt::format("Pavix could not start: {}\n", why).c_str(), stderr);
    framework::show_desktop_notice("Pavix could not start", why);
}

// The platform layer's lines go to the application's log file.
void forward_platform_log(platform::LogLevel level, std::string_view target, std::string_view message) noexcept {
    try {
        const auto spd = level == platform::LogLevel::error  ? spdlog::level::err
                         : level == platform::LogLevel::warn ? spdlog::level::warn
                                                             : spdlog::level::info;
        framework::logger(target)->log(spd, "{}", message);
    } catch (...) {
        // A log line is never worth a crash.
    }
}

}  // namespace

bool is_browser_host_mode(std::span<const std::string> args) {
    constexpr std::string_view origin = "chrome-extension://";
    return !args.empty() && std::string_view(args.front()).starts_with(origin);
}

std::optional<std::uint32_t> replaced_process_id(std::string_view argument) {
    constexpr std::string_view prefix = "--replaced=";
    if (!argument.starts_with(prefix)) return std::nullopt;
    std::string_view digits = argument.substr(prefix.size());
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

void portable_cleanup(std::span<const std::string> args, const PortableCleanupOs& os) {
    for (const auto& argument : args) {
        if (auto pid = replaced_process_id(argument)) {
            if (os.wait_for_process) os.wait_for_process(*pid, kReplacedWaitMs);
            break;
        }
    }
    if (os.program.empty() || !os.remove_file) return;
    auto old = os.program;
    old.replace_extension("exe.old");
    os.remove_file(old);
}

PortableCleanupOs system_cleanup_os() {
    PortableCleanupOs os;
    os.wait_for_process = [](std::uint32_t pid, int timeout_ms) {
        const long fd = ::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0);
        if (fd < 0) return;
        pollfd ready{static_cast<int>(fd), POLLIN, 0};
        ::poll(&ready, 1, timeout_ms);
        ::close(static_cast<int>(fd));
    };
    os.remove_file = [](const std::filesystem::path& file) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    };
    std::error_code ec;
    os.program = std::filesystem::read_symlink("/proc/self/exe", ec);
    return os;
}

int run(std::span<const std::string> args, const ContextFactory& generate_context) {
    // An end-to-end test's desktop, before anything asks the desktop; it
    // outlives the application.
    auto scenario = install_test_scenario();
    if (!scenario) {
        report_start_failure(scenario.error());
        return kExitBuildFailed;
    }

    // Only a portable copy replaces its own program file when it updates.
    if (!current_package_full_name() && !installer_kind()) portable_cleanup(args, system_cleanup_os());

    User user;
    RecorderService recorder;
    recorder.user = user.cell;
    LibraryService library = make_library_service(recorder);
    if (library::FileSystem* faulty = test_library_file_system()) library.fs = faulty;

    framework::Builder builder(std::vector<std::string>(args.begin(), args.end()));
    builder.plugin(
        std::make_unique<framework::SingleInstancePlugin>([](framework::App& app, std::vector<std::string> second_args,
                                                             std::string) { on_second_instance(app, second_args); }));
    builder.manage(user)
        .manage(recorder)
        .manage(HotkeyService{.recorder_action = run_recorder_hotkey_action})
        .manage(library)
        .manage(EditLockSession{})  // makes this run's lock session
        .manage(UpdateService{})
        .manage(BrowserLink{})
        .manage(CloseGuard{});
    builder.manage(QuitControl{});
    // A portable copy logs into its own "Logs" folder, an installed one into
    // the framework's log folder.
    framework::LogSettings log{.file_stem = "zuvrak-pavix"};
    if (auto portable = portable_data_folder()) log.folder = *portable / "Logs";
    builder.plugin(std::make_unique<framework::LogPlugin>(std::move(log)));
    builder.plugin(std::make_unique<framework::DialogPlugin>(test_dialog_chooser()));
    builder.on_window_event(&handle_main_window_event);
    builder.on_window_event(&handle_recorder_window_event);
    builder.plugin(std::make_unique<framework::AutostartPlugin>("Pavix", std::vector<std::string>{"--minimized"}));
    builder.invoke_handler([](framework::Invoke call) { return dispatch_command(std::move(call)); });
    builder.setup(setup_app);
    builder.on_cut_short(&library::close_file_writes);
    // A logout, a shutdown or a closed terminal quits as the tray's Quit does.
    builder.on_stop_signal(&spawn_quit_thread);
    // The page's Quit is answered ahead of the calls it ends.
    builder.serve_first("main_window_quit");
    builder.start_check(check_app_data_folder);
    if (auto chromium = test_chromium()) {
        framework::BridgeOptions bridge;
        bridge.chromium = std::move(*chromium);
        builder.backend(std::make_unique<framework::BridgeBackend>(std::move(bridge)));
    }

    auto context = generate_on_big_stack(generate_context);
    if (!context) {
        std::fputs("unable to create thread with 8MiB stack\n", stderr);
        return kExitContextFailed;
    }
    if (!*context) {
        std::fputs(
            fmt::format("the generated application configuration failed during its creation: {}\n", context->error())
                .c_str(),
            stderr);
        return kExitContextFailed;
    }
    auto app = builder.build(std::move(**context));
    if (!app) {
        report_start_failure(app.error());
        return kExitBuildFailed;
    }
    platform::set_log_sink(&forward_platform_log);
    const int code = (*app)->run();
    // A quit thread ends the loop as its last act; let it finish before the
    // application goes, as a scenario's play must.
    if (const auto* quitting = (*app)->try_state<QuitControl>()) quitting->join_all();
    if (*scenario) (*scenario)->end_play();
    // Tasks finishing as the event loop ends have what is left of the quit
    // window. Work still running then is not waited for: it was cut short
    // (nothing it would change goes through any more, and a write cut short
    // leaves its file as it was), and its answer could no longer go out. The
    // process ends now, its unfinished temporary files removed.
    const auto ends_by = (*app)->quit_ends_by().value_or(std::chrono::steady_clock::now());
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(ends_by - std::chrono::steady_clock::now());
    const bool idle = (*app)->runtime().wait_until_idle(std::max(left, std::chrono::milliseconds(0)));
    if (!idle) {
        (*app)->cut_short();
        framework::logger("zuvrak_pavix_lib")
            ->warn("the application ends with {} tasks still running", (*app)->runtime().running());
    }
    // The edit locks this run still holds go back, after the last change
    // made under them; they have a moment of their own when the calls took
    // the whole window.
    const bool released =
        give_back_edit_locks(**app, std::max(ends_by, std::chrono::steady_clock::now() + kLocksGoBackWithin));
    if (!idle || !released) {
        library::remove_unfinished_temporaries();
        (*app)->end_process(code);
    }
    platform::set_log_sink(nullptr);
    return code;
}

}  // namespace pavix::app
