#include "pavix/library/util/orderings.h"

#include <gtest/gtest.h>

#include "pavix/json/parse.h"

namespace pavix::library {
namespace {

TEST(Orderings, TheBinListsTheLatestDeletionFirstAndKeepsTiesInListingOrder) {
    std::vector<BinEntry> bin{
        {.trash_id = "t1", .deleted_at = "2024-05-01T09:30:00.250Z"},
        {.trash_id = "t2", .deleted_at = "2024-05-02T08:00:00.000Z"},
        {.trash_id = "t3", .deleted_at = "2024-05-02T07:59:59.999Z"},
        {.trash_id = "t4", .deleted_at = "2024-05-01T09:30:00.250Z"},
    };
    sort_bin_entries(bin);
    std::vector<std::string> ids;
    for (const auto& entry : bin) ids.push_back(entry.trash_id);
    EXPECT_EQ(ids, (std::vector<std::string>{"t2", "t3", "t1", "t4"}));
}

TEST(Orderings, VersionsListTheNewestFirstThenTheGreaterId) {
    std::vector<VersionInfo> versions{
        {.id = "0a", .created_at = "2024-05-01T09:30:00.000Z"},
        {.id = "0b", .created_at = "2024-05-01T09:30:00.000Z"},
        {.id = "00", .created_at = "2024-05-01T09:30:00.001Z"},
        {.id = "0B", .created_at = "2024-05-01T09:30:00.000Z"},  // capitals come before small letters
    };
    sort_versions(versions);
    std::vector<std::string> ids;
    for (const auto& version : versions) ids.push_back(version.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"00", "0b", "0a", "0B"}));
}

TEST(Orderings, PictureIdsAreASortedSetOfTheStepsMediaIds) {
    const auto steps = json::parse_json_value(
        R"([{"media":{"id":"b2"}},{"media":{"id":"a1"}},{"media":{"id":"b2"}},{"kind":"block"},
            {"media":{}},{"media":{"id":7}},{"media":"a0"},{"media":{"id":"B9"}}])");
    ASSERT_TRUE(steps);
    EXPECT_EQ(picture_id_set(*steps->as_array()), (std::vector<std::string>{"B9", "a1", "b2"}));
}

TEST(Orderings, LanguagesComeInAscendingCodeOrder) {
    const auto step = json::parse_json_value(R"({"translations":{"fr":1,"de":2,"en":3}})");
    std::vector<std::string> codes;
    for (const json::Member& member : translation_members(*step)) codes.push_back(member.key);
    EXPECT_EQ(codes, (std::vector<std::string>{"de", "en", "fr"}));
    for (const std::string_view none :
         {R"({"translations":{}})", R"({"translations":[["de",1]]})", R"({"translations":null})", R"({})", R"([])"}) {
        SCOPED_TRACE(none);
        EXPECT_TRUE(translation_members(*json::parse_json_value(none)).empty());
    }
}

}  // namespace
}  // namespace pavix::library
