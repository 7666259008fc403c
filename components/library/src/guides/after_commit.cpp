#include "pavix/library/guides/after_commit.h"

#include "pavix/base/try.h"
#include "pavix/json/value.h"
#include "pavix/library/guides/bin.h"
#include "pavix/library/guides/guides.h"
#include "pavix/library/json_files.h"
#include "pavix/library/schema/field_checks.h"
#include "pavix/library/util/library_registry.h"

namespace pavix::library {

namespace {

json::Value record_of(const AfterCommit& step) {
    if (const auto* bin = std::get_if<BinTheSource>(&step)) {
        return json::Object{
            {"action", "binTheSource"}, {"guideId", bin->guide_id}, {"library", path_text(bin->library_root)}};
    }
    const auto& draft = std::get<DeleteTheDraft>(step);
    return json::Object{{"action", "deleteTheDraft"}, {"draftId", draft.draft_id}, {"guideId", draft.guide_id}};
}

std::optional<AfterCommit> step_of(const json::Value& record) {
    const std::string* action = record["action"].as_string();
    const std::string* guide_id = record["guideId"].as_string();
    if (action == nullptr || guide_id == nullptr || !is_valid_id(*guide_id)) return std::nullopt;
    if (*action == "binTheSource") {
        const std::string* library = record["library"].as_string();
        if (library == nullptr || library->empty()) return std::nullopt;
        return BinTheSource{.library_root = Path(*library), .guide_id = *guide_id};
    }
    if (*action == "deleteTheDraft") {
        const std::string* draft_id = record["draftId"].as_string();
        if (draft_id == nullptr || !is_valid_id(*draft_id)) return std::nullopt;
        return DeleteTheDraft{.guide_id = *guide_id, .draft_id = *draft_id};
    }
    return std::nullopt;
}

}  // namespace

std::expected<void, LibraryError> write_after_commit(const Path& guide_folder, const AfterCommit& step,
                                                     FileSystem& fs) {
    return write_json_new_file(guide_folder / std::string(kAfterCommitFile), record_of(step), fs);
}

void forget_after_commit(const Path& guide_folder, FileSystem& fs) {
    (void)fs.remove_file(guide_folder / std::string(kAfterCommitFile));
}

std::expected<void, LibraryError> bin_the_source(const BinTheSource& step, FileSystem& fs,
                                                 const platform::Clock& clock) {
    auto binned = trash_guide(step.library_root, step.guide_id, fs, clock);
    if (!binned && binned.error().kind() != LibraryError::Kind::GuideNotFound) {
        return std::unexpected(std::move(binned).error());
    }
    return {};
}

std::expected<void, LibraryError> delete_the_draft(const Path& library_root, const DeleteTheDraft& step,
                                                   FileSystem& fs) {
    const Path draft = guides_folder(library_root) / step.guide_id / "drafts" / (step.draft_id + ".json");
    if (auto removed = fs.remove_file(draft); !removed && removed.error().kind() != IoErrorKind::not_found) {
        return std::unexpected(LibraryError(removed.error()));
    }
    return {};
}

void finish_after_commit(const Path& library_root, const Path& guide_folder, FileSystem& fs,
                         const platform::Clock& clock) {
    const json::Value record = read_small_json_file(guide_folder / std::string(kAfterCommitFile), fs);
    if (const auto step = step_of(record)) {
        const auto* bin = std::get_if<BinTheSource>(&*step);
        const auto done =
            bin ? bin_the_source(*bin, fs, clock) : delete_the_draft(library_root, std::get<DeleteTheDraft>(*step), fs);
        if (!done) return;
    }
    forget_after_commit(guide_folder, fs);
}

}  // namespace pavix::library
