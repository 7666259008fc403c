#pragma once
// The tests of a recording's road into a guide (finalising, recoveries, media
// copy, retakes): the library commands' fixture (app-data folder, library
// "lib1", lock session, simulated desktop) with recording sessions made on
// disk in its recordings folder and the recorder's held session and state
// set directly.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "../../tests/library_fixture.h"
#include "pavix/json/parse.h"

namespace pavix::app::testing {

namespace stdfs = std::filesystem;

// Every file, folder and link below `root`, by relative path, with each
// file's bytes and each link's target.
inline std::map<std::string, std::string> files_below(const stdfs::path& root) {
    std::map<std::string, std::string> tree;
    if (!stdfs::exists(root)) return tree;
    for (const auto& entry : stdfs::recursive_directory_iterator(root)) {
        const std::string name = stdfs::relative(entry.path(), root).string();
        if (entry.is_symlink())
            tree[name] = "<link to " + stdfs::read_symlink(entry.path()).string() + ">";
        else
            tree[name] = entry.is_directory() ? std::string("<folder>") : library::testing::read_text(entry.path());
    }
    return tree;
}

class RecordingToGuideTest : public LibraryTest {
protected:
    [[nodiscard]] stdfs::path recordings() const { return app_data() / "recordings"; }
    [[nodiscard]] stdfs::path guides() const { return library_folder() / "guides"; }

    // A session folder as a recording leaves it ("events", "media", "steps").
    stdfs::path make_session(std::string_view id, std::string_view session_json = {}) {
        const stdfs::path folder = recordings() / std::string(id);
        for (const char* sub : {"events", "media", "steps"}) stdfs::create_directories(folder / sub);
        const std::string json = session_json.empty()
                                     ? R"({"author": "Ann", "sessionId": ")" + std::string(id) + R"(", "title": "T"})"
                                     : std::string(session_json);
        library::testing::write_text(folder / "session.json", json);
        return folder;
    }
    static void write(const stdfs::path& file, std::string_view text) { library::testing::write_text(file, text); }

    // The session the recorder holds, and the recording state.
    void hold_session(std::string_view id, stdfs::path folder = {}) {
        std::scoped_lock lock(recorder_.core->mutex);
        recorder_.core->inner.session = new_recording_session(std::string(id), std::move(folder));
    }
    void pause_recording() {
        auto machine = recorder_.core->inner.state_machine.lock();
        ASSERT_TRUE(machine->transition_start());
        ASSERT_TRUE(machine->transition_pause(capture::PauseReason::User{}, 5));
    }
    void set_idle() { recorder_.core->inner.state_machine.lock()->state = capture::RecordingState::Idle{}; }

    // Expects the CommandError's code; its message too unless empty.
    static void expect_code(const framework::Answer& answer, std::string_view code, std::string_view message = {}) {
        ASSERT_EQ(answer.kind, framework::Answer::Kind::error_value) << answer.body;
        const auto error = json::parse_json_value(answer.body);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->find("code")->as_str(), code) << answer.body;
        if (!message.empty()) {
            EXPECT_EQ(error->find("message")->as_str(), message) << answer.body;
        }
    }
};

}  // namespace pavix::app::testing
