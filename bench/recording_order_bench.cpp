// A whole recording on a busy machine: src/recorder/tests/scenarios/
// whole_recording.json recorded by the back end as a page records it (the
// application started afresh for each recording, with test control and the
// scenario's simulated desktop, "recorder_start" called over its bridge, the
// scenario played into the recording by the back end itself), once on the
// machine as it is, then ten times while a spinning thread keeps every
// processor busy.
//
// Every busy run must journal the quiet run's facts, in the quiet run's
// order, with the same ticks, windows, elements and element lookups; the
// quiet run must journal what the scenario expects. Printed: how many busy
// runs kept them, and the wall time of a run, quiet and busy.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_folder.h"
#include "bench_machine.h"
#include "pavix/json/parse.h"
#include "pavix/json/write.h"
#include "recorder/scenario_records.h"

extern char** environ;

namespace {

namespace stdfs = std::filesystem;
namespace asio = boost::asio;
namespace json = pavix::json;
using Clock = std::chrono::steady_clock;

constexpr int kBusyRuns = 10;
constexpr auto kLongestRun = std::chrono::minutes(3);

std::string read_whole(const stdfs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One thread per processor, each spinning until the keeper goes.
class BusyProcessors {
public:
    BusyProcessors() {
        for (int i = 0; i < pavix::bench::machine_cpus(); ++i) {
            spinners_.emplace_back([this] {
                while (!stop_.load(std::memory_order_relaxed)) {
                }
            });
        }
    }
    ~BusyProcessors() {
        stop_ = true;
        for (std::thread& spinner : spinners_) spinner.join();
    }
    BusyProcessors(const BusyProcessors&) = delete;
    BusyProcessors& operator=(const BusyProcessors&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> spinners_;
};

// The back end, started with test control on the scenario's desktop: its
// standard input takes test-control lines, its standard output is read for
// "scenario played".
class BackEnd {
public:
    BackEnd(const stdfs::path& home, const stdfs::path& scenario) : home_(home) {
        int input[2];
        int output[2];
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (home / "stderr.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
        env.push_back("HOME=" + home.string());
        env.push_back("XDG_DATA_HOME=" + (home / "data").string());
        env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
        env.push_back("PAVIX_HEADLESS=1");
        env.push_back("PAVIX_TEST_CONTROL=1");
        env.push_back("PAVIX_TEST_SCENARIO=" + scenario.string());
        env.push_back("PAVIX_BRIDGE_INFO=" + (home / "bridge.json").string());
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = PAVIX_APP;
        char* argv[] = {program.data(), nullptr};
        if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        stdin_ = input[1];
        stdout_ = output[0];
    }
    ~BackEnd() {
        if (stdin_ >= 0) ::close(stdin_);  // the end of test control: the back end quits
        if (pid_ > 0) {
            int status = 0;
            for (int i = 0; i < 200 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (::waitpid(pid_, &status, WNOHANG) == 0) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
            }
        }
        if (stdout_ >= 0) ::close(stdout_);
    }
    BackEnd(const BackEnd&) = delete;
    BackEnd& operator=(const BackEnd&) = delete;

    [[nodiscard]] bool started() const { return pid_ > 0; }
    [[nodiscard]] std::string errors() const { return read_whole(home_ / "stderr.txt"); }

    // The bridge's port and the main window's token, once the back end wrote them.
    bool connect(Clock::time_point until) {
        const stdfs::path info = home_ / "bridge.json";
        while (Clock::now() < until) {
            if (const auto bridge = json::parse_json_value(read_whole(info))) {
                const auto port = (*bridge)["port"].as_u64();
                const auto main = (*bridge)["windows"]["main"].as_str();
                if (port && main) {
                    port_ = static_cast<unsigned short>(*port);
                    const std::string url(*main);
                    token_ = url.substr(url.find("#token=") + 7);
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // A command called as the main window calls it: its answer's body, or
    // nothing when the answer is not 200.
    std::optional<std::string> call(std::string_view command, std::string_view args) {
        asio::io_context context;
        asio::ip::tcp::socket socket(context);
        boost::system::error_code ec;
        socket.connect({asio::ip::make_address("127.0.0.1"), port_}, ec);
        if (ec) return std::nullopt;
        const std::string request = fmt::format(
            "POST /{} HTTP/1.1\r\nHost: ipc.localhost\r\nOrigin: http://pavix.localhost\r\npavix-token: {}\r\n"
            "Content-Type: application/json\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}",
            command, token_, args.size(), args);
        asio::write(socket, asio::buffer(request), ec);
        if (ec) return std::nullopt;
        std::string answer;
        asio::read(socket, asio::dynamic_buffer(answer), ec);
        const auto body = answer.find("\r\n\r\n");
        if (!answer.starts_with("HTTP/1.1 200") || body == std::string::npos) return std::nullopt;
        return answer.substr(body + 4);
    }

    void send_line(std::string_view line) {
        const std::string text = std::string(line) + "\n";
        (void)!::write(stdin_, text.data(), text.size());
    }

    // Reads the output until the play of the scenario ended: true when it
    // was played, false when it failed or did not end in time.
    bool wait_for_play(Clock::time_point until) {
        std::string output;
        char chunk[4096];
        while (Clock::now() < until) {
            pollfd ready{.fd = stdout_, .events = POLLIN, .revents = 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            const ssize_t got = ::read(stdout_, chunk, sizeof chunk);
            if (got <= 0) return false;
            output.append(chunk, static_cast<std::size_t>(got));
            if (output.find("scenario played\n") != std::string::npos) return true;
            if (output.find("scenario failed\n") != std::string::npos) return false;
        }
        return false;
    }

private:
    stdfs::path home_;
    pid_t pid_ = 0;
    int stdin_ = -1;
    int stdout_ = -1;
    unsigned short port_ = 0;
    std::string token_;
};

struct Run {
    std::vector<std::string> facts;  // the journal entries, in order
    double seconds = 0;
};

// One recording of the scenario by a fresh back end.
std::optional<Run> record(const stdfs::path& scenario, std::string& why) {
    const auto start = Clock::now();
    const auto until = start + kLongestRun;
    pavix::bench::BenchFolder home;
    BackEnd back_end(home.path(), scenario);
    if (!back_end.started() || !back_end.connect(until)) {
        why = "the back end did not start: " + back_end.errors();
        return std::nullopt;
    }
    const auto file = json::parse_json_value(read_whole(scenario));
    const json::Value& options = (*file)["start"];
    const std::string start_args = fmt::format(
        R"({{"title": "Busy", "options": {{"keys": {}, "output": false, "settleMs": 1500, "appSwitchSteps": {}}}}})",
        options["keys"].as_bool().value_or(false), options["appSwitchSteps"].as_bool().value_or(true));
    if (!back_end.call("recorder_start", start_args)) {
        why = "the recording did not start: " + back_end.errors();
        return std::nullopt;
    }
    if (!back_end.wait_for_play(until)) {
        why = "the scenario was not played: " + back_end.errors();
        return std::nullopt;
    }
    // The recording ends while the clock moves.
    for (;;) {
        const auto state = back_end.call("recorder_get_state", "{}");
        if (state) {
            const auto parsed = json::parse_json_value(*state);
            if (parsed && (*parsed)["state"].as_str() == "idle") break;
        }
        if (Clock::now() > until) {
            why = "the recording did not end";
            return std::nullopt;
        }
        back_end.send_line("advance 1000");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Run run;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<stdfs::path> entries;
    for (const auto& entry : stdfs::recursive_directory_iterator(home.path())) {
        if (entry.is_regular_file() && entry.path().parent_path().filename() == "events") entries.push_back(entry);
    }
    std::ranges::sort(entries);
    for (const stdfs::path& entry : entries) run.facts.push_back(read_whole(entry));
    return run;
}

// What a journal entry says of the user's step: its number, kind and tick,
// and its record's window, element, element lookup and purpose.
std::string step_of(const std::string& fact) {
    const auto envelope = json::parse_json_value(fact);
    if (!envelope) return "(no JSON)";
    const json::Value& record = (*envelope)["record"];
    const auto text = [](const json::Value& value) { return json::to_json_compact(value); };
    return fmt::format("{} {} tick {} window {} element {} lookup {} purpose {}", text((*envelope)["sequence"]),
                       text(record["kind"]), text(record["tickMs"]), text(record["window"]["title"]),
                       text(record["element"]["name"]), text(record["uia"]["status"]), text(record["purpose"]));
}

std::vector<std::string> steps_of(const Run& run) {
    std::vector<std::string> steps;
    for (const std::string& fact : run.facts) steps.push_back(step_of(fact));
    return steps;
}

void BM_WholeRecordingOnABusyMachine(benchmark::State& state) {
    const stdfs::path scenario = PAVIX_WHOLE_RECORDING;
    for (auto _ : state) {
        std::string why;
        const auto quiet = record(scenario, why);
        if (!quiet) {
            state.SkipWithError(("the quiet run: " + why).c_str());
            return;
        }
        const auto expected = pavix::app::read_scenario_expectation(read_whole(scenario));
        if (!expected) {
            state.SkipWithError(expected.error().c_str());
            return;
        }
        if (const auto differences = pavix::app::compare_scenario_records(*expected, quiet->facts);
            !differences.empty()) {
            state.SkipWithError(("the quiet run: " + differences.front()).c_str());
            return;
        }
        const std::vector<std::string> wanted = steps_of(*quiet);
        int kept = 0;
        int finished = 0;
        double busy_seconds = 0;
        std::string first_fault;
        {
            const BusyProcessors busy;
            for (int i = 0; i < kBusyRuns; ++i) {
                const auto run = record(scenario, why);
                if (!run) {
                    if (first_fault.empty()) first_fault = fmt::format("busy run {}: {}", i + 1, why);
                    continue;
                }
                ++finished;
                busy_seconds += run->seconds;
                const std::vector<std::string> got = steps_of(*run);
                if (got == wanted) {
                    ++kept;
                } else if (first_fault.empty()) {
                    first_fault = fmt::format("busy run {} journalled:\n  {}\nthe quiet run:\n  {}", i + 1,
                                              fmt::join(got, "\n  "), fmt::join(wanted, "\n  "));
                }
            }
        }
        std::printf("busy runs with the quiet run's steps in its order: %d of %d (load %s)\n", kept, kBusyRuns,
                    pavix::bench::load_average().c_str());
        std::printf("wall time of a run: %.1f s quiet, %.1f s on average while every processor is busy\n",
                    quiet->seconds, finished > 0 ? busy_seconds / finished : 0.0);
        state.counters["kept"] = kept;
        state.counters["quiet_s"] = quiet->seconds;
        state.counters["busy_s"] = finished > 0 ? busy_seconds / finished : 0.0;
        if (kept != kBusyRuns) {
            std::printf("%s\n", first_fault.c_str());
            state.SkipWithError(first_fault.c_str());
            return;
        }
    }
}

BENCHMARK(BM_WholeRecordingOnABusyMachine)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
