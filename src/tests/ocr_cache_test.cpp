// The text reading cache: keys and names, the serving rule, the touch of a
// served entry, pruning and the removal of a picture's entries.

#include "ocr/ocr_cache.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "pavix/library/fs/faulty_file_system.h"
#include "pavix/platform/clock.h"
#include "support/temp_folder.h"

namespace pavix::app {
namespace {

using library::testing::names_in;
using library::testing::read_text;
using library::testing::TempFolder;
using library::testing::write_text;
using std::filesystem::path;

TEST(OcrCacheKey, IsTheFnv1aHashAndTheLengthOfTheBytes) {
    EXPECT_EQ(ocr_cache_key("abc"), "v2-e71fa2190541574b-3");
    EXPECT_EQ(ocr_cache_key(""), "v2-cbf29ce484222325-0");
    EXPECT_EQ(ocr_cache_key(std::string(1, '\0')), "v2-af63bd4c8601b7df-1");
}

TEST(OcrCacheKey, NamesAFocusWithOneDecimalRoundedHalfToEven) {
    struct Case {
        std::optional<Focus> focus;
        std::string name;
    };
    const Case cases[] = {
        {std::nullopt, "v2-e71fa2190541574b-3.json"},
        {Focus{12.34f, 45}, "v2-e71fa2190541574b-3-at-12.3-45.0.json"},
        {Focus{100, 100}, "v2-e71fa2190541574b-3-at-100.0-100.0.json"},
        {Focus{0, 0}, "v2-e71fa2190541574b-3-at-0.0-0.0.json"},
        {Focus{50.04f, 50}, "v2-e71fa2190541574b-3-at-50.0-50.0.json"},
        {Focus{50.06f, 50}, "v2-e71fa2190541574b-3-at-50.1-50.0.json"},
        {Focus{0.25f, 0.75f}, "v2-e71fa2190541574b-3-at-0.2-0.8.json"},    // exact halves
        {Focus{0.35f, 99.95f}, "v2-e71fa2190541574b-3-at-0.3-99.9.json"},  // 0.3499999…, 99.9499969…
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ocr_cache_entry_name("abc", c.focus), c.name);
        EXPECT_EQ(ocr_cache_entry_path("/cache/ocr", "abc", c.focus), path("/cache/ocr") / c.name);
    }
}

class OcrCacheTest : public ::testing::Test {
protected:
    static constexpr Area kA{10, 10, 20, 20};
    static constexpr Area kB{50, 50, 5, 5};
    static inline const std::vector<OcrLine> kLines = {{{{"Hello", 1, 2, 3, 4}, {"wörld \"x\"", 5.5f, 6, 7, 8.25f}}}};

    path folder() const { return temp_ / "ocr"; }
    path entry() const { return folder() / "v2-e71fa2190541574b-3.json"; }
    std::optional<std::vector<OcrLine>> load(std::vector<Area> areas) {
        return load_cached_lines(entry(), areas, clock_);
    }
    std::chrono::system_clock::time_point written() const {
        return std::chrono::file_clock::to_sys(std::filesystem::last_write_time(entry()));
    }
    void set_written(const path& file, std::chrono::system_clock::time_point when) {
        std::filesystem::last_write_time(file, std::chrono::file_clock::from_sys(when));
    }

    TempFolder temp_;
    platform::ManualClock clock_;
};

TEST_F(OcrCacheTest, StoresTheLinesWithTheirAreasCompactly) {
    store_cached_lines(folder(), entry(), kLines, std::vector<Area>{kA, {1.5f, 0, -2, 1e-7f}});
    EXPECT_EQ(read_text(entry()),
              R"({"lines":[{"words":[{"text":"Hello","x":1.0,"y":2.0,"w":3.0,"h":4.0},)"
              R"({"text":"wörld \"x\"","x":5.5,"y":6.0,"w":7.0,"h":8.25}]}],)"
              R"("trimmed_by":[{"x":10.0,"y":10.0,"w":20.0,"h":20.0},{"x":1.5,"y":0.0,"w":-2.0,"h":1e-7}]})");
    EXPECT_EQ(load({kA, {1.5f, 0, -2, 1e-7f}}), kLines);

    // Stored again for the same name, the entry is replaced.
    store_cached_lines(folder(), entry(), {}, {});
    EXPECT_EQ(read_text(entry()), R"({"lines":[],"trimmed_by":[]})");
}

TEST_F(OcrCacheTest, ServesAnEntryOnlyToRequestsWithEveryAreaItWasTrimmedBy) {
    store_cached_lines(folder(), entry(), kLines, std::vector<Area>{kA});
    struct Case {
        const char* name;
        std::vector<Area> areas;
        bool served;
    };
    const Case cases[] = {
        {"the same area", {kA}, true},     {"one more", {kA, kB}, true},
        {"another order", {kB, kA}, true}, {"no area", {}, false},
        {"another area", {kB}, false},     {"one number a little off", {{10, 10, 20.000002f, 20}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(load(c.areas).has_value(), c.served);
    }

    store_cached_lines(folder(), entry(), kLines, {});
    EXPECT_TRUE(load({})) << "an entry trimmed by no area serves every request";
    EXPECT_TRUE(load({kB}));
}

TEST_F(OcrCacheTest, AnUnreadableEntryIsAMiss) {
    const char* entries[] = {
        R"({"lines":[]})",
        R"({"trimmed_by":[]})",
        R"({"lines":[],"trimmed_by":[],"lines":[]})",
        R"({"lines":[{"words":[{"text":"a","x":1,"y":1,"w":1}]}],"trimmed_by":[]})",
        R"({"lines":[{"words":[{"text":"a","x":1,"y":1,"w":1,"h":1,"h":2}]}],"trimmed_by":[]})",
        R"({"lines":[{"words":[{"text":5,"x":1,"y":1,"w":1,"h":1}]}],"trimmed_by":[]})",
        R"({"lines":[],"trimmed_by":[]} x)",
        R"({"lines":[],"trimmed_by":[{"x":1,"y":1,"w":1}]})",
        R"({"lines":[],"trimm)",
        "",
    };
    for (const char* text : entries) {
        SCOPED_TRACE(text);
        write_text(entry(), text);
        EXPECT_FALSE(load({}));
    }
    write_text(entry(),
               R"({"other":1,"lines":[{"words":[{"h":4,"w":3,"y":2,"x":1,"text":"a","z":0}]}],"trimmed_by":[]})");
    EXPECT_EQ(load({}), (std::vector<OcrLine>{{{{"a", 1, 2, 3, 4}}}})) << "other members are passed over";
    std::filesystem::remove(entry());
    EXPECT_FALSE(load({}));
}

TEST_F(OcrCacheTest, ServingSetsTheLastWriteTimeToNow) {
    store_cached_lines(folder(), entry(), kLines, {});
    const std::string before = read_text(entry());
    set_written(entry(), clock_.system_now() - std::chrono::days(10));
    clock_.advance(std::chrono::hours(5));
    ASSERT_TRUE(load({}));
    EXPECT_EQ(written(), clock_.system_now());
    EXPECT_EQ(read_text(entry()), before) << "served, not rewritten";

    // A miss leaves the entry's time alone.
    set_written(entry(), clock_.system_now() - std::chrono::days(10));
    store_cached_lines(folder(), entry(), kLines, std::vector<Area>{kA});
    set_written(entry(), clock_.system_now() - std::chrono::days(10));
    EXPECT_FALSE(load({}));
    EXPECT_EQ(written(), clock_.system_now() - std::chrono::days(10));
}

TEST_F(OcrCacheTest, PrunesFilesUnusedForMoreThanThirtyDays) {
    const auto now = clock_.system_now();
    const std::pair<const char*, std::chrono::system_clock::time_point> files[] = {
        {"exactly-30-days.json", now - std::chrono::days(30)},
        {"a-moment-longer.json", now - std::chrono::days(30) - std::chrono::microseconds(1)},
        {"a-year.json", now - std::chrono::days(365)},
        {"future.json", now + std::chrono::days(400)},
        {"fresh", now},
    };
    for (const auto& [name, when] : files) {
        write_text(folder() / name, "{}");
        set_written(folder() / name, when);
    }
    write_text(folder() / "sub" / "old.json", "{}");
    set_written(folder() / "sub", now - std::chrono::days(100));
    set_written(folder() / "sub" / "old.json", now - std::chrono::days(100));

    prune_ocr_cache(folder(), false, clock_);
    EXPECT_EQ(names_in(folder()), (std::vector<std::string>{"exactly-30-days.json", "fresh", "future.json", "sub"}));

    prune_ocr_cache(folder(), true, clock_);
    EXPECT_EQ(names_in(folder()), std::vector<std::string>{"sub"}) << "subfolders stay";
    EXPECT_EQ(names_in(folder() / "sub"), std::vector<std::string>{"old.json"});

    prune_ocr_cache(temp_ / "missing", true, clock_);
    EXPECT_FALSE(std::filesystem::exists(temp_ / "missing"));
}

TEST_F(OcrCacheTest, RemovesEveryEntryOfOnePicture) {
    const std::string abc_key = ocr_cache_key("abc");
    for (const std::string& name : {abc_key + ".json", abc_key + "-at-1.0-2.0.json", abc_key + "-at-50.0-50.0.json",
                                    abc_key + "5.json", ocr_cache_key("abd") + ".json", abc_key + ".json.tmp"})
        write_text(folder() / name, "{}");
    write_text(temp_ / "picture.webp", "abc");

    remove_cached_readings_of_file(folder(), temp_ / "picture.webp");
    std::vector<std::string> left = {abc_key + ".json.tmp", abc_key + "5.json", ocr_cache_key("abd") + ".json"};
    std::sort(left.begin(), left.end());
    EXPECT_EQ(names_in(folder()), left);
    remove_cached_readings_of_file(folder(), temp_ / "missing.webp");  // nothing to do
    EXPECT_EQ(names_in(folder()).size(), 3u);
}

TEST_F(OcrCacheTest, ManyPicturesAreForgottenInOneGoUpToTheLargestTheReaderTakes) {
    // With a limit of 3 bytes, "abcd" is too large to have been read for text.
    for (const std::string picture : {"abc", "abcd", "xyz"}) {
        write_text(temp_ / "media" / (picture + ".webp"), picture);
        write_text(folder() / (ocr_cache_key(picture) + ".json"), "{}");
        write_text(folder() / (ocr_cache_key(picture) + "-at-1.0-2.0.json"), "{}");
    }
    const std::vector<path> files = {temp_ / "media" / "abc.webp", temp_ / "media" / "abcd.webp",
                                     temp_ / "media" / "missing.webp", temp_ / "media" / "xyz.webp"};
    remove_cached_readings_of_files(folder(), files, library::default_file_system(), 3);
    EXPECT_EQ(names_in(folder()),
              (std::vector<std::string>{ocr_cache_key("abcd") + "-at-1.0-2.0.json", ocr_cache_key("abcd") + ".json"}));
}

TEST_F(OcrCacheTest, PicturesWhoseLengthNoEntryCarriesAreNotRead) {
    // The entries' names carry their pictures' lengths: only pictures of
    // those lengths are read and hashed, several together and side by side
    // when there are many.
    std::vector<SizedFile> files;
    for (int i = 0; i < 40; ++i) {
        const std::string picture = "picture " + std::string(i % 3, 'x') + std::to_string(100 + i);  // 11 to 13 bytes
        files.push_back({temp_ / "media" / (std::to_string(i) + ".webp"), picture.size()});
        write_text(files.back().file, picture);
        if (i % 4 == 0) write_text(folder() / (ocr_cache_key(picture) + ".json"), "{}");
    }
    const std::string other = "a thumbnail of another length";
    files.push_back({temp_ / "media" / "t.thumb.webp", other.size()});
    write_text(files.back().file, other);
    write_text(folder() / (ocr_cache_key("kept") + ".json"), "{}");

    library::FaultyFileSystem fs;
    remove_cached_readings_of_sized_files(folder(), files, fs);
    EXPECT_EQ(names_in(folder()), (std::vector<std::string>{ocr_cache_key("kept") + ".json"}));
    EXPECT_EQ(fs.calls(library::FsOp::read), 40);  // not the thumbnail

    write_text(folder() / (ocr_cache_key("kept") + "-at-1.0-2.0.json"), "{}");
    remove_cached_readings_of_sized_files(folder(), files, fs);  // no entry of these lengths
    EXPECT_EQ(fs.calls(library::FsOp::read), 40);
}

}  // namespace
}  // namespace pavix::app
