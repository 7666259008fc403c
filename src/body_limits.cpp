#include "body_limits.h"

#include <string_view>

#include "export_files/export_files.h"
#include "export_files/fonts.h"
#include "library/frame.h"
#include "ocr/ocr_cache.h"
#include "ocr/privacy_ocr.h"
#include "pavix/framework/permissions.h"
#include "pavix/json/write.h"
#include "pavix/library/media/picture_import.h"
#include "system/command_error.h"
#include "user_files/brands.h"
#include "user_files/user_files.h"

namespace pavix::app {
namespace {

framework::BodyLimit refused_with(std::uint64_t bytes, const CommandError& error) {
    return {bytes, json::to_json_compact(command_error_to_json(error))};
}

// A file's text sent as a JSON string: escaping at most doubles a JSON
// text (each quotation mark and backslash, each line break and tab).
framework::BodyLimit user_file_limit(const UserFileKind& kind) {
    return refused_with(2 * kind.max_bytes + kCallArgumentsRoom,
                        CommandError{kind.code, std::string(kUserFileTooLarge)});
}

constexpr std::string_view kDocumentCommands[] = {
    "library_create_from_parts",   "library_save_draft",       "library_save_guide", "library_save_step",
    "library_write_guide_history", "recorder_append_step",     "recorder_finalize",  "recorder_save_draft",
    "recorder_save_draft_guide",   "recorder_save_draft_step",
};

}  // namespace

framework::BodyLimits command_body_limits() {
    framework::BodyLimits limits;
    // Raw bodies: the bytes themselves.
    limits.set(
        "library_import_image",
        refused_with(library::kImportFileLimit, library_error_to_command_error(library::LibraryError::unsupported_image(
                                                    std::string(library::kImportFileTooLarge)))));
    limits.set("privacy_ocr", refused_with(kOcrPictureLimit, kScreenshotTooLarge));
    limits.set("fonts_check", refused_with(kMaxCheckedFontBytes, kNotFont));
    limits.set("export_write_file", refused_with(kMaxExportBytes, kExportTooLarge));
    // The walkthrough page that the export writes as a web-page document.
    limits.set("export_preview", {kMaxExportBytes, {}});
    // JSON calls.
    limits.set("settings_write_file", user_file_limit(kSettingsFile));
    limits.set("backup_write_file", user_file_limit(kBackupFile));
    limits.set("brands_write_file", user_file_limit(kBrandFile));
    // The page's compact profile is no longer than the pretty one stored.
    for (const char* command : {"brands_save", "brands_save_managed"})
        limits.set(command, refused_with(kMaxBrandProfileBytes + kCallArgumentsRoom, kBrandTooLarge));
    for (const std::string_view command : kDocumentCommands) limits.set(std::string(command), {kDocumentCallBytes, {}});
    limits.set(std::string(framework::ops::kStorageKeep), {kPageJournalBytes, {}});
    return limits;
}

}  // namespace pavix::app
