#include "library/fingerprints.h"

#include "library/frame.h"
#include "pavix/base/try.h"
#include "pavix/framework/args.h"
#include "pavix/library/guides/fingerprint.h"

namespace pavix::app {

namespace {

using std::filesystem::path;

std::expected<std::string, CommandError> fingerprint_reply(std::expected<std::string, library::LibraryError> done) {
    const std::string text = PAVIX_TRY(from_store(std::move(done)));
    return json::compact_text([&](json::Writer& writer) { writer.string(text); });
}

std::expected<std::string, CommandError> guide_fingerprint_work(LibraryService& service, std::string_view library_id,
                                                                std::string_view guide_id) {
    const path root = PAVIX_TRY(library_root_for_id(service, library_id));
    return fingerprint_reply(library::guide_fingerprint(root, guide_id, *service.fs));
}

std::expected<std::string, CommandError> library_fingerprint_work(LibraryService& service,
                                                                  std::string_view library_id) {
    const path root = PAVIX_TRY(library_root_for_id(service, library_id));
    return fingerprint_reply(library::library_fingerprint(root, *service.fs));
}

}  // namespace

void library_guide_fingerprint(framework::Invoke& call) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    const auto guide_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "guideId"));
    respond_json_text(call.responder, guide_fingerprint_work(service, library_id, guide_id));
}

void library_fingerprint(framework::Invoke& call) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    respond_json_text(call.responder, library_fingerprint_work(service, library_id));
}

}  // namespace pavix::app
