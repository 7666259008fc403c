#include "package/zip_directory.h"

#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <expected>
#include <span>

#include "package/zip_format.h"
#include "pavix/base/saturating.h"
#include "pavix/base/utf.h"

namespace pavix::library::package_detail {

namespace {

constexpr std::uint64_t kLargestOffset = std::numeric_limits<std::int64_t>::max();
constexpr std::size_t kWindowBytes = 65'536;
// A plain end record counts entries modulo 65,536 (as InfoZIP writes more):
// libzip reads on past its count in steps of that many entries.
constexpr std::uint64_t kEntriesPerStep = 65'536;
constexpr std::uint16_t kUtf8Flag = 0x0800;
constexpr std::uint16_t kWinZipAesMethod = 99;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint16_t kUnicodePathExtraId = 0x7075;
constexpr std::uint16_t kWinZipAesExtraId = 0x9901;
constexpr std::size_t kUnicodePathHeaderBytes = 5;  // a version byte and the CRC-32 of the stored name
constexpr std::size_t kWinZipAesExtraBytes = 7;
constexpr std::uint32_t kInZip64 = 0xFFFFFFFF;  // a 32-bit field whose value is in the zip64 extra field
constexpr std::uint16_t kDiskInZip64 = 0xFFFF;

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

// Why libzip refuses an end record or a directory: its error code, and the
// system error of a seek error.
struct Fault {
    int error = ZIP_ER_NOZIP;
    int system_error = 0;
};

constexpr Fault kNotZip{ZIP_ER_NOZIP};
constexpr Fault kInconsistent{ZIP_ER_INCONS};
constexpr Fault kMultiDisk{ZIP_ER_MULTIDISK};
constexpr Fault kBeyondSeek{ZIP_ER_SEEK, EFBIG};  // an offset past what a seek takes
constexpr Fault kEndOfFile{ZIP_ER_EOF};

// The file's bytes as the walk reads them: the last bytes, which libzip
// reads into its buffer, held whole; the rest read forward through one
// window, so that walking a directory costs a read per 64 KiB rather than
// two per record. Counts every byte asked for.
class FileBytes {
public:
    FileBytes(int fd, std::uint64_t file_size, std::uint64_t& bytes_read)
        : fd_(fd), file_size_(file_size), bytes_read_(bytes_read) {}

    std::uint64_t size() const noexcept { return file_size_; }

    // Reads the file's last `length` bytes; false on a read fault.
    bool read_tail(std::uint64_t length) {
        tail_.resize(static_cast<std::size_t>(length));
        tail_at_ = file_size_ - length;
        bytes_read_ += length;
        return read_at(fd_, tail_at_, tail_);
    }
    std::span<const unsigned char> tail() const noexcept { return tail_; }
    std::uint64_t tail_at() const noexcept { return tail_at_; }

    // The `length` bytes at `at`, good until the next call; nothing when the
    // file ends before them or cannot be read.
    std::optional<std::span<const unsigned char>> bytes(std::uint64_t at, std::size_t length) {
        bytes_read_ += length;
        if (at > file_size_ || file_size_ - at < length) return std::nullopt;
        if (at >= tail_at_) return std::span<const unsigned char>(tail_).subspan(at - tail_at_, length);
        if (at >= window_at_ && at - window_at_ <= filled_ && filled_ - (at - window_at_) >= length)
            return std::span<const unsigned char>(window_).subspan(at - window_at_, length);
        if (length > kWindowBytes) {
            large_.resize(length);
            if (!read_at(fd_, at, large_)) return std::nullopt;
            return std::span<const unsigned char>(large_);
        }
        window_.resize(kWindowBytes);
        window_at_ = at;
        filled_ = static_cast<std::size_t>(std::min<std::uint64_t>(kWindowBytes, file_size_ - at));
        if (!read_at(fd_, at, std::span(window_).first(filled_))) {
            filled_ = 0;
            return std::nullopt;
        }
        return std::span<const unsigned char>(window_).first(length);
    }

private:
    int fd_;
    std::uint64_t file_size_;
    std::uint64_t& bytes_read_;
    std::vector<unsigned char> tail_;
    std::uint64_t tail_at_ = 0;
    std::vector<unsigned char> window_;
    std::uint64_t window_at_ = 0;
    std::size_t filled_ = 0;
    std::vector<unsigned char> large_;  // a record longer than the window
};

// What libzip guesses a name or a comment to be.
enum class Encoding { ascii, utf8, cp437 };

// libzip's guess: printable ASCII, tab and line breaks are ASCII; a lead
// byte of a 2, 3 or 4 byte sequence followed by as many continuation bytes,
// before the last byte, is UTF-8; anything else is code page 437.
Encoding guess_encoding(std::span<const unsigned char> text) {
    Encoding found = Encoding::ascii;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = text[i];
        if ((c > 31 && c < 128) || c == '\r' || c == '\n' || c == '\t') continue;
        found = Encoding::utf8;
        std::size_t continuation = 0;
        if ((c & 0xE0) == 0xC0) {
            continuation = 1;
        } else if ((c & 0xF0) == 0xE0) {
            continuation = 2;
        } else if ((c & 0xF8) == 0xF0) {
            continuation = 3;
        } else {
            return Encoding::cp437;
        }
        if (i + continuation >= text.size()) return Encoding::cp437;
        for (std::size_t j = 1; j <= continuation; ++j) {
            if ((text[i + j] & 0xC0) != 0x80) return Encoding::cp437;
        }
        i += continuation;
    }
    return found;
}

// A record's extra fields as libzip parses them: one node for each field
// whose data lies inside them, up to the first that runs past their end.
struct ExtraFields {
    std::size_t count = 0;
    // Whether libzip takes them: each field's data inside them, and after
    // the last field nothing or up to three zero bytes (the padding some
    // writers align data with).
    bool readable = false;
};

ExtraFields parse_extra_fields(std::span<const unsigned char> extra) {
    ExtraFields fields;
    std::size_t at = 0;
    while (extra.size() - at >= 4) {
        const std::size_t length = u16(extra.data() + at + 2);
        if (length > extra.size() - at - 4) return fields;
        at += 4 + length;
        ++fields.count;
    }
    fields.readable = std::all_of(extra.begin() + static_cast<std::ptrdiff_t>(at), extra.end(),
                                  [](unsigned char c) { return c == 0; });
    return fields;
}

// The data of the first extra field with `id`, of fields libzip takes.
std::optional<std::span<const unsigned char>> extra_field(std::span<const unsigned char> extra, std::uint16_t id) {
    for (std::size_t at = 0; extra.size() - at >= 4;) {
        const std::size_t length = u16(extra.data() + at + 2);
        if (u16(extra.data() + at) == id) return extra.subspan(at + 4, length);
        at += 4 + length;
    }
    return std::nullopt;
}

// Reads little-endian values from a field as libzip's buffer does: a read
// past the end answers 0 and spoils the cursor until it is placed again.
class FieldCursor {
public:
    explicit FieldCursor(std::span<const unsigned char> data) : data_(data) {}

    std::uint64_t take(std::size_t bytes) {
        if (!ok_ || data_.size() - at_ < bytes) {
            ok_ = false;
            return 0;
        }
        std::uint64_t value = 0;
        for (std::size_t i = bytes; i-- > 0;) value = value << 8 | data_[at_ + i];
        at_ += bytes;
        return value;
    }
    void place(std::size_t at) {
        ok_ = at <= data_.size();
        if (ok_) at_ = at;
    }
    bool at_end() const noexcept { return ok_ && at_ == data_.size(); }

private:
    std::span<const unsigned char> data_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// The zip64 extra field's values for the record's fields that hold the
// marker, in libzip's order (size, compressed size, offset, disk); a field
// holding more must repeat all of them, as some writers do.
std::optional<Fault> apply_zip64_extra(std::span<const unsigned char> extra, DirectoryEntry& entry,
                                       std::uint32_t disk) {
    if (entry.size != kInZip64 && entry.compressed_size != kInZip64 && entry.local_header != kInZip64) {
        return std::nullopt;
    }
    const auto field = extra_field(extra, kZip64ExtraId);
    if (!field) return Fault{ZIP_ER_NOENT};
    FieldCursor cursor(*field);
    if (entry.size == kInZip64) entry.size = cursor.take(8);
    if (entry.compressed_size == kInZip64) entry.compressed_size = cursor.take(8);
    if (entry.local_header == kInZip64) entry.local_header = cursor.take(8);
    if (disk == kDiskInZip64) disk = static_cast<std::uint32_t>(cursor.take(4));
    if (cursor.at_end()) return std::nullopt;
    bool repeated = true;
    switch (field->size()) {
        case 28:
            cursor.place(24);
            if (disk != cursor.take(4)) repeated = false;
            [[fallthrough]];
        case 24:
            cursor.place(0);
            if (entry.size != cursor.take(8) || entry.compressed_size != cursor.take(8) ||
                entry.local_header != cursor.take(8)) {
                repeated = false;
            }
            break;
        default:
            repeated = false;
    }
    if (!repeated) return kInconsistent;
    return std::nullopt;
}

// An entry of WinZip AES encryption must carry its field: version 1 or 2,
// vendor "AE", a key strength of 1 to 3, seven bytes in all.
std::optional<Fault> winzip_aes_fault(std::span<const unsigned char> extra) {
    const auto field = extra_field(extra, kWinZipAesExtraId);
    if (!field || field->size() < kWinZipAesExtraBytes) return kInconsistent;
    const std::uint16_t version = u16(field->data());
    if (version != 1 && version != 2) return Fault{ZIP_ER_ENCRNOTSUPP};
    if ((*field)[2] != 'A' || (*field)[3] != 'E') return Fault{ZIP_ER_ENCRNOTSUPP};
    if ((*field)[4] < 1 || (*field)[4] > 3) return Fault{ZIP_ER_ENCRNOTSUPP};
    if (field->size() != kWinZipAesExtraBytes) return kInconsistent;
    return std::nullopt;
}

// The entry of a central record (its fixed header and what follows it:
// name, extra fields, comment), as libzip reads it, or why it refuses it;
// and how many extra fields libzip parsed on the way.
std::expected<DirectoryEntry, Fault> read_central_record(std::span<const unsigned char, kCentralHeaderBytes> header,
                                                         std::span<const unsigned char> rest,
                                                         std::size_t& extra_fields) {
    const unsigned char* h = header.data();
    const std::uint16_t flags = u16(h + 8);
    const std::span<const unsigned char> name = rest.first(u16(h + 28));
    const std::span<const unsigned char> extra = rest.subspan(name.size(), u16(h + 30));
    const std::span<const unsigned char> comment = rest.subspan(name.size() + extra.size());
    DirectoryEntry entry{.raw_name = std::string(name.begin(), name.end()),
                         .compressed_size = u32(h + 20),
                         .size = u32(h + 24),
                         .crc = u32(h + 16),
                         .local_header = u32(h + 42)};
    if (entry.raw_name.find('\0') != std::string::npos) {
        entry.other_reader_name = entry.raw_name;
        std::replace(entry.other_reader_name->begin(), entry.other_reader_name->end(), '\0', ' ');
    }
    const std::string_view reader_name = entry.reader_name();
    const std::span<const unsigned char> reader_bytes(reinterpret_cast<const unsigned char*>(reader_name.data()),
                                                      reader_name.size());
    const Encoding encoding = guess_encoding(reader_bytes);
    if ((flags & kUtf8Flag) != 0 && encoding == Encoding::cp437) return std::unexpected(kInconsistent);
    const ExtraFields fields = parse_extra_fields(extra);
    extra_fields = fields.count;
    if (!fields.readable) return std::unexpected(kInconsistent);
    if ((flags & kUtf8Flag) != 0 && guess_encoding(comment) == Encoding::cp437) return std::unexpected(kInconsistent);

    entry.cp437_name = (flags & kUtf8Flag) == 0 && encoding == Encoding::cp437;
    if (const auto unicode = extra_field(extra, kUnicodePathExtraId);
        unicode && unicode->size() >= kUnicodePathHeaderBytes && (*unicode)[0] == 1) {
        const auto crc =
            static_cast<std::uint32_t>(::crc32(0, reader_bytes.data(), static_cast<uInt>(reader_bytes.size())));
        const std::span<const unsigned char> text = unicode->subspan(kUnicodePathHeaderBytes);
        if (crc == u32(unicode->data() + 1) && !text.empty() && guess_encoding(text) != Encoding::cp437) {
            entry.other_reader_name.emplace(text.begin(), text.end());
            entry.cp437_name = false;
        }
    }
    if (auto fault = apply_zip64_extra(extra, entry, u16(h + 34))) return std::unexpected(*fault);
    if (entry.local_header > kLargestOffset) return std::unexpected(kBeyondSeek);
    if (u16(h + 10) == kWinZipAesMethod) {
        if (auto fault = winzip_aes_fault(extra)) return std::unexpected(*fault);
    }
    return entry;
}

// The directory an end record declares.
struct DeclaredDirectory {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t count = 0;
    bool zip64 = false;
};

// The directory of the end record at `at` in the file's last bytes, as
// libzip takes it, or why it refuses it. Behind a zip64 locator: the zip64
// end record's disk numbers 0 (a 0xFFFF of the locator's stands for the
// record's), the same count on this disk as in all, a directory that ends
// before the record's place plus the start of libzip's buffer (libzip adds
// that start to a place in the file) and holds room for its records. A
// plain one: disk numbers 0, the same counts. Either: a directory that ends
// before the end record, and a comment inside the file.
std::expected<DeclaredDirectory, Fault> declared_directory(FileBytes& file, std::size_t at) {
    const std::span<const unsigned char> tail = file.tail();
    const unsigned char* end = tail.data() + at;
    const std::uint64_t end_at = file.tail_at() + at;
    DeclaredDirectory declared;
    if (at >= kZip64LocatorBytes && u32(end - kZip64LocatorBytes) == kZip64LocatorSignature) {
        const unsigned char* locator = end - kZip64LocatorBytes;
        std::uint32_t disks = u16(locator + 4);
        std::uint32_t disk = u16(locator + 6);
        const std::uint64_t record_at = u64(locator + 8);
        if (record_at > kLargestOffset) return std::unexpected(kBeyondSeek);
        if (record_at + kZip64EndBytes > end_at - kZip64LocatorBytes) return std::unexpected(kInconsistent);
        const auto read = file.bytes(record_at, kZip64EndBytes);
        if (!read) return std::unexpected(Fault{ZIP_ER_READ});
        std::array<unsigned char, kZip64EndBytes> record;
        std::ranges::copy(*read, record.begin());
        if (u32(record.data()) != kZip64EndSignature) return std::unexpected(kInconsistent);
        if (disks == 0xFFFF) disks = u32(record.data() + 16);
        if (disk == 0xFFFF) disk = u32(record.data() + 20);
        if (disks != 0 || disk != 0) return std::unexpected(kMultiDisk);
        declared.count = u64(record.data() + 24);
        if (declared.count != u64(record.data() + 32)) return std::unexpected(kMultiDisk);
        declared.size = u64(record.data() + 40);
        declared.offset = u64(record.data() + 48);
        if (declared.offset > kLargestOffset || declared.offset + declared.size < declared.offset) {
            return std::unexpected(kBeyondSeek);
        }
        if (declared.offset + declared.size > file.tail_at() + record_at) return std::unexpected(kInconsistent);
        if (declared.count > declared.size / kCentralHeaderBytes) return std::unexpected(kInconsistent);
        declared.zip64 = true;
    } else {
        if (u32(end + 4) != 0) return std::unexpected(kMultiDisk);
        declared.count = u16(end + 10);
        if (u16(end + 8) != declared.count) return std::unexpected(kNotZip);
        declared.size = u32(end + 12);
        declared.offset = u32(end + 16);
    }
    if (declared.offset + declared.size > end_at) return std::unexpected(kInconsistent);
    if (u16(end + 20) > tail.size() - at - kEndBytes) return std::unexpected(kInconsistent);
    return declared;
}

// What libzip's open spends on the directories of the end records it
// takes, in bytes: the records it reads and 46 for each entry it makes room
// for. One end record's directory never costs more than two passes over the
// file (its records, and room for as many entries or its count, which a
// zip64 record's directory bytes bound) and room for 65,536 more entries.
// And whether a record it reads carries more extra fields than writers make.
class Budget {
public:
    explicit Budget(std::uint64_t file_size)
        : left_(base::saturating_add(base::saturating_mul(file_size, std::uint64_t{2}),
                                     kEntriesPerStep * kCentralHeaderBytes)) {}

    void spend(std::uint64_t bytes) noexcept {
        spent_over_ = spent_over_ || bytes > left_;
        left_ -= std::min(bytes, left_);
    }
    bool spent() const noexcept { return spent_over_; }

    void count_extra_fields(std::size_t count) noexcept { crowded_ = crowded_ || count > kMaxExtraFields; }
    bool crowded() const noexcept { return crowded_; }

private:
    std::uint64_t left_;
    bool spent_over_ = false;
    bool crowded_ = false;
};

struct ReadDirectory {
    std::uint64_t count = 0;
    std::vector<DirectoryEntry> entries;
};

// The directory's records read as libzip reads them: one after another from
// its offset until its bytes are used up, from libzip's buffer when the
// directory lies inside it (a record must fit in what is left) and from the
// file otherwise (where a record may run past the directory's end, after
// which libzip reads on until a record fails). Readable when the records
// fill the bytes exactly and number the count (a plain end record's count
// plus any number of 65,536 more). Stops once the budget is spent.
std::expected<ReadDirectory, Fault> read_directory(FileBytes& file, const DeclaredDirectory& declared, Budget& budget,
                                                   std::uint64_t kept_entries) {
    const bool in_buffer = declared.offset >= file.tail_at();
    std::uint64_t left = declared.size;
    std::uint64_t at = declared.offset;
    std::uint64_t room = declared.count;
    budget.spend(base::saturating_mul(room, std::uint64_t{kCentralHeaderBytes}));
    ReadDirectory read;
    while (left > 0 && !budget.spent()) {
        bool grown = false;
        if (read.count == room) {
            if (declared.zip64 || left < kCentralHeaderBytes) break;
            room += kEntriesPerStep;
            budget.spend(kEntriesPerStep * kCentralHeaderBytes);
            grown = true;
        }
        // From the buffer, a record too short for its header is no record;
        // from the file, one that the file ends in.
        const auto not_zip = [grown] { return std::unexpected(grown ? kInconsistent : kNotZip); };
        if (in_buffer && left < kCentralHeaderBytes) return not_zip();
        const auto header_bytes = file.bytes(at, kCentralHeaderBytes);
        if (!header_bytes) return std::unexpected(kEndOfFile);
        budget.spend(kCentralHeaderBytes);
        std::array<unsigned char, kCentralHeaderBytes> header;
        std::ranges::copy(*header_bytes, header.begin());
        if (u32(header.data()) != kCentralSignature) return not_zip();
        const std::size_t variable =
            std::size_t{u16(header.data() + 28)} + u16(header.data() + 30) + u16(header.data() + 32);
        if (in_buffer && variable > left - kCentralHeaderBytes) return std::unexpected(kInconsistent);
        const auto rest = file.bytes(at + kCentralHeaderBytes, variable);
        if (!rest) return std::unexpected(kEndOfFile);
        budget.spend(variable);
        std::size_t extra_fields = 0;
        auto entry = read_central_record(header, *rest, extra_fields);
        budget.count_extra_fields(extra_fields);
        if (!entry) return std::unexpected(entry.error());
        if (read.count < kept_entries) read.entries.push_back(std::move(*entry));
        ++read.count;
        left -= kCentralHeaderBytes + variable;  // past the directory's end it wraps, as libzip's count does
        at += kCentralHeaderBytes + variable;
    }
    if (budget.spent()) return read;
    if (left > 0 || read.count != room) return std::unexpected(kInconsistent);
    return read;
}

// libzip's reading of the code page's control codes 0x00 to 0x1F: the IBM
// PC's symbols (0x00 as a figure space); 0x7F is its house (U+2302), the
// upper half as everywhere.
constexpr std::array<char16_t, 32> kCp437Controls = {0x2007, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                                                     0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                                                     0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                                                     0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
constexpr char16_t kCp437Delete = 0x2302;

// The UTF-8 of each byte of a name in code page 437 as libzip reads it.
const std::array<std::string, 256>& libzip_cp437_utf8() {
    static const std::array<std::string, 256> table = [] {
        std::array<std::string, 256> utf8;
        for (std::size_t byte = 0; byte < utf8.size(); ++byte) {
            const char32_t c = byte < kCp437Controls.size() ? kCp437Controls[byte]
                               : byte == 0x7F               ? kCp437Delete
                                                            : base::cp437_code_point(static_cast<unsigned char>(byte));
            base::append_utf8(utf8[byte], c);
        }
        return utf8;
    }();
    return table;
}

// Whether more than kMaxNamesPerHashValue distinct names, as libzip finds
// them, share one value of libzip's name hash. A name is compared only with
// the distinct names of its value found before it, at most that many.
bool names_crowd_one_hash(const std::vector<DirectoryEntry>& entries) {
    std::vector<std::pair<std::uint32_t, std::size_t>> hashes;  // a name's value and its entry
    hashes.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const DirectoryEntry& entry = entries[i];
        hashes.emplace_back(libzip_lookup_hash(entry), i);
    }
    std::ranges::sort(hashes);
    for (std::size_t first = 0; first < hashes.size();) {
        std::size_t end = first + 1;
        while (end < hashes.size() && hashes[end].first == hashes[first].first) ++end;
        if (end - first > kMaxNamesPerHashValue) {
            std::vector<std::string> distinct;
            for (std::size_t k = first; k < end; ++k) {
                std::string name = libzip_lookup_name(entries[hashes[k].second]);
                if (std::ranges::find(distinct, name) != distinct.end()) continue;
                distinct.push_back(std::move(name));
                if (distinct.size() > kMaxNamesPerHashValue) return true;
            }
        }
        first = end;
    }
    return false;
}

}  // namespace

DirectoryWalk walk_central_directory(int fd, std::uint64_t file_size, std::uint64_t kept_entries) {
    DirectoryWalk walk;
    walk.error = ZIP_ER_NOZIP;
    if (file_size < kEndBytes) return walk;
    FileBytes file(fd, file_size, walk.bytes_read);
    const std::uint64_t tail_size = std::min(file_size, kTailBytes);
    if (!file.read_tail(tail_size)) {
        walk.error = ZIP_ER_READ;
        walk.system_error = errno;
        return walk;
    }
    const std::span<const unsigned char> tail = file.tail();
    Budget budget(file_size);
    Fault last = kNotZip;
    bool found = false;
    // The first 20 bytes of a full buffer are left for the locator of a
    // zip64 end record.
    for (std::size_t at = tail_size == kTailBytes ? kZip64LocatorBytes : 0; at + kEndBytes <= tail.size(); ++at) {
        if (u32(tail.data() + at) != kEndSignature) continue;
        const auto declared = declared_directory(file, at);
        if (!declared) {
            last = declared.error();
            continue;
        }
        auto read = read_directory(file, *declared, budget, kept_entries);
        if (budget.spent() || (read && found)) {
            walk.verdict = DirectoryVerdict::damaged;
            walk.entry_count = 0;
            walk.entries.clear();
            return walk;
        }
        if (!read) {
            last = read.error();
            continue;
        }
        found = true;
        walk.entry_count = read->count;
        walk.entries = std::move(read->entries);
    }
    if (found) {
        const bool all_kept = walk.entries.size() == walk.entry_count;
        walk.verdict = budget.crowded() || (all_kept && names_crowd_one_hash(walk.entries)) ? DirectoryVerdict::crowded
                                                                                            : DirectoryVerdict::read;
        walk.error = 0;
    } else {
        walk.error = last.error;
        walk.system_error = last.system_error;
    }
    return walk;
}

std::string libzip_lookup_name(const DirectoryEntry& entry) {
    if (!entry.cp437_name) return std::string(entry.reader_name());
    const auto& utf8 = libzip_cp437_utf8();
    std::string name;
    name.reserve(entry.reader_name().size() * 2);
    for (const char c : entry.reader_name()) name += utf8[static_cast<unsigned char>(c)];
    return name;
}

std::uint32_t libzip_lookup_hash(const DirectoryEntry& entry) {
    if (!entry.cp437_name) return libzip_name_hash(entry.reader_name());
    const auto& utf8 = libzip_cp437_utf8();
    std::uint32_t value = 5381;
    for (const char c : entry.reader_name()) value = libzip_name_hash(utf8[static_cast<unsigned char>(c)], value);
    return value;
}

std::uint32_t libzip_name_hash(std::string_view name, std::uint32_t value) noexcept {
    for (const char c : name) value = value * 33 + static_cast<unsigned char>(c);
    return value;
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
