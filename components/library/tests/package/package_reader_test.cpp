#include "pavix/library/package/package_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/temp_folder.h"
#include "support/zip_builder.h"

namespace pavix::library {
namespace {

using testing::TempFolder;
using testing::ZipEntryDesc;

std::string refusal_of(const LibraryError& error) {
    EXPECT_EQ(error.kind(), LibraryError::Kind::ImportRejected) << error.message();
    return std::string(error.text());
}

template <class T>
std::string refusal_of(const std::expected<T, LibraryError>& result) {
    if (result) return "(accepted)";
    return refusal_of(result.error());
}

TEST(FormatByteSize, RoundsDownToWholeUnits) {
    EXPECT_EQ(format_byte_size(2'147'483'648), "2 GB");
    EXPECT_EQ(format_byte_size(1'610'612'736), "1 GB");
    EXPECT_EQ(format_byte_size(104'857'600), "100 MB");
    EXPECT_EQ(format_byte_size(4'194'304), "4 MB");
    EXPECT_EQ(format_byte_size(1'048'575), "1048575 bytes");
    EXPECT_EQ(format_byte_size(0), "0 bytes");
}

TEST(CheckEntryName, RefusesNamesThatCouldLeaveTheFolderOrNameADevice) {
    struct Case {
        std::string name;
        std::optional<std::string> refusal;
    };
    const Case cases[] = {
        {"guide/guide.json", std::nullopt},
        {"guide/", std::nullopt},
        {"guide/media/a\u00a0b.png", std::nullopt},
        {"COM0.txt", std::nullopt},
        {"console.txt", std::nullopt},
        {"xcon", std::nullopt},
        {"", "an entry has an empty or unprintable name"},
        {"a\tb", "an entry has an empty or unprintable name"},
        {"a\u0085b", "an entry has an empty or unprintable name"},
        {"a\u009f", "an entry has an empty or unprintable name"},
        {"a\x7f", "an entry has an empty or unprintable name"},
        {"/a", "/a is an absolute or network (UNC) path"},
        {"\\\\server\\share", "\\\\server\\share is an absolute or network (UNC) path"},
        {"C:x", "C:x names a drive letter or a stream"},
        {"a:b", "a:b names a drive letter or a stream"},
        {"guide//", "guide// has an empty path segment"},
        {"guide\\", "guide\\ has an empty path segment"},
        {"./a", "./a has an empty path segment"},
        {"a/./b", "a/./b has an empty path segment"},
        {"a//b", "a//b has an empty path segment"},
        {"a/../b", "a/../b climbs out of its folder (..)"},
        {"a\\..\\b", "a\\..\\b climbs out of its folder (..)"},
        {".../x", ".../x ends a segment with a dot or space"},
        {"guide /x", "guide /x ends a segment with a dot or space"},
        {"con.png", "con.png uses the Windows device name CON"},
        {"Con.txt", "Con.txt uses the Windows device name CON"},
        {"guide/lpt9/x", "guide/lpt9/x uses the Windows device name LPT9"},
        {"aux", "aux uses the Windows device name AUX"},
        {"CON .txt", "CON .txt uses the Windows device name CON"},
        {"guide/media/con.png", "guide/media/con.png uses the Windows device name CON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check_entry_name(c.name), c.refusal);
    }
}

TEST(CheckEntryName, ReadsNamesThatAreNotUtf8AsCodePage437) {
    EXPECT_EQ(entry_name_text("guide/\x82t\x82.png"), "guide/\u00e9t\u00e9.png");
    EXPECT_EQ(entry_name_text("guide/\u00e9t\u00e9.png"), "guide/\u00e9t\u00e9.png");
    EXPECT_EQ(check_entry_name("\xff"), std::nullopt);  // U+00A0 in code page 437
}

PackageEntry entry(std::string name, std::uint64_t compressed, std::uint64_t size) {
    return {.raw_name = name, .name = entry_name_text(name), .compressed_size = compressed, .size = size};
}

TEST(CheckPackageEntry, DeclaredSizesStayWithinTheLimits) {
    const ImportLimits limits;
    struct Case {
        PackageEntry entry;
        std::optional<std::string> refusal;
    };
    const Case cases[] = {
        {entry("x", 1'048'576, 104'857'600), std::nullopt},
        {entry("x", 2'000'000, 104'857'601), "x is larger than 100 MB"},
        {entry("x", 1'000, 100'000), std::nullopt},
        {entry("x", 1'000, 100'001), "x is compressed more than 100:1, which is how zip bombs work"},
        {entry("x", 0, 1), "x is compressed more than 100:1, which is how zip bombs work"},
        {entry("x", 0, 0), std::nullopt},
        {entry("x", 0xFFFF'FFFF'FFFF'FFFF, 1), std::nullopt},  // 100 times overflows: passes
        {entry("guide/guide.json", 50'000, 4'194'305), "guide/guide.json is larger than 4 MB"},
        {entry("notes.JSON", 50'000, 4'194'305), "notes.JSON is larger than 4 MB"},
        {entry("notes.txt", 50'000, 4'194'305), std::nullopt},
        {entry("guide/guide.json", 50'000, 4'194'304), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.raw_name + " " + std::to_string(c.entry.size));
        PackageScan scan;
        EXPECT_EQ(check_package_entry(c.entry, limits, scan), c.refusal);
    }
}

TEST(CheckPackageEntry, TheDeclaredTotalIsKeptAcrossEntries) {
    const ImportLimits limits;
    PackageScan scan;
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(check_package_entry(entry(std::to_string(i), 1'048'576, 104'857'600), limits, scan), std::nullopt);
    }
    EXPECT_EQ(check_package_entry(entry("last", 1'000'000, 50'331'648), limits, scan), std::nullopt);
    EXPECT_EQ(scan.declared_total, 2'147'483'648u);
    EXPECT_EQ(check_package_entry(entry("one more", 1, 1), limits, scan), "it expands to more than 2 GB");
}

TEST(CheckPackageEntry, RefusesLinksMadeOnUnixAndCaseDuplicates) {
    const ImportLimits limits;
    struct Case {
        std::uint8_t made_by;
        std::uint32_t attributes;
        bool refused;
    };
    const Case cases[] = {
        {3, 0xA1FFu << 16, true},            // lrwxrwxrwx from Unix
        {0, 0xA1FFu << 16, false},           // the same from MS-DOS
        {11, 0xA1FFu << 16, true},           // another system with a Unix mode
        {3, (0x81A4u << 16) | 0x20, false},  // a plain file
        {3, 0, false},
        {11, 0x20, false},  // attributes without a mode
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        PackageScan scan;
        PackageEntry link = entry("guide/media/a.webp", 1, 1);
        link.made_by = c.made_by;
        link.external_attributes = c.attributes;
        const auto refusal = check_package_entry(link, limits, scan);
        EXPECT_EQ(refusal.has_value(), c.refused);
        if (c.refused) {
            EXPECT_EQ(*refusal, "guide/media/a.webp is a symbolic link");
        }
    }

    PackageScan scan;
    EXPECT_EQ(check_package_entry(entry("guide/guide.json", 1, 1), limits, scan), std::nullopt);
    EXPECT_EQ(check_package_entry(entry("guide/", 0, 0), limits, scan), std::nullopt);
    EXPECT_EQ(check_package_entry(entry("guide", 0, 0), limits, scan), std::nullopt);
    EXPECT_EQ(check_package_entry(entry("Guide/Guide.json", 1, 1), limits, scan),
              "two entries are named Guide/Guide.json (names may differ only by case)");
    EXPECT_EQ(check_package_entry(entry("GUIDE/\u00c9.json", 1, 1), limits, scan), std::nullopt);
    EXPECT_EQ(check_package_entry(entry("guide/\u00e9.json", 1, 1), limits, scan),
              "two entries are named guide/\u00e9.json (names may differ only by case)");
    // A name in code page 437 folds as its text does.
    PackageScan code_page;
    EXPECT_EQ(check_package_entry(entry("GUIDE/\x90T\x90.json", 1, 1), limits, code_page), std::nullopt);
    EXPECT_EQ(check_package_entry(entry("guide/\u00e9t\u00e9.json", 1, 1), limits, code_page),
              "two entries are named guide/\u00e9t\u00e9.json (names may differ only by case)");
}

class PackageReaderTest : public ::testing::Test {
protected:
    std::expected<PackageReader, LibraryError> open(const std::vector<ZipEntryDesc>& entries,
                                                    ImportLimits limits = {}) {
        testing::write_zip(file_, entries);
        return PackageReader::open(file_, limits);
    }

    TempFolder folder_;
    Path file_ = folder_ / "guide.zuvpavix";
};

TEST_F(PackageReaderTest, ListsTheEntriesWithTheirFacts) {
    auto reader = open({{.name = "a.txt", .data = "hello"},
                        {.name = "b/", .made_by = 0, .external_attributes = 0x10},
                        {.name = "c.json", .data = std::string(1000, 'x'), .deflate = true}});
    ASSERT_TRUE(reader) << reader.error().message();
    ASSERT_EQ(reader->entry_count(), 3u);
    const auto c = reader->entry(2);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->raw_name, "c.json");
    EXPECT_EQ(c->size, 1000u);
    EXPECT_LT(c->compressed_size, 100u);
    EXPECT_EQ(c->made_by, 3);
    EXPECT_FALSE(c->encrypted);
    EXPECT_EQ(reader->entry(1)->external_attributes, 0x10u);
    EXPECT_EQ(read_entry_limited(*reader, 0, 100).value(), "hello");
    EXPECT_EQ(read_entry_limited(*reader, 2, 1000).value(), std::string(1000, 'x'));
    EXPECT_EQ(reader->total_read(), 1005u);
}

TEST_F(PackageReaderTest, RefusesFilesThatAreNoPackage) {
    testing::write_text(file_, "PK not really");
    EXPECT_EQ(refusal_of(PackageReader::open(file_)), "it isn't a valid .zuvpavix file (Not a zip archive)");
    EXPECT_EQ(PackageReader::open(folder_ / "missing.zuvpavix").error().kind(), LibraryError::Kind::Storage);
}

TEST_F(PackageReaderTest, RefusesMoreThanTheEntryLimit) {
    std::vector<ZipEntryDesc> entries;
    for (int i = 0; i < 5000; ++i) entries.push_back({.name = "e" + std::to_string(i)});
    EXPECT_TRUE(open(entries));
    entries.push_back({.name = "one more"});
    EXPECT_EQ(refusal_of(open(entries)), "it has more than 5000 entries");
}

TEST_F(PackageReaderTest, RefusesAFileLargerThanTheTotalAndItsSlack) {
    for (const std::uint64_t size : {2'214'592'512ull, 2'214'592'513ull}) {
        SCOPED_TRACE(size);
        testing::write_text(file_, "");
        ASSERT_EQ(::truncate(file_.c_str(), static_cast<off_t>(size)), 0);  // sparse: no disk space taken
        EXPECT_EQ(refusal_of(PackageReader::open(file_)), size == 2'214'592'512ull
                                                              ? "it isn't a valid .zuvpavix file (Not a zip archive)"
                                                              : "the file is larger than 2 GB");
    }
}

TEST_F(PackageReaderTest, ChecksEachLocalHeaderInItsTurn) {
    struct Case {
        const char* what;
        ZipEntryDesc second;
        std::optional<std::string> fault;  // the reader's description
    };
    const Case cases[] = {
        {"a wrong signature", {.name = "b.txt", .data = "bye", .damaged_local_signature = true}, "Not a zip archive"},
        {"an extra field past the end",
         {.name = "b.txt", .data = "bye", .local_extra_length = 0xFFFF},
         "Premature end of file"},
        // Other ZIP readers take the central directory's word for it.
        {"another time than the directory's", {.name = "b.txt", .data = "bye", .local_time = 0x6000}, std::nullopt},
    };
    for (const testing::ZipLayout layout : {testing::ZipLayout::plain, testing::ZipLayout::zip64}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.what << (layout == testing::ZipLayout::zip64 ? " in zip64" : ""));
            testing::write_zip(file_, {{.name = "a.txt", .data = "hello"}, c.second}, layout);
            auto reader = PackageReader::open(file_);  // reads no local header yet
            ASSERT_TRUE(reader) << reader.error().message();
            ASSERT_TRUE(reader->entry(0));
            EXPECT_EQ(read_entry_limited(*reader, 0, 100).value(), "hello");
            if (c.fault) {
                EXPECT_EQ(refusal_of(reader->entry(1)), "an entry is damaged (" + *c.fault + ")");
                EXPECT_EQ(refusal_of(read_entry_limited(*reader, 1, 100)), "an entry can't be read (" + *c.fault + ")");
            } else {
                EXPECT_EQ(reader->entry(1)->raw_name, "b.txt");
                EXPECT_EQ(read_entry_limited(*reader, 1, 100).value(), "bye");
            }
        }
    }
}

// An archive may hold a second central directory, a decoy whose records
// point at intact copies of the local headers: the headers checked must be
// those of the directory libzip reads. A decoy behind an end record libzip
// refuses, or behind the plain end record after a zip64 one (which libzip
// passes over), is not read: the real directory's header fails. Behind an
// end record it takes as well, both directories can be read (libzip would
// choose by the local headers, another reader otherwise), so the archive is
// refused as damaged as it is opened, whatever the decoy names.
TEST_F(PackageReaderTest, ChecksTheLocalHeadersOfTheDirectoryThatIsRead) {
    using testing::zip_end_record;
    using testing::zip_sections;
    enum class Decoy { copy, other_names };
    enum class Place {
        refused_in_comment,  // an end record in the archive's comment, after the decoy, that libzip refuses
        taken_in_comment,    // the same, naming the decoy exactly
        plain_after_zip64,   // the plain end record, values and all, after a zip64 one pointing at the real directory
    };
    const auto damaged = [](bool signature) {
        ZipEntryDesc second{.name = "b.txt", .data = "bye"};
        if (signature)
            second.damaged_local_signature = true;
        else
            second.local_extra_length = 0xFFFF;
        return std::vector<ZipEntryDesc>{{.name = "a.txt", .data = "hello"}, second};
    };
    const auto archive = [&](Place place, Decoy decoy, bool signature) {
        const testing::ZipSections real = zip_sections(damaged(signature));
        std::vector<ZipEntryDesc> intact = {{.name = "a.txt", .data = "hello"}, {.name = "b.txt", .data = "bye"}};
        if (decoy == Decoy::other_names) intact[1].name = "c.txt";
        const std::size_t real_end = real.locals.size() + real.central.size();
        if (place != Place::plain_after_zip64) {
            const std::size_t decoy_at = real_end + 22;
            const testing::ZipSections copy = zip_sections(intact, testing::ZipLayout::plain, decoy_at);
            // One byte more than the records hold: the directory reaches into its end record.
            const std::size_t reach = place == Place::refused_in_comment ? 1 : 0;
            const std::string comment = copy.locals + copy.central +
                                        zip_end_record(2, copy.central.size() + reach, decoy_at + copy.locals.size());
            return real.locals + real.central +
                   zip_end_record(2, real.central.size(), real.locals.size(), comment.size()) + comment;
        }
        const testing::ZipSections copy = zip_sections(intact, testing::ZipLayout::plain, real_end);
        const std::size_t zip64_at = real_end + copy.locals.size() + copy.central.size();
        return real.locals + real.central + copy.locals + copy.central +
               testing::zip64_end_and_locator(2, real.central.size(), real.locals.size(), zip64_at) +
               zip_end_record(2, copy.central.size(), real_end + copy.locals.size());
    };
    for (const Place place : {Place::refused_in_comment, Place::taken_in_comment, Place::plain_after_zip64}) {
        for (const Decoy decoy : {Decoy::copy, Decoy::other_names}) {
            for (const bool signature : {true, false}) {
                SCOPED_TRACE(::testing::Message() << "place " << static_cast<int>(place) << ", decoy "
                                                  << static_cast<int>(decoy) << ", signature " << signature);
                testing::write_text(file_, archive(place, decoy, signature));
                auto reader = PackageReader::open(file_);
                if (place == Place::taken_in_comment) {
                    EXPECT_EQ(refusal_of(reader), "an entry is damaged (Zip archive inconsistent)");
                    continue;
                }
                ASSERT_TRUE(reader) << reader.error().message();
                ASSERT_EQ(reader->entry_count(), 2u);
                const std::string fault = signature ? "Not a zip archive" : "Premature end of file";
                EXPECT_EQ(refusal_of(reader->entry(1)), "an entry is damaged (" + fault + ")");
                EXPECT_EQ(refusal_of(read_entry_limited(*reader, 1, 100)), "an entry can't be read (" + fault + ")");
            }
        }
    }

    // A zip64 end record whose plain one repeats its values names one directory.
    const std::vector<ZipEntryDesc> entries = {{.name = "a.txt", .data = "hello"}, {.name = "b.txt", .data = "bye"}};
    const testing::ZipSections sections = zip_sections(entries);
    const std::size_t end = sections.locals.size() + sections.central.size();
    testing::write_text(file_,
                        sections.locals + sections.central +
                            testing::zip64_end_and_locator(2, sections.central.size(), sections.locals.size(), end) +
                            zip_end_record(2, sections.central.size(), sections.locals.size()));
    auto reader = PackageReader::open(file_);
    ASSERT_TRUE(reader) << reader.error().message();
    EXPECT_EQ(reader->entry(1)->raw_name, "b.txt");
    EXPECT_EQ(read_entry_limited(*reader, 1, 100).value(), "bye");
}

TEST_F(PackageReaderTest, ReadsEncryptedEntriesNever) {
    auto reader = open({{.name = "plain.txt", .data = "a"}, {.name = "secret.json", .data = "{}", .flags = 1}});
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->entry(1)->encrypted);
    EXPECT_EQ(refusal_of(read_entry_limited(*reader, 1, 100)), "an entry can't be read (No password provided)");
    EXPECT_EQ(refusal_of(read_entry_limited(*reader, 7, 100)), "an entry can't be read (Invalid argument)");
    EXPECT_EQ(read_entry_limited(*reader, 0, 100).value(), "a");
}

TEST_F(PackageReaderTest, RefusesEntriesThatComeOutOtherThanDeclared) {
    const std::string json = R"({"id":"s1","notes":"some words that deflate a little, not a hundredfold"})";
    auto reader = open({
        {.name = "longer.json", .data = json, .deflate = true, .declared_size = 40},
        {.name = "crc.txt", .data = "hello", .crc = 1},
        {.name = "broken.txt", .data = "x", .deflate = true, .raw = std::string("\xff\xff\xff", 3), .declared_size = 1},
        {.name = "limit.txt", .data = "12345"},
        {.name = "bomb.txt", .data = std::string(10000, 'a'), .deflate = true},
    });
    ASSERT_TRUE(reader);
    EXPECT_EQ(refusal_of(read_entry_limited(*reader, 0, 4'194'304)), "longer.json is larger than its header says");
    EXPECT_EQ(refusal_of(read_entry_limited(*reader, 1, 100)), "crc.txt is damaged (CRC error)");
    EXPECT_EQ(refusal_of(read_entry_limited(*reader, 2, 100)).rfind("broken.txt is damaged (", 0), 0u);
    EXPECT_EQ(refusal_of(read_entry_limited(*reader, 3, 4)), "limit.txt is larger than its header says");
    EXPECT_EQ(read_entry_limited(*reader, 3, 5).value(), "12345");
    // The listing would have refused it; reading checks the bytes again.
    EXPECT_EQ(refusal_of(read_entry_limited(*reader, 4, 10000)),
              "bomb.txt is compressed more than 100:1, which is how zip bombs work");
}

TEST_F(PackageReaderTest, TheBytesReadAddUpAcrossEntries) {
    auto reader =
        open({{.name = "a", .data = "12345"}, {.name = "b", .data = "678"}}, ImportLimits{.max_total_bytes = 7});
    ASSERT_TRUE(reader);
    EXPECT_TRUE(read_entry_limited(*reader, 0, 10));
    EXPECT_EQ(refusal_of(read_entry_limited(*reader, 1, 10)), "it expands to more than 7 bytes");
}

TEST_F(PackageReaderTest, ReadsJsonEntriesWithinTheirLimit) {
    auto reader = open({{.name = "a.json", .data = R"({"a": 1})"}, {.name = "b.json", .data = "{\n  \"a\": "}});
    ASSERT_TRUE(reader);
    EXPECT_EQ(read_json_entry(*reader, 0).value(), json::Value(json::Object{{"a", 1}}));
    EXPECT_EQ(refusal_of(read_json_entry(*reader, 1)),
              "a JSON file is damaged (EOF while parsing a value at line 2 column 7)");
}

}  // namespace
}  // namespace pavix::library
