#include "pavix/library/media/blur_record.h"

#include <limits>

#include "pavix/base/try.h"
#include "pavix/library/fs/atomic_write.h"

namespace pavix::library {

namespace {

constexpr std::string_view kFileName = "blur.json";

}  // namespace

const json::Record<PercentRect>& json_record(std::type_identity<PercentRect>) {
    static const json::Record<PercentRect> record("PercentRect", {
                                                                     json::member("x", &PercentRect::x),
                                                                     json::member("y", &PercentRect::y),
                                                                     json::member("w", &PercentRect::w),
                                                                     json::member("h", &PercentRect::h),
                                                                 });
    return record;
}

const json::Record<BlurRecord>& json_record(std::type_identity<BlurRecord>) {
    static const json::Record<BlurRecord> record(
        "BlurRecord", {
                          json::member("pending", &BlurRecord::pending, {.presence = json::Presence::defaulted}),
                          json::member("burned", &BlurRecord::burned, {.presence = json::Presence::defaulted}),
                      });
    return record;
}

json::Read<BlurRecord> parse_blur_record(std::string_view text) {
    return json_record(std::type_identity<BlurRecord>()).read_text(text);
}

std::string blur_record_text(const BlurRecord& record) {
    std::string text;
    json::Writer writer(text);
    json::write_value(writer, record);
    return text;
}

BlurRecord read_blur_record(const Path& guide_folder, FileSystem& fs) {
    // No size limit of our own: the file facade needs one, so the largest.
    const auto text = fs.read_file(guide_folder / kFileName, std::numeric_limits<std::uint64_t>::max() - 1);
    if (!text) return {};
    auto record = parse_blur_record(*text);
    return record ? std::move(*record) : BlurRecord{};
}

std::expected<void, LibraryError> write_blur_record(const Path& guide_folder, const BlurRecord& record,
                                                    FileSystem& fs) {
    const Path path = guide_folder / kFileName;
    if (record.pending.empty() && record.burned.empty()) {
        if (auto removed = fs.remove_file(path); !removed && removed.error().kind() != IoErrorKind::not_found) {
            return std::unexpected(LibraryError(removed.error()));
        }
        return {};
    }
    PAVIX_TRY(write_file_atomically(path, bytes_of(blur_record_text(record)), fs));
    return {};
}

}  // namespace pavix::library
