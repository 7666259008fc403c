#include "package/zip_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "support/directory_differential.h"
#include "support/temp_folder.h"
#include "support/zip_bytes.h"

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

// libzip finds entries by their names turned into UTF-8 where it guesses
// code page 437 (its control codes as symbols), and hashes those: the walk
// names each entry as libzip's lookup does.
TEST(ZipDirectoryWalk, NamesEntriesAsLibzipFindsThem) {
    using testing::ZipEntryDesc;
    std::string unicode_path = "\1";
    testing::detail::put32(unicode_path, testing::crc32_of("guide/\x81.txt"));
    const std::vector<ZipEntryDesc> entries = {
        {.name = "guide/guide.json"},
        {.name = "guide/\u00e9.json", .flags = 0x0800},
        {.name = "guide/\u00e9t\u00e9.json"},        // UTF-8, not marked
        {.name = "guide/\x01\x1f\x7f\x80\xff.txt"},  // code page 437
        {.name = std::string("guide/a\0b", 9)},      // a blank for the NUL
        {.name = "guide/\x81.txt", .central_extra = testing::extra_field(0x7075, unicode_path + "guide/\u00fc.txt")},
    };
    const auto comparison = testing::compare_directory_with_libzip(testing::build_zip(entries));
    EXPECT_EQ(comparison.verdict, DirectoryVerdict::read);
    EXPECT_EQ(comparison.difference, "");
}

}  // namespace
}  // namespace pavix::library
