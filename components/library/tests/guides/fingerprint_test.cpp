#include "pavix/library/guides/fingerprint.h"

#include <gtest/gtest.h>

#include "pavix/library/fs/faulty_file_system.h"
#include "support/library_files.h"
#include "support/temp_folder.h"

namespace pavix::library {
namespace {

using namespace std::chrono_literals;
using testing::make_guide;
using testing::set_modified;
using testing::TempFolder;
using testing::write_text;
namespace stdfs = std::filesystem;

class FingerprintTest : public ::testing::Test {
protected:
    std::string guide_print() {
        auto text = guide_fingerprint(root_.path(), "g1", fs_);
        EXPECT_TRUE(text) << text.error().message();
        return text ? *text : "";
    }
    std::string library_print() {
        auto text = library_fingerprint(root_.path(), fs_);
        EXPECT_TRUE(text) << text.error().message();
        return text ? *text : "";
    }

    TempFolder root_;
    Path guide_ = make_guide(root_.path(), "g1", R"({"id":"g1"})");
    FaultyFileSystem fs_;
};

// The expected texts come from an independent SipHash-1-3: Python's hash()
// of the same byte sequence with PYTHONHASHSEED=0 (zero keys), built by this
// script:
//
//   def u64(v): return struct.pack('<Q', v)
//   def entry(name, size, is_dir, ns):
//       n = name.encode()
//       return u64(1) + u64(len(n)) + n + u64(size) + bytes([is_dir]) + max(ns, 0).to_bytes(16, 'little')
//   files = [("B.txt", 1, 0, -86400 * 10**9), ("a.webp", 3, 0, 1600000000 * 10**9),
//            ("guide.json", 11, 0, 1700000000 * 10**9 + 123456700)]
//   guide = b''.join(entry(*f) for f in sorted(files, key=lambda f: f[0].encode())) + b'\0' * 4
//   library = u64(1) + u64(2) + b'g1' + guide
//   for data in (guide, library): print(format(hash(data) & (2**64 - 1), '016x'))
TEST_F(FingerprintTest, MatchesAnIndependentSipHashOfTheListingBytes) {
    write_text(guide_ / "a.webp", "abc");
    write_text(guide_ / "B.txt", "x");
    set_modified(guide_ / "guide.json", FileTime(1'700'000'000s + 123'456'700ns));
    set_modified(guide_ / "a.webp", FileTime(1'600'000'000s));
    set_modified(guide_ / "B.txt", FileTime(-86'400s));  // before 1970: hashed as 0
    EXPECT_EQ(guide_print(), "810355f3fa7d302c");
    EXPECT_EQ(library_print(), "1a216016d2e88492");
}

TEST_F(FingerprintTest, ChangesWithWhatItCoversAndNothingElse) {
    const std::string first = guide_print();
    EXPECT_EQ(first.size(), 16u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(guide_print(), first);

    std::vector<std::string> seen{first};
    const auto expect_new = [&](const char* what) {
        SCOPED_TRACE(what);
        const std::string now = guide_print();
        EXPECT_TRUE(std::find(seen.begin(), seen.end(), now) == seen.end());
        seen.push_back(now);
    };
    stdfs::create_directories(guide_ / "comments");
    expect_new("an empty comments folder differs from none");
    write_text(guide_ / "steps" / "s1.json", "{}");
    expect_new("a step");
    stdfs::rename(guide_ / "steps" / "s1.json", guide_ / "steps" / "S1.json");
    expect_new("a step renamed to other letter case");
    write_text(guide_ / "drafts" / "d1.json", "{}");
    expect_new("a draft");
    write_text(guide_ / "deleted" / "s1.json", "{}");
    expect_new("a deleted-step note");

    // Inside "media" only the folder's own entry counts.
    write_text(guide_ / "media" / "m1.webp", "RIFF");
    set_modified(guide_ / "media", FileTime(1'000'000'000s));
    const std::string with_media = guide_print();
    write_text(guide_ / "media" / "m2.webp", "RIFF");
    set_modified(guide_ / "media", FileTime(1'000'000'000s));
    EXPECT_EQ(guide_print(), with_media);

    // Same size, same time: not seen.
    const auto time = stdfs::last_write_time(guide_ / "guide.json");
    write_text(guide_ / "guide.json", R"({"id":"G1"})");
    stdfs::last_write_time(guide_ / "guide.json", time);
    EXPECT_EQ(guide_print(), with_media);
}

TEST_F(FingerprintTest, TheLibraryPrintCoversEveryFolderInGuides) {
    const std::string first = library_print();
    const Path staging = root_ / "guides" / ".finalizing-x-1";
    stdfs::create_directories(staging);
    const std::string with_staging = library_print();
    EXPECT_NE(with_staging, first);
    stdfs::remove(staging);
    EXPECT_EQ(library_print(), first);

    stdfs::create_directory_symlink(guide_, root_ / "guides" / "link");  // links are not followed
    write_text(root_ / "guides" / "loose.json", "{}");                   // nor files counted
    EXPECT_EQ(library_print(), first);

    EXPECT_EQ(library_fingerprint(root_ / "nowhere", fs_).error().kind(), LibraryError::Kind::Storage);
    EXPECT_EQ(guide_fingerprint(root_.path(), "nope", fs_).error().kind(), LibraryError::Kind::GuideNotFound);
}

}  // namespace
}  // namespace pavix::library
