#include "test_control.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

namespace pavix::app {

void start_test_control(framework::App& app) {
    const char* on = std::getenv("PAVIX_TEST_CONTROL");
    if (!on || std::string_view(on) != "1") return;
    std::thread([&app] {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line == "quit") break;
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
