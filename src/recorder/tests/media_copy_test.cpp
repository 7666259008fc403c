// Copying a recording's pictures into a guide or another recording's draft:
// the order of the checks, all-or-nothing copies and the guide's edit lock.

#include "recorder/commands/media_copy.h"

#include "to_guide_fixture.h"

namespace pavix::app::testing {
namespace {

class RecordingMediaCopyTest : public RecordingToGuideTest {
protected:
    RecordingMediaCopyTest() : source_(make_session("src")), target_(make_session("dst")) {
        write(source_ / "media" / "p1.webp", "RIFF-1");
        write(source_ / "media" / "p2.webp", "RIFF-2");
        add_guide("g1");
    }

    framework::Answer copy(std::string_view into, std::string_view media) {
        return call("recorder_copy_media", (R"({"sessionId": "src", "into": )" + std::string(into) + R"(, "media": )" +
                                            std::string(media) + "}")
                                               .c_str());
    }
    static constexpr std::string_view kIntoDraft = R"({"kind": "draft", "sessionId": "dst"})";
    static constexpr std::string_view kIntoGuide = R"({"kind": "guide", "libraryId": "lib1", "guideId": "g1"})";

    [[nodiscard]] std::map<std::string, std::string> draft_media() const { return files_below(target_ / "media"); }
    [[nodiscard]] std::map<std::string, std::string> guide_media() const {
        return files_below(guide_folder("g1") / "media");
    }

    stdfs::path source_;
    stdfs::path target_;
};

TEST_F(RecordingMediaCopyTest, IntoADraftEveryNewIdIsCheckedFirstAndAFailureLeavesNothing) {
    expect_code(
        copy(kIntoDraft, R"([{"mediaId": "missing", "newMediaId": "n1"}, {"mediaId": "p1", "newMediaId": "a.b"}])"),
        "invalidImage", "The image reference is invalid.");
    expect_code(
        copy(kIntoDraft, R"([{"mediaId": "p1", "newMediaId": "n1"}, {"mediaId": "missing", "newMediaId": "n2"}])"),
        "imageNotFound", "The screenshot was not found.");
    EXPECT_TRUE(draft_media().empty());

    // A taken name fails the call and removes what it wrote before.
    write(target_ / "media" / "n2.webp", "old");
    expect_code(copy(kIntoDraft, R"([{"mediaId": "p1", "newMediaId": "n1"}, {"mediaId": "p2", "newMediaId": "n2"}])"),
                "storageError");
    EXPECT_EQ(draft_media(), (std::map<std::string, std::string>{{"n2.webp", "old"}}));

    // The same picture twice gives two copies.
    expect_value(copy(kIntoDraft, R"([{"mediaId": "p1", "newMediaId": "n1"}, {"mediaId": "p1", "newMediaId": "n3"}])"),
                 "null");
    EXPECT_EQ(draft_media(),
              (std::map<std::string, std::string>{{"n1.webp", "RIFF-1"}, {"n2.webp", "old"}, {"n3.webp", "RIFF-1"}}));

    // Refused while any recording is paused; a guide is not.
    pause_recording();
    expect_code(copy(kIntoDraft, R"([])"), "stillRecording", "Wait for recording to finish before editing the guide.");
    expect_value(copy(kIntoGuide, R"([{"mediaId": "p2", "newMediaId": "n9"}])"), "null");
    EXPECT_EQ(guide_media(), (std::map<std::string, std::string>{{"n9.webp", "RIFF-2"}}));

    // A destination that is no known kind is the framework's argument error.
    EXPECT_EQ(copy(R"({"kind": "shelf"})", "[]").kind, framework::Answer::Kind::error_text);
    EXPECT_EQ(copy(R"({"kind": "draft"})", "[]").kind, framework::Answer::Kind::error_text);
    EXPECT_EQ(copy(kIntoDraft, R"([{"mediaId": "p1"}])").kind, framework::Answer::Kind::error_text);
}

TEST_F(RecordingMediaCopyTest, IntoAGuideTheSourcesComeFirstThenTheLockThenTheCopy) {
    expect_code(copy(kIntoGuide, R"([{"mediaId": "missing", "newMediaId": "a.b"}])"), "imageNotFound");
    expect_code(copy(kIntoGuide, R"([{"mediaId": "p1", "newMediaId": "a.b"}])"), "invalidId",
                "The image id is invalid.");
    expect_code(copy(R"({"kind": "guide", "libraryId": "lib9", "guideId": "g1"})", "[]"), "libraryNotFound");
    expect_code(copy(R"({"kind": "guide", "libraryId": "lib1", "guideId": "nope"})", "[]"), "guideNotFound");
    EXPECT_TRUE(guide_media().empty());

    write_lock("g1", foreign_lock("Bob"));
    expect_code(copy(kIntoGuide, R"([{"mediaId": "p1", "newMediaId": "n1"}])"), "lockLost",
                "Bob is editing this guide now, so this change wasn't saved here.");
    fs_.fail_every(library::FsOp::read);  // the lock cannot be read
    expect_code(copy(kIntoGuide, R"([{"mediaId": "p1", "newMediaId": "n1"}])"), "lockLost",
                "Someone else is editing this guide now, so this change wasn't saved here.");
    fs_.clear_faults();
    EXPECT_TRUE(guide_media().empty());

    // This run's own lock lets the copy go ahead.
    library::EditLock own = foreign_lock("Ann Example");
    own.session = std::string(kSession);
    write_lock("g1", own);
    expect_value(copy(kIntoGuide, R"([{"mediaId": "p1", "newMediaId": "n1"}, {"mediaId": "p1", "newMediaId": "n2"}])"),
                 "null");
    EXPECT_EQ(guide_media(), (std::map<std::string, std::string>{{"n1.webp", "RIFF-1"}, {"n2.webp", "RIFF-1"}}));
}

}  // namespace
}  // namespace pavix::app::testing
