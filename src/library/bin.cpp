#include "library/bin.h"

#include "library/edit_lock_session.h"
#include "library/frame.h"
#include "ocr/ocr_cache.h"
#include "pavix/base/try.h"
#include "pavix/framework/args.h"
#include "pavix/json/writer.h"
#include "pavix/library/guides/bin.h"
#include "pavix/library/guides/guides.h"

namespace pavix::app {

using std::filesystem::path;

namespace {

void write_bin_entry(json::Writer& writer, const library::BinEntry& entry) {
    writer.begin_object()
        .key("trashId")
        .string(entry.trash_id)
        .key("guideId")
        .string(entry.guide_id)
        .key("title")
        .string(entry.title)
        .key("deletedAt")
        .string(entry.deleted_at)
        .end_object();
}

std::string serialize_bin_entries(const std::vector<library::BinEntry>& entries) {
    return json::compact_text([&](json::Writer& writer) {
        writer.begin_array();
        for (const library::BinEntry& entry : entries) write_bin_entry(writer, entry);
        writer.end_array();
    });
}

}  // namespace

void remove_guide_ocr_cache(const path& library_root, std::string_view guide_id, const std::optional<path>& ocr_folder,
                            library::FileSystem& fs) {
    const auto folder = library::resolve_guide_folder(library_root, guide_id, fs);
    if (!folder) return;  // the move reports it
    const path media = *folder / "media";
    std::vector<SizedFile> files;
    if (auto listing = fs.list_folder(media)) {
        for (const auto& entry : *listing) {
            if (entry && entry->kind == library::FileKind::file) files.push_back({media / entry->name, entry->size});
        }
    } else if (listing.error().kind() != library::IoErrorKind::not_found) {
        return;
    }
    if (!ocr_folder || files.empty()) return;
    remove_cached_readings_of_sized_files(*ocr_folder, files, fs);
}

std::expected<library::BinEntry, CommandError> trash_guide_work(LibraryService& service,
                                                                const library::LockService& locks,
                                                                const std::optional<path>& ocr_folder,
                                                                std::string_view library_id,
                                                                std::string_view guide_id) {
    const path root = PAVIX_TRY(library_root_for_id(service, library_id));
    PAVIX_TRY(require_edit_lock(root, guide_id, locks, *service.fs));
    // Text read from these screenshots must not outlive the guide on this PC.
    remove_guide_ocr_cache(root, guide_id, ocr_folder, *service.fs);
    return from_store(library::trash_guide(root, guide_id, *service.fs, *service.clock));
}

std::expected<std::vector<library::BinEntry>, CommandError> list_trash_work(LibraryService& service,
                                                                            std::string_view library_id) {
    const path root = PAVIX_TRY(library_root_for_id(service, library_id));
    return from_store(library::list_bin(root, *service.fs, *service.clock));
}

std::expected<library::GuideSummary, CommandError> restore_guide_work(LibraryService& service,
                                                                      std::string_view library_id,
                                                                      std::string_view trash_id) {
    const path root = PAVIX_TRY(library_root_for_id(service, library_id));
    return from_store(library::restore_from_bin(root, trash_id, *service.fs));
}

std::expected<void, CommandError> delete_trashed_work(LibraryService& service, std::string_view library_id,
                                                      std::string_view trash_id) {
    const path root = PAVIX_TRY(library_root_for_id(service, library_id));
    return from_store(library::delete_bin_entry(root, trash_id, *service.fs));
}

std::expected<std::size_t, CommandError> empty_trash_work(LibraryService& service, std::string_view library_id) {
    const path root = PAVIX_TRY(library_root_for_id(service, library_id));
    return from_store(library::empty_bin(root, *service.fs, *service.clock));
}

std::string serialize_bin_entry(const library::BinEntry& entry) {
    return json::compact_text([&](json::Writer& writer) { write_bin_entry(writer, entry); });
}

void library_trash_guide(framework::Invoke& call) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    EditLockSession& locks = *PAVIX_READ_CALL(call, framework::service<EditLockSession>(call, "locks"));
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    const auto guide_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "guideId"));
    auto entry = trash_guide_work(service, *locks.locks, ocr_cache_folder(*call.app), library_id, guide_id);
    if (!entry) return respond_json_text(call.responder, std::unexpected(entry.error()));
    respond_json_text(call.responder, serialize_bin_entry(*entry));
}

void library_list_trash(framework::Invoke& call) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    auto entries = list_trash_work(service, library_id);
    if (!entries) return respond_json_text(call.responder, std::unexpected(entries.error()));
    respond_json_text(call.responder, serialize_bin_entries(*entries));
}

void library_restore_guide(framework::Invoke& call) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    const auto trash_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "trashId"));
    respond_guide_summary(call.responder, restore_guide_work(service, library_id, trash_id));
}

void library_delete_trashed(framework::Invoke& call) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    const auto trash_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "trashId"));
    respond_null(call.responder, delete_trashed_work(service, library_id, trash_id));
}

void library_empty_trash(framework::Invoke& call) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    auto deleted = empty_trash_work(service, library_id);
    if (!deleted) return respond_json_text(call.responder, std::unexpected(deleted.error()));
    respond_json_text(call.responder, std::to_string(*deleted));
}

}  // namespace pavix::app
