#include "pavix/library/package/zip_writer.h"

#include <gtest/gtest.h>

#include "pavix/library/fs/faulty_file_system.h"
#include "pavix/library/package/package_reader.h"
#include "support/temp_folder.h"

namespace pavix::library {
namespace {

using testing::TempFolder;

std::string patterned(std::size_t size) {
    std::string out(size, '\0');
    std::uint32_t state = 12345;
    for (char& c : out) {
        state = state * 1103515245 + 12345;
        c = static_cast<char>(state >> 24);
    }
    return out;
}

class ZipWriterTest : public ::testing::Test {
protected:
    // Writes an archive through `fs`; answers what finish() or an earlier step answered.
    std::expected<void, LibraryError> write_archive(FileSystem& fs, const ZipWriter::Loader& third) {
        auto file = fs.create_new(archive_);
        if (!file) return std::unexpected(LibraryError(file.error()));
        auto writer = ZipWriter::create(**file);
        if (!writer) return std::unexpected(writer.error());
        for (auto added : {writer->add("a.json", R"({"a": 1})", ZipMethod::deflate),
                           writer->add("big/stored.bin", big_, ZipMethod::store),
                           writer->add_loaded("big/loaded.bin", third, ZipMethod::deflate)}) {
            if (!added) return added;
        }
        auto finished = writer->finish();
        if (!finished) return finished;
        if (auto closed = (*file)->close(); !closed) return std::unexpected(LibraryError(closed.error()));
        return {};
    }

    TempFolder folder_;
    Path archive_ = folder_ / "out.zip";
    std::string big_ = patterned(100'000);
};

TEST_F(ZipWriterTest, WritesTheEntriesInOrderThroughTheBuffer) {
    int loads = 0;
    ASSERT_TRUE(write_archive(default_file_system(), [&]() -> std::expected<std::string, LibraryError> {
        ++loads;
        return patterned(50'000);
    }));
    EXPECT_EQ(loads, 1);
    auto reader = PackageReader::open(archive_);
    ASSERT_TRUE(reader) << reader.error().message();
    ASSERT_EQ(reader->entry_count(), 3u);
    EXPECT_EQ(reader->entry(0)->raw_name, "a.json");
    EXPECT_EQ(reader->entry(1)->raw_name, "big/stored.bin");
    EXPECT_EQ(reader->entry(1)->compressed_size, 100'000u);
    EXPECT_EQ(reader->entry(2)->raw_name, "big/loaded.bin");
    EXPECT_EQ(read_entry_limited(*reader, 0, 100).value(), R"({"a": 1})");
    EXPECT_EQ(read_entry_limited(*reader, 1, 200'000).value(), big_);
    EXPECT_EQ(read_entry_limited(*reader, 2, 200'000).value(), patterned(50'000));
}

TEST_F(ZipWriterTest, ALoadersFailureEndsTheArchive) {
    const auto failure = LibraryError::invalid("A screenshot is missing.");
    const auto result = write_archive(
        default_file_system(), [&]() -> std::expected<std::string, LibraryError> { return std::unexpected(failure); });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), failure);
}

TEST_F(ZipWriterTest, AFailedWriteIsAStorageError) {
    const auto loader = []() -> std::expected<std::string, LibraryError> { return std::string("x"); };
    for (const int nth : {1, 5, 12, 14}) {
        SCOPED_TRACE(nth);
        std::filesystem::remove(archive_);
        FaultyFileSystem fs;
        fs.fail_nth(FsOp::write, nth);
        const auto result = write_archive(fs, loader);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), LibraryError(FaultyFileSystem::injected_error()));
    }
}

}  // namespace
}  // namespace pavix::library
