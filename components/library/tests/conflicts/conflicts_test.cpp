#include "pavix/library/conflicts/conflicts.h"

#include <gtest/gtest.h>

#include "pavix/json/parse.h"
#include "pavix/json/write.h"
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
using testing::TempFolder;
using testing::write_text;
namespace stdfs = std::filesystem;

constexpr std::string_view kOurGuide = R"({"formatVersion":1,"id":"g1","title":"Ours"})";
constexpr std::string_view kTheirGuide = R"({"formatVersion":1,"id":"g1","title":"Theirs"})";
constexpr std::string_view kNote = R"({"by":"Cy","session":"x","at":""})";

// One line per conflict: its kind, key and "from" (or who deleted it).
std::string describe(const GuideConflict& conflict) {
    if (const auto* step = std::get_if<StepCopyConflict>(&conflict)) {
        return "step " + step->file + " id=" + step->id + " from=" + step->from;
    }
    if (const auto* guide = std::get_if<GuideCopyConflict>(&conflict))
        return "guide " + guide->file + " from=" + guide->from;
    const auto& restored = std::get<RestoredStepConflict>(conflict);
    return "restored " + restored.id + " by=" + restored.deleted_by;
}

class ConflictsTest : public ::testing::Test {
protected:
    void step_file(std::string_view name, std::string_view content) {
        write_text(guide_ / "steps" / std::string(name), content);
    }

    std::vector<std::string> listed() {
        std::vector<std::string> lines;
        const auto conflicts = list_conflicts(root_.path(), "g1", fs_);
        EXPECT_TRUE(conflicts) << conflicts.error().message();
        if (conflicts) {
            for (const GuideConflict& conflict : *conflicts) lines.push_back(describe(conflict));
        }
        return lines;
    }

    TempFolder root_;
    Path guide_ = make_guide(root_.path(), "g1", kOurGuide);
    FaultyFileSystem fs_;
};

TEST_F(ConflictsTest, FindsCopiesAndTellsWhereTheyCameFrom) {
    const std::string k3 = R"({"formatVersion":1,"id":"k3","text":"ours"})";
    const std::string k3_copy = R"({"formatVersion":1,"id":"k3","text":"theirs"})";
    step_file("k3.json", k3);
    for (const char* copy : {"k3-LAPTOP-7.json", "k3 (2).json", "x9.json"}) step_file(copy, k3_copy);
    step_file("gone-PC2.json", R"({"id":"gone"})");  // a copy of a step that no longer exists
    step_file("k3-bad.json", R"({"id":"k.3"})");
    step_file("k3-array.json", R"(["k3"])");
    step_file("k3-number.json", R"({"id":3})");
    for (const char* copy : {"guide-LAPTOP-7.json", "guide (2).json", "guideguide-b.json", "guide.json.json",
                             "guides.json", "Guide-PC2.json", "guide.JSON", "notes.json"}) {
        write_text(guide_ / copy, kTheirGuide);
    }
    write_text(guide_ / "guide-other.json", R"({"id":"g2"})");
    write_text(guide_ / "deleted" / "k3.json", kNote);
    write_text(guide_ / "deleted" / "s9.json", kNote);  // really gone

    EXPECT_EQ(listed(), (std::vector<std::string>{
                            "step k3 (2).json id=k3 from=(2)",
                            "step k3-LAPTOP-7.json id=k3 from=LAPTOP-7",
                            "step x9.json id=k3 from=x9",
                            "guide guide (2).json from=(2)",
                            "guide guide-LAPTOP-7.json from=LAPTOP-7",
                            "guide guide.json.json from=",
                            "guide guideguide-b.json from=b",
                            "guide guides.json from=s",
                            "restored k3 by=Cy",
                        }));

    const auto conflicts = list_conflicts(root_.path(), "g1", fs_);
    const auto& step = std::get<StepCopyConflict>((*conflicts)[1]);
    EXPECT_EQ(step.ours, parse(k3));
    EXPECT_EQ(step.theirs, parse(k3_copy));
    const auto& guide = std::get<GuideCopyConflict>((*conflicts)[3]);
    EXPECT_EQ(guide.ours, parse(kOurGuide));
    EXPECT_EQ(guide.theirs, parse(kTheirGuide));
    EXPECT_EQ(std::get<RestoredStepConflict>((*conflicts)[8]).step, parse(k3));
}

TEST_F(ConflictsTest, ADamagedGuideJsonStillListsTheOthers) {
    step_file("k3.json", R"({"id":"k3"})");
    step_file("k3-PC2.json", R"({"id":"k3"})");
    write_text(guide_ / "guide-PC2.json", kTheirGuide);
    write_text(guide_ / "deleted" / "k3.json", kNote);
    write_text(guide_ / "guide.json", "{ damaged");
    EXPECT_EQ(listed(), (std::vector<std::string>{"step k3-PC2.json id=k3 from=PC2", "restored k3 by=Cy"}));
}

TEST_F(ConflictsTest, NotesThatAreNoNotesAndEmptyGuidesGiveNothing) {
    EXPECT_TRUE(listed().empty());
    step_file("k3.json", R"({"id":"k3"})");
    write_text(guide_ / "deleted" / "k3.json", R"({"by":"Cy"})");
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(list_conflicts(root_.path(), "g.1", fs_).error().kind(), LibraryError::Kind::InvalidId);
    EXPECT_EQ(list_conflicts(root_.path(), "g2", fs_).error().kind(), LibraryError::Kind::GuideNotFound);
}

TEST_F(ConflictsTest, AnswersEachKindWithItsMembersInOrder) {
    const GuideConflict conflicts[] = {
        StepCopyConflict{.file = "k3-A.json", .id = "k3", .from = "A", .ours = parse("{}"), .theirs = parse("[1]")},
        GuideCopyConflict{.file = "guide-A.json", .from = "A", .ours = parse("{}"), .theirs = parse("null")},
        RestoredStepConflict{.id = "k3", .deleted_by = "Cy", .step = parse(R"({"b":1,"a":2})")},
    };
    std::string out;
    json::Writer writer(out, json::Layout::compact);
    writer.begin_array();
    for (const GuideConflict& conflict : conflicts) write_guide_conflict(writer, conflict);
    writer.end_array();
    EXPECT_EQ(out, R"([{"kind":"step","file":"k3-A.json","id":"k3","from":"A","ours":{},"theirs":[1]},)"
                   R"({"kind":"guide","file":"guide-A.json","from":"A","ours":{},"theirs":null},)"
                   R"({"kind":"restored","id":"k3","deletedBy":"Cy","step":{"a":2,"b":1}}])");
}

class SettleConflictTest : public ConflictsTest {
protected:
    // Kept copies are saved: they hold whole documents.
    SettleConflictTest() {
        step_file("k3.json", R"({"formatVersion":1,"id":"k3","text":"ours"})");
        step_file("k3-PC2.json", text_of(testing::valid_step("k3", R"({"text":"theirs","sortKey":"b5"})")));
        write_text(guide_ / "guide-PC2.json", text_of(testing::valid_guide("g1", R"({"title":"Theirs"})")));
        step_file("s9.json", text_of(testing::valid_step("s9")));
        write_text(guide_ / "deleted" / "s9.json", kNote);
    }

    static std::string text_of(const json::Value& document) { return json::to_json_compact(document); }

    json::Value stored_step(std::string_view id) {
        return parse(read_text(guide_ / "steps" / (std::string(id) + ".json")));
    }
};

TEST_F(SettleConflictTest, KeepingTheirsSavesTheCopyAndRemovesIt) {
    ASSERT_TRUE(settle_conflict(root_.path(), "g1", "k3-PC2.json", ConflictChoice::keep_theirs, fs_));
    EXPECT_EQ(stored_step("k3")["text"], json::Value("theirs"));
    ASSERT_TRUE(settle_conflict(root_.path(), "g1", "guide-PC2.json", ConflictChoice::keep_theirs, fs_));
    EXPECT_EQ(parse(read_text(guide_ / "guide.json"))["title"], json::Value("Theirs"));
    ASSERT_TRUE(settle_conflict(root_.path(), "g1", "s9", ConflictChoice::keep_theirs, fs_));
    EXPECT_EQ(names_in(guide_ / "steps"), (std::vector<std::string>{"k3.json", "s9.json"}));
    EXPECT_FALSE(stdfs::exists(guide_ / "guide-PC2.json"));
    EXPECT_TRUE(names_in(guide_ / "deleted").empty());
    EXPECT_TRUE(listed().empty());
}

TEST_F(SettleConflictTest, KeepingOursDropsTheCopyOrTheRestoredStep) {
    ASSERT_TRUE(settle_conflict(root_.path(), "g1", "k3-PC2.json", ConflictChoice::keep_ours, fs_));
    ASSERT_TRUE(settle_conflict(root_.path(), "g1", "guide-PC2.json", ConflictChoice::keep_ours, fs_));
    ASSERT_TRUE(settle_conflict(root_.path(), "g1", "s9", ConflictChoice::keep_ours, fs_));
    EXPECT_EQ(names_in(guide_ / "steps"), std::vector<std::string>{"k3.json"});
    EXPECT_EQ(stored_step("k3")["text"], json::Value("ours"));
    EXPECT_EQ(parse(read_text(guide_ / "guide.json")), parse(kOurGuide));
    EXPECT_TRUE(listed().empty());
}

TEST_F(SettleConflictTest, KeepingBothAddsTheCopyAsANewStep) {
    ASSERT_TRUE(settle_conflict(root_.path(), "g1", "k3-PC2.json", ConflictChoice::keep_both, fs_));
    const std::vector<std::string> steps = names_in(guide_ / "steps");
    ASSERT_EQ(steps.size(), 3u);
    const std::string added = steps[0] == "k3.json" ? steps[1] : steps[0];
    const json::Value step = parse(read_text(guide_ / "steps" / added));
    EXPECT_EQ(step["sortKey"], json::Value("b5m"));
    EXPECT_EQ(step["text"], json::Value("theirs"));
    EXPECT_EQ(step["id"].as_str()->size(), 32u);

    const auto refused = settle_conflict(root_.path(), "g1", "guide-PC2.json", ConflictChoice::keep_both, fs_);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "A guide's details can't be kept twice: choose one.");
    EXPECT_TRUE(stdfs::exists(guide_ / "guide-PC2.json"));

    json::Value unsorted = testing::valid_step("k3");
    unsorted.as_object()->erase("sortKey");
    step_file("k3-PC3.json", text_of(unsorted));  // no sortKey of its own
    ASSERT_TRUE(settle_conflict(root_.path(), "g1", "k3-PC3.json", ConflictChoice::keep_both, fs_));
    bool found = false;
    for (const std::string& name : names_in(guide_ / "steps")) {
        found = found || parse(read_text(guide_ / "steps" / name))["sortKey"] == json::Value("a0m");
    }
    EXPECT_TRUE(found);
}

TEST_F(SettleConflictTest, AFailedSaveLeavesTheCopyAndAnUnknownKeyDoesNothing) {
    step_file("k3-PC3.json", R"({"formatVersion":2,"id":"k3"})");
    const auto failed = settle_conflict(root_.path(), "g1", "k3-PC3.json", ConflictChoice::keep_theirs, fs_);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), LibraryError::Kind::NewerFormat);
    EXPECT_TRUE(stdfs::exists(guide_ / "steps" / "k3-PC3.json"));

    const std::vector<std::string> before = names_in(guide_ / "steps");
    ASSERT_TRUE(settle_conflict(root_.path(), "g1", "nothing.json", ConflictChoice::keep_theirs, fs_));
    EXPECT_EQ(names_in(guide_ / "steps"), before);
}

}  // namespace
}  // namespace pavix::library
