#include "pavix/library/package/zip_writer.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "pavix/library/fs/atomic_write.h"

namespace pavix::library {

namespace {

constexpr std::size_t kOutputBufferBytes = 8'192;
constexpr int kDeflateLevel = 6;
constexpr zip_uint16_t kDosTimeMidnight = 0;
constexpr zip_uint16_t kDosDate1980January1 = (0 << 9) | (1 << 5) | 1;  // years since 1980, month, day
// A regular file readable by all and writable by its owner (rw-r--r--), in
// the Unix form of the external attributes.
constexpr zip_uint32_t kRegularFileAttributes = 0100644u << 16;

}  // namespace

// The writer's state holds the two kinds of source below, so they live
// outside the anonymous namespace.
//
// The archive's own source: libzip writes the archive through it. Writes are
// gathered in one buffer; a seek flushes it and moves the file's position.
struct ZipOutputSink {
    explicit ZipOutputSink(WritableFile& target) noexcept : file(target) { zip_error_init(&error); }
    ~ZipOutputSink() { zip_error_fini(&error); }

    [[nodiscard]] std::uint64_t position() const noexcept { return buffer_start + buffer.size(); }

    bool fail(IoError io) {
        failure = std::move(io);
        zip_error_set(&error, ZIP_ER_WRITE, failure->os_code().value_or(EIO));
        return false;
    }

    bool flush() {
        if (buffer.empty()) return true;
        if (auto written = write_all_bytes(file, buffer); !written) return fail(written.error());
        buffer_start += buffer.size();
        buffer.clear();
        return true;
    }

    bool write(const std::byte* data, std::size_t size) {
        while (size > 0) {
            const std::size_t take = std::min(size, kOutputBufferBytes - buffer.size());
            buffer.insert(buffer.end(), data, data + take);
            data += take;
            size -= take;
            if (buffer.size() == kOutputBufferBytes && !flush()) return false;
        }
        end = std::max(end, position());
        return true;
    }

    bool seek(std::uint64_t offset) {
        if (!flush()) return false;
        if (auto moved = file.seek(offset); !moved) return fail(moved.error());
        buffer_start = offset;
        return true;
    }

    WritableFile& file;
    std::vector<std::byte> buffer;
    std::uint64_t buffer_start = 0;  // where buffer[0] goes in the file
    std::uint64_t end = 0;           // the archive's length so far
    std::optional<IoError> failure;
    zip_error_t error;
};

namespace {

zip_int64_t output_callback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto& sink = *static_cast<ZipOutputSink*>(user);
    switch (command) {
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                                  ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                                                  ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE,
                                                  ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
        case ZIP_SOURCE_STAT:
            // There is no archive to read yet: libzip starts an empty one.
            zip_error_set(&sink.error, ZIP_ER_READ, ENOENT);
            return -1;
        case ZIP_SOURCE_BEGIN_WRITE:
            return 0;
        case ZIP_SOURCE_WRITE:
            return sink.write(static_cast<const std::byte*>(data), length) ? static_cast<zip_int64_t>(length) : -1;
        case ZIP_SOURCE_TELL_WRITE:
            return static_cast<zip_int64_t>(sink.position());
        case ZIP_SOURCE_SEEK_WRITE: {
            const zip_int64_t offset =
                zip_source_seek_compute_offset(sink.position(), sink.end, data, length, &sink.error);
            if (offset < 0) return -1;
            return sink.seek(static_cast<std::uint64_t>(offset)) ? 0 : -1;
        }
        case ZIP_SOURCE_COMMIT_WRITE:
            return sink.flush() ? 0 : -1;
        case ZIP_SOURCE_ROLLBACK_WRITE:
        case ZIP_SOURCE_REMOVE:
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&sink.error, data, length);
        default:
            zip_error_set(&sink.error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

}  // namespace

// An entry read on demand: loaded when libzip first asks for its size or its
// data, let go when libzip has read it, so only the entry being written is
// in memory.
struct ZipLoadedEntry {
    ZipLoadedEntry(ZipWriter::Loader loader, std::optional<LibraryError>& failure) noexcept
        : load(std::move(loader)), first_failure(failure) {
        zip_error_init(&error);
    }
    ~ZipLoadedEntry() { zip_error_fini(&error); }

    bool ensure_loaded() {
        if (bytes) return true;
        auto loaded = load();
        if (!loaded) {
            if (!first_failure) first_failure = std::move(loaded).error();
            zip_error_set(&error, ZIP_ER_READ, EIO);
            return false;
        }
        bytes = std::move(*loaded);
        size = bytes->size();
        return true;
    }

    ZipWriter::Loader load;
    std::optional<LibraryError>& first_failure;
    std::optional<std::string> bytes;
    std::optional<std::uint64_t> size;
    std::size_t offset = 0;
    zip_error_t error;
};

namespace {

zip_int64_t loaded_entry_callback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto& entry = *static_cast<ZipLoadedEntry*>(user);
    switch (command) {
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        case ZIP_SOURCE_STAT: {
            if (!entry.size && !entry.ensure_loaded()) return -1;
            auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &entry.error);
            if (stat == nullptr) return -1;
            stat->size = *entry.size;
            stat->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_OPEN:
            entry.offset = 0;
            return entry.ensure_loaded() ? 0 : -1;
        case ZIP_SOURCE_READ: {
            const std::size_t left = entry.bytes->size() - entry.offset;
            const std::size_t take = static_cast<std::size_t>(std::min<zip_uint64_t>(length, left));
            std::memcpy(data, entry.bytes->data() + entry.offset, take);
            entry.offset += take;
            return static_cast<zip_int64_t>(take);
        }
        case ZIP_SOURCE_CLOSE:
            entry.bytes.reset();
            return 0;
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&entry.error, data, length);
        default:
            zip_error_set(&entry.error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

IoError zip_failure(std::string text) { return IoError(IoErrorKind::other, std::move(text)); }

}  // namespace

struct ZipWriter::State {
    explicit State(WritableFile& file) : sink(file) {}
    ~State() {
        if (archive != nullptr) zip_discard(archive);
    }

    ZipOutputSink sink;
    zip_t* archive = nullptr;
    std::deque<std::string> documents;          // the bytes of add(), kept until finish()
    std::deque<ZipLoadedEntry> loaded;          // the sources of add_loaded()
    std::optional<LibraryError> first_failure;  // of a loader
};

ZipWriter::ZipWriter(std::unique_ptr<State> state) noexcept : state_(std::move(state)) {}
ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;
ZipWriter& ZipWriter::operator=(ZipWriter&&) noexcept = default;
ZipWriter::~ZipWriter() = default;

std::expected<ZipWriter, LibraryError> ZipWriter::create(WritableFile& file) {
    auto state = std::make_unique<State>(file);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(output_callback, &state->sink, &error);
    if (source != nullptr) {
        state->archive = zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (state->archive == nullptr) zip_source_free(source);
    }
    if (state->archive == nullptr) {
        IoError failure = zip_failure(zip_error_strerror(&error));
        zip_error_fini(&error);
        return std::unexpected(LibraryError(std::move(failure)));
    }
    zip_error_fini(&error);
    return ZipWriter(std::move(state));
}

namespace {

std::expected<void, LibraryError> add_source(zip_t* archive, zip_source_t* source, const std::string& name,
                                             ZipMethod method) {
    if (source == nullptr) return std::unexpected(LibraryError(zip_failure(zip_strerror(archive))));
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        return std::unexpected(LibraryError(zip_failure(zip_strerror(archive))));
    }
    const auto at = static_cast<zip_uint64_t>(index);
    const bool set = method == ZipMethod::deflate
                         ? zip_set_file_compression(archive, at, ZIP_CM_DEFLATE, kDeflateLevel) == 0
                         : zip_set_file_compression(archive, at, ZIP_CM_STORE, 0) == 0;
    if (!set || zip_file_set_dostime(archive, at, kDosTimeMidnight, kDosDate1980January1, 0) != 0 ||
        zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, kRegularFileAttributes) != 0) {
        return std::unexpected(LibraryError(zip_failure(zip_strerror(archive))));
    }
    return {};
}

}  // namespace

std::expected<void, LibraryError> ZipWriter::add(const std::string& name, std::string bytes, ZipMethod method) {
    const std::string& kept = state_->documents.emplace_back(std::move(bytes));
    return add_source(state_->archive, zip_source_buffer(state_->archive, kept.data(), kept.size(), 0), name, method);
}

std::expected<void, LibraryError> ZipWriter::add_loaded(const std::string& name, Loader load, ZipMethod method) {
    ZipLoadedEntry& entry = state_->loaded.emplace_back(std::move(load), state_->first_failure);
    return add_source(state_->archive, zip_source_function(state_->archive, loaded_entry_callback, &entry), name,
                      method);
}

std::expected<void, LibraryError> ZipWriter::finish() {
    zip_t* archive = state_->archive;
    if (zip_close(archive) == 0) {
        state_->archive = nullptr;  // zip_close freed it
        return {};
    }
    if (state_->first_failure) return std::unexpected(std::move(*state_->first_failure));
    if (state_->sink.failure) return std::unexpected(LibraryError(*state_->sink.failure));
    return std::unexpected(LibraryError(zip_failure(zip_strerror(archive))));
}

}  // namespace pavix::library
