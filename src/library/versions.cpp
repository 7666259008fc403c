#include "library/versions.h"

#include "library/frame.h"
#include "pavix/base/try.h"
#include "pavix/framework/args.h"
#include "pavix/library/guides/guide_summary.h"
#include "pavix/library/guides/versions.h"
#include "pavix/library/json_files.h"

namespace pavix::app {

namespace {

using std::filesystem::path;

std::expected<std::string, CommandError> list_versions_work(LibraryService& service, std::string_view library_id,
                                                            std::string_view guide_id) {
    const path root = PAVIX_TRY(library_root_for_id(service, library_id));
    const auto versions = PAVIX_TRY(from_store(library::list_versions(root, guide_id, *service.fs)));
    return json::compact_text([&](json::Writer& writer) {
        writer.begin_array();
        for (const library::VersionInfo& info : versions) serialize_version_info(writer, info);
        writer.end_array();
    });
}

// The version's guide.json and steps as stored, unchecked.
std::expected<std::string, CommandError> load_version_work(LibraryService& service, std::string_view library_id,
                                                           std::string_view guide_id, std::string_view version_id) {
    const path root = PAVIX_TRY(library_root_for_id(service, library_id));
    const path version = PAVIX_TRY(from_store(library::version_folder(root, guide_id, version_id, *service.fs)));
    const json::Value guide = PAVIX_TRY(from_store(library::read_json_file(version / "guide.json", *service.fs)));
    return serialize_guide_with_steps(guide, library::load_steps(version / "steps", *service.fs));
}

}  // namespace

void serialize_version_info(json::Writer& writer, const library::VersionInfo& info) {
    library::json_record(std::type_identity<library::VersionInfo>{}).write(writer, info);
}

std::expected<std::string, CommandError> save_version_work(LibraryService& service, UserCell& user,
                                                           std::string_view library_id, std::string_view guide_id,
                                                           std::string_view note) {
    const std::string author = current_author_name(user);
    const path root = PAVIX_TRY(library_root_for_id(service, library_id));
    const library::VersionInfo info =
        PAVIX_TRY(from_store(library::save_version(root, guide_id, note, author, *service.fs)));
    return json::compact_text([&](json::Writer& writer) { serialize_version_info(writer, info); });
}

void library_save_version(framework::Invoke& call) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    User& user = *PAVIX_READ_CALL(call, framework::service<User>(call, "user"));
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    const auto guide_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "guideId"));
    const auto note = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "note"));
    respond_json_text(call.responder, save_version_work(service, *user.cell, library_id, guide_id, note));
}

void library_list_versions(framework::Invoke& call) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    const auto guide_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "guideId"));
    respond_json_text(call.responder, list_versions_work(service, library_id, guide_id));
}

void library_load_version(framework::Invoke& call) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    const auto guide_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "guideId"));
    const auto version_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "versionId"));
    respond_json_text(call.responder, load_version_work(service, library_id, guide_id, version_id));
}

}  // namespace pavix::app
