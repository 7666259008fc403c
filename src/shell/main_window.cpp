#include "shell/main_window.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "pavix/framework/args.h"
#include "pavix/framework/plugins/log.h"
#include "pavix/json/record.h"
#include "pavix/library/fs/atomic_write.h"
#include "recorder/recorder_service.h"

namespace pavix::app {
namespace {

constexpr std::string_view kMainWindowLog = "zuvrak_pavix_lib::main_window";

struct Kept {
    bool maximised = false;
};

const json::Record<Kept>& kept_record() {
    static const json::Record<Kept> record(
        "Kept", {json::member("maximised", &Kept::maximised, {.presence = json::Presence::defaulted})});
    return record;
}

void keep_window_state(const MainWindowState& state, bool maximised) {
    if (!state.window_file) return;
    const std::filesystem::path& file = *state.window_file;
    auto& fs = library::default_file_system();
    auto written = fs.create_folder_all(file.parent_path());
    if (written) written = library::write_file_atomically(file, library::bytes_of(kept_window_json(maximised)));
    if (!written)
        framework::logger(kMainWindowLog)
            ->warn("couldn't keep the window's state in {}: {}", file.string(), written.error().text());
}

void on_resized(framework::Window& window) {
    auto* state = window.app().try_state<MainWindowState>();
    if (!state) return;
    if (window.is_minimized()) return;
    const bool maximised = window.is_maximized();
    if (state->maximised->exchange(maximised) == maximised) return;
    keep_window_state(*state, maximised);
}

}  // namespace

void QuitControl::join_all() const {
    std::vector<platform::NamedThread> started;
    threads->with([&](auto& list) { started.swap(list); });
    for (auto& thread : started) thread.join();
}

void show_main_window(framework::App& app) {
    framework::Window* main = app.window("main");
    if (!main) return;
    main->unminimize();
    main->show();
    main->set_focus();
}

void handle_tray_icon_event(framework::App& app, const framework::TrayIconEvent& event) {
    if (event.kind == framework::TrayIconEvent::Kind::click && event.button == framework::MouseButton::left &&
        event.state == framework::MouseButtonState::up)
        show_main_window(app);
}

void handle_tray_menu_event(framework::App& app, std::string_view id) {
    if (id == "open") return show_main_window(app);
    if (id != "quit") return;
    CloseGuard* guard = close_guard_state(app);
    // The page asks while its editor holds changes it could not save, also
    // during a recording: "Quit anyway" quits through main_window_quit, which
    // stops the recording first. A page whose event stream is away for a
    // moment has the question once it is back. A question that reaches no
    // page (the user closed it) cannot be answered: Pavix quits at once.
    if (guard && guard->asking->load()) {
        framework::Window* main = app.window("main");
        if (main && main->deliver("pavix://quit-asked") != framework::Delivery::missed) {
            show_main_window(app);  // so that the page's question can be seen
            return;
        }
        guard->asking->store(false);
    }
    spawn_quit_thread(app);
}

void handle_main_window_event(framework::WindowEvent& event) {
    if (event.window.label() != "main") return;
    switch (event.kind) {
        case framework::WindowEventKind::close_requested: {
            event.prevent_close = true;
            // The page decides while it asks to, also one whose event stream
            // is away for a moment (the question waits for it); a page that
            // is gone (the user closed its window) no longer asks, and the
            // window hides.
            CloseGuard* guard = close_guard_state(event.window.app());
            if (guard && guard->asking->load()) {
                if (event.window.deliver("pavix://close-asked") != framework::Delivery::missed) break;
                guard->asking->store(false);
            }
            (void)event.window.hide();
            break;
        }
        case framework::WindowEventKind::resized:
            on_resized(event.window);
            break;
        default:
            break;
    }
}

void on_second_instance(framework::App& app, const std::vector<std::string>& args) {
    if (std::ranges::find(args, "--minimized") != args.end()) return;
    show_main_window(app);
}

void spawn_quit_thread(framework::App& app) {
    app.begin_quit();
    const QuitControl* control = app.try_state<QuitControl>();
    if (!control) return app.exit(0);
    auto thread = platform::spawn_named_thread("zuvrak-quit", 0, [&app] { quit_after_recorder_stops(app); });
    if (!thread) return app.exit(0);
    control->threads->with([&](auto& list) { list.push_back(std::move(*thread)); });
}

void quit_after_recorder_stops(framework::App& app) {
    if (RecorderService* recorder = recorder_service_state(app)) {
        (void)stop_recording_if_active(*recorder, app);
        const QuitControl* control = app.try_state<QuitControl>();
        const platform::Clock& clock = control ? *control->clock : platform::system_clock();
        // The recorder's stop shares the quit window with the calls under way
        // and the windows' end.
        const auto deadline = clock.now() + app.quit_window().work;
        std::mutex mutex;
        std::condition_variable never_signalled;
        while (recorder_is_busy(*recorder)) {
            const auto now = clock.now();
            if (now >= deadline) break;
            std::unique_lock lock(mutex);
            clock.wait_until(lock, never_signalled, now + kQuitPollInterval, [] { return false; });
        }
    }
    app.exit(0);
}

CloseGuard* close_guard_state(framework::App& app) { return app.try_state<CloseGuard>(); }

std::string kept_window_json(bool maximised) { return maximised ? R"({"maximised":true})" : R"({"maximised":false})"; }

bool read_kept_maximised(std::string_view text) {
    auto kept = kept_record().read_text(text);
    return kept && kept->maximised;
}

void main_window_ask_before_close(framework::Invoke& call) {
    auto guard = framework::service<CloseGuard>(call, "guard");
    if (!guard) return call.responder.reject_text(guard.error());
    auto asking = framework::arg<bool>(call, "asking");
    if (!asking) return call.responder.reject_text(asking.error());
    (*guard)->asking->store(*asking, std::memory_order_seq_cst);
    call.responder.resolve(nullptr);
}

void main_window_quit(framework::Invoke& call) {
    spawn_quit_thread(*call.app);
    call.responder.resolve(nullptr);
}

}  // namespace pavix::app
