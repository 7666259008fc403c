#include "pavix/library/media/blur_record.h"

#include <gtest/gtest.h>

#include <limits>

#include "pavix/library/fs/faulty_file_system.h"
#include "support/temp_folder.h"

namespace pavix::library {
namespace {

using testing::read_text;
using testing::TempFolder;
using testing::write_text;

TEST(BlurRecordText, IsPrettyWithMembersAndRectanglesInTheirOrder) {
    BlurRecord record;
    record.pending = {{"old2", "new2"}, {"old1", "new1"}};
    record.burned["new1"] = {{12.5, 0, 100, -3}, {1e-7, 33.333, std::numeric_limits<double>::infinity(), 2}};
    record.burned["a"] = {};
    EXPECT_EQ(blur_record_text(record), R"({
  "pending": {
    "old1": "new1",
    "old2": "new2"
  },
  "burned": {
    "a": [],
    "new1": [
      {
        "x": 12.5,
        "y": 0.0,
        "w": 100.0,
        "h": -3.0
      },
      {
        "x": 1e-7,
        "y": 33.333,
        "w": null,
        "h": 2.0
      }
    ]
  }
})");
    EXPECT_EQ(blur_record_text(BlurRecord{.pending = {{"a", "b"}}, .burned = {}}),
              "{\n  \"pending\": {\n    \"a\": \"b\"\n  },\n  \"burned\": {}\n}");
}

TEST(BlurRecordParse, ReadsEveryForm) {
    const BlurRecord full{.pending = {{"o", "n"}}, .burned = {{"n", {{1, 2, 3, 4}}}}};
    struct Case {
        std::string text;
        BlurRecord record;
    };
    const Case cases[] = {
        {R"({"pending": {"o": "n"}, "burned": {"n": [{"x": 1, "y": 2, "w": 3, "h": 4}]}})", full},
        {R"({"burned": {"n": [[1, 2.0, 3, 4]]}, "pending": {"o": "x", "o": "n"}, "other": [1]})", full},
        {R"([{"o": "n"}, {"n": [{"h": 4, "w": 3, "y": 2, "x": 1, "z": 0}]}])", full},
        {R"([{"o": "n"}])", BlurRecord{.pending = {{"o", "n"}}, .burned = {}}},
        {"[]", BlurRecord{}},
        {"{}", BlurRecord{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto record = parse_blur_record(c.text);
        ASSERT_TRUE(record) << record.error().to_string();
        EXPECT_EQ(*record, c.record);
    }
}

TEST(BlurRecordParse, NamesWhatItExpected) {
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"1", "invalid type: integer `1`, expected struct BlurRecord"},
        {R"({"pending": []})", "invalid type: sequence, expected a map"},
        {R"({"burned": {"n": [{"x": "1", "y": 2, "w": 3, "h": 4}]}})", "invalid type: string \"1\", expected f64"},
        {R"({"burned": {"n": [true]}})", "invalid type: boolean `true`, expected struct PercentRect"},
        {R"({"burned": {"n": [[1, 2, 3]]}})", "invalid length 3, expected struct PercentRect with 4 elements"},
        {R"({"burned": {"n": [{"x": 1, "y": 2, "w": 3}]}})", "missing field `h`"},
        {R"({"burned": {}, "burned": {}})", "duplicate field `burned`"},
        {R"([{}, {}, {}])", "invalid length 3, expected fewer elements in array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto record = parse_blur_record(c.text);
        ASSERT_FALSE(record);
        EXPECT_EQ(record.error().message, c.message);
    }
}

TEST(BlurRecordFile, ReadingNeverFailsAndAnEmptyRecordIsNoFile) {
    TempFolder guide;
    EXPECT_EQ(read_blur_record(guide.path()), BlurRecord{});
    for (const char* text : {"not json", R"({"pending": 1})", R"({"pending": {}, "pending": {}})", ""}) {
        SCOPED_TRACE(text);
        write_text(guide / "blur.json", text);
        EXPECT_EQ(read_blur_record(guide.path()), BlurRecord{});
    }

    const BlurRecord record{.pending = {}, .burned = {{"n", {{1, 2, 3, 4.25}}}}};
    ASSERT_TRUE(write_blur_record(guide.path(), record));
    EXPECT_EQ(read_text(guide / "blur.json"), blur_record_text(record));
    EXPECT_EQ(read_blur_record(guide.path()), record);

    ASSERT_TRUE(write_blur_record(guide.path(), BlurRecord{}));
    EXPECT_FALSE(std::filesystem::exists(guide / "blur.json"));
    EXPECT_TRUE(write_blur_record(guide.path(), BlurRecord{}));  // already gone counts as deleted

    FaultyFileSystem fs;
    fs.fail_every(FsOp::rename);
    auto failed = write_blur_record(guide.path(), record, fs);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), LibraryError::Kind::Storage);
    EXPECT_FALSE(std::filesystem::exists(guide / "blur.json"));
}

}  // namespace
}  // namespace pavix::library
