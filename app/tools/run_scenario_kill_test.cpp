// The scenario runner killed with SIGKILL part-way through the whole
// recording: after each kill, every fact it had printed is in the session
// folder whole, every entry and picture there is whole, and the folder is
// stopped only when the stop had been played. The moment of each kill is the
// arrival of a seeded number of printed lines, so the runs repeat.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pavix/json/parse.h"
#include "pavix/library/media/picture.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace pavix;

std::string read_whole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct KilledRun {
    std::vector<std::string> lines;  // the whole lines printed before the kill
    std::string errors;              // stderr
    bool ended_alone = false;        // the run ended before its kill
};

// Runs the runner in `work`, killing it when `kill_after` lines have arrived.
KilledRun run_and_kill(const fs::path& work, std::size_t kill_after) {
    KilledRun run;
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    const fs::path errors = work.string() + ".err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string runner = PAVIX_RUN_SCENARIO;
    const std::string scenario = PAVIX_WHOLE_RECORDING;
    const std::string folder = work.string();
    char* argv[] = {const_cast<char*>(runner.c_str()), const_cast<char*>(scenario.c_str()),
                    const_cast<char*>(folder.c_str()), nullptr};
    pid_t pid = 0;
    EXPECT_EQ(::posix_spawn(&pid, runner.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string pending;
    char buffer[4096];
    bool killed = kill_after == 0;
    if (killed) ::kill(pid, SIGKILL);
    for (;;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            run.lines.push_back(pending.substr(0, end));
            pending.erase(0, end + 1);
            if (!killed && run.lines.size() >= kill_after) {
                ::kill(pid, SIGKILL);
                killed = true;
            }
        }
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.ended_alone = WIFEXITED(status);
    if (run.ended_alone) {
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    run.errors = read_whole(errors);
    return run;
}

// Twelve kills in four cases of three, so the cases run side by side; each
// case draws all twelve moments from the same seed and takes its own three.
constexpr int kKillRounds = 12;
constexpr int kRoundsPerCase = 3;

class RunScenarioKillTest : public ::testing::TestWithParam<int> {};

TEST_P(RunScenarioKillTest, AKilledRunLeavesEveryPrintedFactWholeInTheFolder) {
    std::mt19937 random(20261214);  // fixed: the same moments every run
    const int first_round = GetParam() * kRoundsPerCase;
    const fs::path base =
        fs::temp_directory_path() / ("pavix-run-kill-" + std::to_string(::getpid()) + "-" + std::to_string(GetParam()));
    // The full run's lines tell how far the kill moments may reach.
    fs::remove_all(base);
    fs::create_directories(base);
    const KilledRun full = run_and_kill(base / "full", std::size_t(-1));
    ASSERT_TRUE(full.ended_alone) << full.errors;
    ASSERT_GE(full.lines.size(), 5u);
    std::uniform_int_distribution<std::size_t> moment(0, full.lines.size());
    std::size_t rounds_with_facts = 0;
    for (int round = 0; round < first_round + kRoundsPerCase; ++round) {
        const std::size_t kill_after = round == 0 ? 0 : moment(random);
        if (round < first_round) continue;
        SCOPED_TRACE("killed after " + std::to_string(kill_after) + " lines");
        const fs::path work = base / std::to_string(round);
        const KilledRun run = run_and_kill(work, kill_after);
        const auto at = run.errors.find("session folder: ");
        if (at == std::string::npos) {
            // Killed before the recording had a folder: nothing was printed.
            EXPECT_TRUE(run.lines.empty());
            continue;
        }
        const fs::path folder = run.errors.substr(at + 16, run.errors.find('\n', at) - at - 16);
        // Every entry and picture there is whole.
        std::size_t entries = 0;
        for (const auto& entry : fs::directory_iterator(folder / "events")) {
            if (entry.path().extension() != ".json") continue;
            ++entries;
            EXPECT_TRUE(json::parse_json_value(read_whole(entry.path())).has_value()) << entry.path();
        }
        for (const auto& picture : fs::directory_iterator(folder / "media")) {
            if (picture.path().extension() != ".webp") continue;
            const std::string bytes = read_whole(picture.path());
            EXPECT_TRUE(library::decode_image_limited(std::as_bytes(std::span(bytes)), library::PictureFormat::WebP,
                                                      library::kMaxPicturePixels)
                            .has_value())
                << picture.path();
        }
        // Every fact printed is there, as printed.
        std::size_t facts = 0;
        for (const std::string& line : run.lines) {
            const auto event = json::parse_json_value(line);
            ASSERT_TRUE(event.has_value()) << line;
            if (event->find("event")->as_str() != "recorder:fact") continue;
            ++facts;
            const json::Value& fact = *event->find("payload");
            const std::string number = std::to_string(*fact.find("sequence")->as_u64());
            const fs::path entry = folder / "events" / (std::string(20 - number.size(), '0') + number + ".json");
            const auto stored = json::parse_json_value(read_whole(entry));
            ASSERT_TRUE(stored.has_value()) << entry;
            EXPECT_EQ(*stored, fact) << entry;
        }
        EXPECT_GE(entries, facts);
        if (facts > 0) ++rounds_with_facts;
        if (fs::exists(folder / ".stopped")) {
            EXPECT_NE(run.errors.find("playing: stop"), std::string::npos);
        }
    }
    // The moments reach into the recording, not only its start.
    EXPECT_GE(rounds_with_facts, 1u);
    std::error_code ignored;
    fs::remove_all(base, ignored);
}

INSTANTIATE_TEST_SUITE_P(Rounds, RunScenarioKillTest, ::testing::Range(0, kKillRounds / kRoundsPerCase));

}  // namespace
