#include "pavix/library/guides/stale_cleanup.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "pavix/base/hash.h"
#include "pavix/json/write.h"
#include "pavix/library/fs/faulty_file_system.h"
#include "pavix/library/guides/command_records.h"
#include "pavix/library/media/blur_record.h"
#include "support/library_files.h"
#include "support/temp_folder.h"

namespace pavix::library {
namespace {

using namespace std::chrono_literals;
using testing::make_guide;
using testing::set_modified;
using testing::TempFolder;
using testing::write_text;
namespace stdfs = std::filesystem;

class StaleCleanupTest : public ::testing::Test {
protected:
    // An entry last written `age` before the clock's now (a folder, when the
    // name ends with "/", with a file inside).
    Path leftover(const Path& path, std::chrono::nanoseconds age) {
        if (path.filename().empty()) {
            write_text(path / "inside", "x");
            set_modified(path / "inside", clock_.system_now() - age);
        } else {
            write_text(path, "x");
        }
        const Path entry = path.filename().empty() ? path.parent_path() : path;
        set_modified(entry, clock_.system_now() - age);
        return entry;
    }

    TempFolder root_;
    Path guides_ = root_ / "guides";
    Path guide_ = make_guide(root_.path(), "g1");
    platform::ManualClock clock_;
    FaultyFileSystem fs_;
};

TEST_F(StaleCleanupTest, RemovesLeftoversADayOldInTheFoldersThatMakeThem) {
    const Path removed[] = {
        leftover(guides_ / ".finalizing-g2-0123/", 48h),   leftover(guides_ / "guide.json.abc.tmp", 48h),
        leftover(guide_ / ".steps-restoring-1/", 48h),     leftover(guide_ / "guide.json.1.TMP", 48h),
        leftover(guide_ / "steps" / "s1.json.2.Tmp", 48h), leftover(guide_ / "versions" / ".saving-v1/", 48h),
        leftover(guide_ / "versions" / "x.tmp", 24h),  // exactly a day
    };
    const Path kept[] = {
        leftover(guides_ / ".finalizing-g3-4567/", 1h),
        leftover(guides_ / ".tmp", 48h),  // no extension
        leftover(guides_ / "future.tmp", -1h),
        leftover(guides_ / ".Finalizing-x/", 48h),  // prefixes compare in their own case
        leftover(guide_ / ".saving-v2/", 48h),      // prefixes belong to their folder
        leftover(guide_ / "steps" / ".steps-restoring-2/", 48h),
        leftover(guide_ / "steps" / "s1.json", 48h),
        leftover(guide_ / "versions" / ".steps-restoring-3/", 48h),
        leftover(guide_ / "media" / "m.tmp", 48h),  // "media" is not walked
        leftover(guide_ / "versions" / "y.tmp", 24h - 1ns),
    };
    clean_stale_leftovers(root_.path(), fs_, clock_);
    for (const Path& path : removed) EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(path))) << path;
    for (const Path& path : kept) EXPECT_TRUE(stdfs::exists(stdfs::symlink_status(path))) << path;
}

TEST_F(StaleCleanupTest, EntersOnlyRealGuideFoldersNamedByAValidId) {
    const Path odd = root_ / "guides" / "odd.name";
    const Path in_odd = leftover(odd / "x.tmp", 48h);
    const Path target = root_ / "elsewhere";
    const Path in_target = leftover(target / "y.tmp", 48h);
    stdfs::create_directory_symlink(target, guides_ / "linked");
    clean_stale_leftovers(root_.path(), fs_, clock_);
    EXPECT_TRUE(stdfs::exists(in_odd));
    EXPECT_TRUE(stdfs::exists(in_target));
}

TEST_F(StaleCleanupTest, PutsBackTheStepsOfARestoreCutOffBetweenItsRenames) {
    const Path two = make_guide(root_.path(), "g2");
    const Path with_steps = make_guide(root_.path(), "g3");
    stdfs::remove_all(guide_ / "steps");
    stdfs::remove_all(two / "steps");
    write_text(guide_ / ".steps-replaced-1" / "s1.json", "{}");  // the one: goes back, however young
    write_text(two / ".steps-replaced-1" / "a.json", "{}");      // two: nobody can tell which
    write_text(two / ".steps-replaced-2" / "b.json", "{}");
    write_text(with_steps / "steps" / "s.json", "{}");  // a guide with steps keeps the folder
    write_text(with_steps / ".steps-replaced-1" / "c.json", "{}");
    clean_stale_leftovers(root_.path(), fs_, clock_);
    EXPECT_TRUE(stdfs::exists(guide_ / "steps" / "s1.json"));
    EXPECT_FALSE(stdfs::exists(guide_ / ".steps-replaced-1"));
    EXPECT_FALSE(stdfs::exists(two / "steps"));
    EXPECT_TRUE(stdfs::exists(two / ".steps-replaced-1"));
    EXPECT_TRUE(stdfs::exists(two / ".steps-replaced-2"));
    EXPECT_TRUE(stdfs::exists(with_steps / ".steps-replaced-1"));
    EXPECT_TRUE(stdfs::exists(with_steps / "steps" / "s.json"));
}

// The record a restore's journal holds: its writer, its time and the
// digests of the version's steps it brings in.
std::string journal_record(const LockOwner& writer, const std::map<std::string, std::string>& steps) {
    json::Object record{{"at", "2024-03-01T10:00:00.000Z"}};
    add_writer(record, writer);
    json::Object digests;
    for (const auto& [name, content] : steps) {
        char buffer[16];
        digests.insert_or_assign(name, std::string(base::hex16(base::fnv1a64(content), buffer)));
    }
    record.insert_or_assign("steps", json::Value(std::move(digests)));
    return json::to_json_pretty(json::Value(std::move(record)));
}

// A restore's journal tells who wrote it: only an earlier run of this OS
// account on this PC is surely no longer at work on it, whatever display
// name it bore; anyone else's may be, until it is a day old; and nobody
// else may be editing the guide.
TEST_F(StaleCleanupTest, ARestoreJournalIsMendedAtOnceOnlyWhenAnEarlierRunOfThisUserLeftIt) {
    const LockOwner self{.name = "Someone", .pc = "DESK-7", .session = "2", .user = "OFFICE\\ann"};
    const EditLock live_lock{.name = "Bob", .pc = "BOB-PC", .session = "9", .counter = 1, .since = ""};
    struct Case {
        const char* guide;
        LockOwner writer;
        std::chrono::hours age;
        bool mended;
        bool locked_by_another = false;
        bool old_record = false;  // as an earlier version wrote it: no account, no digests
    };
    const Case cases[] = {
        {"g1", {"Someone", "DESK-7", "1", "OFFICE\\ann"}, 0h, true},         // this account's earlier run here
        {"g2", {"Someone", "DESK-7", "2", "OFFICE\\ann"}, 0h, false},        // this very run
        {"g3", {"Someone", "DESK-7", "1", "OFFICE\\bob"}, 0h, false},        // another account of this PC, same name
        {"g4", {"Someone", "LAPTOP", "1", "OFFICE\\ann"}, 0h, false},        // another PC
        {"g5", {"Someone", "LAPTOP", "1", "OFFICE\\ann"}, 48h, true},        // ... a day ago
        {"g6", {"Someone", "DESK-7", "1", "OFFICE\\ann"}, 0h, false, true},  // another run edits the guide
        {"g7", {"Someone", "DESK-7", "1", ""}, 0h, false, false, true},      // nothing tells the run gone
    };
    for (const Case& c : cases) {
        // Cut between bringing the version's steps in and its commit.
        const Path guide = make_guide(root_.path(), c.guide);
        const Path journal = guide / ".restore-1";
        write_text(guide / "steps" / "new.json", "{}");
        write_text(journal / "replaced" / "old.json", "{}");
        write_text(journal / "guide.json", R"({"formatVersion":1,"id":"x"})");
        write_text(journal / "restore.json", c.old_record ? fmt::format(R"({{"name":"{}","pc":"{}","session":"{}"}})",
                                                                        c.writer.name, c.writer.pc, c.writer.session)
                                                          : journal_record(c.writer, {{"new.json", "{}"}}));
        if (c.locked_by_another) write_text(guide / ".lock", edit_lock_json(live_lock));
        set_modified(journal, clock_.system_now() - c.age);
    }
    clean_stale_leftovers(root_.path(), fs_, clock_, {.self = &self});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guide);
        const Path guide = guides_ / c.guide;
        EXPECT_EQ(testing::names_in(guide / "steps"), std::vector<std::string>{c.mended ? "old.json" : "new.json"});
        EXPECT_EQ(stdfs::exists(guide / ".restore-1"), !c.mended);
    }
}

// A restore cut short, then the guide edited before the mend: every step
// file saved since stays, over the guide's own of the same name, wherever
// the restore was cut; and an undo cut short after it put the guide's
// steps back leaves them alone.
TEST_F(StaleCleanupTest, UndoingARestoreKeepsEveryStepSavedSince) {
    const LockOwner self{.name = "Ann", .pc = "DESK-7", .session = "2", .user = "OFFICE\\ann"};
    const LockOwner earlier{.name = "Ann", .pc = "DESK-7", .session = "1", .user = "OFFICE\\ann"};
    using Files = std::map<std::string, std::string>;  // name: content
    struct Case {
        const char* guide;
        Files steps;                    // the guide's "steps" at the mend (none: no folder)
        std::optional<Files> journal;   // the journal's "steps" (none: brought in)
        std::optional<Files> replaced;  // the guide's own steps set aside (none: not, or back)
        Files expected;                 // the guide's steps afterwards
    };
    const Files version{{"s1.json", "v1"}, {"s2.json", "v2"}};
    const Files own{{"s1.json", "o1"}, {"s3.json", "o3"}};
    const Case cases[] = {
        // The guide's steps set aside, the version's not yet in: a step
        // saved since made a "steps" of its own.
        {"g1", {{"s1.json", "e1"}}, version, own, {{"s1.json", "e1"}, {"s3.json", "o3"}}},
        // The version's steps in: one changed, one added, one as it came.
        {"g2",
         {{"s1.json", "v1"}, {"s2.json", "e2"}, {"s4.json", "e4"}},
         std::nullopt,
         own,
         {{"s1.json", "o1"}, {"s2.json", "e2"}, {"s3.json", "o3"}, {"s4.json", "e4"}}},
        // The guide had no steps: the version's came in, one was changed.
        {"g3", {{"s1.json", "e1"}, {"s2.json", "v2"}}, std::nullopt, Files{}, {{"s1.json", "e1"}}},
        // An undo cut after putting the guide's steps back, then edited.
        {"g4",
         {{"s1.json", "v1"}, {"s3.json", "e3"}},
         std::nullopt,
         std::nullopt,
         {{"s1.json", "v1"}, {"s3.json", "e3"}}},
    };
    for (const Case& c : cases) {
        const Path guide = make_guide(root_.path(), c.guide);
        stdfs::remove_all(guide / "steps");
        const Path journal = guide / ".restore-1";
        for (const auto& [name, content] : c.steps) write_text(guide / "steps" / name, content);
        if (c.journal) stdfs::create_directories(journal / "steps");
        for (const auto& [name, content] : c.journal.value_or(Files{})) write_text(journal / "steps" / name, content);
        if (c.replaced) stdfs::create_directories(journal / "replaced");
        for (const auto& [name, content] : c.replaced.value_or(Files{}))
            write_text(journal / "replaced" / name, content);
        write_text(journal / "guide.json", R"({"formatVersion":1,"id":"x"})");
        write_text(journal / "restore.json", journal_record(earlier, version));
    }
    clean_stale_leftovers(root_.path(), fs_, clock_, {.self = &self});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guide);
        const Path guide = guides_ / c.guide;
        std::map<std::string, std::string> steps;
        for (const std::string& name : testing::names_in(guide / "steps"))
            steps.emplace(name, testing::read_text(guide / "steps" / name));
        EXPECT_EQ(steps, c.expected);
        EXPECT_FALSE(stdfs::exists(guide / ".restore-1"));
    }
}

// An earlier version of this program restored by swapping the steps, then
// wrote guide.json, then deleted the previous steps: cut between the last
// two its restore was whole, cut before them half.
TEST_F(StaleCleanupTest, AnEarlierVersionsHalfRestoreIsUndoneAndAWholeOneTidied) {
    const std::pair<const char*, const char*> guides[] = {
        {"g1", "2024-02-01T08:00:00.000Z"},  // its guide.json older than the restore: half
        {"g2", "2024-03-01T10:00:00.500Z"},  // written by the restore: whole
    };
    for (const auto& [id, updated] : guides) {
        const Path guide = make_guide(root_.path(), id, fmt::format(R"({{"id":"{}","updatedAt":"{}"}})", id, updated));
        const Path point = guide / "versions" / "v9";
        write_text(point / "version.json",
                   R"({"id":"v9","createdAt":"2024-03-01T10:00:00.000Z",)"
                   R"("note":"Before restoring 01/03/2024 10:00","createdBy":"Ann","stepCount":1})");
        write_text(point / "guide.json", "{}");
        write_text(guide / "steps" / "new.json", "{}");
        write_text(guide / ".steps-replaced-1" / "old.json", "{}");
    }
    clean_stale_leftovers(root_.path(), fs_, clock_);
    EXPECT_EQ(testing::names_in(guides_ / "g1" / "steps"), std::vector<std::string>{"old.json"});
    EXPECT_EQ(testing::names_in(guides_ / "g2" / "steps"), std::vector<std::string>{"new.json"});
    for (const char* id : {"g1", "g2"}) {
        for (const std::string& name : testing::names_in(guides_ / id))
            EXPECT_FALSE(name.starts_with(".steps-")) << name;
    }
}

// A burn-in cut short after it recorded its new pictures, by an earlier run
// of this account: every step shows its burned picture and the unblurred
// originals are gone, save one whose burned picture is missing. One whose
// writer may be at work (no record tells) is left for a day.
TEST_F(StaleCleanupTest, ABurnInCutShortEndsWithNoOriginalLeft) {
    const LockOwner self{.name = "Ann", .pc = "DESK-7", .session = "2", .user = "OFFICE\\ann"};
    json::Object writer;
    add_writer(writer, {.name = "Ann", .pc = "DESK-7", .session = "1", .user = "OFFICE\\ann"});
    write_text(guide_ / ".burn-in.json", json::to_json_pretty(json::Value(std::move(writer))));
    write_text(guide_ / "blur.json", R"({"pending": {"m1": "n1", "m2": "n2", "m3": "n3"}, "burned": {}})");
    write_text(guide_ / "steps" / "a.json", R"({"id":"a","media":{"id":"m1"}})");
    write_text(guide_ / "steps" / "b.json", R"({"id":"b","media":{"id":"n2"}})");  // switched before the cut
    write_text(guide_ / "steps" / "c.json", R"({"id":"c","media":{"id":"m3"}})");
    for (const char* picture : {"m1", "m1.thumb", "n1", "m2", "n2", "m3"})
        write_text(guide_ / "media" / (std::string(picture) + ".webp"), "RIFF");
    const Path young = make_guide(root_.path(), "g2");
    write_text(young / "blur.json", R"({"pending": {"m1": "n1"}, "burned": {}})");
    write_text(young / "steps" / "a.json", R"({"id":"a","media":{"id":"m1"}})");
    write_text(young / "media" / "m1.webp", "RIFF");
    write_text(young / "media" / "n1.webp", "RIFF");

    std::vector<Path> forgotten;
    clean_stale_leftovers(root_.path(), fs_, clock_, {.self = &self, .before_original_deleted = [&](const Path& file) {
                                                          forgotten.push_back(file);
                                                      }});
    EXPECT_EQ(testing::parse_file(guide_ / "steps" / "a.json")["media"]["id"], json::Value("n1"));
    EXPECT_EQ(testing::parse_file(guide_ / "steps" / "b.json")["media"]["id"], json::Value("n2"));
    EXPECT_EQ(testing::parse_file(guide_ / "steps" / "c.json")["media"]["id"], json::Value("m3"));
    EXPECT_EQ(testing::names_in(guide_ / "media"), (std::vector<std::string>{"m3.webp", "n1.webp", "n2.webp"}));
    EXPECT_EQ(read_blur_record(guide_, fs_).pending, (std::map<std::string, std::string>{{"m3", "n3"}}));
    EXPECT_TRUE(stdfs::exists(guide_ / ".burn-in.json"));  // m3 is still to finish
    EXPECT_EQ(forgotten.size(), 4u);                       // m1, m2: picture and thumbnail each

    EXPECT_EQ(testing::parse_file(young / "steps" / "a.json")["media"]["id"], json::Value("m1"));
    EXPECT_TRUE(stdfs::exists(young / "media" / "m1.webp"));
}

TEST_F(StaleCleanupTest, CleansEachLibraryOncePerRun) {
    const Path young = leftover(guides_ / ".finalizing-g2-1/", 1h);
    clean_stale_leftovers(root_.path(), fs_, clock_);
    EXPECT_TRUE(stdfs::exists(young));
    clock_.advance(48h);
    const Path same_root = root_.path().parent_path().string() + "//" + root_.path().filename().string();
    clean_stale_leftovers(same_root, fs_, clock_);  // the same root, written another way
    clean_stale_leftovers(root_.path(), fs_, clock_);
    EXPECT_TRUE(stdfs::exists(young));

    // A library without "guides" is marked as cleaned all the same.
    TempFolder other;
    clean_stale_leftovers(other.path(), fs_, clock_);
    const Path later = leftover(other / "guides" / "x.tmp", 48h);
    clean_stale_leftovers(other.path(), fs_, clock_);
    EXPECT_TRUE(stdfs::exists(later));
}

TEST_F(StaleCleanupTest, FailuresArePassedOverSilently) {
    const Path a = leftover(guides_ / "a.tmp", 48h);
    const Path b = leftover(guides_ / "b.tmp", 48h);
    fs_.fail_nth(FsOp::remove, 1);
    remove_stale_entries(kStaleLeftoverAge, guides_, is_stale_guides_entry_name, fs_, clock_);
    EXPECT_NE(stdfs::exists(a), stdfs::exists(b));  // one failed, the walk went on
    remove_stale_entries(kStaleLeftoverAge, root_ / "missing", is_tmp_file_name, fs_, clock_);
}

TEST(StaleEntryNames, FollowTheirFolder) {
    struct Case {
        std::string_view name;
        bool guides, guide, tmp, versions;
    };
    const Case cases[] = {
        {".finalizing-x", true, false, false, false}, {".steps-restoring-x", false, true, false, false},
        {".saving-x", false, false, false, true},     {"a.tmp", true, true, true, true},
        {"a.b.TmP", true, true, true, true},          {".tmp", false, false, false, false},
        {"tmp", false, false, false, false},          {"a.tmp.json", false, false, false, false},
        {"a.tmpx", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_stale_guides_entry_name(c.name), c.guides);
        EXPECT_EQ(is_stale_guide_entry_name(c.name), c.guide);
        EXPECT_EQ(is_tmp_file_name(c.name), c.tmp);
        EXPECT_EQ(is_stale_version_entry_name(c.name), c.versions);
    }
}

}  // namespace
}  // namespace pavix::library
