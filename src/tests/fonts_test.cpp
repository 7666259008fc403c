// Fonts: checking an uploaded TrueType file, reading names and licence bits
// safely, taking a face out of a collection, and finding an installed
// family's faces. The fixtures come from fontTools (tests/fonts).

#include "export_files/fonts.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>

#include "command_answers.h"
#include "export_files/base64.h"
#include "export_files/font_index.h"
#include "external_tool.h"
#include "pavix/json/parse.h"
#include "shell_fixture.h"
#include "support/temp_folder.h"

namespace pavix::app {
namespace {

using library::testing::TempFolder;
using testing::expect_command_error;
using testing::expect_framework_error;
using testing::expect_value;
namespace fs = std::filesystem;
using testing::run_tool;

constexpr std::string_view kNotFont = "That isn't a TrueType font file (.ttf).";

fs::path font_fixture(std::string_view name) { return fs::path(PAVIX_TEST_FONTS_DIR) / name; }
std::string font_fixture_bytes(std::string_view name) { return library::testing::read_text(font_fixture(name)); }

void put_u16(std::string& bytes, std::size_t pos, std::uint16_t value) {
    bytes[pos] = static_cast<char>(value >> 8);
    bytes[pos + 1] = static_cast<char>(value & 0xFF);
}
void put_u32(std::string& bytes, std::size_t pos, std::uint32_t value) {
    put_u16(bytes, pos, static_cast<std::uint16_t>(value >> 16));
    put_u16(bytes, pos + 2, static_cast<std::uint16_t>(value & 0xFFFF));
}
std::uint32_t get_u32(std::string_view bytes, std::size_t pos) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[pos + i]);
    return value;
}

// Where the table with that tag starts in a font's directory.
std::size_t record_of(std::string_view font, std::string_view tag) {
    const std::size_t tables = (static_cast<unsigned char>(font[4]) << 8) | static_cast<unsigned char>(font[5]);
    for (std::size_t i = 0; i < tables; ++i)
        if (font.substr(12 + 16 * i, 4) == tag) return 12 + 16 * i;
    ADD_FAILURE() << "no table " << tag;
    return 0;
}

class FontCheckTest : public testing::ShellTest {
protected:
    framework::Answer check(std::string bytes) {
        return framework::call_as_page(*app_, "fonts_check", "main", framework::RawBody{std::move(bytes), {}});
    }
};

TEST_F(FontCheckTest, AnswersTheNamesAndWhetherTheFontMayBeEmbedded) {
    start();
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"english-german.ttf", R"({"family":"Pavix Test Sans","subfamily":"Bold","embeddable":true})"},
        {"german-only.ttf", R"({"family":"Pavix Testschrift","subfamily":"","embeddable":true})"},
        {"fstype-0002.ttf", R"({"family":"Pavix Test Restricted","subfamily":"Regular","embeddable":false})"},
        {"fstype-0200.ttf", R"({"family":"Pavix Test Bitmap","subfamily":"Regular","embeddable":false})"},
        {"fstype-0008.ttf", R"({"family":"Pavix Test Editable","subfamily":"Regular","embeddable":true})"},
        {"no-os2.ttf", R"({"family":"Pavix Test Plain","subfamily":"Regular","embeddable":true})"},
    };
    for (const auto& [file, reply] : cases) {
        SCOPED_TRACE(file);
        expect_value(check(font_fixture_bytes(file)), reply);
    }
}

TEST_F(FontCheckTest, RefusesWhatIsNoTrueTypeFontOfTheRightSize) {
    start();
    const std::string font = font_fixture_bytes("fstype-0008.ttf");
    std::string padded = font;
    padded.resize(kMaxCheckedFontBytes, '\0');
    expect_value(check(padded), R"({"family":"Pavix Test Editable","subfamily":"Regular","embeddable":true})");
    std::string apple = font;
    apple.replace(0, 4, "true");
    expect_value(check(apple), R"({"family":"Pavix Test Editable","subfamily":"Regular","embeddable":true})");

    std::string postscript = font;
    postscript.replace(0, 4, "OTTO");
    for (const std::string& refused : {std::string(font, 0, 3), padded + '\0', font_fixture_bytes("duo.ttc"),
                                       postscript, font_fixture_bytes("mac-only.ttf"), std::string("\0\1\0\0", 4)}) {
        SCOPED_TRACE(refused.size());
        expect_command_error(check(refused), "notFont", kNotFont);
    }
    expect_command_error(call("fonts_check", "{}"), "invalidRequest", "The font arrived in the wrong form.");
}

TEST(FontTables, HostileOffsetsAndCountsReadAsNothing) {
    const std::string font = font_fixture_bytes("english-german.ttf");
    const std::size_t name = get_u32(font, record_of(font, "name") + 8);
    const std::size_t os2 = record_of(font, "OS/2");

    std::string many_tables = font.substr(0, 12);
    put_u16(many_tables, 4, 0xFFFF);
    EXPECT_EQ(find_name_string(many_tables, kFamilyNameId), std::nullopt);
    EXPECT_TRUE(font_is_embeddable(many_tables));

    for (const std::uint32_t offset : {0xFFFFFFFFu, 0xFFFFFFF0u, static_cast<std::uint32_t>(font.size())}) {
        std::string bad = font;
        put_u32(bad, record_of(bad, "name") + 8, offset);
        put_u32(bad, os2 + 8, offset);
        EXPECT_EQ(find_name_string(bad, kFamilyNameId), std::nullopt);
        EXPECT_FALSE(font_is_embeddable(bad));
    }

    std::string records = font;
    put_u16(records, name + 2, 0xFFFF);  // more records than the table holds
    EXPECT_EQ(find_name_string(records, kFamilyNameId), "Pavix Test Sans");
    std::string strings = font;
    put_u16(strings, name + 4, 0xFFFF);  // strings beyond the table
    EXPECT_EQ(find_name_string(strings, kFamilyNameId), std::nullopt);

    const std::string collection("ttcf\0\2\0\0\xFF\xFF\xFF\xFF\0\0\0\0", 16);  // 2^32 - 1 faces
    EXPECT_EQ(collection_face_offsets(collection), std::nullopt);
    EXPECT_EQ(collection_face_offsets(collection.substr(0, 12)), std::nullopt);
    std::string no_faces = collection.substr(0, 12);
    put_u32(no_faces, 8, 0);
    EXPECT_EQ(collection_face_offsets(no_faces), std::vector<std::uint32_t>{});

    std::string duo = font_fixture_bytes("duo.ttc");
    const auto offsets = collection_face_offsets(duo);
    ASSERT_TRUE(offsets && offsets->size() == 2);
    EXPECT_EQ(extract_collection_face(duo, 0xFFFFFFFF), std::nullopt);
    EXPECT_EQ(extract_collection_face(duo, static_cast<std::uint32_t>(duo.size() - 5)), std::nullopt);
    std::string far_table = duo;
    put_u32(far_table, (*offsets)[0] + 12 + 8, 0xFFFFFFF0);
    EXPECT_EQ(extract_collection_face(far_table, (*offsets)[0]), std::nullopt);
    std::string long_table = duo;
    put_u32(long_table, (*offsets)[0] + 12 + 12, 0xFFFFFFFF);
    EXPECT_EQ(extract_collection_face(long_table, (*offsets)[0]), std::nullopt);
    std::string many = duo;
    put_u16(many, (*offsets)[0] + 4, 0xFFFF);
    EXPECT_EQ(extract_collection_face(many, (*offsets)[0]), std::nullopt);
}

TEST(FontTables, NameRecordsAreWindowsOnesDecodedStrictly) {
    // One name table: format, count, stringOffset, then the records.
    const auto table = [](std::vector<std::array<std::uint16_t, 6>> records, std::string strings) {
        std::string bytes(6 + 12 * records.size(), '\0');
        put_u16(bytes, 2, static_cast<std::uint16_t>(records.size()));
        put_u16(bytes, 4, static_cast<std::uint16_t>(bytes.size()));
        for (std::size_t i = 0; i < records.size(); ++i)
            for (std::size_t f = 0; f < 6; ++f) put_u16(bytes, 6 + 12 * i + 2 * f, records[i][f]);
        return bytes + strings;
    };
    const std::string ab("\0A\0B", 4);
    EXPECT_EQ(read_name_record(table({{3, 1, 0x0407, 1, 4, 0}, {3, 10, 0x0409, 1, 2, 2}}, ab), 1), "B");
    EXPECT_EQ(read_name_record(table({{1, 0, 0, 1, 4, 0}, {3, 1, 0x0407, 1, 4, 0}}, ab), 1), "AB");
    EXPECT_EQ(read_name_record(table({{3, 1, 0x0409, 1, 3, 0}}, ab), 1), "A");  // an odd last byte is dropped
    EXPECT_EQ(read_name_record(table({{3, 1, 0x0409, 1, 1, 0}}, ab), 1), "");
    EXPECT_EQ(read_name_record(table({{3, 1, 0x0409, 1, 6, 0}}, ab), 1), std::nullopt);  // past the table
    EXPECT_EQ(read_name_record(table({{3, 1, 0x0409, 2, 4, 0}}, ab), 1), std::nullopt);
    EXPECT_EQ(read_name_record(table({{3, 1, 0x0409, 1, 2, 0}}, std::string("\xD8\x00", 2)), 1),
              std::nullopt);  // an unpaired surrogate
    EXPECT_EQ(read_name_record("\0\0\0", 1), std::nullopt);
}

TEST(FontCollections, AFaceTakenOutReadsBackInOtherReaders) {
    TempFolder folder;
    const std::string duo = font_fixture_bytes("duo.ttc");
    const auto offsets = collection_face_offsets(duo);
    ASSERT_TRUE(offsets && offsets->size() == 2);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto face = extract_collection_face(duo, (*offsets)[i]);
        ASSERT_TRUE(face);
        const std::size_t tables =
            (static_cast<unsigned char>((*face)[4]) << 8) | static_cast<unsigned char>((*face)[5]);
        for (std::size_t t = 0; t < tables; ++t) EXPECT_EQ(get_u32(*face, 12 + 16 * t + 8) % 4, 0u);
        EXPECT_EQ(face->size() % 4, 0u);
        const fs::path file = folder / ("face" + std::to_string(i) + ".ttf");
        library::testing::write_text(file, *face);

        const std::string style = i == 0 ? "Regular" : "Italic";
        const auto [query_status, query] = run_tool("fc-query --format='%{family}|%{style}' '" + file.string() + "'");
        EXPECT_EQ(query_status, 0);
        EXPECT_EQ(query, "Pavix Test Duo|" + style);
        // fontTools reads every table of the face and finds them equal to the
        // collection's own face.
        const std::string script =
            "import sys\n"
            "from fontTools.ttLib import TTFont, TTCollection\n"
            "face = TTFont(sys.argv[1]); whole = TTCollection(sys.argv[2]).fonts[int(sys.argv[3])]\n"
            "assert sorted(face.keys()) == sorted(whole.keys()), (face.keys(), whole.keys())\n"
            "for tag in face.keys():\n"
            "    if tag != 'GlyphOrder': assert face.getTableData(tag) == whole.getTableData(tag), tag\n"
            "print(face['name'].getDebugName(1), face['name'].getDebugName(2), face['OS/2'].fsType)\n";
        library::testing::write_text(folder / "check.py", script);
        const auto [tools_status, tools] =
            run_tool("/usr/bin/python3 '" + (folder / "check.py").string() + "' '" + file.string() + "' '" +
                     font_fixture("duo.ttc").string() + "' " + std::to_string(i));
        EXPECT_EQ(tools_status, 0) << tools;
        EXPECT_EQ(tools, "Pavix Test Duo " + style + (i == 0 ? " 0\n" : " 8\n"));
    }
}

TEST(FontFolders, TakesFontFilesToTheGivenDepth) {
    TempFolder folder;
    for (const char* file : {"a.ttf", "B.TTF", "c.Ttc", "d.otf", "e.OTC", ".ttf", "f.ttf.bak", "g.woff", "one/f.ttf",
                             "one/two/three/g.ttf", "one/two/three/four/h.ttf"})
        library::testing::write_text(folder / file, "");
    fs::create_directories(folder / "folder.ttf");
    const auto names = [&](int depth) {
        std::vector<std::string> found;
        for (const auto& path : walk_font_folder(folder.path(), depth))
            found.push_back(path.lexically_relative(folder.path()).string());
        std::ranges::sort(found);
        return found;
    };
    EXPECT_EQ(names(0), (std::vector<std::string>{"B.TTF", "a.ttf", "c.Ttc", "d.otf", "e.OTC"}));
    EXPECT_EQ(names(3), (std::vector<std::string>{"B.TTF", "a.ttf", "c.Ttc", "d.otf", "e.OTC", "one/f.ttf",
                                                  "one/two/three/g.ttf"}));
    EXPECT_TRUE(walk_font_folder(folder / "none", 3).empty());
}

TEST(FontFolders, IndexesOnlyFacesWithWindowsFamilyNames) {
    TempFolder folder;
    for (const char* file : {"english-german.ttf", "german-only.ttf", "mac-only.ttf", "duo.ttc"})
        fs::copy_file(font_fixture(file), folder / file);
    const FontFolder folders[] = {{folder.path(), 0}};
    const FontIndex index = scan_font_folders(folders);
    std::vector<std::string> families;
    for (const auto& [family, faces] : index) families.push_back(family + " " + std::to_string(faces.size()));
    std::ranges::sort(families);
    // german-only.ttf has no subfamily name and mac-only.ttf no Windows names.
    EXPECT_EQ(families, (std::vector<std::string>{"pavix test duo 2", "pavix test sans 1"}));
    EXPECT_EQ(index.at("pavix test duo")[1].index, 1u);
    EXPECT_TRUE(index.at("pavix test duo")[1].collection);
}

class FontFamilyTest : public testing::ShellTest {
protected:
    FontFamilyTest() { reset_font_index_for_testing(); }
    ~FontFamilyTest() override { reset_font_index_for_testing(); }

    void install(const fs::path& folder, std::string_view file) {
        fs::create_directories(folder);
        fs::copy_file(font_fixture(file), folder / file);
    }
    // The unique-id name of each slot's face, or "-".
    std::vector<std::string> faces(std::string_view family) {
        const auto answer = call("fonts_family", R"({"family":)" + testing::json_text(family) + "}");
        EXPECT_EQ(answer.kind, framework::Answer::Kind::value) << answer.body;
        const auto reply = json::parse_json_value(answer.body);
        std::vector<std::string> found;
        for (const char* slot : {"regular", "bold", "italic", "boldItalic"}) {
            const json::Value* value = reply->as_object()->find(slot);
            const auto face = value && value->as_string() ? decode_base64(*value->as_string()) : std::nullopt;
            found.push_back(face ? find_name_string(*face, 3).value_or("?") : "-");
        }
        return found;
    }
};

TEST_F(FontFamilyTest, FindsTheFacesOfAFamilyOnceAndKeepsTheFirstOfEachSlot) {
    const fs::path windows = root_ / "windows";
    const fs::path home = root_ / "home";
    desktop_.set_environment("WINDIR", windows.string());
    desktop_.set_environment("HOME", home.string());
    install(windows / "Fonts", "sans-bold-windows.ttf");
    for (const char* file : {"sans-bold-home.ttf", "sans-book.ttf", "sans-italic-restricted.ttf"})
        install(home / ".fonts", file);
    install(home / ".local" / "share" / "fonts" / "deeper", "sans-bold-italic.ttf");
    // Walked before .fonts: the first of the two regular faces.
    install(home / ".local" / "share" / "fonts", "sans-regular.ttf");
    start();
    const std::vector<std::string> expected = {"home regular", "windows bold", "-", "home bold italic"};
    EXPECT_EQ(faces(" pavix test sans "), expected);
    EXPECT_EQ(faces("PAVIX TEST SANS"), expected);
    EXPECT_EQ(faces("Pavix Test"), std::vector<std::string>(4, "-"));

    install(home / ".fonts", "sans-italic-late.ttf");
    EXPECT_EQ(faces("Pavix Test Sans"), expected);  // the index is built once per run
    reset_font_index_for_testing();
    EXPECT_EQ(faces("Pavix Test Sans")[2], "late italic");
}

TEST_F(FontFamilyTest, OtherNamesOfTheUprightRegularWeightAreRegular) {
    const fs::path windows = root_ / "windows";
    desktop_.set_environment("WINDIR", windows.string());
    desktop_.set_environment("HOME", (root_ / "home").string());
    for (const char* file :
         {"sans-book.ttf", "normal.ttf", "roman.ttf", "oblique.ttf", "medium.ttf", "medium-only.ttf"})
        install(windows / "Fonts", file);
    // Found after the Medium face of its family, and still taking its place.
    install(root_ / "home" / ".fonts", "medium-regular.ttf");
    start();
    const std::pair<std::string_view, std::vector<std::string>> cases[] = {
        {"Pavix Test Sans", {"home book", "-", "-", "-"}},
        {"Pavix Test Normal", {"normal", "-", "-", "-"}},
        {"Pavix Test Roman", {"roman", "-", "-", "-"}},
        {"Pavix Test Medium", {"medium family regular", "-", "-", "-"}},
        {"Pavix Test Medium Only", {"medium only", "-", "-", "-"}},
        // An installed family whose regular face is named "Book".
        {"DejaVu Sans", {"DejaVu Sans", "DejaVu Sans Bold", "-", "-"}},
    };
    for (const auto& [family, expected] : cases) {
        SCOPED_TRACE(family);
        EXPECT_EQ(faces(family), expected);
    }
}

TEST_F(FontFamilyTest, TheFamilyArgumentIsCheckedByTheFramework) {
    start();
    expect_framework_error(call("fonts_family", "{}"), "command fonts_family missing required key family");
    expect_framework_error(call("fonts_family", R"({"family":1})"),
                           "invalid args `family` for command `fonts_family`: invalid type: integer `1`, expected a "
                           "string");
}

TEST_F(FontFamilyTest, TakesTheFacesOfACollection) {
    desktop_.set_environment("WINDIR", (root_ / "windows").string());
    install(root_ / "windows" / "Fonts", "duo.ttc");
    start();
    EXPECT_EQ(faces("pavix test duo"), (std::vector<std::string>{"duo regular", "-", "duo italic", "-"}));
}

TEST_F(FontFamilyTest, TakesFacesWithPostScriptOutlinesSingleOrInACollection) {
    desktop_.set_environment("WINDIR", (root_ / "windows").string());
    install(root_ / "windows" / "Fonts", "cff.otf");
    install(root_ / "windows" / "Fonts", "cff-duo.otc");
    start();
    EXPECT_EQ(faces("Pavix Test Cff"), (std::vector<std::string>{"cff regular", "cff bold", "cff italic", "-"}));
    const auto reply = json::parse_json_value(call("fonts_family", R"({"family":"Pavix Test Cff"})").body);
    const auto regular = decode_base64(*reply->as_object()->find("regular")->as_string());
    ASSERT_TRUE(regular);
    EXPECT_TRUE(regular->starts_with("OTTO"));
    EXPECT_EQ(get_u32(*regular, record_of(*regular, "CFF ") + 8) % 4, 0u);
}

TEST_F(FontFamilyTest, WalksTheWindowsUserAndCloudFolders) {
    const fs::path local = root_ / "local";
    const fs::path cloud = local / "Microsoft" / "FontCache" / "4" / "CloudFonts";
    desktop_.set_environment("LOCALAPPDATA", local.string());
    install(cloud / "Editable", "fstype-0008.ttf");
    install(cloud, "no-os2.ttf");  // fonts lying in CloudFonts itself are not cloud fonts
    install(local / "Microsoft" / "Windows" / "Fonts", "fstype-0200.ttf");
    std::vector<std::string> folders;
    for (const auto& folder : system_font_folders())
        folders.push_back(folder.path.string() + " " + std::to_string(folder.depth));
    ASSERT_EQ(folders.size(), 6u);
    std::sort(folders.begin() + 2, folders.begin() + 4);  // the listing's order
    EXPECT_EQ(folders, (std::vector<std::string>{
                           R"(C:\Windows\Fonts 0)",
                           (local / "Microsoft" / "Windows" / "Fonts").string() + " 0",
                           (cloud / "Editable").string() + " 0",
                           (cloud / "no-os2.ttf").string() + " 0",
                           "/usr/share/fonts 3",
                           "/usr/local/share/fonts 3",
                       }));
    const FontIndex index = scan_font_folders(system_font_folders());
    EXPECT_TRUE(index.contains("pavix test editable"));
    EXPECT_TRUE(index.contains("pavix test bitmap"));
    EXPECT_FALSE(index.contains("pavix test plain"));
}

}  // namespace
}  // namespace pavix::app
