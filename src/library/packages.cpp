#include "library/packages.h"

#include "library/export_destination.h"
#include "library/frame.h"
#include "pavix/base/try.h"
#include "pavix/base/utf.h"
#include "pavix/framework/args.h"
#include "pavix/json/write.h"
#include "pavix/library/package/export.h"
#include "pavix/library/package/import.h"
#include "system/policy.h"

namespace pavix::app {

std::expected<void, CommandError> export_package_work(LibraryService& service, std::string_view library_id,
                                                      std::string_view guide_id, std::string_view destination,
                                                      bool include_originals) {
    if (include_originals && policy_locks_setting("IncludeOriginals"))
        return std::unexpected(CommandError{"setByPolicy", std::string(kSettingSetByPolicy)});
    const std::filesystem::path root = PAVIX_TRY(library_root_for_id(service, library_id));
    return from_store(
        library::export_guide_package(root, guide_id, library::Path(destination), include_originals, *service.fs));
}

std::expected<std::string, CommandError> export_package_to_folder_work(LibraryService& service,
                                                                       std::string_view library_id,
                                                                       std::string_view guide_id,
                                                                       std::string_view folder, std::string_view name,
                                                                       bool include_originals) {
    const library::Path destination = PAVIX_TRY(check_export_destination(folder, name, *service.fs));
    const std::string text = base::utf8_lossy(destination.native());
    PAVIX_TRY(export_package_work(service, library_id, guide_id, text, include_originals));
    return text;
}

std::expected<library::GuideSummary, CommandError> import_package_work(LibraryService& service,
                                                                       std::string_view library_id,
                                                                       std::string_view source) {
    const std::filesystem::path root = PAVIX_TRY(library_root_for_id(service, library_id));
    return from_store(library::import_guide_package(root, source, *service.fs));
}

void library_export_zuvpavix(framework::Invoke& call) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    const auto guide_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "guideId"));
    const auto destination = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "destination"));
    const bool include_originals = PAVIX_READ_CALL(call, framework::arg<bool>(call, "includeOriginals"));
    respond_null(call.responder, export_package_work(service, library_id, guide_id, destination, include_originals));
}

void library_export_zuvpavix_to(framework::Invoke& call) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    const auto guide_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "guideId"));
    const auto folder = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "folder"));
    const auto name = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "name"));
    const bool include_originals = PAVIX_READ_CALL(call, framework::arg<bool>(call, "includeOriginals"));
    auto written = export_package_to_folder_work(service, library_id, guide_id, folder, name, include_originals);
    if (!written) return reject(call.responder, written.error());
    std::string reply;
    json::write_json_string(*written, reply);
    call.responder.resolve_json_text(reply);
}

void library_import_zuvpavix(framework::Invoke& call) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    const auto source = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "source"));
    respond_guide_summary(call.responder, import_package_work(service, library_id, source));
}

}  // namespace pavix::app
