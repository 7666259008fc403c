#include "test_control.h"

#include <cstdlib>
#include <deque>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "pavix/framework/window.h"
#include "shell/main_window.h"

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
            // Window and tray requests run on the event loop, in the order given.
            if (line.starts_with("close ")) {
                app.run_on_main([&app, label = line.substr(6)] {
                    if (framework::Window* window = app.window(label)) window->request_close();
                });
                continue;
            }
            if (line.starts_with("tray ")) {
                // Without a tray icon (none is built without a window icon) the
                // choice goes to the tray's own handler all the same.
                app.run_on_main([&app, id = line.substr(5)] {
                    if (app.tray())
                        app.trigger_tray_menu(id);
                    else
                        handle_tray_menu_event(app, id);
                });
                continue;
            }
            if (line.starts_with("shown ")) {
                app.run_on_main([&app, label = line.substr(6)] {
                    const framework::Window* window = app.window(label);
                    const bool shown = window && !window->is_closed() && window->is_visible();
                    std::cout << "shown " << label << (shown ? " true" : " false") << std::endl;
                });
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
