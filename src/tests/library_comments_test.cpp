// Comments through the dispatcher: the text limit, step ids and replies,
// resolving and reopening, who may delete what, the list as the page reads
// it, and comments under another PC's edit lock or on a failing disk.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "library_fixture.h"
#include "pavix/library/guides/comments.h"

namespace pavix::app {
namespace {

using testing::LibraryTest;
namespace stdfs = std::filesystem;

class LibraryCommentsTest : public LibraryTest {
protected:
    LibraryCommentsTest() { add_guide("g1"); }

    framework::Answer add_comment(json::Object args) {
        args.insert_or_assign("libraryId", "lib1");
        args.insert_or_assign("guideId", "g1");
        return call("library_add_comment", json::Value(std::move(args)));
    }
    // Adds a comment and answers its id.
    std::string added(json::Object args) {
        const framework::Answer answer = add_comment(std::move(args));
        EXPECT_EQ(answer.kind, framework::Answer::Kind::value) << answer.body;
        return std::string(json::parse_json_value(answer.body)->as_str().value_or(""));
    }
    framework::Answer resolve(std::string_view thread, bool resolved) {
        return call(
            "library_resolve_comment",
            json::Object{
                {"libraryId", "lib1"}, {"guideId", "g1"}, {"thread", std::string(thread)}, {"resolved", resolved}});
    }
    framework::Answer remove(std::string_view comment) {
        return call("library_delete_comment",
                    json::Object{{"libraryId", "lib1"}, {"guideId", "g1"}, {"comment", std::string(comment)}});
    }
    [[nodiscard]] json::Value threads() {
        const framework::Answer answer = call("library_list_comments", R"({"libraryId":"lib1","guideId":"g1"})");
        EXPECT_EQ(answer.kind, framework::Answer::Kind::value) << answer.body;
        return *json::parse_json_value(answer.body);
    }
    [[nodiscard]] std::vector<std::string> entry_files() const {
        return library::testing::names_in(guide_folder("g1") / "comments");
    }
    [[nodiscard]] json::Value entry(std::string_view id) const {
        return library::testing::parse_file(guide_folder("g1") / "comments" / (std::string(id) + ".json"));
    }
};

TEST_F(LibraryCommentsTest, TextsAreTrimmedAndCountedInCharacters) {
    std::string astral;
    for (int i = 0; i < 5000; ++i) astral += "\U0001F600";
    const std::string id = added({{"text", " \n" + astral + "\t "}});
    EXPECT_EQ(entry(id)["text"], json::Value(astral));
    const std::string refused = "a comment has 1 to 5000 characters";
    expect_error(add_comment({{"text", astral + "a"}}), "invalidRequest", refused);
    expect_error(add_comment({{"text", " \n\u3000 "}}), "invalidRequest", refused);
    expect_error(add_comment({{"text", "hi"}, {"stepId", ""}}), "invalidId", "The step id is invalid.");
    expect_error(add_comment({{"text", "hi"}, {"replyTo", "a.b"}}), "invalidId", "The comment id is invalid.");
    EXPECT_EQ(entry_files().size(), 1u);
}

TEST_F(LibraryCommentsTest, ThreadsListWithTheirRepliesAndState) {
    const std::string thread = added({{"text", "Why?"}, {"stepId", "s9"}});
    const std::string reply = added({{"text", "Because."}, {"replyTo", thread}, {"stepId", "s1"}});
    const std::string plain = added({{"text", "Nice"}, {"stepId", nullptr}});
    EXPECT_EQ(entry(reply)["stepId"], json::Value(nullptr));
    EXPECT_EQ(entry(plain)["stepId"], json::Value(nullptr));
    expect_error(add_comment({{"text", "Nested"}, {"replyTo", reply}}), "invalidRequest",
                 "that comment has been deleted");

    expect_value(resolve(thread, true), "null");
    expect_value(resolve(thread, true), "null");  // already resolved: nothing written
    EXPECT_EQ(entry_files().size(), 4u);
    const framework::Answer listed = call("library_list_comments", R"({"libraryId":"lib1","guideId":"g1"})");
    const auto at_of = [&](const std::string& id) { return std::string(entry(id)["at"].as_str().value_or("")); };
    std::string resolved_at;
    for (const std::string& name : entry_files()) {
        const json::Value e = library::testing::parse_file(guide_folder("g1") / "comments" / name);
        if (e["action"] == json::Value("resolve")) resolved_at = std::string(e["at"].as_str().value_or(""));
    }
    EXPECT_EQ(listed.body,
              fmt::format(R"([{{"id":"{}","text":"Why?","by":"Ann Example","at":"{}","mine":true,"stepId":"s9",)"
                          R"("replies":[{{"id":"{}","text":"Because.","by":"Ann Example","at":"{}","mine":true}}],)"
                          R"("resolved":{{"by":"Ann Example","at":"{}"}}}},)"
                          R"({{"id":"{}","text":"Nice","by":"Ann Example","at":"{}","mine":true,"stepId":null,)"
                          R"("replies":[],"resolved":null}}])",
                          thread, at_of(thread), reply, at_of(reply), resolved_at, plain, at_of(plain)));

    // A reply to a resolved thread is stored and the thread stays resolved; reopening writes one entry.
    added({{"text", "Still?"}, {"replyTo", thread}});
    EXPECT_FALSE(threads()[0]["resolved"].is_null());
    expect_value(resolve(thread, false), "null");
    expect_value(resolve(thread, false), "null");
    EXPECT_EQ(entry_files().size(), 6u);
    EXPECT_TRUE(threads()[0]["resolved"].is_null());
    expect_error(resolve(reply, true), "invalidRequest", "that comment has been deleted");
}

TEST_F(LibraryCommentsTest, OnlyTheAuthorOnThisPcDeletesAndAThreadGoesWithItsStateEntries) {
    const std::string thread = added({{"text", "First"}});
    const std::string reply = added({{"text", "Reply"}, {"replyTo", thread}});
    expect_error(remove(thread), "invalidRequest", "a comment with replies can't be deleted");
    expect_value(remove(reply), "null");
    expect_value(resolve(thread, true), "null");
    expect_value(resolve(thread, false), "null");
    expect_value(remove(thread), "null");
    EXPECT_TRUE(entry_files().empty());
    EXPECT_EQ(threads(), json::Value(json::Array{}));
    expect_error(remove(thread), "invalidRequest", "that comment has been deleted");
    expect_error(add_comment({{"text", "Late"}, {"replyTo", thread}}), "invalidRequest",
                 "that comment has been deleted");
    expect_error(remove(".."), "invalidId", "The comment id is invalid.");

    // The same name on another PC, and another name on this PC, are other people.
    const auto foreign = [&](std::string id, std::string by, std::string pc) {
        library::testing::write_text(guide_folder("g1") / "comments" / (id + ".json"),
                                     library::comment_entry_json(library::Entry{.id = id,
                                                                                .text = "theirs",
                                                                                .by = std::move(by),
                                                                                .pc = std::move(pc),
                                                                                .at = "2024-01-01T00:00:00.000Z"}));
    };
    foreign("c1", "Ann Example", "BOB-PC");
    foreign("c2", "Bob", std::string(kComputer));
    for (const char* id : {"c1", "c2"}) {
        SCOPED_TRACE(id);
        expect_error(remove(id), "invalidRequest", "only the person who wrote a comment can delete it");
    }
    const json::Value listed = threads();
    EXPECT_EQ(listed[0]["mine"], json::Value(false));
    EXPECT_EQ(listed[1]["mine"], json::Value(false));
}

TEST_F(LibraryCommentsTest, CommentsWorkUnderAForeignLockAndAFailedWriteIsAnswered) {
    write_lock("g1", foreign_lock());
    const std::string thread = added({{"text", "While Bob edits"}});
    expect_value(resolve(thread, true), "null");
    EXPECT_EQ(threads().as_array()->size(), 1u);

    fs_.fail_nth(library::FsOp::create, 1);
    expect_error(add_comment({{"text", "Lost"}}), "storageError", "Input/output error (os error 5)");
    fs_.fail_nth(library::FsOp::create, 1);
    expect_error(resolve(thread, false), "storageError", "Input/output error (os error 5)");
    EXPECT_EQ(entry_files().size(), 2u);
    fs_.fail_nth(library::FsOp::remove, 1);
    expect_error(remove(thread), "storageError", "Input/output error (os error 5)");
    expect_value(remove(thread), "null");
    EXPECT_TRUE(entry_files().empty());

    // The thread's state entries go after its first comment; a failure there
    // is answered, and what was deleted before it stays deleted.
    const std::string second = added({{"text", "Another"}});
    expect_value(resolve(second, true), "null");
    expect_value(resolve(second, false), "null");
    fs_.fail_nth(library::FsOp::remove, 2);
    expect_error(remove(second), "storageError", "Input/output error (os error 5)");
    EXPECT_EQ(entry_files().size(), 2u);
    EXPECT_EQ(threads(), json::Value(json::Array{}));
    expect_error(remove(second), "invalidRequest", "that comment has been deleted");
}

}  // namespace
}  // namespace pavix::app
