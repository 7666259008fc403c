// Conflicts through the dispatcher: the list with each kind's members, every
// kind settled by every choice, the choice's forms, refusals that keep the
// copy, and the edit-lock guard that lets anyone list but only the holder
// settle.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>

#include "library_fixture.h"
#include "pavix/library/guides/delete_notes.h"

namespace pavix::app {
namespace {

using testing::LibraryTest;
namespace stdfs = std::filesystem;

constexpr std::string_view kOursStep = R"({"formatVersion": 1, "id": "s1", "sortKey": "a", "title": "ours"})";
// The copies that a choice keeps are saved, so they are whole documents.
const std::string kTheirsStep = json::to_json_compact(library::testing::valid_step("s1", R"({"title": "theirs"})"));
std::string their_guide(std::string_view guide_id) {
    return json::to_json_compact(library::testing::valid_guide(guide_id, R"({"title": "Theirs"})"));
}

class LibraryConflictsTest : public LibraryTest {
protected:
    LibraryConflictsTest() { make_conflicts("g1"); }

    // A guide with one conflict of each kind: a copy of step s1, a copy of
    // the guide's details, and step s2 back after Bob deleted it.
    void make_conflicts(std::string_view guide_id) {
        add_guide(guide_id, fmt::format(R"({{"formatVersion": 1, "id": "{}", "title": "Ours"}})", guide_id));
        add_step(guide_id, "s1", kOursStep);
        add_step(guide_id, "s1-LAPTOP-7", kTheirsStep);
        add_step(guide_id, "s2", R"({"formatVersion": 1, "id": "s2", "sortKey": "b"})");
        library::testing::write_text(guide_folder(guide_id) / "guide-LAPTOP-7.json", their_guide(guide_id));
        library::testing::write_text(
            guide_folder(guide_id) / "deleted" / "s2.json",
            library::delete_note_json({.by = "Bob", .session = "b0b0", .at = "2024-01-01T00:00:00.000Z"}));
    }
    framework::Answer list(std::string_view guide_id = "g1") {
        return call("library_list_conflicts", json::Object{{"libraryId", "lib1"}, {"guideId", std::string(guide_id)}});
    }
    framework::Answer resolve(std::string_view guide_id, std::string_view key, json::Value choice) {
        return call("library_resolve_conflict", json::Object{{"libraryId", "lib1"},
                                                             {"guideId", std::string(guide_id)},
                                                             {"conflict", std::string(key)},
                                                             {"choice", std::move(choice)}});
    }
    [[nodiscard]] json::Value file(std::string_view guide_id, const stdfs::path& relative) const {
        return library::testing::parse_file(guide_folder(guide_id) / relative);
    }
    [[nodiscard]] bool has(std::string_view guide_id, const stdfs::path& relative) const {
        return stdfs::exists(guide_folder(guide_id) / relative);
    }
};

TEST_F(LibraryConflictsTest, ListsStepCopiesThenGuideCopiesThenRestoredSteps) {
    expect_value(
        list(),
        R"([{"kind":"step","file":"s1-LAPTOP-7.json","id":"s1","from":"LAPTOP-7",)"
        R"("ours":{"formatVersion":1,"id":"s1","sortKey":"a","title":"ours"},)"
        R"("theirs":)" +
            kTheirsStep +
            "},"
            R"({"kind":"guide","file":"guide-LAPTOP-7.json","from":"LAPTOP-7",)"
            R"("ours":{"formatVersion":1,"id":"g1","title":"Ours"},"theirs":)" +
            their_guide("g1") +
            "},"
            R"({"kind":"restored","id":"s2","deletedBy":"Bob","step":{"formatVersion":1,"id":"s2","sortKey":"b"}}])");
    add_guide("plain");
    expect_value(list("plain"), "[]");
}

TEST_F(LibraryConflictsTest, EveryKindIsSettledByEveryChoice) {
    struct Case {
        std::string_view key;
        json::Value choice;
        std::function<void(std::string_view guide)> check;
    };
    const stdfs::path copy = stdfs::path("steps") / "s1-LAPTOP-7.json";
    const stdfs::path own = stdfs::path("steps") / "s1.json";
    const stdfs::path note = stdfs::path("deleted") / "s2.json";
    const stdfs::path restored = stdfs::path("steps") / "s2.json";
    const Case cases[] = {
        {"s1-LAPTOP-7.json", json::Value("keepOurs"),
         [&](std::string_view g) {
             EXPECT_FALSE(has(g, copy));
             EXPECT_EQ(file(g, own)["title"], json::Value("ours"));
         }},
        {"s1-LAPTOP-7.json", json::Value("keepTheirs"),
         [&](std::string_view g) {
             EXPECT_FALSE(has(g, copy));
             EXPECT_EQ(file(g, own)["title"], json::Value("theirs"));
         }},
        {"s1-LAPTOP-7.json", json::Object{{"keepBoth", nullptr}},
         [&](std::string_view g) {
             EXPECT_FALSE(has(g, copy));
             EXPECT_EQ(file(g, own)["title"], json::Value("ours"));
             std::vector<std::string> names = library::testing::names_in(guide_folder(g) / "steps");
             std::erase(names, "s1.json");
             std::erase(names, "s2.json");
             ASSERT_EQ(names.size(), 1u);
             const std::string id = names[0].substr(0, names[0].size() - 5);
             EXPECT_TRUE(library::testing::is_hex_id(id));
             const json::Value both = file(g, stdfs::path("steps") / names[0]);
             EXPECT_EQ(both["sortKey"], json::Value("am"));
             EXPECT_EQ(both["title"], json::Value("theirs"));
             EXPECT_EQ(both["id"], json::Value(id));
         }},
        {"guide-LAPTOP-7.json", json::Value("keepOurs"),
         [&](std::string_view g) {
             EXPECT_FALSE(has(g, "guide-LAPTOP-7.json"));
             EXPECT_EQ(file(g, "guide.json")["title"], json::Value("Ours"));
         }},
        {"guide-LAPTOP-7.json", json::Value("keepTheirs"),
         [&](std::string_view g) {
             EXPECT_FALSE(has(g, "guide-LAPTOP-7.json"));
             EXPECT_EQ(file(g, "guide.json")["title"], json::Value("Theirs"));
         }},
        {"s2", json::Value("keepOurs"),
         [&](std::string_view g) {
             EXPECT_FALSE(has(g, note));
             EXPECT_FALSE(has(g, restored));
         }},
        {"s2", json::Value("keepTheirs"),
         [&](std::string_view g) {
             EXPECT_FALSE(has(g, note));
             EXPECT_TRUE(has(g, restored));
         }},
        {"s2", json::Value("keepBoth"),
         [&](std::string_view g) {
             EXPECT_FALSE(has(g, note));
             EXPECT_TRUE(has(g, restored));
         }},
    };
    int number = 0;
    for (const Case& c : cases) {
        const std::string guide = fmt::format("c{}", ++number);
        SCOPED_TRACE(guide);
        make_conflicts(guide);
        expect_value(resolve(guide, c.key, c.choice), "null");
        c.check(guide);
        // Settled: the same key again finds nothing and changes nothing.
        expect_value(resolve(guide, c.key, c.choice), "null");
        EXPECT_EQ(list(guide).body.find(std::string(c.key)), std::string::npos);
    }
}

TEST_F(LibraryConflictsTest, RefusedChoicesAndSavesKeepTheCopy) {
    expect_error(resolve("g1", "guide-LAPTOP-7.json", json::Value("keepBoth")), "invalidRequest",
                 "A guide's details can't be kept twice: choose one.");
    EXPECT_TRUE(has("g1", "guide-LAPTOP-7.json"));
    for (const char* choice : {R"("keepAll")", "5", R"({"keepBoth": 1})", R"({"keepBoth": null, "keepOurs": null})",
                               R"(["keepBoth"])", "null"}) {
        SCOPED_TRACE(choice);
        const framework::Answer refused = resolve("g1", "s2", *json::parse_json_value(choice));
        EXPECT_EQ(refused.kind, framework::Answer::Kind::error_text) << refused.body;
        EXPECT_TRUE(refused.body.starts_with("invalid args `choice` for command `library_resolve_conflict`: ") ||
                    refused.body == "command library_resolve_conflict missing required key choice")
            << refused.body;
    }
    EXPECT_TRUE(has("g1", stdfs::path("deleted") / "s2.json"));

    // A copy the save refuses stays, and so does its conflict.
    library::testing::write_text(guide_folder("g1") / "guide-LAPTOP-7.json", R"({"formatVersion": 0, "id": "g1"})");
    const framework::Answer refused = resolve("g1", "guide-LAPTOP-7.json", json::Value("keepTheirs"));
    EXPECT_EQ(refused.kind, framework::Answer::Kind::error_value) << refused.body;
    EXPECT_NE(refused.body.find("invalidRequest"), std::string::npos) << refused.body;
    EXPECT_TRUE(has("g1", "guide-LAPTOP-7.json"));
    EXPECT_NE(list().body.find("guide-LAPTOP-7.json"), std::string::npos);
    EXPECT_EQ(file("g1", "guide.json")["title"], json::Value("Ours"));
}

TEST_F(LibraryConflictsTest, UnderAForeignLockConflictsListButDoNotSettle) {
    write_lock("g1", foreign_lock());
    const std::string before = list().body;
    EXPECT_EQ(list().kind, framework::Answer::Kind::value);
    expect_error(resolve("g1", "s1-LAPTOP-7.json", json::Value("keepTheirs")), "lockLost",
                 "Bob is editing this guide now, so this change wasn't saved here.");
    EXPECT_EQ(list().body, before);
    EXPECT_EQ(file("g1", stdfs::path("steps") / "s1.json")["title"], json::Value("ours"));
}

}  // namespace
}  // namespace pavix::app
