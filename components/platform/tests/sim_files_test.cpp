// FindFirstFileW, FindClose and CfGetPlaceholderStateFromAttributeTag on the
// simulated desktop: real files as Windows lists them, and paths a test marks
// as cloud placeholders.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "pavix/base/utf.h"
#include "pavix/platform/sim/desktop.h"

namespace pavix::win32::sim {
namespace {

namespace stdfs = std::filesystem;

class SimFilesTest : public ::testing::Test {
protected:
    SimFilesTest() {
        std::string pattern = (stdfs::temp_directory_path() / "pavix-sim-files-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        std::ofstream(folder_ / ".lock", std::ios::binary) << "12345";
    }
    ~SimFilesTest() override {
        std::error_code ignored;
        stdfs::remove_all(folder_, ignored);
    }

    // The found entry, or nothing with the last error left for the caller.
    std::optional<WIN32_FIND_DATAW> find(const stdfs::path& path) {
        WIN32_FIND_DATAW data;
        const std::u16string name = base::utf8_to_utf16(path.string());
        const HANDLE search = FindFirstFileW(name.c_str(), &data);
        if (search == INVALID_HANDLE_VALUE) return std::nullopt;
        EXPECT_EQ(FindClose(search), TRUE);
        return data;
    }
    static CF_PLACEHOLDER_STATE state_of(const WIN32_FIND_DATAW& data) {
        return CfGetPlaceholderStateFromAttributeTag(data.dwFileAttributes, data.dwReserved0);
    }

    Desktop desktop_;
    stdfs::path folder_;
};

TEST_F(SimFilesTest, FindsRealFilesAndFoldersAsWindowsListsThem) {
    const auto file = find(folder_ / ".lock");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(file->nFileSizeLow, 5u);
    EXPECT_EQ(file->nFileSizeHigh, 0u);
    EXPECT_EQ(std::u16string(file->cFileName), u".lock");
    EXPECT_GT(file->ftLastWriteTime.dwHighDateTime, 0u);
    EXPECT_EQ(state_of(*file), CF_PLACEHOLDER_STATE_NO_STATES);

    const auto folder = find(folder_);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);

    stdfs::create_symlink(folder_ / ".lock", folder_ / "link");
    const auto link = find(folder_ / "link");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->dwFileAttributes, FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(link->dwReserved0, IO_REPARSE_TAG_SYMLINK);
    EXPECT_EQ(state_of(*link), CF_PLACEHOLDER_STATE_NO_STATES);

    EXPECT_FALSE(find(folder_ / "missing"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(find(folder_ / ".lock" / "below"));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(desktop_.open_handles(), 0u);
}

TEST_F(SimFilesTest, MarkedPathsAreCloudPlaceholders) {
    const std::string lock = (folder_ / ".lock").string();
    desktop_.mark_cloud_placeholder(lock, CloudPlaceholder{.in_sync = false});
    auto found = find(lock);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->dwReserved0, IO_REPARSE_TAG_CLOUD);
    EXPECT_EQ(state_of(*found), CF_PLACEHOLDER_STATE_PLACEHOLDER);

    desktop_.mark_cloud_placeholder(lock, CloudPlaceholder{.in_sync = true});
    found = find(lock);
    EXPECT_EQ(state_of(*found), CF_PLACEHOLDER_STATE_PLACEHOLDER | CF_PLACEHOLDER_STATE_IN_SYNC);

    desktop_.mark_cloud_placeholder(lock, std::nullopt);
    EXPECT_EQ(state_of(*find(lock)), CF_PLACEHOLDER_STATE_NO_STATES);

    // Any of the cloud tags is a placeholder; other reparse points are not.
    EXPECT_EQ(CfGetPlaceholderStateFromAttributeTag(FILE_ATTRIBUTE_REPARSE_POINT, 0x9000F01A),
              CF_PLACEHOLDER_STATE_PLACEHOLDER | CF_PLACEHOLDER_STATE_IN_SYNC);
    EXPECT_EQ(CfGetPlaceholderStateFromAttributeTag(FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_MOUNT_POINT),
              CF_PLACEHOLDER_STATE_NO_STATES);
}

TEST_F(SimFilesTest, SearchHandlesAreClosedOnceAndFailuresCanBeScripted) {
    WIN32_FIND_DATAW data;
    const std::u16string name = base::utf8_to_utf16((folder_ / ".lock").string());
    const HANDLE search = FindFirstFileW(name.c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(desktop_.open_handles(), 1u);
    EXPECT_EQ(FindClose(search), TRUE);
    EXPECT_EQ(FindClose(search), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    desktop_.fail("FindFirstFileW", ERROR_ACCESS_DENIED);
    EXPECT_EQ(FindFirstFileW(name.c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(desktop_.calls("FindFirstFileW"), 2u);
}

}  // namespace
}  // namespace pavix::win32::sim
