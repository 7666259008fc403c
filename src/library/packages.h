#pragma once
// Guide packages (".zuvpavix"), one file that carries a guide out of its
// library and into another:
//   library_export_zuvpavix {libraryId, guideId, destination, includeOriginals}
//       writes the package to a path the user chose; null.
//   library_export_zuvpavix_to {libraryId, guideId, folder, name, includeOriginals}
//       writes it into the export folder under the name, or the first free
//       numbered name; answers the path written.
//   library_import_zuvpavix {libraryId, source}
//       adds the package's guide to the library as a new guide; answers its
//       summary.
// Without includeOriginals the blurred areas travel pixelated; asking for
// the originals is refused while the organisation locks IncludeOriginals.
// None takes the edit lock: exports only read, imports make a new guide.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "library/library_service.h"
#include "pavix/framework/invoke.h"
#include "pavix/library/guides/guide_summary.h"
#include "system/command_error.h"

namespace pavix::app {

inline constexpr std::string_view kSettingSetByPolicy =
    "Your organisation manages this setting, so it can't be changed here.";

// The policy lock, the library lookup, then the export over `destination`.
[[nodiscard]] std::expected<void, CommandError> export_package_work(LibraryService& service,
                                                                    std::string_view library_id,
                                                                    std::string_view guide_id,
                                                                    std::string_view destination,
                                                                    bool include_originals);

// check_export_destination, then export_package_work; the path written, as
// text (lossily decoded).
[[nodiscard]] std::expected<std::string, CommandError> export_package_to_folder_work(
    LibraryService& service, std::string_view library_id, std::string_view guide_id, std::string_view folder,
    std::string_view name, bool include_originals);

[[nodiscard]] std::expected<library::GuideSummary, CommandError> import_package_work(LibraryService& service,
                                                                                     std::string_view library_id,
                                                                                     std::string_view source);

// Command bodies.
void library_export_zuvpavix(framework::Invoke& call);
void library_export_zuvpavix_to(framework::Invoke& call);
void library_import_zuvpavix(framework::Invoke& call);

}  // namespace pavix::app
