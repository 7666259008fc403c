#include "pavix/library/fs/write_gate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include "pavix/library/fs/atomic_write.h"
#include "support/hooked_file_system.h"
#include "support/temp_folder.h"

namespace pavix::library {
namespace {

using testing::names_in;
using testing::read_text;
using testing::TempFolder;
using testing::write_text;
using Names = std::vector<std::string>;

// Writes stay closed for the rest of a process: each case closes them in a
// process of its own, which says what it found by its exit code (0: all as
// it should be) and why not on standard error.
class WriteGateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    template <class Case>
    static void in_own_process(Case run) {
        EXPECT_EXIT(std::_Exit(run() ? 0 : 1), ::testing::ExitedWithCode(0), "");
    }
    static bool check(bool holds, const char* what) {
        if (!holds) std::fprintf(stderr, "not so: %s\n", what);
        return holds;
    }

    TempFolder dir_;
};

TEST_F(WriteGateTest, OnceClosedNothingChangesAndTheRefusalSaysWhy) {
    in_own_process([&] {
        const Path target = dir_ / "guide.json";
        write_text(target, "old");
        write_text(dir_ / "other.json", "other");
        close_file_writes();
        const auto written = write_file_atomically(target, bytes_of("new"));
        FileSystem& fs = default_file_system();
        return check(!written && written.error().text() == kWritesClosedText, "the write is refused") &
               check(read_text(target) == "old", "the file keeps its content") &
               check(names_in(dir_.path()) == Names{"guide.json", "other.json"}, "no temporary file is left") &
               check(!fs.remove_file(dir_ / "other.json"), "a removal is refused") &
               check(!fs.create_folder(dir_ / "new"), "a new folder is refused") &
               check(!fs.rename_replace(target, dir_ / "moved.json"), "a rename is refused") &
               check(!fs.sync_folder(dir_.path()), "nothing is waited for on the disk") &
               check(fs.read_file(target, 100).value_or("") == "old", "reading goes on");
    });
}

// Work under way as writes close: its next change is refused, and its
// failure path still removes its own temporary file.
TEST_F(WriteGateTest, WorkCutShortRemovesItsOwnTemporaryFile) {
    in_own_process([&] {
        const Path target = dir_ / "step.json";
        write_text(target, "old");
        testing::HookedFileSystem fs;
        fs.before_rename_replace = [](const Path&) {
            close_file_writes();
            return true;
        };
        const auto written = write_file_atomically(target, bytes_of("new"), fs);
        return check(!written, "the rename is refused") & check(read_text(target) == "old", "the file is as it was") &
               check(names_in(dir_.path()) == Names{"step.json"}, "its temporary file is gone");
    });
}

// The temporary files of work that never came back are removed as the
// process ends; nothing else is.
TEST_F(WriteGateTest, TheEndRemovesOnlyTheTemporaryFilesOfUnfinishedWork) {
    in_own_process([&] {
        write_text(dir_ / "g.zuvpavix.0123.tmp", "half a package");
        write_text(dir_ / "done.tmp", "finished work's");
        write_text(dir_ / "keep.json", "the user's");
        { const UnfinishedTemporary finished(dir_ / "done.tmp"); }
        const UnfinishedTemporary unfinished(dir_ / "g.zuvpavix.0123.tmp");
        close_file_writes();
        remove_unfinished_temporaries();
        return check(names_in(dir_.path()) == Names{"done.tmp", "keep.json"}, "only the unfinished one went");
    });
}

// The end closes writes, waits for a change that got through before (a
// rename on a slow share, say) and only then makes its own last changes;
// nobody else's get through meanwhile.
TEST_F(WriteGateTest, TheEndMakesItsOwnChangesOnlyOnceTheLastChangeUnderWayHasLanded) {
    in_own_process([&] {
        write_text(dir_ / "mine.lock", "this run's");
        write_text(dir_ / "other.json", "other");
        std::optional<std::expected<WriteCall, IoError>> under_way(begin_write_call());
        const bool counted = under_way->has_value();
        close_file_writes();
        const auto soon = [] { return std::chrono::steady_clock::now() + std::chrono::milliseconds(50); };
        const bool waited = !wait_for_write_calls(soon());
        std::thread lands([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            under_way.reset();
        });
        const bool landed = wait_for_write_calls(std::chrono::steady_clock::now() + std::chrono::seconds(30));
        lands.join();
        FileSystem& fs = default_file_system();
        bool others_refused = true;
        bool own_went = false;
        {
            const FinalWrites final_writes;
            std::thread other([&] { others_refused = !fs.remove_file(dir_ / "other.json"); });
            other.join();
            own_went = fs.remove_file(dir_ / "mine.lock").has_value();
        }
        return check(counted, "a change is let through while writes are open") &
               check(waited, "a change under way is waited for") & check(landed, "and its end is seen") &
               check(own_went, "the end's own change goes through") &
               check(others_refused, "another thread's does not meanwhile") &
               check(!fs.create_folder(dir_ / "later"), "nor anything once the end's own are done") &
               check(names_in(dir_.path()) == Names{"other.json"}, "only the end's own change was made");
    });
}

}  // namespace
}  // namespace pavix::library
