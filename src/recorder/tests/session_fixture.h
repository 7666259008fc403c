#pragma once
// The session commands' tests: the headless application with setup run (so
// the app-data folder and the recordings folder exist), session folders made
// on disk, answers checked as the page receives them, and whole trees
// compared to prove that a refused or failed command changed nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "../../tests/shell_fixture.h"
#include "../../tests/support/file_tree.h"  // tree_of
#include "pavix/json/write.h"
#include "pavix/library/fs/faulty_file_system.h"
#include "support/temp_folder.h"

namespace pavix::app::testing {

using framework::Answer;

class SessionTest : public ShellTest {
protected:
    // `adjust`: changes to the application context before it is built.
    explicit SessionTest(std::function<void(framework::Context&)> adjust = {}) {
        adjust_context_ = std::move(adjust);
        start();
        app_data_ = services_.user.cell->record.app_data_folder.value_or(fs::path());
    }

    // Where setup put the app-data folder (also after a test has taken it away).
    [[nodiscard]] fs::path app_data() const { return app_data_; }
    [[nodiscard]] fs::path recordings() const { return app_data() / "recordings"; }
    [[nodiscard]] fs::path library_folder() const { return *services_.recorder.core->inner.library_folder; }

    // A session folder as a start leaves it, with "session.json" by author Ann.
    fs::path make_session(std::string_view id, std::string_view session_json = kSessionJson) {
        const fs::path folder = recordings() / std::string(id);
        for (const char* sub : {"events", "media", "steps"}) fs::create_directories(folder / sub);
        if (!session_json.empty()) write_text_file(folder / "session.json", session_json);
        return folder;
    }

    // Makes the session the one the recorder holds, in the given state.
    void hold_session(std::string_view id, capture::RecordingState state, fs::path folder = {}) {
        std::scoped_lock lock(services_.recorder.core->mutex);
        services_.recorder.core->inner.session = new_recording_session(std::string(id), std::move(folder));
        services_.recorder.core->inner.state_machine.lock()->state = std::move(state);
    }
    void set_state(capture::RecordingState state) {
        std::scoped_lock lock(services_.recorder.core->mutex);
        services_.recorder.core->inner.state_machine.lock()->state = std::move(state);
    }

    // Calls and expects a success whose JSON text is `body`.
    void expect_answer(std::string command, std::string_view args, std::string_view body) {
        SCOPED_TRACE(command + " " + std::string(args));
        const Answer answer = call(std::move(command), args);
        EXPECT_EQ(answer.kind, Answer::Kind::value) << answer.body;
        EXPECT_EQ(answer.body, body);
    }
    // Calls and expects the CommandError {code, message}; the message is not
    // compared when empty.
    void expect_error(std::string command, std::string_view args, std::string_view code,
                      std::string_view message = {}) {
        SCOPED_TRACE(command + " " + std::string(args));
        const Answer answer = call(std::move(command), args);
        ASSERT_EQ(answer.kind, Answer::Kind::error_value) << answer.body;
        const auto error = json::parse_json_value(answer.body);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->find("code")->as_str(), code) << answer.body;
        if (!message.empty()) {
            EXPECT_EQ(error->find("message")->as_str(), message);
        }
    }

    // The payloads of one event sent to "main", in order.
    [[nodiscard]] std::vector<std::string> payloads(std::string_view event) const {
        std::vector<std::string> found;
        for (const auto& e : events_to("main"))
            if (e.event == event) found.push_back(e.payload);
        return found;
    }
    // The names of the events sent to "main", in order.
    [[nodiscard]] std::vector<std::string> event_names() const {
        std::vector<std::string> names;
        for (const auto& e : events_to("main")) names.push_back(e.event);
        return names;
    }

    fs::path app_data_;

    static constexpr std::string_view kSessionJson =
        R"({"author": "Ann", "sessionId": "s1", "settings": {"showUnnamedTyping": true}, "startedAt": 1, "title": "T"})";
};

}  // namespace pavix::app::testing
