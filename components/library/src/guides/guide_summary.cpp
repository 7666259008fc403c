#include "pavix/library/guides/guide_summary.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <tuple>

#include "pavix/base/hash.h"
#include "pavix/base/try.h"
#include "pavix/json/read.h"
#include "pavix/library/guides/comments.h"
#include "pavix/library/guides/guides.h"
#include "pavix/library/guides/stale_cleanup.h"
#include "pavix/library/json_files.h"
#include "pavix/library/schema/field_checks.h"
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

// The listing of a folder the summary reads, or its name when it cannot be
// listed (so a missing folder differs from an empty one).
void hash_listing(base::SipHasher13& hasher, const Path& folder, FileSystem& fs) {
    auto listing = fs.list_folder(folder);
    if (!listing) {
        hasher.write_u8(0);
        hash_string(hasher, folder.filename().native());
        return;
    }
    std::vector<const FolderEntry*> entries;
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

// Runs work(i) once for every i below `count`, on up to `threads` threads:
// the calling one and helpers that each take the next index in turn. When a
// helper cannot be started the others do its share. The first exception is
// thrown again once every thread has ended, and stops the handing out.
void for_each_index(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& work) {
    std::atomic<std::size_t> next{0};
    std::mutex failure_mutex;
    std::exception_ptr failure;
    const auto drain = [&] {
        try {
            for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) work(i);
        } catch (...) {
            std::scoped_lock lock(failure_mutex);
            if (!failure) failure = std::current_exception();
            next.store(count);
        }
    };
    std::vector<platform::NamedThread> helpers;
    for (std::size_t n = 1; n < threads; ++n) {
        auto helper = platform::spawn_named_thread("zuvrak-guide-list", 0, drain);
        if (!helper) break;
        helpers.push_back(std::move(*helper));
    }
    drain();
    for (auto& helper : helpers) helper.join();
    if (failure) std::rethrow_exception(failure);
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

std::expected<GuideSummary, LibraryError> load_guide_summary(const Path& guide_folder, std::string_view guide_id,
                                                             FileSystem& fs) {
    const json::Value guide = PAVIX_TRY(read_json_file(guide_folder / "guide.json", fs));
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

    for (const json::Value& step : load_steps(guide_folder / "steps", fs)) {
        if (const std::string* updated = step["updatedAt"].as_string(); updated && *updated > summary.updated_at) {
            summary.updated_at = *updated;
        }
        if (step["kind"].as_str() != "block") ++summary.step_count;
        if (!summary.thumbnail_media_id) summary.thumbnail_media_id = thumbnail_of(step);
    }

    const auto log = read_comment_log(guide_folder / "comments", fs);
    for (const CommentThread& thread : build_comment_threads(log, CommentViewer{})) {
        if (thread.is_open()) ++summary.open_comments;
    }
    summary.locked = lock_note_of(read_small_json_file(guide_folder / "password-lock.json", fs));
    return summary;
}

std::optional<std::uint64_t> guide_change_stamp(const Path& guide_folder, FileSystem& fs) {
    const auto document = fs.metadata(guide_folder / "guide.json");
    if (!document) return std::nullopt;
    base::SipHasher13 hasher;
    hash_metadata(hasher, *document);
    if (const auto password_lock = fs.metadata(guide_folder / "password-lock.json")) {
        hasher.write_u8(1);
        hash_metadata(hasher, *password_lock);
    } else {
        hasher.write_u8(0);
    }
    hash_listing(hasher, guide_folder / "steps", fs);
    hash_listing(hasher, guide_folder / "comments", fs);
    return hasher.finish();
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
    const Path folder = PAVIX_TRY(resolve_guide_folder(library_root, guide_id, fs));
    const auto stamp = guide_change_stamp(folder, fs);
    GuideSummaryCache& cache = GuideSummaryCache::instance();
    if (stamp) {
        if (auto hit = cache.find(folder, *stamp)) return std::move(*hit);
    }
    GuideSummary summary = PAVIX_TRY(load_guide_summary(folder, guide_id, fs));
    if (stamp) cache.store(folder, *stamp, summary);
    return summary;
}

bool step_order_less(const json::Value& a, const json::Value& b) {
    const std::string_view key_a = text_or(a.find("sortKey"), "");
    const std::string_view key_b = text_or(b.find("sortKey"), "");
    if (key_a != key_b) return key_a < key_b;
    return text_or(a.find("id"), "") < text_or(b.find("id"), "");
}

std::vector<json::Value> load_steps(const Path& steps_folder, FileSystem& fs) {
    std::vector<json::Value> steps;
    auto listing = fs.list_folder(steps_folder);
    if (!listing) return steps;
    for (const auto& entry : *listing) {
        if (!entry || !has_json_extension(entry->name)) continue;
        auto step = read_json_file(steps_folder / entry->name, fs);
        if (!step || !step->is_object()) continue;
        const std::string_view stem = std::string_view(entry->name).substr(0, entry->name.size() - 5);
        if ((*step)["id"].as_str() != stem) continue;
        steps.push_back(std::move(*step));
    }
    std::stable_sort(steps.begin(), steps.end(), step_order_less);
    return steps;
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
                                                                   const platform::Clock& clock, std::size_t workers) {
    clean_stale_leftovers(library_root, fs, clock);
    const FolderListing listing = PAVIX_TRY(fs.list_folder(guides_folder(library_root)));
    std::vector<std::string_view> ids;
    for (const auto& entry : listing) {
        if (!entry) return std::unexpected(LibraryError(entry.error()));
        if (entry->kind != FileKind::folder || !is_valid_id(entry->name)) continue;
        ids.push_back(entry->name);
    }
    std::vector<std::optional<GuideSummary>> found(ids.size());
    const std::size_t threads = std::min(workers, (ids.size() + kGuidesPerListWorker - 1) / kGuidesPerListWorker);
    for_each_index(ids.size(), threads, [&](std::size_t i) {
        if (auto summary = guide_summary_cached(library_root, ids[i], fs)) found[i] = std::move(*summary);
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
