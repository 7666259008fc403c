#include "pavix/library/package/export.h"

#include <fmt/format.h>

#include <cerrno>
#include <map>
#include <set>
#include <vector>

#include "pavix/base/try.h"
#include "pavix/base/utf.h"
#include "pavix/library/fs/write_gate.h"
#include "pavix/library/guides/guide_summary.h"
#include "pavix/library/media/media_files.h"
#include "pavix/library/media/picture.h"
#include "pavix/library/media/pixelation.h"
#include "pavix/library/media/webp.h"
#include "pavix/library/package/manifest.h"
#include "pavix/library/package/zip_writer.h"
#include "pavix/library/schema/field_checks.h"
#include "pavix/library/schema/guide_document.h"
#include "pavix/library/schema/step_document.h"
#include "pavix/library/search/withhold.h"
#include "pavix/library/util/timestamp.h"
#include "pavix/library/util/unique_suffix.h"
#include "pavix/library/util/windows_path.h"
#include "util/file_names.h"

namespace pavix::library {

namespace {

bool is_package_file_name(std::string_view name) {
    const auto extension = extension_of(name);
    if (!extension || extension->size() != 8) return false;
    for (std::size_t i = 0; i < 8; ++i) {
        char c = (*extension)[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != "zuvpavix"[i]) return false;
    }
    return true;
}

bool is_package_destination(const Path& destination, FileSystem& fs) {
    if (!is_absolute_file_path(destination)) return false;
    const std::string name = destination.filename().native();
    if (name.empty() || name == ".." || !is_package_file_name(name)) return false;
    const auto folder = fs.metadata(destination.parent_path());
    return folder && folder->kind == FileKind::folder;
}

LibraryError refused(std::string_view message) { return LibraryError::invalid(export_refusal_message(message)); }

// The picture's bytes, for a picture the package needs.
std::expected<std::string, LibraryError> read_picture(const Path& library_root, std::string_view guide_id,
                                                      std::string_view media_id, FileSystem& fs) {
    const Path file = PAVIX_TRY(media_file_path(library_root, guide_id, media_id, MediaVariant::Picture, fs));
    auto bytes = read_media_file(file, fs);
    if (!bytes && bytes.error().kind() == LibraryError::Kind::ImageNotFound) {
        return std::unexpected(missing_screenshot_error(IoError::from_os(ENOENT)));
    }
    return bytes;
}

// Takes a hidden typed value out of the step and out of every wording that
// can quote it: the step's own and, in each language, the translated ones.
void withhold_hidden_value(StepV1& step) {
    if (step.show_value || !step.text_parts.value) return;
    const std::string value = std::move(*step.text_parts.value);
    step.text_parts.value.reset();
    step.action_text = withhold_typed_value(step.action_text, value);
    if (step.alt_text) step.alt_text = withhold_typed_value(*step.alt_text, value);
    if (!step.translations) return;
    json::Object* languages = step.translations->as_object();
    if (languages == nullptr) return;
    for (json::Member& language : *languages) {
        for (const std::string_view key : {"actionText", "altText"}) {
            if (json::Value* member = language.value.find(key)) {
                if (std::string* text = member->as_string()) *text = withhold_typed_value(*text, value);
            }
        }
    }
}

struct PackagePlan {
    GuideV1 guide;
    std::vector<StepV1> steps;
    std::set<std::string> copied;                  // pictures kept as stored
    std::map<std::string, std::string> pixelated;  // new picture id → WebP bytes
};

std::expected<void, LibraryError> pixelate_step_picture(const Path& library_root, std::string_view guide_id,
                                                        StepV1& step, PackagePlan& plan, FileSystem& fs) {
    const std::string bytes = PAVIX_TRY(read_picture(library_root, guide_id, *step.media->id, fs));
    RgbaPicture picture = PAVIX_TRY(decode_image_limited(bytes_of(bytes), PictureFormat::WebP, kMaxPicturePixels));
    std::vector<PercentRect> regions;
    regions.reserve(step.redactions.size());
    for (const Redaction& area : step.redactions) {
        regions.push_back({.x = area.x.as_f64(), .y = area.y.as_f64(), .w = area.w.as_f64(), .h = area.h.as_f64()});
    }
    pixelate_regions(picture, regions);
    std::string encoded = PAVIX_TRY(webp_encode(picture, kStoredPictureQuality));
    std::string id = unique_temp_suffix();
    step.media->id = id;
    step.media->width = json::Number(picture.width);
    step.media->height = json::Number(picture.height);
    step.redactions.clear();
    plan.pixelated.emplace(std::move(id), std::move(encoded));
    return {};
}

// Everything checked and every picture to pixelate made, before anything is
// written.
std::expected<PackagePlan, LibraryError> plan_package(const Path& library_root, std::string_view guide_id,
                                                      bool include_originals, FileSystem& fs) {
    GuideWithSteps loaded = PAVIX_TRY(load_guide_with_steps(library_root, guide_id, fs));
    auto guide = parse_guide_document(std::move(loaded.guide));
    if (!guide) return std::unexpected(refused(guide.error()));
    PackagePlan plan{.guide = std::move(*guide)};
    plan.guide.recording_session_id.reset();
    for (json::Value& value : loaded.steps) {
        auto step = parse_step_document(std::move(value));
        if (!step) return std::unexpected(refused(step.error()));
        withhold_hidden_value(*step);
        if (step->media && step->media->id) {
            if (include_originals || step->redactions.empty()) {
                plan.copied.insert(*step->media->id);
            } else {
                PAVIX_TRY(pixelate_step_picture(library_root, guide_id, *step, plan, fs));
            }
        }
        plan.steps.push_back(std::move(*step));
    }
    return plan;
}

std::expected<void, LibraryError> write_entries(WritableFile& file, const Path& library_root, std::string_view guide_id,
                                                PackagePlan& plan, FileSystem& fs) {
    ZipWriter zip = PAVIX_TRY(ZipWriter::create(file));
    const PackageManifest manifest{.format_version = 1,
                                   .kind = std::string(kPackageKindGuide),
                                   .exported_at = now_timestamp_text(),
                                   .app_version = std::string(kPackageAppVersion)};
    PAVIX_TRY(zip.add("zuvpavix.json", write_package_manifest(manifest), ZipMethod::deflate));
    PAVIX_TRY(zip.add("guide/guide.json", write_guide_document(plan.guide), ZipMethod::deflate));
    for (const StepV1& step : plan.steps) {
        PAVIX_TRY(zip.add(fmt::format("guide/steps/{}.json", step.id), write_step_document(step), ZipMethod::deflate));
    }
    for (const std::string& id : plan.copied) {
        const Path root = library_root;
        const std::string guide(guide_id);
        PAVIX_TRY(zip.add_loaded(
            fmt::format("guide/media/{}.webp", id),
            [root, guide, id, &fs] { return read_picture(root, guide, id, fs); }, ZipMethod::store));
    }
    for (auto& [id, bytes] : plan.pixelated) {
        PAVIX_TRY(zip.add(fmt::format("guide/media/{}.webp", id), std::move(bytes), ZipMethod::store));
    }
    return zip.finish();
}

}  // namespace

LibraryError missing_screenshot_error(const IoError& error) {
    if (error.kind() == IoErrorKind::not_found) return LibraryError::invalid(std::string(kMissingScreenshot));
    return LibraryError(error);
}

std::expected<void, LibraryError> export_guide_package(const Path& library_root, std::string_view guide_id,
                                                       const Path& destination, bool include_originals,
                                                       FileSystem& fs) {
    if (!is_package_destination(destination, fs)) {
        return std::unexpected(LibraryError::invalid(std::string(kChoosePackageDestination)));
    }
    PackagePlan plan = PAVIX_TRY(plan_package(library_root, guide_id, include_originals, fs));
    const std::string name = destination.filename().native();
    if (!base::is_valid_utf8(name)) return std::unexpected(LibraryError::invalid("The file name must be valid text."));

    const Path temporary = destination.parent_path() / fmt::format("{}.{}.tmp", name, unique_temp_suffix());
    const UnfinishedTemporary unfinished(temporary);
    auto created = fs.create_new(temporary);
    if (!created) return std::unexpected(LibraryError(created.error()));
    std::unique_ptr<WritableFile> file = std::move(*created);
    auto written = [&]() -> std::expected<void, LibraryError> {
        PAVIX_TRY(write_entries(*file, library_root, guide_id, plan, fs));
        PAVIX_TRY(file->sync());
        PAVIX_TRY(file->close());
        PAVIX_TRY(fs.rename_replace(temporary, destination));
        return {};
    }();
    if (!written) {
        (void)file->close();  // may have been closed already; either way it is closed now
        (void)fs.remove_file(temporary);
        return written;
    }
    return {};
}

}  // namespace pavix::library
