#pragma once
// The application object and its builder: plugins, managed services, windows
// by label, events, commands with their permission check, the event loop and
// the asynchronous runtime.

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "pavix/framework/backend.h"
#include "pavix/framework/config.h"
#include "pavix/framework/invoke.h"
#include "pavix/framework/page_storage.h"
#include "pavix/framework/paths.h"
#include "pavix/framework/plugin.h"
#include "pavix/framework/runtime.h"
#include "pavix/framework/state.h"
#include "pavix/framework/tray.h"
#include "pavix/framework/window.h"

// The event loop is Boost.Asio's; its headers stay in the framework's own
// sources (they cost every file that includes this one seconds to compile).
namespace boost::asio {
class io_context;
}  // namespace boost::asio

namespace pavix::framework {

using SetupHook = std::function<std::expected<void, std::string>(App&)>;
// Ends the process at once with an exit code; it does not return.
using EndProcess = std::function<void(int)>;

// The framework's texts for failures it answers itself.
[[nodiscard]] std::string command_not_found_text(std::string_view command);
[[nodiscard]] std::string command_not_allowed_text(std::string_view command);
// The answer of a call that comes, or has yet to start, once the application
// is ending.
inline constexpr std::string_view kQuittingText = "The application is quitting.";

// The quit window. From the quit's first moment (App::begin_quit) on,
// everything that may still run shares it: the recorder's stop, the calls
// under way and the windows' browsers closing have `work`; then what is
// still under way is cut short (App::cut_short), and its answers and the
// browsers' end have `answers` more. The process ends then at the latest,
// whatever is still running: about 5 s after the quit.
struct QuitWindow {
    std::chrono::milliseconds work{4000};
    std::chrono::milliseconds answers{1000};
};

class App {
public:
    App(const App&) = delete;
    App& operator=(const App&) = delete;
    ~App();

    [[nodiscard]] const Context& context() const { return context_; }
    [[nodiscard]] const AppConfig& config() const { return context_.config; }
    [[nodiscard]] const Paths& paths() const { return paths_; }
    [[nodiscard]] std::span<const std::string> args() const { return args_; }
    [[nodiscard]] StateStore& state() { return state_; }
    template <class T>
    [[nodiscard]] T* try_state() const {
        return state_.try_get<T>();
    }
    [[nodiscard]] AsyncRuntime& runtime() { return runtime_; }
    [[nodiscard]] boost::asio::io_context& loop() { return *loop_; }
    [[nodiscard]] Backend& backend() { return *backend_; }

    template <class P>
    [[nodiscard]] P* plugin() const {
        std::scoped_lock lock(plugins_mutex_);
        for (const auto& p : plugins_)
            if (auto* found = dynamic_cast<P*>(p.get())) return found;
        return nullptr;
    }
    // Adds a plugin to the built application (setup does so), initialising
    // it first; a failure leaves it out and answers its text.
    std::expected<void, std::string> add_plugin(std::unique_ptr<Plugin> plugin);

    // Windows. Labels are unique; creating a label twice fails.
    std::expected<Window*, std::string> create_window(const WindowConfig& config);
    [[nodiscard]] Window* window(std::string_view label) const;
    [[nodiscard]] std::vector<Window*> windows() const;

    // Events: to every window, or to the window with that label (true when
    // its page was there to take it, Window::emit). Payloads are JSON text.
    // Safe from any thread.
    void emit(std::string_view event, std::string payload_json = "null");
    bool emit_to(std::string_view label, std::string_view event, std::string payload_json = "null");

    // The local storage the windows' pages share where each keeps its own
    // (Backend::separate_page_storage), through the page operations
    // ops::kStorageJoin and ops::kStorageSet.
    struct PageStorage;
    [[nodiscard]] PageStorage& page_storage() { return *page_storage_; }
    // Where that storage is kept between runs; set before the windows'
    // pages open. Without it the storage lasts as long as the application.
    void keep_page_storage(PageStorageFile file);
    // What each window's page keeps of its own for the next page of the
    // window, kept by the application too (ops::kStorageKeep,
    // ops::kStorageKept), and where it lies between runs.
    struct WindowJournals;
    [[nodiscard]] WindowJournals& window_journals() { return *window_journals_; }
    void keep_window_journals(PageStorageFile file);

    // The tray icon; set once by the application.
    void set_tray(TrayIcon tray);
    [[nodiscard]] TrayIcon* tray() { return tray_ ? &*tray_ : nullptr; }
    void set_tray_tooltip(std::string tooltip);
    // Runs a tray menu item's handler as if the user chose it.
    void trigger_tray_menu(std::string_view id);
    // Runs the tray icon's handler as if the pointer did this on the icon.
    void trigger_tray_icon(const TrayIconEvent& event);

    // Runs `task` on the event-loop thread. Safe from any thread.
    void run_on_main(std::function<void()> task);
    // Runs `task` on the event-loop thread and returns once it has run: at
    // once on that thread, and on any thread while no loop runs (before
    // run() and after it ended). `task` must not throw.
    void run_on_main_and_wait(const std::function<void()>& task);
    // The thread that runs the event loop; until the loop starts, the thread
    // that built the application (setup and tests act there).
    [[nodiscard]] bool on_main_thread() const;

    // Runs a page call's body on a worker of the runtime. A call still
    // waiting for a worker when the application begins to end (exit()) never
    // runs: it is answered kQuittingText, as the calls that come then are.
    void spawn_call(Invoke call, std::function<void(Invoke&)> body);

    // The quit's first moment (the first call wins; exit() begins it when
    // nothing did): the quit window opens, the windows' browsers are asked
    // to close (Backend::quit_begins) and no window opens any more. Calls
    // are still served until exit(). Returns at once; safe from any thread.
    void begin_quit();
    // Whether the quit has begun; one-way.
    [[nodiscard]] bool quitting() const { return quit_started_.load() != kNotQuitting; }
    // When it began, on the steady clock.
    [[nodiscard]] std::optional<std::chrono::steady_clock::time_point> quit_started() const;
    [[nodiscard]] const QuitWindow& quit_window() const { return quit_window_; }
    // When the quit window's work ends and when the window ends (the process
    // ends then at the latest), once the quit has begun.
    [[nodiscard]] std::optional<std::chrono::steady_clock::time_point> quit_cut_at() const;
    [[nodiscard]] std::optional<std::chrono::steady_clock::time_point> quit_ends_by() const;

    // Ends the event loop with this exit code (the first request wins): no
    // call that has not started runs any more, and the answers of those under
    // way go out first (Backend::finish_answers), within the quit window.
    // Returns at once; safe from any thread.
    void exit(int code);
    [[nodiscard]] bool exiting() const { return exit_code_.has_value(); }
    // The application's end no longer waits for the calls under way (their
    // grace has passed): the work they do from now on is refused, so that
    // each answers soon or never applies (Builder::on_cut_short). Once only.
    void cut_short();
    // Ends the process at once with this exit code, as the system's process
    // exit does: the event loop runs no further task, so a window not shown
    // yet never shows, and nothing is closed in order. A test that put its own
    // ending in place (Builder::on_end_process) gets the call back instead.
    void end_process(int code);

    // Runs the event loop on the calling thread (it becomes the main thread):
    // the setup hook first, then every posted task, until exit(); answers the
    // exit code. Setup failing ends the loop with code 1.
    int run();

    // Whether the command is one the application serves first
    // (Builder::serve_first).
    [[nodiscard]] bool served_first(std::string_view command) const;

    // Entry of every page call, on the event-loop thread: framework
    // operations go to their plugin, application commands through the
    // permission check to the command handler.
    void handle_invoke(Invoke call);

    // Window events, raised by Window and the backend.
    void raise_window_event(WindowEvent& event);

private:
    friend class Builder;
    App(Context context, std::vector<std::string> args);
    // The plugins now, for calls that must not hold the list's lock.
    [[nodiscard]] std::vector<Plugin*> plugin_list() const;

    Context context_;
    Paths paths_;
    std::vector<std::string> args_;
    StateStore state_;
    AsyncRuntime runtime_;
    std::unique_ptr<boost::asio::io_context> loop_;
    // Keeps the loop running while it has nothing to do, until exit().
    struct LoopWork;
    std::unique_ptr<LoopWork> work_;
    std::atomic<std::thread::id> main_thread_;
    std::atomic<bool> loop_running_{false};
    std::optional<int> exit_code_;
    std::mutex exit_mutex_;
    static constexpr std::chrono::steady_clock::rep kNotQuitting = 0;
    std::atomic<std::chrono::steady_clock::rep> quit_started_{kNotQuitting};
    QuitWindow quit_window_;
    std::function<void(App&)> stop_signal_;
    mutable std::mutex plugins_mutex_;
    std::vector<std::unique_ptr<Plugin>> plugins_;
    std::unique_ptr<Backend> backend_;
    std::unique_ptr<PageStorage> page_storage_;
    std::unique_ptr<WindowJournals> window_journals_;
    std::vector<std::unique_ptr<Window>> windows_;
    mutable std::mutex windows_mutex_;
    std::optional<TrayIcon> tray_;
    InvokeHandler invoke_handler_;
    std::vector<WindowEventHandler> window_event_handlers_;
    SetupHook setup_;
    EndProcess end_process_;
    std::function<void()> cut_short_;
    std::atomic<bool> cut_short_done_{false};
    std::vector<std::string> served_first_;
};

class Builder {
public:
    Builder() = default;
    explicit Builder(std::vector<std::string> args) : args_(std::move(args)) {}

    Builder& plugin(std::unique_ptr<Plugin> plugin);
    template <class T>
    Builder& manage(T value) {
        managed_.push_back(
            [v = std::make_shared<T>(std::move(value))](StateStore& store) mutable { store.manage<T>(std::move(*v)); });
        return *this;
    }
    Builder& on_window_event(WindowEventHandler handler);
    Builder& invoke_handler(InvokeHandler handler);
    Builder& setup(SetupHook hook);
    // A check of the application's own that may stop the start, such as one
    // of further folders it writes into: run once the plugins are
    // initialised, before the backend starts.
    Builder& start_check(SetupHook check);
    // What end_process() does instead of ending the process (tests).
    Builder& on_end_process(EndProcess end);
    // What App::cut_short() does: refuses, from then on, whatever the work
    // still under way would change.
    Builder& on_cut_short(std::function<void()> cut);
    // What a stop signal (SIGINT, SIGTERM, SIGHUP: a logout, a shutdown, a
    // terminal closed) does: the application's own quit. Without one the
    // application exits with code 0 (App::exit).
    Builder& on_stop_signal(std::function<void(App&)> quit);
    // The quit window's length (tests make it longer or shorter).
    Builder& quit_window(QuitWindow window);
    // A command the page calls to end the application, which must not wait
    // behind the calls it ends: served at once, also while every connection
    // slot holds a call. It must answer at once (a synchronous body).
    Builder& serve_first(std::string command);
    // The backend; without one, build() picks the loopback bridge.
    Builder& backend(std::unique_ptr<Backend> backend);

    // Builds the application: checks that the folders it writes into are the
    // user's own (check_own_folders), registers the managed services,
    // initialises the plugins in order, runs the start check and starts the
    // backend. Fails with the text of the first failure.
    std::expected<std::unique_ptr<App>, std::string> build(Context context);

private:
    std::vector<std::string> args_;
    std::vector<std::unique_ptr<Plugin>> plugins_;
    std::vector<std::function<void(StateStore&)>> managed_;
    std::vector<WindowEventHandler> window_event_handlers_;
    InvokeHandler invoke_handler_;
    SetupHook setup_;
    SetupHook start_check_;
    EndProcess end_process_;
    std::function<void()> cut_short_;
    std::function<void(App&)> stop_signal_;
    QuitWindow quit_window_;
    std::vector<std::string> served_first_;
    std::unique_ptr<Backend> backend_;
};

}  // namespace pavix::framework
