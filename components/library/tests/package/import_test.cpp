#include "pavix/library/package/import.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "package/zip_directory.h"
#include "package/zip_format.h"
#include "pavix/library/fs/faulty_file_system.h"
#include "pavix/library/media/picture.h"
#include "pavix/library/media/picture_import.h"
#include "pavix/library/media/webp.h"
#include "pavix/library/package/export.h"
#include "pavix/library/package/manifest.h"
#include "pavix/library/package/package_reader.h"
#include "support/directory_differential.h"
#include "support/every_call.h"
#include "support/library_files.h"
#include "support/package_fixtures.h"
#include "support/zip_builder.h"

namespace pavix::library {
namespace {

using testing::package_guide;
using testing::package_step;
using testing::parse;
using testing::pretty;
using testing::TempFolder;
using testing::ZipEntryDesc;
namespace stdfs = std::filesystem;

std::string manifest_text(std::string_view changes = "{}") {
    return pretty(testing::with_members(
        parse(
            R"({"formatVersion": 1, "kind": "guide", "exportedAt": "2024-03-02T10:30:00.000Z", "appVersion": "1.0.2"})"),
        changes));
}

// A valid package: a guide "g1" whose step "s1" shows picture "p1" (a PNG).
std::vector<ZipEntryDesc> base_package() {
    return {
        {.name = "zuvpavix.json", .data = manifest_text(), .deflate = true},
        {.name = "guide/guide.json", .data = pretty(package_guide("g1")), .deflate = true},
        {.name = "guide/steps/s1.json", .data = pretty(package_step("s1", "a0", "p1")), .deflate = true},
        {.name = "guide/media/p1.png", .data = testing::png_of(testing::pattern_picture(64, 48))},
    };
}

using Change = std::function<void(std::vector<ZipEntryDesc>&)>;

Change adding(ZipEntryDesc entry) {
    return [entry](std::vector<ZipEntryDesc>& entries) { entries.push_back(entry); };
}

Change replacing(std::string_view name, std::function<void(ZipEntryDesc&)> change) {
    return [name = std::string(name), change](std::vector<ZipEntryDesc>& entries) {
        for (auto& entry : entries) {
            if (entry.name == name) change(entry);
        }
    };
}

Change removing(std::string_view name) {
    return [name = std::string(name)](std::vector<ZipEntryDesc>& entries) {
        std::erase_if(entries, [&](const ZipEntryDesc& entry) { return entry.name == name; });
    };
}

// The walk over a package file's directory, as the import starts it.
package_detail::DirectoryWalk walk_of(const Path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    auto walk = package_detail::walk_central_directory(fd, stdfs::file_size(file));
    ::close(fd);
    return walk;
}

class ImportTest : public ::testing::Test {
protected:
    std::expected<GuideSummary, LibraryError> import(const std::vector<ZipEntryDesc>& entries,
                                                     FileSystem& fs = default_file_system()) {
        testing::write_zip(package_, entries);
        return import_guide_package(library_.path(), package_.string(), fs);
    }

    std::expected<GuideSummary, LibraryError> import_changed(const std::vector<Change>& changes) {
        auto entries = base_package();
        for (const auto& change : changes) change(entries);
        return import(entries);
    }

    // What is in the library's "guides" folder.
    std::vector<std::string> guides() const {
        return stdfs::exists(library_ / "guides") ? testing::names_in(library_ / "guides") : std::vector<std::string>{};
    }

    TempFolder library_;
    TempFolder files_;
    Path package_ = files_ / "guide.zuvpavix";
};

TEST_F(ImportTest, ExportThenImportGivesTheSameDocuments) {
    TempFolder source;
    const json::Value guide = package_guide("g1", R"({"recordingSessionId": "abc", "description": "About it",
        "translations": {"de": {"title": "Drucker"}}})");
    const std::vector<json::Value> steps = {
        package_step("s1", "a0", "p1", R"({"redactions": [{"x": 1, "y": 2, "w": 3, "h": 4, "source": "manual"}]})"),
        package_step("s2", "a1", "", R"({"kind": "block", "block": {"type": "tip", "heading": "Note", "body": null}})"),
    };
    const std::string picture = testing::webp_picture();
    testing::write_library_guide(source.path(), guide, steps, {{"p1", picture}});
    ASSERT_TRUE(export_guide_package(source.path(), "g1", files_ / "g.zuvpavix", true));

    const auto summary = import_guide_package(library_.path(), (files_ / "g.zuvpavix").string());
    ASSERT_TRUE(summary) << summary.error().message();
    EXPECT_EQ(summary->id, "g1");
    EXPECT_EQ(summary->title, "Install the printer");
    EXPECT_EQ(summary->step_count, 1u);
    const Path folder = library_ / "guides" / "g1";
    GuideV1 expected = parse_guide_document(guide).value();
    expected.recording_session_id.reset();
    EXPECT_EQ(parse_guide_document(testing::parse_file(folder / "guide.json")).value(), expected);
    for (const json::Value& step : steps) {
        const std::string id(step["id"].as_str().value());
        SCOPED_TRACE(id);
        EXPECT_EQ(parse_step_document(testing::parse_file(folder / "steps" / (id + ".json"))).value(),
                  parse_step_document(step).value());
    }
    EXPECT_EQ(testing::read_text(folder / "media" / "p1.webp"), picture);
    EXPECT_EQ(testing::names_in(folder), (std::vector<std::string>{"guide.json", "media", "steps"}));

    // The same package again: the id is taken, so the guide gets a fresh one.
    const auto again = import_guide_package(library_.path(), (files_ / "g.zuvpavix").string());
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_TRUE(testing::is_hex_id(again->id)) << again->id;
    EXPECT_EQ(testing::parse_file(library_ / "guides" / again->id / "guide.json")["id"].as_str(), again->id);
    EXPECT_EQ(guides().size(), 2u);
}

TEST_F(ImportTest, TheSourceMustBeAnAbsolutePath) {
    const auto relative = import_guide_package(library_.path(), "guide.zuvpavix");
    ASSERT_FALSE(relative);
    EXPECT_EQ(relative.error(), LibraryError::invalid(std::string(kChoosePackageSource)));
    testing::write_zip(files_ / "guide.zip", base_package());
    EXPECT_TRUE(import_guide_package(library_.path(), (files_ / "guide.zip").string()));
}

TEST_F(ImportTest, RefusesHostilePackagesWithoutWritingAnything) {
    std::vector<Change> five_thousand;
    for (int i = 0; i < 4996; ++i) five_thousand.push_back(adding({.name = "x/" + std::to_string(i)}));
    std::vector<Change> one_more = five_thousand;
    one_more.push_back(adding({.name = "x/last"}));
    const std::string step = pretty(package_step("s1", "a0", "p1"));
    const auto junk = [](std::size_t size) { return std::string(size, 'j'); };
    const auto link = [](std::uint8_t made_by) {
        return adding({.name = "guide/media/link.webp", .made_by = made_by, .external_attributes = 0xA1FFu << 16});
    };
    struct Case {
        std::string what;
        std::vector<Change> changes;
        std::optional<std::string> refusal;
    };
    const Case cases[] = {
        {"5000 entries", five_thousand, std::nullopt},
        {"5001 entries", one_more, "it has more than 5000 entries"},
        {"a declared 100 MiB",
         {adding({.name = "x.bin", .deflate = true, .raw = junk(1'048'576), .declared_size = 104'857'600})},
         std::nullopt},
        {"a declared 100 MiB and a byte",
         {adding({.name = "x.bin", .deflate = true, .raw = junk(1'048'576), .declared_size = 104'857'601})},
         "x.bin is larger than 100 MB"},
        {"a guide.json declaring 4 MiB and a byte",
         {replacing("guide/guide.json",
                    [&](ZipEntryDesc& e) {
                        e.raw = junk(50'000);
                        e.declared_size = 4'194'305;
                    })},
         "guide/guide.json is larger than 4 MB"},
        {"ratio 100:1",
         {adding({.name = "x.bin", .deflate = true, .raw = junk(1000), .declared_size = 100'000})},
         std::nullopt},
        {"ratio above 100:1",
         {adding({.name = "x.bin", .deflate = true, .raw = junk(1000), .declared_size = 100'001})},
         "x.bin is compressed more than 100:1, which is how zip bombs work"},
        {"a link from Unix", {link(3)}, "guide/media/link.webp is a symbolic link"},
        {"the same from MS-DOS", {link(0)}, std::nullopt},
        {"a device name",
         {adding({.name = "guide/media/con.png"})},
         "guide/media/con.png uses the Windows device name CON"},
        {"a climbing name", {adding({.name = "guide/../../x"})}, "guide/../../x climbs out of its folder (..)"},
        // The ZIP reader hands this name over with a blank for the NUL byte.
        {"a NUL byte in a name",
         {adding({.name = std::string("a\0b.txt", 7), .data = "x"})},
         "an entry has an empty or unprintable name"},
        {"a case duplicate",
         {adding({.name = "Guide/Guide.json", .data = "{}"})},
         "two entries are named Guide/Guide.json (names may differ only by case)"},
        {"an exact duplicate",
         {adding({.name = "guide/guide.json", .data = "{}"})},
         "two entries are named guide/guide.json (names may differ only by case)"},
        {"a damaged local header",
         {adding({.name = "notes.txt", .data = "x", .damaged_local_signature = true})},
         "an entry is damaged (Not a zip archive)"},
        // Entries are checked one at a time: the first fault in the archive's order is the one named.
        {"a device name before a damaged local header",
         {adding({.name = "con.png"}), adding({.name = "notes.txt", .data = "x", .damaged_local_signature = true})},
         "con.png uses the Windows device name CON"},
        {"local headers dated otherwise than the directory",
         {replacing("guide/guide.json", [](ZipEntryDesc& e) { e.local_time = 0x6000; }),
          replacing("guide/steps/s1.json", [](ZipEntryDesc& e) { e.local_time = 0x6000; })},
         std::nullopt},
        {"an encrypted step",
         {replacing("guide/steps/s1.json", [](ZipEntryDesc& e) { e.flags = 1; })},
         "an entry can't be read (No password provided)"},
        {"an encrypted entry never read", {adding({.name = "notes.txt", .data = "x", .flags = 1})}, std::nullopt},
        {"a step that inflates past its size",
         {replacing("guide/steps/s1.json", [&](ZipEntryDesc& e) { e.declared_size = step.size() / 2; })},
         "guide/steps/s1.json is larger than its header says"},
        {"a damaged step",
         {replacing("guide/steps/s1.json", [](ZipEntryDesc& e) { e.crc = 7; })},
         "guide/steps/s1.json is damaged (CRC error)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = import_changed(c.changes);
        if (c.refusal) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), LibraryError::import_rejected(*c.refusal));
            EXPECT_TRUE(guides().empty());
        } else {
            ASSERT_TRUE(result) << result.error().message();
            stdfs::remove_all(library_ / "guides");
        }
    }
}

// Packages of 5,000 entries whose comment is packed with thousands of end
// records, each leading into the directory. End records libzip refuses
// (disk numbers other than 0) are not followed, and the package is judged
// by the 5,000 entries libzip reads. End records libzip takes, each naming
// the directory with one entry too many (plain, or through zip64 locators),
// would each have a reader go over the whole directory, and end records
// naming the directory's tails over most of it: the package is refused as
// damaged, libzip never opening it. Either way the walk reads the file a
// few times at most, not once per end record.
TEST_F(ImportTest, EndRecordsPackedIntoTheCommentAreNotFollowed) {
    using testing::CraftedEnds;
    struct Case {
        std::string what;
        std::string bytes;
        std::string refusal;
    };
    const std::string damaged = "an entry is damaged (Zip archive inconsistent)";
    const Case cases[] = {
        {"end records libzip refuses", testing::zip_with_end_records_in_comment(5000, "x"),
         "two entries are named x (names may differ only by case)"},
        {"miscounted end records", testing::zip_with_crafted_end_records(5000, 8, CraftedEnds::miscounted), damaged},
        {"zip64 locators", testing::zip_with_crafted_end_records(5000, 8, CraftedEnds::zip64_chain), damaged},
        {"overlapping directories", testing::zip_with_crafted_end_records(5000, 8, CraftedEnds::overlapping), damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::write_text(package_, c.bytes);
        EXPECT_LE(walk_of(package_).bytes_read, 2 * c.bytes.size() + 4 * 1'048'576) << "of " << c.bytes.size();
        const auto result = import_guide_package(library_.path(), package_.string());
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), LibraryError::import_rejected(c.refusal));
        EXPECT_TRUE(guides().empty());
    }
    testing::write_text(package_, cases[0].bytes);
    auto reader = PackageReader::open(package_);
    ASSERT_TRUE(reader) << reader.error().message();
    ASSERT_EQ(reader->entry_count(), 5000u);
    for (const std::uint64_t index : {0u, 4999u}) EXPECT_EQ(reader->entry(index).value().raw_name, "x");
}

std::string package_bytes(const std::vector<Change>& changes, testing::ZipLayout layout = testing::ZipLayout::plain) {
    auto entries = base_package();
    for (const auto& change : changes) change(entries);
    return testing::build_zip(entries, layout);
}

std::vector<Change> adding_named(const std::vector<std::string>& names) {
    std::vector<Change> changes;
    for (const std::string& name : names) changes.push_back(adding({.name = name, .data = "x"}));
    return changes;
}

// Extra fields as writers add them: Info-ZIP's modification time and Unix
// owner, 7-Zip's NTFS times.
const std::string kUsualExtraFields = testing::extra_field(0x5455, std::string("\1\0\0\0\0", 5)) +
                                      testing::extra_field(0x7875, std::string("\1\4\xe8\3\0\0\4\xe8\3\0\0", 11)) +
                                      testing::extra_field(0x000a, std::string(32, '\0'));

std::string empty_extra_fields(std::size_t count) { return std::string(4 * count, '\0'); }

// Packages crafted against libzip's open, each refused as damaged before
// libzip opens it, the walk reading the file once: names that share one
// value of libzip's name hash (as libzip reads them: names in code page 437
// are turned into UTF-8 first), and records packed with empty extra fields,
// in the directory libzip reads or in one it tries on its way (a copy in the
// comment behind an end record counting one record too many).
TEST_F(ImportTest, DirectoriesThatWouldCostLibzipFarMoreThanTheirSizeAreRefused) {
    std::vector<Change> code_page;  // "Ç" as code page 437 or as UTF-8: alike as libzip reads them, not as stored
    for (const std::string& name : testing::names_of_one_hash("guide/notes/", 9)) {
        code_page.push_back(code_page.size() % 2 == 0
                                ? adding({.name = name + "\x80", .data = "x"})
                                : adding({.name = name + "\xc3\x87", .data = "x", .flags = 0x0800}));
    }
    std::vector<Change> packed_records;
    for (int i = 0; i < 100; ++i) {
        packed_records.push_back(adding({.name = fmt::format("x/{}", i), .central_extra = empty_extra_fields(1000)}));
    }
    const std::string tried_on_the_way = [] {
        auto entries = base_package();
        const testing::ZipSections real = testing::zip_sections(entries);
        entries[1].central_extra = empty_extra_fields(package_detail::kMaxExtraFields + 1);
        const std::string copy = testing::zip_sections(entries).central;
        const std::size_t copy_at = real.locals.size() + real.central.size() + 22;
        const std::string comment = copy + testing::zip_end_record(entries.size() + 1, copy.size(), copy_at);
        return real.locals + real.central +
               testing::zip_end_record(entries.size(), real.central.size(), real.locals.size(), comment.size()) +
               comment;
    }();
    struct Case {
        std::string what;
        std::string bytes;
    };
    const Case cases[] = {
        {"9 names of one hash value", package_bytes(adding_named(testing::names_of_one_hash("guide/notes/", 9)))},
        {"1000 names of one hash value behind a long prefix",
         package_bytes(adding_named(testing::names_of_one_hash("guide/notes/" + std::string(100, 'n'), 1000)))},
        {"9 names of one hash value in code page 437 and UTF-8", package_bytes(code_page)},
        {"a record of 17 empty extra fields",
         package_bytes({adding({.name = "notes.txt", .central_extra = empty_extra_fields(17)})})},
        {"100 records of 1000 empty extra fields", package_bytes(packed_records)},
        {"17 extra fields in a directory tried on the way", tried_on_the_way},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto comparison = testing::compare_directory_with_libzip(c.bytes);
        EXPECT_EQ(comparison.verdict, package_detail::DirectoryVerdict::crowded);
        EXPECT_EQ(comparison.difference, "");  // libzip reads the same directory
        testing::write_text(package_, c.bytes);
        EXPECT_LE(walk_of(package_).bytes_read, c.bytes.size() + package_detail::kTailBytes);
        const auto result = import_guide_package(library_.path(), package_.string());
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), LibraryError::import_rejected("an entry is damaged (Zip archive inconsistent)"));
        EXPECT_TRUE(guides().empty());
    }
}

// Packages as writers make them: a thousand names alike in a long prefix;
// names in UTF-8 (marked or not), in code page 437 and from a Unicode path
// field; the extra fields writers add, in plain and zip64 directories; and
// as many names of one hash value and extra fields as the walk allows.
TEST_F(ImportTest, PackagesOfRealWritersStillImport) {
    std::vector<Change> long_prefixes;
    for (int i = 0; i < 1000; ++i) {
        long_prefixes.push_back(adding({.name = fmt::format("guide/notes/{}{:04}.txt", std::string(100, 'n'), i)}));
    }
    const std::string path_name = "guide/notes/\u00fcber-path.txt";
    std::string unicode_path = "\1";
    testing::detail::put32(unicode_path, testing::crc32_of("guide/notes/uber-path.txt"));
    const std::vector<Change> non_ascii = {
        adding({.name = "guide/notes/Gr\u00fc\u00dfe.txt", .data = "x", .flags = 0x0800}),
        adding({.name = "guide/notes/\u65e5\u672c\u8a9e.txt", .data = "x"}),
        adding({.name = "guide/notes/gr\x81n.txt", .data = "x"}),
        adding({.name = "guide/notes/uber-path.txt",
                .data = "x",
                .central_extra = testing::extra_field(0x7075, unicode_path + path_name)}),
    };
    std::vector<Change> usual_fields = {
        replacing("guide/guide.json", [](ZipEntryDesc& e) { e.central_extra = kUsualExtraFields; }),
        replacing("guide/steps/s1.json", [](ZipEntryDesc& e) { e.central_extra = kUsualExtraFields; }),
        replacing("guide/media/p1.png", [](ZipEntryDesc& e) { e.central_extra = kUsualExtraFields; })};
    struct Case {
        std::string what;
        std::string bytes;
    };
    const Case cases[] = {
        {"1000 names alike in a long prefix", package_bytes(long_prefixes)},
        {"names in UTF-8, code page 437 and a Unicode path field", package_bytes(non_ascii)},
        {"the usual extra fields", package_bytes(usual_fields)},
        {"the usual extra fields in zip64", package_bytes(usual_fields, testing::ZipLayout::zip64)},
        {"8 names of one hash value", package_bytes(adding_named(testing::names_of_one_hash("guide/notes/", 8)))},
        {"a record of 16 extra fields",
         package_bytes({adding({.name = "notes.txt", .central_extra = kUsualExtraFields + empty_extra_fields(13)})})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::write_text(package_, c.bytes);
        const auto result = import_guide_package(library_.path(), package_.string());
        ASSERT_TRUE(result) << result.error().message();
        EXPECT_EQ(testing::names_in(library_ / "guides" / "g1" / "steps"), std::vector<std::string>{"s1.json"});
        stdfs::remove_all(library_ / "guides");
    }
}

// A package past the 65,578 bytes libzip reads of a file's end, whose zip64
// end record and locator stand in the comment of its directory's last
// record (notes.txt, holding a step document and blanks), so that they lie
// inside the directory they name. libzip's bound on a zip64 directory adds
// the start of that buffer to the zip64 record's place: it reads this
// directory, and so does the import. With a decoy behind the end record, a
// second directory libzip can read, whose last record names notes.txt's
// data guide/steps/s2.json (its Unicode path field says notes.txt), the
// package could be read either way and is refused as damaged.
std::string zip64_records_in_a_comment(bool decoy) {
    using testing::detail::put16;
    using testing::detail::put32;
    auto entries = base_package();
    entries.push_back({.name = "notes.txt", .data = pretty(package_step("s2", "a1", "p1")) + std::string(66'000, ' ')});
    const testing::ZipSections sections = testing::zip_sections(entries);
    const std::size_t last = sections.central.size() - (46 + entries.back().name.size());
    constexpr std::size_t kZip64Records = 76;  // the zip64 end record and its locator
    std::string central = sections.central;
    central[last + 32] = static_cast<char>(kZip64Records);
    const std::size_t zip64_at = sections.locals.size() + central.size();
    std::string out = sections.locals + central +
                      testing::zip64_end_and_locator(entries.size(), central.size() + kZip64Records,
                                                     sections.locals.size(), zip64_at);
    std::string comment;
    if (decoy) {
        const std::string name = "guide/steps/s2.json";
        const std::string said = "notes.txt";
        std::string record = sections.central.substr(last, 28);
        put16(record, name.size());
        put16(record, 4 + 5 + said.size());
        record += sections.central.substr(last + 32, 14) + name;
        put16(record, 0x7075);
        put16(record, 5 + said.size());
        record += '\1';
        put32(record, testing::crc32_of(name));
        record += said;
        const std::string copy = sections.central.substr(0, last) + record;
        comment = copy + testing::zip_end_record(entries.size(), copy.size(), out.size() + 22);
    }
    return out + testing::zip_end_record(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, comment.size()) + comment;
}

TEST_F(ImportTest, APackagePastLibzipsTailIsReadAsLibzipReadsIt) {
    const std::string read = zip64_records_in_a_comment(false);
    ASSERT_GT(read.size(), 65'578u + 76);
    const auto comparison = testing::compare_directory_with_libzip(read);
    EXPECT_EQ(comparison.verdict, package_detail::DirectoryVerdict::read);
    EXPECT_EQ(comparison.difference, "");
    testing::write_text(package_, read);
    const auto imported = import_guide_package(library_.path(), package_.string());
    ASSERT_TRUE(imported) << imported.error().message();
    EXPECT_EQ(testing::names_in(library_ / "guides" / "g1" / "steps"), std::vector<std::string>{"s1.json"});
    stdfs::remove_all(library_ / "guides");

    testing::write_text(package_, zip64_records_in_a_comment(true));
    const auto refused = import_guide_package(library_.path(), package_.string());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), LibraryError::import_rejected("an entry is damaged (Zip archive inconsistent)"));
    EXPECT_TRUE(guides().empty());
}

TEST_F(ImportTest, ReadsOnlyTheLayoutItKnows) {
    struct Case {
        std::string what;
        std::vector<Change> changes;
        std::optional<LibraryError> error;
    };
    const Case cases[] = {
        {"no manifest and no guide",
         {removing("zuvpavix.json"), removing("guide/guide.json")},
         LibraryError::import_rejected("it has no zuvpavix.json manifest")},
        {"the guide under another case",
         {removing("guide/guide.json"), adding({.name = "Guide/Guide.json", .data = pretty(package_guide("g1"))})},
         LibraryError::import_rejected("it has no guide/guide.json")},
        {"the guide behind a backslash",
         {removing("guide/guide.json"), adding({.name = "guide\\guide.json", .data = pretty(package_guide("g1"))})},
         LibraryError::import_rejected("it has no guide/guide.json")},
        {"a manifest of a newer format",
         {replacing("zuvpavix.json",
                    [](ZipEntryDesc& e) { e.data = manifest_text(R"({"formatVersion": 2, "kind": "x"})"); })},
         LibraryError::newer_format()},
        {"a manifest of another kind",
         {replacing("zuvpavix.json", [](ZipEntryDesc& e) { e.data = manifest_text(R"({"kind": "brand"})"); })},
         LibraryError::import_rejected("it holds something other than a guide")},
        {"a manifest without a version",
         {replacing("zuvpavix.json", [](ZipEntryDesc& e) { e.data = manifest_text(R"({"formatVersion": null})"); })},
         LibraryError::import_rejected("zuvpavix.json: it has no valid formatVersion")},
        {"a manifest without its time",
         {replacing("zuvpavix.json", [](ZipEntryDesc& e) { e.data = manifest_text(R"({"exportedAt": null})"); })},
         LibraryError::import_rejected("zuvpavix.json: missing field `exportedAt`")},
        {"damaged JSON",
         {replacing("zuvpavix.json", [](ZipEntryDesc& e) { e.data = "{\"kind\""; })},
         LibraryError::import_rejected("a JSON file is damaged (EOF while parsing an object at line 1 column 7)")},
        {"a guide without a version",
         {replacing("guide/guide.json",
                    [](ZipEntryDesc& e) { e.data = pretty(package_guide("g1", R"({"formatVersion": 0})")); })},
         LibraryError::import_rejected("guide.json: it has no valid formatVersion")},
        {"a step of a newer format",
         {replacing(
             "guide/steps/s1.json",
             [](ZipEntryDesc& e) { e.data = pretty(package_step("s1", "a0", "p1", R"({"formatVersion": 3})")); })},
         LibraryError::newer_format()},
        {"a step that fails its checks",
         {replacing("guide/steps/s1.json", [](ZipEntryDesc& e) { e.data = pretty(package_step("s1", "A0", "p1")); })},
         LibraryError::import_rejected("step s1 has an invalid sort key")},
        {"a step under another id",
         {replacing("guide/steps/s1.json", [](ZipEntryDesc& e) { e.data = pretty(package_step("S1", "a0", "p1")); })},
         LibraryError::import_rejected("the step file s1.json holds a step with another id")},
        {"a missing picture",
         {removing("guide/media/p1.png")},
         LibraryError::import_rejected("a step uses the image p1, which isn't in the file")},
        {"two pictures of one id",
         {adding({.name = "guide/media/p1.webp", .data = "x"})},
         LibraryError::import_rejected("two images share the id p1")},
        {"a picture of no known kind",
         {replacing("guide/media/p1.png", [](ZipEntryDesc& e) { e.data = "GIF89a....."; })},
         LibraryError::import_rejected("an image isn't WebP, PNG or JPEG")},
        {"a picture too large",
         {replacing("guide/media/p1.png", [](ZipEntryDesc& e) { e.data = testing::png_header_only(20'000, 5'001); })},
         LibraryError::import_rejected("an image can't be used: it is larger than 100 megapixels")},
        {"ignored names",
         {adding({.name = "guide/steps/abc.JSON", .data = "not even JSON"}),
          adding({.name = "guide/media/p1.thumb.webp", .data = "x"}),
          adding({.name = "guide/media/p2.gif", .data = "x"}),
          adding({.name = "guide/media/unused.png", .data = "not a picture"}), adding({.name = "guide/steps/"}),
          adding({.name = "guide/media/deeper/p3.png", .data = "x"}), adding({.name = "readme.txt", .data = "x"})},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = import_changed(c.changes);
        if (c.error) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), *c.error);
            EXPECT_TRUE(guides().empty());
        } else {
            ASSERT_TRUE(result) << result.error().message();
            EXPECT_EQ(testing::names_in(library_ / "guides" / "g1" / "media"), std::vector<std::string>{"p1.webp"});
            EXPECT_EQ(testing::names_in(library_ / "guides" / "g1" / "steps"), std::vector<std::string>{"s1.json"});
            stdfs::remove_all(library_ / "guides");
        }
    }
}

TEST_F(ImportTest, PicturesBecomeWebPUnderTheirIds) {
    auto entries = base_package();
    entries[1].data = pretty(package_guide("g1", R"({"recordingSessionId": "0123456789abcdef0123456789abcdef"})"));
    entries[3].name = "guide/media/p1.PNG";
    entries.push_back({.name = "guide/steps/s2.json", .data = pretty(package_step("s2", "a1", "P1"))});
    entries.push_back({.name = "guide/media/P1.jpg", .data = testing::jpeg_of(testing::pattern_picture(40, 30))});
    entries.push_back({.name = "guide/steps/abc.JSON", .data = pretty(package_step("abc", "a2", "p9"))});
    const auto result = import(entries);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(testing::parse_file(library_ / "guides" / "g1" / "guide.json").find("recordingSessionId"), nullptr);
    const Path media = library_ / "guides" / "g1" / "media";
    EXPECT_EQ(testing::names_in(media), (std::vector<std::string>{"P1.webp", "p1.webp"}));
    for (const auto& [name, width] : {std::pair{"p1.webp", 64u}, {"P1.webp", 40u}}) {
        SCOPED_TRACE(name);
        const auto decoded =
            decode_image_limited(bytes_of(testing::read_text(media / name)), PictureFormat::WebP, kMaxPicturePixels);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, width);
    }
}

TEST_F(ImportTest, ALargeLosslessWebPIsKeptAndALossyOneFitted) {
    // Wider than 2560: a thin strip shows the fitting as well as a screen would.
    const RgbaPicture picture = testing::gradient_picture(3840, 24);
    const std::string lossless = encode_frame_webp(picture, FrameEncoding::Lossless).value().bytes;
    const std::string lossy = webp_encode(picture, 90).value();
    auto entries = base_package();
    entries[3] = {.name = "guide/media/p1.webp", .data = lossless};
    entries.push_back({.name = "guide/steps/s2.json", .data = pretty(package_step("s2", "a1", "p2"))});
    entries.push_back({.name = "guide/media/p2.webp", .data = lossy});
    ASSERT_TRUE(import(entries));
    const Path media = library_ / "guides" / "g1" / "media";
    EXPECT_EQ(testing::read_text(media / "p1.webp"), lossless);
    const auto fitted =
        decode_image_limited(bytes_of(testing::read_text(media / "p2.webp")), PictureFormat::WebP, kMaxPicturePixels);
    ASSERT_TRUE(fitted);
    EXPECT_EQ(fitted->width, 2560u);
    EXPECT_EQ(fitted->height, 16u);
    // Decoded once, fitted and encoded as any conversion does.
    EXPECT_EQ(testing::read_text(media / "p2.webp"), convert_image_to_webp(bytes_of(lossy), kMaxPicturePixels)->bytes);
}

TEST_F(ImportTest, ConvertingSideBySideWritesWhatOneAfterAnotherDoes) {
    // Seven pictures (a batch boundary falls among them with three workers);
    // p4 cannot be decoded, and p6 is missing from the file.
    auto entries = base_package();
    for (int i = 2; i <= 7; ++i) {
        entries.push_back(
            {.name = fmt::format("guide/steps/s{}.json", i),
             .data = pretty(package_step(fmt::format("s{}", i), fmt::format("a{}", i), fmt::format("p{}", i)))});
        if (i != 6)
            entries.push_back({.name = fmt::format("guide/media/p{}.png", i),
                               .data = testing::png_of(testing::pattern_picture(40 + i, 30))});
    }
    const auto import_with = [&](std::size_t workers) {
        testing::write_zip(package_, entries);
        return import_guide_package(library_.path(), package_.string(), default_file_system(),
                                    ImportOptions{.conversion_workers = workers});
    };
    const auto refusal_with = [&](std::size_t workers) {
        auto refused = import_with(workers);
        EXPECT_FALSE(refused);
        EXPECT_TRUE(guides().empty());
        return refused ? std::string() : refused.error().message();
    };

    entries[9].data = "\x89PNG\r\n\x1a\n damaged";  // p4
    ASSERT_EQ(entries[9].name, "guide/media/p4.png");
    const std::string first_failure = refusal_with(1);
    EXPECT_TRUE(first_failure.find("image can't be used") != std::string::npos) << first_failure;
    EXPECT_EQ(refusal_with(3), first_failure);
    entries[9].data = testing::png_of(testing::pattern_picture(44, 30));
    EXPECT_EQ(refusal_with(3), refusal_with(1));  // p6 is missing

    entries.push_back({.name = "guide/media/p6.png", .data = testing::png_of(testing::pattern_picture(46, 30))});
    ASSERT_TRUE(import_with(1));
    const Path media = library_ / "guides" / "g1" / "media";
    std::vector<std::string> serial;
    for (const std::string& name : testing::names_in(media)) serial.push_back(testing::read_text(media / name));
    ASSERT_EQ(serial.size(), 7u);
    for (std::size_t workers : {2u, 3u, 8u}) {
        SCOPED_TRACE(workers);
        stdfs::remove_all(library_ / "guides");
        ASSERT_TRUE(import_with(workers));
        std::vector<std::string> side_by_side;
        for (const std::string& name : testing::names_in(media))
            side_by_side.push_back(testing::read_text(media / name));
        EXPECT_EQ(side_by_side, serial);
    }
}

TEST_F(ImportTest, PicturesSideBySideStayWithinTheMemoryBudget) {
    // Sixteen pictures of 2048 x 2048, 16 MiB of pixels each when decoded,
    // kept as they are.
    constexpr std::uint64_t kMiB = 1024 * 1024;
    const std::string picture = webp_encode(testing::gradient_picture(2048, 2048), 90).value();
    std::vector<ZipEntryDesc> entries = {base_package()[0], base_package()[1]};
    for (int i = 1; i <= 16; ++i) {
        entries.push_back(
            {.name = fmt::format("guide/steps/s{}.json", i),
             .data = pretty(package_step(fmt::format("s{}", i), fmt::format("a{:02}", i), fmt::format("p{}", i)))});
        entries.push_back({.name = fmt::format("guide/media/p{}.webp", i), .data = picture});
    }
    testing::write_zip(package_, entries);
    const auto import_with = [&](std::size_t workers, ImportMemoryBudget* budget) {
        stdfs::remove_all(library_ / "guides");
        EXPECT_TRUE(import_guide_package(library_.path(), package_.string(), default_file_system(),
                                         ImportOptions{.conversion_workers = workers, .memory_budget = budget}));
        std::vector<std::string> stored;
        const Path media = library_ / "guides" / "g1" / "media";
        for (const std::string& name : testing::names_in(media)) stored.push_back(testing::read_text(media / name));
        return stored;
    };
    const std::vector<std::string> serial = import_with(1, nullptr);
    ASSERT_EQ(serial.size(), 16u);

    ImportMemoryBudget budget(64 * kMiB);
    EXPECT_EQ(import_with(8, &budget), serial);
    EXPECT_LE(budget.high_water(), budget.limit());
    EXPECT_GE(budget.most_pictures_at_once(), 2u);

    // Each picture larger than the whole budget runs alone.
    ImportMemoryBudget small(8 * kMiB);
    EXPECT_EQ(import_with(4, &small), serial);
    EXPECT_EQ(small.most_pictures_at_once(), 1u);
    EXPECT_GT(small.high_water(), small.limit());
}

TEST(IsLosslessWebp, LooksAtTheFirstImageChunk) {
    const auto chunk = [](std::string_view code, std::uint32_t size) {
        std::string out(code);
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((size >> (8 * i)) & 0xFF));
        return out + std::string(size + (size & 1), '\0');
    };
    const std::string head = "RIFF\0\0\0\0WEBP";
    const std::string riff(head.data(), 12);
    EXPECT_TRUE(is_lossless_webp(riff + chunk("VP8X", 10) + chunk("ICCP", 3) + chunk("VP8L", 4)));
    EXPECT_FALSE(is_lossless_webp(riff + chunk("VP8X", 10) + chunk("VP8 ", 4)));
    EXPECT_FALSE(is_lossless_webp(riff + chunk("VP8X", 10) + chunk("ANIM", 6) + chunk("ANMF", 4)));
    std::string many = riff;
    for (int i = 0; i < 8; ++i) many += chunk("XMP ", 1);
    EXPECT_FALSE(is_lossless_webp(many + chunk("VP8L", 4)));  // the ninth chunk is never looked at
    EXPECT_FALSE(is_lossless_webp(riff + chunk("VP8X", 10) + "VP8"));
    EXPECT_FALSE(is_lossless_webp(riff + "VP8X" + std::string("\xff\xff\xff\xff", 4)));
}

TEST_F(ImportTest, AFailedWriteLeavesNoStagingFolder) {
    FaultyFileSystem fs;
    testing::write_zip(package_, base_package());
    testing::fail_every_call_in_turn(
        fs, [&] { stdfs::remove_all(library_ / "guides"); },
        [&] { return import_guide_package(library_.path(), package_.string(), fs); },
        [&](const auto& result) {
            for (const std::string& name : guides()) EXPECT_FALSE(name.starts_with(".finalizing-")) << name;
            if (!result && !guides().empty()) {
                // Only a failure after the rename (reading the summary back) leaves the guide, complete.
                EXPECT_TRUE(stdfs::exists(library_ / "guides" / "g1" / "media" / "p1.webp"));
            }
        });
}

}  // namespace
}  // namespace pavix::library
