#include "pavix/library/guides/comment_actions.h"

#include <gtest/gtest.h>

#include "pavix/library/fs/faulty_file_system.h"
#include "support/library_files.h"
#include "support/schema_fixtures.h"
#include "support/temp_folder.h"

namespace pavix::library {
namespace {

using testing::make_guide;
using testing::names_in;
using testing::parse;
using testing::read_text;
using testing::repeat;
using testing::TempFolder;
using testing::write_text;
namespace stdfs = std::filesystem;

constexpr std::string_view kLengthMessage = "a comment has 1 to 5000 characters";
constexpr std::string_view kDeleted = "that comment has been deleted";

class CommentActionsTest : public ::testing::Test {
protected:
    std::string add(NewComment comment, const CommentViewer& viewer) {
        const auto id = add_comment(root_.path(), "g1", comment, viewer, fs_);
        EXPECT_TRUE(id) << id.error().message();
        return id ? *id : std::string();
    }
    std::vector<CommentThread> threads(const CommentViewer& viewer) {
        auto listed = list_comment_threads(root_.path(), "g1", viewer, fs_);
        EXPECT_TRUE(listed) << listed.error().message();
        return listed ? *listed : std::vector<CommentThread>{};
    }
    std::size_t files() { return stdfs::exists(comments_) ? names_in(comments_).size() : 0; }

    TempFolder root_;
    Path guide_ = make_guide(root_.path(), "g1");
    Path comments_ = guide_ / "comments";
    FaultyFileSystem fs_;
    CommentViewer ann_{.name = "Ann", .pc = "ANN-PC"};
    CommentViewer ann_elsewhere_{.name = "Ann", .pc = "LAPTOP"};
    CommentViewer bob_{.name = "Bob", .pc = "BOB-PC"};
};

TEST_F(CommentActionsTest, WritesOneEntryFilePerComment) {
    const std::string id = add({.step_id = "s1", .thread = std::nullopt, .text = "  Which button? \n"}, ann_);
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(names_in(comments_), std::vector<std::string>{id + ".json"});
    const json::Value entry = parse(read_text(comments_ / (id + ".json")));
    EXPECT_EQ(entry["action"], json::Value("comment"));
    EXPECT_EQ(entry["thread"], json::Value());
    EXPECT_EQ(entry["stepId"], json::Value("s1"));
    EXPECT_EQ(entry["text"], json::Value("Which button?"));
    EXPECT_EQ(entry["by"], json::Value("Ann"));
    EXPECT_EQ(entry["pc"], json::Value("ANN-PC"));
    EXPECT_EQ(entry["formatVersion"], json::Value(1));

    // A reply carries null as stepId whatever was given.
    const std::string reply = add({.step_id = "s2", .thread = id, .text = "The blue one"}, bob_);
    EXPECT_EQ(parse(read_text(comments_ / (reply + ".json")))["stepId"], json::Value());
    const auto listed = threads(bob_);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].step_id, "s1");
    ASSERT_EQ(listed[0].replies.size(), 1u);
    EXPECT_TRUE(listed[0].replies[0].mine);
    EXPECT_FALSE(listed[0].mine);
}

TEST_F(CommentActionsTest, TextsHoldOneToFiveThousandCodePoints) {
    struct Case {
        std::string text;
        bool accepted;
    };
    const Case cases[] = {
        {repeat("a", 5000), true},
        {"\t" + repeat("a", 5000) + "  ", true},
        {repeat(testing::kAstral, 5000), true},
        {repeat("a", 5001), false},
        {"   ", false},
        {"\u3000\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        const auto id = add_comment(root_.path(), "g1",
                                    {.step_id = std::nullopt, .thread = std::nullopt, .text = c.text}, ann_, fs_);
        ASSERT_EQ(id.has_value(), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(id.error().message(), kLengthMessage);
        }
    }
    EXPECT_EQ(files(), 3u);
}

TEST_F(CommentActionsTest, RepliesNeedAThreadThatExists) {
    const std::string thread = add({.step_id = std::nullopt, .thread = std::nullopt, .text = "Top"}, ann_);
    const std::string reply = add({.step_id = std::nullopt, .thread = thread, .text = "Reply"}, bob_);
    for (const std::string& target : {reply, std::string("0123456789abcdef0123456789abcdef")}) {
        SCOPED_TRACE(target);
        const auto refused =
            add_comment(root_.path(), "g1", {.step_id = std::nullopt, .thread = target, .text = "x"}, bob_, fs_);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(), kDeleted);
    }
    EXPECT_EQ(add_comment(root_.path(), "g1", {.step_id = std::nullopt, .thread = "a.b", .text = "x"}, bob_, fs_)
                  .error()
                  .message(),
              "The comment id is invalid.");
    EXPECT_EQ(add_comment(root_.path(), "g1", {.step_id = "s.1", .thread = std::nullopt, .text = "x"}, bob_, fs_)
                  .error()
                  .message(),
              "The step id is invalid.");
    EXPECT_EQ(add_comment(root_.path(), "g2", {.step_id = std::nullopt, .thread = std::nullopt, .text = "x"}, bob_, fs_)
                  .error()
                  .kind(),
              LibraryError::Kind::GuideNotFound);
    EXPECT_EQ(files(), 2u);
}

TEST_F(CommentActionsTest, ResolveReopenResolveLeavesItResolvedByTheLast) {
    const std::string thread = add({.step_id = std::nullopt, .thread = std::nullopt, .text = "Top"}, ann_);
    ASSERT_TRUE(set_comment_thread_resolved(root_.path(), "g1", thread, true, ann_, fs_));
    ASSERT_TRUE(set_comment_thread_resolved(root_.path(), "g1", thread, true, bob_, fs_));  // already resolved
    EXPECT_EQ(files(), 2u);
    ASSERT_TRUE(set_comment_thread_resolved(root_.path(), "g1", thread, false, bob_, fs_));
    ASSERT_TRUE(set_comment_thread_resolved(root_.path(), "g1", thread, false, ann_, fs_));  // already open
    ASSERT_TRUE(set_comment_thread_resolved(root_.path(), "g1", thread, true, bob_, fs_));
    EXPECT_EQ(files(), 4u);
    const auto listed = threads(ann_);
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_TRUE(listed[0].resolved);
    EXPECT_EQ(listed[0].resolved->by, "Bob");
    EXPECT_EQ(set_comment_thread_resolved(root_.path(), "g1", "nope", true, ann_, fs_).error().message(), kDeleted);
}

TEST_F(CommentActionsTest, MineNeedsTheSameNameAndPc) {
    add({.step_id = std::nullopt, .thread = std::nullopt, .text = "Top"}, ann_);
    EXPECT_TRUE(threads(ann_)[0].mine);
    EXPECT_FALSE(threads(ann_elsewhere_)[0].mine);
    EXPECT_FALSE(threads({.name = "ann", .pc = "ANN-PC"})[0].mine);
}

TEST_F(CommentActionsTest, OnlyTheAuthorDeletesAndOnlyWithoutReplies) {
    const std::string thread = add({.step_id = std::nullopt, .thread = std::nullopt, .text = "Top"}, ann_);
    const std::string reply = add({.step_id = std::nullopt, .thread = thread, .text = "Reply"}, bob_);
    ASSERT_TRUE(set_comment_thread_resolved(root_.path(), "g1", thread, true, bob_, fs_));
    ASSERT_TRUE(set_comment_thread_resolved(root_.path(), "g1", thread, false, bob_, fs_));

    const auto message_of = [&](std::string_view id, const CommentViewer& viewer) {
        const auto deleted = delete_comment(root_.path(), "g1", id, viewer, fs_);
        return deleted ? std::string("(deleted)") : deleted.error().message();
    };
    EXPECT_EQ(message_of(thread, ann_elsewhere_), "only the person who wrote a comment can delete it");
    EXPECT_EQ(message_of(thread, ann_), "a comment with replies can't be deleted");
    EXPECT_EQ(message_of(reply, ann_), "only the person who wrote a comment can delete it");
    EXPECT_EQ(message_of("a.b", ann_), "The comment id is invalid.");
    EXPECT_EQ(files(), 4u);

    EXPECT_EQ(message_of(reply, bob_), "(deleted)");
    EXPECT_EQ(message_of(reply, bob_), kDeleted);
    EXPECT_EQ(files(), 3u);
    EXPECT_EQ(message_of(thread, ann_), "(deleted)");  // with its resolve and reopen entries
    EXPECT_EQ(files(), 0u);
    EXPECT_TRUE(threads(ann_).empty());
}

TEST_F(CommentActionsTest, AFailedWriteLeavesNoEntry) {
    fs_.fail_nth(FsOp::rename, 1);
    const auto id =
        add_comment(root_.path(), "g1", {.step_id = std::nullopt, .thread = std::nullopt, .text = "x"}, ann_, fs_);
    ASSERT_FALSE(id);
    EXPECT_EQ(id.error().kind(), LibraryError::Kind::Storage);
    EXPECT_EQ(files(), 0u);

    Entry entry{.id = "../escape", .action = CommentAction::comment, .by = "Ann", .at = ""};
    EXPECT_EQ(append_comment_entry(root_.path(), "g1", entry, fs_).error().kind(), LibraryError::Kind::InvalidId);
    EXPECT_FALSE(stdfs::exists(guide_ / "escape.json"));
}

}  // namespace
}  // namespace pavix::library
