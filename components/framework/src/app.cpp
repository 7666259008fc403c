#include "pavix/framework/app.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <future>

#include "bridge/bridge_backend.h"
#include "builtin_operations.h"
#include "page_storage.h"

namespace pavix::framework {

std::string command_not_found_text(std::string_view command) { return fmt::format("Command {} not found", command); }

std::string command_not_allowed_text(std::string_view command) {
    return fmt::format("Command {} not allowed by ACL", command);
}

struct App::LoopWork {
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard;
};

App::App(Context context, std::vector<std::string> args)
    : context_(std::move(context)),
      paths_(resolve_paths(context_.config.identifier)),
      args_(std::move(args)),
      loop_(std::make_unique<boost::asio::io_context>()),
      page_storage_(std::make_unique<PageStorage>()),
      window_journals_(std::make_unique<WindowJournals>()) {}

App::~App() {
    if (backend_) backend_->stop();
    runtime_.shutdown();
}

std::expected<Window*, std::string> App::create_window(const WindowConfig& config) {
    Window* created = nullptr;
    {
        std::scoped_lock lock(windows_mutex_);
        for (const auto& w : windows_)
            if (w->label() == config.label)
                return std::unexpected(fmt::format("a window labelled {} exists", config.label));
        windows_.push_back(std::make_unique<Window>(*this, config));
        created = windows_.back().get();
    }
    backend_->attach(*created);
    backend_->window_changed(*created, WindowChange::created);
    if (config.visible) created->show();
    return created;
}

Window* App::window(std::string_view label) const {
    std::scoped_lock lock(windows_mutex_);
    for (const auto& w : windows_)
        if (w->label() == label) return w.get();
    return nullptr;
}

std::vector<Window*> App::windows() const {
    std::scoped_lock lock(windows_mutex_);
    std::vector<Window*> all;
    for (const auto& w : windows_) all.push_back(w.get());
    return all;
}

void App::emit(std::string_view event, std::string payload_json) {
    for (Window* w : windows()) w->emit(event, payload_json);
}

bool App::emit_to(std::string_view label, std::string_view event, std::string payload_json) {
    Window* w = window(label);
    return w && w->emit(event, std::move(payload_json));
}

void App::keep_page_storage(PageStorageFile file) { page_storage_->keep_in(std::move(file)); }

void App::keep_window_journals(PageStorageFile file) { window_journals_->keep_in(std::move(file)); }

void App::set_tray(TrayIcon tray) { tray_ = std::move(tray); }

void App::set_tray_tooltip(std::string tooltip) {
    if (tray_) tray_->tooltip = std::move(tooltip);
}

void App::trigger_tray_menu(std::string_view id) {
    if (tray_ && tray_->on_menu_event) tray_->on_menu_event(*this, id);
}

void App::trigger_tray_icon(const TrayIconEvent& event) {
    if (tray_ && tray_->on_icon_event) tray_->on_icon_event(*this, event);
}

void App::run_on_main(std::function<void()> task) {
    boost::asio::post(*loop_, [task = std::move(task)] {
        try {
            task();
        } catch (const std::exception& e) {
            spdlog::error("a task on the event loop failed: {}", e.what());
        }
    });
}

void App::run_on_main_and_wait(const std::function<void()>& task) {
    const auto run_guarded = [&task] {
        try {
            task();
        } catch (const std::exception& e) {
            spdlog::error("a task on the event loop failed: {}", e.what());
        }
    };
    if (on_main_thread() || !loop_running_.load()) return run_guarded();
    // Whoever claims the task first runs it: the loop, or this thread when
    // the loop ends before it got there.
    struct Handover {
        std::atomic<bool> claimed{false};
        std::promise<void> done;
    };
    auto handover = std::make_shared<Handover>();
    auto finished = handover->done.get_future();
    boost::asio::post(*loop_, [handover, &task, run_guarded] {
        if (handover->claimed.exchange(true)) return;
        run_guarded();
        handover->done.set_value();
    });
    while (finished.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (!loop_running_.load() && !handover->claimed.exchange(true)) return run_guarded();
    }
}

bool App::on_main_thread() const { return std::this_thread::get_id() == main_thread_.load(); }

std::vector<Plugin*> App::plugin_list() const {
    std::scoped_lock lock(plugins_mutex_);
    std::vector<Plugin*> list;
    for (const auto& plugin : plugins_) list.push_back(plugin.get());
    return list;
}

std::expected<void, std::string> App::add_plugin(std::unique_ptr<Plugin> plugin) {
    auto initialised = plugin->initialize(*this);
    if (!initialised) return initialised;
    std::scoped_lock lock(plugins_mutex_);
    plugins_.push_back(std::move(plugin));
    return {};
}

void App::spawn_call(Invoke call, std::function<void(Invoke&)> body) {
    auto shared = std::make_shared<Invoke>(std::move(call));
    runtime_.spawn_call([shared, body = std::move(body)] { body(*shared); },
                        [shared] {
                            shared->responder.answer({Answer::Kind::unavailable, std::string(kQuittingText)});
                        });
}

void App::begin_quit() {
    // Never the mark of "not quitting", whatever the clock's epoch.
    const auto now = std::max<std::chrono::steady_clock::rep>(
        kNotQuitting + 1, std::chrono::steady_clock::now().time_since_epoch().count());
    auto expected = kNotQuitting;
    if (!quit_started_.compare_exchange_strong(expected, now)) return;
    boost::asio::post(*loop_, [this] { backend_->quit_begins(); });
}

std::optional<std::chrono::steady_clock::time_point> App::quit_started() const {
    const auto started = quit_started_.load();
    if (started == kNotQuitting) return std::nullopt;
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(started));
}

std::optional<std::chrono::steady_clock::time_point> App::quit_cut_at() const {
    const auto started = quit_started();
    if (!started) return std::nullopt;
    return *started + quit_window_.work;
}

std::optional<std::chrono::steady_clock::time_point> App::quit_ends_by() const {
    const auto cut = quit_cut_at();
    if (!cut) return std::nullopt;
    return *cut + quit_window_.answers;
}

void App::exit(int code) {
    begin_quit();
    {
        std::scoped_lock lock(exit_mutex_);
        if (exit_code_) return;
        exit_code_ = code;
    }
    runtime_.close_calls();
    // The answers of calls under way go out first: the call that quits
    // the application is answered too.
    boost::asio::post(*loop_, [this] {
        backend_->finish_answers([this] {
            work_.reset();
            loop_->stop();
        });
    });
}

void App::cut_short() {
    if (cut_short_done_.exchange(true)) return;
    if (cut_short_) cut_short_();
}

namespace {

// Hands on what waits in an output stream's buffer, unless another thread
// holds the stream (inside a write that may wait on its reader for good).
// Every stream is locked by fflush(nullptr), standard input's too, which a
// thread reading lines holds for as long as it waits for the next.
void flush_unless_held(std::FILE* stream) {
#ifdef _WIN32
    std::fflush(stream);
#else
    if (::ftrylockfile(stream) != 0) return;
    ::fflush_unlocked(stream);
    ::funlockfile(stream);
#endif
}

}  // namespace

void App::end_process(int code) {
    if (end_process_) return end_process_(code);
    // The log's lines are on disk already (each is flushed as it is
    // written); what the application printed is handed on if it can be
    // without waiting.
    flush_unless_held(stdout);
    flush_unless_held(stderr);
    std::_Exit(code);
}

int App::run() {
    main_thread_.store(std::this_thread::get_id());
    work_ = std::make_unique<LoopWork>(LoopWork{boost::asio::make_work_guard(*loop_)});
    // Interrupt, terminate and hang-up (a logout, a shutdown, the terminal
    // closed) quit as the user's Quit does, so the windows are closed in
    // order and keep what their pages stored, and the log is complete.
    boost::asio::signal_set stop_signals(*loop_, SIGINT, SIGTERM, SIGHUP);
    stop_signals.async_wait([this](const boost::system::error_code& ec, int) {
        if (ec) return;
        if (stop_signal_)
            stop_signal_(*this);
        else
            exit(0);
    });
    if (setup_) {
        boost::asio::post(*loop_, [this] {
            auto done = setup_(*this);
            if (!done) {
                spdlog::error("setup failed: {}", done.error());
                exit(1);
            }
        });
    }
    loop_running_.store(true);
    loop_->run();
    loop_running_.store(false);
    boost::system::error_code ignored;
    stop_signals.cancel(ignored);
    for (Plugin* plugin : plugin_list()) plugin->on_exit(*this);
    backend_->stop();
    std::scoped_lock lock(exit_mutex_);
    return exit_code_.value_or(0);
}

bool App::served_first(std::string_view command) const {
    return std::ranges::find(served_first_, command) != served_first_.end();
}

void App::raise_window_event(WindowEvent& event) {
    for (auto& handler : window_event_handlers_) handler(event);
}

void App::handle_invoke(Invoke call) {
    call.app = this;
    const std::string command = call.command;
    const Responder responder = call.responder;
    if (!context_.permissions.allows(command, call.window)) {
        responder.reject_text(command_not_allowed_text(command));
        return;
    }
    if (command.starts_with("plugin:")) {
        // "plugin:<service>|<operation>": the framework's own services first,
        // then the plugins by name.
        const auto bar = command.find('|');
        const std::string_view service =
            bar == std::string::npos ? std::string_view() : std::string_view(command).substr(7, bar - 7);
        const std::string_view operation =
            bar == std::string::npos ? std::string_view() : std::string_view(command).substr(bar + 1);
        bool handled = handle_builtin_operation(*this, service, operation, call);
        for (Plugin* plugin : plugin_list()) {
            if (handled) break;
            if (plugin->name() == service) handled = plugin->handle(operation, call);
        }
        if (!handled) responder.reject_text(command_not_found_text(command));
        return;
    }
    if (!invoke_handler_ || !invoke_handler_(std::move(call))) responder.reject_text(command_not_found_text(command));
}

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
    plugins_.push_back(std::move(plugin));
    return *this;
}

Builder& Builder::on_window_event(WindowEventHandler handler) {
    window_event_handlers_.push_back(std::move(handler));
    return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
    invoke_handler_ = std::move(handler);
    return *this;
}

Builder& Builder::setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
}

Builder& Builder::start_check(SetupHook check) {
    start_check_ = std::move(check);
    return *this;
}

Builder& Builder::on_end_process(EndProcess end) {
    end_process_ = std::move(end);
    return *this;
}

Builder& Builder::on_cut_short(std::function<void()> cut) {
    cut_short_ = std::move(cut);
    return *this;
}

Builder& Builder::on_stop_signal(std::function<void(App&)> quit) {
    stop_signal_ = std::move(quit);
    return *this;
}

Builder& Builder::quit_window(QuitWindow window) {
    quit_window_ = window;
    return *this;
}

Builder& Builder::serve_first(std::string command) {
    served_first_.push_back(std::move(command));
    return *this;
}

Builder& Builder::backend(std::unique_ptr<Backend> backend) {
    backend_ = std::move(backend);
    return *this;
}

std::expected<std::unique_ptr<App>, std::string> Builder::build(Context context) {
#ifdef SIGPIPE
    // A window's browser may end at any moment: a write into its pipe then
    // fails with EPIPE, which its writer takes for that window's end, rather
    // than ending the whole process. The programs the application starts
    // get the default action back.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    std::unique_ptr<App> app(new App(std::move(context), std::move(args_)));
    // Before anything looks in the data folder (the log, the single-instance
    // lock, the page files): one that is not the user's own is not used.
    if (auto own = check_own_folders(own_folders(app->paths_)); !own) return std::unexpected(own.error());
    app->main_thread_.store(std::this_thread::get_id());
    for (auto& add : managed_) add(app->state_);
    app->invoke_handler_ = std::move(invoke_handler_);
    app->window_event_handlers_ = std::move(window_event_handlers_);
    app->setup_ = std::move(setup_);
    app->end_process_ = std::move(end_process_);
    app->cut_short_ = std::move(cut_short_);
    app->stop_signal_ = std::move(stop_signal_);
    app->quit_window_ = quit_window_;
    app->served_first_ = std::move(served_first_);
    app->backend_ = backend_ ? std::move(backend_) : make_bridge_backend();
    app->plugins_ = std::move(plugins_);
    for (auto& plugin : app->plugins_) {
        auto initialised = plugin->initialize(*app);
        if (!initialised) return std::unexpected(initialised.error());
    }
    if (start_check_)
        if (auto checked = start_check_(*app); !checked) return std::unexpected(checked.error());
    auto started = app->backend_->start(*app);
    if (!started) return std::unexpected(started.error());
    return app;
}

}  // namespace pavix::framework
