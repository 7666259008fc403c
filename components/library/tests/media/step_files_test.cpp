#include "pavix/library/media/step_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_folder.h"

namespace pavix::library {
namespace {

using testing::TempFolder;
using testing::write_text;

std::vector<std::string> names_of(const std::vector<Path>& paths, const Path& base) {
    std::vector<std::string> names;
    for (const Path& path : paths) names.push_back(path.lexically_relative(base).generic_string());
    return names;
}

TEST(NextJsonFileInFolder, TakesTheExtensionExactlyAndAnyKindOfEntry) {
    TempFolder root;
    for (const char* name : {"a.json", "notes.JSON", "a.json.tmp", ".json", "json", "b.c.json", "x.jsonx"}) {
        write_text(root / name, "{}");
    }
    std::filesystem::create_directories(root / "folder.json");
    auto cursor = FolderCursor::open(root.path());
    ASSERT_TRUE(cursor);
    std::vector<Path> found;
    while (auto path = next_json_file_in_folder(*cursor)) found.push_back(*path);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(names_of(found, root.path()), (std::vector<std::string>{"a.json", "b.c.json", "folder.json"}));
}

TEST(StepFileWalk, SkipsFoldersThatCannotBeListedAndEntriesThatAreNoFiles) {
    TempFolder root;
    write_text(root / "one/a.json", "{}");
    write_text(root / "three/b.json", "{}");
    write_text(root / "three/notes.JSON", "{}");
    write_text(root / "not-a-folder", "{}");
    std::filesystem::create_directories(root / "three/folder.json");
    ASSERT_EQ(::mkfifo((root / "three/pipe.json").c_str(), 0600), 0);  // reading it would wait forever
    std::filesystem::create_symlink(root / "one/a.json", root / "three/link.json");
    std::filesystem::create_symlink(root / "one", root / "three/dirlink.json");
    StepFileWalk walk({root / "one", root / "two", root / "not-a-folder", root / "three"});
    std::vector<Path> found;
    while (auto path = next_step_file(walk)) found.push_back(*path);
    std::sort(found.begin() + 1, found.end());
    EXPECT_EQ(names_of(found, root.path()),
              (std::vector<std::string>{"one/a.json", "three/b.json", "three/link.json"}));
    EXPECT_FALSE(next_step_file(walk));
}

TEST(WalkGuideStepFiles, CoversTheGuideAndEveryRealVersionFolder) {
    TempFolder guide;
    write_text(guide / "steps/s2.json", "{}");
    write_text(guide / "steps/s1.json", "{}");
    write_text(guide / "versions/v2/steps/s1.json", "{}");
    write_text(guide / "versions/v1/steps/s9.json", "{}");
    write_text(guide / "versions/v1/version.json", "{}");
    std::filesystem::create_directories(guide / "versions/v3");  // a version without steps
    write_text(guide / "versions/stray.json", "{}");
    write_text(guide / "elsewhere/steps/s5.json", "{}");
    std::filesystem::create_symlink(guide / "elsewhere", guide / "versions/linked");
    EXPECT_EQ(names_of(walk_guide_step_files(guide.path()), guide.path()),
              (std::vector<std::string>{"steps/s1.json", "steps/s2.json", "versions/v1/steps/s9.json",
                                        "versions/v2/steps/s1.json"}));

    TempFolder bare;
    EXPECT_TRUE(walk_guide_step_files(bare.path()).empty());
    write_text(bare / "steps/a.json", "{}");
    write_text(bare / "versions", "a file, not a folder");
    EXPECT_EQ(names_of(walk_guide_step_files(bare.path()), bare.path()), std::vector<std::string>{"steps/a.json"});
}

}  // namespace
}  // namespace pavix::library
