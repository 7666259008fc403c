#pragma once
// The fixture every library command test shares: a headless Pavix with the
// services the library commands take (User, RecorderService, LibraryService,
// EditLockSession), the dispatcher and a model backend, over
//   - a temporary folder (removed afterwards) holding the app-data folder
//     "appdata" and the default library folder "Guides", whose marker gives
//     the library the id kLibraryId;
//   - a simulated desktop (COMPUTERNAME "DESK-7", USERNAME "ann", an empty registry, so no
//     organisation policy unless a test loads one with load_registry);
//   - a ManualClock (the library service's clock: lock sightings, new
//     guides' times, the age of stale leftovers);
//   - a FaultyFileSystem in front of the real one (the library service's file
//     system: fs_.fail_nth(library::FsOp::rename, 1) fails the next rename);
//   - the log file, read back with log_lines().
// The recorder has been set up (app-data folder, library folder, display name
// "Ann Example"); the list of libraries is loaded by the first command, as in
// the application.
//
//     class MyCommandTest : public testing::LibraryTest {};
//     TEST_F(MyCommandTest, Answers) {
//         add_guide("g1");
//         expect_value(call("library_load_guide", R"({"libraryId":"lib1","guideId":"g1"})"),
//                      R"({"guide":{"formatVersion":1,"id":"g1"},"steps":[]})");
//     }

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app_fixture.h"
#include "library/edit_lock_session.h"
#include "library/library_service.h"
#include "pavix/framework/plugins/log.h"
#include "pavix/json/parse.h"
#include "pavix/json/write.h"
#include "pavix/library/fs/faulty_file_system.h"
#include "pavix/library/locks/edit_lock.h"
#include "pavix/platform/clock.h"
#include "pavix/platform/sim/desktop.h"
#include "pavix/platform/sim/scenario.h"
#include "recorder/preferences.h"
#include "support/library_files.h"
#include "support/temp_folder.h"
#include "system/policy.h"

namespace pavix::app::testing {

class LibraryTest : public ::testing::Test {
protected:
    static constexpr std::string_view kLibraryId = "lib1";
    static constexpr std::string_view kSession = "5e55105e55105e55105e55105e551050";
    static constexpr std::string_view kAuthor = "Ann Example";
    static constexpr std::string_view kComputer = "DESK-7";
    static constexpr std::string_view kAccount = "ann";

    LibraryTest() : LibraryTest(std::string(kSession)) {}
    // A run with its own lock session (a second PC or run in the same test).
    explicit LibraryTest(std::string session) {
        desktop_.set_environment("COMPUTERNAME", kComputer);
        desktop_.set_environment("USERNAME", kAccount);
        reset_organisation_policy_for_testing();
        (void)framework::start_file_log({.folder = root_ / "log", .file_stem = "test"});
        library::testing::write_text(library_folder() / ".zuvrak-library.json",
                                     R"({"formatVersion": 1, "id": "lib1", "name": "Pavix"})");
        std::filesystem::create_directories(library_folder() / "guides");
        std::filesystem::create_directories(app_data());

        recorder_.user = user_.cell;
        user_.cell->record = UserRecord{.display_name = std::string(kAuthor), .app_data_folder = app_data()};
        recorder_.core->inner.library_folder = library_folder();
        service_ = make_library_service(recorder_);
        service_.clock = &clock_;
        service_.fs = &fs_;
        locks_.locks = std::make_shared<library::LockService>(std::move(session));

        framework::Builder builder;
        builder.manage(user_).manage(recorder_).manage(service_).manage(locks_);
        builder.invoke_handler([](framework::Invoke call) { return dispatch_command(std::move(call)); });
        builder.backend(std::make_unique<framework::ModelBackend>());
        framework::Context context;
        context.permissions = all_to_main();
        app_ = std::move(*builder.build(std::move(context)));
    }

    ~LibraryTest() override {
        app_.reset();
        framework::stop_file_log();
        reset_organisation_policy_for_testing();
    }

    // --- Folders ---------------------------------------------------------------------
    [[nodiscard]] std::filesystem::path app_data() const { return root_ / "appdata"; }
    [[nodiscard]] std::filesystem::path library_folder() const { return root_ / "Guides"; }
    [[nodiscard]] std::filesystem::path guide_folder(std::string_view id) const {
        return library_folder() / "guides" / std::string(id);
    }

    // Lists another library beside lib1, by the id `id`, at `folder` (made
    // with its "guides" folder; "<temporary folder>/<id>" unless given):
    // "libraries.json" is written for the first command to load.
    std::filesystem::path add_listed_library(std::string_view id, std::optional<std::filesystem::path> folder = {}) {
        const std::filesystem::path where = folder.value_or(root_ / std::string(id));
        std::filesystem::create_directories(where / "guides");
        library::LibraryRegistry registry{.file = app_data() / "libraries.json",
                                          .default_id = std::string(kLibraryId),
                                          .entries = {{std::string(kLibraryId), "Pavix", library_folder()}}};
        listed_.push_back({std::string(id), std::string(id), where});
        registry.entries.insert(registry.entries.end(), listed_.begin(), listed_.end());
        library::testing::write_text(registry.file, library::library_registry_json(registry));
        return where;
    }

    // A guide with its "guide.json" ({"formatVersion": 1, "id": id} unless given).
    std::filesystem::path add_guide(std::string_view id, std::string_view guide_json = {}) {
        return library::testing::make_guide(library_folder(), id, guide_json);
    }
    void add_step(std::string_view guide_id, std::string_view step_id, std::string_view step_json) {
        library::testing::write_text(guide_folder(guide_id) / "steps" / (std::string(step_id) + ".json"), step_json);
    }
    void write_lock(std::string_view guide_id, const library::EditLock& lock) {
        library::testing::write_text(guide_folder(guide_id) / ".lock", library::edit_lock_json(lock));
    }
    // A lock of another PC's run.
    [[nodiscard]] static library::EditLock foreign_lock(std::string name = "Bob", std::uint64_t counter = 3) {
        return library::EditLock{.name = std::move(name),
                                 .pc = "BOB-PC",
                                 .session = "b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0",
                                 .counter = counter,
                                 .since = "2024-05-01T09:30:00.250Z"};
    }
    [[nodiscard]] static std::string read_file(const std::filesystem::path& file) {
        return library::testing::read_text(file);
    }

    // --- Calls -------------------------------------------------------------------------
    // Through the permission check and the dispatcher, as the main window's page.
    framework::Answer call(std::string command, const char* args_json) {
        return framework::call_as_page(*app_, std::move(command), "main", json_args(args_json));
    }
    framework::Answer call(std::string command, json::Value args) {
        return framework::call_as_page(*app_, std::move(command), "main", framework::JsonArgs{std::move(args)});
    }
    framework::Answer call_raw(std::string command, std::string bytes,
                               std::map<std::string, std::string, std::less<>> headers) {
        return framework::call_as_page(*app_, std::move(command), "main",
                                       framework::RawBody{std::move(bytes), std::move(headers)});
    }

    static void expect_value(const framework::Answer& answer, std::string_view json) {
        EXPECT_EQ(answer.kind, framework::Answer::Kind::value) << answer.body;
        EXPECT_EQ(answer.body, json);
    }
    static void expect_error(const framework::Answer& answer, std::string_view code, std::string_view message) {
        EXPECT_EQ(answer.kind, framework::Answer::Kind::error_value) << answer.body;
        EXPECT_EQ(answer.body, command_error_json(code, message));
    }
    static void expect_text_error(const framework::Answer& answer, std::string_view text) {
        EXPECT_EQ(answer.kind, framework::Answer::Kind::error_text) << answer.body;
        EXPECT_EQ(answer.body, text);
    }
    // {"code":…,"message":…} as a command rejects with it.
    [[nodiscard]] static std::string command_error_json(std::string_view code, std::string_view message) {
        std::string out;
        json::Writer(out, json::Layout::compact)
            .begin_object()
            .key("code")
            .string(code)
            .key("message")
            .string(message)
            .end_object();
        return out;
    }

    // The LibraryService the commands get (a copy of service_ sharing its
    // cells): set a test's own preferences writer here.
    [[nodiscard]] LibraryService& managed_service() { return *app_->try_state<LibraryService>(); }

    // --- Policy and log ----------------------------------------------------------------
    void load_registry(std::string_view fixture) {
        auto loaded = win32::sim::load_registry_fixture(desktop_, fixture);
        ASSERT_TRUE(loaded.has_value()) << loaded.error();
    }
    // A policy under HKLM with these Libraries entries ("Name = folder") and DefaultLibrary.
    void set_policy(const std::vector<std::string>& libraries, std::string_view default_library = {}) {
        json::Array entries;
        for (const auto& entry : libraries) entries.emplace_back(entry);
        json::Object values{{"Libraries", json::Value(std::move(entries))}};
        if (!default_library.empty()) values.insert_or_assign("DefaultLibrary", std::string(default_library));
        load_registry(json::to_json_compact(
            json::Object{{R"(HKLM\SOFTWARE\Policies\Zuvrak\Pavix)", json::Value(std::move(values))}}));
    }
    // The log's lines without their date and time: "[WARN][target] message".
    [[nodiscard]] std::vector<std::string> log_lines() const {
        std::vector<std::string> lines;
        std::istringstream in(library::testing::read_text(root_ / "log" / "test.log"));
        std::string line;
        while (std::getline(in, line)) lines.push_back(line.size() > 22 ? line.substr(22) : line);
        return lines;
    }

    library::testing::TempFolder root_;
    win32::sim::Desktop desktop_;
    platform::ManualClock clock_;
    library::FaultyFileSystem fs_;
    User user_;
    RecorderService recorder_;
    LibraryService service_;
    EditLockSession locks_;
    std::unique_ptr<framework::App> app_;
    std::vector<library::LibraryEntry> listed_;  // add_listed_library's
};

}  // namespace pavix::app::testing
