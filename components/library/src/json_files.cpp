#include "pavix/library/json_files.h"

#include "pavix/base/try.h"
#include "pavix/json/write.h"
#include "pavix/library/fs/atomic_write.h"

namespace pavix::library {

namespace {

IoError too_large() { return IoError(IoErrorKind::invalid_data, "file too large for a guide"); }

// The size test comes first so an oversized file is never opened.
std::expected<json::Value, LibraryError> read_sized(const Path& path, std::uint64_t size, std::uint64_t limit,
                                                    FileSystem& fs) {
    if (size > limit) return std::unexpected(too_large());
    const std::string text = PAVIX_TRY(fs.read_file(path, limit));
    if (text.size() > limit) return std::unexpected(too_large());  // it grew since the test
    return PAVIX_TRY(parse_json_value(text));
}

std::expected<json::Value, LibraryError> read_limited(const Path& path, std::uint64_t limit, FileSystem& fs) {
    const FileMetadata meta = PAVIX_TRY(fs.metadata(path));
    return read_sized(path, meta.size, limit, fs);
}

std::string pretty_text(const json::Value& value) {
    std::string text;
    text.reserve(128);
    json::write_json_value_pretty(value, text);
    return text;
}

}  // namespace

std::expected<json::Value, LibraryError> read_json_file(const Path& path, FileSystem& fs) {
    return read_limited(path, kJsonFileLimit, fs);
}

std::expected<json::Value, LibraryError> read_json_file_of_size(const Path& path, std::uint64_t size, FileSystem& fs) {
    return read_sized(path, size, kJsonFileLimit, fs);
}

json::Value read_small_json_file(const Path& path, FileSystem& fs) {
    auto value = read_limited(path, kSmallJsonFileLimit, fs);
    return value ? std::move(*value) : json::Value();
}

std::expected<std::string, LibraryError> guide_document_text(const json::Value& value, std::uint64_t limit) {
    std::string text = pretty_text(value);
    if (text.size() > limit) return std::unexpected(too_large());
    return text;
}

std::expected<void, LibraryError> write_json_atomically(const Path& target, const json::Value& value, FileSystem& fs) {
    PAVIX_TRY(write_file_atomically(target, bytes_of(pretty_text(value)), fs));
    return {};
}

std::expected<void, LibraryError> write_json_atomically_within(const Path& target, const json::Value& value,
                                                               std::uint64_t limit, FileSystem& fs) {
    const std::string text = PAVIX_TRY(guide_document_text(value, limit));
    PAVIX_TRY(write_file_atomically(target, bytes_of(text), fs));
    return {};
}

std::expected<void, LibraryError> write_json_new_file(const Path& path, const json::Value& value, FileSystem& fs) {
    PAVIX_TRY(write_new_library_file(path, bytes_of(pretty_text(value)), fs));
    return {};
}

}  // namespace pavix::library
