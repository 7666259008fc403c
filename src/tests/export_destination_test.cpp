// The export folder's checks and the numbered names chosen there.

#include "library/export_destination.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace pavix::app {
namespace {

using library::PathRules;
using library::testing::TempFolder;
using library::testing::write_text;
namespace fs = std::filesystem;

void expect_refused(const std::expected<library::Path, CommandError>& chosen, std::string_view code,
                    std::string_view message) {
    ASSERT_FALSE(chosen.has_value()) << chosen->string();
    EXPECT_EQ(chosen.error().code, code);
    EXPECT_EQ(chosen.error().message, message);
}

TEST(ExportDestination, TheFolderMustBeAnExistingFolderOnADrive) {
    TempFolder folder;
    write_text(folder / "file", "");
    fs::create_directory(folder / "real");
    fs::create_directory_symlink(folder / "real", folder / "link");
    for (const fs::path& missing : {folder / "none", folder / "file", fs::path("relative"), fs::path("")}) {
        SCOPED_TRACE(missing);
        expect_refused(check_export_destination(missing.string(), "guide.pdf"), "folderMissing", kExportFolderMissing);
    }
    EXPECT_EQ(check_export_destination((folder / "link").string(), "guide.pdf"), folder / "link" / "guide.pdf");
    // Shares and device paths are refused before anything is looked up.
    for (const char* windows : {R"(\\server\share\Out)", R"(\\?\UNC\server\share)", R"(\\.\C:\Out)", R"(C:Out)"}) {
        SCOPED_TRACE(windows);
        expect_refused(
            check_export_destination(windows, "guide.pdf", library::default_file_system(), PathRules::windows),
            "folderMissing", kExportFolderMissing);
    }
}

TEST(ExportDestination, TheNameMustBeABareFileName) {
    TempFolder folder;
    for (const char* name : {"", ".", "..", "a/b.pdf", R"(a\b.pdf)", "C:a.pdf", "a.pdf/"}) {
        SCOPED_TRACE(name);
        expect_refused(check_export_destination(folder.path().string(), name), "notExportFile", kExportNameInvalid);
    }
    EXPECT_EQ(check_export_destination(folder.path().string(), "..pdf"), folder / "..pdf");
}

TEST(ExportDestination, ATakenNameIsNumberedUpTo998) {
    TempFolder folder;
    const std::string out = folder.path().string();
    EXPECT_EQ(check_export_destination(out, "guide.pdf"), folder / "guide.pdf");
    write_text(folder / "guide.pdf", "");
    EXPECT_EQ(check_export_destination(out, "guide.pdf"), folder / "guide (2).pdf");
    fs::create_directory(folder / "guide (2).pdf");                    // a folder is taken too
    fs::create_symlink(folder / "nowhere", folder / "guide (3).pdf");  // a dangling link is not
    EXPECT_EQ(check_export_destination(out, "guide.pdf"), folder / "guide (3).pdf");
    write_text(folder / "notes", "");
    EXPECT_EQ(check_export_destination(out, "notes"), folder / "notes (2).");
    write_text(folder / ".pdf", "");
    EXPECT_EQ(check_export_destination(out, ".pdf"), folder / ".pdf (2).");

    fs::remove(folder / "guide (3).pdf");
    for (int n = 3; n <= kLastExportNumber; ++n) write_text(folder / ("guide (" + std::to_string(n) + ").pdf"), "");
    expect_refused(check_export_destination(out, "guide.pdf"), "storage", kExportNamesTaken);
    fs::remove(folder / "guide (500).pdf");
    EXPECT_EQ(check_export_destination(out, "guide.pdf"), folder / "guide (500).pdf");
}

TEST(ExportDestination, SplitsTheNameAtItsLastPoint) {
    const std::tuple<std::string_view, std::string_view, std::string_view> cases[] = {
        {"a.b.pdf", "a.b", "pdf"}, {"guide", "guide", ""}, {".pdf", ".pdf", ""}, {"a.", "a", ""}};
    for (const auto& [name, stem, extension] : cases) {
        SCOPED_TRACE(name);
        const auto parts = split_export_name(name);
        EXPECT_EQ(parts.stem, stem);
        EXPECT_EQ(parts.extension, extension);
    }
}

}  // namespace
}  // namespace pavix::app
