// Files: FindFirstFileW on one path, FindClose, and the placeholder state of
// a plain file (the edit-lock commands ask whether a ".lock" is a cloud
// placeholder that is not in sync).

#include <filesystem>
#include <fstream>
#include <string>

#include "contract.h"

namespace pavix::win32::contract {
namespace {

namespace stdfs = std::filesystem;

class ContractFiles : public Case {
protected:
    ContractFiles() {
        folder_ = stdfs::temp_directory_path() /
                  ("pavix-contract-files-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::error_code ignored;
        stdfs::remove_all(folder_, ignored);
        stdfs::create_directories(folder_);
        std::ofstream(folder_ / "guide.lock", std::ios::binary) << "12345";
    }
    ~ContractFiles() override {
        std::error_code ignored;
        stdfs::remove_all(folder_, ignored);
    }

    // FindFirstFileW of the path; the search handle is closed again.
    [[nodiscard]] static HANDLE find(const stdfs::path& path, WIN32_FIND_DATAW& data) {
        const std::u16string name = path.u16string();
        const HANDLE search = FindFirstFileW(name.c_str(), &data);
        if (search != INVALID_HANDLE_VALUE) {
            EXPECT_EQ(FindClose(search), TRUE);
        }
        return search;
    }

    stdfs::path folder_;
};

TEST_F(ContractFiles, FindsOneFileWithItsSizeAndName) {
    WIN32_FIND_DATAW data;
    ASSERT_NE(find(folder_ / "guide.lock", data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT), 0u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_EQ(std::u16string(data.cFileName), u"guide.lock");
    // A plain file is no cloud placeholder.
    EXPECT_EQ(CfGetPlaceholderStateFromAttributeTag(data.dwFileAttributes, data.dwReserved0),
              CF_PLACEHOLDER_STATE_NO_STATES);

    ASSERT_NE(find(folder_, data), INVALID_HANDLE_VALUE);
    EXPECT_NE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

TEST_F(ContractFiles, AMissingFileOrFolderIsToldApart) {
    WIN32_FIND_DATAW data;
    EXPECT_EQ(find(folder_ / "missing.lock", data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(find(folder_ / "missing" / "guide.lock", data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

}  // namespace
}  // namespace pavix::win32::contract
