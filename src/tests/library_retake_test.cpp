// Retaking a step's picture through the dispatcher, over the simulated
// desktop: the busy recorder, the wait, the main window stepping aside and
// coming back, excluded programs, the stored quality and the late lookup.

#include <gtest/gtest.h>

#include <future>

#include "library_fixture.h"
#include "pavix/framework/testing.h"
#include "recorder/commands/retake.h"
#include "support/hooked_file_system.h"

namespace pavix::app {
namespace {

using framework::WindowChange;
using testing::LibraryTest;
using namespace std::chrono_literals;
namespace stdfs = std::filesystem;

constexpr std::uint32_t kEditorColour = 0xFF3366CCu;

class LibraryRetakeTest : public LibraryTest {
protected:
    LibraryRetakeTest() {
        add_guide("g1");
        framework::WindowConfig config;
        config.label = "main";
        config.visible = false;
        main_ = *app_->create_window(config);
    }

    // Notepad in front, on a 3840 × 2160 monitor right of the primary one.
    win32::HWND notepad_in_front() {
        desktop_.add_monitor({.bounds = {1920, 0, 5760, 2160}, .device = R"(\\.\DISPLAY2)"});
        const win32::DWORD pid = desktop_.add_process({.exe_path = R"(C:\Windows\notepad.exe)"});
        const win32::HWND window = desktop_.open_window(
            {.title = "Notes", .bounds = {2000, 100, 3000, 900}, .pid = pid, .colour = kEditorColour});
        desktop_.set_foreground(window);
        return window;
    }
    // The organisation's policy from now on (it is read once per run).
    void set_policy(std::string_view values) {
        load_registry(R"({"HKLM\\SOFTWARE\\Policies\\Zuvrak\\Pavix": )" + std::string(values) + "}");
        reset_organisation_policy_for_testing();
    }
    void whole_monitor() {
        std::scoped_lock lock(recorder_.core->mutex);
        recorder_.core->inner.capture_whole_monitor = true;
    }

    static json::Object retake_args(std::uint64_t delay_ms, json::Array excluded = {},
                                    std::string_view library_id = "lib1") {
        return json::Object{{"libraryId", std::string(library_id)},
                            {"guideId", "g1"},
                            {"delayMs", delay_ms},
                            {"excluded", json::Value(std::move(excluded))}};
    }
    framework::Answer retake(json::Object args) { return call("library_retake_image", json::Value(std::move(args))); }
    // A retake whose wait the test ends by moving the clock.
    std::future<framework::Answer> retake_later(json::Object args) {
        auto answer = std::async(std::launch::async,
                                 [this, args = std::move(args)]() mutable { return retake(std::move(args)); });
        EXPECT_TRUE(clock_.wait_for_waiters(1));
        return answer;
    }
    // What the main window went through since it was made.
    [[nodiscard]] std::vector<WindowChange> main_changes() const {
        auto changes = dynamic_cast<framework::ModelBackend&>(app_->backend()).window_changes("main");
        std::erase(changes, WindowChange::created);
        return changes;
    }
    [[nodiscard]] std::vector<std::string> media() const {
        const stdfs::path folder = guide_folder("g1") / "media";
        return stdfs::exists(folder) ? library::testing::names_in(folder) : std::vector<std::string>{};
    }
    // The stored picture's size as answered, after checking its file exists.
    std::pair<std::uint64_t, std::uint64_t> stored_size(const framework::Answer& answer) {
        EXPECT_EQ(answer.kind, framework::Answer::Kind::value) << answer.body;
        const auto reply = json::parse_json_value(answer.body);
        if (!reply || !reply->find("id")) return {};
        EXPECT_TRUE(stdfs::exists(guide_folder("g1") / "media" / (std::string(*(*reply)["id"].as_str()) + ".webp")));
        EXPECT_EQ(reply->find("notifications"), nullptr);
        return {(*reply)["width"].as_u64().value_or(0), (*reply)["height"].as_u64().value_or(0)};
    }

    framework::Window* main_ = nullptr;
    const std::vector<WindowChange> kBackInFront{WindowChange::minimized, WindowChange::unminimized,
                                                 WindowChange::shown, WindowChange::focused};
};

TEST_F(LibraryRetakeTest, WhileARecordingIsPausedNothingHappens) {
    {
        auto machine = recorder_.core->inner.state_machine.lock();
        ASSERT_TRUE(machine->transition_start());
        ASSERT_TRUE(machine->transition_pause(capture::PauseReason::User{}, 5));
    }
    notepad_in_front();
    expect_error(retake(retake_args(60'000)), "retakeWhileRecording",
                 "Stop the recording before retaking a screenshot.");
    EXPECT_TRUE(main_changes().empty());
    EXPECT_EQ(clock_.waiters(), 0u);
}

TEST_F(LibraryRetakeTest, TheLongestWaitIs15SecondsAndOriginalKeepsTheFullSize) {
    notepad_in_front();
    whole_monitor();
    json::Object args = retake_args(60'000);
    args.insert_or_assign("quality", "original");
    auto answer = retake_later(std::move(args));
    EXPECT_TRUE(main_->is_minimized());
    clock_.advance(14'999ms);
    EXPECT_TRUE(clock_.wait_for_waiters(1));  // still waiting
    clock_.advance(1ms);
    EXPECT_EQ(stored_size(answer.get()), std::make_pair(std::uint64_t{3840}, std::uint64_t{2160}));
    EXPECT_EQ(main_changes(), kBackInFront);
    EXPECT_TRUE(main_->is_visible() && main_->is_focused() && !main_->is_minimized());
}

TEST_F(LibraryRetakeTest, BalancedOrALockedQualityFitsWithin2560) {
    notepad_in_front();
    whole_monitor();
    EXPECT_EQ(stored_size(retake(retake_args(0))), std::make_pair(std::uint64_t{2560}, std::uint64_t{1440}));

    // A wide window in front, captured in window mode.
    {
        std::scoped_lock lock(recorder_.core->mutex);
        recorder_.core->inner.capture_whole_monitor = false;
    }
    const win32::HWND wide = desktop_.open_window({.title = "Wide", .bounds = {2000, 100, 5200, 200}});
    desktop_.set_foreground(wide);
    set_policy(R"({"Locked": "ScreenshotQuality"})");
    json::Object args = retake_args(0);
    args.insert_or_assign("quality", "original");
    EXPECT_EQ(stored_size(retake(std::move(args))), std::make_pair(std::uint64_t{2560}, std::uint64_t{80}));
    EXPECT_EQ(media().size(), 2u);
}

TEST_F(LibraryRetakeTest, TheWindowModeCapturesTheWindowInFront) {
    notepad_in_front();
    EXPECT_EQ(stored_size(retake(retake_args(0))), std::make_pair(std::uint64_t{1000}, std::uint64_t{800}));
}

TEST_F(LibraryRetakeTest, OwnWindowInFrontIsRefusedAndTheMainWindowComesBack) {
    const win32::HWND own =
        desktop_.open_window({.title = "Pavix", .bounds = {0, 0, 800, 600}, .pid = desktop_.own_pid()});
    desktop_.set_foreground(own);
    expect_error(retake(retake_args(0)), "retakeOwnWindow", "Pavix was still in front when the screenshot was due.");
    EXPECT_EQ(main_changes(), kBackInFront);
    EXPECT_TRUE(media().empty());
}

TEST_F(LibraryRetakeTest, ExcludedProgramsAreRefusedWhereverTheyAreListed) {
    notepad_in_front();
    const std::string excluded = "This app is excluded from recording, so it can't be captured.";
    expect_error(retake(retake_args(0, json::Array{" Notepad.EXE "})), "excludedApp", excluded);

    recorder_.core->inner.state_machine.lock()->excluded_apps = {"notepad.exe"};
    expect_error(retake(retake_args(0)), "excludedApp", excluded);
    recorder_.core->inner.state_machine.lock()->excluded_apps.clear();

    set_policy(R"({"ExcludedApps": "calc.exe; NOTEPAD.exe"})");
    expect_error(retake(retake_args(0)), "excludedApp", excluded);
    EXPECT_TRUE(media().empty());
}

TEST_F(LibraryRetakeTest, AnUnknownQualityIsRefusedBeforeAnything) {
    notepad_in_front();
    json::Object args = retake_args(0);
    args.insert_or_assign("quality", "best");
    expect_text_error(retake(std::move(args)),
                      "invalid args `quality` for command `library_retake_image`: unknown variant `best`, expected "
                      "`balanced` or `original`");
    EXPECT_TRUE(main_changes().empty());
}

TEST_F(LibraryRetakeTest, AnUnknownLibraryIsFoundOutOnlyAfterTheWaitAndTheCapture) {
    notepad_in_front();
    auto answer = retake_later(retake_args(2'000, {}, "nope"));
    clock_.advance(2'000ms);
    expect_error(answer.get(), "libraryNotFound", "That library isn't in your list of libraries.");
    EXPECT_EQ(main_changes(), kBackInFront);
    EXPECT_TRUE(media().empty());
}

TEST_F(LibraryRetakeTest, AnEscapingExceptionIsAFailedScreenshot) {
    notepad_in_front();
    library::testing::HookedFileSystem hooked(fs_);
    hooked.before_create_new = [](const library::Path&) -> bool { throw std::runtime_error("disk on fire"); };
    managed_service().fs = &hooked;
    expect_error(retake(retake_args(0)), "screenshotFailed", "disk on fire");
    managed_service().fs = &fs_;
    EXPECT_EQ(main_changes(), kBackInFront);
}

}  // namespace
}  // namespace pavix::app
