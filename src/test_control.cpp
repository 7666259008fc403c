#include "test_control.h"

#include <cstdlib>
#include <deque>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace pavix::app {
namespace {

bool test_control_on() {
    const char* on = std::getenv("PAVIX_TEST_CONTROL");
    return on && std::string_view(on) == "1";
}

// The scripted dialog answers: a path, or nothing for a cancelled dialog.
struct DialogAnswers {
    std::mutex mutex;
    std::deque<std::optional<std::string>> queue;
};

DialogAnswers& dialog_answers() {
    static DialogAnswers answers;
    return answers;
}

}  // namespace

framework::DialogPlugin::Chooser test_dialog_chooser() {
    if (!test_control_on()) return nullptr;
    return [](framework::DialogKind, const json::Value&) -> std::optional<std::string> {
        DialogAnswers& answers = dialog_answers();
        std::scoped_lock lock(answers.mutex);
        if (answers.queue.empty()) return std::nullopt;
        std::optional<std::string> answer = std::move(answers.queue.front());
        answers.queue.pop_front();
        return answer;
    };
}

void start_test_control(framework::App& app) {
    if (!test_control_on()) return;
    std::thread([&app] {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line == "quit") break;
            if (line.starts_with("dialog ")) {
                std::string answer = line.substr(7);
                DialogAnswers& answers = dialog_answers();
                std::scoped_lock lock(answers.mutex);
                if (answer == "cancel")
                    answers.queue.emplace_back(std::nullopt);
                else
                    answers.queue.emplace_back(std::move(answer));
                continue;
            }
            if (!line.starts_with("emit ")) continue;
            const auto label_end = line.find(' ', 5);
            const auto event_end = label_end == std::string::npos ? label_end : line.find(' ', label_end + 1);
            if (event_end == std::string::npos) continue;
            const std::string label = line.substr(5, label_end - 5);
            const std::string event = line.substr(label_end + 1, event_end - label_end - 1);
            std::string payload = line.substr(event_end + 1);
            if (label == "*")
                app.emit(event, std::move(payload));
            else
                app.emit_to(label, event, std::move(payload));
        }
        app.exit(0);
    }).detach();
}

}  // namespace pavix::app
