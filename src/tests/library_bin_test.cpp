// The bin commands: binning under the edit-lock guard with the clean-up of
// the pictures' text readings, trash ids, listing with its 30-day ageing,
// restoring, deleting and emptying.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "library_fixture.h"
#include "ocr/ocr_cache.h"
#include "system/app_folder.h"

namespace pavix::app {
namespace {

using library::testing::names_in;
using library::testing::write_text;
using testing::LibraryTest;
namespace stdfs = std::filesystem;

// 2024-03-01T00:00:00Z, the fixture clock's wall time, in ms since 1970.
constexpr std::string_view kBinningMs = "1709251200000";
constexpr std::string_view kBinningTime = "2024-03-01T00:00:00.000Z";

class LibraryBinTest : public LibraryTest {
protected:
    LibraryBinTest() {
        // An installed copy: the text readings live under APPDATA.
        desktop_.set_environment("APPDATA", readings_root_.path().string());
        reset_app_folders_for_testing(PortableProbe{.installer_kind = "msi"});
    }
    ~LibraryBinTest() override { reset_app_folders_for_testing(); }

    [[nodiscard]] stdfs::path ocr() const { return readings_root_.path() / "Zuvrak" / "Pavix" / "ocr"; }
    [[nodiscard]] stdfs::path bin() const { return library_folder() / ".trash"; }
    [[nodiscard]] std::vector<std::string> ocr_entries() const {
        return stdfs::exists(ocr()) ? names_in(ocr()) : std::vector<std::string>{};
    }

    framework::Answer trash(std::string_view guide_id) {
        return call("library_trash_guide", json::Object{{"libraryId", "lib1"}, {"guideId", std::string(guide_id)}});
    }
    framework::Answer list() { return call("library_list_trash", R"({"libraryId":"lib1"})"); }
    framework::Answer restore(std::string_view trash_id) {
        return call("library_restore_guide", json::Object{{"libraryId", "lib1"}, {"trashId", std::string(trash_id)}});
    }
    framework::Answer empty() { return call("library_empty_trash", R"({"libraryId":"lib1"})"); }

    // A guide titled after its id with one picture "m1" ("<id> picture")
    // and its thumbnail, and the readings of both in the cache.
    std::string add_guide_with_readings(std::string_view id) {
        add_guide(id, fmt::format(R"({{"formatVersion": 1, "id": "{}", "title": "Title {}"}})", id, id));
        const std::string picture = fmt::format("{} picture", id);
        const std::string thumbnail = fmt::format("{} thumbnail", id);
        write_text(guide_folder(id) / "media" / "m1.webp", picture);
        write_text(guide_folder(id) / "media" / "m1.thumb.webp", thumbnail);
        for (const std::string& bytes : {picture, thumbnail}) {
            write_text(ocr() / (ocr_cache_key(bytes) + ".json"), "{}");
            write_text(ocr() / (ocr_cache_key(bytes) + "-at-12.5-40.0.json"), "{}");
        }
        return ocr_cache_key(picture);
    }

    // A bin entry as binning at `time` would leave it.
    void add_bin_entry(std::string_view trash_id, std::string_view guide_id, std::string_view deleted_at) {
        write_text(bin() / std::string(trash_id) / "guide.json",
                   fmt::format(R"({{"formatVersion": 1, "id": "{}", "title": "Gone"}})", guide_id));
        write_text(bin() / std::string(trash_id) / "trashed.json",
                   fmt::format(R"({{"deletedAt": "{}", "title": "Gone {}"}})", deleted_at, guide_id));
    }

    library::testing::TempFolder readings_root_;
};

TEST_F(LibraryBinTest, BinningMovesTheGuideAndForgetsTheReadingsOfEveryPicture) {
    const std::string key = add_guide_with_readings("g1");
    write_lock("g1", library::EditLock{.name = "Ann Example",
                                       .pc = "DESK-7",
                                       .session = std::string(kSession),
                                       .counter = 0,
                                       .since = "2024-02-29T09:30:00.250Z"});  // this run's: the guard passes
    write_text(guide_folder("g1") / "password-lock.json", "{}");
    write_text(ocr() / (key + "-x.json"), "{}");             // another name: kept
    write_text(ocr() / "v2-0000000000000000-9.json", "{}");  // another picture's: kept

    const std::string trash_id = fmt::format("g1-{}", kBinningMs);
    expect_value(trash("g1"), fmt::format(R"({{"trashId":"{}","guideId":"g1","title":"Title g1","deletedAt":"{}"}})",
                                          trash_id, kBinningTime));
    EXPECT_FALSE(stdfs::exists(guide_folder("g1")));
    EXPECT_EQ(names_in(bin() / trash_id), (std::vector<std::string>{"guide.json", "media", "trashed.json"}));
    EXPECT_EQ(ocr_entries(), (std::vector<std::string>{"v2-0000000000000000-9.json", key + "-x.json"}));

    expect_value(list(), fmt::format(R"([{{"trashId":"{}","guideId":"g1","title":"Title g1","deletedAt":"{}"}}])",
                                     trash_id, kBinningTime));
}

TEST_F(LibraryBinTest, AGuideAnotherRunHoldsIsNotBinnedAndKeepsItsReadings) {
    add_guide_with_readings("g1");
    write_lock("g1", foreign_lock("Bob"));
    const auto before = ocr_entries();

    expect_error(trash("g1"), "lockLost", "Bob is editing this guide now, so this change wasn't saved here.");
    EXPECT_TRUE(stdfs::exists(guide_folder("g1") / "guide.json"));
    EXPECT_FALSE(stdfs::exists(bin()));
    EXPECT_EQ(ocr_entries(), before);
}

TEST_F(LibraryBinTest, TrashIdsFallBackToFreshIdsWhenTheTimedOneIsTooLongOrTaken) {
    const std::string long_id(120, 'g');  // with "-" and 13 digits: 134 characters
    add_guide(long_id);
    add_guide("g1");
    write_text(bin() / fmt::format("g1-{}", kBinningMs) / "placeholder", "");

    for (const std::string& id : {long_id, std::string("g1")}) {
        SCOPED_TRACE(id.size());
        const framework::Answer answer = trash(id);
        ASSERT_EQ(answer.kind, framework::Answer::Kind::value) << answer.body;
        const std::string trash_id = *json::parse_json_value(answer.body)->find("trashId")->as_string();
        EXPECT_TRUE(library::testing::is_hex_id(trash_id)) << trash_id;
        EXPECT_TRUE(stdfs::exists(bin() / trash_id / "guide.json"));
    }
}

TEST_F(LibraryBinTest, ListingDeletesEntriesPastThirtyDaysAndOrdersTheRestNewestFirst) {
    add_bin_entry("old", "g1", "2024-01-30T00:00:00.000Z");     // 31 days before the clock
    add_bin_entry("recent", "g2", "2024-02-01T00:00:00.000Z");  // 29 days before
    add_bin_entry("newest", "g3", "2024-02-29T12:00:00.000Z");
    write_text(bin() / "undated" / "guide.json", R"({"formatVersion": 1, "id": "g4"})");  // never ages, sorts last
    write_text(bin() / "no-guide" / "trashed.json", "{}");                                // no entry: left alone

    expect_value(list(),
                 R"([{"trashId":"newest","guideId":"g3","title":"Gone g3","deletedAt":"2024-02-29T12:00:00.000Z"},)"
                 R"({"trashId":"recent","guideId":"g2","title":"Gone g2","deletedAt":"2024-02-01T00:00:00.000Z"},)"
                 R"({"trashId":"undated","guideId":"g4","title":"Untitled guide","deletedAt":""}])");
    EXPECT_EQ(names_in(bin()), (std::vector<std::string>{"newest", "no-guide", "recent", "undated"}));
}

TEST_F(LibraryBinTest, AnEmptyOrMissingBinListsNothingAndEmptiesToZero) {
    expect_value(list(), "[]");
    expect_value(empty(), "0");
    stdfs::create_directories(bin());
    expect_value(list(), "[]");
    expect_value(empty(), "0");
}

TEST_F(LibraryBinTest, RestoringPutsTheGuideBackUnlessItsIdIsTaken) {
    add_guide("g1", R"({"formatVersion": 1, "id": "g1", "title": "Old"})");
    ASSERT_EQ(trash("g1").kind, framework::Answer::Kind::value);
    const std::string trash_id = fmt::format("g1-{}", kBinningMs);

    add_guide("g1", R"({"formatVersion": 1, "id": "g1", "title": "New"})");
    expect_error(restore(trash_id), "guideExists", "A guide with this id already exists in the library.");
    EXPECT_EQ(library::testing::parse_file(guide_folder("g1") / "guide.json")["title"], json::Value("New"));
    EXPECT_TRUE(stdfs::exists(bin() / trash_id / "guide.json"));

    stdfs::remove_all(guide_folder("g1"));
    expect_value(restore(trash_id), R"({"id":"g1","title":"Old","updatedAt":"","stepCount":0,"tags":[],)"
                                    R"("owner":"","reviewBy":null,"thumbnailMediaId":null,"openComments":0})");
    EXPECT_EQ(names_in(guide_folder("g1")), std::vector<std::string>{"guide.json"});
    EXPECT_FALSE(stdfs::exists(bin() / trash_id));
}

TEST_F(LibraryBinTest, EntryIdsAreCheckedAndMissingEntriesAnswered) {
    add_bin_entry("t1", "g1", std::string(kBinningTime));
    for (const char* command : {"library_restore_guide", "library_delete_trashed"}) {
        SCOPED_TRACE(command);
        for (const char* id : {"..", "", "a/b", "a.b"}) {
            expect_error(call(command, json::Object{{"libraryId", "lib1"}, {"trashId", id}}), "invalidId",
                         "The bin entry id is invalid.");
        }
        expect_error(call(command, R"({"libraryId":"lib1","trashId":"t2"})"), "trashNotFound",
                     "That guide is no longer in the bin.");
    }
    EXPECT_TRUE(stdfs::exists(bin() / "t1"));
    expect_value(call("library_delete_trashed", R"({"libraryId":"lib1","trashId":"t1"})"), "null");
    EXPECT_FALSE(stdfs::exists(bin() / "t1"));
}

TEST_F(LibraryBinTest, EmptyingGoesPastAnEntryThatCannotBeDeletedAndAnswersItsFailure) {
    add_bin_entry("t1", "g1", "2024-02-29T00:00:03.000Z");
    add_bin_entry("t2", "g2", "2024-02-29T00:00:02.000Z");
    add_bin_entry("t3", "g3", "2024-02-29T00:00:01.000Z");
    ASSERT_EQ(list().kind, framework::Answer::Kind::value);  // loads the list of libraries first
    fs_.fail_nth(library::FsOp::rename, 2);                  // t2, the second in listing order

    const framework::Answer answer = empty();
    EXPECT_EQ(answer.kind, framework::Answer::Kind::error_value) << answer.body;
    EXPECT_TRUE(answer.body.starts_with(R"({"code":"storageError")")) << answer.body;
    EXPECT_EQ(names_in(bin()), std::vector<std::string>{"t2"});
    expect_value(empty(), "1");
}

TEST_F(LibraryBinTest, LookupAndGuideFailuresComeBeforeAnythingIsTouched) {
    add_guide_with_readings("g1");
    const auto before = ocr_entries();
    expect_error(call("library_trash_guide", R"({"libraryId":"lib2","guideId":"g1"})"), "libraryNotFound",
                 "That library isn't in your list of libraries.");
    expect_error(trash("g 1"), "invalidId", "The guide id is invalid.");
    expect_error(trash("g2"), "guideNotFound", "The guide was not found. It may have been moved or deleted.");
    EXPECT_EQ(ocr_entries(), before);
    EXPECT_TRUE(stdfs::exists(guide_folder("g1") / "guide.json"));
}

}  // namespace
}  // namespace pavix::app
