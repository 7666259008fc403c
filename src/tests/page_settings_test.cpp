// The windows' settings file: none yet, written whole and for this user
// alone, and read back; a failed write keeps what was there; removed.

#include "shell/page_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "pavix/library/fs/faulty_file_system.h"
#include "support/temp_folder.h"

namespace pavix::app {
namespace {

using library::testing::names_in;
using library::testing::read_text;
using library::testing::TempFolder;
using library::testing::write_text;

TEST(PageSettingsFile, IsNoneUntilWrittenThenTheWholeTextOnlyThisUserMayRead) {
    TempFolder dir;
    library::FaultyFileSystem fs;
    const auto file = dir / "app-data" / kPageSettingsFile;
    const framework::PageStorageFile kept = page_settings_file(file, fs);
    EXPECT_EQ(kept.read().value_or("unreadable"), std::nullopt);

    // The app-data folder is made as the first setting is kept.
    ASSERT_TRUE(kept.write(R"({"items": {"zuvrak-pavix-theme": "dark"}})"));
    EXPECT_EQ(kept.read().value_or("unreadable"), R"({"items": {"zuvrak-pavix-theme": "dark"}})");
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    fs.fail_nth(library::FsOp::rename, 1);
    const auto failed = kept.write("{}");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().find(file.string()), 0u) << failed.error();
    EXPECT_EQ(read_text(file), R"({"items": {"zuvrak-pavix-theme": "dark"}})");
    EXPECT_EQ(names_in(file.parent_path()), std::vector<std::string>{std::string(kPageSettingsFile)});

    // A file that cannot be read is said to be so, not taken for none.
    fs.fail_nth(library::FsOp::read, 1);
    EXPECT_FALSE(kept.read());

    // Removed once nothing is left to keep; a file already gone counts as removed.
    fs.fail_nth(library::FsOp::remove, 1);
    const auto refused = kept.remove();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().find(file.string()), 0u) << refused.error();
    EXPECT_TRUE(kept.remove());
    EXPECT_EQ(kept.read().value_or("unreadable"), std::nullopt);
    EXPECT_TRUE(kept.remove());
}

}  // namespace
}  // namespace pavix::app
