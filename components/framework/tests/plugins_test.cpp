#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>
#include <thread>

#include "pavix/framework/app.h"
#include "pavix/framework/plugins/autostart.h"
#include "pavix/framework/plugins/global_shortcut.h"
#include "pavix/framework/plugins/log.h"
#include "pavix/framework/plugins/single_instance.h"
#include "pavix/framework/testing.h"
#include "pavix/json/parse.h"
#include "pavix/platform/sim/desktop.h"
#include "pavix/platform/win32.h"

namespace pavix::framework {
namespace {

std::filesystem::path fresh_folder(std::string_view name) {
    auto folder = std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(LogPlugin, WritesUtcLinesWithLevelAndTarget) {
    const auto folder = fresh_folder("pavix-log");
    ASSERT_TRUE(start_file_log({.folder = folder, .file_stem = "zuvrak-pavix"}));
    auto log = logger("zuvrak_pavix_lib::tests");
    log->info("hello {}", 1);
    log->warn("careful");
    log->error("broken");
    log->critical("very broken");
    log->debug("not written");
    stop_file_log();
    const std::string text = read_file(folder / "zuvrak-pavix.log");
    const std::regex line(
        R"(\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[(INFO|WARN|ERROR)\]\[zuvrak_pavix_lib::tests\] .*)");
    std::istringstream lines(text);
    std::vector<std::string> levels;
    for (std::string l; std::getline(lines, l);) {
        SCOPED_TRACE(l);
        std::smatch match;
        ASSERT_TRUE(std::regex_match(l, match, line));
        levels.push_back(match[1]);
    }
    EXPECT_EQ(levels, (std::vector<std::string>{"INFO", "WARN", "ERROR", "ERROR"}));
    EXPECT_NE(text.find("] hello 1\n"), std::string::npos);
    std::filesystem::remove_all(folder);
}

TEST(Accelerators, ParseModifiersAndOneKey) {
    const std::pair<std::string_view, std::string_view> good[] = {
        {"ctrl+alt+shift+n", "ctrl+alt+shift+n"},
        {"Control+Shift+F5", "ctrl+shift+f5"},
        {"alt+ctrl+1", "ctrl+alt+1"},
        {"super+space", "super+space"},
        {"CTRL+ALT+SHIFT+K", "ctrl+alt+shift+k"},
        {"ctrl+f05", "ctrl+f5"},
        {"ctrl+f0024", "ctrl+f24"},
        {"alt+f", "alt+f"},
    };
    for (const auto& [text, normal] : good) {
        SCOPED_TRACE(text);
        auto shortcut = parse_accelerator(text);
        ASSERT_TRUE(shortcut) << shortcut.error();
        EXPECT_EQ(shortcut->to_string(), normal);
    }
    for (std::string_view bad : {"", "ctrl+", "ctrl+alt", "ctrl+ctrl+n", "ctrl+n+m", "ctrl+f25", "ctrl+f0", "ctrl+f000",
                                 "ctrl+f99999999999", "hyper+n", "ctrl+f5x"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parse_accelerator(bad));
    }
}

TEST(Accelerators, TheIdComesFromTheCombination) {
    const auto id = [](std::string_view text) { return parse_accelerator(text)->id(); };
    EXPECT_EQ(id("ctrl+alt+n"), id("Alt+Control+N"));
    EXPECT_EQ(id("ctrl+f05"), id("ctrl+f5"));
    EXPECT_NE(id("ctrl+alt+n"), id("ctrl+alt+m"));
    EXPECT_NE(id("ctrl+alt+n"), id("ctrl+shift+n"));
    EXPECT_NE(id("ctrl+1"), id("ctrl+f1"));
    // The key's Windows virtual-key code, as the system registers it.
    EXPECT_EQ(parse_accelerator("ctrl+f24")->virtual_key, 0x87);
    EXPECT_EQ(parse_accelerator("ctrl+q")->virtual_key, 'Q');
}

class PluginAppTest : public ::testing::Test {
protected:
    std::unique_ptr<App> build(std::unique_ptr<Plugin> plugin, std::vector<std::string> args = {}) {
        Builder builder(std::move(args));
        builder.plugin(std::move(plugin)).backend(std::make_unique<ModelBackend>());
        Context context;
        context.config.identifier = "com.zuvrak.test";
        auto app = builder.build(std::move(context));
        return app ? std::move(*app) : nullptr;
    }
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    std::filesystem::path root_ = fresh_folder("pavix-plugins");
};

// Runs this thread's window messages, as the event loop's message pump does.
void pump_thread_messages() {
    win32::MSG msg;
    while (win32::PeekMessageW(&msg, win32::HWND{}, 0, 0, win32::PM_REMOVE)) (void)win32::DispatchMessageW(&msg);
}

TEST_F(PluginAppTest, ShortcutsAreSystemWideHotkeysOfTheEventLoopThread) {
    win32::sim::Desktop desktop;
    const win32::DWORD other_program = desktop.add_process({});
    desktop.give_hotkey(other_program, win32::MOD_CONTROL | win32::MOD_ALT, 'M');
    std::vector<std::pair<std::uint32_t, ShortcutState>> seen;
    auto plugin = std::make_unique<GlobalShortcutPlugin>(
        [&](App&, std::uint32_t id, ShortcutState state) { seen.emplace_back(id, state); });
    auto* shortcuts = plugin.get();
    auto app = build(std::move(plugin));
    ASSERT_TRUE(app);

    const Shortcut n = *parse_accelerator("ctrl+alt+n");
    ASSERT_TRUE(shortcuts->register_shortcut(n));
    EXPECT_EQ(shortcuts->register_shortcut(*parse_accelerator("Alt+Control+N")).error(),
              "ctrl+alt+n is registered already.");
    EXPECT_EQ(shortcuts->register_shortcut(*parse_accelerator("ctrl+alt+m")).error(),
              "Hot key is already registered. (os error 1409)");
    EXPECT_FALSE(shortcuts->is_registered(*parse_accelerator("ctrl+alt+m")));
    const auto held = desktop.hotkeys();
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[1].modifiers, win32::MOD_CONTROL | win32::MOD_ALT);
    EXPECT_EQ(held[1].virtual_key, static_cast<win32::UINT>('N'));
    EXPECT_TRUE(held[1].no_repeat) << "holding the combination gives one press";

    // Pressed, held (a key repeat), released and pressed again: two presses.
    desktop.press_hotkey(win32::MOD_CONTROL | win32::MOD_ALT, 'N');
    desktop.press_hotkey(win32::MOD_CONTROL | win32::MOD_ALT, 'N');
    desktop.release_hotkey(win32::MOD_CONTROL | win32::MOD_ALT, 'N');
    desktop.press_hotkey(win32::MOD_CONTROL | win32::MOD_ALT, 'N');
    desktop.release_hotkey(win32::MOD_CONTROL | win32::MOD_ALT, 'N');
    desktop.press_hotkey(win32::MOD_CONTROL | win32::MOD_ALT, 'M');  // the other program's
    pump_thread_messages();
    EXPECT_EQ(seen, (std::vector<std::pair<std::uint32_t, ShortcutState>>{{n.id(), ShortcutState::pressed},
                                                                          {n.id(), ShortcutState::pressed}}));

    ASSERT_TRUE(shortcuts->unregister_shortcut(n));
    EXPECT_FALSE(shortcuts->is_registered(n));
    EXPECT_EQ(desktop.hotkeys().size(), 1u);
    EXPECT_EQ(shortcuts->unregister_shortcut(n).error(), "ctrl+alt+n is not registered.");
    shortcuts->deliver(n.id(), ShortcutState::pressed);  // no longer registered: dropped
    EXPECT_EQ(seen.size(), 2u);
}

// Records on which thread the system side was asked.
class ThreadRecordingSystem final : public GlobalShortcutPlugin::System {
public:
    explicit ThreadRecordingSystem(std::vector<std::thread::id>& threads) : threads_(threads) {}
    std::expected<void, std::string> add(const Shortcut&) override {
        threads_.push_back(std::this_thread::get_id());
        return {};
    }
    std::expected<void, std::string> remove(const Shortcut&) override {
        threads_.push_back(std::this_thread::get_id());
        return {};
    }

private:
    std::vector<std::thread::id>& threads_;
};

TEST_F(PluginAppTest, ACallerOnAnotherThreadWaitsForTheEventLoop) {
    std::vector<std::thread::id> threads;
    std::vector<std::pair<std::uint32_t, ShortcutState>> seen;
    auto plugin = std::make_unique<GlobalShortcutPlugin>(
        [&](App& app, std::uint32_t id, ShortcutState state) {
            seen.emplace_back(id, state);
            app.exit(0);
        },
        [&](GlobalShortcutPlugin&) -> std::expected<std::unique_ptr<GlobalShortcutPlugin::System>, std::string> {
            return std::make_unique<ThreadRecordingSystem>(threads);
        });
    auto* shortcuts = plugin.get();
    auto app = build(std::move(plugin));
    std::thread::id loop_thread;
    std::promise<void> loop_started;
    std::thread loop([&] {
        loop_thread = std::this_thread::get_id();
        app->run_on_main([&] { loop_started.set_value(); });
        app->run();
    });
    loop_started.get_future().wait();
    const Shortcut n = *parse_accelerator("ctrl+alt+n");
    ASSERT_TRUE(shortcuts->register_shortcut(n));
    ASSERT_TRUE(shortcuts->unregister_shortcut(n));
    ASSERT_TRUE(shortcuts->register_shortcut(n));
    shortcuts->deliver(n.id(), ShortcutState::released);  // from a thread of the system side
    loop.join();
    EXPECT_EQ(threads, (std::vector<std::thread::id>{loop_thread, loop_thread, loop_thread}));
    EXPECT_EQ(seen, (std::vector<std::pair<std::uint32_t, ShortcutState>>{{n.id(), ShortcutState::released}}));
    // With the loop ended, calls run on the caller's thread.
    EXPECT_TRUE(shortcuts->unregister_shortcut(n));
}

TEST_F(PluginAppTest, AutostartWritesAndRemovesTheDesktopEntry) {
    auto plugin = std::make_unique<AutostartPlugin>("Pavix", std::vector<std::string>{"--minimized"});
    auto* autostart = plugin.get();
    auto app = build(std::move(plugin));
    EXPECT_FALSE(autostart->is_enabled());
    ASSERT_TRUE(autostart->enable());
    EXPECT_TRUE(autostart->is_enabled());
    EXPECT_EQ(autostart->entry_file(), root_ / "config" / "autostart" / "Pavix.desktop");
    const std::string entry = read_file(autostart->entry_file());
    EXPECT_NE(entry.find("Name=Pavix\n"), std::string::npos);
    EXPECT_NE(entry.find(" --minimized\n"), std::string::npos);
    ASSERT_TRUE(autostart->disable());
    EXPECT_FALSE(autostart->is_enabled());
    EXPECT_EQ(desktop_exec_argument("/opt/Pavix app/pavix"), "\"/opt/Pavix app/pavix\"");
    EXPECT_EQ(desktop_exec_argument("/a/$b\"c"), R"("/a/\$b\"c")");
}

TEST_F(PluginAppTest, ASecondStartHandsItsArgumentsToTheFirst) {
    std::promise<std::vector<std::string>> handed;
    auto first = build(std::make_unique<SingleInstancePlugin>(
        [&](App&, std::vector<std::string> args, std::string) { handed.set_value(std::move(args)); }));
    ASSERT_TRUE(first);
    const auto socket = root_ / "data" / "com.zuvrak.test" / "single-instance.sock";
    EXPECT_EQ(std::filesystem::status(socket).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::thread loop([&] { first->run(); });

    int exit_code = -1;
    auto second = build(std::make_unique<SingleInstancePlugin>(nullptr, [&](int code) { exit_code = code; }),
                        {"--minimized", "ünïcode"});
    EXPECT_FALSE(second);  // the build stops: this start has handed over
    EXPECT_EQ(exit_code, 0);
    EXPECT_EQ(handed.get_future().get(), (std::vector<std::string>{"--minimized", "ünïcode"}));
    first->exit(0);
    loop.join();
}

// A start made while the running instance quits is not handed to it: it
// waits for its end and runs in its place.
TEST_F(PluginAppTest, AStartDuringAQuitRunsOnceTheQuittingInstanceHasEnded) {
    std::atomic<bool> handed = false;
    auto first = build(
        std::make_unique<SingleInstancePlugin>([&](App&, std::vector<std::string>, std::string) { handed = true; }));
    ASSERT_TRUE(first);
    std::thread loop([&] { first->run(); });
    first->begin_quit();

    std::atomic<int> exit_code = -1;
    auto started = std::async(std::launch::async, [&] {
        return build(std::make_unique<SingleInstancePlugin>(nullptr, [&](int code) { exit_code = code; }),
                     {"C:\\guide.zuvpavix"});
    });
    EXPECT_EQ(started.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
        << "the start did not wait for the quit";
    first->exit(0);
    loop.join();
    first.reset();  // the process ends
    const auto second = started.get();
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->plugin<SingleInstancePlugin>()->primary());
    EXPECT_EQ(exit_code, -1);
    EXPECT_FALSE(handed);
}

TEST(Windows, CloseCanBePreventedAndSizesAreClamped) {
    Builder builder;
    builder.backend(std::make_unique<ModelBackend>());
    bool prevent = true;
    builder.on_window_event([&](WindowEvent& event) {
        if (event.kind == WindowEventKind::close_requested && prevent) {
            event.prevent_close = true;
            event.window.hide();
        }
    });
    auto app = std::move(*builder.build(Context{}));
    WindowConfig config;
    config.label = "main";
    config.min_width = 800;
    config.min_height = 560;
    Window* main = *app->create_window(config);
    EXPECT_TRUE(main->is_visible());
    EXPECT_FALSE(app->create_window(config));  // labels are unique
    main->set_size({100, 1000});
    EXPECT_EQ(main->size(), (LogicalSize{800, 1000}));
    main->request_close();
    EXPECT_FALSE(main->is_closed());
    EXPECT_FALSE(main->is_visible());
    prevent = false;
    main->request_close();
    EXPECT_TRUE(main->is_closed());
}

TEST(Windows, EverySizeChangeRaisesResized) {
    Builder builder;
    builder.backend(std::make_unique<ModelBackend>());
    std::vector<std::pair<bool, bool>> seen;  // maximised, minimised at each resized event
    builder.on_window_event([&](WindowEvent& event) {
        if (event.kind == WindowEventKind::resized)
            seen.emplace_back(event.window.is_maximized(), event.window.is_minimized());
    });
    auto app = std::move(*builder.build(Context{}));
    WindowConfig config;
    config.label = "main";
    Window* main = *app->create_window(config);
    main->maximize();
    main->maximize();  // no change, no event
    main->minimize();
    main->unminimize();
    main->unmaximize();
    main->set_size({900, 700});
    main->set_size({900, 700});
    EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{
                        {true, false}, {true, true}, {true, false}, {false, false}, {false, false}}));
}

// The system may refuse to show, hide or focus a window: the caller, and a
// page asking for it, gets the system's text and the window stays as it was.
TEST(Windows, ShowHideAndFocusRefusedByTheSystemChangeNothing) {
    Builder builder;
    auto owned = std::make_unique<ModelBackend>();
    ModelBackend& backend = *owned;
    builder.backend(std::move(owned));
    Context context;
    for (std::string_view operation : {ops::kWindowShow, ops::kWindowHide, ops::kWindowSetFocus})
        context.permissions.grant(std::string(operation), "", {"bar"});
    auto app = std::move(*builder.build(std::move(context)));
    WindowConfig config;
    config.label = "bar";
    config.visible = false;
    Window& bar = **app->create_window(config);
    const auto page = [&](std::string_view operation) {
        return call_as_page(*app, std::string(operation), "bar", JsonArgs{*json::parse_json_value("{}")});
    };

    backend.fail("show", "no room on screen");
    const auto shown = bar.show();
    ASSERT_FALSE(shown.has_value());
    EXPECT_EQ(shown.error(), "no room on screen");
    const Answer refused = page(ops::kWindowShow);
    EXPECT_EQ(refused.kind, Answer::Kind::error_text);
    EXPECT_EQ(refused.body, "no room on screen");
    EXPECT_FALSE(bar.is_visible());
    backend.fail("show", "");
    ASSERT_TRUE(bar.show().has_value());

    backend.fail("set_focus", "focus stolen");
    const auto focused = bar.set_focus();
    ASSERT_FALSE(focused.has_value());
    EXPECT_EQ(focused.error(), "focus stolen");
    EXPECT_FALSE(bar.is_focused());
    backend.fail("hide", "stuck");
    EXPECT_EQ(page(ops::kWindowHide).body, "stuck");
    EXPECT_TRUE(bar.is_visible());
    EXPECT_EQ(backend.window_changes("bar"), (std::vector<WindowChange>{WindowChange::created, WindowChange::shown}));
}

TEST(Tray, HandsIconAndMenuEventsToItsHandlers) {
    Builder builder;
    builder.backend(std::make_unique<ModelBackend>());
    auto app = std::move(*builder.build(Context{}));
    std::vector<std::string> seen;
    app->trigger_tray_icon({});  // no tray yet: nothing happens
    app->set_tray({.id = "main",
                   .menu_on_left_click = false,
                   .on_menu_event = [&](App&, std::string_view id) { seen.emplace_back(id); },
                   .on_icon_event =
                       [&](App&, const TrayIconEvent& event) {
                           seen.push_back(event.button == MouseButton::right ? "right" : "left");
                       }});
    app->trigger_tray_icon({.kind = TrayIconEvent::Kind::click, .button = MouseButton::right});
    app->trigger_tray_menu("quit");
    EXPECT_EQ(seen, (std::vector<std::string>{"right", "quit"}));
    EXPECT_FALSE(app->tray()->menu_on_left_click);
}

TEST(Responder, AnswersOnceAndReleasesADroppedCall) {
    std::vector<Answer> answers;
    {
        Responder responder([&](Answer a) { answers.push_back(std::move(a)); });
        responder.resolve(json::Value(1));
        responder.reject_text("late");
    }
    {
        Responder dropped([&](Answer a) { answers.push_back(std::move(a)); });
    }
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].body, "1");
    EXPECT_EQ(answers[1].kind, Answer::Kind::error_text);
}

}  // namespace
}  // namespace pavix::framework

namespace pavix::framework {
namespace {

TEST(Tray, MenuItemsReachTheirHandler) {
    Builder builder;
    builder.backend(std::make_unique<ModelBackend>());
    auto app = std::move(*builder.build(Context{}));
    std::vector<std::string> chosen;
    app->set_tray({.id = "main",
                   .tooltip = "Pavix",
                   .menu = {{"open", "Open Pavix"}, {"quit", "Quit"}},
                   .on_menu_event = [&](App&, std::string_view id) { chosen.emplace_back(id); }});
    app->trigger_tray_menu("quit");
    app->set_tray_tooltip("Pavix: recording");
    EXPECT_EQ(chosen, std::vector<std::string>{"quit"});
    EXPECT_EQ(app->tray()->tooltip, "Pavix: recording");
    EXPECT_EQ(app->tray()->menu[0].text, "Open Pavix");
}

}  // namespace
}  // namespace pavix::framework
