// Burning blurred areas in through the dispatcher: counts, the edit-lock
// guard, originals that cannot be deleted yet, and text readings of the
// originals forgotten with them.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "library/redactions.h"
#include "library_fixture.h"
#include "pavix/library/media/webp.h"
#include "support/picture_files.h"
#include "system/app_folder.h"

namespace pavix::app {
namespace {

using testing::LibraryTest;
namespace stdfs = std::filesystem;

constexpr std::string_view kBlurRect = R"({"x": 10, "y": 20, "w": 30, "h": 40})";

class LibraryRedactionsTest : public LibraryTest {
protected:
    LibraryRedactionsTest() {
        desktop_.set_environment("APPDATA", (root_.path() / "roaming").string());
        reset_app_folders_for_testing(PortableProbe{.installer_kind = "msi"});
        desktop_.set_ocr({.lines = {{.words = {{"Secret", {10, 10, 40, 10}}}}}});
        add_guide("g1");
    }
    ~LibraryRedactionsTest() override { reset_app_folders_for_testing(); }

    // A picture stored as `id`, answered as its bytes.
    std::string store_picture(const std::string& id) {
        auto encoded =
            library::encode_frame_webp(library::testing::pattern_picture(80, 60), library::FrameEncoding::Lossless);
        EXPECT_TRUE(encoded);
        library::testing::write_text(guide_folder("g1") / "media" / (id + ".webp"), encoded->bytes);
        return encoded->bytes;
    }
    void add_picture_step(const std::string& step_id, const std::string& media_id, std::string_view redactions) {
        add_step("g1", step_id,
                 fmt::format(R"({{"id": "{}", "media": {{"id": "{}", "width": 80}}, "redactions": [{}]}})", step_id,
                             media_id, redactions));
    }
    framework::Answer burn() {
        return call("library_apply_redactions", json::Object{{"libraryId", "lib1"}, {"guideId", "g1"}});
    }
    [[nodiscard]] std::vector<std::string> media() const {
        return library::testing::names_in(guide_folder("g1") / "media");
    }
    [[nodiscard]] stdfs::path ocr_cache() const { return root_.path() / "roaming" / "Zuvrak" / "Pavix" / "ocr"; }
    [[nodiscard]] std::vector<std::string> readings() const {
        return stdfs::exists(ocr_cache()) ? library::testing::names_in(ocr_cache()) : std::vector<std::string>{};
    }
    void read_text_of(const std::string& picture, std::map<std::string, std::string, std::less<>> headers = {}) {
        const framework::Answer read = call_raw("privacy_ocr", picture, std::move(headers));
        EXPECT_EQ(read.kind, framework::Answer::Kind::value) << read.body;
    }
};

TEST_F(LibraryRedactionsTest, CountsWhatItBurnedAndThenNothing) {
    store_picture("plain");
    add_picture_step("s1", "plain", "");
    expect_value(burn(), "0");
    EXPECT_EQ(media(), std::vector<std::string>{"plain.webp"});

    store_picture("a");
    store_picture("b");
    add_picture_step("s2", "a", kBlurRect);
    add_picture_step("s3", "b", kBlurRect);
    expect_value(burn(), "2");
    EXPECT_EQ(media().size(), 3u);
    EXPECT_FALSE(stdfs::exists(guide_folder("g1") / "media" / "a.webp"));
    expect_value(burn(), "0");
}

TEST_F(LibraryRedactionsTest, AnotherPcsLockStopsItBeforeAnythingIsTouched) {
    store_picture("a");
    add_picture_step("s1", "a", kBlurRect);
    write_lock("g1", foreign_lock("Bob"));
    const std::string step = read_file(guide_folder("g1") / "steps" / "s1.json");
    expect_error(burn(), "lockLost", "Bob is editing this guide now, so this change wasn't saved here.");
    EXPECT_EQ(media(), std::vector<std::string>{"a.webp"});
    EXPECT_EQ(read_file(guide_folder("g1") / "steps" / "s1.json"), step);
    EXPECT_FALSE(stdfs::exists(guide_folder("g1") / "blur.json"));
}

TEST_F(LibraryRedactionsTest, AnOriginalThatCannotBeDeletedIsRetriedByTheNextCall) {
    expect_value(burn(), "0");  // the list of libraries is loaded
    store_picture("a");
    add_picture_step("s1", "a", kBlurRect);
    const std::string left = "The blur is burned in, but 1 original screenshots couldn't be deleted yet.";
    fs_.fail_every(library::FsOp::remove);
    expect_error(burn(), "originalsLeft", left);
    expect_error(burn(), "originalsLeft", left);
    EXPECT_TRUE(stdfs::exists(guide_folder("g1") / "media" / "a.webp"));
    fs_.clear_faults();
    expect_value(burn(), "0");
    EXPECT_FALSE(stdfs::exists(guide_folder("g1") / "media" / "a.webp"));
}

TEST_F(LibraryRedactionsTest, TheTextReadFromEachDeletedOriginalIsForgotten) {
    const std::string picture = store_picture("a");
    const std::string thumbnail = library::testing::png_of(library::testing::solid_picture(20, 10, 9, 9, 9));
    library::testing::write_text(guide_folder("g1") / "media" / "a.thumb.webp", thumbnail);
    add_picture_step("s1", "a", kBlurRect);
    read_text_of(picture);
    read_text_of(picture, {{"x-focus", R"({"x": 50, "y": 50})"}});
    read_text_of(thumbnail);
    ASSERT_EQ(readings().size(), 3u);
    expect_value(burn(), "1");
    EXPECT_TRUE(readings().empty());
}

}  // namespace
}  // namespace pavix::app
