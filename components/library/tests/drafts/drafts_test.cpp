#include "pavix/library/drafts/drafts.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "pavix/library/fs/faulty_file_system.h"
#include "support/library_files.h"
#include "support/temp_folder.h"

namespace pavix::library {
namespace {

using testing::make_guide;
using testing::TempFolder;
using testing::write_text;
namespace stdfs = std::filesystem;

std::string draft_json(std::string_view id, std::string_view at, std::string_view steps = "[]") {
    return fmt::format(R"({{"at":"{}","by":"Ann","guide":{{}},"id":"{}","steps":{}}})", at, id, steps);
}

class DraftsTest : public ::testing::Test {
protected:
    std::vector<DraftInfo> drafts() {
        auto listed = list_drafts(root_.path(), "g1", fs_);
        EXPECT_TRUE(listed) << listed.error().message();
        return listed ? *listed : std::vector<DraftInfo>{};
    }

    TempFolder root_;
    Path guide_ = make_guide(root_.path(), "g1");
    FaultyFileSystem fs_;
};

TEST_F(DraftsTest, ListsTheOldestFirstThenById) {
    EXPECT_TRUE(drafts().empty());  // no "drafts" folder
    write_text(guide_ / "drafts" / "d1.json", draft_json("b", "2024-05-01T10:00:00.000Z", "[{},{}]"));
    write_text(guide_ / "drafts" / "d2.json", draft_json("z", "2024-05-01T09:59:59.999Z"));
    write_text(guide_ / "drafts" / "d3.json", draft_json("a", "2024-05-01T10:00:00.000Z"));
    write_text(guide_ / "drafts" / "d4.json", draft_json("q", ""));
    EXPECT_EQ(drafts(), (std::vector<DraftInfo>{
                            {.id = "q", .by = "Ann", .at = "", .step_count = 0},
                            {.id = "z", .by = "Ann", .at = "2024-05-01T09:59:59.999Z", .step_count = 0},
                            {.id = "a", .by = "Ann", .at = "2024-05-01T10:00:00.000Z", .step_count = 0},
                            {.id = "b", .by = "Ann", .at = "2024-05-01T10:00:00.000Z", .step_count = 2},
                        }));
}

TEST_F(DraftsTest, PassesOverFilesThatAreNoDraft) {
    const std::string good = draft_json("ok", "2024-05-01T10:00:00.000Z");
    write_text(guide_ / "drafts" / "ok.json", good);
    write_text(guide_ / "drafts" / "caps.JSON", good);
    write_text(guide_ / "drafts" / ".json", good);
    write_text(guide_ / "drafts" / "notes.txt", good);
    write_text(guide_ / "drafts" / "ok.json.1f.tmp", good);
    stdfs::create_directories(guide_ / "drafts" / "folder.json");
    write_text(guide_ / "drafts" / "no-steps.json", R"({"at":"","by":"","id":"x"})");
    write_text(guide_ / "drafts" / "object-steps.json", R"({"at":"","by":"","id":"x","steps":{}})");
    write_text(guide_ / "drafts" / "numeric-by.json", R"({"at":"","by":1,"id":"x","steps":[]})");
    write_text(guide_ / "drafts" / "damaged.json", "{");
    write_text(guide_ / "drafts" / "array.json", "[]");
    const auto listed = drafts();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id, "ok");
}

TEST_F(DraftsTest, OnlyTheGuideItselfCanFailTheListing) {
    EXPECT_EQ(list_drafts(root_.path(), "g.1", fs_).error().kind(), LibraryError::Kind::InvalidId);
    EXPECT_EQ(list_drafts(root_.path(), "nope", fs_).error().kind(), LibraryError::Kind::GuideNotFound);
    write_text(guide_ / "drafts", "a file, not a folder");
    EXPECT_TRUE(drafts().empty());
}

}  // namespace
}  // namespace pavix::library
