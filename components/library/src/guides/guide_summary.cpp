#include "pavix/library/guides/guide_summary.h"

#include <algorithm>
#include <tuple>

#include "guides/guide_look.h"
#include "pavix/base/hash.h"
#include "pavix/base/try.h"
#include "pavix/json/read.h"
#include "pavix/library/guides/comments.h"
#include "pavix/library/guides/guides.h"
#include "pavix/library/guides/stale_cleanup.h"
#include "pavix/library/json_files.h"
#include "pavix/library/schema/field_checks.h"
#include "pavix/library/util/side_by_side.h"
#include "pavix/platform/thread.h"
#include "util/file_names.h"

namespace pavix::library {

namespace {

std::string_view text_or(const json::Value* value, std::string_view fallback) {
    if (value != nullptr) {
        if (const std::string* text = value->as_string()) return *text;
    }
    return fallback;
}

std::optional<std::string> optional_text(const json::Value& object, std::string_view key) {
    if (const std::string* text = object[key].as_string()) return *text;
    return std::nullopt;
}

std::int64_t nanoseconds_since_1970(FileTime time) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

void hash_metadata(base::SipHasher13& hasher, const FileMetadata& metadata) {
    hasher.write_u64(metadata.size);
    hasher.write_i64(nanoseconds_since_1970(metadata.modified));
}

void hash_string(base::SipHasher13& hasher, std::string_view text) {
    hasher.write_u64(text.size());
    hasher.write(text);
}

// The listing of a folder the summary reads, or its name when it could not
// be listed (so a missing folder differs from an empty one).
void hash_listing(base::SipHasher13& hasher, std::string_view name,
                  const std::expected<FolderListing, IoError>& listing) {
    if (!listing) {
        hasher.write_u8(0);
        hash_string(hasher, name);
        return;
    }
    std::vector<const FolderEntry*> entries;
    entries.reserve(listing->size());
    for (const auto& entry : *listing) {
        if (entry) entries.push_back(&*entry);
    }
    std::sort(entries.begin(), entries.end(), [](const FolderEntry* a, const FolderEntry* b) {
        return std::tie(a->name, a->size, a->modified) < std::tie(b->name, b->size, b->modified);
    });
    hasher.write_u8(1);
    hasher.write_u64(entries.size());
    for (const FolderEntry* entry : entries) {
        hash_string(hasher, entry->name);
        hasher.write_u64(entry->size);
        hasher.write_i64(nanoseconds_since_1970(entry->modified));
    }
}

std::optional<std::string> thumbnail_of(const json::Value& step) {
    const json::Value* media = step.find("media");
    if (media == nullptr || !media->is_object()) return std::nullopt;
    const std::string* id = (*media)["id"].as_string();
    if (id == nullptr || !is_valid_id(*id)) return std::nullopt;
    return *id;
}

std::optional<GuideLockNote> lock_note_of(const json::Value& password_lock) {
    const json::Value* locked = password_lock.find("locked");
    if (locked == nullptr) return std::nullopt;
    const std::string* by = (*locked)["by"].as_string();
    if (by == nullptr) return std::nullopt;
    return GuideLockNote{.by = *by, .at = std::string(text_or(locked->find("at"), ""))};
}

}  // namespace

void write_guide_summary(json::Writer& writer, const GuideSummary& summary) {
    writer.begin_object();
    writer.key("id").string(summary.id);
    writer.key("title").string(summary.title);
    writer.key("updatedAt").string(summary.updated_at);
    writer.key("stepCount").integer(summary.step_count);
    writer.key("tags").begin_array();
    for (const std::string& tag : summary.tags) writer.string(tag);
    writer.end_array();
    writer.key("owner").string(summary.owner);
    json::write_member(writer, "reviewBy", summary.review_by);  // null when absent
    json::write_member(writer, "thumbnailMediaId", summary.thumbnail_media_id);
    writer.key("openComments").integer(summary.open_comments);
    if (summary.locked) {
        writer.key("locked").begin_object();
        writer.key("by").string(summary.locked->by);
        writer.key("at").string(summary.locked->at);
        writer.end_object();
    }
    writer.end_object();
}

std::optional<GuideLook> look_at_guide(const Path& guide_folder, LookFor what, FileSystem& fs) {
    auto document = fs.metadata(guide_folder / "guide.json");
    if (!document || document->kind != FileKind::file) return std::nullopt;
    GuideLook look{.folder = guide_folder,
                   .document = *document,
                   .password_lock = std::nullopt,
                   .steps = fs.list_folder(guide_folder / "steps")};
    if (what == LookFor::summary) {
        if (auto password_lock = fs.metadata(guide_folder / "password-lock.json")) look.password_lock = *password_lock;
        look.comments = fs.list_folder(guide_folder / "comments");
    }
    return look;
}

std::uint64_t stamp_of(const GuideLook& look, LookFor what) {
    base::SipHasher13 hasher;
    hash_metadata(hasher, look.document);
    if (what == LookFor::summary) {
        if (look.password_lock) {
            hasher.write_u8(1);
            hash_metadata(hasher, *look.password_lock);
        } else {
            hasher.write_u8(0);
        }
    }
    hash_listing(hasher, "steps", look.steps);
    if (what == LookFor::summary) hash_listing(hasher, "comments", look.comments);
    return hasher.finish();
}

std::expected<json::Value, LibraryError> read_guide_document(const GuideLook& look, FileSystem& fs) {
    return read_json_file_of_size(look.folder / "guide.json", look.document.size, fs);
}

std::vector<json::Value> load_listed_steps(const Path& steps_folder, const FolderListing& listing, FileSystem& fs) {
    std::vector<json::Value> steps;
    for (const auto& entry : listing) {
        if (!entry || !has_json_extension(entry->name)) continue;
        // A plain file's size is in the listing; what a link points to is queried.
        const Path path = steps_folder / entry->name;
        auto step =
            entry->kind == FileKind::file ? read_json_file_of_size(path, entry->size, fs) : read_json_file(path, fs);
        if (!step || !step->is_object()) continue;
        const std::string_view stem = std::string_view(entry->name).substr(0, entry->name.size() - 5);
        if ((*step)["id"].as_str() != stem) continue;
        steps.push_back(std::move(*step));
    }
    std::stable_sort(steps.begin(), steps.end(), step_order_less);
    return steps;
}

std::vector<json::Value> load_looked_steps(const GuideLook& look, FileSystem& fs) {
    if (!look.steps) return {};
    return load_listed_steps(look.folder / "steps", *look.steps, fs);
}

namespace {

// The summary of a guide whose guide.json reads as `guide`: its steps come
// from `load`, and its comments and side file are read when `with_comments`
// and `with_password_lock` say they may be there.
template <class LoadSteps>
std::expected<GuideSummary, LibraryError> summary_of(const Path& guide_folder, const json::Value& guide,
                                                     std::string_view guide_id, LoadSteps load, bool with_comments,
                                                     bool with_password_lock, FileSystem& fs) {
    if (!guide.is_object() || guide["id"].as_str() != guide_id) return std::unexpected(LibraryError::guide_not_found());

    GuideSummary summary;
    summary.id = std::string(guide_id);
    summary.title = std::string(text_or(guide.find("title"), kUntitledGuide));
    summary.updated_at = std::string(text_or(guide.find("updatedAt"), ""));
    if (const json::Array* tags = guide["tags"].as_array()) {
        for (const json::Value& tag : *tags) {
            if (const std::string* text = tag.as_string()) summary.tags.push_back(*text);
        }
    }
    summary.owner = std::string(text_or(guide.find("owner"), ""));
    summary.review_by = optional_text(guide, "reviewBy");

    for (const json::Value& step : load()) {
        if (const std::string* updated = step["updatedAt"].as_string(); updated && *updated > summary.updated_at) {
            summary.updated_at = *updated;
        }
        if (step["kind"].as_str() != "block") ++summary.step_count;
        if (!summary.thumbnail_media_id) summary.thumbnail_media_id = thumbnail_of(step);
    }

    if (with_comments) {
        const auto log = read_comment_log(guide_folder / "comments", fs);
        for (const CommentThread& thread : build_comment_threads(log, CommentViewer{})) {
            if (thread.is_open()) ++summary.open_comments;
        }
    }
    if (with_password_lock) {
        summary.locked = lock_note_of(read_small_json_file(guide_folder / "password-lock.json", fs));
    }
    return summary;
}

}  // namespace

std::expected<GuideSummary, LibraryError> load_looked_summary(const GuideLook& look, std::string_view guide_id,
                                                              FileSystem& fs) {
    const json::Value guide = PAVIX_TRY(read_guide_document(look, fs));
    // A folder that could not be listed, or a side file that could not be
    // queried, reads as empty, as it would when read now.
    return summary_of(
        look.folder, guide, guide_id, [&] { return load_looked_steps(look, fs); }, look.comments.has_value(),
        look.password_lock.has_value(), fs);
}

std::expected<GuideSummary, LibraryError> load_guide_summary(const Path& guide_folder, std::string_view guide_id,
                                                             FileSystem& fs) {
    const json::Value guide = PAVIX_TRY(read_json_file(guide_folder / "guide.json", fs));
    return summary_of(
        guide_folder, guide, guide_id, [&] { return load_steps(guide_folder / "steps", fs); }, true, true, fs);
}

std::optional<std::uint64_t> guide_change_stamp(const Path& guide_folder, FileSystem& fs) {
    const auto document = fs.metadata(guide_folder / "guide.json");
    if (!document) return std::nullopt;
    GuideLook look{.folder = guide_folder,
                   .document = *document,
                   .password_lock = std::nullopt,
                   .steps = fs.list_folder(guide_folder / "steps")};
    if (auto password_lock = fs.metadata(guide_folder / "password-lock.json")) look.password_lock = *password_lock;
    look.comments = fs.list_folder(guide_folder / "comments");
    return stamp_of(look, LookFor::summary);
}

GuideSummaryCache& GuideSummaryCache::instance() {
    static GuideSummaryCache cache;
    return cache;
}

std::optional<GuideSummary> GuideSummaryCache::find(const Path& guide_folder, std::uint64_t stamp) const {
    const auto hit = entries_.find(guide_folder, stamp);
    if (!hit) return std::nullopt;
    return *hit;  // copied outside the lock
}

void GuideSummaryCache::store(const Path& guide_folder, std::uint64_t stamp, GuideSummary summary) {
    entries_.store(guide_folder, stamp, std::make_shared<const GuideSummary>(std::move(summary)));
}

std::expected<GuideSummary, LibraryError> guide_summary_cached(const Path& library_root, std::string_view guide_id,
                                                               FileSystem& fs) {
    if (!is_valid_id(guide_id)) return std::unexpected(LibraryError::invalid_id("guide"));
    // One look serves resolve_guide_folder, the change stamp and the reading.
    const auto look = look_at_guide(guides_folder(library_root) / std::string(guide_id), LookFor::summary, fs);
    if (!look) return std::unexpected(LibraryError::guide_not_found());
    const std::uint64_t stamp = stamp_of(*look, LookFor::summary);
    GuideSummaryCache& cache = GuideSummaryCache::instance();
    if (auto hit = cache.find(look->folder, stamp)) return std::move(*hit);
    GuideSummary summary = PAVIX_TRY(load_looked_summary(*look, guide_id, fs));
    cache.store(look->folder, stamp, summary);
    return summary;
}

bool step_order_less(const json::Value& a, const json::Value& b) {
    const std::string_view key_a = text_or(a.find("sortKey"), "");
    const std::string_view key_b = text_or(b.find("sortKey"), "");
    if (key_a != key_b) return key_a < key_b;
    return text_or(a.find("id"), "") < text_or(b.find("id"), "");
}

std::vector<json::Value> load_steps(const Path& steps_folder, FileSystem& fs) {
    const auto listing = fs.list_folder(steps_folder);
    if (!listing) return {};
    return load_listed_steps(steps_folder, *listing, fs);
}

std::expected<GuideWithSteps, LibraryError> load_guide_with_steps(const Path& library_root, std::string_view guide_id,
                                                                  FileSystem& fs) {
    const Path folder = PAVIX_TRY(resolve_guide_folder(library_root, guide_id, fs));
    GuideWithSteps loaded;
    loaded.guide = PAVIX_TRY(read_json_file(folder / "guide.json", fs));
    loaded.steps = load_steps(folder / "steps", fs);
    return loaded;
}

void sort_guide_summaries(std::vector<GuideSummary>& summaries) {
    std::stable_sort(summaries.begin(), summaries.end(), [](const GuideSummary& a, const GuideSummary& b) {
        if (a.updated_at != b.updated_at) return a.updated_at > b.updated_at;
        return a.id < b.id;
    });
}

std::expected<std::vector<GuideSummary>, LibraryError> list_guides(const Path& library_root, FileSystem& fs,
                                                                   const platform::Clock& clock, std::size_t workers,
                                                                   const MendingRun& run) {
    clean_stale_leftovers(library_root, fs, clock, run);
    const FolderNames listing = PAVIX_TRY(fs.list_folder_names(guides_folder(library_root)));
    std::vector<std::string_view> ids;
    for (const auto& entry : listing) {
        if (!entry) return std::unexpected(LibraryError(entry.error()));
        if (entry->kind != FileKind::folder || !is_valid_id(entry->name)) continue;
        ids.push_back(entry->name);
    }
    std::vector<std::optional<GuideSummary>> found(ids.size());
    const std::size_t threads = threads_for(ids.size(), workers, kGuidesPerListWorker);
    for_each_side_by_side(ids.size(), threads, "zuvrak-guide-list", [&](std::size_t i) {
        if (auto summary = guide_summary_cached(library_root, ids[i], fs)) found[i] = std::move(*summary);
        return true;
    });
    std::vector<GuideSummary> summaries;
    summaries.reserve(ids.size());
    for (auto& summary : found) {
        if (summary) summaries.push_back(std::move(*summary));
    }
    sort_guide_summaries(summaries);
    return summaries;
}

}  // namespace pavix::library
