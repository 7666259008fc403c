// A library on a file system that refuses the no-replace flag of a rename
// (the Linux NFS client, FUSE file systems without rename2): every command
// that creates a file or moves a folder without replacing anything still
// works, through the dispatcher, and leaves no temporary file behind.

#include <gtest/gtest.h>

#include <cerrno>

#include "library_fixture.h"
#include "pavix/json/parse.h"
#include "support/picture_files.h"

namespace pavix::app {
namespace {

using testing::LibraryTest;
namespace stdfs = std::filesystem;

class LibraryRefusedRenameFlagTest : public LibraryTest, public ::testing::WithParamInterface<int> {
protected:
    LibraryRefusedRenameFlagTest() {
        fs_.refuse_no_replace_flag(GetParam());
        add_guide("g1", R"({"formatVersion": 1, "id": "g1", "title": "Printer"})");
        add_step("g1", "s1", R"({"formatVersion": 1, "id": "s1", "sortKey": "a"})");
    }

    framework::Answer on_guide(std::string command, json::Object args = {}) {
        args.insert_or_assign("libraryId", "lib1");
        args.insert_or_assign("guideId", "g1");
        return call(std::move(command), json::Value(std::move(args)));
    }
    // The member `name` of a command's answer.
    static std::string member(const framework::Answer& answer, std::string_view name) {
        EXPECT_EQ(answer.kind, framework::Answer::Kind::value) << answer.body;
        const auto value = json::parse_json_value(answer.body);
        return value ? std::string((*value)[name].as_str().value_or("")) : std::string();
    }
    [[nodiscard]] std::vector<std::string> temporary_files() const {
        std::vector<std::string> found;
        for (const auto& entry : stdfs::recursive_directory_iterator(library_folder())) {
            if (entry.path().extension() == ".tmp") found.push_back(entry.path().string());
        }
        return found;
    }
};

INSTANTIATE_TEST_SUITE_P(Refusals, LibraryRefusedRenameFlagTest, ::testing::Values(EINVAL, ENOSYS));

TEST_P(LibraryRefusedRenameFlagTest, EveryWriteOfTheLibraryWorks) {
    expect_value(on_guide("library_open_for_editing", {{"takeOver", false}}), R"({"kind":"editing"})");
    EXPECT_TRUE(stdfs::exists(guide_folder("g1") / ".lock"));

    const framework::Answer comment = on_guide("library_add_comment", {{"text", "Check the tray"}});
    EXPECT_EQ(comment.kind, framework::Answer::Kind::value) << comment.body;
    EXPECT_EQ(library::testing::names_in(guide_folder("g1") / "comments").size(), 1u);

    const std::string version = member(on_guide("library_save_version", {{"note", "before"}}), "id");
    ASSERT_TRUE(stdfs::exists(guide_folder("g1") / "versions" / version / "steps" / "s1.json"));
    stdfs::remove(guide_folder("g1") / "steps" / "s1.json");
    const framework::Answer restored = on_guide("library_restore_version", {{"versionId", version}});
    EXPECT_EQ(restored.kind, framework::Answer::Kind::value) << restored.body;
    EXPECT_TRUE(stdfs::exists(guide_folder("g1") / "steps" / "s1.json"));

    const std::string jpeg = library::testing::jpeg_of(library::testing::gradient_picture(16, 8));
    const std::string picture =
        member(call_raw("library_import_image", jpeg, {{"x-library", "lib1"}, {"x-guide", "g1"}}), "id");
    EXPECT_TRUE(stdfs::exists(guide_folder("g1") / "media" / (picture + ".webp")));

    const framework::Answer created = call("library_create_guide", R"({"libraryId":"lib1","title":"Scanner"})");
    EXPECT_EQ(created.kind, framework::Answer::Kind::value) << created.body;
    EXPECT_EQ(library::testing::names_in(library_folder() / "guides").size(), 2u);

    const std::string trash_id = member(on_guide("library_trash_guide"), "trashId");
    EXPECT_FALSE(stdfs::exists(guide_folder("g1")));
    const framework::Answer back =
        call("library_restore_guide", json::Object{{"libraryId", "lib1"}, {"trashId", trash_id}});
    EXPECT_EQ(back.kind, framework::Answer::Kind::value) << back.body;
    EXPECT_TRUE(stdfs::exists(guide_folder("g1") / "guide.json"));

    EXPECT_EQ(temporary_files(), std::vector<std::string>{});
    EXPECT_GT(fs_.calls(library::FsOp::link), 0);  // the files took the way without the flag
}

}  // namespace
}  // namespace pavix::app
