#include "recorder/scenario_play.h"

#ifndef _WIN32

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>
#include <thread>

#include "pavix/framework/app.h"
#include "pavix/framework/testing.h"
#include "pavix/json/parse.h"
#include "pavix/platform/thread.h"
#include "recorder/fact_channel.h"

namespace pavix::app {

namespace {

using namespace std::chrono_literals;

// How long (in real time) a round waits at most for the recording's threads.
constexpr std::chrono::milliseconds kThreadWaitLimit{10'000};

// The bar's page calls every recorder control a scenario can name.
constexpr std::string_view kBarWindow = "recorder-bar";

framework::Answer call_as_bar(framework::App& app, std::string_view command) {
    return framework::call_as_page(app, std::string(command), std::string(kBarWindow),
                                   framework::JsonArgs{*json::parse_json_value("{}")});
}

// The recording's threads that wait on the clock between two steps: the
// capture worker, the bar's watchdog, the UI Automation pre-reader and, when
// keystrokes are recorded (as asked and as the policy allows), the key
// thread. Nothing once the recording is stopping or has ended (a page may
// stop it at any time): its threads end one by one.
std::optional<std::size_t> clock_waiters(const capture::SharedStateMachine& recording) {
    const auto machine = recording.lock();
    if (machine->state.is<capture::RecordingState::Idle>() || machine->state.is<capture::RecordingState::Stopping>())
        return std::nullopt;
    return machine->keys_recorded ? 4 : 3;
}

// Whether no other thread of this process runs or waits for a processor:
// each one is blocked (on the clock, a channel, a message queue ...), so a
// thread that another one woke (the lookup worker handed a click) has done
// its work, however busy the machine is.
bool other_threads_blocked() {
    static const std::string_view journal_writer = platform::os_thread_name(kJournalWriterThread);
    const long self = ::syscall(SYS_gettid);
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return true;
    bool blocked = true;
    while (const dirent* entry = ::readdir(tasks)) {
        const long tid = std::strtol(entry->d_name, nullptr, 10);
        if (tid <= 0 || tid == self) continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/task/%ld/stat", tid);
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;  // the thread has ended
        char stat[512];
        const ssize_t n = ::read(fd, stat, sizeof stat - 1);
        ::close(fd);
        if (n <= 0) continue;
        // "tid (name) state ...": the name may hold anything, the state follows its last ")".
        const std::string_view text(stat, static_cast<std::size_t>(n));
        const auto close = text.rfind(')');
        if (close == std::string_view::npos || close + 2 >= text.size()) continue;
        // The journal writer only stores what the others made, and nothing
        // waits for it while the clock moves: it may go on meanwhile.
        const auto open = text.find('(');
        if (open < close && text.substr(open + 1, close - open - 1) == journal_writer) continue;
        if (text[close + 2] == 'R' || text[close + 2] == 'D') {
            blocked = false;
            break;
        }
    }
    ::closedir(tasks);
    return blocked;
}

// Waits (in real time, at most ten seconds) until no other thread is at work.
void wait_for_quiet_threads() {
    const auto until = std::chrono::steady_clock::now() + kThreadWaitLimit;
    while (!other_threads_blocked() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}

}  // namespace

ScenarioPlayOutcome play_scenario_into_recording(const win32::sim::Scenario& scenario, win32::sim::Desktop& desktop,
                                                 framework::App& app, const capture::SharedStateMachine& recording,
                                                 const ScenarioPlayOptions& options) {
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
    std::size_t requests_answered = 0;
    const auto answer_heartbeat = [&] {
        if (options.heartbeat_requests) {
            const std::size_t asked = options.heartbeat_requests();
            if (asked <= requests_answered) return;
            requests_answered = asked;
        }
        (void)call_as_bar(app, "recorder_bar_heartbeat");
        ++outcome.heartbeats;
    };
    if (options.heartbeat_requests && !stopped()) {
        (void)call_as_bar(app, "recorder_bar_heartbeat");
        ++outcome.heartbeats;
    }
    // The message queues, then UI Automation's events: a focus change the
    // step made reaches the focus handler before the clock moves on, as the
    // handler's call follows the change at once on a desktop that keeps up.
    const auto settle_desktop = [&] {
        outcome.settled = desktop.settle() && outcome.settled;
        outcome.settled = desktop.settle_uia_events() && outcome.settled;
    };
    const auto settle = [&] {
        if (stopped()) return;
        settle_desktop();
        for (int i = 0; i < 20 && !stopped(); ++i) {
            answer_heartbeat();
            if (const auto waiters = clock_waiters(recording))
                (void)desktop.clock().wait_for_waiters(*waiters, kThreadWaitLimit);
            wait_for_quiet_threads();
            desktop.advance(10ms);
            settle_desktop();
        }
        // What the last move woke is done before the next step.
        wait_for_quiet_threads();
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
