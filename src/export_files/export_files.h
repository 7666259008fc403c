#pragma once
// The application's side of exports: the page renders PDF, Word and
// web-page documents (and the walkthrough preview) itself and sends each
// finished document as a raw body; this module writes it where the user
// chose or into the export folder, opens or reveals an exported file, writes
// and opens the preview, answers the default export folder and logs an export
// that failed in the page. Documents are never parsed or changed.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "pavix/framework/invoke.h"
#include "pavix/library/fs/file_system.h"
#include "pavix/library/util/windows_path.h"
#include "system/command_error.h"

namespace pavix::app {

inline constexpr std::string_view kExportFilesLog = "zuvrak_pavix_lib::export_files";

// The largest document written, in bytes, and the answer to a larger one.
inline constexpr std::uint64_t kMaxExportBytes = 1'073'741'824;
inline const CommandError kExportTooLarge{"tooLarge", "The export is too large to save."};

inline constexpr std::string_view kPreviewFolder = "preview";
inline constexpr std::string_view kPreviewFile = "Walkthrough preview.html";

// The text a "x-" header carries: its value must hold only tabs and visible
// ASCII and be padded base64 of UTF-8 text; anything else counts as absent.
[[nodiscard]] std::optional<std::string> read_base64_header(const framework::RawBody& body, std::string_view name);

// True for "pdf", "docx", "html" and "htm" in any letter case.
[[nodiscard]] bool is_export_extension(std::string_view extension) noexcept;

// A drive or share path (is_drive_or_share_path) whose file name has an
// export extension; else "notExportFile". Looks at the text only.
[[nodiscard]] std::expected<void, CommandError> check_export_path(std::string_view path,
                                                                  library::PathRules rules = library::kNativePathRules);

// export_write_file's work on a raw body: the target from "x-path", or from
// "x-folder" and "x-name" through check_export_destination; then the path and
// size checks and the atomic write. Answers the path written, as text.
[[nodiscard]] std::expected<std::string, CommandError> write_export(
    const framework::RawBody& body, std::uint64_t max_bytes = kMaxExportBytes,
    library::FileSystem& fs = library::default_file_system());

// Explorer opening the file with the program Windows associates with it: the
// path is its one argument, quoted by the Windows command-line rules.
[[nodiscard]] std::expected<void, CommandError> open_with_explorer(const library::Path& file);

// The one-line warning export_log_failure writes: "an export ({label}) failed:
// {reason}", the label being the first 12 ASCII letters and digits of the
// format, the reason its first 300 characters with control characters as
// blanks, trimmed.
[[nodiscard]] std::string export_failure_message(std::string_view format, std::string_view reason);

// Command bodies.
void export_write_file(framework::Invoke& call);
void export_show(framework::Invoke& call);
void export_preview(framework::Invoke& call);
void export_default_folder(framework::Invoke& call);
void export_log_failure(framework::Invoke& call);

}  // namespace pavix::app
