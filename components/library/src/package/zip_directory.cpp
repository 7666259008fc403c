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
// How far from the end libzip looks for the end record: the longest comment
// after it, and the zip64 locator before it.
constexpr std::size_t kSearchedBytes = kZip64LocatorBytes + kEndBytes + kLongestComment;
constexpr std::uint64_t kLargestOffset = std::numeric_limits<std::int64_t>::max();
constexpr std::size_t kWindowBytes = 65'536;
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

// Where the directory that an end record declares begins, and its bytes.
struct DirectoryPlace {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    auto operator<=>(const DirectoryPlace&) const = default;
};

struct DeclaredDirectory {
    DirectoryPlace place;
    std::uint64_t count = 0;
};

// The directory of the zip64 end record that the locator at `locator_at`
// names, as libzip takes it: the disk numbers 0 (a 0xFFFF of the locator's
// stands for the record's), the same count on this disk as in all, and a
// directory that ends before the zip64 end record.
std::optional<DeclaredDirectory> zip64_directory(int fd, const unsigned char* locator, std::uint64_t locator_at) {
    std::uint32_t disks = u16(locator + 4);
    std::uint32_t disk = u16(locator + 6);
    const std::uint64_t end_at = u64(locator + 8);
    if (end_at > kLargestOffset || end_at + kZip64EndBytes > locator_at) return std::nullopt;
    std::array<unsigned char, kZip64EndBytes> end;
    if (!read_at(fd, end_at, end) || u32(end.data()) != kZip64EndSignature) return std::nullopt;
    if (disks == 0xFFFF) disks = u32(end.data() + 16);
    if (disk == 0xFFFF) disk = u32(end.data() + 20);
    const std::uint64_t count = u64(end.data() + 24);
    if (disks != 0 || disk != 0 || count != u64(end.data() + 32)) return std::nullopt;
    const DirectoryPlace place{.offset = u64(end.data() + 48), .size = u64(end.data() + 40)};
    if (place.offset > kLargestOffset || place.offset + place.size < place.offset ||
        place.offset + place.size > end_at || count > place.size / kCentralHeaderBytes) {
        return std::nullopt;
    }
    return DeclaredDirectory{place, count};
}

// The directory of the plain end record at `end`, as libzip takes it: disk
// numbers 0, the same count on this disk as in all, and a directory that
// ends before the record, which stands at `end_at`.
std::optional<DeclaredDirectory> plain_directory(const unsigned char* end, std::uint64_t end_at) {
    if (u32(end + 4) != 0 || u16(end + 8) != u16(end + 10)) return std::nullopt;
    const DirectoryPlace place{.offset = u32(end + 16), .size = u32(end + 12)};
    if (place.offset + place.size > end_at) return std::nullopt;
    return DeclaredDirectory{place, u16(end + 10)};
}

// The directories that libzip 1.7.3 could take, among those that declare
// `count` entries, found as it finds them: every end record signature in
// the last bytes of the file (in a file long enough, the first 20 of them
// left for the zip64 locator of the first record), read as a zip64 end
// when that locator stands just before it, as a plain one otherwise; its
// directory ending before it and its comment inside the file. (libzip then
// takes the one whose records read whole, exactly filling its size.)
std::set<DirectoryPlace> directory_candidates(int fd, std::uint64_t file_size, std::uint64_t count) {
    std::set<DirectoryPlace> places;
    if (file_size < kEndBytes) return places;
    const std::uint64_t tail_size = std::min<std::uint64_t>(file_size, kSearchedBytes);
    std::vector<unsigned char> tail(static_cast<std::size_t>(tail_size));
    const std::uint64_t tail_at = file_size - tail_size;
    if (!read_at(fd, tail_at, tail)) return places;
    const std::size_t first = tail.size() == kSearchedBytes ? kZip64LocatorBytes : 0;
    for (std::size_t at = first; at + kEndBytes <= tail.size(); ++at) {
        const unsigned char* end = tail.data() + at;
        if (u32(end) != kEndSignature) continue;
        const std::uint64_t end_at = tail_at + at;
        const bool zip64 = at >= kZip64LocatorBytes && u32(end - kZip64LocatorBytes) == kZip64LocatorSignature;
        const auto declared = zip64 ? zip64_directory(fd, end - kZip64LocatorBytes, end_at - kZip64LocatorBytes)
                                    : plain_directory(end, end_at);
        if (!declared || declared->place.offset + declared->place.size > end_at) continue;
        if (u16(end + 20) > tail.size() - at - kEndBytes) continue;  // the comment runs past the file
        if (declared->count == count) places.insert(declared->place);
    }
    return places;
}

// Reads a file forward through one buffer, so that walking a directory
// costs a read per 64 KiB rather than two per record.
class ForwardReader {
public:
    explicit ForwardReader(int fd) : fd_(fd), window_(kWindowBytes) {}

    // The `length` bytes at `at`, good until the next call; nothing when the
    // file ends before them or cannot be read.
    std::optional<std::span<const unsigned char>> bytes(std::uint64_t at, std::size_t length) {
        if (at >= window_at_ && at - window_at_ <= filled_ && filled_ - (at - window_at_) >= length)
            return std::span<const unsigned char>(window_.data() + (at - window_at_), length);
        if (length > window_.size()) {
            large_.resize(length);
            if (!read_at(fd_, at, large_)) return std::nullopt;
            return std::span<const unsigned char>(large_);
        }
        window_at_ = at;
        filled_ = 0;
        while (filled_ < window_.size()) {
            const std::uint64_t from = base::saturating_add(at, std::uint64_t{filled_});
            if (from > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) break;
            const ssize_t got =
                ::pread(fd_, window_.data() + filled_, window_.size() - filled_, static_cast<off_t>(from));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            filled_ += static_cast<std::size_t>(got);
        }
        if (filled_ < length) return std::nullopt;
        return std::span<const unsigned char>(window_.data(), length);
    }

private:
    int fd_;
    std::vector<unsigned char> window_;
    std::uint64_t window_at_ = 0;
    std::size_t filled_ = 0;
    std::vector<unsigned char> large_;  // a record longer than the window
};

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

// The directory at `place`, when its records match `entries` one by one
// and fill its size exactly, as libzip reads it.
std::optional<std::vector<DirectoryEntry>> read_matching_directory(ForwardReader& reader, DirectoryPlace place,
                                                                   std::span<const DirectoryFacts> entries) {
    std::vector<DirectoryEntry> read;
    read.reserve(entries.size());
    std::uint64_t at = place.offset;
    const std::uint64_t end = place.offset + place.size;
    for (const DirectoryFacts& found : entries) {
        if (end - at < kCentralHeaderBytes) return std::nullopt;
        const auto header = reader.bytes(at, kCentralHeaderBytes);
        if (!header || u32(header->data()) != kCentralSignature) return std::nullopt;
        const std::uint16_t name_length = u16(header->data() + 28);
        const std::uint16_t extra_length = u16(header->data() + 30);
        const std::uint16_t comment_length = u16(header->data() + 32);
        const std::size_t length = kCentralHeaderBytes + name_length + extra_length;
        if (end - at < length + comment_length) return std::nullopt;  // the record runs past the directory
        const auto record = reader.bytes(at, length);
        if (!record) return std::nullopt;
        const std::span<const unsigned char> name = record->subspan(kCentralHeaderBytes, name_length);
        const std::span<const unsigned char> extra = record->subspan(kCentralHeaderBytes + name_length);
        std::uint64_t compressed = u32(record->data() + 20);
        std::uint64_t size = u32(record->data() + 24);
        std::uint64_t offset = u32(record->data() + 42);
        if ((compressed == kSizeInZip64 || size == kSizeInZip64 || offset == kSizeInZip64) &&
            !apply_zip64_extra(extra, size, compressed, offset)) {
            return std::nullopt;
        }
        if (compressed != found.compressed_size || size != found.size || u32(record->data() + 16) != found.crc ||
            !same_name(found.name, name, extra)) {
            return std::nullopt;
        }
        read.push_back({.raw_name = std::string(name.begin(), name.end()), .local_header = offset});
        at += length + comment_length;
    }
    if (at != end) return std::nullopt;
    return read;
}

}  // namespace

std::expected<std::vector<DirectoryEntry>, int> find_read_directory(int fd, std::uint64_t file_size,
                                                                    std::span<const DirectoryFacts> entries) {
    if (entries.empty()) return std::vector<DirectoryEntry>{};
    ForwardReader reader(fd);
    std::optional<std::vector<DirectoryEntry>> matched;
    for (const DirectoryPlace& place : directory_candidates(fd, file_size, entries.size())) {
        auto read = read_matching_directory(reader, place, entries);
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
