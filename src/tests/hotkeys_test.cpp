// Global hotkeys: the accepted combinations, "shortcuts.json", the start-up
// registration, presses on the simulated keyboard and the hotkey commands
// through the dispatcher.

#include "shell/hotkeys.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <condition_variable>
#include <mutex>

#include "pavix/library/fs/faulty_file_system.h"
#include "pavix/platform/thread.h"
#include "shell_fixture.h"

namespace pavix::app {
namespace {

using testing::read_text_file;
using testing::ShellTest;
using testing::write_text_file;
namespace fs = std::filesystem;
using capture::RecordingState;

TEST(NormalizeAccelerator, GivesTheCanonicalTextOfAcceptableCombinations) {
    const std::pair<std::string_view, std::string_view> acceptable[] = {
        {" Ctrl + Shift + F5 ", "ctrl+shift+f5"},
        {"Shift+Alt+1", "alt+shift+1"},
        {"control+k", "ctrl+k"},
        {"Ctrl+Alt+Shift+Q", "ctrl+alt+shift+q"},
        {"ctrl+f", "ctrl+f"},
        {"ctrl+f05", "ctrl+f05"},
        {"ctrl+f24", "ctrl+f24"},
        {"alt+f0000000000000012", "alt+f0000000000000012"},
        {"\u00a0alt\u2003+\t7\u3000", "alt+7"},
    };
    for (const auto& [text, canonical] : acceptable) {
        SCOPED_TRACE(text);
        EXPECT_EQ(normalize_accelerator(text), canonical);
        // The global-shortcut plugin reads every canonical text.
        EXPECT_TRUE(framework::parse_accelerator(canonical));
    }
    for (std::string_view text :
         {"shift+a", "ctrl", "ctrl+f25", "ctrl+f0", "ctrl+f256", "ctrl+tab", "win+a", "ctrl+alt+alt+a", "ctrl++a",
          "ctrl+a+", "ctrl+control+a", "", "+", "ctrl+", "ctrl+ab", "ctrl+é", "ctrl+f1x", "alt+shift+shift+1"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(normalize_accelerator(text), std::nullopt);
    }
    // The same combination gives the same id, however it is written.
    EXPECT_EQ(framework::parse_accelerator("ctrl+f05")->id(), framework::parse_accelerator("ctrl+f5")->id());
}

class StoredHotkeysFile : public ::testing::Test {
protected:
    HotkeyBindings read(std::string_view text) {
        write_text_file(file_, text);
        return read_stored_hotkeys(file_);
    }
    ~StoredHotkeysFile() override { fs::remove_all(file_.parent_path()); }

    fs::path file_ = fs::temp_directory_path() / ("pavix-shortcuts-" + std::to_string(::getpid())) / "shortcuts.json";
};

TEST_F(StoredHotkeysFile, DamagedOrForeignFilesGiveAllDefaults) {
    for (std::string_view text : {
             R"({"formatVersion": 2, "keys": {"stop": null}})",
             R"({"formatVersion": 1, "keys": {"stop": null, "pause": "alt+1"}})",
             R"({"formatVersion": 1, "keys": {"stop": 5}})",
             R"({"formatVersion": 1, "keys": {"stop": null}} x)",
             R"({"formatVersion": 1})",
             R"({"formatVersion": 1, "formatVersion": 1, "keys": {"stop": null}})",
             R"({"formatVersion": 1, "keys": {"stop": null}, "keys": {"stop": null}})",
             R"({"formatVersion": "1", "keys": {"stop": null}})",
             R"({"formatVersion": 1.0, "keys": {"stop": null}})",
             R"({"formatVersion": 1, "keys": ["stop"]})",
             R"([1, {"stop": null}])",
             R"({"formatVersion": 1, "keys": {}})",
             "",
             "not json",
         }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(read(text), default_hotkeys());
    }
    EXPECT_EQ(read_stored_hotkeys(file_.parent_path() / "missing.json"), default_hotkeys());
    EXPECT_EQ(read_stored_hotkeys(fs::path()), default_hotkeys());
}

TEST_F(StoredHotkeysFile, EachStoredCombinationIsNormalisedOrGivesItsDefault) {
    HotkeyBindings expected = default_hotkeys();
    expected[HotkeyAction::stop] = std::nullopt;
    EXPECT_EQ(read(R"({"formatVersion": 1, "keys": {"stop": null}})"), expected);

    expected = default_hotkeys();
    expected[HotkeyAction::capture_now] = "ctrl+alt+shift+q";
    expected[HotkeyAction::stop] = "alt+2";
    EXPECT_EQ(read(R"({"other": [true], "keys": {"captureNow": "Ctrl+Alt+Shift+Q", "togglePause": "shift+q",
                       "stop": "alt+1", "stop": " Alt+2"}, "formatVersion": 1})"),
              expected);
}

TEST_F(StoredHotkeysFile, TheWrittenTextIsExactAndReadsBack) {
    HotkeyBindings keys = default_hotkeys();
    keys[HotkeyAction::toggle_pause] = std::nullopt;
    keys[HotkeyAction::stop] = "ctrl+alt+shift+n";
    keys[HotkeyAction::capture_now] = "alt+f05";
    const std::string text = stored_hotkeys_text(keys);
    EXPECT_EQ(text,
              "{\n"
              "  \"formatVersion\": 1,\n"
              "  \"keys\": {\n"
              "    \"startRecording\": \"ctrl+alt+shift+n\",\n"
              "    \"togglePause\": null,\n"
              "    \"stop\": \"ctrl+alt+shift+n\",\n"
              "    \"captureNow\": \"alt+f05\",\n"
              "    \"addShortcut\": \"ctrl+alt+shift+k\"\n"
              "  }\n"
              "}");
    EXPECT_EQ(read(text), keys);
}

constexpr win32::UINT kCtrlAltShift = win32::MOD_CONTROL | win32::MOD_ALT | win32::MOD_SHIFT;

// One status row as the commands answer it.
std::string row(std::string_view action, std::optional<std::string_view> keys, bool registered,
                bool held_by_pavix = false) {
    return fmt::format(R"({{"action":"{}","keys":{},"registered":{},"heldByPavix":{}}})", action,
                       keys ? fmt::format("\"{}\"", *keys) : "null", registered, held_by_pavix);
}

std::string rows(std::initializer_list<std::string> each) {
    std::string all;
    for (const auto& one : each) all += (all.empty() ? "" : ",") + one;
    return "[" + all + "]";
}

const std::string kDefaultRows =
    rows({row("startRecording", "ctrl+alt+shift+n", true), row("togglePause", "ctrl+alt+shift+r", true),
          row("stop", "ctrl+alt+shift+x", true), row("captureNow", "ctrl+alt+shift+s", true),
          row("addShortcut", "ctrl+alt+shift+k", true)});

// One recorder action the fake was given, and where it ran.
struct RecorderCall {
    HotkeyAction action;
    std::string thread;
    std::size_t stack = 0;
};

class HotkeyTest : public ShellTest {
protected:
    HotkeyTest() {
        hotkeys_.recorder_action = [this](HotkeyAction action, RecorderService&, framework::App& app) {
            pthread_attr_t attr;
            std::size_t stack = 0;
            if (pthread_getattr_np(pthread_self(), &attr) == 0) {
                (void)pthread_attr_getstacksize(&attr, &stack);
                pthread_attr_destroy(&attr);
            }
            // The recorder reports its own refusals.
            if (action == HotkeyAction::capture_now)
                emit_recorder_error(app, {"noRecording", "Start a recording before adding this step."});
            std::scoped_lock lock(calls_mutex_);
            calls_.push_back({action, std::string(platform::current_thread_name()), stack});
            calls_changed_.notify_all();
        };
    }

    fs::path shortcuts_file() const { return root_ / "appdata" / "Zuvrak" / "Pavix" / "shortcuts.json"; }

    // Presses and releases the combination on the keyboard, and lets the
    // event loop's thread take its messages.
    void press(win32::UINT modifiers, win32::UINT key) {
        desktop_.press_hotkey(modifiers, key);
        desktop_.release_hotkey(modifiers, key);
        win32::MSG msg;
        while (win32::PeekMessageW(&msg, win32::HWND{}, 0, 0, win32::PM_REMOVE)) (void)win32::DispatchMessageW(&msg);
    }

    // Waits until the fake recorder has been called `count` times in all.
    std::vector<RecorderCall> recorder_calls(std::size_t count) {
        std::unique_lock lock(calls_mutex_);
        calls_changed_.wait_for(lock, std::chrono::seconds(10), [&] { return calls_.size() >= count; });
        return calls_;
    }

    // "recorder:start-requested" events so far; they go to "main" only.
    std::size_t start_requests() const {
        std::size_t count = 0;
        for (const auto& e : backend_->delivered()) {
            if (e.event != "recorder:start-requested") continue;
            EXPECT_EQ(e.window, "main");
            EXPECT_EQ(e.payload, "null");
            ++count;
        }
        return count;
    }

    std::size_t events_named(std::string_view name) const {
        std::size_t count = 0;
        for (const auto& e : backend_->delivered()) count += e.event == name;
        return count;
    }

    // Our registrations on the simulated desktop, as "modifiers:key".
    std::vector<std::pair<win32::UINT, win32::UINT>> registered() const {
        std::vector<std::pair<win32::UINT, win32::UINT>> all;
        for (const auto& h : desktop_.hotkeys())
            if (h.pid == desktop_.own_pid()) all.emplace_back(h.modifiers, h.virtual_key);
        return all;
    }

    std::mutex calls_mutex_;
    std::condition_variable calls_changed_;
    std::vector<RecorderCall> calls_;
};

TEST_F(HotkeyTest, SetupRegistersTheStoredHotkeysOnceEach) {
    write_text_file(
        shortcuts_file(),
        R"({"formatVersion": 1, "keys": {"togglePause": "alt+1", "captureNow": "Alt+1", "addShortcut": null}})");
    start();
    EXPECT_EQ(call("hotkeys_get").body,
              rows({row("startRecording", "ctrl+alt+shift+n", true), row("togglePause", "alt+1", true),
                    row("stop", "ctrl+alt+shift+x", true), row("captureNow", "alt+1", false),
                    row("addShortcut", std::nullopt, false)}));
    EXPECT_TRUE(log_lines().empty()) << "a combination loaded twice is not logged";
    const auto held = desktop_.hotkeys();
    ASSERT_EQ(held.size(), 3u);
    for (const auto& h : held) EXPECT_TRUE(h.no_repeat);
    EXPECT_EQ(registered(), (std::vector<std::pair<win32::UINT, win32::UINT>>{
                                {kCtrlAltShift, 'N'}, {win32::MOD_ALT, '1'}, {kCtrlAltShift, 'X'}}));
}

TEST_F(HotkeyTest, ACombinationHeldElsewhereIsLoggedAndLeftUnregistered) {
    desktop_.give_hotkey(desktop_.add_process({.exe_path = R"(C:\Tools\grabber.exe)"}), kCtrlAltShift, 'X');
    start();
    EXPECT_EQ(log_lines(), (std::vector<std::string>{
                               "[ERROR][zuvrak_pavix_lib::hotkeys] The ctrl+alt+shift+x shortcut is unavailable "
                               "(another app may use it): Hot key is already registered. (os error 1409)"}));
    EXPECT_EQ(call("hotkeys_get").body,
              rows({row("startRecording", "ctrl+alt+shift+n", true), row("togglePause", "ctrl+alt+shift+r", true),
                    row("stop", "ctrl+alt+shift+x", false), row("captureNow", "ctrl+alt+shift+s", true),
                    row("addShortcut", "ctrl+alt+shift+k", true)}));
}

TEST_F(HotkeyTest, WithoutAnAppDataFolderTheDefaultsWorkButNothingIsStored) {
    framework::App& app = start({}, false);
    ASSERT_TRUE(app.add_plugin(std::make_unique<framework::GlobalShortcutPlugin>(&on_hotkey_event)));
    register_stored_hotkeys(app, std::nullopt);
    EXPECT_EQ(call("hotkeys_get").body, kDefaultRows);

    const auto answer = call("hotkeys_set", R"({"action": "stop", "keys": "alt+f7"})");
    EXPECT_EQ(answer.kind, framework::Answer::Kind::error_value);
    EXPECT_EQ(answer.body, R"({"code":"notReady","message":"Shortcut settings are not available yet."})");
    EXPECT_EQ(call("hotkeys_get").body,
              rows({row("startRecording", "ctrl+alt+shift+n", true), row("togglePause", "ctrl+alt+shift+r", true),
                    row("stop", "alt+f7", true), row("captureNow", "ctrl+alt+shift+s", true),
                    row("addShortcut", "ctrl+alt+shift+k", true)}));
    EXPECT_EQ(call("hotkeys_reset").body,
              R"({"code":"notReady","message":"Shortcut settings are not available yet."})");
    EXPECT_FALSE(fs::exists(shortcuts_file()));
}

TEST_F(HotkeyTest, PressesOfRecorderActionsRunOnTheirOwnThread) {
    start();
    // A release (which Windows never reports for a hotkey) does nothing.
    auto* plugin = app_->plugin<framework::GlobalShortcutPlugin>();
    ASSERT_NE(plugin, nullptr);
    for (std::string_view keys : {"ctrl+alt+shift+n", "ctrl+alt+shift+r"})
        plugin->deliver(framework::parse_accelerator(keys)->id(), framework::ShortcutState::released);

    press(kCtrlAltShift, 'R');
    press(kCtrlAltShift, 'S');
    press(kCtrlAltShift, 'K');
    press(kCtrlAltShift, 'X');
    auto calls = recorder_calls(4);
    ASSERT_EQ(calls.size(), 4u);
    std::vector<HotkeyAction> actions;
    for (const auto& c : calls) {
        actions.push_back(c.action);
        EXPECT_EQ(c.thread, "zuvrak-hotkey");
        EXPECT_EQ(c.stack, 2u * 1024 * 1024);
    }
    // The threads run side by side: their order is the recorder's business.
    std::ranges::sort(actions);
    EXPECT_EQ(actions, (std::vector<HotkeyAction>{HotkeyAction::toggle_pause, HotkeyAction::stop,
                                                  HotkeyAction::capture_now, HotkeyAction::add_shortcut}));
    EXPECT_EQ(start_requests(), 0u);
    EXPECT_EQ(events_named("recorder:error"), app_->windows().size()) << "to every window";
}

TEST_F(HotkeyTest, AStartCombinationOfItsOwnAsksTheMainWindowInAnyState) {
    start();
    press(kCtrlAltShift, 'N');
    set_recording_state(RecordingState::Recording{});
    press(kCtrlAltShift, 'N');
    EXPECT_EQ(start_requests(), 2u);
    EXPECT_TRUE(calls_.empty());
}

TEST_F(HotkeyTest, ASharedStartAndStopCombinationStartsWhileIdleAndStopsOtherwise) {
    start();
    ASSERT_EQ(call("hotkeys_set", R"({"action": "stop", "keys": "ctrl+alt+shift+n"})").kind,
              framework::Answer::Kind::value);
    press(kCtrlAltShift, 'N');
    EXPECT_EQ(start_requests(), 1u);

    const RecordingState busy[] = {RecordingState::Recording{}, RecordingState::Paused{capture::PauseReason::User{}},
                                   RecordingState::Stopping{}};
    for (const auto& state : busy) {
        set_recording_state(state);
        press(kCtrlAltShift, 'N');
    }
    const auto calls = recorder_calls(3);
    ASSERT_EQ(calls.size(), 3u);
    for (const auto& c : calls) EXPECT_EQ(c.action, HotkeyAction::stop);
    EXPECT_EQ(start_requests(), 1u);
}

TEST_F(HotkeyTest, SettingACombinationNormalisesRegistersAndStoresIt) {
    start();
    EXPECT_EQ(call("hotkeys_set", R"({"action": "stop", "keys": " Alt+ F7 "})").body,
              rows({row("startRecording", "ctrl+alt+shift+n", true), row("togglePause", "ctrl+alt+shift+r", true),
                    row("stop", "alt+f7", true), row("captureNow", "ctrl+alt+shift+s", true),
                    row("addShortcut", "ctrl+alt+shift+k", true)}));
    HotkeyBindings stored = default_hotkeys();
    stored[HotkeyAction::stop] = "alt+f7";
    EXPECT_EQ(read_text_file(shortcuts_file()), stored_hotkeys_text(stored));
    EXPECT_EQ(registered(), (std::vector<std::pair<win32::UINT, win32::UINT>>{{kCtrlAltShift, 'N'},
                                                                              {kCtrlAltShift, 'R'},
                                                                              {kCtrlAltShift, 'S'},
                                                                              {kCtrlAltShift, 'K'},
                                                                              {win32::MOD_ALT, win32::VK_F1 + 6}}));
}

TEST_F(HotkeyTest, RefusedCombinationsChangeNothing) {
    desktop_.give_hotkey(desktop_.add_process({}), win32::MOD_ALT, '9');
    start();
    const std::pair<std::string_view, std::string_view> refusals[] = {
        {R"({"action": "stop", "keys": "shift+a"})",
         R"({"code":"invalidShortcut","message":"Use Ctrl or Alt with a letter, number or F-key."})"},
        {R"({"action": "captureNow", "keys": "Ctrl+Alt+Shift+R"})",
         R"({"code":"shortcutInUse","message":"That combination is already used for Pause or resume."})"},
        {R"({"action": "captureNow", "keys": "alt+9"})",
         R"({"code":"shortcutTaken","message":"Windows or another app already uses that combination. Try a different one."})"},
    };
    const auto before = registered();
    for (const auto& [args, error] : refusals) {
        SCOPED_TRACE(args);
        const auto answer = call("hotkeys_set", args);
        EXPECT_EQ(answer.kind, framework::Answer::Kind::error_value);
        EXPECT_EQ(answer.body, error);
        EXPECT_EQ(call("hotkeys_get").body, kDefaultRows) << "the old combination stays in force";
    }
    EXPECT_FALSE(fs::exists(shortcuts_file()));
    // The taken combination was tried once; the old one was registered again.
    auto after = registered();
    std::ranges::sort(after);
    auto expected = before;
    std::ranges::sort(expected);
    EXPECT_EQ(after, expected);
}

TEST_F(HotkeyTest, StartAndStopMayShareACombinationAndHandItOver) {
    start();
    // "startRecording" takes the combination of "stop", which holds the registration.
    EXPECT_EQ(call("hotkeys_set", R"({"action": "startRecording", "keys": "ctrl+alt+shift+x"})").body,
              rows({row("startRecording", "ctrl+alt+shift+x", true), row("togglePause", "ctrl+alt+shift+r", true),
                    row("stop", "ctrl+alt+shift+x", true), row("captureNow", "ctrl+alt+shift+s", true),
                    row("addShortcut", "ctrl+alt+shift+k", true)}));
    // "stop" moves on; the registration stays in force for its partner.
    EXPECT_EQ(call("hotkeys_set", R"({"action": "stop", "keys": "alt+3"})").body,
              rows({row("startRecording", "ctrl+alt+shift+x", true), row("togglePause", "ctrl+alt+shift+r", true),
                    row("stop", "alt+3", true), row("captureNow", "ctrl+alt+shift+s", true),
                    row("addShortcut", "ctrl+alt+shift+k", true)}));
    auto held = registered();
    std::ranges::sort(held);
    EXPECT_EQ(held, (std::vector<std::pair<win32::UINT, win32::UINT>>{{win32::MOD_ALT, '3'},
                                                                      {kCtrlAltShift, 'K'},
                                                                      {kCtrlAltShift, 'R'},
                                                                      {kCtrlAltShift, 'S'},
                                                                      {kCtrlAltShift, 'X'}}));
    press(kCtrlAltShift, 'X');
    EXPECT_EQ(start_requests(), 1u);
}

TEST_F(HotkeyTest, ClearingAnActionReleasesItsCombinationAndStoresNull) {
    start();
    (void)call("hotkeys_set", R"({"action": "togglePause", "keys": null})");
    EXPECT_EQ(call("hotkeys_set", R"({"action": "addShortcut"})").body,
              rows({row("startRecording", "ctrl+alt+shift+n", true), row("togglePause", std::nullopt, false),
                    row("stop", "ctrl+alt+shift+x", true), row("captureNow", "ctrl+alt+shift+s", true),
                    row("addShortcut", std::nullopt, false)}));
    const HotkeyBindings stored = read_stored_hotkeys(shortcuts_file());
    EXPECT_EQ(stored.at(HotkeyAction::toggle_pause), std::nullopt);
    EXPECT_EQ(stored.at(HotkeyAction::add_shortcut), std::nullopt);
    EXPECT_NE(read_text_file(shortcuts_file()).find("\"togglePause\": null"), std::string::npos);
    EXPECT_EQ(registered().size(), 3u);
}

TEST_F(HotkeyTest, WhileSuspendedNothingIsRegisteredButTheRowsReadRegistered) {
    start();
    EXPECT_EQ(call("hotkeys_suspend", R"({"suspended": true})").body, kDefaultRows);
    EXPECT_TRUE(registered().empty());
    EXPECT_EQ(call("hotkeys_suspend", R"({"suspended": true})").body, kDefaultRows);
    // Set and reset register at once, suspended or not.
    (void)call("hotkeys_set", R"({"action": "captureNow", "keys": "alt+4"})");
    EXPECT_EQ(registered(), (std::vector<std::pair<win32::UINT, win32::UINT>>{{win32::MOD_ALT, '4'}}));
    EXPECT_EQ(call("hotkeys_reset").body, kDefaultRows);
    EXPECT_EQ(registered().size(), 5u);
    EXPECT_EQ(read_text_file(shortcuts_file()), stored_hotkeys_text(default_hotkeys()));
    EXPECT_EQ(call("hotkeys_suspend", R"({"suspended": false})").body, kDefaultRows);
    EXPECT_EQ(registered().size(), 5u);
    press(kCtrlAltShift, 'N');
    EXPECT_EQ(start_requests(), 1u);
}

TEST_F(HotkeyTest, ResetRegistersAndStoresTheDefaults) {
    start();
    (void)call("hotkeys_set", R"({"action": "stop", "keys": "alt+5"})");
    (void)call("hotkeys_set", R"({"action": "addShortcut", "keys": null})");
    EXPECT_EQ(call("hotkeys_reset").body, kDefaultRows);
    EXPECT_EQ(read_text_file(shortcuts_file()), stored_hotkeys_text(default_hotkeys()));
    auto held = registered();
    std::ranges::sort(held);
    EXPECT_EQ(held, (std::vector<std::pair<win32::UINT, win32::UINT>>{{kCtrlAltShift, 'K'},
                                                                      {kCtrlAltShift, 'N'},
                                                                      {kCtrlAltShift, 'R'},
                                                                      {kCtrlAltShift, 'S'},
                                                                      {kCtrlAltShift, 'X'}}));
}

TEST_F(HotkeyTest, CombinationsHeldByAnotherCopyOfPavixAreMarked) {
    const win32::DWORD other_copy =
        desktop_.add_process({.exe_path = R"(C:\Program Files\Zuvrak\Pavix\Zuvrak-Pavix.exe)"});
    desktop_.open_window({.title = "Pavix", .bounds = {0, 0, 800, 600}, .pid = other_copy});
    desktop_.give_hotkey(other_copy, kCtrlAltShift, 'N');
    desktop_.give_hotkey(other_copy, kCtrlAltShift, 'R');
    write_text_file(shortcuts_file(), R"({"formatVersion": 1, "keys": {"addShortcut": null}})");
    start();
    EXPECT_EQ(call("hotkeys_get").body,
              rows({row("startRecording", "ctrl+alt+shift+n", false, true),
                    row("togglePause", "ctrl+alt+shift+r", false, true), row("stop", "ctrl+alt+shift+x", true),
                    row("captureNow", "ctrl+alt+shift+s", true), row("addShortcut", std::nullopt, false)}));
}

TEST_F(HotkeyTest, OtherProgramsAreNoCopyOfPavix) {
    const win32::DWORD other = desktop_.add_process({.exe_path = R"(C:\Tools\zuvrak-pav.exe)"});
    desktop_.open_window({.title = "Tool", .bounds = {0, 0, 800, 600}, .pid = other});
    desktop_.give_hotkey(other, kCtrlAltShift, 'N');
    start();
    EXPECT_EQ(call("hotkeys_get").body,
              rows({row("startRecording", "ctrl+alt+shift+n", false), row("togglePause", "ctrl+alt+shift+r", true),
                    row("stop", "ctrl+alt+shift+x", true), row("captureNow", "ctrl+alt+shift+s", true),
                    row("addShortcut", "ctrl+alt+shift+k", true)}));
}

TEST_F(HotkeyTest, AFailedSaveKeepsTheBindingInForceAndTheFileAsItWas) {
    library::FaultyFileSystem faulty;
    hotkeys_.fs = &faulty;
    start();
    (void)call("hotkeys_set", R"({"action": "stop", "keys": "alt+6"})");
    const std::string before = read_text_file(shortcuts_file());
    faulty.fail_nth(library::FsOp::rename, 1);
    const auto answer = call("hotkeys_set", R"({"action": "stop", "keys": "alt+f7"})");
    EXPECT_EQ(answer.kind, framework::Answer::Kind::error_value);
    EXPECT_EQ(answer.body, fmt::format(R"({{"code":"storage","message":"{}"}})",
                                       library::FaultyFileSystem::injected_error().text()));
    EXPECT_EQ(call("hotkeys_get").body,
              rows({row("startRecording", "ctrl+alt+shift+n", true), row("togglePause", "ctrl+alt+shift+r", true),
                    row("stop", "alt+f7", true), row("captureNow", "ctrl+alt+shift+s", true),
                    row("addShortcut", "ctrl+alt+shift+k", true)}));
    EXPECT_EQ(read_text_file(shortcuts_file()), before);
    for (const auto& entry : fs::directory_iterator(shortcuts_file().parent_path()))
        EXPECT_NE(entry.path().extension(), ".tmp") << "no temporary file is left";
}

TEST_F(HotkeyTest, ArgumentsOfTheWrongKindAreTheFrameworksToRefuse) {
    start();
    const std::pair<std::pair<std::string, std::string_view>, std::string_view> cases[] = {
        {{"hotkeys_set", R"({"action": "pause", "keys": "alt+1"})"},
         "invalid args `action` for command `hotkeys_set`: unknown variant `pause`, expected one of "
         "`startRecording`, `togglePause`, `stop`, `captureNow`, `addShortcut`"},
        {{"hotkeys_set", R"({"keys": "alt+1"})"}, "command hotkeys_set missing required key action"},
        {{"hotkeys_set", R"({"action": "stop", "keys": 7})"},
         "invalid args `keys` for command `hotkeys_set`: invalid type: integer `7`, expected a string"},
        {{"hotkeys_suspend", R"({"suspended": "yes"})"},
         "invalid args `suspended` for command `hotkeys_suspend`: invalid type: string \"yes\", expected a "
         "boolean"},
        {{"hotkeys_suspend", "{}"}, "command hotkeys_suspend missing required key suspended"},
    };
    for (const auto& [command, text] : cases) {
        SCOPED_TRACE(command.second);
        const auto answer = call(command.first, command.second);
        EXPECT_EQ(answer.kind, framework::Answer::Kind::error_text);
        EXPECT_EQ(answer.body, text);
    }
    EXPECT_EQ(call("hotkeys_get").body, kDefaultRows);
}

class StartupTaskTest : public ShellTest {
protected:
    void packaged(std::optional<win32::runtime::StartupTaskState> task) {
        desktop_.set_package_full_name("Zuvrak.Pavix_1.4.0.0_x64__8wekyb3d8bbwe");
        if (task) desktop_.add_startup_task("ZuvrakPavixStartup", *task);
    }
};

TEST_F(StartupTaskTest, ACopyWithoutATaskAnswersNull) {
    desktop_.add_startup_task("ZuvrakPavixStartup", win32::runtime::StartupTaskState::Enabled);
    start({}, false);
    EXPECT_EQ(call("startup_task_state").body, "null") << "not packaged";
    EXPECT_EQ(call("startup_task_set", R"({"enabled": true})").body, "null");
    EXPECT_EQ(call("startup_task_set", R"({"enabled": false})").body, "null");
    EXPECT_EQ(desktop_.runtime_calls(), 0u);
}

TEST_F(StartupTaskTest, RequestsAnswerTheStateWindowsReportsAfterThem) {
    using enum win32::runtime::StartupTaskState;
    struct Case {
        win32::runtime::StartupTaskState before;
        std::string_view args;
        std::string_view answer;
    };
    const Case cases[] = {
        {Disabled, R"({"enabled": true})", R"("enabled")"},
        {DisabledByUser, R"({"enabled": true})", R"("disabledByUser")"},
        {DisabledByPolicy, R"({"enabled": true})", R"("disabledByPolicy")"},
        {Enabled, R"({"enabled": false})", R"("disabled")"},
        {EnabledByPolicy, R"({"enabled": false})", R"("enabledByPolicy")"},
    };
    packaged(std::nullopt);
    start({}, false);
    EXPECT_EQ(call("startup_task_state").body, "null") << "the manifest declares no task";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        desktop_.add_startup_task("ZuvrakPavixStartup", c.before);
        EXPECT_EQ(call("startup_task_set", c.args).body, c.answer);
        EXPECT_EQ(call("startup_task_state").body, c.answer);
    }
    EXPECT_EQ(desktop_.live_runtime_objects(), 0u);
}

TEST_F(StartupTaskTest, AStateWindowsAddsLaterReadsDisabledAndAFailureNull) {
    packaged(static_cast<win32::runtime::StartupTaskState>(7));
    start({}, false);
    EXPECT_EQ(call("startup_task_state").body, R"("disabled")");
    for (std::string_view member : {"StartupTask.GetAsync", "StartupTask.State"}) {
        desktop_.fail(member, win32::ERROR_ACCESS_DENIED);
        EXPECT_EQ(call("startup_task_state").body, "null") << member;
    }
    desktop_.fail("StartupTask.RequestEnableAsync", win32::ERROR_ACCESS_DENIED);
    EXPECT_EQ(call("startup_task_set", R"({"enabled": true})").body, "null");
    desktop_.fail("StartupTask.Disable", win32::ERROR_ACCESS_DENIED);
    EXPECT_EQ(call("startup_task_set", R"({"enabled": false})").body, "null");
    EXPECT_EQ(call("startup_task_set", R"({"enabled": "yes"})").body,
              "invalid args `enabled` for command `startup_task_set`: invalid type: string \"yes\", expected a "
              "boolean");
}

}  // namespace
}  // namespace pavix::app
