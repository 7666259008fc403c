#include "library/guide_search.h"

#include "library/frame.h"
#include "pavix/base/try.h"
#include "pavix/framework/args.h"
#include "pavix/json/writer.h"
#include "pavix/library/search/search.h"

namespace pavix::app {

std::expected<std::string, CommandError> search_guides(LibraryService& service, std::string_view library_id,
                                                       std::string_view query) {
    // Taken before the lookup, so that even a refused search stops older ones.
    const std::uint64_t generation = library::start_library_search();
    const std::filesystem::path root = PAVIX_TRY(library_root_for_id(service, library_id));
    const std::vector<std::string> terms = library::split_search_terms(query);
    const std::vector<library::SearchHit> hits =
        PAVIX_TRY(from_store(library::search_library_guides_from(root, terms, generation, *service.fs)));
    return json::compact_text([&](json::Writer& writer) { library::write_search_hits(writer, hits); });
}

void library_search_guides(framework::Invoke& call) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    const auto query = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "query"));
    respond_json_text(call.responder, search_guides(service, library_id, query));
}

}  // namespace pavix::app
