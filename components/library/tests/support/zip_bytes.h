#pragma once
// ZIP archives built byte by byte, for the package tests and benchmarks: a
// hostile package needs what no ZIP writer makes on purpose (sizes that lie,
// links, names that climb out of their folder, encryption flags, damaged
// headers, end records packed into a comment).

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pavix::library::testing {

struct ZipEntryDesc {
    std::string name;
    std::string data;  // the content
    bool deflate = false;
    // What the archive stores as the entry's data instead of `data` (stored
    // or deflated): the bytes a zip bomb or a damaged entry carries.
    std::optional<std::string> raw;
    std::optional<std::uint32_t> declared_size;  // the uncompressed size both headers claim
    std::optional<std::uint32_t> crc;
    std::uint16_t flags = 0;   // general-purpose bits; 1 marks the entry as encrypted
    std::uint8_t made_by = 3;  // 0 MS-DOS, 3 Unix
    std::uint32_t external_attributes = 0;
    // The local header alone: a wrong signature, a time other than the
    // central directory's 0, an extra field length that no bytes follow.
    bool damaged_local_signature = false;
    std::uint16_t local_time = 0;
    std::uint16_t local_extra_length = 0;
    // Extra fields of the central record (after the zip64 field of a zip64
    // layout), as writers add times, owners or a Unicode name there.
    std::string central_extra;
};

// zip64: every central record keeps its sizes and offset in a zip64 extra
// field, and the end record points to a zip64 end record, as writers that
// always write zip64 do.
enum class ZipLayout { plain, zip64 };

inline std::string deflate_raw(std::string_view data, int level = 6) {
    z_stream stream{};
    deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

inline std::uint32_t crc32_of(std::string_view data) {
    return static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

namespace detail {
inline void put16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
inline void put64(std::string& out, std::uint64_t v) {
    put32(out, static_cast<std::uint32_t>(v));
    put32(out, static_cast<std::uint32_t>(v >> 32));
}
}  // namespace detail

// The local headers and data of `entries` in order, as they stand `base`
// bytes into the file, and the central directory records that point at them.
struct ZipSections {
    std::string locals;
    std::string central;
};

// Every entry is dated 1980-01-01 00:00.
inline ZipSections zip_sections(const std::vector<ZipEntryDesc>& entries, ZipLayout layout = ZipLayout::plain,
                                std::size_t base = 0) {
    using detail::put16;
    using detail::put32;
    using detail::put64;
    const bool zip64 = layout == ZipLayout::zip64;
    ZipSections out;
    for (const auto& e : entries) {
        const std::string stored = e.raw ? *e.raw : (e.deflate ? deflate_raw(e.data) : e.data);
        const std::uint32_t crc = e.crc.value_or(crc32_of(e.data));
        const std::uint32_t size = e.declared_size.value_or(static_cast<std::uint32_t>(e.data.size()));
        const auto offset = static_cast<std::uint32_t>(base + out.locals.size());
        const std::uint16_t method = e.deflate ? 8 : 0;
        std::string& local = out.locals;
        put32(local, e.damaged_local_signature ? 0x04034b58 : 0x04034b50);
        put16(local, 20);
        put16(local, e.flags);
        put16(local, method);
        put16(local, e.local_time);
        put16(local, 0x0021);  // date: 1980-01-01
        put32(local, crc);
        put32(local, static_cast<std::uint32_t>(stored.size()));
        put32(local, size);
        put16(local, static_cast<std::uint32_t>(e.name.size()));
        put16(local, e.local_extra_length);
        local += e.name;
        local += stored;

        std::string& central = out.central;
        put32(central, 0x02014b50);
        put16(central, (static_cast<std::uint32_t>(e.made_by) << 8) | 20);
        put16(central, 20);
        put16(central, e.flags);
        put16(central, method);
        put16(central, 0);
        put16(central, 0x0021);
        put32(central, crc);
        put32(central, zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(stored.size()));
        put32(central, zip64 ? 0xFFFFFFFF : size);
        put16(central, static_cast<std::uint32_t>(e.name.size()));
        put16(central, static_cast<std::uint32_t>((zip64 ? 28 : 0) + e.central_extra.size()));
        put16(central, 0);  // comment
        put16(central, 0);  // disk
        put16(central, 0);  // internal attributes
        put32(central, e.external_attributes);
        put32(central, zip64 ? 0xFFFFFFFF : offset);
        central += e.name;
        if (zip64) {
            put16(central, 0x0001);
            put16(central, 24);
            put64(central, size);
            put64(central, stored.size());
            put64(central, offset);
        }
        central += e.central_extra;
    }
    return out;
}

// The end of the central directory record, for `count` entries whose
// directory of `central_size` bytes begins at `central_offset`, and a
// comment of `comment_length` bytes to follow.
inline std::string zip_end_record(std::size_t count, std::size_t central_size, std::size_t central_offset,
                                  std::size_t comment_length = 0) {
    std::string out;
    detail::put32(out, 0x06054b50);
    detail::put16(out, 0);
    detail::put16(out, 0);
    detail::put16(out, static_cast<std::uint32_t>(count));
    detail::put16(out, static_cast<std::uint32_t>(count));
    detail::put32(out, static_cast<std::uint32_t>(central_size));
    detail::put32(out, static_cast<std::uint32_t>(central_offset));
    detail::put16(out, static_cast<std::uint32_t>(comment_length));
    return out;
}

// The zip64 end record, standing at `at` in the file, and its locator, which
// an end record follows.
inline std::string zip64_end_and_locator(std::size_t count, std::size_t central_size, std::size_t central_offset,
                                         std::size_t at) {
    using detail::put16;
    using detail::put32;
    using detail::put64;
    std::string out;
    put32(out, 0x06064b50);
    put64(out, 44);  // the size of what follows
    put16(out, 45);
    put16(out, 45);
    put32(out, 0);
    put32(out, 0);
    put64(out, count);
    put64(out, count);
    put64(out, central_size);
    put64(out, central_offset);
    put32(out, 0x07064b50);
    put32(out, 0);
    put64(out, at);
    put32(out, 1);
    return out;
}

// An extra field: its id, the length of its data and the data.
inline std::string extra_field(std::uint16_t id, std::string_view data) {
    std::string out;
    detail::put16(out, id);
    detail::put16(out, static_cast<std::uint32_t>(data.size()));
    return out.append(data);
}

// `count` distinct names (at most 8,192) to which libzip's name hash (h × 33
// + c over the bytes, from 5,381) gives one value: `prefix`, then 13 blocks
// of "Aa" or "B@" (65 × 33 + 97 = 66 × 33 + 64) by the bits of the name's
// number.
inline std::vector<std::string> names_of_one_hash(std::string_view prefix, std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
        std::string name(prefix);
        for (int bit = 12; bit >= 0; --bit) name += (i >> bit & 1) != 0 ? "B@" : "Aa";
        names.push_back(std::move(name));
    }
    return names;
}

// The archive's bytes: local headers and data in order, the central
// directory, the end record.
inline std::string build_zip(const std::vector<ZipEntryDesc>& entries, ZipLayout layout = ZipLayout::plain) {
    const ZipSections sections = zip_sections(entries, layout);
    std::string out = sections.locals + sections.central;
    const std::size_t count = entries.size();
    if (layout == ZipLayout::zip64) {
        out += zip64_end_and_locator(count, sections.central.size(), sections.locals.size(), out.size());
        return out + zip_end_record(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
    }
    return out + zip_end_record(count, sections.central.size(), sections.locals.size());
}

// An archive of `count` empty entries all named `name`, whose end record
// carries the longest comment there is, packed with further end records 12
// bytes apart, each overlapping the next. Each declares `count` entries, and
// the bytes that give each its directory's offset name the real directory's
// records one after another. libzip takes none of them (their disk numbers
// aren't 0, and the next one's signature stands where their directory's size
// should be), but a reader following every end record would walk thousands
// of directories, most of them thousands of identical records long.
inline std::string zip_with_end_records_in_comment(std::size_t count, std::string_view name) {
    constexpr std::size_t kComment = 0xFFFF;
    const std::vector<ZipEntryDesc> entries(count, ZipEntryDesc{.name = std::string(name)});
    const ZipSections sections = zip_sections(entries);
    const std::size_t record = sections.central.size() / count;
    std::string comment;
    for (std::size_t k = 0; comment.size() < kComment; ++k) {
        // Read as the record before it, its disk numbers are that one's offset.
        const std::size_t named = sections.locals.size() + (k % count) * record;
        detail::put32(comment, 0x06054b50);
        detail::put16(comment, static_cast<std::uint32_t>(named & 0xFFFF));
        detail::put16(comment, static_cast<std::uint32_t>(named >> 16));
        detail::put16(comment, static_cast<std::uint32_t>(count));
        detail::put16(comment, static_cast<std::uint32_t>(count));
    }
    comment.resize(kComment);
    return sections.locals + sections.central +
           zip_end_record(count, sections.central.size(), sections.locals.size(), kComment) + comment;
}

// The end records a crafted archive packs into its comment, each of them
// taken by libzip (disk numbers 0, counts that agree, their directory before
// them, a comment inside the file) and leading into the archive's one
// directory.
enum class CraftedEnds {
    // Plain end records naming the whole directory, counting one entry more
    // than it holds: a reader reads the directory to its end before it
    // finds the count wrong.
    miscounted,
    // The same through zip64 locators, each just before an end record and
    // naming one zip64 end record that declares the directory so.
    zip64_chain,
    // Plain end records naming the directory's tails, from its second
    // record on, from its third and so on, each counted right: each
    // overlaps the real directory and can be read.
    overlapping,
};

// An archive of `count` empty entries, each named `name_length` bytes
// (distinct names: at least 5 bytes, as many digits as a count takes),
// whose end record carries the longest comment packed with `kind` end
// records. `count` is at most 65,534.
inline std::string zip_with_crafted_end_records(std::size_t count, std::size_t name_length, CraftedEnds kind) {
    constexpr std::size_t kComment = 0xFFFF;
    std::vector<ZipEntryDesc> entries(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string name = std::to_string(i);
        entries[i].name = std::string(name_length > name.size() ? name_length - name.size() : 0, 'n') + name;
    }
    const ZipSections sections = zip_sections(entries);
    const std::size_t record = sections.central.size() / count;  // every record is as long
    const std::size_t central_at = sections.locals.size();
    const std::size_t central_end = central_at + sections.central.size();
    std::string out = sections.locals + sections.central;
    std::string comment;
    if (kind == CraftedEnds::zip64_chain) {
        const std::size_t zip64_at = out.size();
        out += zip64_end_and_locator(count + 1, sections.central.size(), central_at, zip64_at).substr(0, 56);
        const std::string locator = zip64_end_and_locator(0, 0, 0, zip64_at).substr(56);
        while (comment.size() + locator.size() + 22 <= kComment)
            comment += locator + zip_end_record(count + 1, sections.central.size(), central_at);
    } else {
        for (std::size_t k = 1; comment.size() + 22 <= kComment; ++k) {
            if (kind == CraftedEnds::miscounted) {
                comment += zip_end_record(count + 1, sections.central.size(), central_at);
            } else {
                const std::size_t skipped = 1 + (k - 1) % (count - 1);
                comment += zip_end_record(count - skipped, central_end - central_at - skipped * record,
                                          central_at + skipped * record);
            }
        }
    }
    comment.resize(kComment, '\0');
    return out + zip_end_record(count, sections.central.size(), central_at, kComment) + comment;
}

}  // namespace pavix::library::testing
