// Two runs of Pavix (two processes, one shared library) working on one guide
// at the same time: the edit lock lets only one of them change the guide at a
// time, so a counter kept in a step, raised by whoever edits, loses no
// raise; a run that opened read-only is refused (or, once the other has let
// go, allowed) and a refused write leaves nothing behind.
//
// The parent test starts this test binary twice, running only the worker
// test below, with the shared library and the worker's name in the
// environment.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "library_fixture.h"
#include "pavix/json/write.h"
#include "pavix/library/util/unique_suffix.h"

extern char** environ;

namespace pavix::app {
namespace {

using testing::LibraryTest;
namespace stdfs = std::filesystem;

constexpr int kContentionRounds = 40;
constexpr auto kContentionTimeLimit = std::chrono::seconds(30);
constexpr const char* kContentionLibraryVariable = "PAVIX_CONTENTION_LIBRARY";
constexpr const char* kContentionNameVariable = "PAVIX_CONTENTION_NAME";
constexpr const char* kContentionOtherVariable = "PAVIX_CONTENTION_OTHER";

std::string contention_environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Starts this binary running only the worker test; answers its process id.
pid_t start_contention_worker(const stdfs::path& library, const std::string& name, const std::string& other) {
    const std::string exe = stdfs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> arguments = {exe, "--gtest_filter=LibraryContentionWorker.DISABLED_RaisesTheCounter",
                                          "--gtest_also_run_disabled_tests"};
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) environment.emplace_back(*variable);
    environment.push_back(std::string(kContentionLibraryVariable) + "=" + library.string());
    environment.push_back(std::string(kContentionNameVariable) + "=" + name);
    environment.push_back(std::string(kContentionOtherVariable) + "=" + other);
    const auto pointers = [](std::vector<std::string>& texts) {
        std::vector<char*> out;
        for (auto& text : texts) out.push_back(text.data());
        out.push_back(nullptr);
        return out;
    };
    auto argv = pointers(arguments);
    auto envp = pointers(environment);
    pid_t pid = 0;
    EXPECT_EQ(::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
    return pid;
}

// One run: its own app-data folder and lock session, the shared library.
class LibraryContentionWorker : public LibraryTest {
protected:
    LibraryContentionWorker() : LibraryTest(library::unique_temp_suffix()) {
        shared_ = contention_environment(kContentionLibraryVariable);
        name_ = contention_environment(kContentionNameVariable);
        other_ = contention_environment(kContentionOtherVariable);
        user_.cell->record.display_name = name_;
        recorder_.core->inner.library_folder = shared_;
    }

    framework::Answer on_guide(std::string command, json::Object more = {}) {
        more.insert_or_assign("libraryId", "lib1");
        more.insert_or_assign("guideId", "g1");
        return call(std::move(command), json::Value(std::move(more)));
    }
    // Saves a whole step document of that id with these members over it.
    framework::Answer save_step(std::string_view id, json::Object members = {}) {
        json::Value step = library::testing::valid_step(id);
        for (json::Member& member : members) step.as_object()->insert_or_assign(member.key, std::move(member.value));
        return on_guide("library_save_step", json::Object{{"step", std::move(step)}});
    }

    stdfs::path shared_;
    std::string name_;
    std::string other_;
};

TEST_F(LibraryContentionWorker, DISABLED_RaisesTheCounter) {
    ASSERT_FALSE(shared_.empty());
    const auto deadline = std::chrono::steady_clock::now() + kContentionTimeLimit;
    // Both runs start their rounds together, once both are ready.
    library::testing::write_text(shared_ / ("ready-" + name_), "");
    while (!stdfs::exists(shared_ / ("ready-" + other_)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    const std::vector<std::string> refusals = {
        other_ + " is editing this guide now, so this change wasn't saved here.",
        "Someone else is editing this guide now, so this change wasn't saved here."};
    int raises = 0;
    for (int round = 0; round < kContentionRounds && std::chrono::steady_clock::now() < deadline; ++round) {
        SCOPED_TRACE(round);
        const framework::Answer opened = on_guide("library_open_for_editing", json::Object{{"takeOver", false}});
        ASSERT_EQ(opened.kind, framework::Answer::Kind::value) << opened.body;
        if (opened.body == R"({"kind":"editing"})") {
            const framework::Answer loaded = on_guide("library_load_guide");
            const auto guide = json::parse_json_value(loaded.body);
            ASSERT_TRUE(guide) << loaded.body;
            std::uint64_t count = 0;
            for (const json::Value& step : *(*guide)["steps"].as_array())
                if (step["id"].as_str() == "counter") count = step["count"].as_u64().value_or(0);
            expect_value(save_step("counter", json::Object{{"count", count + 1}}), "null");
            ++raises;
            expect_value(on_guide("library_release_lock"), "null");
        } else {
            ASSERT_TRUE(opened.body.starts_with(R"({"kind":"readOnly","lock":{"name":")" + other_ + "\""))
                << opened.body;
            const std::string probe = "probe-" + name_ + "-" + std::to_string(round);
            const framework::Answer probed = save_step(probe);
            const bool written = stdfs::exists(shared_ / "guides" / "g1" / "steps" / (probe + ".json"));
            if (probed.kind == framework::Answer::Kind::value) {
                EXPECT_EQ(probed.body, "null");
                EXPECT_TRUE(written);
            } else {
                const auto error = json::parse_json_value(probed.body);
                ASSERT_TRUE(error) << probed.body;
                EXPECT_EQ((*error)["code"], json::Value("lockLost"));
                EXPECT_NE(std::ranges::find(refusals, (*error)["message"].as_str().value_or("")), refusals.end())
                    << probed.body;
                EXPECT_FALSE(written);
            }
        }
    }
    library::testing::write_text(shared_ / ("raises-" + name_), std::to_string(raises));
}

TEST(LibraryContention, TwoRunsRaiseOneCounterWithoutLosingARaise) {
    library::testing::TempFolder shared;
    library::testing::write_text(shared / ".zuvrak-library.json",
                                 R"({"formatVersion": 1, "id": "lib1", "name": "Shared"})");
    library::testing::make_guide(shared.path(), "g1");
    library::testing::write_text(shared / "guides" / "g1" / "steps" / "counter.json",
                                 R"({"formatVersion": 1, "id": "counter", "count": 0})");

    const pid_t first = start_contention_worker(shared.path(), "Ada", "Bo");
    const pid_t second = start_contention_worker(shared.path(), "Bo", "Ada");
    for (const pid_t worker : {first, second}) {
        int status = 0;
        ASSERT_EQ(::waitpid(worker, &status, 0), worker);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "worker " << worker << " status " << status;
    }

    const int raises = std::stoi(library::testing::read_text(shared / "raises-Ada")) +
                       std::stoi(library::testing::read_text(shared / "raises-Bo"));
    EXPECT_GT(raises, 0);
    const json::Value counter = library::testing::parse_file(shared / "guides" / "g1" / "steps" / "counter.json");
    EXPECT_EQ(counter["count"].as_u64(), static_cast<std::uint64_t>(raises));
    for (const auto& entry : stdfs::recursive_directory_iterator(shared.path()))
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

}  // namespace
}  // namespace pavix::app
