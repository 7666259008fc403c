#include "pavix/library/guides/guide_save.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "pavix/json/write.h"
#include "pavix/library/fs/faulty_file_system.h"
#include "pavix/library/json_files.h"
#include "support/fault_steps.h"
#include "support/library_files.h"
#include "support/schema_fixtures.h"
#include "support/temp_folder.h"

namespace pavix::library {
namespace {

using testing::make_guide;
using testing::parse;
using testing::read_text;
using testing::TempFolder;
using testing::valid_guide;
using testing::valid_step;
using testing::write_text;
namespace stdfs = std::filesystem;

class GuideSaveTest : public ::testing::Test {
protected:
    json::Value saved_step(std::string_view id) {
        return parse(read_text(guide_ / "steps" / (std::string(id) + ".json")));
    }
    json::Value saved_guide() { return parse(read_text(guide_ / "guide.json")); }

    TempFolder root_;
    Path guide_ = make_guide(root_.path(), "g1", R"({"formatVersion":1,"id":"g1","title":"Old"})");
    FaultyFileSystem fs_;
};

TEST_F(GuideSaveTest, CarriesOverUnknownMembersOfTheStoredStep) {
    write_text(guide_ / "steps" / "s1.json",
               R"({"id":"s1","formatVersion":1,"sortKey":"a","future":{"x":[1,2]},"reviewRequired":true})");
    ASSERT_TRUE(save_step_json(root_.path(), "g1", valid_step("s1", R"({"sortKey":"b"})"), fs_));
    // The known "reviewRequired" that the page left out is dropped; the
    // unknown member stays with its stored value; members come in name order.
    EXPECT_EQ(saved_step("s1"), valid_step("s1", R"({"sortKey":"b","future":{"x":[1,2]}})"));
    const std::string text = read_text(guide_ / "steps" / "s1.json");
    EXPECT_LT(text.find("\"formatVersion\": 1,\n  \"future\": {\n    \"x\": [\n      1,"), text.find("\"id\""));

    // An unknown member that the page sets takes the page's value.
    ASSERT_TRUE(save_step_json(root_.path(), "g1", valid_step("s1", R"({"future":2})"), fs_));
    EXPECT_EQ(saved_step("s1"), valid_step("s1", R"({"future":2})"));
}

TEST_F(GuideSaveTest, KnownNamesMatchOnlyInTheirOwnCase) {
    write_text(guide_ / "guide.json",
               R"({"formatVersion":1,"id":"g1","title":"Old","Title":"Odd","description":"d","tags":["a"]})");
    ASSERT_TRUE(save_guide_json(root_.path(), "g1", valid_guide("g1", R"({"title":"New"})"), fs_));
    EXPECT_EQ(saved_guide(), valid_guide("g1", R"({"title":"New","Title":"Odd"})"));
}

TEST_F(GuideSaveTest, CarriesAtMost32UnknownMembers) {
    for (const int count : {32, 33}) {
        SCOPED_TRACE(count);
        json::Object stored{{"id", "s1"}, {"formatVersion", 1}};
        for (int i = 0; i < count; ++i) stored.insert_or_assign(fmt::format("x{:02}", i), i);
        write_text(guide_ / "steps" / "s1.json", json::to_json_pretty(stored));
        ASSERT_TRUE(save_step_json(root_.path(), "g1", valid_step("s1"), fs_));
        const std::size_t sent = valid_step("s1").as_object()->size();
        EXPECT_EQ(saved_step("s1").as_object()->size(), count == 32 ? sent + 32 : sent);
    }
}

TEST_F(GuideSaveTest, CarriesUnknownMembersUpToOneMebibyteOfCompactJson) {
    // {"big":"…"} is 10 bytes around the text.
    for (const std::size_t size : {kMaxCarriedBytes, kMaxCarriedBytes + 1}) {
        SCOPED_TRACE(size);
        const json::Value stored =
            json::Object{{"id", "s1"}, {"formatVersion", 1}, {"big", std::string(size - 10, 'x')}};
        ASSERT_EQ(json::to_json_compact(json::Object{{"big", *stored.find("big")}}).size(), size);
        write_text(guide_ / "steps" / "s1.json", json::to_json_pretty(stored));
        ASSERT_TRUE(save_step_json(root_.path(), "g1", valid_step("s1"), fs_));
        EXPECT_EQ(saved_step("s1").find("big") != nullptr, size == kMaxCarriedBytes);
    }
}

TEST_F(GuideSaveTest, AStoredFileThatCannotBeUsedCarriesNothing) {
    const json::Value sent = valid_step("s1", R"({"action":"click"})");
    for (const std::string_view stored : {"", "{\"id\":", "[1,2]", "\"text\""}) {
        SCOPED_TRACE(stored);
        stdfs::remove_all(guide_ / "steps");
        if (!stored.empty()) write_text(guide_ / "steps" / "s1.json", stored);
        ASSERT_TRUE(save_step_json(root_.path(), "g1", sent, fs_));
        EXPECT_EQ(saved_step("s1"), sent);
    }
}

TEST_F(GuideSaveTest, ChecksTheIdAndThenTheFormatVersion) {
    struct Case {
        std::string document;
        LibraryError::Kind kind;
        std::string message;
    };
    const std::string no_valid = "The {} has no valid formatVersion.";
    const Case cases[] = {
        {R"({"id":"X","formatVersion":2})", LibraryError::Kind::NewerFormat,
         "This guide was made by a newer version of Pavix."},
        {R"({"id":"X","formatVersion":1.0})", LibraryError::Kind::Invalid, no_valid},
        {R"({"id":"X","formatVersion":"1"})", LibraryError::Kind::Invalid, no_valid},
        {R"({"id":"X","formatVersion":0})", LibraryError::Kind::Invalid, no_valid},
        {R"({"id":"X","formatVersion":-1})", LibraryError::Kind::Invalid, no_valid},
        {R"({"id":"X","formatVersion":null})", LibraryError::Kind::Invalid, no_valid},
        {R"({"id":"X"})", LibraryError::Kind::Invalid, no_valid},
    };
    const std::string stored = read_text(guide_ / "guide.json");
    for (const auto& c : cases) {
        for (const std::string_view what : {"guide", "step"}) {
            SCOPED_TRACE(c.document + " " + std::string(what));
            std::string document = c.document;
            document.replace(document.find("\"X\""), 3, what == "guide" ? "\"g1\"" : "\"s1\"");
            const auto saved = what == "guide" ? save_guide_json(root_.path(), "g1", parse(document), fs_)
                                               : save_step_json(root_.path(), "g1", parse(document), fs_);
            ASSERT_FALSE(saved);
            EXPECT_EQ(saved.error().kind(), c.kind);
            EXPECT_EQ(saved.error().message(), fmt::format(fmt::runtime(c.message), what));
        }
    }
    EXPECT_EQ(read_text(guide_ / "guide.json"), stored);
    EXPECT_FALSE(stdfs::exists(guide_ / "steps"));

    // An id fault is reported before a formatVersion fault.
    const auto guide = save_guide_json(root_.path(), "g1", parse(R"({"id":"g2","formatVersion":2})"), fs_);
    EXPECT_EQ(guide.error().message(), "The guide's id doesn't match the guide being saved.");
    for (const std::string_view step :
         {R"({"id":"a.b","formatVersion":2})", R"({"id":7,"formatVersion":2})", R"([{"id":"s1","formatVersion":1}])"}) {
        SCOPED_TRACE(step);
        const auto saved = save_step_json(root_.path(), "g1", parse(step), fs_);
        EXPECT_EQ(saved.error().message(), "The step id is invalid.");
    }
    const auto long_id =
        save_step_json(root_.path(), "g1", json::Object{{"id", std::string(129, 's')}, {"formatVersion", 1}}, fs_);
    EXPECT_EQ(long_id.error().kind(), LibraryError::Kind::InvalidId);
    EXPECT_FALSE(stdfs::exists(guide_ / "steps"));
}

TEST_F(GuideSaveTest, SavesOnlyIntoAnExistingGuide) {
    const json::Value step = valid_step("s1");
    EXPECT_EQ(save_step_json(root_.path(), "nope", step, fs_).error().kind(), LibraryError::Kind::GuideNotFound);
    EXPECT_EQ(save_guide_json(root_.path(), "g 1", step, fs_).error().kind(), LibraryError::Kind::InvalidId);
    EXPECT_FALSE(stdfs::exists(root_ / "guides" / "nope"));

    ASSERT_TRUE(save_step_json(root_.path(), "g1", step, fs_));  // "steps" is made when missing
    EXPECT_EQ(saved_step("s1"), step);
}

TEST_F(GuideSaveTest, AFailedSaveKeepsTheStoredFile) {
    write_text(guide_ / "steps" / "s1.json", R"({"id":"s1","formatVersion":1,"sortKey":"a"})");
    testing::fail_each_step_in_turn(
        fs_, [&] { return save_step_json(root_.path(), "g1", valid_step("s1"), fs_); },
        [&](const LibraryError& error) {
            EXPECT_TRUE(error.kind() == LibraryError::Kind::Storage ||
                        error.kind() == LibraryError::Kind::GuideNotFound);
            EXPECT_EQ(read_text(guide_ / "steps" / "s1.json"), R"({"id":"s1","formatVersion":1,"sortKey":"a"})");
            EXPECT_EQ(testing::names_in(guide_ / "steps"), std::vector<std::string>{"s1.json"});
        });
    EXPECT_EQ(saved_step("s1"), valid_step("s1"));
}

TEST(GuideDocumentText, RefusesMoreThanTheReadingLimit) {
    const json::Value document = json::Object{{"formatVersion", 1}, {"id", "s1"}};
    const std::string text = json::to_json_pretty(document);
    EXPECT_EQ(guide_document_text(document, text.size()).value(), text);
    auto refused = guide_document_text(document, text.size() - 1);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), LibraryError::Kind::Storage);
    EXPECT_EQ(refused.error().io_error()->text(), "file too large for a guide");
}

TEST_F(GuideSaveTest, ADocumentThatCouldNotBeReadBackIsNotWritten) {
    // Passes the document checks (an unknown member is not looked at), but
    // would be too large to read back.
    const auto oversized = [](json::Value document) {
        document.as_object()->insert_or_assign("pad", std::string(kJsonFileLimit, 'x'));
        return document;
    };
    auto refused = save_step_json(root_.path(), "g1", oversized(valid_step("s1")), fs_);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().io_error()->text(), "file too large for a guide");
    const std::string before = read_text(guide_ / "guide.json");
    refused = save_guide_json(root_.path(), "g1", oversized(valid_guide("g1")), fs_);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().io_error()->text(), "file too large for a guide");
    EXPECT_EQ(read_text(guide_ / "guide.json"), before);
    EXPECT_EQ(testing::names_in(guide_), std::vector<std::string>{"guide.json"});  // not even "steps" made
}

TEST_F(GuideSaveTest, ADocumentItsChecksRefuseIsNotWrittenAfterTheIdAndVersionChecks) {
    const std::string before = read_text(guide_ / "guide.json");
    const auto guide = save_guide_json(root_.path(), "g1", valid_guide("g1", R"({"tags":"a"})"), fs_);
    ASSERT_FALSE(guide);
    EXPECT_EQ(guide.error().kind(), LibraryError::Kind::Invalid);
    EXPECT_EQ(guide.error().message(),
              "This change can't be saved because guide.json: invalid type: string \"a\", expected a sequence.");
    const auto step = save_step_json(root_.path(), "g1", parse(R"({"id":"s1","formatVersion":1})"), fs_);
    ASSERT_FALSE(step);
    EXPECT_EQ(step.error().message(), "This change can't be saved because a step: missing field `sortKey`.");
    // The version is judged first.
    EXPECT_EQ(save_step_json(root_.path(), "g1", parse(R"({"id":"s1","formatVersion":2})"), fs_).error().kind(),
              LibraryError::Kind::NewerFormat);
    EXPECT_EQ(read_text(guide_ / "guide.json"), before);
    EXPECT_FALSE(stdfs::exists(guide_ / "steps"));
}

TEST(GuideTitle, TrimsCountsUtf16UnitsAndNamesTheUntitled) {
    const std::string astral = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
    std::string longest;                            // 300 units
    for (int i = 0; i < 150; ++i) longest += astral;
    EXPECT_EQ(validate_guide_title(" \t" + longest + "\xE3\x80\x80"), longest);  // U+3000 trimmed
    std::string euros;                                                           // three bytes, one unit each
    for (int i = 0; i < 300; ++i) euros += "\xE2\x82\xAC";
    EXPECT_EQ(validate_guide_title(euros), euros);
    for (const std::string& over : {longest + "x", longest + astral, std::string(299, 'x') + astral, euros + "x"}) {
        const auto too_long = validate_guide_title(over);
        ASSERT_FALSE(too_long);
        EXPECT_EQ(too_long.error().kind(), LibraryError::Kind::Invalid);
        EXPECT_EQ(too_long.error().message(), "Enter a title of up to 300 characters.");
    }
    for (const std::string_view blank : {"", "   ", "\xC2\xA0\n"}) {
        SCOPED_TRACE(blank);
        EXPECT_EQ(validate_guide_title(blank), "Untitled guide");
    }
    EXPECT_EQ(validate_guide_title("  Install  the printer "), "Install  the printer");
}

}  // namespace
}  // namespace pavix::library
