#include "package/zip_directory.h"

#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>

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
constexpr std::uint32_t kSizeInZip64 = 0xFFFFFFFF;  // a 32-bit field whose value is in the zip64 extra field
constexpr std::uint16_t kCountInZip64 = 0xFFFF;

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

struct Directory {
    std::uint64_t offset = 0;
    std::uint64_t entries = 0;
};

// The zip64 end of the central directory, found through its locator just
// before the plain end record at `end_at`.
std::optional<Directory> zip64_directory(int fd, std::uint64_t end_at) {
    if (end_at < kZip64LocatorBytes) return std::nullopt;
    std::array<unsigned char, kZip64LocatorBytes> locator;
    if (!read_at(fd, end_at - kZip64LocatorBytes, locator) || u32(locator.data()) != kZip64LocatorSignature) {
        return std::nullopt;
    }
    std::array<unsigned char, kZip64EndBytes> end;
    if (!read_at(fd, u64(locator.data() + 8), end) || u32(end.data()) != kZip64EndSignature) return std::nullopt;
    return Directory{.offset = u64(end.data() + 48), .entries = u64(end.data() + 32)};
}

// The end record nearest the end of the file whose comment fits in it.
std::optional<Directory> find_directory(int fd, std::uint64_t file_size) {
    if (file_size < kEndBytes) return std::nullopt;
    const std::uint64_t tail_size = std::min<std::uint64_t>(file_size, kEndBytes + kLongestComment);
    std::vector<unsigned char> tail(static_cast<std::size_t>(tail_size));
    const std::uint64_t tail_at = file_size - tail_size;
    if (!read_at(fd, tail_at, tail)) return std::nullopt;
    for (std::size_t at = tail.size() - kEndBytes + 1; at-- > 0;) {
        const unsigned char* end = tail.data() + at;
        if (u32(end) != kEndSignature || at + kEndBytes + u16(end + 20) > tail.size()) continue;
        const Directory plain{.offset = u32(end + 16), .entries = u16(end + 10)};
        if (plain.offset != kSizeInZip64 && plain.entries != kCountInZip64) return plain;
        return zip64_directory(fd, tail_at + at);
    }
    return std::nullopt;
}

// The values of a central record's 32-bit fields that hold kSizeInZip64,
// from its zip64 extra field, which lists them in this order.
bool apply_zip64_extra(std::span<const unsigned char> extra, std::uint64_t& size, std::uint64_t& compressed,
                       std::uint64_t& offset) {
    std::size_t at = 0;
    while (at + 4 <= extra.size()) {
        const std::uint16_t id = u16(extra.data() + at);
        const std::size_t length = u16(extra.data() + at + 2);
        const std::span<const unsigned char> data = extra.subspan(at + 4, std::min(length, extra.size() - at - 4));
        at += 4 + length;
        if (id != kZip64ExtraId) continue;
        std::size_t next = 0;
        for (std::uint64_t* field : {&size, &compressed, &offset}) {
            if (*field != kSizeInZip64) continue;
            if (next + 8 > data.size()) return false;
            *field = u64(data.data() + next);
            next += 8;
        }
        return true;
    }
    return true;  // none: the fields hold what they hold
}

}  // namespace

LocalHeaderPlaces find_local_headers(int fd, std::uint64_t file_size, std::span<const DirectoryFacts> entries) {
    LocalHeaderPlaces places;
    places.offsets.reserve(entries.size());
    const auto directory = find_directory(fd, file_size);
    if (!directory || directory->entries != entries.size()) {
        places.fault = ZIP_ER_INCONS;
        return places;
    }
    std::uint64_t at = directory->offset;
    std::array<unsigned char, kCentralHeaderBytes> record;
    std::vector<unsigned char> extra;
    for (const DirectoryFacts& found : entries) {
        if (!read_at(fd, at, record) || u32(record.data()) != kCentralSignature) {
            places.fault = ZIP_ER_INCONS;
            return places;
        }
        std::uint64_t compressed = u32(record.data() + 20);
        std::uint64_t size = u32(record.data() + 24);
        std::uint64_t offset = u32(record.data() + 42);
        const std::uint16_t name_length = u16(record.data() + 28);
        const std::uint16_t extra_length = u16(record.data() + 30);
        const std::uint16_t comment_length = u16(record.data() + 32);
        if (compressed == kSizeInZip64 || size == kSizeInZip64 || offset == kSizeInZip64) {
            extra.resize(extra_length);
            if (!read_at(fd, at + kCentralHeaderBytes + name_length, extra) ||
                !apply_zip64_extra(extra, size, compressed, offset)) {
                places.fault = ZIP_ER_INCONS;
                return places;
            }
        }
        if (compressed != found.compressed_size || u32(record.data() + 16) != found.crc ||
            name_length != found.name_length) {
            places.fault = ZIP_ER_INCONS;
            return places;
        }
        places.offsets.push_back(offset);
        at += kCentralHeaderBytes + name_length + extra_length + comment_length;
    }
    return places;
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
