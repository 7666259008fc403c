// The edit-lock commands and the guard: taking, keeping and taking over a
// guide's lock, staleness by the library service's clock, cloud placeholders,
// and giving the lock back.

#include <gtest/gtest.h>

#include "library/edit_locks.h"
#include "library_fixture.h"

namespace pavix::app {
namespace {

using testing::LibraryTest;
namespace stdfs = std::filesystem;

constexpr std::string_view kEditing = R"({"kind":"editing"})";
constexpr std::string_view kBobReadOnly =
    R"({"kind":"readOnly","lock":{"name":"Bob","pc":"BOB-PC","session":"b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0",)"
    R"("counter":3,"since":"2024-05-01T09:30:00.250Z"}})";

class LibraryLocksTest : public LibraryTest {
protected:
    LibraryLocksTest() { add_guide("g1"); }

    framework::Answer open(bool take_over = false) {
        return call("library_open_for_editing",
                    json::Object{{"libraryId", "lib1"}, {"guideId", "g1"}, {"takeOver", take_over}});
    }
    framework::Answer release(std::string_view library_id = "lib1") {
        return call("library_release_lock", json::Object{{"libraryId", std::string(library_id)}, {"guideId", "g1"}});
    }
    framework::Answer save_step(std::string_view step_id) {
        return call(
            "library_save_step",
            json::Object{{"libraryId", "lib1"}, {"guideId", "g1"}, {"step", library::testing::valid_step(step_id)}});
    }
    [[nodiscard]] library::EditLock lock_on_disk() const {
        return library::read_edit_lock(guide_folder("g1") / ".lock").lock;
    }
    [[nodiscard]] bool held() const { return locks_.locks->is_held(library::HeldLock{"lib1", "g1", library_folder()}); }
    [[nodiscard]] std::vector<std::string> take_over_lines() const {
        std::vector<std::string> lines;
        for (const std::string& line : log_lines())
            if (line.find("taking over") != std::string::npos) lines.push_back(line);
        return lines;
    }
};

TEST_F(LibraryLocksTest, TheGuardPassesForNoInvalidOrOwnLockAndNamesAnyOtherHolder) {
    expect_value(save_step("free"), "null");
    library::testing::write_text(guide_folder("g1") / ".lock", "{\"name\":");
    expect_value(save_step("damaged"), "null");
    write_lock("g1", {.name = "Me", .pc = "X", .session = std::string(kSession), .counter = 9, .since = ""});
    expect_value(save_step("own"), "null");

    write_lock("g1", foreign_lock());
    expect_error(save_step("foreign"), "lockLost", "Bob is editing this guide now, so this change wasn't saved here.");
    // A lock that is there but cannot be read keeps everyone out.
    fs_.fail_every(library::FsOp::read);
    expect_error(save_step("unreadable"), "lockLost",
                 "Someone else is editing this guide now, so this change wasn't saved here.");
    fs_.clear_faults();
    EXPECT_EQ(library::testing::names_in(guide_folder("g1") / "steps"),
              (std::vector<std::string>{"damaged.json", "free.json", "own.json"}));
}

TEST_F(LibraryLocksTest, OpeningAFreeGuideTakesItsLockAndReopeningKeepsIt) {
    expect_value(open(), kEditing);
    const library::EditLock taken = lock_on_disk();
    EXPECT_EQ(taken.name, "Ann Example");
    EXPECT_EQ(taken.pc, "DESK-7");
    EXPECT_EQ(taken.session, kSession);
    EXPECT_EQ(taken.counter, 0u);
    EXPECT_EQ(taken.since.size(), 24u);
    EXPECT_TRUE(held());

    const std::string file = read_file(guide_folder("g1") / ".lock");
    clock_.advance(std::chrono::hours(1));
    expect_value(open(), kEditing);
    expect_value(open(true), kEditing);
    EXPECT_EQ(read_file(guide_folder("g1") / ".lock"), file);
    EXPECT_EQ(locks_.locks->held_locks().size(), 1u);
    EXPECT_TRUE(take_over_lines().empty());
}

TEST_F(LibraryLocksTest, AnotherPcsLockOpensReadOnlyUntilItStaysUnchangedFor600Seconds) {
    write_lock("g1", foreign_lock());
    const std::string file = read_file(guide_folder("g1") / ".lock");
    expect_value(open(), kBobReadOnly);
    EXPECT_FALSE(held());
    EXPECT_EQ(read_file(guide_folder("g1") / ".lock"), file);

    clock_.advance(std::chrono::seconds(599));
    expect_value(open(), kBobReadOnly);
    clock_.advance(std::chrono::seconds(1));
    expect_value(open(), kEditing);
    EXPECT_EQ(lock_on_disk().session, kSession);
    EXPECT_TRUE(held());
    EXPECT_EQ(take_over_lines(),
              (std::vector<std::string>{"[INFO][zuvrak_pavix_lib::library] taking over guide g1 from Bob (stale)"}));
}

TEST_F(LibraryLocksTest, ARefreshedLockRestartsTheWait) {
    write_lock("g1", foreign_lock("Bob", 3));
    expect_value(open(), kBobReadOnly);
    clock_.advance(std::chrono::seconds(500));
    write_lock("g1", foreign_lock("Bob", 4));
    EXPECT_NE(open().body, kEditing);
    clock_.advance(std::chrono::seconds(500));
    EXPECT_NE(open().body, kEditing);  // 1000 s since the first sighting, 500 since the refresh
    clock_.advance(std::chrono::seconds(100));
    expect_value(open(), kEditing);
}

TEST_F(LibraryLocksTest, APlaceholderNotInSyncIsNeverStale) {
    write_lock("g1", foreign_lock());
    const std::string lock_path = (guide_folder("g1") / ".lock").string();
    desktop_.mark_cloud_placeholder(lock_path, win32::sim::CloudPlaceholder{.in_sync = false});
    expect_value(open(), kBobReadOnly);
    clock_.advance(std::chrono::hours(24));
    expect_value(open(), kBobReadOnly);
    EXPECT_TRUE(take_over_lines().empty());

    // Once the sync client has delivered it, the same unchanged lock is stale.
    desktop_.mark_cloud_placeholder(lock_path, win32::sim::CloudPlaceholder{.in_sync = true});
    expect_value(open(), kEditing);
    EXPECT_EQ(desktop_.open_handles(), 0u);  // every search handle closed
}

TEST_F(LibraryLocksTest, ThisPcsEarlierRunIsTakenOverAtOnce) {
    library::EditLock earlier = foreign_lock("Ann Example");
    earlier.pc = "DESK-7";
    write_lock("g1", earlier);
    expect_value(open(), kEditing);
    EXPECT_EQ(lock_on_disk().session, kSession);
    EXPECT_EQ(lock_on_disk().counter, 0u);
    EXPECT_EQ(take_over_lines(),
              (std::vector<std::string>{
                  "[INFO][zuvrak_pavix_lib::library] taking over guide g1 from Ann Example (this PC's earlier run)"}));
}

TEST_F(LibraryLocksTest, TakingOverOnRequestWritesNoLogLine) {
    write_lock("g1", foreign_lock());
    expect_value(open(true), kEditing);
    EXPECT_EQ(lock_on_disk().session, kSession);
    EXPECT_TRUE(held());
    EXPECT_TRUE(take_over_lines().empty());
}

TEST_F(LibraryLocksTest, ReleasingDeletesOnlyThisRunsLockAndAlwaysForgetsIt) {
    expect_value(open(), kEditing);
    expect_value(release(), "null");
    EXPECT_FALSE(stdfs::exists(guide_folder("g1") / ".lock"));
    EXPECT_FALSE(held());

    // A guide gone from the library (binned while held): released, nothing to refuse.
    expect_value(open(), kEditing);
    stdfs::rename(guide_folder("g1"), library_folder() / "g1-binned");
    expect_value(release(), "null");
    EXPECT_FALSE(held());
    stdfs::rename(library_folder() / "g1-binned", guide_folder("g1"));
    expect_error(call("library_release_lock", R"({"libraryId":"lib1","guideId":"bad id"})"), "invalidId",
                 "The guide id is invalid.");

    write_lock("g1", foreign_lock());
    expect_value(release(), "null");
    EXPECT_EQ(lock_on_disk(), foreign_lock());

    // A library no longer listed: the entry is forgotten all the same.
    locks_.locks->add_held_lock(library::HeldLock{"gone", "g1", library_folder()});
    expect_error(release("gone"), "libraryNotFound", "That library isn't in your list of libraries.");
    EXPECT_TRUE(locks_.locks->held_locks().empty());
}

TEST_F(LibraryLocksTest, OpeningAnUnknownGuideIsRefused) {
    expect_error(call("library_open_for_editing", R"({"libraryId":"lib1","guideId":"g2","takeOver":false})"),
                 "guideNotFound", "The guide was not found. It may have been moved or deleted.");
    fs_.fail_every(library::FsOp::create);
    expect_error(open(), "storageError", "Input/output error (os error 5)");
    fs_.clear_faults();
    EXPECT_FALSE(held());
    EXPECT_FALSE(stdfs::exists(guide_folder("g1") / ".lock"));
}

}  // namespace
}  // namespace pavix::app
