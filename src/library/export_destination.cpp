#include "library/export_destination.h"

#include <fmt/format.h>

namespace pavix::app {

ExportNameParts split_export_name(std::string_view name) noexcept {
    const auto extension = library::file_name_extension(name);
    if (!extension) return {name, {}};
    return {name.substr(0, name.size() - extension->size() - 1), *extension};
}

std::expected<library::Path, CommandError> check_export_destination(std::string_view folder, std::string_view name,
                                                                    library::FileSystem& fs, library::PathRules rules) {
    const CommandError folder_missing{"folderMissing", std::string(kExportFolderMissing)};
    if (!library::is_local_drive_path(folder, rules)) return std::unexpected(folder_missing);
    const library::Path base(folder);
    const auto meta = fs.metadata(base);
    if (!meta || meta->kind != library::FileKind::folder) return std::unexpected(folder_missing);

    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\:") != std::string_view::npos)
        return std::unexpected(CommandError{"notExportFile", std::string(kExportNameInvalid)});

    library::Path candidate = base / name;
    const auto [stem, extension] = split_export_name(name);
    for (int n = 2; fs.metadata(candidate).has_value(); ++n) {
        if (n > kLastExportNumber) return std::unexpected(storage_error(std::string(kExportNamesTaken)));
        candidate = base / fmt::format("{} ({}).{}", stem, n, extension);
    }
    return candidate;
}

}  // namespace pavix::app
