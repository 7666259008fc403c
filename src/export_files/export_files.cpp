#include "export_files/export_files.h"

#include <fmt/format.h>

#include <array>

#include "export_files/base64.h"
#include "library/export_destination.h"
#include "ocr/privacy_ocr.h"
#include "pavix/base/ascii.h"
#include "pavix/base/utf.h"
#include "pavix/framework/app.h"
#include "pavix/framework/args.h"
#include "pavix/framework/plugins/log.h"
#include "pavix/library/fs/atomic_write.h"
#include "pavix/library/util/library_registry.h"
#include "pavix/text/unicode.h"
#include "system/app_folder.h"
#include "system/shell_open.h"

namespace pavix::app {
namespace {

constexpr std::array<std::string_view, 4> kExportExtensions = {"pdf", "docx", "html", "htm"};
constexpr std::string_view kPackageExtension = "zuvpavix";
constexpr std::string_view kPreviewStart = "<!DOCTYPE html>";

constexpr std::size_t kFormatLabelLength = 12;
constexpr std::size_t kFailureReasonLength = 300;

const CommandError kNotExportFile{"notExportFile", "Exports can only be saved as PDF, Word or web page files."};
const CommandError kExportGone{"notFound", "The exported file isn't there any more."};

CommandError invalid_request(std::string_view message) { return {"invalidRequest", std::string(message)}; }

bool is_control_character(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// The preview replaces the previous one by a plain write into the same file,
// which a browser may still hold open: a torn preview is harmless, and the
// next one replaces it.
std::expected<void, library::IoError> write_plainly(const library::Path& file, std::string_view bytes,
                                                    library::FileSystem& fs) {
    auto created = fs.create_or_truncate(file);
    if (!created) return std::unexpected(created.error());
    if (auto written = library::write_all_bytes(**created, library::bytes_of(bytes)); !written) return written;
    return (*created)->close();
}

}  // namespace

std::optional<std::string> read_base64_header(const framework::RawBody& body, std::string_view name) {
    const auto value = plain_header(body, name);
    if (!value) return std::nullopt;
    auto bytes = decode_base64(*value);
    if (!bytes || !base::is_valid_utf8(*bytes)) return std::nullopt;
    return bytes;
}

bool is_export_extension(std::string_view extension) noexcept {
    return std::ranges::any_of(kExportExtensions, [extension](std::string_view known) {
        return base::eq_ignore_ascii_case(extension, known);
    });
}

std::expected<void, CommandError> check_export_path(std::string_view path, library::PathRules rules) {
    if (!library::is_drive_or_share_path(path, rules)) return std::unexpected(kNotExportFile);
    const auto name = library::path_file_name(path, rules);
    const auto extension = name ? library::file_name_extension(*name) : std::nullopt;
    if (!extension || !is_export_extension(*extension)) return std::unexpected(kNotExportFile);
    return {};
}

std::expected<std::string, CommandError> write_export(const framework::RawBody& body, std::uint64_t max_bytes,
                                                      library::FileSystem& fs) {
    std::string target;
    if (auto path = read_base64_header(body, "x-path")) {
        target = std::move(*path);
    } else if (auto folder = read_base64_header(body, "x-folder")) {
        const auto name = read_base64_header(body, "x-name");
        if (!name) return std::unexpected(invalid_request("The export has no file name."));
        auto chosen = check_export_destination(*folder, *name, fs);
        if (!chosen) return std::unexpected(chosen.error());
        target = library::path_text(*chosen);
    } else {
        return std::unexpected(invalid_request("The export has no destination."));
    }
    if (auto checked = check_export_path(target); !checked) return std::unexpected(checked.error());
    if (body.bytes.size() > max_bytes) return std::unexpected(kExportTooLarge);
    if (auto written = library::write_file_atomically(library::Path(target), library::bytes_of(body.bytes), fs);
        !written)
        return std::unexpected(storage_error(written.error().text()));
    return target;
}

std::expected<void, CommandError> open_with_explorer(const library::Path& file) {
    auto explorer = windows_program("explorer.exe");
    if (!explorer) return std::unexpected(explorer.error());
    return spawn_detached_process({*explorer, {{library::path_text(file)}}});
}

std::string export_failure_message(std::string_view format, std::string_view reason) {
    std::string label;
    for (const char c : format) {
        if (label.size() == kFormatLabelLength) break;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) label += c;
    }
    std::string line;
    const std::string_view whole = base::truncate_scalars(reason, kFailureReasonLength);
    for (std::size_t pos = 0; pos < whole.size();) {
        const std::size_t start = pos;
        const auto c = base::decode_utf8(whole, pos);
        if (c && is_control_character(*c))
            line += ' ';
        else
            line.append(whole.substr(start, pos - start));
    }
    return fmt::format("an export ({}) failed: {}", label, text::trim_white_space(line));
}

void export_write_file(framework::Invoke& call) {
    const auto* body = std::get_if<framework::RawBody>(&call.payload);
    if (!body) return reject(call.responder, invalid_request("The export arrived in the wrong form."));
    auto written = write_export(*body);
    if (!written) return reject(call.responder, written.error());
    call.responder.resolve(json::Value(std::move(*written)));
}

void export_show(framework::Invoke& call) {
    auto path = framework::arg<std::string>(call, "path");
    if (!path) return call.responder.reject_text(path.error());
    auto reveal = framework::arg<bool>(call, "reveal");
    if (!reveal) return call.responder.reject_text(reveal.error());

    const auto name = library::path_file_name(*path, library::kNativePathRules);
    const auto extension = name ? library::file_name_extension(*name) : std::nullopt;
    // A package the page has just saved can be revealed, never opened.
    if (*reveal && extension && base::eq_ignore_ascii_case(*extension, kPackageExtension)) {
        if (!library::is_drive_or_share_path(*path)) return reject(call.responder, kNotExportFile);
    } else if (auto checked = check_export_path(*path); !checked) {
        return reject(call.responder, checked.error());
    }
    const library::Path file(*path);
    const auto meta = library::default_file_system().metadata(file);
    if (!meta || meta->kind != library::FileKind::file) return reject(call.responder, kExportGone);
    auto shown = *reveal ? reveal_in_explorer(file) : open_with_explorer(file);
    if (!shown) return reject(call.responder, shown.error());
    call.responder.resolve(nullptr);
}

void export_preview(framework::Invoke& call) {
    const auto* body = std::get_if<framework::RawBody>(&call.payload);
    if (!body) return reject(call.responder, invalid_request("The preview arrived in the wrong form."));
    if (!body->bytes.starts_with(kPreviewStart))
        return reject(call.responder, invalid_request("Only a walkthrough can be previewed."));
    auto local = app_local_data_folder(*call.app);
    if (!local) return reject(call.responder, storage_error(local.error()));
    library::FileSystem& fs = library::default_file_system();
    const library::Path folder = *local / kPreviewFolder;
    if (auto made = fs.create_folder_all(folder); !made)
        return reject(call.responder, storage_error(made.error().text()));
    const library::Path file = folder / kPreviewFile;
    if (auto written = write_plainly(file, body->bytes, fs); !written)
        return reject(call.responder, storage_error(written.error().text()));
    if (auto opened = open_with_explorer(file); !opened) return reject(call.responder, opened.error());
    call.responder.resolve(nullptr);
}

void export_default_folder(framework::Invoke& call) {
    auto folder = known_folder(win32::FOLDERID_Downloads);
    if (!folder) folder = profile_subfolder("Downloads");
    if (!folder) return call.responder.resolve(nullptr);
    call.responder.resolve(json::Value(library::path_text(*folder)));
}

void export_log_failure(framework::Invoke& call) {
    auto format = framework::arg<std::string>(call, "format");
    if (!format) return call.responder.reject_text(format.error());
    auto reason = framework::arg<std::string>(call, "reason");
    if (!reason) return call.responder.reject_text(reason.error());
    framework::logger(kExportFilesLog)->warn("{}", export_failure_message(*format, *reason));
    call.responder.resolve(nullptr);
}

}  // namespace pavix::app
