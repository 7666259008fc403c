#include "pavix/library/package/import.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <thread>
#include <vector>

#include "pavix/base/try.h"
#include "pavix/library/fs/atomic_write.h"
#include "pavix/library/guides.h"
#include "pavix/library/media/picture.h"
#include "pavix/library/media/picture_import.h"
#include "pavix/library/media/webp.h"
#include "pavix/library/new_guide.h"
#include "pavix/library/package/manifest.h"
#include "pavix/library/package/package_reader.h"
#include "pavix/library/schema/field_checks.h"
#include "pavix/library/util/windows_path.h"
#include "pavix/platform/thread.h"

namespace pavix::library {

namespace {

constexpr std::string_view kStepsPrefix = "guide/steps/";
constexpr std::string_view kMediaPrefix = "guide/media/";
constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};
constexpr std::size_t kWebpChunksExamined = 8;

bool is_picture_extension(std::string_view extension) {
    std::string lower(extension);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower == "png" || lower == "jpg" || lower == "jpeg" || lower == "webp";
}

// The failure of turning a picture into the guide's WebP: a picture that
// cannot be used is a refusal of the package; other errors pass unchanged.
LibraryError picture_failure(LibraryError error) {
    if (error.kind() == LibraryError::Kind::UnsupportedImage) {
        return LibraryError::import_rejected(fmt::format("an image can't be used: {}", error.text()));
    }
    return error;
}

template <class T>
std::expected<T, LibraryError> as_picture_result(std::expected<T, LibraryError> result) {
    if (!result) return std::unexpected(picture_failure(std::move(result).error()));
    return result;
}

std::expected<std::string, LibraryError> converted(const std::string& bytes, std::uint64_t max_pixels) {
    EncodedPicture picture = PAVIX_TRY(as_picture_result(convert_image_to_webp(bytes_of(bytes), max_pixels)));
    return std::move(picture.bytes);
}

// The bytes the guide stores for a package's picture: PNG and JPEG
// converted; a WebP kept as it is when it fits within the stored side or is
// lossless (its exact pixels at full size), converted otherwise.
std::expected<std::string, LibraryError> picture_for_guide(std::string bytes, std::uint64_t max_pixels) {
    const std::string_view view = bytes;
    if (view.size() >= 8 && view.starts_with(kPngSignature)) return converted(bytes, max_pixels);
    if (view.size() >= 3 && view.starts_with("\xff\xd8\xff")) return converted(bytes, max_pixels);
    if (view.size() < 12 || view.substr(0, 4) != "RIFF" || view.substr(8, 4) != "WEBP") {
        return std::unexpected(LibraryError::import_rejected("an image isn't WebP, PNG or JPEG"));
    }
    const RgbaPicture decoded =
        PAVIX_TRY(as_picture_result(decode_image_limited(bytes_of(bytes), PictureFormat::WebP, max_pixels)));
    if (std::max(decoded.width, decoded.height) <= kStoredPictureSide) return bytes;
    if (bytes.size() >= 20 && is_lossless_webp(bytes)) return bytes;
    return converted(bytes, max_pixels);
}

std::expected<void, LibraryError> write_document(const Path& file, const std::string& text, FileSystem& fs) {
    PAVIX_TRY(write_new_library_file(file, bytes_of(text), fs));
    return {};
}

// One picture of a batch: read on the importing thread, converted on any.
struct PictureJob {
    const std::string* id = nullptr;
    std::string bytes;
    std::optional<std::expected<std::string, LibraryError>> stored;
    std::exception_ptr thrown;
};

// Converts every job, on up to `workers` threads (this one among them). A
// thread that cannot be started leaves its share to the others.
void convert_pictures(std::span<PictureJob> jobs, std::size_t workers, std::uint64_t max_pixels) {
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            PictureJob& job = jobs[i];
            try {
                job.stored = picture_for_guide(std::move(job.bytes), max_pixels);
            } catch (...) {
                job.thrown = std::current_exception();
            }
        }
    };
    std::vector<platform::NamedThread> helpers;
    const std::size_t wanted = std::min(workers, jobs.size());
    for (std::size_t i = 1; i < wanted; ++i) {
        auto helper = platform::spawn_named_thread("zuvrak-import-pictures", 0, work);
        if (!helper) break;
        helpers.push_back(std::move(*helper));
    }
    work();
    for (platform::NamedThread& helper : helpers) helper.join();
}

// Writes the pictures the steps use into `staging`/media, in batches: the
// entries of a batch are read in id order, converted side by side, and
// written in id order, so the files and the first failure are those of a
// conversion one after another.
std::expected<void, LibraryError> import_pictures(const Path& staging, const std::set<std::string>& used,
                                                  const std::map<std::string, std::uint64_t>& pictures,
                                                  PackageReader& reader, std::size_t workers, FileSystem& fs) {
    workers = std::max<std::size_t>(workers, 1);
    const std::size_t batch_size = workers * 2;
    auto pending = used.begin();
    while (pending != used.end()) {
        std::vector<PictureJob> batch;
        std::optional<LibraryError> stopped;
        for (; pending != used.end() && batch.size() < batch_size; ++pending) {
            const auto found = pictures.find(*pending);
            if (found == pictures.end()) {
                stopped = LibraryError::import_rejected(
                    fmt::format("a step uses the image {}, which isn't in the file", *pending));
                break;
            }
            auto bytes = read_entry_limited(reader, found->second, reader.limits().max_entry_bytes);
            if (!bytes) {
                stopped = std::move(bytes).error();
                break;
            }
            batch.push_back(PictureJob{.id = &*pending, .bytes = std::move(*bytes)});
        }
        convert_pictures(batch, workers, reader.limits().max_image_pixels);
        for (PictureJob& job : batch) {
            if (job.thrown) std::rethrow_exception(job.thrown);
            const std::string stored = PAVIX_TRY(std::move(*job.stored));
            PAVIX_TRY(write_document(staging / "media" / fmt::format("{}.webp", *job.id), stored, fs));
        }
        if (stopped) return std::unexpected(std::move(*stopped));
    }
    return {};
}

// Writes the new guide into `staging` and renames it into place. The caller
// removes the staging folder after a failure.
std::expected<void, LibraryError> import_package_images(const Path& staging, const std::set<std::string>& used,
                                                        const std::map<std::string, std::uint64_t>& pictures,
                                                        PackageReader& reader, std::span<const StepV1> steps,
                                                        const GuideV1& guide, const Path& library_root,
                                                        std::size_t workers, FileSystem& fs) {
    PAVIX_TRY(fs.create_folder_all(staging / "steps"));
    PAVIX_TRY(fs.create_folder_all(staging / "media"));
    PAVIX_TRY(import_pictures(staging, used, pictures, reader, workers, fs));
    for (const StepV1& step : steps) {
        PAVIX_TRY(write_document(staging / "steps" / fmt::format("{}.json", step.id), write_step_document(step), fs));
    }
    PAVIX_TRY(write_document(staging / "guide.json", write_guide_document(guide), fs));
    const Path target = guides_folder(library_root) / guide.id;
    if (fs.symlink_metadata(target)) return std::unexpected(LibraryError::guide_exists());
    PAVIX_TRY(rename_into_place(staging, target, fs));
    return {};
}

// The checks of the format version that a guide and a step share.
std::expected<void, LibraryError> check_document_version(const json::Value& value, std::string_view refusal) {
    const json::Object* object = value.as_object();
    const FormatVersion version =
        object == nullptr ? FormatVersion::invalid : classify_format_version(object->find("formatVersion"));
    if (version == FormatVersion::newer) return std::unexpected(LibraryError::newer_format());
    if (version == FormatVersion::invalid) return std::unexpected(LibraryError::import_rejected(std::string(refusal)));
    return {};
}

}  // namespace

std::size_t default_import_workers() {
    const std::size_t cores = std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(cores, 1, kMaxImportWorkers);
}

std::expected<void, LibraryError> PackageIndex::add(std::string_view name, std::uint64_t position) {
    if (name.ends_with('/') || name.ends_with('\\')) return {};
    if (name == "zuvpavix.json") {
        manifest = position;
    } else if (name == "guide/guide.json") {
        guide = position;
    } else if (name.starts_with(kStepsPrefix) && name.ends_with(".json")) {
        const std::string_view id = name.substr(kStepsPrefix.size(), name.size() - kStepsPrefix.size() - 5);
        if (is_valid_id(id)) steps.emplace(std::string(id), position);
    } else if (name.starts_with(kMediaPrefix)) {
        const std::string_view file = name.substr(kMediaPrefix.size());
        const std::size_t dot = file.rfind('.');
        if (dot == std::string_view::npos) return {};
        const std::string_view id = file.substr(0, dot);
        if (!is_valid_id(id) || !is_picture_extension(file.substr(dot + 1))) return {};
        if (!pictures.emplace(std::string(id), position).second) {
            return std::unexpected(LibraryError::import_rejected(fmt::format("two images share the id {}", id)));
        }
    }
    return {};
}

std::expected<GuideV1, LibraryError> parse_package_guide(json::Value value) {
    PAVIX_TRY(check_document_version(value, guide_file_message(kNoValidFormatVersion)));
    auto guide = parse_guide_document(std::move(value));
    if (!guide) return std::unexpected(LibraryError::import_rejected(std::move(guide).error()));
    return std::move(*guide);
}

std::expected<StepV1, LibraryError> parse_package_step(json::Value value) {
    PAVIX_TRY(check_document_version(value, step_file_message(kNoValidFormatVersion)));
    auto step = parse_step_document(std::move(value));
    if (!step) return std::unexpected(LibraryError::import_rejected(std::move(step).error()));
    return std::move(*step);
}

std::set<std::string> used_media_ids(std::span<const StepV1> steps) {
    std::set<std::string> ids;
    for (const StepV1& step : steps) {
        if (step.media && step.media->id) ids.insert(*step.media->id);
    }
    return ids;
}

bool is_lossless_webp(std::string_view bytes) noexcept {
    std::uint64_t at = 12;
    for (std::size_t examined = 0; examined < kWebpChunksExamined; ++examined) {
        if (at > bytes.size() || bytes.size() - at < 8) return false;
        const std::string_view code = bytes.substr(static_cast<std::size_t>(at), 4);
        if (code == "VP8L") return true;
        if (code == "VP8 " || code == "ANMF") return false;
        const auto byte = [&](std::size_t i) {
            return static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + 4 + i]));
        };
        const std::uint64_t size = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
        at += 8 + size + (size & 1);
    }
    return false;
}

std::expected<GuideSummary, LibraryError> import_guide_package(const Path& library_root, std::string_view source,
                                                               FileSystem& fs, const ImportOptions& options) {
    const Path file(source);
    if (!is_absolute_file_path(file)) return std::unexpected(LibraryError::invalid(std::string(kChoosePackageSource)));
    PackageReader reader = PAVIX_TRY(PackageReader::open(file));

    PackageIndex index;
    PackageScan scan;
    for (std::uint64_t position = 0; position < reader.entry_count(); ++position) {
        const PackageEntry entry = PAVIX_TRY(reader.entry(position));
        if (auto refusal = check_package_entry(entry, reader.limits(), scan)) {
            return std::unexpected(LibraryError::import_rejected(std::move(*refusal)));
        }
        PAVIX_TRY(index.add(entry_name_text(entry.raw_name), position));
    }

    if (!index.manifest) return std::unexpected(LibraryError::import_rejected("it has no zuvpavix.json manifest"));
    PAVIX_TRY(read_package_manifest(PAVIX_TRY(read_json_entry(reader, *index.manifest))));
    if (!index.guide) return std::unexpected(LibraryError::import_rejected("it has no guide/guide.json"));
    GuideV1 guide = PAVIX_TRY(parse_package_guide(PAVIX_TRY(read_json_entry(reader, *index.guide))));
    std::vector<StepV1> steps;
    for (const auto& [id, position] : index.steps) {
        StepV1 step = PAVIX_TRY(parse_package_step(PAVIX_TRY(read_json_entry(reader, position))));
        if (step.id != id) {
            return std::unexpected(
                LibraryError::import_rejected(fmt::format("the step file {}.json holds a step with another id", id)));
        }
        steps.push_back(std::move(step));
    }
    const std::set<std::string> used = used_media_ids(steps);

    guide.id = free_guide_id(library_root, guide.id, fs);
    guide.recording_session_id.reset();
    const Path staging = guide_staging_folder(library_root, "import");
    const std::size_t workers = options.conversion_workers ? options.conversion_workers : default_import_workers();
    auto imported =
        import_package_images(staging, used, index.pictures, reader, steps, guide, library_root, workers, fs);
    if (!imported) {
        (void)fs.remove_folder_all(staging);
        return std::unexpected(std::move(imported).error());
    }
    return guide_summary_cached(library_root, guide.id, fs);
}

}  // namespace pavix::library
