#include "package/zip_directory.h"

#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <set>
#include <string_view>

#include "pavix/base/saturating.h"

namespace pavix::library::package_detail {

namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::size_t kLocalHeaderBytes = 30;
constexpr std::size_t kCentralHeaderBytes = 46;
constexpr std::size_t kEndBytes = 22;
constexpr std::size_t kLongestComment = 0xFFFF;
constexpr std::size_t kZip64LocatorBytes = 20;
constexpr std::size_t kZip64EndBytes = 56;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint16_t kUnicodePathExtraId = 0x7075;
constexpr std::size_t kUnicodePathHeaderBytes = 5;
constexpr std::uint32_t kSizeInZip64 = 0xFFFFFFFF;  // a 32-bit field whose value is in the zip64 extra field

std::uint16_t u16(const unsigned char* p) noexcept { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t u32(const unsigned char* p) noexcept { return u16(p) | std::uint32_t{u16(p + 2)} << 16; }
std::uint64_t u64(const unsigned char* p) noexcept { return u32(p) | std::uint64_t{u32(p + 4)} << 32; }

// Reads exactly bytes.size() bytes at `offset`; false at the end of the file
// or on a read fault.
bool read_at(int fd, std::uint64_t offset, std::span<unsigned char> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::uint64_t at = base::saturating_add(offset, std::uint64_t{done});
        if (at > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
        const ssize_t got = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// The places where a central directory may begin: the one each end record
// near the end of the file names, and the one its zip64 end record names
// when a zip64 locator stands just before it. Only those that declare
// `count` entries, as the directory the ZIP reader read does.
std::set<std::uint64_t> directory_candidates(int fd, std::uint64_t file_size, std::uint64_t count) {
    std::set<std::uint64_t> places;
    if (file_size < kEndBytes) return places;
    const std::uint64_t tail_size =
        std::min<std::uint64_t>(file_size, kZip64LocatorBytes + kEndBytes + kLongestComment);
    std::vector<unsigned char> tail(static_cast<std::size_t>(tail_size));
    const std::uint64_t tail_at = file_size - tail_size;
    if (!read_at(fd, tail_at, tail)) return places;
    for (std::size_t at = 0; at + kEndBytes <= tail.size(); ++at) {
        const unsigned char* end = tail.data() + at;
        if (u32(end) != kEndSignature) continue;
        if (u16(end + 10) == count) places.insert(u32(end + 16));
        const std::uint64_t end_at = tail_at + at;
        std::array<unsigned char, kZip64LocatorBytes> locator;
        std::array<unsigned char, kZip64EndBytes> zip64_end;
        if (end_at < kZip64LocatorBytes || !read_at(fd, end_at - kZip64LocatorBytes, locator) ||
            u32(locator.data()) != kZip64LocatorSignature || !read_at(fd, u64(locator.data() + 8), zip64_end) ||
            u32(zip64_end.data()) != kZip64EndSignature) {
            continue;
        }
        if (u64(zip64_end.data() + 32) == count) places.insert(u64(zip64_end.data() + 48));
    }
    return places;
}

// The data of the first extra field with `id`, if any.
std::optional<std::span<const unsigned char>> extra_field(std::span<const unsigned char> extra, std::uint16_t id) {
    std::size_t at = 0;
    while (at + 4 <= extra.size()) {
        const std::uint16_t found = u16(extra.data() + at);
        const std::size_t length = u16(extra.data() + at + 2);
        if (found == id) return extra.subspan(at + 4, std::min(length, extra.size() - at - 4));
        at += 4 + length;
    }
    return std::nullopt;
}

// The values of a central record's 32-bit fields that hold kSizeInZip64,
// from its zip64 extra field, which lists them in this order.
bool apply_zip64_extra(std::span<const unsigned char> extra, std::uint64_t& size, std::uint64_t& compressed,
                       std::uint64_t& offset) {
    const auto data = extra_field(extra, kZip64ExtraId);
    if (!data) return true;  // none: the fields hold what they hold
    std::size_t next = 0;
    for (std::uint64_t* field : {&size, &compressed, &offset}) {
        if (*field != kSizeInZip64) continue;
        if (next + 8 > data->size()) return false;
        *field = u64(data->data() + next);
        next += 8;
    }
    return true;
}

// Whether the ZIP reader's name for an entry is the one its record stores:
// the stored bytes with each NUL turned into a blank, or the UTF-8 name of
// its Unicode path extra field (a version byte and the CRC-32 of the stored
// name before it), which the reader takes in its place.
bool same_name(std::string_view read, std::span<const unsigned char> stored, std::span<const unsigned char> extra) {
    const bool as_stored = std::ranges::equal(
        read, stored, [](char r, unsigned char s) { return static_cast<unsigned char>(r) == (s == 0 ? ' ' : s); });
    if (as_stored) return true;
    const auto unicode = extra_field(extra, kUnicodePathExtraId);
    if (!unicode || unicode->size() < kUnicodePathHeaderBytes) return false;
    return std::ranges::equal(read, unicode->subspan(kUnicodePathHeaderBytes),
                              [](char r, unsigned char u) { return static_cast<unsigned char>(r) == u; });
}

// The directory at `at`, when its records match `entries` one by one.
std::optional<std::vector<DirectoryEntry>> read_matching_directory(int fd, std::uint64_t at,
                                                                   std::span<const DirectoryFacts> entries) {
    std::vector<DirectoryEntry> read;
    read.reserve(entries.size());
    std::array<unsigned char, kCentralHeaderBytes> record;
    std::vector<unsigned char> name_and_extra;
    for (const DirectoryFacts& found : entries) {
        if (!read_at(fd, at, record) || u32(record.data()) != kCentralSignature) return std::nullopt;
        const std::uint16_t name_length = u16(record.data() + 28);
        const std::uint16_t extra_length = u16(record.data() + 30);
        const std::uint16_t comment_length = u16(record.data() + 32);
        name_and_extra.resize(std::size_t{name_length} + extra_length);
        if (!read_at(fd, at + kCentralHeaderBytes, name_and_extra)) return std::nullopt;
        const std::span<const unsigned char> name(name_and_extra.data(), name_length);
        const std::span<const unsigned char> extra(name_and_extra.data() + name_length, extra_length);
        std::uint64_t compressed = u32(record.data() + 20);
        std::uint64_t size = u32(record.data() + 24);
        std::uint64_t offset = u32(record.data() + 42);
        if ((compressed == kSizeInZip64 || size == kSizeInZip64 || offset == kSizeInZip64) &&
            !apply_zip64_extra(extra, size, compressed, offset)) {
            return std::nullopt;
        }
        if (compressed != found.compressed_size || size != found.size || u32(record.data() + 16) != found.crc ||
            !same_name(found.name, name, extra)) {
            return std::nullopt;
        }
        read.push_back({.raw_name = std::string(name.begin(), name.end()), .local_header = offset});
        at += kCentralHeaderBytes + name_length + extra_length + comment_length;
    }
    return read;
}

}  // namespace

std::expected<std::vector<DirectoryEntry>, int> find_read_directory(int fd, std::uint64_t file_size,
                                                                    std::span<const DirectoryFacts> entries) {
    if (entries.empty()) return std::vector<DirectoryEntry>{};
    std::optional<std::vector<DirectoryEntry>> matched;
    for (const std::uint64_t at : directory_candidates(fd, file_size, entries.size())) {
        auto read = read_matching_directory(fd, at, entries);
        if (!read) continue;
        if (matched) return std::unexpected(ZIP_ER_INCONS);  // two could be read
        matched = std::move(read);
    }
    if (!matched) return std::unexpected(ZIP_ER_INCONS);
    return std::move(*matched);
}

std::optional<int> local_header_fault(int fd, std::uint64_t file_size, std::uint64_t offset,
                                      std::uint64_t compressed_size) {
    std::array<unsigned char, kLocalHeaderBytes> header;
    if (offset > file_size || file_size - offset < header.size()) return ZIP_ER_EOF;
    if (!read_at(fd, offset, header)) return ZIP_ER_READ;
    if (u32(header.data()) != kLocalSignature) return ZIP_ER_NOZIP;
    const std::uint64_t data = offset + header.size() + u16(header.data() + 26) + u16(header.data() + 28);
    if (data > file_size || file_size - data < compressed_size) return ZIP_ER_EOF;
    return std::nullopt;
}

}  // namespace pavix::library::package_detail
