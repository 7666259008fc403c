#include "shell/page_settings.h"

#include <fmt/format.h>

#include <span>

#include "pavix/library/fs/atomic_write.h"
#include "pavix/library/json_files.h"

namespace pavix::app {

framework::PageStorageFile page_settings_file(std::filesystem::path file, library::FileSystem& fs) {
    return {
        .read = [file, &fs]() -> std::expected<std::optional<std::string>, std::string> {
            auto text = fs.read_file(file, library::kJsonFileLimit);
            if (!text) {
                if (text.error().kind() == library::IoErrorKind::not_found) return std::nullopt;
                return std::unexpected(fmt::format("{}: {}", file.string(), text.error().text()));
            }
            if (text->size() > library::kJsonFileLimit)
                return std::unexpected(
                    fmt::format("{} is larger than {} bytes", file.string(), library::kJsonFileLimit));
            return std::move(*text);
        },
        .write = [file, &fs](const std::string& text) -> std::expected<void, std::string> {
            auto written = fs.create_folder_all(file.parent_path());
            if (written)
                written = library::write_file_atomically(file, std::as_bytes(std::span(text)), fs,
                                                         library::FileAccess::owner);
            if (!written) return std::unexpected(fmt::format("{}: {}", file.string(), written.error().text()));
            return {};
        },
        .remove = [file, &fs]() -> std::expected<void, std::string> {
            auto removed = fs.remove_file(file);
            if (!removed && removed.error().kind() != library::IoErrorKind::not_found)
                return std::unexpected(fmt::format("{}: {}", file.string(), removed.error().text()));
            return {};
        },
    };
}

}  // namespace pavix::app
