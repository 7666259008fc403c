#include "updates/pending.h"

#include <gtest/gtest.h>

#include "pavix/library/fs/faulty_file_system.h"
#include "tests/shell_fixture.h"

namespace pavix::app {
namespace {

TEST(PendingRecord, ReadsOnlyACompleteRecord) {
    const Pending expected{.version = "1.0.3", .signature = "c2ln", .attempts = 1};
    for (const char* good : {
             R"({"version":"1.0.3","signature":"c2ln","attempts":1})",
             " \n{ \"attempts\" : 1 ,\t\"signature\":\"c2ln\", \"version\" :\"1.0.3\" }\r\n ",
             R"({"version":"1.0.3","signature":"c2ln","attempts":1,"extra":[true]})",
         }) {
        auto read = parse_pending(good);
        ASSERT_TRUE(read) << good << ": " << read.error();
        EXPECT_EQ(*read, expected) << good;
    }
    EXPECT_EQ(parse_pending(R"({"version":"1.0.3","signature":"s","attempts":4294967295})")->attempts, 4294967295u);

    for (const char* bad : {
             R"({"version":"1.0.3","signature":"c2ln"})",
             R"({"version":"1.0.3","signature":"c2ln","attempts":-1})",
             R"({"version":"1.0.3","signature":"c2ln","attempts":1.5})",
             R"({"version":"1.0.3","signature":"c2ln","attempts":1.0})",
             R"({"version":"1.0.3","signature":"c2ln","attempts":4294967296})",
             R"({"version":"1.0.3","signature":"c2ln","attempts":"1"})",
             R"({"version":"1.0.3","signature":"c2ln","attempts":1} x)",
             R"({"version":"1.0.3","signature":"c2ln","attempts":1}{})",
             R"({"version":"1.0.3","version":"1.0.4","signature":"c2ln","attempts":1})",
             R"({"signature":"c2ln","attempts":1})",
             R"({"version":1,"signature":"c2ln","attempts":1})",
             R"(["1.0.3","c2ln",1])",
             "",
         })
        EXPECT_FALSE(parse_pending(bad)) << bad;
}

TEST(PendingRecord, IsWrittenCompactlyAndNeverTorn) {
    const auto folder = std::filesystem::temp_directory_path() / ("pavix-pending-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const Pending first{.version = "1.0.3", .signature = "c2ln", .attempts = 0};
    ASSERT_TRUE(write_pending_update(folder, first));
    EXPECT_EQ(testing::read_text_file(folder / "pending.json"),
              R"({"version":"1.0.3","signature":"c2ln","attempts":0})");

    // A write broken off before its rename leaves the old record whole.
    library::FaultyFileSystem faulty;
    faulty.fail_nth(library::FsOp::rename, 1);
    {
        library::ScopedDefaultFileSystem scoped(faulty);
        EXPECT_FALSE(write_pending_update(folder, {.version = "1.0.3", .signature = "c2ln", .attempts = 1}));
    }
    EXPECT_EQ(read_pending_update(folder), first);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace pavix::app
