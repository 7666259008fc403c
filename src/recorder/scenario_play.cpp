#include "recorder/scenario_play.h"

#ifndef _WIN32

#include <chrono>
#include <map>

#include "pavix/framework/app.h"
#include "pavix/framework/testing.h"
#include "pavix/json/parse.h"

namespace pavix::app {

namespace {

using namespace std::chrono_literals;

// The bar's page calls every recorder control a scenario can name.
constexpr std::string_view kBarWindow = "recorder-bar";

framework::Answer call_as_bar(framework::App& app, std::string_view command) {
    return framework::call_as_page(app, std::string(command), std::string(kBarWindow),
                                   framework::JsonArgs{*json::parse_json_value("{}")});
}

}  // namespace

ScenarioPlayOutcome play_scenario_into_recording(const win32::sim::Scenario& scenario, win32::sim::Desktop& desktop,
                                                 framework::App& app, const ScenarioPlayOptions& options) {
    static const std::map<std::string, std::string, std::less<>> commands = {{"pause", "recorder_pause"},
                                                                             {"resume", "recorder_resume"},
                                                                             {"captureNow", "recorder_capture_now"},
                                                                             {"addShortcut", "recorder_add_shortcut"},
                                                                             {"stop", "recorder_stop"}};
    const auto stopped = [&] { return options.stop && options.stop->load(); };
    const auto note = [&](const std::string& text) {
        if (options.note) options.note(text);
    };
    ScenarioPlayOutcome outcome;
    const auto settle = [&] {
        if (stopped()) return;
        outcome.settled = desktop.settle() && outcome.settled;
        for (int i = 0; i < 20 && !stopped(); ++i) {
            (void)call_as_bar(app, "recorder_bar_heartbeat");
            (void)desktop.clock().wait_for_waiters(2, 20ms);
            desktop.advance(10ms);
            outcome.settled = desktop.settle() && outcome.settled;
        }
    };
    scenario.play(desktop, settle, [&](std::string_view action) {
        if (stopped()) return;
        const auto command = commands.find(action);
        if (command == commands.end()) {
            note(std::string(action) + ": not a recorder control");
            outcome.refused = true;
            return;
        }
        // Told before the call: a run killed during it may have stopped.
        note("playing: " + command->first);
        const framework::Answer answer = call_as_bar(app, command->second);
        if (answer.kind != framework::Answer::Kind::value) {
            note(command->first + ": " + answer.body);
            outcome.refused = true;
        }
    });
    return outcome;
}

}  // namespace pavix::app

#endif
