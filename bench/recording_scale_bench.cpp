// A long recording: 1,000 and 10,000 clicks on the simulated desktop, each
// with its window screenshot (1,280 × 720), and every tenth click going into
// a text field followed by a typed line, played through the real threads of
// a recording by the headless scenario runner (pavix_run_scenario: the
// application on the model backend, the input, key, capture and journal
// writer threads, the watchdog, every fact journalled and sent as an event).
//
// Per journalled fact, at both sizes: the runner's CPU time and wall time,
// and the bytes the session folder holds; beside them the runner's peak
// resident memory. The ratios of the large size to the small one are
// printed at the end (goal: at most 1.2 per fact, memory growing no faster
// than the number of facts).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "bench_folder.h"
#include "scale.h"

extern char** environ;

namespace {

namespace stdfs = std::filesystem;
using pavix::bench::write_file;

constexpr int kSmall = 1'000;
constexpr int kLarge = 10'000;

// The desktop: one editor window with two buttons and a text field. The
// clicks alternate between the buttons (never a double click); every tenth
// goes into the text field and a line is typed there.
std::string scenario(int clicks) {
    std::string input = R"({"foreground": "editor"}, {"wait": 300})";
    for (int i = 0; i < clicks; ++i) {
        if (i % 10 == 9) {
            input +=
                fmt::format(R"(, {{"click": [400, 400]}}, {{"type": "line {} of the report"}}, {{"wait": 300}})", i);
        } else {
            input += fmt::format(R"(, {{"click": [{}, 150]}})", i % 2 == 0 ? 150 : 250);
        }
    }
    input += R"(, {"wait": 1000}, {"wait": 1000}, {"wait": 1000}, {"recorder": "stop"})";
    return fmt::format(R"({{
  "start": {{"keys": true, "appSwitchSteps": true}},
  "processes": [{{"name": "notepad", "exe": "C:\\Windows\\System32\\notepad.exe"}}],
  "windows": [{{"name": "editor", "process": "notepad", "class": "Notepad", "title": "report.txt - Notepad",
    "bounds": [100, 100, 1380, 820], "elements": [
      {{"ref": "save", "controlType": "Button", "name": "Save", "bounds": [120, 140, 200, 170]}},
      {{"ref": "open", "controlType": "Button", "name": "Open", "bounds": [220, 140, 300, 170]}},
      {{"ref": "text", "controlType": "Edit", "name": "Text editor", "bounds": [110, 200, 1370, 810], "value": ""}}]}}],
  "input": [{}]
}})",
                       input);
}

struct Recording {
    double facts = 0;
    double cpu_seconds = 0;
    double wall_seconds = 0;
    double peak_rss_bytes = 0;
    double session_bytes = 0;
    double load = 0;
};

std::map<int, Recording>& recordings() {
    static std::map<int, Recording> all;
    return all;
}

// Runs the scenario runner on a generated scenario of `clicks` clicks.
std::optional<Recording> record(int clicks, std::string& why) {
    pavix::bench::BenchFolder folder;
    const stdfs::path scenario_file = folder.path() / "scenario.json";
    const stdfs::path work = folder.path() / "work";
    const stdfs::path errors = folder.path() / "stderr.txt";
    write_file(scenario_file, scenario(clicks));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string program = PAVIX_RUN_SCENARIO, scenario_arg = scenario_file.string(), work_arg = work.string();
    char* argv[] = {program.data(), scenario_arg.data(), work_arg.data(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        why = "the scenario runner could not be started: " + std::string(std::strerror(spawned));
        return std::nullopt;
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::ifstream in(errors);
        why = "the scenario runner failed: " + std::string(std::istreambuf_iterator<char>(in), {});
        return std::nullopt;
    }
    Recording r;
    r.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.cpu_seconds = pavix::bench::rusage_cpu_seconds(usage);
    r.peak_rss_bytes = static_cast<double>(usage.ru_maxrss) * 1024;
    r.load = pavix::bench::one_minute_load();
    const stdfs::path session = work / "appdata" / "Zuvrak" / "Pavix" / "recordings" / "run";
    for (const auto& entry : stdfs::recursive_directory_iterator(session)) {
        if (entry.is_regular_file()) r.session_bytes += static_cast<double>(entry.file_size());
    }
    for (const auto& entry : stdfs::directory_iterator(session / "events")) r.facts += entry.is_regular_file();
    return r;
}

void BM_LongRecording(benchmark::State& state) {
    const int clicks = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::string why;
        const auto r = record(clicks, why);
        if (!r) {
            state.SkipWithError(why.c_str());
            return;
        }
        if (r->facts < clicks) {
            state.SkipWithError(fmt::format("{} facts journalled for {} clicks", r->facts, clicks).c_str());
            return;
        }
        state.SetIterationTime(r->wall_seconds);
        recordings()[clicks] = *r;
        state.counters["facts"] = r->facts;
        state.counters["cpu_ms_per_fact"] = r->cpu_seconds * 1e3 / r->facts;
        state.counters["wall_ms_per_fact"] = r->wall_seconds * 1e3 / r->facts;
        state.counters["peak_rss_MB"] = r->peak_rss_bytes / 1e6;
        state.counters["session_KB_per_fact"] = r->session_bytes / 1e3 / r->facts;
        state.counters["load"] = r->load;
    }
}

BENCHMARK(BM_LongRecording)->Arg(kSmall)->Arg(kLarge)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::printf("a long recording: %d and %d clicks with screenshots, every tenth followed by typing\n", kSmall,
                kLarge);
    benchmark::RunSpecifiedBenchmarks();
    const auto& all = recordings();
    if (all.contains(kSmall) && all.contains(kLarge)) {
        const Recording& s = all.at(kSmall);
        const Recording& l = all.at(kLarge);
        std::printf("per fact, %.0f facts then %.0f (load %.1f then %.1f):\n", s.facts, l.facts, s.load, l.load);
        pavix::bench::print_per_item("CPU time per fact", "ms", s.cpu_seconds * 1e3 / s.facts,
                                     l.cpu_seconds * 1e3 / l.facts);
        pavix::bench::print_per_item("wall time per fact", "ms", s.wall_seconds * 1e3 / s.facts,
                                     l.wall_seconds * 1e3 / l.facts);
        pavix::bench::print_per_item("session folder per fact", "KB", s.session_bytes / 1e3 / s.facts,
                                     l.session_bytes / 1e3 / l.facts);
        pavix::bench::print_memory("peak resident memory of the runner", s.peak_rss_bytes, l.peak_rss_bytes,
                                   l.facts / s.facts);
    }
    benchmark::Shutdown();
    return 0;
}
