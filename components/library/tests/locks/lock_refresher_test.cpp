#include "pavix/library/locks/lock_refresher.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "pavix/library/fs/faulty_file_system.h"
#include "pavix/platform/log.h"
#include "support/hooked_file_system.h"
#include "support/library_files.h"
#include "support/log_lines.h"
#include "support/temp_folder.h"

namespace pavix::library {
namespace {

using namespace std::chrono_literals;
using testing::LogLines;
using testing::make_guide;
using testing::read_text;
using testing::TempFolder;
using testing::write_text;
namespace stdfs = std::filesystem;

using testing::kMine;
using testing::kTheirs;

class FakeEmitter final : public EventEmitter {
public:
    void emit(std::string_view event, std::string payload_json) override {
        std::scoped_lock lock(mutex_);
        events_.emplace_back(std::string(event), std::move(payload_json));
    }
    [[nodiscard]] std::vector<std::pair<std::string, std::string>> events() const {
        std::scoped_lock lock(mutex_);
        return events_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> events_;
};

class LockRefresherTest : public ::testing::Test {
protected:
    // A guide of the library "lib" that this run holds.
    Path hold(std::string_view guide_id) {
        const Path folder = make_guide(root_.path(), guide_id);
        service_.add_held_lock(
            {.library_id = "lib", .guide_id = std::string(guide_id), .library_folder = root_.path()});
        return folder / ".lock";
    }
    LockFileReading lock_at(const Path& file) { return read_edit_lock(file); }

    TempFolder root_;
    LockService service_{std::string(kMine)};
    FakeEmitter events_;
    platform::ManualClock clock_;  // 2024-03-01T00:00:00.000Z
    LogLines log_;
    FaultyFileSystem fs_;
    LockRefresher refresher_{[this] { return &service_; }, events_, clock_, fs_};
};

TEST_F(LockRefresherTest, WithNothingHeldAPassWritesAndLogsNothing) {
    make_guide(root_.path(), "g1");
    refresher_.refresh_held_locks();
    EXPECT_EQ(fs_.calls(FsOp::any), 0);
    EXPECT_TRUE(log_.take().empty());
    EXPECT_TRUE(events_.events().empty());
}

TEST_F(LockRefresherTest, RaisesTheCounterOfItsOwnLockAndKeepsTheRest) {
    const Path file = hold("g1");
    const EditLock mine{
        .name = "Me", .pc = "MY-PC", .session = std::string(kMine), .counter = 41, .since = "2024-02-01T08:00:00.000Z"};
    write_text(file, R"({"name":"Me","pc":"MY-PC","session":")" + std::string(kMine) +
                         R"(","counter":41,"since":"2024-02-01T08:00:00.000Z","note":"gone after a write"})");
    refresher_.refresh_held_locks();
    EditLock expected = mine;
    expected.counter = 42;
    EXPECT_EQ(read_text(file), edit_lock_json(expected));
    EXPECT_TRUE(log_.take().empty());

    // The counter wraps rather than overflowing.
    expected.counter = UINT64_MAX;
    write_text(file, edit_lock_json(expected));
    refresher_.refresh_held_locks();
    EXPECT_EQ(lock_at(file).lock.counter, 0u);
}

TEST_F(LockRefresherTest, WritesAVanishedOrDamagedLockAnewWithoutNameOrPc) {
    const Path vanished = hold("g1");
    const Path damaged = hold("g2");
    write_text(damaged, "{\"name\":");
    clock_.advance(90'250ms);
    refresher_.refresh_held_locks();
    const EditLock fresh{
        .name = "", .pc = "", .session = std::string(kMine), .counter = 0, .since = "2024-03-01T00:01:30.250Z"};
    EXPECT_EQ(lock_at(vanished).lock, fresh);
    EXPECT_EQ(lock_at(damaged).lock, fresh);
    EXPECT_TRUE(log_.take().empty());
}

TEST_F(LockRefresherTest, ATakeOverForgetsTheGuideAndTellsThePageOnce) {
    const Path file = hold("g1");
    const std::string theirs = R"({"name":"Ann \"A\"","pc":"PC-7","session":")" + std::string(kTheirs) +
                               R"(","counter":3,"since":"2024-02-29T23:59:59.999Z"})";
    write_text(file, theirs);
    const int creates_before = fs_.calls(FsOp::create);

    refresher_.refresh_held_locks();
    EXPECT_EQ(log_.take(),
              std::vector<std::string>{"INFO [zuvrak_pavix_lib::locks] Someone else took over editing guide g1"});
    ASSERT_EQ(events_.events().size(), 1u);
    EXPECT_EQ(events_.events()[0].first, "library:lock-lost");
    EXPECT_EQ(events_.events()[0].second,
              R"({"libraryId":"lib","guideId":"g1","lock":{"name":"Ann \"A\"","pc":"PC-7","session":")" +
                  std::string(kTheirs) + R"(","counter":3,"since":"2024-02-29T23:59:59.999Z"}})");
    EXPECT_EQ(read_text(file), theirs);
    EXPECT_EQ(fs_.calls(FsOp::create), creates_before);
    EXPECT_TRUE(service_.held_locks().empty());

    refresher_.refresh_held_locks();  // the guide is no longer visited
    EXPECT_EQ(events_.events().size(), 1u);
    EXPECT_TRUE(log_.take().empty());
}

TEST_F(LockRefresherTest, AGuideThatIsGoneWarnsOnEveryPassAndKeepsItsEntry) {
    const Path file = hold("g1");
    write_text(file, "left as it is");
    stdfs::remove(file.parent_path() / "guide.json");
    const std::string warning =
        "WARN [zuvrak_pavix_lib::locks] heartbeat for g1 failed: The guide was not found. It may have been moved or "
        "deleted.";
    refresher_.refresh_held_locks();
    refresher_.refresh_held_locks();
    EXPECT_EQ(log_.take(), (std::vector<std::string>{warning, warning}));
    EXPECT_EQ(read_text(file), "left as it is");
    EXPECT_EQ(service_.held_locks().size(), 1u);
}

TEST_F(LockRefresherTest, ALockThatCannotBeReadIsNotOverwritten) {
    const Path file = hold("g1");
    write_text(file, edit_lock_json({.name = "Ann", .pc = "PC-7", .session = std::string(kTheirs), .counter = 3}));
    const std::string before = read_text(file);
    fs_.fail_nth(FsOp::read, 1);
    refresher_.refresh_held_locks();
    EXPECT_EQ(log_.take(), std::vector<std::string>{"WARN [zuvrak_pavix_lib::locks] heartbeat for g1 failed: Pavix "
                                                    "could not read or write the library: Input/output error (os "
                                                    "error 5)"});
    EXPECT_EQ(read_text(file), before);
    EXPECT_TRUE(events_.events().empty());
    EXPECT_EQ(service_.held_locks().size(), 1u);  // the next pass tries again
}

TEST_F(LockRefresherTest, AFailedWriteWarnsAndTheNextPassTriesAgain) {
    const Path file = hold("g1");
    write_text(file, edit_lock_json({.name = "Me", .pc = "P", .session = std::string(kMine), .counter = 7}));
    fs_.fail_nth(FsOp::rename, 1);
    refresher_.refresh_held_locks();
    ASSERT_EQ(log_.take().size(), 1u);
    EXPECT_EQ(lock_at(file).lock.counter, 7u);
    refresher_.refresh_held_locks();
    EXPECT_EQ(lock_at(file).lock.counter, 8u);
}

// A release that lands while a pass is visiting the guide must not leave a
// lock behind that nobody refreshes or releases.
TEST_F(LockRefresherTest, AGuideReleasedDuringThePassGetsNoLockBack) {
    for (const bool lock_existed : {true, false}) {
        SCOPED_TRACE(lock_existed);
        const Path file = hold("g1");
        if (lock_existed) {
            write_text(file, edit_lock_json({.name = "Me", .session = std::string(kMine), .counter = 1}));
        } else {
            stdfs::remove(file);
        }
        testing::HookedFileSystem fs;
        const auto release = [&](const Path&) {
            EXPECT_TRUE(service_.release(root_.path(), "lib", "g1", fs));
            return true;
        };
        // Between the reading and the write: the release deletes the file
        // (or finds none) and forgets the guide.
        fs.before_create_new = release;
        LockRefresher refresher([this] { return &service_; }, events_, clock_, fs);
        refresher.refresh_held_locks();
        EXPECT_FALSE(stdfs::exists(file));
        EXPECT_TRUE(service_.held_locks().empty());
        EXPECT_TRUE(log_.take().empty());
    }
}

TEST_F(LockRefresherTest, TheLoopRunsAPassEveryMinuteByTheClockAndStops) {
    const Path file = hold("g1");
    write_text(file, edit_lock_json({.name = "Me", .session = std::string(kMine), .counter = 0}));
    std::jthread thread([this](std::stop_token stop) { refresher_.run(stop); });
    // Moves the clock on a second at a time until the next pass has run, and
    // answers how far it moved: never less than a minute, though more when
    // the thread starts its wait only after some of the steps.
    const auto clock_time_until_pass = [&](std::uint64_t pass) {
        const auto before = clock_.elapsed();
        const auto give_up = std::chrono::steady_clock::now() + 20s;  // a hung loop fails instead of blocking
        while (refresher_.completed_passes() < pass && std::chrono::steady_clock::now() < give_up) {
            clock_.advance(1s);
            for (int i = 0; i < 1000 && refresher_.completed_passes() < pass; ++i) std::this_thread::yield();
        }
        EXPECT_EQ(refresher_.completed_passes(), pass);
        return clock_.elapsed() - before;
    };
    EXPECT_GE(clock_time_until_pass(1), 60s);
    EXPECT_EQ(lock_at(file).lock.counter, 1u);
    EXPECT_GE(clock_time_until_pass(2), 60s);
    EXPECT_EQ(lock_at(file).lock.counter, 2u);
    thread.request_stop();
    thread.join();  // a stop ends the wait at once
    EXPECT_EQ(refresher_.completed_passes(), 2u);
}

TEST_F(LockRefresherTest, APassWithoutAServiceIsSkipped) {
    hold("g1");
    LockRefresher refresher([] { return nullptr; }, events_, clock_, fs_);
    refresher.refresh_held_locks();
    EXPECT_EQ(fs_.calls(FsOp::any), 0);
}

TEST(LockService, ForgetsEveryEntryOfAGuideWhateverItsFolder) {
    LockService service;
    EXPECT_EQ(service.session().size(), 32u);
    service.add_held_lock({.library_id = "lib", .guide_id = "g1", .library_folder = "/a/lib"});
    service.add_held_lock({.library_id = "lib", .guide_id = "g1", .library_folder = "/b/lib"});
    service.add_held_lock({.library_id = "lib", .guide_id = "g1", .library_folder = "/a//lib"});  // the same path
    service.add_held_lock({.library_id = "lib", .guide_id = "G1", .library_folder = "/a/lib"});
    service.add_held_lock({.library_id = "lib2", .guide_id = "g1", .library_folder = "/a/lib"});
    EXPECT_EQ(service.held_locks().size(), 4u);
    service.forget_held_lock("lib", "g1");
    EXPECT_EQ(service.held_locks().size(), 2u);
    service.forget_held_lock("lib", "nothing");
    EXPECT_EQ(service.held_locks().size(), 2u);
}

}  // namespace
}  // namespace pavix::library
