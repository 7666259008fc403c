// Guide packages through the dispatcher: the export folder's free names and
// refusals, the organisation's lock on original screenshots, an export that
// fails keeping the file it would replace, and imports.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "library/packages.h"
#include "library_fixture.h"
#include "pavix/json/write.h"
#include "pavix/library/media/webp.h"
#include "support/picture_files.h"

namespace pavix::app {
namespace {

using testing::LibraryTest;
namespace stdfs = std::filesystem;

constexpr std::string_view kFolderMissingText = "The export folder isn't available. Choose another in Settings.";
constexpr std::string_view kOrganisationLocks = "Your organisation manages this setting, so it can't be changed here.";

class LibraryPackagesTest : public LibraryTest {
protected:
    LibraryPackagesTest() {
        add_guide("g1", R"({"id": "g1", "title": "Install the printer", "description": "", "tags": ["office"],
            "owner": "Ada", "createdAt": "2024-03-01T09:00:00.000Z", "createdBy": "Ada",
            "updatedAt": "2024-03-02T10:30:00.000Z", "updatedBy": "Grace", "formatVersion": 1})");
        add_step("g1", "s1", R"({"id": "s1", "sortKey": "a", "kind": "interaction", "action": "click",
            "actionText": "Click OK", "textParts": {"verb": "Click", "target": "OK", "kind": "button"},
            "showValue": true, "textEdited": false, "notes": null, "altText": null,
            "context": {"app": "Settings", "windowTitle": "Printers"}, "target": {"name": "OK"},
            "media": {"id": "m1", "width": 64, "height": 48, "scale": 1, "captureRect": null},
            "highlight": null, "crop": null, "redactions": [], "annotations": [], "block": null,
            "capturedAt": "2024-03-01T09:00:00.000Z", "updatedAt": "2024-03-01T09:05:00.000Z",
            "updatedBy": "Ada", "formatVersion": 1})");
        auto picture =
            library::encode_frame_webp(library::testing::pattern_picture(64, 48), library::FrameEncoding::Lossy);
        EXPECT_TRUE(picture);
        library::testing::write_text(guide_folder("g1") / "media" / "m1.webp", picture ? picture->bytes : "");
        stdfs::create_directories(exports());
    }
    [[nodiscard]] stdfs::path exports() const { return root_.path() / "Exports"; }

    framework::Answer export_to(std::string folder, std::string name, bool originals = false,
                                std::string library_id = "lib1") {
        return call("library_export_zuvpavix_to", json::Object{{"libraryId", std::move(library_id)},
                                                               {"guideId", "g1"},
                                                               {"folder", std::move(folder)},
                                                               {"name", std::move(name)},
                                                               {"includeOriginals", originals}});
    }
    framework::Answer export_at(const stdfs::path& destination, bool originals = false,
                                std::string library_id = "lib1") {
        return call("library_export_zuvpavix", json::Object{{"libraryId", std::move(library_id)},
                                                            {"guideId", "g1"},
                                                            {"destination", destination.string()},
                                                            {"includeOriginals", originals}});
    }
    framework::Answer import(const std::string& source) {
        return call("library_import_zuvpavix", json::Object{{"libraryId", "lib1"}, {"source", source}});
    }
    static std::string json_text(std::string_view text) {
        std::string out;
        json::write_json_string(text, out);
        return out;
    }
    void lock_include_originals() {
        load_registry(R"({"HKLM\\SOFTWARE\\Policies\\Zuvrak\\Pavix": {"Locked": "IncludeOriginals"}})");
    }
};

TEST_F(LibraryPackagesTest, TheFirstFreeNumberedNameIsChosenAndImportsBack) {
    library::testing::write_text(exports() / "Guide.zuvpavix", "one");
    library::testing::write_text(exports() / "Guide (2).zuvpavix", "two");
    const stdfs::path written = exports() / "Guide (3).zuvpavix";
    expect_value(export_to(exports().string(), "Guide.zuvpavix"), json_text(written.string()));
    EXPECT_EQ(read_file(exports() / "Guide.zuvpavix"), "one");
    ASSERT_TRUE(stdfs::is_regular_file(written));

    // Its id is taken here: a second guide with a fresh id, the first untouched.
    const std::string before = read_file(guide_folder("g1") / "guide.json");
    const framework::Answer imported = import(written.string());
    ASSERT_EQ(imported.kind, framework::Answer::Kind::value) << imported.body;
    const auto summary = json::parse_json_value(imported.body);
    const std::string new_id(summary->pointer("/id")->as_str().value_or(""));
    EXPECT_NE(new_id, "g1");
    EXPECT_EQ(summary->pointer("/title")->as_str().value_or(""), "Install the printer");
    EXPECT_EQ(read_file(guide_folder("g1") / "guide.json"), before);
    EXPECT_TRUE(stdfs::is_regular_file(guide_folder(new_id) / "steps" / "s1.json"));

    // Where the id is free it is kept.
    stdfs::remove_all(guide_folder("g1"));
    stdfs::remove_all(guide_folder(new_id));
    const framework::Answer again = import(written.string());
    ASSERT_EQ(again.kind, framework::Answer::Kind::value) << again.body;
    EXPECT_TRUE(again.body.starts_with(R"({"id":"g1")")) << again.body;
}

TEST_F(LibraryPackagesTest, WhenEveryNumberUpTo998IsTakenNothingIsWritten) {
    library::testing::write_text(exports() / "Guide.zuvpavix", "");
    for (int n = 2; n <= 998; ++n) library::testing::write_text(exports() / fmt::format("Guide ({}).zuvpavix", n), "");
    const auto before = library::testing::names_in(exports());
    expect_error(export_to(exports().string(), "Guide.zuvpavix"), "storage", "Too many files with that name already.");
    library::testing::write_text(exports() / "Guide (999).zuvpavix", "");
    expect_error(export_to(exports().string(), "Guide.zuvpavix"), "storage", "Too many files with that name already.");
    EXPECT_EQ(library::testing::names_in(exports()).size(), before.size() + 1);
}

TEST_F(LibraryPackagesTest, TheFolderAndTheNameAreCheckedBeforeTheLibrary) {
    library::testing::write_text(root_.path() / "a-file", "x");
    for (const std::string& folder : {std::string(), std::string("Exports"), (root_.path() / "missing").string(),
                                      (root_.path() / "a-file").string()}) {
        SCOPED_TRACE(folder);
        expect_error(export_to(folder, "Guide.zuvpavix", false, "nope"), "folderMissing", kFolderMissingText);
    }
    for (const std::string_view name : {"", ".", "..", "a\\b", "a/b", "a:b"}) {
        SCOPED_TRACE(name);
        expect_error(export_to(exports().string(), std::string(name), false, "nope"), "notExportFile",
                     "The file name isn't valid.");
    }
    // A name without the extension passes here and is refused by the export.
    expect_error(export_to(exports().string(), "Guide"), "invalidRequest", "Choose where to save the .zuvpavix file.");
    EXPECT_TRUE(stdfs::is_empty(exports()));
}

TEST_F(LibraryPackagesTest, OriginalsUnderThePolicysLockAreRefusedBeforeTheLookup) {
    lock_include_originals();
    expect_error(export_at(exports() / "g.zuvpavix", true, "nope"), "setByPolicy", kOrganisationLocks);
    expect_error(export_to(exports().string(), "g.zuvpavix", true, "nope"), "setByPolicy", kOrganisationLocks);
    EXPECT_TRUE(stdfs::is_empty(exports()));
    expect_value(export_at(exports() / "g.zuvpavix", false), "null");
    EXPECT_TRUE(stdfs::is_regular_file(exports() / "g.zuvpavix"));
}

TEST_F(LibraryPackagesTest, AnExportReplacesAFileButAFailedOneKeepsIt) {
    const stdfs::path destination = exports() / "g.zuvpavix";
    library::testing::write_text(destination, "earlier");
    fs_.fail_nth(library::FsOp::rename, 1);
    const framework::Answer failed = export_at(destination, true);
    EXPECT_EQ(failed.kind, framework::Answer::Kind::error_value);
    EXPECT_TRUE(failed.body.starts_with(R"({"code":"storageError")")) << failed.body;
    EXPECT_EQ(read_file(destination), "earlier");
    EXPECT_EQ(library::testing::names_in(exports()), std::vector<std::string>{"g.zuvpavix"});

    expect_value(export_at(destination, true), "null");
    EXPECT_NE(read_file(destination), "earlier");
}

TEST_F(LibraryPackagesTest, ARefusedPackageAnswersTheReasonAndIsLogged) {
    expect_error(import("relative.zuvpavix"), "invalidRequest", "Choose the .zuvpavix file to import.");
    const stdfs::path bad = exports() / "bad.zuvpavix";
    library::testing::write_text(bad, "not a package at all");
    const framework::Answer refused = import(bad.string());
    EXPECT_EQ(refused.kind, framework::Answer::Kind::error_value);
    EXPECT_TRUE(refused.body.starts_with(R"({"code":"importRejected","message":"it isn't a valid .zuvpavix file)"))
        << refused.body;
    const auto lines = log_lines();
    EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& line) {
        return line.starts_with("[WARN][zuvrak_pavix_lib::library] Import refused: This file can't be imported: ");
    }));
    EXPECT_EQ(library::testing::names_in(library_folder() / "guides"), std::vector<std::string>{"g1"});
}

}  // namespace
}  // namespace pavix::app
