#include "user_files/user_files.h"

#include "pavix/base/ascii.h"
#include "pavix/base/utf.h"
#include "pavix/framework/args.h"
#include "pavix/library/fs/atomic_write.h"

namespace pavix::app {
namespace {

// The text std::io gives for a file that is not UTF-8, which the page shows
// as the storage failure's detail.
constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";

CommandError not_of_kind(const UserFileKind& kind) { return {kind.code, std::string(kind.message)}; }

void read_command(framework::Invoke& call, const UserFileKind& kind) {
    auto path = framework::arg<std::string>(call, "path");
    if (!path) return call.responder.reject_text(path.error());
    auto text = read_user_file(kind, *path);
    if (!text) return reject(call.responder, text.error());
    call.responder.resolve(json::Value(std::move(*text)));
}

void write_command(framework::Invoke& call, const UserFileKind& kind) {
    auto path = framework::arg<std::string>(call, "path");
    if (!path) return call.responder.reject_text(path.error());
    auto contents = framework::arg<std::string>(call, "contents");
    if (!contents) return call.responder.reject_text(contents.error());
    if (auto written = write_user_file(kind, *path, *contents); !written)
        return reject(call.responder, written.error());
    call.responder.resolve(nullptr);
}

}  // namespace

std::expected<void, CommandError> check_user_file_path(const UserFileKind& kind, std::string_view path,
                                                       library::PathRules rules) {
    if (!library::is_drive_or_share_path(path, rules)) return std::unexpected(not_of_kind(kind));
    const auto name = library::path_file_name(path, rules);
    const auto extension = name ? library::file_name_extension(*name) : std::nullopt;
    if (!extension || !base::eq_ignore_ascii_case(*extension, kind.extension))
        return std::unexpected(not_of_kind(kind));
    return {};
}

std::expected<void, CommandError> write_user_file(const UserFileKind& kind, std::string_view path,
                                                  std::string_view contents, library::FileSystem& fs) {
    if (auto checked = check_user_file_path(kind, path); !checked) return checked;
    if (contents.size() > kind.max_bytes)
        return std::unexpected(CommandError{kind.code, std::string(kUserFileTooLarge)});
    if (auto written = library::write_file_atomically(library::Path(path), library::bytes_of(contents), fs); !written)
        return std::unexpected(storage_error(written.error().text()));
    return {};
}

std::expected<std::string, CommandError> read_user_file(const UserFileKind& kind, std::string_view path,
                                                        library::FileSystem& fs) {
    if (auto checked = check_user_file_path(kind, path); !checked) return std::unexpected(checked.error());
    const library::Path file(path);
    const auto meta = fs.metadata(file);
    if (!meta) return std::unexpected(storage_error(meta.error().text()));
    if (meta->size > kind.max_bytes) return std::unexpected(not_of_kind(kind));
    auto text = fs.read_file(file, kind.max_bytes);
    if (!text) return std::unexpected(storage_error(text.error().text()));
    // The file grew after its size was read: it is now too large all the same.
    if (text->size() > kind.max_bytes) return std::unexpected(not_of_kind(kind));
    if (!base::is_valid_utf8(*text)) return std::unexpected(storage_error(std::string(kNotUtf8)));
    return std::move(*text);
}

void settings_read_file(framework::Invoke& call) { read_command(call, kSettingsFile); }
void settings_write_file(framework::Invoke& call) { write_command(call, kSettingsFile); }
void backup_read_file(framework::Invoke& call) { read_command(call, kBackupFile); }
void backup_write_file(framework::Invoke& call) { write_command(call, kBackupFile); }
void brands_read_file(framework::Invoke& call) { read_command(call, kBrandFile); }
void brands_write_file(framework::Invoke& call) { write_command(call, kBrandFile); }

}  // namespace pavix::app
