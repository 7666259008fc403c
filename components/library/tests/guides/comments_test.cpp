#include "pavix/library/guides/comments.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "pavix/json/parse.h"
#include "support/temp_folder.h"

namespace pavix::library {
namespace {

using testing::TempFolder;
using testing::write_text;

Entry opener(std::string id, std::string at, std::string by = "Ann", std::string pc = "PC-1") {
    return {.id = std::move(id),
            .action = CommentAction::comment,
            .text = "t",
            .by = std::move(by),
            .pc = std::move(pc),
            .at = std::move(at)};
}
Entry event(std::string id, CommentAction action, std::string thread, std::string at, std::string by = "Bob") {
    return {.id = std::move(id),
            .action = action,
            .thread = std::move(thread),
            .by = std::move(by),
            .pc = "PC-2",
            .at = std::move(at)};
}

TEST(CommentEntry, ReadsOnlyEntriesThatKeepTheMemberRules) {
    const std::string base =
        R"("formatVersion":1,"id":"c1","action":"comment","by":"Ann","at":"2024-01-01T00:00:00.000Z")";
    struct Case {
        std::string members;
        bool valid;
    };
    const Case cases[] = {
        {base, true},
        {base + R"(,"thread":null,"stepId":null)", true},
        {base + R"(,"thread":"c0","stepId":"s1","text":"hi","pc":"PC")", true},
        {R"("formatVersion":2,"id":"c1","action":"resolve","by":"A","at":"","note":[1])", true},
        {R"("formatVersion":4294967295,"id":"c1","action":"reopen","by":"A","at":"")", true},
        {R"("formatVersion":4294967296,"id":"c1","action":"reopen","by":"A","at":"")", false},
        {R"("formatVersion":-1,"id":"c1","action":"comment","by":"A","at":"")", false},
        {R"("formatVersion":1.5,"id":"c1","action":"comment","by":"A","at":"")", false},
        {R"("formatVersion":1.0,"id":"c1","action":"comment","by":"A","at":"")", false},
        {R"("formatVersion":"1","id":"c1","action":"comment","by":"A","at":"")", false},
        {R"("id":"c1","action":"comment","by":"A","at":"")", false},
        {R"("formatVersion":1,"action":"comment","by":"A","at":"")", false},
        {R"("formatVersion":1,"id":"c1","by":"A","at":"")", false},
        {R"("formatVersion":1,"id":"c1","action":"comment","at":"")", false},
        {R"("formatVersion":1,"id":"c1","action":"comment","by":"A")", false},
        {R"("formatVersion":1,"id":"c1","action":"Comment","by":"A","at":"")", false},
        {R"("formatVersion":1,"id":"c1","action":"delete","by":"A","at":"")", false},
        {base + R"(,"text":null)", false},
        {base + R"(,"pc":null)", false},
        {base + R"(,"thread":1)", false},
        {base + R"(,"stepId":false)", false},
        {R"("formatVersion":1,"id":null,"action":"comment","by":"A","at":"")", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.members);
        const auto value = json::parse_json_value("{" + c.members + "}");
        ASSERT_TRUE(value);
        EXPECT_EQ(comment_entry_from_json(*value).has_value(), c.valid);
    }
    const auto defaults = comment_entry_from_json(*json::parse_json_value("{" + base + "}"));
    EXPECT_EQ(*defaults, (Entry{.format_version = 1,
                                .id = "c1",
                                .action = CommentAction::comment,
                                .text = "",
                                .by = "Ann",
                                .pc = "",
                                .at = "2024-01-01T00:00:00.000Z"}));
    EXPECT_FALSE(comment_entry_from_json(*json::parse_json_value("[]")));
}

TEST(CommentEntry, IsWrittenInMemberOrderAndReadsBack) {
    const Entry entry{.format_version = 1,
                      .id = "c2",
                      .action = CommentAction::resolve,
                      .thread = "c1",
                      .text = "",
                      .by = "Ann",
                      .pc = "PC",
                      .at = "2024-01-01T00:00:00.000Z"};
    const std::string text = comment_entry_json(entry);
    EXPECT_EQ(text,
              "{\n  \"formatVersion\": 1,\n  \"id\": \"c2\",\n  \"action\": \"resolve\",\n  \"thread\": \"c1\",\n"
              "  \"stepId\": null,\n  \"text\": \"\",\n  \"by\": \"Ann\",\n  \"pc\": \"PC\",\n"
              "  \"at\": \"2024-01-01T00:00:00.000Z\"\n}");
    EXPECT_EQ(comment_entry_from_json(*json::parse_json_value(text)), entry);
}

TEST(CommentLog, ReadsValidEntriesNamedByTheirIdInLogOrder) {
    TempFolder dir;
    const auto entry_text = [](std::string_view id, std::string_view at) {
        return fmt::format(R"({{"formatVersion":1,"id":"{}","action":"comment","by":"A","at":"{}"}})", id, at);
    };
    write_text(dir / "b.json", entry_text("b", "2024-01-01T00:00:00.000Z"));
    write_text(dir / "a.json", entry_text("a", "2024-01-01T00:00:00.000Z"));
    write_text(dir / "z.json", entry_text("z", "2023-12-31T23:59:59.999Z"));
    write_text(dir / "upper.JSON", entry_text("upper", ""));
    write_text(dir / "tmp.json.0f.tmp", entry_text("tmp.json.0f", ""));
    write_text(dir / "other.txt", entry_text("other", ""));
    write_text(dir / "copy.json", entry_text("b", ""));
    write_text(dir / "Case.json", entry_text("case", ""));
    write_text(dir / "damaged.json", "{");
    write_text(dir / ".json", entry_text("", ""));  // passes the name test, then needs id ""
    std::vector<std::string> ids;
    for (const Entry& entry : read_comment_log(dir.path())) ids.push_back(entry.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"", "z", "a", "b"}));
    EXPECT_TRUE(read_comment_log(dir / "missing").empty());
}

TEST(CommentThreads, FoldTheLogForOneViewer) {
    const std::vector<Entry> log{
        event("r0", CommentAction::comment, "t1", "2024-01-01T00:00:00.000Z"),  // before its opener
        opener("t1", "2024-01-02T00:00:00.000Z"),
        opener("t2", "2024-01-02T00:00:00.000Z", "Ann", "OTHER-PC"),
        event("x1", CommentAction::resolve, "t1", "2024-01-03T00:00:00.000Z", "Cy"),
        event("x2", CommentAction::reopen, "t1", "2024-01-04T00:00:00.000Z"),
        event("x3", CommentAction::resolve, "t1", "2024-01-05T00:00:00.000Z", "Di"),
        event("r1", CommentAction::comment, "t1", "2024-01-06T00:00:00.000Z"),
        event("rr", CommentAction::comment, "r1", "2024-01-07T00:00:00.000Z"),  // a reply to a reply
        event("x4", CommentAction::resolve, "r1", "2024-01-07T00:00:00.000Z"),
        event("x5", CommentAction::resolve, "nobody", "2024-01-07T00:00:00.000Z"),
        Entry{.id = "x6", .action = CommentAction::resolve, .by = "Ed", .at = "2024-01-08T00:00:00.000Z"},  // no thread
        event("x7", CommentAction::resolve, "t2", "2024-01-09T00:00:00.000Z"),
        event("x8", CommentAction::reopen, "t2", "2024-01-10T00:00:00.000Z"),
    };
    const auto threads = build_comment_threads(log, {.name = "Ann", .pc = "PC-1"});
    ASSERT_EQ(threads.size(), 2u);
    EXPECT_EQ(threads[0].id, "t1");
    EXPECT_TRUE(threads[0].mine);
    ASSERT_EQ(threads[0].replies.size(), 2u);
    EXPECT_EQ(threads[0].replies[0].id, "r0");
    EXPECT_EQ(threads[0].replies[1].id, "r1");
    EXPECT_EQ(threads[0].resolved, (CommentResolution{.by = "Di", .at = "2024-01-05T00:00:00.000Z"}));
    EXPECT_EQ(threads[1].id, "t2");
    EXPECT_FALSE(threads[1].mine);  // same name, another PC
    EXPECT_TRUE(threads[1].is_open());

    // Another viewer sees the same threads; only "mine" differs.
    const auto bobs = build_comment_threads(log, {.name = "Bob", .pc = "PC-2"});
    EXPECT_FALSE(bobs[0].mine);
    EXPECT_TRUE(bobs[0].replies[0].mine);
    const auto without_mine = [](std::vector<CommentThread> list) {
        for (auto& thread : list) {
            thread.mine = false;
            for (auto& reply : thread.replies) reply.mine = false;
        }
        return list;
    };
    EXPECT_EQ(without_mine(bobs), without_mine(threads));

    // An entry without a pc is mine only for a viewer without one.
    const std::vector<Entry> no_pc{opener("t9", "", "Ann", "")};
    EXPECT_FALSE(build_comment_threads(no_pc, {.name = "Ann", .pc = "PC-1"})[0].mine);
    EXPECT_TRUE(build_comment_threads(no_pc, {.name = "Ann", .pc = ""})[0].mine);
}

}  // namespace
}  // namespace pavix::library
