#include "pavix/library/package/import.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "pavix/base/try.h"
#include "pavix/library/fs/atomic_write.h"
#include "pavix/library/guides/guides.h"
#include "pavix/library/guides/new_guide.h"
#include "pavix/library/media/picture.h"
#include "pavix/library/media/picture_import.h"
#include "pavix/library/media/webp.h"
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

// The format picture_for_guide takes the bytes for: PNG and JPEG by their
// signatures, WebP by its RIFF header; nothing for anything else.
std::optional<PictureFormat> package_picture_format(std::string_view bytes) {
    if (bytes.size() >= 8 && bytes.starts_with(kPngSignature)) return PictureFormat::Png;
    if (bytes.size() >= 3 && bytes.starts_with("\xff\xd8\xff")) return PictureFormat::Jpeg;
    if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP") return PictureFormat::WebP;
    return std::nullopt;
}

// The bytes the guide stores for a package's picture: PNG and JPEG
// converted; a WebP kept as it is when it fits within the stored side or is
// lossless (its exact pixels at full size), converted otherwise. A WebP is
// decoded once.
std::expected<std::string, LibraryError> picture_for_guide(std::string bytes, std::uint64_t max_pixels) {
    const auto format = package_picture_format(bytes);
    if (!format) return std::unexpected(LibraryError::import_rejected("an image isn't WebP, PNG or JPEG"));
    if (*format != PictureFormat::WebP) return converted(bytes, max_pixels);
    RgbaPicture decoded =
        PAVIX_TRY(as_picture_result(decode_image_limited(bytes_of(bytes), PictureFormat::WebP, max_pixels)));
    if (std::max(decoded.width, decoded.height) <= kStoredPictureSide) return bytes;
    if (bytes.size() >= 20 && is_lossless_webp(bytes)) return bytes;
    EncodedPicture picture = PAVIX_TRY(as_picture_result(encode_stored_picture(std::move(decoded))));
    return std::move(picture.bytes);
}

// What converting the picture holds beside its bytes: its decoding and, when
// it is larger than the stored side, its fitted pixels.
std::uint64_t conversion_memory(std::string_view bytes, std::uint64_t max_pixels) {
    const auto format = package_picture_format(bytes);
    if (!format) return 0;
    const auto needs = decoding_needs(bytes_of(bytes), *format, max_pixels);
    if (!needs) return 0;
    const PictureSize fitted = fitted_size(needs->size.width, needs->size.height, kStoredPictureSide);
    return needs->memory + (fitted == needs->size ? 0 : std::uint64_t{fitted.width} * fitted.height * 4);
}

std::expected<void, LibraryError> write_document(const Path& file, const std::string& text, FileSystem& fs) {
    PAVIX_TRY(write_new_staged_file(file, bytes_of(text), fs));
    return {};
}

// The files of a new guide, written into its staging folder by up to
// `workers` threads (this one among them). Every file is one job, numbered
// in the order an import one file after another would write them: the
// pictures the steps use in id order, then the steps in id order, then
// "guide.json". A thread takes the next job and reads its picture while it
// holds the reader, so the package is read in that same order; it then
// checks and converts the picture and writes it, forced to disk, while the
// others go on (the disk commits their flushes together). A picture's job
// holds its share of the memory budget from before its bytes are read until
// it is done; the thread that holds the reader waits there for the share,
// so pictures are taken on in job order as memory is given back. The answer
// is the failure of the lowest-numbered job that failed: the one that an
// import one file after another stops at, whatever ran after it meanwhile.
class GuideFilesWriter {
public:
    GuideFilesWriter(const Path& staging, const std::set<std::string>& used,
                     const std::map<std::string, std::uint64_t>& pictures, PackageReader& reader,
                     std::span<const StepV1> steps, const GuideV1& guide, FileSystem& fs, ImportMemoryBudget& budget)
        : staging_(staging),
          pictures_(pictures),
          reader_(reader),
          steps_(steps),
          guide_(guide),
          fs_(fs),
          budget_(budget),
          jobs_(used.size() + steps.size() + 1) {
        used_.reserve(used.size());
        for (const std::string& id : used) used_.push_back(&id);
    }

    std::expected<void, LibraryError> run(std::size_t workers) {
        const auto work = [this] { take_jobs(); };
        std::vector<platform::NamedThread> helpers;
        const std::size_t wanted = std::min(std::max<std::size_t>(workers, 1), jobs_);
        for (std::size_t i = 1; i < wanted; ++i) {
            auto helper = platform::spawn_named_thread("zuvrak-import-pictures", 0, work);
            if (!helper) break;  // its share goes to the others
            helpers.push_back(std::move(*helper));
        }
        work();
        for (platform::NamedThread& helper : helpers) helper.join();
        if (!failure_) return {};
        if (failure_->thrown) std::rethrow_exception(failure_->thrown);
        return std::unexpected(std::move(*failure_->error));
    }

private:
    struct Failure {
        std::size_t job = 0;
        std::optional<LibraryError> error;
        std::exception_ptr thrown;
    };

    // What a job does once its picture, if any, is read.
    using Task = std::move_only_function<std::expected<void, LibraryError>()>;

    void take_jobs() {
        while (true) {
            std::size_t job = 0;
            Task task;
            try {
                const std::lock_guard lock(reader_mutex_);
                job = next_job_;
                if (job >= jobs_ || stopped_before(job)) return;
                ++next_job_;
                auto prepared = prepare(job);
                if (!prepared) {
                    fail(job, std::move(prepared).error(), nullptr);
                    return;
                }
                task = std::move(*prepared);
            } catch (...) {
                fail(job, std::nullopt, std::current_exception());
                return;
            }
            try {
                if (auto done = task(); !done) fail(job, std::move(done).error(), nullptr);
            } catch (...) {
                fail(job, std::nullopt, std::current_exception());
            }
        }
    }

    // Job `job`'s work, its picture read from the package. Called in job
    // order, under the reader's lock.
    std::expected<Task, LibraryError> prepare(std::size_t job) {
        if (job < used_.size()) {
            const std::string& id = *used_[job];
            const auto found = pictures_.find(id);
            if (found == pictures_.end()) {
                return std::unexpected(LibraryError::import_rejected(
                    fmt::format("a step uses the image {}, which isn't in the file", id)));
            }
            const ImportLimits& limits = reader_.limits();
            // At most the declared size and one byte are read.
            const auto entry = reader_.entry(found->second);
            ImportMemoryBudget::Hold hold(budget_);
            hold.grow(std::min(entry ? entry->size : limits.max_entry_bytes, limits.max_entry_bytes) + 1);
            auto bytes = read_entry_limited(reader_, found->second, limits.max_entry_bytes);
            if (!bytes) return std::unexpected(std::move(bytes).error());
            hold.grow(conversion_memory(*bytes, limits.max_image_pixels));
            return Task([this, &id, hold = std::move(hold),
                         bytes = std::move(*bytes)]() mutable -> std::expected<void, LibraryError> {
                const std::string stored =
                    PAVIX_TRY(picture_for_guide(std::move(bytes), reader_.limits().max_image_pixels));
                return write_document(staging_ / "media" / fmt::format("{}.webp", id), stored, fs_);
            });
        }
        if (job < used_.size() + steps_.size()) {
            const StepV1& step = steps_[job - used_.size()];
            return Task([this, &step] {
                return write_document(staging_ / "steps" / fmt::format("{}.json", step.id), write_step_document(step),
                                      fs_);
            });
        }
        return Task([this] { return write_document(staging_ / "guide.json", write_guide_document(guide_), fs_); });
    }

    // Whether a job before `job` failed, so that `job` no longer matters.
    bool stopped_before(std::size_t job) {
        const std::lock_guard lock(failure_mutex_);
        return failure_ && failure_->job < job;
    }

    void fail(std::size_t job, std::optional<LibraryError> error, std::exception_ptr thrown) {
        const std::lock_guard lock(failure_mutex_);
        if (failure_ && failure_->job < job) return;
        failure_ = Failure{.job = job, .error = std::move(error), .thrown = std::move(thrown)};
    }

    const Path& staging_;
    const std::map<std::string, std::uint64_t>& pictures_;
    std::vector<const std::string*> used_;
    PackageReader& reader_;
    std::span<const StepV1> steps_;
    const GuideV1& guide_;
    FileSystem& fs_;
    ImportMemoryBudget& budget_;
    const std::size_t jobs_;

    std::mutex reader_mutex_;  // the reader and next_job_
    std::size_t next_job_ = 0;
    std::mutex failure_mutex_;
    std::optional<Failure> failure_;
};

// Writes the new guide into `staging` and renames it into place. The caller
// removes the staging folder after a failure.
std::expected<void, LibraryError> import_package_images(const Path& staging, const std::set<std::string>& used,
                                                        const std::map<std::string, std::uint64_t>& pictures,
                                                        PackageReader& reader, std::span<const StepV1> steps,
                                                        const GuideV1& guide, const Path& library_root,
                                                        std::size_t workers, FileSystem& fs,
                                                        ImportMemoryBudget& budget) {
    PAVIX_TRY(fs.create_folder_all(staging / "steps"));
    PAVIX_TRY(fs.create_folder_all(staging / "media"));
    PAVIX_TRY(GuideFilesWriter(staging, used, pictures, reader, steps, guide, fs, budget).run(workers));
    // The files' names live in their folders; best effort, as after every
    // rename, and once for each folder rather than once for each file.
    for (const Path& folder : {staging / "media", staging / "steps", staging}) (void)fs.sync_folder(folder);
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

void ImportMemoryBudget::take(std::uint64_t own, std::uint64_t bytes) {
    if (bytes == 0) return;
    std::unique_lock lock(mutex_);
    given_back_.wait(lock, [&] { return held_ + bytes <= limit_ || held_ == own; });
    held_ += bytes;
    if (own == 0) ++pictures_;
    high_water_ = std::max(high_water_, held_);
    most_pictures_ = std::max(most_pictures_, pictures_);
}

void ImportMemoryBudget::give_back(std::uint64_t bytes) {
    if (bytes == 0) return;
    {
        const std::lock_guard lock(mutex_);
        held_ -= bytes;
        --pictures_;
    }
    given_back_.notify_all();
}

std::uint64_t ImportMemoryBudget::high_water() const {
    const std::lock_guard lock(mutex_);
    return high_water_;
}

std::size_t ImportMemoryBudget::most_pictures_at_once() const {
    const std::lock_guard lock(mutex_);
    return most_pictures_;
}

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
    } else if (name.starts_with(kStepsPrefix)) {
        if (const auto id = step_file_id(name.substr(kStepsPrefix.size()))) steps.emplace(std::string(*id), position);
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
        PAVIX_TRY(index.add(entry.name, position));
    }

    if (!index.manifest) return std::unexpected(LibraryError::import_rejected("it has no zuvpavix.json manifest"));
    PAVIX_TRY(read_package_manifest(PAVIX_TRY(read_json_entry(reader, *index.manifest))));
    if (!index.guide) return std::unexpected(LibraryError::import_rejected("it has no guide/guide.json"));
    GuideV1 guide = PAVIX_TRY(parse_package_guide(PAVIX_TRY(read_json_entry(reader, *index.guide))));
    std::vector<StepV1> steps;
    for (const auto& [id, position] : index.steps) {
        StepV1 step = PAVIX_TRY(parse_package_step(PAVIX_TRY(read_json_entry(reader, position))));
        if (auto refusal = check_step_file_id(id, step.id))
            return std::unexpected(LibraryError::import_rejected(std::move(*refusal)));
        steps.push_back(std::move(step));
    }
    const std::set<std::string> used = used_media_ids(steps);

    guide.id = free_guide_id(library_root, guide.id, fs);
    guide.recording_session_id.reset();
    const Path staging = guide_staging_folder(library_root, "import");
    const std::size_t workers = options.conversion_workers ? options.conversion_workers : default_import_workers();
    ImportMemoryBudget own_budget;
    ImportMemoryBudget& budget = options.memory_budget ? *options.memory_budget : own_budget;
    auto imported =
        import_package_images(staging, used, index.pictures, reader, steps, guide, library_root, workers, fs, budget);
    if (!imported) {
        (void)fs.remove_folder_all(staging);
        return std::unexpected(std::move(imported).error());
    }
    return guide_summary_cached(library_root, guide.id, fs);
}

}  // namespace pavix::library
