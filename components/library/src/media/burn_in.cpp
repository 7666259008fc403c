#include "pavix/library/media/burn_in.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "pavix/base/try.h"
#include "pavix/json/value.h"
#include "pavix/library/fs/atomic_write.h"
#include "pavix/library/guides/command_records.h"
#include "pavix/library/guides/guides.h"
#include "pavix/library/json_files.h"
#include "pavix/library/media/blur_record.h"
#include "pavix/library/media/media_files.h"
#include "pavix/library/media/picture.h"
#include "pavix/library/media/pixelation.h"
#include "pavix/library/media/step_files.h"
#include "pavix/library/media/webp.h"
#include "pavix/library/util/unique_suffix.h"

namespace pavix::library {

namespace {

using RectsById = std::map<std::string, std::vector<PercentRect>>;

// A step file's value. A damaged file is named in the error, relative to
// the guide folder, so the user can find the one file that stops the work.
std::expected<json::Value, LibraryError> read_step_file(const Path& guide_folder, const Path& file, FileSystem& fs) {
    auto value = read_json_file(file, fs);
    if (!value && value.error().kind() == LibraryError::Kind::Damaged) {
        json::Error named = *value.error().json_error();
        named.message = fmt::format("{}: {}", file.lexically_relative(guide_folder).string(), named.message);
        return std::unexpected(LibraryError(std::move(named)));
    }
    return value;
}

// The step's picture id, when it has a "media" object with a text "id".
const std::string* media_id_of(const json::Value& step) {
    const json::Value* media = step.find("media");
    const json::Value* id = media != nullptr ? media->find("id") : nullptr;
    return id != nullptr ? id->as_string() : nullptr;
}

// An element of "redactions": an object whose "x", "y", "w" and "h" are all
// numbers; anything else is no rectangle.
std::optional<PercentRect> parse_percent_rect(const json::Value& element) {
    PercentRect rect;
    for (auto [key, field] : {std::pair{"x", &PercentRect::x}, std::pair{"y", &PercentRect::y},
                              std::pair{"w", &PercentRect::w}, std::pair{"h", &PercentRect::h}}) {
        const json::Value* number = element.find(key);
        const auto value = number != nullptr ? number->as_f64() : std::nullopt;
        if (!value) return std::nullopt;
        rect.*field = *value;
    }
    return rect;
}

bool contains(const std::vector<PercentRect>& list, const PercentRect& rect) {
    return std::find(list.begin(), list.end(), rect) != list.end();
}

// The rectangles of each picture that are not burned into it yet, each once,
// in the order the steps (in path order) give them.
RectsById collect_work(const std::vector<json::Value>& steps, const RectsById& burned) {
    RectsById work;
    for (const json::Value& step : steps) {
        const std::string* id = media_id_of(step);
        const json::Value* redactions = step.find("redactions");
        const json::Array* elements = redactions != nullptr ? redactions->as_array() : nullptr;
        if (id == nullptr || elements == nullptr) continue;
        const auto done = burned.find(*id);
        for (const json::Value& element : *elements) {
            const auto rect = parse_percent_rect(element);
            if (!rect) continue;
            std::vector<PercentRect>& list = work[*id];
            if (done != burned.end() && contains(done->second, *rect)) continue;
            if (!contains(list, *rect)) list.push_back(*rect);
        }
    }
    std::erase_if(work, [](const auto& entry) { return entry.second.empty(); });
    return work;
}

// Pixelates one picture and stores it under a new id; answers the id.
std::expected<std::string, LibraryError> burn_picture(const Path& library_root, std::string_view guide_id,
                                                      const std::string& old_id, const std::vector<PercentRect>& rects,
                                                      FileSystem& fs) {
    const std::string bytes = PAVIX_TRY(load_guide_image(library_root, guide_id, old_id, MediaVariant::Picture, fs));
    RgbaPicture picture = PAVIX_TRY(decode_image_limited(bytes_of(bytes), PictureFormat::WebP, kMaxPicturePixels));
    pixelate_regions(picture, rects);
    std::string new_id = unique_temp_suffix();
    const Path path = PAVIX_TRY(media_file_path(library_root, guide_id, new_id, MediaVariant::Picture, fs));
    // At its own size: it never exceeds the size it was stored with.
    const std::string encoded = PAVIX_TRY(webp_encode(picture, kStoredPictureQuality));
    PAVIX_TRY(write_file_atomically(path, bytes_of(encoded), fs));
    return new_id;
}

std::expected<std::uint64_t, LibraryError> pending_outcome(const BlurRecord& record, std::uint64_t burned) {
    if (!record.pending.empty()) return std::unexpected(LibraryError::originals_left(record.pending.size()));
    return burned;
}

// The record of who burns in, beside "blur.json" for as long as that holds
// replacements to finish; failures are passed over (without it the
// clean-up only finishes a day-old burn-in).
void write_burn_in_record(const Path& guide_folder, const LockOwner* writer, FileSystem& fs) {
    if (writer == nullptr) return;
    json::Object record;
    add_writer(record, *writer);
    (void)write_json_atomically(guide_folder / std::string(kBurnInRecordFile), json::Value(std::move(record)), fs);
}

void forget_burn_in_record(const Path& guide_folder, const BlurRecord& record, FileSystem& fs) {
    if (record.pending.empty()) (void)fs.remove_file(guide_folder / std::string(kBurnInRecordFile));
}

}  // namespace

std::expected<void, LibraryError> switch_step_media_ids(const Path& guide_folder,
                                                        const std::map<std::string, std::string>& replacements,
                                                        FileSystem& fs) {
    for (const Path& file : walk_guide_step_files(guide_folder, fs)) {
        json::Value step = PAVIX_TRY(read_step_file(guide_folder, file, fs));
        json::Value* media = step.find("media");
        json::Value* id = media != nullptr ? media->find("id") : nullptr;
        std::string* text = id != nullptr ? id->as_string() : nullptr;
        if (text == nullptr) continue;
        const auto replacement = replacements.find(*text);
        if (replacement == replacements.end()) continue;
        *text = replacement->second;
        PAVIX_TRY(write_json_atomically(file, step, fs));
    }
    return {};
}

std::expected<void, LibraryError> delete_replaced_originals(const Path& library_root, std::string_view guide_id,
                                                            std::map<std::string, std::string>& pending, FileSystem& fs,
                                                            const BeforeOriginalDeleted& before_delete) {
    const std::map<std::string, std::string> entries = std::exchange(pending, {});
    for (const auto& [old_id, new_id] : entries) {
        bool deleted = true;
        for (const MediaVariant variant : {MediaVariant::Picture, MediaVariant::Thumbnail}) {
            const Path path = PAVIX_TRY(media_file_path(library_root, guide_id, old_id, variant, fs));
            if (before_delete) before_delete(path);
            if (auto removed = fs.remove_file(path); !removed && removed.error().kind() != IoErrorKind::not_found) {
                deleted = false;  // the thumbnail is still tried
            }
        }
        if (!deleted) pending.emplace(old_id, new_id);
    }
    return {};
}

std::expected<std::uint64_t, LibraryError> apply_redactions(const Path& library_root, std::string_view guide_id,
                                                            FileSystem& fs, const BeforeOriginalDeleted& before_delete,
                                                            const LockOwner* writer) {
    const Path folder = PAVIX_TRY(resolve_guide_folder(library_root, guide_id, fs));
    BlurRecord record = read_blur_record(folder, fs);

    // Finish what an interrupted call recorded.
    if (!record.pending.empty()) {
        write_burn_in_record(folder, writer, fs);
        PAVIX_TRY(switch_step_media_ids(folder, record.pending, fs));
        PAVIX_TRY(delete_replaced_originals(library_root, guide_id, record.pending, fs, before_delete));
        PAVIX_TRY(write_blur_record(folder, record, fs));
        forget_burn_in_record(folder, record, fs);
    }

    std::vector<json::Value> steps;
    for (const Path& file : walk_guide_step_files(folder, fs)) {
        steps.push_back(PAVIX_TRY(read_step_file(folder, file, fs)));
    }
    const RectsById work = collect_work(steps, record.burned);
    if (work.empty()) return pending_outcome(record, 0);

    // New pictures first; nothing refers to them until "blur.json" does.
    std::map<std::string, std::string> replacements;
    for (const auto& [old_id, rects] : work) {
        std::string new_id = PAVIX_TRY(burn_picture(library_root, guide_id, old_id, rects, fs));
        std::vector<PercentRect> list;
        if (auto earlier = record.burned.extract(old_id)) list = std::move(earlier.mapped());
        list.insert(list.end(), rects.begin(), rects.end());
        record.burned[new_id] = std::move(list);
        replacements.emplace(old_id, std::move(new_id));
    }
    for (const auto& [old_id, new_id] : replacements) record.pending.insert_or_assign(old_id, new_id);

    // From here on an interruption is finished by the next call, or by a
    // later run's clean-up.
    write_burn_in_record(folder, writer, fs);
    PAVIX_TRY(write_blur_record(folder, record, fs));
    PAVIX_TRY(switch_step_media_ids(folder, replacements, fs));
    PAVIX_TRY(delete_replaced_originals(library_root, guide_id, record.pending, fs, before_delete));
    PAVIX_TRY(write_blur_record(folder, record, fs));
    forget_burn_in_record(folder, record, fs);
    return pending_outcome(record, replacements.size());
}

void finish_cut_burn_in(const Path& library_root, std::string_view guide_id, FileSystem& fs,
                        const BeforeOriginalDeleted& before_delete) {
    const Path folder = guides_folder(library_root) / std::string(guide_id);
    BlurRecord record = read_blur_record(folder, fs);
    std::map<std::string, std::string> ready;
    for (const auto& [old_id, new_id] : record.pending) {
        const auto blurred = media_file_path(library_root, guide_id, new_id, MediaVariant::Picture, fs);
        if (blurred && fs.metadata(*blurred)) ready.emplace(old_id, new_id);
    }
    if (!ready.empty()) {
        if (!switch_step_media_ids(folder, ready, fs)) return;
        std::map<std::string, std::string> left = ready;
        if (!delete_replaced_originals(library_root, guide_id, left, fs, before_delete)) return;
        for (const auto& [old_id, new_id] : ready) {
            if (!left.contains(old_id)) record.pending.erase(old_id);
        }
        if (!write_blur_record(folder, record, fs)) return;
    }
    forget_burn_in_record(folder, record, fs);
}

}  // namespace pavix::library
