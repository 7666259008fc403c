// Finalising a recording into a guide through the dispatcher: what the guide
// folder holds, which step files are taken, the repeatable states, the
// refusals that write nothing, and finalisations one at a time.

#include "recorder/commands/finalize.h"

#include <functional>
#include <future>
#include <mutex>

#include "pavix/json/write.h"
#include "pavix/library/fs/faulty_file_system.h"
#include "support/hooked_file_system.h"
#include "to_guide_fixture.h"

namespace pavix::app::testing {
namespace {

// The page's guide record: a whole document with `members` (a JSON object's
// text) over it; any other JSON as it stands.
std::string page_guide(std::string_view members) {
    const auto value = json::parse_json_value(members);
    if (!value || !value->is_object()) return std::string(members);
    return json::to_json_compact(
        library::testing::document_with(json::to_json_compact(library::testing::valid_guide("")), members));
}

class FinalizeTest : public RecordingToGuideTest {
protected:
    framework::Answer finalize(std::string_view session_id, std::string_view guide_members,
                               std::string_view library = R"("lib1")") {
        return call("recorder_finalize", std::string(R"({"sessionId": ")") + std::string(session_id) +
                                             R"(", "guide": )" + page_guide(guide_members) + R"(, "libraryId": )" +
                                             std::string(library) + "}");
    }
    framework::Answer call(std::string command, const std::string& args) {
        return LibraryTest::call(std::move(command), args.c_str());
    }
    [[nodiscard]] stdfs::path marker(std::string_view id) const {
        return recordings() / (std::string(id) + ".published.json");
    }
    [[nodiscard]] std::vector<std::string> guide_names() const { return library::testing::names_in(guides()); }
    [[nodiscard]] std::vector<std::string> names(const stdfs::path& folder) const {
        return stdfs::exists(folder) ? library::testing::names_in(folder) : std::vector<std::string>{};
    }
};

TEST_F(FinalizeTest, TheGuideHoldsThePagesDocumentTheStepsAndEachPictureOnce) {
    const stdfs::path session = make_session("s1");
    const std::string step_a = "{\"id\": \"a\",   \"media\": {\"id\": \"p1\"}}\n";
    const std::string step_b = R"({"id":"b","media":{"id":"p1"}})";
    const std::string step_c = R"({"id":"c","media":{"id":"gone"}})";
    const std::string step_d = R"(not json at all)";
    write(session / "steps" / "capture-1.json", step_a);
    write(session / "steps" / "capture-2.json", step_b);
    write(session / "steps" / "capture-3.json", step_c);
    write(session / "steps" / "manual.json", step_d);
    write(session / "media" / "p1.webp", "RIFF-p1");
    write(session / "media" / "unused.webp", "RIFF-unused");
    hold_session("s1", session);

    expect_value(finalize("s1", R"({"id": "g9", "title": "T", "owner": "x", "createdBy": "y", "zeta": [1]})"), "null");
    const stdfs::path guide = guide_folder("g9");
    EXPECT_EQ(read_file(guide / "guide.json"),
              json::to_json_pretty(*json::parse_json_value(page_guide(
                  R"({"createdBy": "Ann", "id": "g9", "owner": "Ann", "recordingSessionId": "s1", "title": "T",
                      "updatedBy": "Ann", "zeta": [1]})"))));
    EXPECT_EQ(files_below(guide / "steps"), (std::map<std::string, std::string>{{"capture-1.json", step_a},
                                                                                {"capture-2.json", step_b},
                                                                                {"capture-3.json", step_c},
                                                                                {"manual.json", step_d}}));
    EXPECT_EQ(files_below(guide / "media"), (std::map<std::string, std::string>{{"p1.webp", "RIFF-p1"}}));
    EXPECT_FALSE(stdfs::exists(session));
    EXPECT_FALSE(stdfs::exists(marker("s1")));
    EXPECT_EQ(guide_names(), std::vector<std::string>{"g9"});  // no staging folder left
    EXPECT_FALSE(recorder_.core->inner.session.has_value());

    // No "author" gives empty names; no library id means the recorder's library.
    make_session("s2", R"({"sessionId": "s2"})");
    expect_value(call("recorder_finalize", R"({"sessionId": "s2", "guide": )" + page_guide(R"({"id": "g2"})") + "}"),
                 "null");
    const auto written = json::parse_json_value(read_file(guide_folder("g2") / "guide.json"));
    for (const char* member : {"owner", "createdBy", "updatedBy"}) EXPECT_EQ((*written)[member].as_str(), "");
}

TEST_F(FinalizeTest, StepsBeforeTheRestartPointAreLeftOutUnlessADraftExists) {
    const std::vector<std::string> recorded = {
        "capture-3.json", "capture-5.json", "capture-+5.json", "capture-6.json", "capture-0006.json",
        "other.json",     "capture-7.JSON", ".json",           "notes.txt"};
    const stdfs::path session = make_session("s1");
    for (const std::string& name : recorded) write(session / "steps" / name, "{}");
    write(session / "restart.json", R"({"afterSequence": 5, "formatVersion": 1})");
    expect_value(finalize("s1", R"({"id": "g1"})"), "null");
    EXPECT_EQ(names(guide_folder("g1") / "steps"),
              (std::vector<std::string>{"capture-0006.json", "capture-6.json", "other.json"}));

    // With a draft, its steps are the guide's whatever the restart point.
    const stdfs::path drafted = make_session("s2");
    write(drafted / "restart.json", R"({"afterSequence": 5})");
    write(drafted / "steps" / "capture-9.json", "{}");
    write(drafted / "draft" / "guide.json", "{}");
    for (const char* id : {"capture-3", "capture-5", "x"})
        write(drafted / "draft" / "steps" / (std::string(id) + ".json"),
              json::to_json_compact(library::testing::valid_step(id)));
    write(drafted / "draft" / "steps" / "capture-7.JSON", json::to_json_compact(library::testing::valid_step("x")));
    expect_value(finalize("s2", R"({"id": "g2"})"), "null");
    EXPECT_EQ(names(guide_folder("g2") / "steps"),
              (std::vector<std::string>{"capture-3.json", "capture-5.json", "x.json"}));

    EXPECT_EQ(parse_capture_step_sequence("capture-007.json"), 7u);
    EXPECT_EQ(parse_capture_step_sequence("capture-18446744073709551615.json"), UINT64_MAX);
    for (const char* name : {"capture-.json", "capture-+.json", "capture--1.json", "capture-1a.json",
                             "capture-18446744073709551616.json", "Capture-1.json"})
        EXPECT_EQ(parse_capture_step_sequence(name), std::nullopt) << name;
}

// A session's draft is the page's: what a guide's checks would refuse is
// stored by each saving command and read back as sent; only finalising it
// into a guide holds it to those checks, and a refusal there leaves the draft
// as it was.
TEST_F(FinalizeTest, DraftsAreKeptAsSentAndOnlyFinalisingChecksThem) {
    const stdfs::path session = make_session("s1");
    const std::string long_title = R"({"title": ")" + std::string(400, 't') + "\"}";
    const std::string long_label = json::to_json_compact(library::testing::valid_step(
        "s1", R"({"annotations": [{"type": "label", "x": 1, "y": 1, "text": ")" + std::string(501, 'l') + "\"}]}"));
    const std::string title_refused =
        "This change can't be saved because guide.json: the title is longer than 300 characters.";
    const std::string label_refused =
        "This change can't be saved because the step file s1.json can't be used: step s1 a label is longer than 500 "
        "characters.";
    struct Case {
        const char* name;
        std::string guide;               // the draft's guide
        std::vector<std::string> steps;  // and its steps
        std::string finished;            // the guide the page finalises
        std::string refusal;
    };
    const std::string whole_guide = json::to_json_compact(library::testing::valid_guide("g1"));
    const std::string long_guide = json::to_json_compact(library::testing::valid_guide("g1", long_title));
    const Case cases[] = {
        {"bare", "{}", {}, R"({"id": "g1"})", "This change can't be saved because guide.json: missing field `title`."},
        {"long title and label", long_guide, {long_label}, long_guide, title_refused},
        {"long label", whole_guide, {long_label}, whole_guide, label_refused},
    };
    const auto session_call = [&](std::string command, const std::string& members) {
        return call(std::move(command), R"({"sessionId": "s1")" + (members.empty() ? "" : ", " + members) + "}");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string steps = "[";
        for (const std::string& step : c.steps) steps += (steps.size() > 1 ? "," : "") + step;
        steps += "]";
        const std::string loaded =
            json::to_json_compact(*json::parse_json_value(R"({"guide": )" + c.guide + R"(, "steps": )" + steps + "}"));

        // Whole, then piece by piece over a draft that held none of it.
        expect_value(session_call("recorder_save_draft", R"("guide": )" + c.guide + R"(, "steps": )" + steps), "null");
        expect_value(session_call("recorder_load_draft", ""), loaded);
        expect_value(session_call("recorder_save_draft", R"("guide": null, "steps": [])"), "null");
        expect_value(session_call("recorder_save_draft_guide", R"("guide": )" + c.guide), "null");
        for (const std::string& step : c.steps)
            expect_value(session_call("recorder_save_draft_step", R"("step": )" + step), "null");
        expect_value(session_call("recorder_load_draft", ""), loaded);

        const auto before = files_below(session);
        expect_code(session_call("recorder_finalize", R"("guide": )" + c.finished), "invalidRequest", c.refusal);
        EXPECT_EQ(files_below(session), before);
        EXPECT_EQ(files_below(guides()), (std::map<std::string, std::string>{}));
        expect_value(session_call("recorder_load_draft", ""), loaded);
    }

    // Once the page has mended it, the draft becomes the guide.
    expect_value(session_call("recorder_save_draft_step",
                              R"("step": )" + json::to_json_compact(library::testing::valid_step("s1"))),
                 "null");
    expect_value(session_call("recorder_finalize", R"("guide": )" + whole_guide), "null");
    EXPECT_EQ(names(guide_folder("g1") / "steps"), std::vector<std::string>{"s1.json"});
    EXPECT_FALSE(stdfs::exists(session));
}

// A draft step file that would not become a step of the guide (cut short by
// a full disk, unreadable, renamed, a link to nothing) stops the guide,
// naming the file and why; the draft and the recording are kept to mend it.
TEST_F(FinalizeTest, ARefusedDraftStepIsNamedAndTheDraftKept) {
    const auto step = [](std::string_view id) { return json::to_json_compact(library::testing::valid_step(id)); };
    const std::string not_saved = "This change can't be saved because the step file ";
    library::FaultyFileSystem failing;
    library::testing::HookedFileSystem hooked(failing);
    struct Case {
        const char* what;
        std::string name;
        std::function<void(const stdfs::path&)> make;  // the file in the draft's steps folder
        const char* code;
        std::string message;
    };
    const Case cases[] = {
        {"not JSON", "s2.json", [](const stdfs::path& file) { write(file, R"({"id": "s2", "action": )"); },
         "invalidRequest", not_saved + "s2.json isn't valid JSON (EOF while parsing a value at line 1 column 23)."},
        {"empty", "s2.json", [](const stdfs::path& file) { write(file, ""); }, "invalidRequest",
         not_saved + "s2.json isn't valid JSON (EOF while parsing a value at line 1 column 0)."},
        {"refused by the step checks", "s2.json",
         [](const stdfs::path& file) { write(file, R"({"id": "s2", "sortKey": "a1"})"); }, "invalidRequest",
         not_saved + "s2.json can't be used: a step: missing field `kind`."},
        {"a folder", "s2.json", [](const stdfs::path& file) { stdfs::create_directories(file); }, "storageError",
         "the step file s2.json can't be read: Is a directory (os error 21)"},
        {"unreadable", "s2.json",
         [&](const stdfs::path& file) {
             write(file, step("s2"));
             hooked.before_read_file = [&failing, file](const library::Path& read) {
                 if (read != file) return false;
                 failing.fail_nth(library::FsOp::read, 1);
                 return true;
             };
         },
         "storageError", "the step file s2.json can't be read: " + library::FaultyFileSystem::injected_error().text()},
        {"a dangling link", "s2.json",
         [](const stdfs::path& file) { stdfs::create_symlink(file.parent_path() / "gone.txt", file); }, "storageError",
         "the step file s2.json can't be read: No such file or directory (os error 2)"},
        {"named after another id", "s2.json", [&](const stdfs::path& file) { write(file, step("s9")); },
         "invalidRequest", not_saved + "s2.json holds a step with another id."},
        {"named with an invalid id", "bad name.json", [&](const stdfs::path& file) { write(file, step("s3")); },
         "invalidRequest", not_saved + "bad name.json isn't named by a valid step id."},
    };
    const library::ScopedDefaultFileSystem installed(hooked);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const stdfs::path session = make_session("s1");
        write(session / "steps" / "capture-1.json", "{}");
        write(session / "draft" / "guide.json", "{}");
        write(session / "draft" / "steps" / "s1.json", step("s1"));
        c.make(session / "draft" / "steps" / c.name);
        const auto before = files_below(session);
        expect_code(finalize("s1", R"({"id": "g1"})"), c.code, c.message);
        hooked.before_read_file = nullptr;
        EXPECT_EQ(files_below(session), before);
        EXPECT_EQ(files_below(guides()), (std::map<std::string, std::string>{}));
        EXPECT_FALSE(stdfs::exists(marker("s1")));
        stdfs::remove_all(session);
    }
}

TEST_F(FinalizeTest, EveryLaterStateOnlyFinishesTheCleanUp) {
    // A second call after a successful one.
    make_session("s1");
    expect_value(finalize("s1", R"({"id": "g1"})"), "null");
    expect_value(finalize("s1", R"({"id": "g1"})"), "null");
    EXPECT_FALSE(stdfs::exists(recordings() / "s1"));
    EXPECT_FALSE(stdfs::exists(marker("s1")));

    // Copied: the guide names the session, no record was written.
    make_session("s2");
    add_guide("g2", R"({"id": "g2", "recordingSessionId": "s2", "title": "Kept"})");
    expect_value(finalize("s2", R"({"id": "g2", "title": "New"})"), "null");
    EXPECT_EQ(json::parse_json_value(read_file(guide_folder("g2") / "guide.json"))->find("title")->as_str(), "Kept");

    // Published: the record tells, the guide argument is not written.
    make_session("s3");
    write(marker("s3"), R"({"guideId": "g3", "library": "elsewhere"})");
    expect_value(finalize("s3", R"({"id": "other"})"), "null");
    EXPECT_FALSE(stdfs::exists(guide_folder("other")));

    // Finished: only the guide is left.
    expect_value(finalize("s2", R"({"id": "g2"})"), "null");

    EXPECT_EQ(names(recordings()), std::vector<std::string>{});
    EXPECT_EQ(guide_names(), (std::vector<std::string>{"g1", "g2"}));
}

TEST_F(FinalizeTest, RefusalsWriteNothing) {
    const stdfs::path session = make_session("s1");
    write(session / "steps" / "a.json", R"({"media": {"id": "p"}})");
    write(session / "media" / "p.webp", "RIFF");
    add_guide("taken", R"({"id": "taken", "recordingSessionId": "someone-else"})");
    stdfs::create_directories(guide_folder("empty"));
    const auto before_recordings = files_below(recordings());
    const auto before_guides = files_below(guides());
    const auto nothing_changed = [&] {
        EXPECT_EQ(files_below(recordings()), before_recordings);
        EXPECT_EQ(files_below(guides()), before_guides);
    };

    expect_code(finalize("s1", R"({"id": "taken"})"), "guideExists", "A guide with this id already exists.");
    expect_code(finalize("s1", R"({"id": "empty"})"), "storageError");
    const std::string too_long(129, 'g');
    for (const std::string& guide : {std::string("[]"), std::string("{}"), std::string(R"({"id": 7})"),
                                     R"({"id": ")" + too_long + "\"}", std::string(R"({"id": "a.b"})")})
        expect_code(finalize("s1", guide), "invalidGuide", "The guide has an invalid id.");
    expect_code(finalize("nope", R"({"id": "g1"})"), "sessionNotFound");
    // A record that could not be opened again.
    expect_code(finalize("s1", R"({"id": "g1", "tags": "x"})"), "invalidRequest",
                "This change can't be saved because guide.json: invalid type: string \"x\", expected a sequence.");
    nothing_changed();

    // The framework's own answer for a missing or mistyped argument.
    expect_text_error(call("recorder_finalize", std::string(R"({"sessionId": "s1"})")),
                      "command recorder_finalize missing required key guide");
    EXPECT_EQ(call("recorder_finalize", std::string(R"({"sessionId": 1, "guide": {"id": "g"}})")).kind,
              framework::Answer::Kind::error_text);

    // While any recording is paused, also for this older session; an unknown
    // library is answered first.
    pause_recording();
    expect_code(finalize("s1", R"({"id": "g1"})"), "stillRecording",
                "Wait for recording to finish before saving the guide.");
    expect_code(finalize("s1", R"({"id": "g1"})", R"("nope")"), "libraryNotFound");
    set_idle();
    nothing_changed();

    // A copy that fails leaves no guide and no staging folder.
    library::FaultyFileSystem failing;
    {
        const library::ScopedDefaultFileSystem installed(failing);
        failing.fail_nth(library::FsOp::copy, 1);
        expect_code(finalize("s1", R"({"id": "g1"})"), "storageError");
        failing.clear_faults();
        failing.fail_nth(library::FsOp::rename, 1);
        expect_code(finalize("s1", R"({"id": "g1"})"), "storageError");
    }
    nothing_changed();
}

TEST_F(FinalizeTest, ANameTakenDuringTheCopyIsNeverReplaced) {
    make_session("s1");
    library::testing::HookedFileSystem hooked;
    hooked.before_rename_no_replace = [&](const library::Path& to) {
        if (to != guide_folder("g1")) return false;
        stdfs::create_directories(to);  // an empty folder appears meanwhile
        return true;
    };
    const library::ScopedDefaultFileSystem installed(hooked);
    expect_code(finalize("s1", R"({"id": "g1"})"), "guideExists");
    EXPECT_EQ(guide_names(), std::vector<std::string>{"g1"});
    EXPECT_TRUE(stdfs::is_empty(guide_folder("g1")));
    EXPECT_TRUE(stdfs::exists(recordings() / "s1"));
}

TEST_F(FinalizeTest, ASessionFolderThatIsALinkIsNotDeleted) {
    const stdfs::path elsewhere = root_.path() / "elsewhere";
    stdfs::create_directories(elsewhere / "steps");
    write(elsewhere / "session.json", R"({"sessionId": "s1"})");
    stdfs::create_directories(recordings());
    stdfs::create_directory_symlink(elsewhere, recordings() / "s1");
    expect_code(finalize("s1", R"({"id": "g1"})"), "invalidSession",
                "The recording folder points outside its expected location.");
    EXPECT_TRUE(stdfs::exists(elsewhere / "session.json"));
    EXPECT_TRUE(stdfs::is_symlink(recordings() / "s1"));
    EXPECT_TRUE(stdfs::exists(guide_folder("g1") / "guide.json"));  // saved; the next call only deletes
}

TEST_F(FinalizeTest, TwoFinalisationsRunOneAfterTheOther) {
    const stdfs::path first = make_session("s1");
    for (int step = 1; step <= 20; ++step) write(first / "steps" / ("capture-" + std::to_string(step) + ".json"), "{}");
    make_session("s2");
    std::mutex mutex;
    std::vector<std::string> order;  // the guide documents written and the guide folders' renames
    std::future<framework::Answer> second;
    library::testing::HookedFileSystem hooked;
    hooked.before_create_new = [&](const library::Path& file) {
        std::scoped_lock lock(mutex);
        if (file.filename() != "guide.json") return false;
        order.push_back("write " + file.parent_path().filename().string());
        // The second starts as soon as the first has begun writing its guide.
        if (!second.valid()) second = std::async(std::launch::async, [&] { return finalize("s2", R"({"id": "g2"})"); });
        return false;
    };
    hooked.before_rename_no_replace = [&](const library::Path& to) {
        std::scoped_lock lock(mutex);
        order.push_back("rename " + to.filename().string());
        return false;
    };
    const library::ScopedDefaultFileSystem installed(hooked);
    expect_value(finalize("s1", R"({"id": "g1"})"), "null");
    expect_value(second.get(), "null");
    ASSERT_EQ(order.size(), 4u);
    EXPECT_TRUE(order[0].starts_with("write .finalizing-g1-")) << order[0];
    EXPECT_EQ(order[1], "rename g1");
    EXPECT_TRUE(order[2].starts_with("write .finalizing-g2-")) << order[2];
    EXPECT_EQ(order[3], "rename g2");
}

}  // namespace
}  // namespace pavix::app::testing
