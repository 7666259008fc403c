#include "pavix/library/guides/bin.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "pavix/library/fs/faulty_file_system.h"
#include "support/library_files.h"
#include "support/temp_folder.h"

namespace pavix::library {
namespace {

using namespace std::chrono_literals;
using testing::is_hex_id;
using testing::make_guide;
using testing::names_in;
using testing::read_text;
using testing::TempFolder;
using testing::write_text;
namespace stdfs = std::filesystem;

// ManualClock's wall time, 2024-03-01T00:00:00Z, in milliseconds since 1970.
constexpr std::string_view kNowMilliseconds = "1709251200000";
constexpr std::string_view kNowStamp = "2024-03-01T00:00:00.000Z";
constexpr std::string_view kHexId = "0123456789abcdef0123456789abcdef";

class BinTest : public ::testing::Test {
protected:
    // A bin entry folder as another PC or an older run may have left it.
    Path bin_entry(std::string_view trash_id, std::string_view guide_json, std::string_view trashed_json = {}) {
        const Path folder = root_ / ".trash" / std::string(trash_id);
        write_text(folder / "guide.json", guide_json);
        if (!trashed_json.empty()) write_text(folder / "trashed.json", trashed_json);
        return folder;
    }
    Path dated_entry(std::string_view trash_id, std::string_view deleted_at) {
        return bin_entry(trash_id, R"({"id":"g"})", fmt::format(R"({{"deletedAt":"{}","title":"T"}})", deleted_at));
    }
    std::vector<std::string> listed_ids() {
        std::vector<std::string> ids;
        auto entries = list_bin(root_.path(), fs_, clock_);
        EXPECT_TRUE(entries) << entries.error().message();
        if (entries) {
            for (const BinEntry& entry : *entries) ids.push_back(entry.trash_id);
        }
        return ids;
    }

    TempFolder root_;
    FaultyFileSystem fs_;
    platform::ManualClock clock_;
};

TEST_F(BinTest, MovesTheWholeGuideFolderIntoTheBin) {
    const Path guide = make_guide(root_.path(), "g1", R"({"formatVersion":1,"id":"g1","title":"Printer"})");
    for (const char* file : {"steps/s1.json", "comments/c1.json", "password-lock.json", ".lock", "history.json"}) {
        write_text(guide / file, "{}");
    }
    const auto entry = trash_guide(root_.path(), "g1", fs_, clock_);
    ASSERT_TRUE(entry) << entry.error().message();
    const std::string trash_id = "g1-" + std::string(kNowMilliseconds);
    EXPECT_EQ(entry->trash_id, trash_id);
    EXPECT_EQ(entry->guide_id, "g1");
    EXPECT_EQ(entry->title, "Printer");
    EXPECT_EQ(entry->deleted_at, kNowStamp);
    EXPECT_FALSE(stdfs::exists(guide));
    const Path folder = root_ / ".trash" / trash_id;
    EXPECT_EQ(names_in(folder),
              (std::vector<std::string>{"comments", "guide.json", "history.json", "steps", "trashed.json"}));
    EXPECT_EQ(read_text(folder / "trashed.json"),
              fmt::format("{{\n  \"deletedAt\": \"{}\",\n  \"formatVersion\": 1,\n  \"guideId\": \"g1\",\n"
                          "  \"title\": \"Printer\",\n  \"trashId\": \"{}\"\n}}",
                          kNowStamp, trash_id));
}

TEST_F(BinTest, TrashIdsThatWouldCollideOrBeTooLongAreFresh) {
    const std::string long_id(115, 'x');
    const std::string longest_id(114, 'y');
    for (const std::string& id : {std::string("g1"), long_id, longest_id}) make_guide(root_.path(), id);
    stdfs::create_directories(root_ / ".trash" / ("g1-" + std::string(kNowMilliseconds)));

    EXPECT_TRUE(is_hex_id(trash_guide(root_.path(), "g1", fs_, clock_)->trash_id));
    EXPECT_TRUE(is_hex_id(trash_guide(root_.path(), long_id, fs_, clock_)->trash_id));
    EXPECT_EQ(trash_guide(root_.path(), longest_id, fs_, clock_)->trash_id,
              longest_id + "-" + std::string(kNowMilliseconds));  // exactly 128 characters
}

TEST_F(BinTest, TheTitleFallsBackToUntitledGuide) {
    const std::pair<std::string, std::string> cases[] = {
        {R"({"id":"g","title":""})", ""},
        {R"({"id":"g","title":7})", "Untitled guide"},
        {"not json", "Untitled guide"},
    };
    for (const auto& [document, title] : cases) {
        SCOPED_TRACE(document);
        stdfs::remove_all(root_.path() / ".trash");
        make_guide(root_.path(), "g", document);
        const auto entry = trash_guide(root_.path(), "g", fs_, clock_);
        ASSERT_TRUE(entry) << entry.error().message();
        EXPECT_EQ(entry->title, title);
    }
}

TEST_F(BinTest, AFailedMoveLeavesTheGuideAndAFailedRecordIsIgnored) {
    const Path guide = make_guide(root_.path(), "g1");
    fs_.fail_nth(FsOp::rename, 1);
    const auto failed = trash_guide(root_.path(), "g1", fs_, clock_);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), LibraryError::Kind::Storage);
    EXPECT_TRUE(stdfs::exists(guide / "guide.json"));

    fs_.fail_every(FsOp::create);  // trashed.json cannot be written
    const auto entry = trash_guide(root_.path(), "g1", fs_, clock_);
    fs_.clear_faults();
    ASSERT_TRUE(entry) << entry.error().message();
    EXPECT_EQ(names_in(root_ / ".trash" / entry->trash_id), std::vector<std::string>{"guide.json"});
    EXPECT_EQ(listed_ids(), std::vector<std::string>{entry->trash_id});

    EXPECT_EQ(trash_guide(root_.path(), "g1", fs_, clock_).error().kind(), LibraryError::Kind::GuideNotFound);
    EXPECT_EQ(trash_guide(root_.path(), "a.b", fs_, clock_).error().kind(), LibraryError::Kind::InvalidId);
}

TEST_F(BinTest, EntriesAgeAfterThirtyDaysByTheirUtcTime) {
    dated_entry("old", "2024-01-30T23:59:59.000Z");            // 30 days and 1 s ago
    dated_entry("recent", "2024-01-31T01:00:00.000Z");         // 29 days and 23 hours ago
    dated_entry("east-old", "2024-01-31T01:59:59.000+02:00");  // 30 days and 1 s ago
    dated_entry("east-new", "2024-01-31T02:00:01+02:00");
    dated_entry("west-new", "2024-01-30T23:30:00-01:00");
    // Newest first by the text as stored (which is listed unchanged).
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{"east-new", "recent", "west-new"}));
    EXPECT_EQ(names_in(root_ / ".trash"), (std::vector<std::string>{"east-new", "recent", "west-new"}));
    const auto entries = list_bin(root_.path(), fs_, clock_);
    EXPECT_EQ((*entries)[0].deleted_at, "2024-01-31T02:00:01+02:00");
}

TEST_F(BinTest, EntriesWithoutARecordAreDatedByTheirName) {
    bin_entry("g1-1709164800000", R"({"id":"g1","title":"From guide"})");
    bin_entry(kHexId, R"({"id":"g2"})");
    bin_entry("g3-99999999999999999999", R"({"id":"g3"})");  // no 64-bit number
    bin_entry("g4-1709078400000", R"({"id":"g4"})", R"({"deletedAt":"yesterday","title":"Kept"})");
    const auto entries = list_bin(root_.path(), fs_, clock_);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 4u);
    const auto& e = *entries;
    EXPECT_EQ(e[0].trash_id, "g1-1709164800000");
    EXPECT_EQ(e[0].deleted_at, "2024-02-29T00:00:00.000Z");
    EXPECT_EQ(e[0].title, "From guide");
    EXPECT_EQ(e[1].deleted_at, "2024-02-28T00:00:00.000Z");
    EXPECT_EQ(e[1].title, "Kept");
    EXPECT_EQ(e[1].guide_id, "g4");
    EXPECT_EQ(e[2].deleted_at, "");
    EXPECT_EQ(e[3].deleted_at, "");  // undated entries last, in listing order among themselves
    EXPECT_EQ(e[2].title, "Untitled guide");

    clock_.advance(std::chrono::days(400));  // undated entries never age
    EXPECT_EQ(listed_ids().size(), 2u);

    const Path plus = bin_entry("x", R"({"id":"g5"})");
    EXPECT_EQ(read_bin_entry(plus, "x-+5", fs_)->deleted_at, "1970-01-01T00:00:00.005Z");
    EXPECT_EQ(read_bin_entry(plus, "x-5-", fs_)->deleted_at, "");
}

TEST_F(BinTest, FoldersThatAreNoEntryAreLeftAlone) {
    bin_entry("no-guide", "not json");
    bin_entry("bad-id", R"({"id":"a.b"})");
    bin_entry("a.b", R"({"id":"g"})");
    write_text(root_ / ".trash" / "file", "x");
    const Path outside = root_ / "outside";
    write_text(outside / "guide.json", R"({"id":"g"})");
    stdfs::create_directory_symlink(outside, root_ / ".trash" / "link");
    EXPECT_TRUE(listed_ids().empty());

    EXPECT_EQ(delete_bin_entry(root_.path(), "no-guide", fs_).error().kind(), LibraryError::Kind::TrashNotFound);
    EXPECT_EQ(delete_bin_entry(root_.path(), "a.b", fs_).error().message(), "The bin entry id is invalid.");
    EXPECT_EQ(restore_from_bin(root_.path(), "missing", fs_).error().message(), "That guide is no longer in the bin.");
    EXPECT_EQ(empty_bin(root_.path(), fs_, clock_), 0u);
    EXPECT_EQ(names_in(root_ / ".trash"), (std::vector<std::string>{"a.b", "bad-id", "file", "link", "no-guide"}));
    EXPECT_TRUE(stdfs::exists(outside / "guide.json"));
}

TEST_F(BinTest, DeletingAnEntryNeverFollowsALinkInsideIt) {
    const Path outside = root_ / "outside";
    write_text(outside / "precious.txt", "keep");
    const Path entry = dated_entry("one", "2024-02-20T00:00:00Z");
    stdfs::create_directory_symlink(outside, entry / "media");
    const Path aged = dated_entry("aged", "2023-01-01T00:00:00Z");
    stdfs::create_directory_symlink(outside, aged / "steps");

    EXPECT_EQ(listed_ids(), std::vector<std::string>{"one"});
    ASSERT_TRUE(delete_bin_entry(root_.path(), "one", fs_));
    EXPECT_TRUE(names_in(root_ / ".trash").empty());
    EXPECT_EQ(read_text(outside / "precious.txt"), "keep");
}

TEST_F(BinTest, RestoresAGuideUnlessItsIdIsTakenMeanwhile) {
    const Path guide = make_guide(root_.path(), "g1", R"({"formatVersion":1,"id":"g1","title":"Printer"})");
    write_text(guide / "password-lock.json", "{}");
    const BinEntry entry = *trash_guide(root_.path(), "g1", fs_, clock_);

    make_guide(root_.path(), "g1", R"({"formatVersion":1,"id":"g1","title":"New"})");
    const auto refused = restore_from_bin(root_.path(), entry.trash_id, fs_);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), LibraryError::Kind::GuideExists);
    EXPECT_EQ(listed_ids(), std::vector<std::string>{entry.trash_id});

    stdfs::remove_all(guide);
    const auto summary = restore_from_bin(root_.path(), entry.trash_id, fs_);
    ASSERT_TRUE(summary) << summary.error().message();
    EXPECT_EQ(summary->title, "Printer");
    EXPECT_EQ(names_in(guide), std::vector<std::string>{"guide.json"});
    EXPECT_TRUE(listed_ids().empty());
}

TEST_F(BinTest, EmptyingDeletesWhatItCanAndReportsTheFirstFailure) {
    for (const char* id : {"a", "b", "c"}) dated_entry(id, "2024-02-20T00:00:00Z");
    fs_.fail_nth(FsOp::rename, 2);  // the second cannot be taken out of the bin
    const auto emptied = empty_bin(root_.path(), fs_, clock_);
    fs_.clear_faults();
    ASSERT_FALSE(emptied);
    EXPECT_EQ(emptied.error().kind(), LibraryError::Kind::Storage);
    EXPECT_EQ(names_in(root_ / ".trash").size(), 1u);
    EXPECT_EQ(empty_bin(root_.path(), fs_, clock_), 1u);
    EXPECT_EQ(empty_bin(stdfs::path(root_ / "no-library"), fs_, clock_), 0u);
}

TEST(ParseTimestamp, AcceptsRfc3339AtAnyOffset) {
    struct Case {
        std::string_view text;
        std::optional<std::string_view> utc;  // formatted back; nothing: refused
    };
    const Case cases[] = {
        {"2024-03-01T00:00:00.000Z", "2024-03-01T00:00:00.000Z"},
        {"2024-03-01t10:20:30z", "2024-03-01T10:20:30.000Z"},
        {"2024-03-01 10:20:30.123456789Z", "2024-03-01T10:20:30.123Z"},
        {"2024-03-01T01:30:00+02:00", "2024-02-29T23:30:00.000Z"},
        {"2023-12-31T23:00:00-01:30", "2024-01-01T00:30:00.000Z"},
        {"2024-02-29T12:00:00.5Z", "2024-02-29T12:00:00.500Z"},
        {"2023-06-30T23:59:60Z", "2023-07-01T00:00:00.000Z"},
        {"0000-01-01T00:00:00+01:00", std::nullopt},  // the year -1: valid, but not formattable
        {"2023-02-29T00:00:00Z", std::nullopt},
        {"2024-03-01T24:00:00Z", std::nullopt},
        {"2024-03-01T00:00:00", std::nullopt},
        {"2024-03-01T00:00:00.Z", std::nullopt},
        {"2024-03-01T00:00:00+0200", std::nullopt},
        {"2024-03-01T00:00:00+24:00", std::nullopt},
        {"2024-3-01T00:00:00Z", std::nullopt},
        {"2024-03-01T00:00:00ZZ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parse_timestamp(c.text);
        if (!c.utc) {
            if (c.text.starts_with("0000")) {
                ASSERT_TRUE(parsed);
                EXPECT_FALSE(format_timestamp(*parsed));
            } else {
                EXPECT_FALSE(parsed);
            }
            continue;
        }
        ASSERT_TRUE(parsed);
        EXPECT_EQ(format_timestamp(*parsed).value_or("(unformattable)"), *c.utc);
    }
    EXPECT_FALSE(parse_timestamp("9999-12-31T23:00:00-02:00"));  // the year 10000 in UTC
}

}  // namespace
}  // namespace pavix::library
