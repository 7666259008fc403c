#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "pavix/framework/app.h"
#include "pavix/framework/plugins/autostart.h"
#include "pavix/framework/plugins/global_shortcut.h"
#include "pavix/framework/plugins/log.h"
#include "pavix/framework/plugins/single_instance.h"
#include "pavix/framework/testing.h"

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
    };
    for (const auto& [text, normal] : good) {
        SCOPED_TRACE(text);
        auto shortcut = parse_accelerator(text);
        ASSERT_TRUE(shortcut) << shortcut.error();
        EXPECT_EQ(shortcut->to_string(), normal);
    }
    for (std::string_view bad :
         {"", "ctrl+", "ctrl+alt", "ctrl+ctrl+n", "ctrl+n+m", "ctrl+f25", "ctrl+f0", "hyper+n"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parse_accelerator(bad));
    }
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

TEST_F(PluginAppTest, ShortcutPressesReachTheHandlerOnTheEventLoop) {
    std::vector<std::pair<std::uint32_t, ShortcutState>> seen;
    auto plugin = std::make_unique<GlobalShortcutPlugin>([&](App& app, std::uint32_t id, ShortcutState state) {
        seen.emplace_back(id, state);
        app.exit(0);
    });
    auto* shortcuts = plugin.get();
    auto app = build(std::move(plugin));
    auto id = shortcuts->register_shortcut(*parse_accelerator("ctrl+alt+n"));
    ASSERT_TRUE(id);
    EXPECT_FALSE(shortcuts->register_shortcut(*parse_accelerator("alt+ctrl+N")));
    shortcuts->deliver(*id + 100, ShortcutState::pressed);  // not registered: dropped
    shortcuts->deliver(*id, ShortcutState::pressed);
    app->run();
    EXPECT_EQ(seen, (std::vector<std::pair<std::uint32_t, ShortcutState>>{{*id, ShortcutState::pressed}}));
    shortcuts->unregister(*id);
    EXPECT_FALSE(shortcuts->is_registered(*parse_accelerator("ctrl+alt+n")));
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
    std::vector<std::string> handed;
    auto first =
        build(std::make_unique<SingleInstancePlugin>([&](App& app, std::vector<std::string> args, std::string) {
            handed = std::move(args);
            app.exit(0);
        }));
    ASSERT_TRUE(first);
    const auto socket = root_ / "data" / "com.zuvrak.test" / "single-instance.sock";
    EXPECT_EQ(std::filesystem::status(socket).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    int exit_code = -1;
    auto second = build(std::make_unique<SingleInstancePlugin>(nullptr, [&](int code) { exit_code = code; }),
                        {"--minimized", "ünïcode"});
    EXPECT_FALSE(second);  // the build stops: this start has handed over
    EXPECT_EQ(exit_code, 0);
    first->run();
    EXPECT_EQ(handed, (std::vector<std::string>{"--minimized", "ünïcode"}));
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
