// Setup on a headless start: the kept window state, old logs, the old Start
// with Windows entry, a minimised start, the tray and the recorder's set-up.

#include "shell/setup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <set>

#include "pavix/framework/plugins/autostart.h"
#include "recorder/preferences.h"
#include "recorder/set_up.h"
#include "shell/logs.h"
#include "shell/startup.h"
#include "shell_fixture.h"

namespace pavix::app {
namespace {

using testing::read_text_file;
using testing::ShellTest;
using testing::write_text_file;
namespace fs = std::filesystem;
using std::chrono::system_clock;

void set_modified(const fs::path& path, system_clock::time_point when) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    const timespec times[2] = {{ns / 1'000'000'000, ns % 1'000'000'000}, {ns / 1'000'000'000, ns % 1'000'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(KeptWindowState, OnlyAValidRecordSaysMaximised) {
    const std::pair<std::string_view, bool> cases[] = {
        {R"({"maximised":true})", true},
        {" \t\r\n{\"maximised\": true}\n ", true},
        {R"({"other":[1,2],"maximised":true})", true},
        {"[true]", true},
        {R"({"maximised":false})", false},
        {R"({"maximised":"yes"})", false},
        {R"({"maximised":1})", false},
        {"{}", false},
        {"[]", false},
        {"   ", false},
        {"", false},
        {R"({"maximised":true,"maximised":true})", false},
        {R"({"maximised":true} x)", false},
        {"true", false},
    };
    for (const auto& [text, maximised] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(read_kept_maximised(text), maximised);
    }
}

TEST_F(ShellTest, SetupOpensTheMainWindowMaximisedWhenSoKept) {
    write_text_file(root_ / "xdg-data" / "com.zuvrak.pavix" / "window.json", R"({"maximised":true})");
    framework::App& app = start();
    ASSERT_NE(app.window("main"), nullptr);
    EXPECT_TRUE(app.window("main")->is_maximized());
    EXPECT_TRUE(app.window("main")->is_visible());
    EXPECT_FALSE(app.window("recorder-bar")->is_visible());
    EXPECT_TRUE(app.try_state<MainWindowState>()->maximised->load());
    EXPECT_TRUE(log_lines().empty());
}

TEST_F(ShellTest, SetupWithoutWindowFileOpensTheMainWindowUnmaximised) {
    framework::App& app = start();
    EXPECT_FALSE(app.window("main")->is_maximized());
    EXPECT_EQ(app.try_state<MainWindowState>()->window_file, root_ / "xdg-data" / "com.zuvrak.pavix" / "window.json");
}

TEST_F(ShellTest, OldLogFilesGoAtMoreThanThirtyDays) {
    const fs::path logs = root_ / "logs";
    const auto now = system_clock::time_point(std::chrono::sys_days{std::chrono::year{2025} / 6 / 1}) +
                     std::chrono::microseconds(123'456);
    const auto thirty_days = std::chrono::duration_cast<system_clock::duration>(kLogKeepTime);
    const std::pair<std::string, system_clock::time_point> files[] = {
        {"zuvrak-pavix.log", now},
        {"exactly.log", now - thirty_days},
        {"older.log", now - thirty_days - std::chrono::nanoseconds(100)},
        {"notes.txt", now - thirty_days * 2},
        {"future.log", now + std::chrono::hours(1)},
    };
    for (const auto& [name, when] : files) {
        write_text_file(logs / name, "x");
        set_modified(logs / name, when);
    }
    fs::create_directories(logs / "old-folder");
    set_modified(logs / "old-folder", now - thirty_days * 2);
    fs::create_symlink(logs / "zuvrak-pavix.log", logs / "old-link");
    set_modified(logs / "old-link", now - thirty_days * 2);

    EXPECT_EQ(remove_old_log_files(logs, now), 2u);
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(logs)) left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"zuvrak-pavix.log", "exactly.log", "future.log", "old-folder", "old-link"}));
    EXPECT_EQ(log_lines(),
              std::vector<std::string>{"[INFO][zuvrak_pavix_lib::logs] removed 2 log file(s) older than 30 days"});

    EXPECT_EQ(remove_old_log_files(logs, now), 0u);
    EXPECT_EQ(remove_old_log_files(root_ / "missing", now), 0u);
    EXPECT_EQ(log_lines().size(), 1u);
}

TEST_F(ShellTest, SetupTidiesTheLogAndPreviewFolders) {
    const fs::path data = root_ / "xdg-data" / "com.zuvrak.pavix";
    write_text_file(data / "logs" / "zuvrak-pavix.log.3", "x");
    set_modified(data / "logs" / "zuvrak-pavix.log.3", system_clock::now() - std::chrono::days(31));
    write_text_file(data / "preview" / "guide.html", "x");
    start();
    EXPECT_FALSE(fs::exists(data / "logs" / "zuvrak-pavix.log.3"));
    EXPECT_FALSE(fs::exists(data / "preview"));
    EXPECT_EQ(log_lines(),
              std::vector<std::string>{"[INFO][zuvrak_pavix_lib::logs] removed 1 log file(s) older than 30 days"});
}

constexpr std::string_view kOldRunEntry = R"({"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run": {
    "Zuvrak Pavix": "\"C:\\Program Files\\Zuvrak\\Pavix\\pavix.exe\" --minimized", "Other": "x.exe"}})";

bool has_old_run_value(const win32::sim::Desktop& desktop) {
    return desktop.registry_value(win32::HKEY_CURRENT_USER, kRunKey, kOldRunValue).has_value();
}

TEST_F(ShellTest, TheOldStartWithWindowsEntryMovesOverOnce) {
    load_registry(kOldRunEntry);
    framework::App& app = start();
    EXPECT_FALSE(has_old_run_value(desktop_));
    EXPECT_TRUE(desktop_.registry_value(win32::HKEY_CURRENT_USER, kRunKey, "Other").has_value());
    EXPECT_TRUE(app.plugin<framework::AutostartPlugin>()->is_enabled());
    EXPECT_EQ(log_lines(),
              std::vector<std::string>{"[INFO][zuvrak_pavix_lib::startup] Start with Windows moved to the new name"});
    move_old_start_with_windows_entry(app);
    EXPECT_EQ(log_lines().size(), 1u);
}

TEST_F(ShellTest, APackagedCopyKeepsTheOldRunValue) {
    load_registry(kOldRunEntry);
    desktop_.set_package_full_name("Zuvrak.Pavix_1.0.2.0_x64__abc");
    framework::App& app = start();
    EXPECT_TRUE(has_old_run_value(desktop_));
    EXPECT_FALSE(app.plugin<framework::AutostartPlugin>()->is_enabled());
}

TEST_F(ShellTest, AnOldRunValueThatCannotBeDeletedIsReported) {
    load_registry(kOldRunEntry);
    desktop_.fail("RegDeleteValueW", win32::ERROR_ACCESS_DENIED);
    framework::App& app = start();
    EXPECT_TRUE(has_old_run_value(desktop_));
    EXPECT_FALSE(app.plugin<framework::AutostartPlugin>()->is_enabled());
    EXPECT_EQ(log_lines(), std::vector<std::string>{"[WARN][zuvrak_pavix_lib::startup] couldn't remove the old Start "
                                                    "with Windows entry: Access is denied. (os error 5)"});
}

TEST_F(ShellTest, OnlyTheExactMinimizedArgumentOrTheStartupTaskHidesTheMainWindow) {
    using Args = std::vector<std::string>;
    const std::pair<Args, bool> cases[] = {
        {{"--minimized"}, true},   {{"x", "--minimized"}, true}, {{}, false},
        {{"--Minimized"}, false},  {{"-minimized"}, false},      {{"--minimized=1"}, false},
        {{"--minimized "}, false},
    };
    for (const auto& [args, hidden] : cases) {
        SCOPED_TRACE(args.empty() ? "(none)" : args.back());
        EXPECT_EQ(is_minimized_start(args), hidden);
    }
    desktop_.set_activation_kind(win32::kActivationKindStartupTask);
    EXPECT_FALSE(is_minimized_start(Args{}));  // not packaged: the activation is not asked
    desktop_.set_package_full_name("Zuvrak.Pavix_1.0.2.0_x64__abc");
    EXPECT_TRUE(is_minimized_start(Args{}));
    desktop_.set_activation_kind(0);  // started from the Start menu
    EXPECT_FALSE(is_minimized_start(Args{}));

    framework::App& app = start({"--minimized"});
    EXPECT_FALSE(app.window("main")->is_visible());
}

TEST_F(ShellTest, TheTrayOffersOpenAboveQuitAndALeftClickReleaseShows) {
    framework::App& app = start({"--minimized"});
    const framework::TrayIcon* tray = app.tray();
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->id, "main");
    EXPECT_EQ(tray->tooltip, "Pavix");
    EXPECT_TRUE(tray->icon.has_value());
    EXPECT_FALSE(tray->menu_on_left_click);
    ASSERT_EQ(tray->menu.size(), 2u);
    EXPECT_EQ(tray->menu[0].id, "open");
    EXPECT_EQ(tray->menu[0].text, "Open Pavix");
    EXPECT_EQ(tray->menu[1].id, "quit");
    EXPECT_EQ(tray->menu[1].text, "Quit");

    using Event = framework::TrayIconEvent;
    using framework::MouseButton;
    using framework::MouseButtonState;
    framework::Window& main = *app.window("main");
    const Event ignored[] = {
        {Event::Kind::click, MouseButton::left, MouseButtonState::down},
        {Event::Kind::click, MouseButton::right, MouseButtonState::up},
        {Event::Kind::click, MouseButton::middle, MouseButtonState::up},
        {Event::Kind::double_click, MouseButton::left, MouseButtonState::up},
        {Event::Kind::move},
        {Event::Kind::enter},
    };
    for (const auto& event : ignored) app.trigger_tray_icon(event);
    EXPECT_FALSE(main.is_visible());
    app.trigger_tray_icon({Event::Kind::click, MouseButton::left, MouseButtonState::up});
    EXPECT_TRUE(main.is_visible());
    EXPECT_TRUE(main.is_focused());

    main.minimize();
    main.hide();
    app.trigger_tray_menu("open");
    EXPECT_TRUE(main.is_visible());
    EXPECT_FALSE(main.is_minimized());
    EXPECT_TRUE(main.is_focused());
}

// --- The recorder's set-up ------------------------------------------------------

class RecorderSetUpTest : public ShellTest {
protected:
    fs::path app_data() const { return root_ / "appdata" / "Zuvrak" / "Pavix"; }
    fs::path default_library() const { return root_ / "home" / "Documents" / "Pavix"; }
    void write_settings(std::string_view json) { write_text_file(app_data() / "recorder-settings.json", json); }
    UserRecord user() {
        std::scoped_lock lock(services_.user.cell->mutex);
        return services_.user.cell->record;
    }
    std::optional<fs::path> library_folder() {
        std::scoped_lock lock(services_.recorder.core->mutex);
        return services_.recorder.core->inner.library_folder;
    }
};

TEST_F(RecorderSetUpTest, WithoutSettingsTheDefaultLibraryGetsGuidesAndAMarker) {
    start();
    EXPECT_EQ(user().display_name, "");
    EXPECT_EQ(user().app_data_folder, app_data());
    EXPECT_EQ(library_folder(), default_library());
    EXPECT_TRUE(fs::is_directory(app_data() / "recordings"));
    EXPECT_TRUE(fs::is_directory(default_library() / "guides"));
    const std::string marker = read_text_file(default_library() / ".zuvrak-library.json");
    EXPECT_TRUE(std::regex_match(
        marker, std::regex("\\{\n  \"formatVersion\": 1,\n  \"id\": \"[0-9a-f]{32}\",\n  \"name\": \"Pavix\"\n\\}")))
        << marker;
    EXPECT_TRUE(log_lines().empty());
}

TEST_F(RecorderSetUpTest, KeepsATrimmedNameAndAnUsableFolder) {
    const fs::path chosen = root_ / "team";
    write_settings(R"({"displayName": "  Ann Example ", "libraryFolder": ")" + chosen.string() + R"(", "other": [1]})");
    write_text_file(chosen / ".zuvrak-library.json", "");  // a marker, however damaged, stays
    start();
    EXPECT_EQ(user().display_name, "Ann Example");
    EXPECT_EQ(library_folder(), chosen);
    EXPECT_EQ(read_text_file(chosen / ".zuvrak-library.json"), "");
    EXPECT_TRUE(fs::is_directory(chosen / "guides"));
    EXPECT_FALSE(fs::exists(default_library()));
}

TEST_F(RecorderSetUpTest, ARefusedNameOrFolderFallsBackAloneAndSaysSo) {
    const fs::path chosen = root_ / "team";
    write_settings(R"({"displayName": ")" + std::string(121, 'n') + R"(", "libraryFolder": ")" + chosen.string() +
                   R"("})");
    start();
    EXPECT_EQ(user().display_name, "");
    EXPECT_EQ(library_folder(), chosen);
    EXPECT_EQ(log_lines(), std::vector<std::string>{"[WARN][zuvrak_pavix_lib::recorder::preferences] the display "
                                                    "name in the recording settings is longer than 120 characters; "
                                                    "using none"});
}

TEST_F(RecorderSetUpTest, AFolderThatIsNoAbsoluteLocalPathFallsBackAndKeepsTheName) {
    for (const std::string folder : {R"(\\\\server\\guides)", "guides", "C:guides"}) {
        SCOPED_TRACE(folder);
        write_settings(R"({"displayName": "Ann", "libraryFolder": ")" + folder + R"("})");
        auto record = RecorderPreferences{"Ann", folder};
        EXPECT_FALSE(validate_recorder_preferences(record).has_value());
    }
    write_settings(R"({"displayName": "Ann", "libraryFolder": "guides"})");
    start();
    EXPECT_EQ(user().display_name, "Ann");
    EXPECT_EQ(library_folder(), default_library());
    EXPECT_EQ(log_lines(),
              std::vector<std::string>{"[WARN][zuvrak_pavix_lib::recorder::preferences] the library folder guides in "
                                       "the recording settings is not an absolute local folder; using " +
                                       default_library().string()});
}

TEST_F(RecorderSetUpTest, AnUnusableFolderFallsBackToTheDefaultForNow) {
    write_text_file(root_ / "a-file", "x");
    const fs::path unusable = root_ / "a-file" / "library";
    const std::string settings = R"({"displayName": "Ann", "libraryFolder": ")" + unusable.string() + R"("})";
    write_settings(settings);
    start();
    EXPECT_EQ(library_folder(), default_library());
    EXPECT_EQ(user().display_name, "Ann");
    EXPECT_EQ(read_text_file(app_data() / "recorder-settings.json"), settings);
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 1u);
    const std::string head =
        "[ERROR][zuvrak_pavix_lib::recorder::recording] The library folder " + unusable.string() + " is unavailable (";
    EXPECT_TRUE(lines[0].starts_with(head)) << lines[0];
    EXPECT_TRUE(lines[0].ends_with("); using " + default_library().string() + " for now.")) << lines[0];
}

TEST_F(RecorderSetUpTest, UnreadableSettingsGiveTheDefaults) {
    write_settings(R"({"displayName": )");
    start();
    EXPECT_EQ(library_folder(), default_library());
    EXPECT_EQ(log_lines(), std::vector<std::string>{"[ERROR][zuvrak_pavix_lib::recorder::preferences] Recording "
                                                    "settings are unreadable; using defaults: EOF while parsing a "
                                                    "value at line 1 column 16"});
}

TEST_F(RecorderSetUpTest, WithoutADocumentsFolderNothingIsSetUp) {
    desktop_.set_known_folder(win32::FOLDERID_Documents, std::nullopt);
    desktop_.set_known_folder(win32::FOLDERID_Profile, std::nullopt);
    start();
    EXPECT_EQ(user().app_data_folder, std::nullopt);
    EXPECT_EQ(library_folder(), std::nullopt);
    EXPECT_EQ(log_lines(),
              std::vector<std::string>{"[ERROR][zuvrak_pavix_lib] The recorder could not be set up: unknown path"});
}

TEST_F(RecorderSetUpTest, APortableCopyKeepsItsGuidesBesideTheProgram) {
    const fs::path program = root_ / "portable" / "zuvrak-pavix.exe";
    fs::create_directories(program.parent_path());
    reset_app_folders_for_testing(PortableProbe{.program = program});
    framework::App& app = start();
    const fs::path data = program.parent_path() / "Pavix data";
    EXPECT_EQ(library_folder(), data / "Guides");
    EXPECT_EQ(user().app_data_folder, data);
    EXPECT_EQ(app.window("main")->config().data_directory, data / "WebView");
    // Set up once: a second run changes nothing.
    write_text_file(data / "recorder-settings.json", R"({"displayName": "Later"})");
    set_up_recorder(app);
    EXPECT_EQ(user().display_name, "");
}

TEST(LibraryMarkerId, NanosecondsWithTheProcessIdMixedIn) {
    const auto at = system_clock::time_point(std::chrono::sys_days{std::chrono::year{2024} / 3 / 1}) +
                    std::chrono::nanoseconds(1'234'567'899);
    // 1709251201234567800 ns (cut to 100 ns) is 0x17b87ae9597f0278; XOR 0x0f.
    EXPECT_EQ(default_library_marker_id(at, 0x0f), "000000000000000017b87ae9597f0277");
    EXPECT_EQ(default_library_marker_id(system_clock::time_point(std::chrono::seconds(-5)), 42),
              "0000000000000000000000000000002a");
}

}  // namespace
}  // namespace pavix::app
