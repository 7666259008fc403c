#include "library/creation.h"

#include "library/frame.h"
#include "pavix/base/try.h"
#include "pavix/framework/args.h"
#include "pavix/json/value.h"
#include "pavix/library/guides/guide_save.h"
#include "pavix/library/guides/guides.h"
#include "pavix/library/guides/new_guide.h"
#include "pavix/library/json_files.h"
#include "pavix/library/util/timestamp.h"
#include "pavix/library/util/unique_suffix.h"

namespace pavix::app {

namespace {

using std::filesystem::path;

// The fourteen members of a new guide (an Object keeps them in ASCII order).
json::Value new_guide_document(const std::string& id, const std::string& title, const std::string& author,
                               const std::string& now) {
    return json::Object{
        {"brandProfileId", nullptr}, {"createdAt", now},      {"createdBy", author},
        {"description", ""},         {"formatVersion", 1},    {"id", id},
        {"intro", nullptr},          {"outro", nullptr},      {"owner", author},
        {"reviewBy", nullptr},       {"tags", json::Array{}}, {"title", title},
        {"updatedAt", now},          {"updatedBy", author},
    };
}

// Writes the guide's folder in `staging` and renames it into place.
std::expected<void, library::LibraryError> write_new_guide(const path& staging, const path& final_folder,
                                                           const json::Value& document, library::FileSystem& fs) {
    PAVIX_TRY(fs.create_folder_all(staging / "steps"));
    PAVIX_TRY(fs.create_folder_all(staging / "media"));
    PAVIX_TRY(library::write_json_new_file(staging / "guide.json", document, fs));
    PAVIX_TRY(library::rename_into_place(staging, final_folder, fs));
    return {};
}

std::string timestamp_text(const platform::Clock& clock) {
    using namespace std::chrono;
    const auto now = clock.system_now();
    const auto seconds = floor<std::chrono::seconds>(now);
    const auto nanos = static_cast<std::uint32_t>(duration_cast<nanoseconds>(now - seconds).count());
    return library::format_timestamp(library::DateTime::from_utc(sys_seconds(seconds.time_since_epoch()), nanos))
        .value_or("");
}

}  // namespace

std::expected<std::string, CommandError> create_guide(LibraryService& service, UserCell& user,
                                                      std::string_view library_id, std::string_view title) {
    const std::string author = current_author_name(user);
    const path root = PAVIX_TRY(library_root_for_id(service, library_id));
    const std::string id = library::unique_temp_suffix();
    const std::string now = timestamp_text(*service.clock);
    const std::string accepted = PAVIX_TRY(from_store(library::validate_guide_title(title)));
    const json::Value document = new_guide_document(id, accepted, author, now);
    const path staging = library::guide_staging_folder(root, id);
    if (auto written = write_new_guide(staging, library::guides_folder(root) / id, document, *service.fs); !written) {
        (void)service.fs->remove_folder_all(staging);
        return std::unexpected(library_error_to_command_error(written.error()));
    }
    return serialize_guide_with_steps(document, {});
}

void library_create_guide(framework::Invoke& call) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    User& user = *PAVIX_READ_CALL(call, framework::service<User>(call, "user"));
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    const auto title = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "title"));
    respond_json_text(call.responder, create_guide(service, *user.cell, library_id, title));
}

}  // namespace pavix::app
