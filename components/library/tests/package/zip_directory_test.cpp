#include "package/zip_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "support/directory_differential.h"
#include "support/temp_folder.h"

namespace pavix::library {
namespace {

namespace stdfs = std::filesystem;
using package_detail::DirectoryVerdict;

// Files on which the walk and libzip's open once differed, as the
// differential fuzz target found them (each cut down to the least that
// shows it): the walk now reads each as libzip does, refuses it with
// libzip's error, or finds it damaged, as its name says.
TEST(ZipDirectoryWalk, AgreesWithLibzipOnTheFilesFuzzingFound) {
    const std::map<std::string, DirectoryVerdict> verdicts = {{"read", DirectoryVerdict::read},
                                                              {"refused", DirectoryVerdict::refused},
                                                              {"damaged", DirectoryVerdict::damaged}};
    std::size_t files = 0;
    for (const auto& entry : stdfs::directory_iterator(stdfs::path(PAVIX_TEST_DATA_DIR) / "zip_directory")) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const auto verdict = verdicts.find(name.substr(0, name.find('-')));
        ASSERT_NE(verdict, verdicts.end());
        const auto comparison = testing::compare_directory_with_libzip(testing::read_text(entry.path()));
        EXPECT_EQ(comparison.verdict, verdict->second);
        EXPECT_EQ(comparison.difference, "");
        ++files;
    }
    EXPECT_GT(files, 0u);
}

}  // namespace
}  // namespace pavix::library
