// Exported documents: the destination headers, the path and size checks,
// opening and revealing, the preview, the default folder and the failure log.

#include "export_files/export_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "command_answers.h"
#include "export_files/base64.h"
#include "library/export_destination.h"
#include "shell_fixture.h"
#include "support/temp_folder.h"

namespace pavix::app {
namespace {

using library::PathRules;
using testing::expect_command_error;
using testing::expect_framework_error;
using testing::expect_value;
using testing::json_text;
using testing::read_text_file;
using testing::write_text_file;
namespace fs = std::filesystem;

constexpr std::string_view kOnlyExports = "Exports can only be saved as PDF, Word or web page files.";
constexpr std::string_view kExplorer = R"("C:\Windows\explorer.exe" )";

framework::RawBody export_body(std::string bytes, std::vector<std::pair<std::string, std::string>> texts) {
    framework::RawBody body{std::move(bytes), {}};
    for (auto& [name, text] : texts) body.headers[name] = encode_base64(text);
    return body;
}

TEST(ExportPath, TakesDocumentsOnADriveOrAShare) {
    for (const char* path : {R"(C:\out\guide.PDF)", R"(C:\out\guide.htm)", R"(C:/out/a.b.docx)",
                             R"(\\server\share\guide.pdf)", R"(\\?\C:\out\guide.html)", R"(\\?\UNC\s\sh\g.pdf)"}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(check_export_path(path, PathRules::windows));
    }
    for (const char* path : {R"(C:\out\guide.pdf.txt)", R"(C:\out\.pdf)", "guide.pdf", R"(C:guide.pdf)",
                             R"(\\.\C:\guide.pdf)", R"(C:\out\guide.zuvpavix)", R"(C:\out\guide)", ""}) {
        SCOPED_TRACE(path);
        const auto checked = check_export_path(path, PathRules::windows);
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().code, "notExportFile");
        EXPECT_EQ(checked.error().message, kOnlyExports);
    }
}

TEST(ExportHeaders, AnUndecodableHeaderCountsAsMissing) {
    framework::RawBody body{"", {}};
    body.headers["x-path"] = encode_base64(
        "C:\\out\\gu\xC3\xAF"
        "de.pdf");
    body.headers["x-a"] = "Zm9v";        // foo
    body.headers["x-b"] = "Zm9vYg";      // unpadded
    body.headers["x-c"] = "Zm9v\tYmFy";  // a tab breaks the base64
    body.headers["x-d"] = encode_base64("\xFF\xFE");
    body.headers["x-e"] = "Zm9vYh==";  // leftover bits
    body.headers["x-f"] = "Zm9v\xC3\xA9";
    body.headers["x-g"] = "";
    EXPECT_EQ(read_base64_header(body, "x-path"),
              "C:\\out\\gu\xC3\xAF"
              "de.pdf");
    EXPECT_EQ(read_base64_header(body, "x-a"), "foo");
    EXPECT_EQ(read_base64_header(body, "x-g"), "");
    for (const char* name : {"x-b", "x-c", "x-d", "x-e", "x-f", "x-none"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(read_base64_header(body, name), std::nullopt);
    }
}

class ExportFilesTest : public testing::ShellTest {
protected:
    ExportFilesTest() { fs::create_directories(out()); }

    fs::path out() const { return root_ / "out"; }
    fs::path preview() const {
        return root_ / "xdg-data" / "com.zuvrak.pavix" / "preview" / "Walkthrough preview.html";
    }
    framework::Answer send(std::string command, framework::RawBody body) {
        return framework::call_as_page(*app_, std::move(command), "main", std::move(body));
    }
    std::vector<std::string> started() const {
        std::vector<std::string> lines;
        for (const auto& p : desktop_.started_processes()) lines.push_back(p.command_line);
        return lines;
    }
};

TEST_F(ExportFilesTest, AnXPathTargetIsWrittenAndReplaced) {
    start();
    const fs::path target = out() / "guide.pdf";
    write_text_file(target, "old");
    expect_value(send("export_write_file", export_body("%PDF-new", {{"x-path", target.string()}})),
                 json_text(target.string()));
    EXPECT_EQ(read_text_file(target), "%PDF-new");
    EXPECT_EQ(library::testing::names_in(out()), std::vector<std::string>{"guide.pdf"});

    // "x-path" wins; "x-folder" is not even read.
    const fs::path second = out() / "second.docx";
    expect_value(send("export_write_file",
                      export_body("doc", {{"x-path", second.string()}, {"x-folder", "nowhere"}, {"x-name", "x"}})),
                 json_text(second.string()));
    EXPECT_EQ(read_text_file(second), "doc");
}

TEST_F(ExportFilesTest, TheFolderRouteNeverReplacesAFile) {
    start();
    write_text_file(out() / "guide.pdf", "first");
    const auto folder_body = [&](std::string bytes) {
        auto body = export_body(std::move(bytes), {{"x-folder", out().string()}, {"x-name", "guide.pdf"}});
        body.headers["x-path"] = "not base64!";  // counts as missing
        return body;
    };
    expect_value(send("export_write_file", folder_body("second")), json_text((out() / "guide (2).pdf").string()));
    expect_value(send("export_write_file", folder_body("third")), json_text((out() / "guide (3).pdf").string()));
    EXPECT_EQ(read_text_file(out() / "guide.pdf"), "first");
    EXPECT_EQ(read_text_file(out() / "guide (3).pdf"), "third");
}

TEST_F(ExportFilesTest, RefusesWhatHasNoUsableDestination) {
    start();
    struct Case {
        std::vector<std::pair<std::string, std::string>> headers;
        std::string_view code, message;
    };
    const std::string folder = out().string();
    const Case cases[] = {
        {{}, "invalidRequest", "The export has no destination."},
        {{{"x-name", "guide.pdf"}}, "invalidRequest", "The export has no destination."},
        {{{"x-folder", folder}}, "invalidRequest", "The export has no file name."},
        {{{"x-path", ""}}, "notExportFile", kOnlyExports},
        {{{"x-path", "guide.pdf"}}, "notExportFile", kOnlyExports},
        {{{"x-path", (out() / "guide.pdf.txt").string()}}, "notExportFile", kOnlyExports},
        {{{"x-folder", ""}, {"x-name", "guide.pdf"}}, "folderMissing", kExportFolderMissing},
        {{{"x-folder", R"(\\server\share)"}, {"x-name", "guide.pdf"}}, "folderMissing", kExportFolderMissing},
        {{{"x-folder", (out() / "none").string()}, {"x-name", "guide.pdf"}}, "folderMissing", kExportFolderMissing},
        {{{"x-folder", folder}, {"x-name", "a/guide.pdf"}}, "notExportFile", kExportNameInvalid},
        {{{"x-folder", folder}, {"x-name", "guide.txt"}}, "notExportFile", kOnlyExports},
        {{{"x-path", (out() / "none" / "guide.pdf").string()}}, "storage", "No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        expect_command_error(send("export_write_file", export_body("%PDF", c.headers)), c.code, c.message);
    }
    expect_command_error(call("export_write_file", R"({"path":"x"})"), "invalidRequest",
                         "The export arrived in the wrong form.");
    EXPECT_TRUE(library::testing::names_in(out()).empty());
}

TEST(ExportSize, ABodyAtTheLimitIsWrittenAndOneByteMoreIsNot) {
    library::testing::TempFolder folder;
    const auto body = [&](std::string_view name, std::size_t size) {
        return export_body(std::string(size, 'x'), {{"x-path", (folder / name).string()}});
    };
    const auto refused = write_export(body("over.pdf", 11), 10);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "tooLarge");
    EXPECT_EQ(refused.error().message, "The export is too large to save.");
    EXPECT_FALSE(fs::exists(folder / "over.pdf"));
    EXPECT_EQ(write_export(body("at.pdf", 10), 10), (folder / "at.pdf").string());
    EXPECT_EQ(fs::file_size(folder / "at.pdf"), 10u);
}

TEST_F(ExportFilesTest, ShowOpensOrRevealsAnExportAndOnlyRevealsAPackage) {
    start();
    const fs::path pdf = out() / "my guide.pdf";
    const fs::path package = out() / "guide.ZUVPAVIX";
    write_text_file(pdf, "%PDF");
    write_text_file(package, "PK");
    fs::create_directories(out() / "folder.pdf");
    const auto show = [&](const fs::path& path, bool reveal) {
        return call("export_show",
                    R"({"path":)" + json_text(path.string()) + R"(,"reveal":)" + (reveal ? "true" : "false") + "}");
    };
    expect_value(show(pdf, false), "null");
    expect_value(show(pdf, true), "null");
    expect_value(show(package, true), "null");
    expect_command_error(show(package, false), "notExportFile", kOnlyExports);
    expect_command_error(show(out() / "folder.pdf", false), "notFound", "The exported file isn't there any more.");
    expect_command_error(show(out() / "gone.pdf", true), "notFound", "The exported file isn't there any more.");
    expect_command_error(show("guide.zuvpavix", true), "notExportFile", kOnlyExports);
    EXPECT_EQ(started(), (std::vector<std::string>{
                             std::string(kExplorer) + "\"" + pdf.string() + "\"",
                             std::string(kExplorer) + "/select,\"" + pdf.string() + "\"",
                             std::string(kExplorer) + "/select,\"" + package.string() + "\"",
                         }));

    desktop_.fail("CreateProcessW", win32::ERROR_ACCESS_DENIED);
    expect_command_error(show(pdf, false), "openFailed", "Access is denied. (os error 5)");
    expect_framework_error(call("export_show", R"({"path":"x"})"), "command export_show missing required key reveal");
}

TEST_F(ExportFilesTest, ThePreviewIsWrittenAsItCameAndOpened) {
    start();
    const std::string page = "<!DOCTYPE html><title>Walkthrough</title>\xE2\x80\xA2";
    expect_value(send("export_preview", framework::RawBody{page, {}}), "null");
    EXPECT_EQ(read_text_file(preview()), page);
    // The next preview goes into the same file, which a browser may hold open:
    // the holder reads the new page, emptied of the longer old one.
    const int held = ::open(preview().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    expect_value(send("export_preview", framework::RawBody{"<!DOCTYPE html>", {}}), "null");
    EXPECT_EQ(read_text_file(preview()), "<!DOCTYPE html>");
    std::string seen(page.size(), '\0');
    seen.resize(static_cast<std::size_t>(std::max<ssize_t>(0, ::pread(held, seen.data(), seen.size(), 0))));
    ::close(held);
    EXPECT_EQ(seen, "<!DOCTYPE html>");
    EXPECT_EQ(started(), std::vector<std::string>(2, std::string(kExplorer) + "\"" + preview().string() + "\""));

    for (const char* refused : {"<!doctype html><p>", "\xEF\xBB\xBF<!DOCTYPE html>", "<!DOCTYPE html", ""}) {
        SCOPED_TRACE(refused);
        expect_command_error(send("export_preview", framework::RawBody{refused, {}}), "invalidRequest",
                             "Only a walkthrough can be previewed.");
    }
    expect_command_error(call("export_preview"), "invalidRequest", "The preview arrived in the wrong form.");
    EXPECT_EQ(read_text_file(preview()), "<!DOCTYPE html>");
}

TEST_F(ExportFilesTest, TheDefaultFolderIsDownloadsThenTheProfilesDownloadsThenNull) {
    start();
    desktop_.set_known_folder(win32::FOLDERID_Downloads, (root_ / "dl").string());
    expect_value(call("export_default_folder"), json_text((root_ / "dl").string()));
    desktop_.set_known_folder(win32::FOLDERID_Downloads, std::nullopt);
    expect_value(call("export_default_folder"), json_text((root_ / "home" / "Downloads").string()));
    EXPECT_TRUE(fs::is_directory(root_ / "home" / "Downloads"));
    desktop_.set_known_folder(win32::FOLDERID_Profile, std::nullopt);
    expect_value(call("export_default_folder"), "null");
}

TEST_F(ExportFilesTest, AFailureIsLoggedOnOneShortLine) {
    start();
    const auto log_failure = [&](std::string_view format, std::string_view reason) {
        return call("export_log_failure",
                    "{\"format\":" + json_text(format) + ",\"reason\":" + json_text(reason) + "}");
    };
    expect_value(log_failure("pdf (A4)", "Fonts\r\nmissing\u0085 "), "null");
    expect_value(log_failure("word-document-2007!", "  " + std::string(297, 'r') + "\u00e9tail"), "null");
    std::vector<std::string> lines;
    for (const auto& line : log_lines())
        if (line.find("export_files") != std::string::npos) lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[WARN][zuvrak_pavix_lib::export_files] an export (pdfA4) failed: Fonts  missing");
    EXPECT_EQ(lines[1], "[WARN][zuvrak_pavix_lib::export_files] an export (worddocument) failed: " +
                            std::string(297, 'r') + "\u00e9");
    expect_framework_error(call("export_log_failure", R"({"format":"pdf"})"),
                           "command export_log_failure missing required key reason");
}

}  // namespace
}  // namespace pavix::app
