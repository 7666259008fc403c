#include "library/duplicates.h"

#include <string>
#include <vector>

#include "library/edit_lock_session.h"
#include "library/frame.h"
#include "pavix/base/keyed_hash.h"
#include "pavix/base/try.h"
#include "pavix/framework/args.h"
#include "pavix/json/value.h"
#include "pavix/library/fs/write_gate.h"
#include "pavix/library/guides/after_commit.h"
#include "pavix/library/guides/bin.h"
#include "pavix/library/guides/command_records.h"
#include "pavix/library/guides/guide_folders.h"
#include "pavix/library/guides/guide_save.h"
#include "pavix/library/guides/guides.h"
#include "pavix/library/guides/new_guide.h"
#include "pavix/library/guides/stale_cleanup.h"
#include "pavix/library/json_files.h"
#include "pavix/library/schema/field_checks.h"
#include "pavix/library/util/unique_suffix.h"

namespace pavix::app {

namespace {

using library::LibraryError;
using std::filesystem::path;

// The members of a draft's record that the new guide takes from its own
// record (a duplicate of the saved guide), or leaves out when that has none.
constexpr std::string_view kDuplicateMembers[] = {"id", "title", "createdAt", "createdBy", "recordingSessionId"};

// The new guide's record: the draft's, with the duplicate's members above
// and "updatedAt" set; checked as saving a guide checks it.
std::expected<json::Value, LibraryError> record_from_draft(const json::Value& draft, const json::Value& duplicate,
                                                           const std::string& updated_at) {
    const json::Value* guide = draft.find("guide");
    if (guide == nullptr || !guide->is_object())
        return std::unexpected(LibraryError::invalid("The draft has no guide."));
    json::Value record = *guide;
    for (const std::string_view member : kDuplicateMembers) {
        if (const json::Value* value = duplicate.find(member)) {
            record.as_object()->insert_or_assign(std::string(member), *value);
        } else {
            record.as_object()->erase(member);
        }
    }
    record.as_object()->insert_or_assign("updatedAt", updated_at);
    PAVIX_TRY(library::check_format_version(record, "guide"));
    record = library::carry_over_unknown_members(duplicate, record, library::known_guide_members());
    PAVIX_TRY(library::check_guide_document(record));
    PAVIX_TRY(library::guide_document_text(record));
    return record;
}

// The draft's steps, each checked as saving a step checks it. A later step of
// an id already seen takes the earlier one's place, keeping the members of
// the earlier that this version does not know, as saving it over the earlier
// would.
std::expected<std::vector<json::Value>, LibraryError> steps_from_draft(const json::Value& draft) {
    std::vector<json::Value> steps;
    const json::Array* listed = draft["steps"].as_array();
    if (listed == nullptr) return steps;
    base::KeyedMap<std::string, std::size_t> position;
    for (const json::Value& step : *listed) {
        const std::string* id = step["id"].as_string();
        if (!step.is_object() || id == nullptr || !library::is_valid_id(*id)) {
            return std::unexpected(LibraryError::invalid_id("step"));
        }
        PAVIX_TRY(library::check_format_version(step, "step"));
        const auto [seen, added] = position.try_emplace(*id, steps.size());
        if (added) {
            steps.push_back(step);
        } else {
            steps[seen->second] =
                library::carry_over_unknown_members(steps[seen->second], step, library::known_step_members());
        }
        PAVIX_TRY(library::check_step_document(steps[seen->second]));
        PAVIX_TRY(library::guide_document_text(steps[seen->second]));
    }
    return steps;
}

// The saved guide's record as its duplicate would have it.
std::expected<json::Value, LibraryError> duplicate_record(const path& saved_folder, const std::string& new_id,
                                                          const std::string& title, const std::string& created_at,
                                                          library::FileSystem& fs) {
    json::Value document = PAVIX_TRY(library::read_json_file(saved_folder / "guide.json", fs));
    PAVIX_TRY(library::check_format_version(document, "guide"));
    json::Object& members = *document.as_object();
    members.insert_or_assign("title", title);
    members.insert_or_assign("createdAt", created_at);
    members.insert_or_assign("updatedAt", created_at);
    members.erase("recordingSessionId");
    members.insert_or_assign("id", new_id);
    return document;
}

std::expected<library::GuideSummary, LibraryError> guide_from_draft(const path& root, std::string_view guide_id,
                                                                    std::string_view draft_id, std::string_view title,
                                                                    const library::LockOwner& writer,
                                                                    library::FileSystem& fs,
                                                                    const platform::Clock& clock) {
    const path saved_folder = PAVIX_TRY(library::resolve_guide_folder(root, guide_id, fs));
    if (!library::is_valid_id(draft_id)) return std::unexpected(LibraryError::invalid_id("draft"));
    const path draft_file = saved_folder / "drafts" / (std::string(draft_id) + ".json");
    const json::Value draft = PAVIX_TRY(library::read_json_file(draft_file, fs));
    // What the draft was when it was used: one written again meanwhile stays.
    const std::string digest = library::file_digest(draft_file, fs).value_or("");

    // Everything is checked before the first write.
    const std::string accepted = PAVIX_TRY(library::validate_guide_title(title));
    const std::string new_id = library::unique_temp_suffix();
    const std::string created_at = library::timestamp_of(clock.system_now());
    const json::Value duplicate = PAVIX_TRY(duplicate_record(saved_folder, new_id, accepted, created_at, fs));
    json::Value record = PAVIX_TRY(record_from_draft(draft, duplicate, library::timestamp_of(clock.system_now())));
    std::vector<json::Value> steps = PAVIX_TRY(steps_from_draft(draft));

    PAVIX_TRY(fs.create_folder_all(library::guides_folder(root)));
    const library::GuideParts parts{.staging = library::guide_staging_folder(root, new_id),
                                    .library_root = root,
                                    .guide_id = new_id,
                                    .guide = std::move(record),
                                    .steps = std::move(steps),
                                    .media = {},
                                    .media_folder = saved_folder / "media",
                                    // The draft is used up: once the guide is in place it is still to go.
                                    .after_commit = library::DeleteTheDraft{.guide_id = std::string(guide_id),
                                                                            .draft_id = std::string(draft_id),
                                                                            .digest = digest},
                                    .writer = writer};
    if (auto written = library::write_guide_parts(parts, fs); !written) {
        (void)fs.remove_folder_all(parts.staging);
        return std::unexpected(written.error());
    }
    const path made = library::guides_folder(root) / new_id;
    if (auto deleted = library::delete_the_draft(root, std::get<library::DeleteTheDraft>(*parts.after_commit), fs);
        !deleted) {
        // Should the draft stay, so does no new guide: the user still has
        // the draft to try again with. When the guide cannot be taken back
        // (the application quitting, say), it stays, and the next run's
        // clean-up deletes the draft.
        if (!library::file_writes_closed() && library::delete_folder_whole(made, fs)) {
            return std::unexpected(deleted.error());
        }
        return library::guide_summary_cached(root, new_id, fs);
    }
    library::forget_after_commit(made, fs);
    return library::guide_summary_cached(root, new_id, fs);
}

}  // namespace

std::expected<library::GuideSummary, CommandError> duplicate_guide_work(LibraryService& service,
                                                                        std::string_view library_id,
                                                                        std::string_view guide_id,
                                                                        std::string_view title) {
    const path root = PAVIX_TRY(library_root_for_id(service, library_id));
    return from_store(library::duplicate_guide(root, guide_id, title, *service.fs, *service.clock));
}

std::expected<library::GuideSummary, CommandError> draft_to_copy(LibraryService& service,
                                                                 const library::LockService* locks,
                                                                 std::string_view library_id, std::string_view guide_id,
                                                                 std::string_view draft_id, std::string_view title) {
    const path root = PAVIX_TRY(library_root_for_id(service, library_id));
    library::LockOwner writer;
    if (locks != nullptr) writer = make_lock_owner(*locks, service.user ? current_author_name(*service.user) : "");
    return from_store(guide_from_draft(root, guide_id, draft_id, title, writer, *service.fs, *service.clock));
}

void library_duplicate_guide(framework::Invoke& call) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    const auto guide_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "guideId"));
    const auto title = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "title"));
    respond_guide_summary(call.responder, duplicate_guide_work(service, library_id, guide_id, title));
}

void library_draft_to_copy(framework::Invoke& call) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    const auto guide_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "guideId"));
    const auto draft_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "draftId"));
    const auto title = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "title"));
    respond_guide_summary(call.responder,
                          draft_to_copy(service, lock_service_state(*call.app), library_id, guide_id, draft_id, title));
}

}  // namespace pavix::app
