// The journal survives being killed. A helper process journals a seeded
// stream of facts with screenshots through the fact channel and the journal
// writer and acknowledges each stored fact on a pipe; it is killed with
// SIGKILL at random moments, or kills itself at a chosen file step. After
// each run the session folder is read back as recovery would read it.
//
// Every run prints its seed. PAVIX_CRASH_SEED sets the first seed (to repeat
// a failing run), PAVIX_CRASH_SCALE multiplies the number of runs (a longer
// hunt by hand: PAVIX_CRASH_SCALE=50).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "crash_steps.h"
#include "pavix/json/parse.h"
#include "tests/support/json_layout.h"
#include "pavix/library/fs/file_system.h"
#include "pavix/library/media/picture.h"

extern char** environ;

namespace pavix::app::crash {
namespace {

namespace fs = std::filesystem;

// Every file step happens at least once per fact (each writes its entry), so
// a kill at the nth arrival with n up to this is always reached.
constexpr std::uint64_t kFactsPerRun = 8;

std::uint64_t env_number(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    std::uint64_t value = 0;
    const std::string_view view(text);
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    return error == std::errc() && end == view.data() + view.size() ? value : fallback;
}

std::string read_whole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Outcome {
    std::vector<std::string> acknowledged;  // complete lines only
    int wait_status = 0;
};

// Runs the helper on `folder`. With `kill_after`, kills it with SIGKILL once
// that many facts were acknowledged (0: right after it started).
Outcome run_helper(const fs::path& folder, std::uint64_t seed, std::vector<std::string> step,
                   std::optional<std::size_t> kill_after) {
    std::vector<std::string> args{PAVIX_JOURNAL_CRASH_HELPER, folder.string(), std::to_string(seed),
                                  std::to_string(kFactsPerRun)};
    args.insert(args.end(), step.begin(), step.end());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int pipe_ends[2];
    EXPECT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    Outcome outcome;
    if (spawned != 0) {
        ADD_FAILURE() << "the helper did not start: " << spawned;
        ::close(pipe_ends[0]);
        return outcome;
    }

    bool killed = false;
    const auto kill_when_due = [&] {
        if (!killed && kill_after && outcome.acknowledged.size() >= *kill_after) {
            ::kill(pid, SIGKILL);
            killed = true;
        }
    };
    kill_when_due();
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipe_ends[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            outcome.acknowledged.push_back(pending.substr(0, end));
            pending.erase(0, end + 1);
            kill_when_due();
        }
    }
    ::close(pipe_ends[0]);
    while (::waitpid(pid, &outcome.wait_status, 0) < 0 && errno == EINTR) {
    }
    return outcome;
}

bool all_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::optional<library::RgbaPicture> decode_webp(const fs::path& file) {
    const std::string bytes = read_whole(file);
    auto picture = library::decode_image_limited(library::bytes_of(bytes), library::PictureFormat::WebP, 1'000'000);
    if (!picture) return std::nullopt;
    return std::move(*picture);
}

// Reads the session folder back as recovery would and checks what a crash
// may and may not leave.
void check_recovered_session(const fs::path& folder, const std::vector<std::string>& acknowledged) {
    std::map<std::uint64_t, std::string> entries;  // sequence → the entry without layout
    std::error_code ignored;
    for (const auto& file : fs::directory_iterator(folder / "events", ignored)) {
        const std::string name = file.path().filename();
        if (name.ends_with(".tmp")) continue;
        ASSERT_TRUE(name.size() == 25 && name.ends_with(".json") && all_digits(name.substr(0, 20))) << name;
        const std::string text = read_whole(file.path());
        const auto envelope = json::parse_json_value(text);
        ASSERT_TRUE(envelope.has_value()) << name << " is not whole: " << text;
        const auto sequence = envelope->find("sequence") ? envelope->find("sequence")->as_u64() : std::nullopt;
        ASSERT_EQ(sequence, std::stoull(name.substr(0, 20))) << name;
        ASSERT_TRUE(envelope->find("sessionId") && envelope->find("recordedAt") && envelope->find("record")) << name;
        const json::Value* capture = envelope->find("record")->find("capture");
        if (const json::Value* image = capture ? capture->find("image") : nullptr; image && !image->is_null()) {
            const auto picture = decode_webp(folder / "media" / std::string(image->as_str().value_or("")));
            ASSERT_TRUE(picture.has_value()) << name << " names a picture that does not decode";
            EXPECT_EQ(picture->width, capture->find("width")->as_u64());
            EXPECT_EQ(picture->height, capture->find("height")->as_u64());
        }
        entries[*sequence] = testing::without_layout(text);
    }
    for (const std::string& line : acknowledged) {
        const auto fact = json::parse_json_value(line);
        ASSERT_TRUE(fact.has_value()) << line;
        const auto sequence = fact->find("sequence")->as_u64();
        ASSERT_TRUE(sequence && entries.contains(*sequence)) << "an acknowledged fact is missing: " << line;
        EXPECT_EQ(entries[*sequence], line);
    }
    for (const auto& file : fs::directory_iterator(folder / "media", ignored)) {
        const std::string name = file.path().filename();
        if (name.ends_with(".tmp")) continue;
        ASSERT_TRUE(name.ends_with(".webp")) << name;
        EXPECT_TRUE(decode_webp(file.path()).has_value()) << name << " is not whole";
    }
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
        const std::string name = entry.path().filename();
        EXPECT_TRUE(name == "events" || name == "media") << "left over: " << name;
    }
}

class JournalCrashTest : public ::testing::Test {
protected:
    JournalCrashTest() {
        folder_ = fs::temp_directory_path() / ("pavix-journal-crash-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
    }
    ~JournalCrashTest() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // The helper ended by itself: every fact was handed over and acknowledged.
    static void expect_finished(const Outcome& outcome) {
        ASSERT_TRUE(WIFEXITED(outcome.wait_status)) << "status " << outcome.wait_status;
        EXPECT_EQ(WEXITSTATUS(outcome.wait_status), 0);
        EXPECT_EQ(outcome.acknowledged.size(), kFactsPerRun);
    }

    const std::uint64_t first_seed_ = env_number("PAVIX_CRASH_SEED", 20240301);
    const std::uint64_t scale_ = std::max<std::uint64_t>(1, env_number("PAVIX_CRASH_SCALE", 1));
    fs::path folder_;
};

// Twelve kills at random moments (times PAVIX_CRASH_SCALE), four to a case so
// that the cases run side by side.
constexpr std::uint64_t kMomentCases = 3;
constexpr std::uint64_t kMomentKillsPerCase = 4;

class JournalKilledAtAnyMoment : public JournalCrashTest, public ::testing::WithParamInterface<std::uint64_t> {};

TEST_P(JournalKilledAtAnyMoment, LosesNoAcknowledgedFact) {
    const std::uint64_t runs = kMomentKillsPerCase * scale_;
    for (std::uint64_t run = GetParam() * runs; run < (GetParam() + 1) * runs; ++run) {
        const std::uint64_t seed = first_seed_ + run;
        std::mt19937_64 plan(seed);
        const std::size_t kill_after = plan() % kFactsPerRun;
        std::printf("journal crash: seed %llu, killed after %zu acknowledged facts\n",
                    static_cast<unsigned long long>(seed), kill_after);
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        const Outcome outcome = run_helper(folder_, seed, {}, kill_after);
        if (!WIFSIGNALED(outcome.wait_status)) expect_finished(outcome);
        check_recovered_session(folder_, outcome.acknowledged);
        fs::remove_all(folder_);
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, JournalKilledAtAnyMoment, ::testing::Range<std::uint64_t>(0, kMomentCases));

// Each file step is a case of its own.
class JournalKilledAtAFileStep : public JournalCrashTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(JournalKilledAtAFileStep, LeavesNoPartialFile) {
    const std::size_t step = GetParam();
    const std::uint64_t runs_per_step = 2 * scale_;
    for (std::uint64_t run = 0; run < runs_per_step; ++run) {
        const std::uint64_t seed = first_seed_ + 1000 * (step + 1) + run;
        std::mt19937_64 plan(seed);
        const int nth = static_cast<int>(1 + plan() % kFactsPerRun);
        const std::string step_name(kFileStepNames[step]);
        std::printf("journal crash: seed %llu, killed at %s #%d\n", static_cast<unsigned long long>(seed),
                    step_name.c_str(), nth);
        SCOPED_TRACE(::testing::Message() << "seed " << seed << " " << step_name << " #" << nth);
        const Outcome outcome = run_helper(folder_, seed, {step_name, std::to_string(nth)}, std::nullopt);
        ASSERT_TRUE(WIFSIGNALED(outcome.wait_status)) << "the helper was not killed: " << outcome.wait_status;
        EXPECT_EQ(WTERMSIG(outcome.wait_status), SIGKILL);
        check_recovered_session(folder_, outcome.acknowledged);
        fs::remove_all(folder_);
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, JournalKilledAtAFileStep, ::testing::Range<std::size_t>(0, kFileStepNames.size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             std::string name(kFileStepNames[info.param]);
                             std::ranges::replace(name, '-', '_');
                             return name;
                         });

}  // namespace
}  // namespace pavix::app::crash
