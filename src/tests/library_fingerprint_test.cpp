// Fingerprints through the dispatcher, checked against the hashed bytes built
// here from the folder listings and hashed by Python (whose hash of bytes is
// SipHash-1-3 with zero keys under PYTHONHASHSEED=0), and the changes they
// must and must not notice.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "external_tool.h"
#include "library_fixture.h"

namespace pavix::app {
namespace {

using testing::LibraryTest;
namespace stdfs = std::filesystem;

// The hashed bytes, built from the recipe with the C library's own calls.
class FingerprintBytes {
public:
    void u64(std::uint64_t value) {
        for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    }
    void name(const std::string& name) {
        u64(1);
        u64(name.size());
        bytes_ += name;
    }
    void folder(const stdfs::path& folder) {
        std::error_code error;
        stdfs::directory_iterator it(folder, error);
        if (error) {
            bytes_.push_back('\0');
            return;
        }
        std::vector<std::string> names;
        for (const auto& entry : it) names.push_back(entry.path().filename().string());
        std::ranges::sort(names);
        for (const std::string& entry : names) {
            name(entry);
            struct stat info {};
            if (::stat((folder / entry).c_str(), &info) != 0) continue;
            u64(static_cast<std::uint64_t>(info.st_size));
            bytes_.push_back(S_ISDIR(info.st_mode) ? '\1' : '\0');
            const auto ns = static_cast<unsigned __int128>(info.st_mtim.tv_sec) * 1'000'000'000u +
                            static_cast<unsigned __int128>(info.st_mtim.tv_nsec);
            u64(static_cast<std::uint64_t>(ns));
            u64(static_cast<std::uint64_t>(ns >> 64));
        }
    }
    void guide(const stdfs::path& guide) {
        folder(guide);
        for (const char* sub : {"steps", "comments", "drafts", "deleted"}) folder(guide / sub);
    }
    [[nodiscard]] const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

class LibraryFingerprintTest : public LibraryTest {
protected:
    framework::Answer guide_print(std::string_view guide_id) {
        return call("library_guide_fingerprint",
                    json::Object{{"libraryId", "lib1"}, {"guideId", std::string(guide_id)}});
    }
    framework::Answer library_print() { return call("library_fingerprint", R"({"libraryId":"lib1"})"); }
    // Python's SipHash-1-3 of the bytes, as the command answers it.
    [[nodiscard]] std::string python_hash(const std::string& bytes) const {
        const stdfs::path file = root_ / "hashed.bin";
        library::testing::write_text(file, bytes);
        const auto [status, output] = testing::run_tool(
            "PYTHONHASHSEED=0 python3 -c \"import sys; "
            "print('%016x' % (hash(open(sys.argv[1], 'rb').read()) & 0xffffffffffffffff), end='')\" " +
            file.string());
        EXPECT_EQ(status, 0) << output;
        return "\"" + output + "\"";
    }
};

TEST_F(LibraryFingerprintTest, AnEmptyLibraryIsTheHashOfNothingAndAMissingOneFails) {
    expect_value(library_print(), R"("d1fba762150c532c")");
    stdfs::remove_all(library_folder() / "guides");
    expect_error(library_print(), "storageError", "No such file or directory (os error 2)");
}

TEST_F(LibraryFingerprintTest, TheHashedBytesFollowTheRecipe) {
    add_guide("g1");
    add_step("g1", "s1", R"({"formatVersion": 1, "id": "s1"})");
    library::testing::write_text(guide_folder("g1") / "comments" / "c1.json", "{}");
    library::testing::write_text(guide_folder("g1") / "media" / "m1.webp", "picture");
    stdfs::create_directory_symlink(guide_folder("g1") / "gone", guide_folder("g1") / "dangling");
    add_guide("a2");
    stdfs::create_directories(library_folder() / "guides" / ".finalizing-x");
    library::testing::write_text(library_folder() / "guides" / "file", "x");
    stdfs::create_directory_symlink(guide_folder("g1"), library_folder() / "guides" / "linked");

    FingerprintBytes guide;
    guide.guide(guide_folder("g1"));
    expect_value(guide_print("g1"), python_hash(guide.bytes()));

    FingerprintBytes library;
    for (const char* name : {".finalizing-x", "a2", "g1"}) {
        library.name(name);
        library.guide(library_folder() / "guides" / name);
    }
    expect_value(library_print(), python_hash(library.bytes()));
}

TEST_F(LibraryFingerprintTest, ChangesOfWhatMakesUpAGuideChangeIt) {
    add_guide("g1");
    std::vector<std::string> seen;
    const auto take = [&] {
        const framework::Answer answer = guide_print("g1");
        EXPECT_EQ(answer.kind, framework::Answer::Kind::value) << answer.body;
        EXPECT_EQ(answer.body.size(), 18u);
        EXPECT_EQ(std::ranges::count(seen, answer.body), 0) << answer.body;
        seen.push_back(answer.body);
    };
    take();
    stdfs::create_directories(guide_folder("g1") / "drafts");  // empty differs from missing
    take();
    add_step("g1", "s1", "{}");
    take();
    library::testing::write_text(guide_folder("g1") / "comments" / "c1.json", "{}");
    take();
    library::testing::write_text(guide_folder("g1") / "drafts" / "d1.json", "{}");
    take();
    library::testing::write_text(guide_folder("g1") / "deleted" / "s0.json", "{}");
    take();
    // A picture's content is not looked at.
    library::testing::write_text(guide_folder("g1") / "media" / "m1.webp", "a");
    const std::string with_media = guide_print("g1").body;
    const auto media_time = stdfs::last_write_time(guide_folder("g1") / "media");
    library::testing::write_text(guide_folder("g1") / "media" / "m1.webp", "b");
    stdfs::last_write_time(guide_folder("g1") / "media", media_time);
    EXPECT_EQ(guide_print("g1").body, with_media);

    expect_error(guide_print("nope"), "guideNotFound", "The guide was not found. It may have been moved or deleted.");
    expect_error(guide_print("a.b"), "invalidId", "The guide id is invalid.");
}

}  // namespace
}  // namespace pavix::app
