#include "library/guide_list.h"

#include "library/edit_lock_session.h"
#include "library/frame.h"
#include "ocr/ocr_cache.h"
#include "pavix/base/try.h"
#include "pavix/framework/args.h"
#include "pavix/framework/plugins/log.h"
#include "pavix/library/guides/guides.h"

namespace pavix::app {

namespace {

using std::filesystem::path;

std::expected<std::string, CommandError> load_guide_work(LibraryService& service, std::string_view library_id,
                                                         std::string_view guide_id) {
    const path root = PAVIX_TRY(library_root_for_id(service, library_id));
    const library::GuideWithSteps loaded =
        PAVIX_TRY(from_store(library::load_guide_with_steps(root, guide_id, *service.fs)));
    return serialize_guide_with_steps(loaded.guide, loaded.steps);
}

std::expected<std::string, CommandError> guide_stats_work(LibraryService& service, std::string_view library_id,
                                                          std::string_view guide_id) {
    const path root = PAVIX_TRY(library_root_for_id(service, library_id));
    const library::GuideStats stats = PAVIX_TRY(from_store(library::guide_media_stats(root, guide_id, *service.fs)));
    return json::compact_text([&](json::Writer& writer) {
        writer.begin_object().key("pictures").integer(stats.pictures).key("bytes").integer(stats.bytes).end_object();
    });
}

std::expected<std::string, CommandError> guide_meta_work(LibraryService& service, std::string_view library_id,
                                                         std::string_view guide_id) {
    const path root = PAVIX_TRY(library_root_for_id(service, library_id));
    const library::GuideMeta meta = PAVIX_TRY(from_store(library::read_guide_meta(root, guide_id, *service.fs)));
    return json::compact_text([&](json::Writer& writer) {
        writer.begin_object().key("lock").value(meta.lock).key("history").value(meta.history).end_object();
    });
}

// The bodies that take the library and one guide.
using GuideWork = std::expected<std::string, CommandError> (*)(LibraryService&, std::string_view, std::string_view);

void run_guide_work(framework::Invoke& call, GuideWork work) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    const auto guide_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "guideId"));
    respond_json_text(call.responder, work(service, library_id, guide_id));
}

}  // namespace

std::expected<std::string, CommandError> list_guides_work(
    LibraryService& service, std::string_view library_id, const library::LockService* locks,
    std::function<void(const std::filesystem::path&)> before_original_deleted) {
    const path root = PAVIX_TRY(library_root_for_id(service, library_id));
    std::optional<library::LockOwner> self;
    if (locks != nullptr && service.user) self = make_lock_owner(*locks, current_author_name(*service.user));
    library::MendingRun run{
        .self = self ? &*self : nullptr,
        .libraries = {},
        .before_original_deleted = std::move(before_original_deleted),
        .tell = [](const std::string& what) { framework::logger(kLibraryLogTarget)->warn("{}", what); }};
    {
        const HeldLibraryRegistry held = PAVIX_TRY(open_library_registry(service));
        for (const library::LibraryEntry& entry : held.registry().entries) run.libraries.push_back(entry.path);
    }
    const auto summaries = PAVIX_TRY(
        from_store(library::list_guides(root, *service.fs, *service.clock, library::kListGuidesWorkers, run)));
    return json::compact_text([&](json::Writer& writer) {
        writer.begin_array();
        for (const library::GuideSummary& summary : summaries) serialize_guide_summary(writer, summary);
        writer.end_array();
    });
}

void library_list_guides(framework::Invoke& call) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    respond_json_text(call.responder, list_guides_work(service, library_id, lock_service_state(*call.app),
                                                       forget_cached_readings(*call.app)));
}

void library_load_guide(framework::Invoke& call) { run_guide_work(call, &load_guide_work); }

void library_guide_stats(framework::Invoke& call) { run_guide_work(call, &guide_stats_work); }

void library_guide_meta(framework::Invoke& call) { run_guide_work(call, &guide_meta_work); }

}  // namespace pavix::app
