#include "pavix/library/package/package_reader.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "package/zip_directory.h"
#include "pavix/base/saturating.h"
#include "pavix/base/try.h"
#include "pavix/base/utf.h"
#include "pavix/json/parse.h"
#include "pavix/text/unicode.h"

namespace pavix::library {

namespace detail {

// The open archive, and the file under it, which libzip closes with it.
class ZipReadArchive {
public:
    explicit ZipReadArchive(zip_t* archive) noexcept : archive_(archive) {}
    ~ZipReadArchive() { zip_discard(archive_); }
    ZipReadArchive(const ZipReadArchive&) = delete;
    ZipReadArchive& operator=(const ZipReadArchive&) = delete;

    [[nodiscard]] zip_t* get() const noexcept { return archive_; }

private:
    zip_t* archive_;
};

}  // namespace detail

namespace {

constexpr std::uint64_t kGigabyte = 1'073'741'824;
constexpr std::uint64_t kMegabyte = 1'048'576;
constexpr std::size_t kReadBufferBytes = 8'192;
constexpr std::size_t kReadChunkBytes = 65'536;
constexpr std::uint8_t kMadeOnMsDos = 0;
constexpr std::uint8_t kMadeOnUnix = 3;

std::string describe(int zip_error_code, int system_error = 0) {
    zip_error_t error;
    zip_error_init(&error);
    zip_error_set(&error, zip_error_code, system_error);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// Whether libzip read the entries the walk found, in order.
bool same_directory(zip_t* archive, const std::vector<package_detail::DirectoryEntry>& entries) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0 || static_cast<std::uint64_t>(count) != entries.size()) return false;
    for (std::uint64_t index = 0; index < entries.size(); ++index) {
        const package_detail::DirectoryEntry& entry = entries[index];
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &stat) != 0 || stat.name == nullptr ||
            stat.name != entry.reader_name() || stat.comp_size != entry.compressed_size || stat.size != entry.size ||
            stat.crc != entry.crc) {
            return false;
        }
    }
    return true;
}

class ZipError {
public:
    ZipError() noexcept { zip_error_init(&error_); }
    ~ZipError() { zip_error_fini(&error_); }
    ZipError(const ZipError&) = delete;
    ZipError& operator=(const ZipError&) = delete;

    [[nodiscard]] zip_error_t* get() noexcept { return &error_; }
    [[nodiscard]] std::string text() { return zip_error_strerror(&error_); }

private:
    zip_error_t error_;
};

class ZipEntryFile {
public:
    explicit ZipEntryFile(zip_file_t* file) noexcept : file_(file) {}
    ~ZipEntryFile() { zip_fclose(file_); }
    ZipEntryFile(const ZipEntryFile&) = delete;
    ZipEntryFile& operator=(const ZipEntryFile&) = delete;

    [[nodiscard]] zip_file_t* get() const noexcept { return file_; }

private:
    zip_file_t* file_;
};

bool is_unprintable(char32_t c) noexcept { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool is_device_name(std::string_view upper) noexcept {
    static constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
    for (const std::string_view name : kPlain) {
        if (upper == name) return true;
    }
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
           upper[3] <= '9';
}

// The refusal for one segment of a name, if any.
std::optional<std::string> check_segment(std::string_view name, std::string_view segment) {
    if (segment.empty() || segment == ".") return fmt::format("{} has an empty path segment", name);
    if (segment == "..") return fmt::format("{} climbs out of its folder (..)", name);
    if (segment.back() == '.' || segment.back() == ' ')
        return fmt::format("{} ends a segment with a dot or space", name);
    const std::string_view stem = text::trim_white_space_end(segment.substr(0, segment.find('.')));
    if (stem.size() > 4) return std::nullopt;  // longer than any device name
    std::string device(stem);
    for (char& c : device) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (is_device_name(device)) return fmt::format("{} uses the Windows device name {}", name, device);
    return std::nullopt;
}

bool exceeds_ratio(std::uint64_t compressed, std::uint64_t size, std::uint64_t ratio) noexcept {
    if (size == 0 || compressed > std::numeric_limits<std::uint64_t>::max() / ratio) return false;
    return compressed * ratio < size;
}

std::string ratio_refusal(std::string_view name, std::uint64_t ratio) {
    return fmt::format("{} is compressed more than {}:1, which is how zip bombs work", name, ratio);
}

// A name in full lower case. A name in code page 437 is lowered byte by
// byte: text::to_lower maps each character on its own, so each byte's lower
// case, found once, gives what it gives for the whole name.
std::string folded_name(const PackageEntry& entry) {
    if (base::is_valid_utf8(entry.raw_name)) return text::to_lower(entry.name);
    static const std::array<std::string, 256> lower = [] {
        std::array<std::string, 256> table;
        for (std::size_t byte = 0; byte < table.size(); ++byte) {
            const char c = static_cast<char>(byte);
            table[byte] = text::to_lower(base::cp437_to_utf8(std::string_view(&c, 1)));
        }
        return table;
    }();
    std::size_t length = 0;
    for (const char c : entry.raw_name) length += lower[static_cast<unsigned char>(c)].size();
    std::string folded;
    folded.resize_and_overwrite(length, [&](char* at, std::size_t) {
        for (const char c : entry.raw_name)
            for (const char byte : lower[static_cast<unsigned char>(c)]) *at++ = byte;
        return length;
    });
    return folded;
}

// The name rules, on the name as text.
std::optional<std::string> check_name_text(std::string_view name) {
    constexpr std::string_view kUnprintable = "an entry has an empty or unprintable name";
    if (name.empty()) return std::string(kUnprintable);
    // Byte by byte: the text is UTF-8 (entry_name_text makes it so), in which
    // a control below U+0080 is its own byte and a C1 control is 0xC2 and a
    // byte from 0x80 to 0x9F.
    for (std::size_t at = 0; at < name.size(); ++at) {
        const auto byte = static_cast<unsigned char>(name[at]);
        const bool c1 = byte == 0xC2 && at + 1 < name.size() && static_cast<unsigned char>(name[at + 1]) <= 0x9F &&
                        static_cast<unsigned char>(name[at + 1]) >= 0x80;
        if (byte < 0x80 ? is_unprintable(byte) : c1) return std::string(kUnprintable);
    }
    if (name.front() == '\\' || name.front() == '/')
        return fmt::format("{} is an absolute or network (UNC) path", name);
    if (name.find(':') != std::string::npos) return fmt::format("{} names a drive letter or a stream", name);

    std::string_view rest = name;
    if (rest.ends_with('/')) rest.remove_suffix(1);
    while (true) {
        // find_first_of would look the set up again for every byte.
        const auto end = std::ranges::find_if(rest, [](char c) { return c == '/' || c == '\\'; });
        const std::size_t separator = end == rest.end() ? std::string_view::npos : end - rest.begin();
        if (auto refusal = check_segment(name, rest.substr(0, separator))) return refusal;
        if (separator == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(separator + 1);
    }
}

bool has_json_suffix(std::string_view name) {
    return name.size() >= 5 && text::to_ascii_lower(name.substr(name.size() - 5)) == ".json";
}

}  // namespace

std::string format_byte_size(std::uint64_t bytes) {
    if (bytes >= kGigabyte) return fmt::format("{} GB", bytes / kGigabyte);
    if (bytes >= kMegabyte) return fmt::format("{} MB", bytes / kMegabyte);
    return fmt::format("{} bytes", bytes);
}

std::string entry_name_text(std::string_view raw_name) {
    if (base::is_valid_utf8(raw_name)) return std::string(raw_name);
    return base::cp437_to_utf8(raw_name);
}

std::optional<std::string> check_entry_name(std::string_view raw_name) {
    return check_name_text(entry_name_text(raw_name));
}

std::optional<std::string> check_package_entry(const PackageEntry& entry, const ImportLimits& limits,
                                               PackageScan& scan) {
    if (auto refusal = check_name_text(entry.name)) return refusal;
    const std::string& name = entry.name;

    const std::uint32_t attributes = entry.external_attributes;
    const std::uint32_t mode = attributes >> 16;
    const bool has_unix_mode =
        attributes != 0 && entry.made_by != kMadeOnMsDos && (entry.made_by == kMadeOnUnix || mode != 0);
    if (has_unix_mode && (mode & 0xA000) == 0xA000) return fmt::format("{} is a symbolic link", name);

    if (!scan.folded_names.insert(folded_name(entry)).second) {
        return fmt::format("two entries are named {} (names may differ only by case)", name);
    }
    if (entry.size > limits.max_entry_bytes) {
        return fmt::format("{} is larger than {}", name, format_byte_size(limits.max_entry_bytes));
    }
    if (exceeds_ratio(entry.compressed_size, entry.size, limits.max_compression_ratio)) {
        return ratio_refusal(name, limits.max_compression_ratio);
    }
    if (has_json_suffix(name) && entry.size > limits.max_json_entry_bytes) {
        return fmt::format("{} is larger than {}", name, format_byte_size(limits.max_json_entry_bytes));
    }
    scan.declared_total = base::saturating_add(scan.declared_total, entry.size);
    if (scan.declared_total > limits.max_total_bytes) {
        return fmt::format("it expands to more than {}", format_byte_size(limits.max_total_bytes));
    }
    return std::nullopt;
}

PackageReader::PackageReader(std::unique_ptr<detail::ZipReadArchive> archive, ImportLimits limits) noexcept
    : archive_(std::move(archive)), limits_(limits) {}
PackageReader::PackageReader(PackageReader&&) noexcept = default;
PackageReader& PackageReader::operator=(PackageReader&&) noexcept = default;
PackageReader::~PackageReader() = default;

std::expected<PackageReader, LibraryError> PackageReader::open(const Path& file, ImportLimits limits) {
    // "e": closed on exec, as every descriptor of the back end.
    std::FILE* stream = std::fopen(file.c_str(), "rbe");
    if (stream == nullptr) return std::unexpected(LibraryError(IoError::last_os_error()));
    struct stat status {};
    if (::fstat(::fileno(stream), &status) != 0) {
        const IoError error = IoError::last_os_error();
        std::fclose(stream);
        return std::unexpected(LibraryError(error));
    }
    const auto size = static_cast<std::uint64_t>(status.st_size);
    const auto refuse = [stream](std::string text) {
        std::fclose(stream);
        return std::unexpected(LibraryError::import_rejected(std::move(text)));
    };
    if (size > base::saturating_add(limits.max_total_bytes, kPackageFileSlack)) {
        return refuse(fmt::format("the file is larger than {}", format_byte_size(limits.max_total_bytes)));
    }
    // The directory is found before libzip opens the file, by a walk whose
    // work is linear in the file's size; libzip's own open follows every end
    // record near the file's end and can take minutes over a crafted one,
    // over names crafted to share its hash, or gigabytes over records packed
    // with extra fields. So libzip opens only a file in which the walk found
    // the one directory it reads, and found it costing about its size.
    auto walk = package_detail::walk_central_directory(::fileno(stream), size, limits.max_entries);
    switch (walk.verdict) {
        case package_detail::DirectoryVerdict::refused:
            return refuse(fmt::format("it isn't a valid .zuvpavix file ({})", describe(walk.error, walk.system_error)));
        case package_detail::DirectoryVerdict::damaged:
        case package_detail::DirectoryVerdict::crowded:
            return refuse(fmt::format("an entry is damaged ({})", describe(ZIP_ER_INCONS)));
        case package_detail::DirectoryVerdict::read:
            break;
    }
    if (walk.entry_count > limits.max_entries) {
        return refuse(fmt::format("it has more than {} entries", limits.max_entries));
    }
    std::setvbuf(stream, nullptr, _IOFBF, kReadBufferBytes);

    ZipError error;
    zip_source_t* source = zip_source_filep_create(stream, 0, -1, error.get());
    if (source == nullptr) return refuse(fmt::format("it isn't a valid .zuvpavix file ({})", error.text()));
    // Not libzip's consistency check of the whole archive: it compares every
    // local header with the central directory before any entry is judged,
    // and on fields (the modification time) that other ZIP readers ignore.
    // entry() checks each entry's local header in its turn instead, found
    // through the directory the walk read, whose stored names it judges.
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, error.get());
    if (archive == nullptr) {
        zip_source_free(source);  // closes the file
        return std::unexpected(
            LibraryError::import_rejected(fmt::format("it isn't a valid .zuvpavix file ({})", error.text())));
    }
    PackageReader reader(std::make_unique<detail::ZipReadArchive>(archive), limits);
    reader.fd_ = ::fileno(stream);
    reader.file_size_ = size;
    // libzip must have read the walk's directory: the same entries with the
    // same names, sizes and CRCs.
    if (!same_directory(archive, walk.entries)) {
        return std::unexpected(
            LibraryError::import_rejected(fmt::format("an entry is damaged ({})", describe(ZIP_ER_INCONS))));
    }
    reader.directory_ = std::move(walk.entries);
    return reader;
}

std::optional<int> PackageReader::local_header_fault(std::uint64_t index, std::uint64_t compressed_size) const {
    if (index >= directory_.size()) return ZIP_ER_INVAL;
    return package_detail::local_header_fault(fd_, file_size_, directory_[index].local_header, compressed_size);
}

std::uint64_t PackageReader::entry_count() const noexcept {
    const zip_int64_t count = zip_get_num_entries(archive_->get(), 0);
    return count < 0 ? 0 : static_cast<std::uint64_t>(count);
}

std::expected<PackageEntry, LibraryError> PackageReader::entry(std::uint64_t index) const {
    zip_t* archive = archive_->get();
    zip_stat_t stat;
    zip_stat_init(&stat);
    std::uint8_t made_by = 0;
    std::uint32_t attributes = 0;
    const auto damaged = [](std::string_view description) {
        return std::unexpected(LibraryError::import_rejected(fmt::format("an entry is damaged ({})", description)));
    };
    if (zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &stat) != 0 ||
        zip_file_get_external_attributes(archive, index, 0, &made_by, &attributes) != 0) {
        return damaged(zip_strerror(archive));
    }
    if (auto fault = local_header_fault(index, stat.comp_size)) return damaged(describe(*fault));
    return PackageEntry{
        .raw_name = directory_[index].raw_name,
        .name = entry_name_text(directory_[index].raw_name),
        .compressed_size = stat.comp_size,
        .size = stat.size,
        .encrypted = stat.encryption_method != ZIP_EM_NONE,
        .made_by = made_by,
        .external_attributes = attributes,
    };
}

std::expected<std::string, LibraryError> read_entry_limited(PackageReader& reader, std::uint64_t index,
                                                            std::uint64_t limit) {
    zip_t* archive = reader.archive_->get();
    const auto cannot_read = [](std::string_view description) {
        return std::unexpected(LibraryError::import_rejected(fmt::format("an entry can't be read ({})", description)));
    };
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &stat) != 0) return cannot_read(zip_strerror(archive));
    if (auto fault = reader.local_header_fault(index, stat.comp_size)) return cannot_read(describe(*fault));
    // Other methods (bzip2, xz …) would need their own limits; the packages
    // this program writes use these two only.
    if (stat.comp_method != ZIP_CM_STORE && stat.comp_method != ZIP_CM_DEFLATE) {
        return cannot_read(describe(ZIP_ER_COMPNOTSUPP));
    }
    zip_file_t* opened = zip_fopen_index(archive, index, 0);
    if (opened == nullptr) return cannot_read(zip_strerror(archive));
    const ZipEntryFile file(opened);
    const auto name = [&] { return entry_name_text(reader.directory_[index].raw_name); };

    const std::uint64_t allowed = std::min(limit, stat.size);
    const std::uint64_t cap = allowed == std::numeric_limits<std::uint64_t>::max() ? allowed : allowed + 1;
    std::string bytes;
    std::array<char, kReadChunkBytes> chunk;
    while (bytes.size() < cap) {
        const std::uint64_t wanted = std::min<std::uint64_t>(chunk.size(), cap - bytes.size());
        const zip_int64_t got = zip_fread(file.get(), chunk.data(), wanted);
        if (got < 0)
            return std::unexpected(LibraryError::import_rejected(
                fmt::format("{} is damaged ({})", name(), zip_file_strerror(file.get()))));
        if (got == 0) break;
        bytes.append(chunk.data(), static_cast<std::size_t>(got));
    }
    const std::uint64_t count = bytes.size();
    if (count > stat.size || count > limit) {
        return std::unexpected(LibraryError::import_rejected(fmt::format("{} is larger than its header says", name())));
    }
    const ImportLimits& limits = reader.limits();
    if (exceeds_ratio(stat.comp_size, count, limits.max_compression_ratio)) {
        return std::unexpected(LibraryError::import_rejected(ratio_refusal(name(), limits.max_compression_ratio)));
    }
    reader.total_read_ = base::saturating_add(reader.total_read_, count);
    if (reader.total_read_ > limits.max_total_bytes) {
        return std::unexpected(LibraryError::import_rejected(
            fmt::format("it expands to more than {}", format_byte_size(limits.max_total_bytes))));
    }
    return bytes;
}

std::expected<json::Value, LibraryError> read_json_entry(PackageReader& reader, std::uint64_t index) {
    const std::string bytes = PAVIX_TRY(read_entry_limited(reader, index, reader.limits().max_json_entry_bytes));
    auto value = json::parse_json_value(bytes);
    if (!value) {
        return std::unexpected(
            LibraryError::import_rejected(fmt::format("a JSON file is damaged ({})", value.error().to_string())));
    }
    return std::move(*value);
}

}  // namespace pavix::library
