// Saved versions through the dispatcher: the note limit, the list's order and
// what it leaves out, loading, bad ids, and the restore: its lock guard, its
// formatVersion test, the safety version and what the guide holds after a
// failure at each step of the exchange of the steps folder.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>

#include "library_fixture.h"
#include "pavix/base/hash.h"
#include "tests/support/file_tree.h"

namespace pavix::app {
namespace {

using testing::LibraryTest;
using testing::tree_of;
namespace stdfs = std::filesystem;

constexpr std::string_view kVersion = "0123456789abcdef0123456789abcdef";

class LibraryVersionsTest : public LibraryTest {
protected:
    LibraryVersionsTest() {
        add_guide("g1", R"({"formatVersion": 1, "id": "g1", "title": "Now", "extra": true})");
        add_step("g1", "s1", R"({"formatVersion": 1, "id": "s1", "sortKey": "a"})");
        add_step("g1", "s2", R"({"formatVersion": 1, "id": "s2", "sortKey": "b", "kind": "block"})");
        add_step("g1", "s3", R"({"formatVersion": 1, "id": "s3", "sortKey": "c", "kind": "interaction"})");
    }

    // A version of the guide written as the store writes one.
    void write_version(std::string_view id, std::string_view created_at, std::string_view guide_json,
                       std::string_view version_id_member = {}) {
        const stdfs::path folder = guide_folder("g1") / "versions" / std::string(id);
        library::testing::write_text(
            folder / "version.json",
            fmt::format(R"({{"id": "{}", "createdAt": "{}", "note": "n", "createdBy": "Bo", "stepCount": 1}})",
                        version_id_member.empty() ? id : version_id_member, created_at));
        library::testing::write_text(folder / "guide.json", guide_json);
        library::testing::write_text(folder / "steps" / "s1.json",
                                     R"({"formatVersion": 1, "id": "s1", "sortKey": "a", "old": true})");
    }
    framework::Answer save(std::string_view note) {
        return call("library_save_version",
                    json::Object{{"libraryId", "lib1"}, {"guideId", "g1"}, {"note", std::string(note)}});
    }
    framework::Answer list() { return call("library_list_versions", R"({"libraryId":"lib1","guideId":"g1"})"); }
    framework::Answer load(std::string_view version_id) {
        return call("library_load_version",
                    json::Object{{"libraryId", "lib1"}, {"guideId", "g1"}, {"versionId", std::string(version_id)}});
    }
    framework::Answer save_step(json::Value step) {
        return call("library_save_step",
                    json::Object{{"libraryId", "lib1"}, {"guideId", "g1"}, {"step", std::move(step)}});
    }
    framework::Answer restore(std::string_view version_id = kVersion) {
        return call("library_restore_version",
                    json::Object{{"libraryId", "lib1"}, {"guideId", "g1"}, {"versionId", std::string(version_id)}});
    }
    [[nodiscard]] std::vector<json::Value> versions() {
        const framework::Answer answer = list();
        EXPECT_EQ(answer.kind, framework::Answer::Kind::value) << answer.body;
        return *json::parse_json_value(answer.body)->as_array();
    }
    // The guide's own files (its versions aside).
    [[nodiscard]] std::map<std::string, std::string> guide_files() const {
        auto files = tree_of(guide_folder("g1"));
        std::erase_if(files, [](const auto& file) { return file.first.starts_with("versions"); });
        return files;
    }
};

TEST_F(LibraryVersionsTest, SavingAnswersTheRecordAndCountsCharactersOfTheTrimmedNote) {
    std::string astral;
    for (int i = 0; i < 1000; ++i) astral += "\U0001F600";
    const framework::Answer saved = save("  " + astral + "\n");
    ASSERT_EQ(saved.kind, framework::Answer::Kind::value) << saved.body;
    const json::Value info = *json::parse_json_value(saved.body);
    const std::string id(info["id"].as_str().value_or(""));
    EXPECT_TRUE(library::testing::is_hex_id(id));
    EXPECT_EQ(saved.body, fmt::format(R"({{"id":"{}","createdAt":"{}","note":"{}","createdBy":"Ann Example",)"
                                      R"("stepCount":2}})",
                                      id, info["createdAt"].as_str().value_or(""), astral));
    EXPECT_EQ(library::testing::names_in(guide_folder("g1") / "versions" / id / "steps"),
              (std::vector<std::string>{"s1.json", "s2.json", "s3.json"}));

    expect_error(save(astral + "x"), "invalidRequest", "Enter a note of up to 1000 characters.");
    EXPECT_EQ(versions().size(), 1u);
}

TEST_F(LibraryVersionsTest, TheListIsNewestFirstAndLeavesOutWhatIsNoVersion) {
    write_version("aaa", "2024-01-01T10:00:00.000Z", R"({"formatVersion": 1, "id": "g1"})");
    write_version("bbb", "2024-01-01T10:00:00.000Z", R"({"formatVersion": 1, "id": "g1"})");
    write_version("ccc", "2024-02-01T10:00:00.000Z", R"({"formatVersion": 1, "id": "g1"})");
    write_version(".saving-ddd", "2025-01-01T10:00:00.000Z", R"({"formatVersion": 1, "id": "g1"})");
    write_version("named", "2025-01-01T10:00:00.000Z", R"({"formatVersion": 1, "id": "g1"})", "other");
    write_version("damaged", "2025-01-01T10:00:00.000Z", R"({"formatVersion": 1, "id": "g1"})");
    library::testing::write_text(guide_folder("g1") / "versions" / "damaged" / "version.json", "{");
    std::vector<std::string> ids;
    for (const json::Value& info : versions()) ids.emplace_back(info["id"].as_str().value_or(""));
    EXPECT_EQ(ids, (std::vector<std::string>{"ccc", "bbb", "aaa"}));

    // What the list leaves out still loads by its folder name, as stored.
    expect_value(load("damaged"),
                 R"({"guide":{"formatVersion":1,"id":"g1"},"steps":[{"formatVersion":1,"id":"s1","old":true,)"
                 R"("sortKey":"a"}]})");
    EXPECT_EQ(load("named").kind, framework::Answer::Kind::value);
}

TEST_F(LibraryVersionsTest, BadVersionIdsAreRefusedBeforeAnythingIsRead) {
    for (const std::string& id : {std::string(".."), std::string(), std::string(129, 'a'), std::string("a.b")}) {
        SCOPED_TRACE(id);
        expect_error(load(id), "invalidId", "The version id is invalid.");
        expect_error(restore(id), "invalidId", "The version id is invalid.");
    }
    expect_error(load(std::string(128, 'a')), "versionNotFound", "That version of the guide was not found.");
    expect_error(call("library_list_versions", R"({"libraryId":"lib1","guideId":"nope"})"), "guideNotFound",
                 "The guide was not found. It may have been moved or deleted.");
    expect_value(call("library_list_versions", R"({"libraryId":"lib1","guideId":"g1"})"), "[]");
}

TEST_F(LibraryVersionsTest, SavingListingAndLoadingWorkUnderAForeignLock) {
    write_lock("g1", foreign_lock());
    const framework::Answer saved = save("while Bob edits");
    ASSERT_EQ(saved.kind, framework::Answer::Kind::value) << saved.body;
    const std::string id(json::parse_json_value(saved.body)->operator[]("id").as_str().value_or(""));
    EXPECT_EQ(versions().size(), 1u);
    EXPECT_EQ(load(id).kind, framework::Answer::Kind::value);

    // A failed write answers the disk's error and leaves no version behind.
    fs_.fail_nth(library::FsOp::create, 1);
    expect_error(save("fails"), "storageError", "Input/output error (os error 5)");
    EXPECT_EQ(library::testing::names_in(guide_folder("g1") / "versions"), std::vector<std::string>{id});
}

TEST_F(LibraryVersionsTest, RestoringUnderAForeignLockOrFromAnotherFormatChangesNothing) {
    write_version(kVersion, "2024-01-01T10:00:00.000Z", R"({"formatVersion": 1, "id": "g1"})");
    const auto before = tree_of(guide_folder("g1"));
    write_lock("g1", foreign_lock());
    expect_error(restore(), "lockLost", "Bob is editing this guide now, so this change wasn't saved here.");
    stdfs::remove(guide_folder("g1") / ".lock");
    EXPECT_EQ(tree_of(guide_folder("g1")), before);

    const std::pair<const char*, std::pair<const char*, const char*>> cases[] = {
        {R"({"formatVersion": 2, "id": "g1"})", {"newerFormat", "This guide was made by a newer version of Pavix."}},
        {R"({"formatVersion": 0, "id": "g1"})", {"invalidRequest", "The version has no valid formatVersion."}},
        {R"({"id": "g1"})", {"invalidRequest", "The version has no valid formatVersion."}},
    };
    for (const auto& [document, error] : cases) {
        SCOPED_TRACE(document);
        library::testing::write_text(guide_folder("g1") / "versions" / std::string(kVersion) / "guide.json", document);
        const auto written = tree_of(guide_folder("g1"));
        expect_error(restore(), error.first, error.second);
        EXPECT_EQ(tree_of(guide_folder("g1")), written);
    }
}

// The local time of a UTC time stamp "YYYY-MM-DDTHH:MM…" shifted by `minutes`, as "DD/MM/YYYY HH:MM".
std::string shifted_local_text(std::string_view stamp, int minutes) {
    std::tm utc{};
    std::sscanf(std::string(stamp).c_str(), "%d-%d-%dT%d:%d", &utc.tm_year, &utc.tm_mon, &utc.tm_mday, &utc.tm_hour,
                &utc.tm_min);
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    const std::time_t moment = ::timegm(&utc) + minutes * 60;
    std::tm shown{};
    ::gmtime_r(&moment, &shown);
    return fmt::format("{:02}/{:02}/{:04} {:02}:{:02}", shown.tm_mday, shown.tm_mon + 1, shown.tm_year + 1900,
                       shown.tm_hour, shown.tm_min);
}

// Runs with the process's time zone set to `zone`, then puts the old one back.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        if (old_) {
            ::setenv("TZ", old_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> old_;
};

TEST_F(LibraryVersionsTest, ARestoreSavesTheGuideFirstAndBringsTheVersionBack) {
    const ScopedTimeZone zone("XST-2:30");  // 2 h 30 min ahead of UTC
    write_version(kVersion, "2024-01-01T10:00:00.000Z", R"({"formatVersion": 1, "id": "other", "title": "Then"})");
    library::testing::write_text(guide_folder("g1") / "deleted" / "s1.json", R"({"by": "Bo"})");
    library::testing::write_text(guide_folder("g1") / "deleted" / "s7.json", R"({"by": "Bo"})");

    const framework::Answer restored = restore();
    ASSERT_EQ(restored.kind, framework::Answer::Kind::value) << restored.body;
    const json::Value guide = library::testing::parse_file(guide_folder("g1") / "guide.json");
    const std::string updated_at(guide["updatedAt"].as_str().value_or(""));
    EXPECT_FALSE(updated_at.empty());
    EXPECT_EQ(guide, *json::parse_json_value(fmt::format(
                         R"({{"formatVersion":1,"id":"g1","title":"Then","updatedAt":"{}","updatedBy":"Ann Example"}})",
                         updated_at)));
    EXPECT_EQ(restored.body, fmt::format(R"({{"guide":{},"steps":[{{"formatVersion":1,"id":"s1","old":true,)"
                                         R"("sortKey":"a"}}]}})",
                                         json::to_json_compact(guide)));
    EXPECT_EQ(library::testing::names_in(guide_folder("g1") / "steps"), std::vector<std::string>{"s1.json"});
    EXPECT_EQ(library::testing::names_in(guide_folder("g1") / "deleted"), std::vector<std::string>{"s7.json"});

    const std::vector<json::Value> listed = versions();
    ASSERT_EQ(listed.size(), 2u);
    const json::Value& safety = listed[0];
    EXPECT_EQ(safety["stepCount"], json::Value(2u));
    EXPECT_EQ(safety["createdBy"], json::Value("Ann Example"));
    const std::string created_at(safety["createdAt"].as_str().value_or(""));
    const std::string note(safety["note"].as_str().value_or(""));
    // The note is taken a moment before the version's time stamp.
    EXPECT_TRUE(note == "Before restoring " + shifted_local_text(created_at, 150) ||
                note == "Before restoring " + shifted_local_text(created_at, 149))
        << note << " at " << created_at;
    const std::string safety_id(safety["id"].as_str().value_or(""));
    EXPECT_EQ(library::testing::read_text(guide_folder("g1") / "versions" / safety_id / "guide.json"),
              R"({"formatVersion": 1, "id": "g1", "title": "Now", "extra": true})");
}

TEST_F(LibraryVersionsTest, AFailureAtEachStepOfTheExchangeLeavesTheGuideWhole) {
    write_version(kVersion, "2024-01-01T10:00:00.000Z", R"({"formatVersion": 1, "id": "g1", "title": "Then"})");
    const auto before = guide_files();
    // The renames of a restore: the safety version's record and the version
    // into place; the journal's guide.json and restore.json and the journal
    // into place; the live steps aside, the version's steps in, the journal's
    // guide.json over the guide's.
    for (int nth = 1; nth <= 8; ++nth) {
        SCOPED_TRACE(nth);
        const std::size_t saved = versions().size();
        fs_.fail_nth(library::FsOp::rename, nth);
        expect_error(restore(), "storageError", "Input/output error (os error 5)");
        fs_.clear_faults();
        EXPECT_EQ(guide_files(), before);
        EXPECT_EQ(versions().size(), saved + (nth <= 2 ? 0 : 1));  // the safety version stays once saved
    }
    fs_.fail_nth(library::FsOp::copy, 2);  // a step file of the version
    expect_error(restore(), "storageError", "Input/output error (os error 5)");
    fs_.clear_faults();
    EXPECT_EQ(guide_files(), before);
}

TEST_F(LibraryVersionsTest, WhenTheOldStepsCannotBePutBackTheErrorSaysWhereTheyAre) {
    write_version(kVersion, "2024-01-01T10:00:00.000Z", R"({"formatVersion": 1, "id": "g1", "title": "Then"})");
    const auto old_steps = tree_of(guide_folder("g1") / "steps");
    (void)versions();                        // the list of libraries is loaded (and written) before the faults
    fs_.fail_nth(library::FsOp::rename, 7);  // the version's steps in
    fs_.fail_nth(library::FsOp::rename, 8);  // the old ones back
    const framework::Answer failed = restore();
    fs_.clear_faults();
    ASSERT_EQ(failed.kind, framework::Answer::Kind::error_value) << failed.body;
    EXPECT_FALSE(stdfs::exists(guide_folder("g1") / "steps"));
    std::vector<std::string> journals;
    for (const std::string& name : library::testing::names_in(guide_folder("g1")))
        if (name.starts_with(".restore-")) journals.push_back(name);
    ASSERT_EQ(journals.size(), 1u);
    const stdfs::path aside = guide_folder("g1") / journals[0] / "replaced";
    EXPECT_EQ(tree_of(aside), old_steps);
    expect_error(failed, "storageError",
                 "the version couldn't be restored (Input/output error (os error 5)), and the steps it replaced "
                 "couldn't be put back (Input/output error (os error 5)); they are in " +
                     aside.string());

    // The user goes on editing: the guide is written only once it is whole
    // again, with the edits over it.
    fs_.fail_every(library::FsOp::rename);
    const json::Value added = library::testing::valid_step("s4", R"({"sortKey": "d"})");
    const json::Value changed = library::testing::valid_step("s1", R"({"sortKey": "a", "edited": true})");
    expect_error(save_step(added), "storageError", "Input/output error (os error 5)");
    fs_.clear_faults();
    EXPECT_FALSE(stdfs::exists(guide_folder("g1") / "steps"));
    expect_value(save_step(added), "null");
    expect_value(save_step(changed), "null");
    auto expected = old_steps;
    expected.erase("s1.json");
    auto now = tree_of(guide_folder("g1") / "steps");
    EXPECT_NE(now["s1.json"].find("edited"), std::string::npos);
    EXPECT_NE(now["s4.json"], "");
    now.erase("s1.json");
    now.erase("s4.json");
    EXPECT_EQ(now, expected);
    EXPECT_EQ(library::testing::read_text(guide_folder("g1") / "guide.json").find("Then"), std::string::npos);
    for (const std::string& name : library::testing::names_in(guide_folder("g1")))
        EXPECT_FALSE(name.starts_with(".restore-")) << name;
}

// A restore left half done by a run of another account on this PC that
// bears the same display name is not this account's to mend at once: that
// run may be at work on it still. One of this account's earlier run is.
TEST_F(LibraryVersionsTest, ARestoreLeftByAnotherAccountOfTheSameNameWaitsForItsWriter) {
    const auto digest = [](std::string_view bytes) {
        char buffer[16];
        return std::string(base::hex16(base::fnv1a64(bytes), buffer));
    };
    const std::string version_step = R"({"formatVersion": 1, "id": "s1", "sortKey": "a", "old": true})";
    for (const auto& [guide_id, account] : {std::pair{"g2", "bob"}, std::pair{"g3", "ann"}}) {
        add_guide(guide_id);
        const stdfs::path journal = guide_folder(guide_id) / ".restore-0123";
        add_step(guide_id, "s1", version_step);  // the version's step, brought in
        library::testing::write_text(journal / "replaced" / "s9.json", R"({"formatVersion": 1, "id": "s9"})");
        library::testing::write_text(journal / "guide.json", R"({"formatVersion": 1, "id": "x"})");
        library::testing::write_text(
            journal / "restore.json",
            json::to_json_pretty(json::Object{{"at", "2024-01-01T10:00:00.000Z"},
                                              {"name", std::string(kAuthor)},
                                              {"pc", std::string(kComputer)},
                                              {"session", std::string(32, '0')},
                                              {"steps", json::Object{{"s1.json", digest(version_step)}}},
                                              {"user", account}}));
    }
    ASSERT_EQ(call("library_list_guides", R"({"libraryId":"lib1"})").kind, framework::Answer::Kind::value);
    EXPECT_EQ(library::testing::names_in(guide_folder("g2") / "steps"), std::vector<std::string>{"s1.json"});
    EXPECT_TRUE(stdfs::exists(guide_folder("g2") / ".restore-0123"));
    EXPECT_EQ(library::testing::names_in(guide_folder("g3") / "steps"), std::vector<std::string>{"s9.json"});
    EXPECT_FALSE(stdfs::exists(guide_folder("g3") / ".restore-0123"));
}

}  // namespace
}  // namespace pavix::app
