#pragma once
// The few places of a ZIP archive that the package checks read themselves:
// the central directory, found as libzip 1.7.3 finds it but by our own walk
// over the file's bytes before libzip opens the file, with each entry's
// stored name and the place of its local header; and whether that header
// leads to the entry's data. libzip reads a local header only once an
// entry's data is opened, and its one check of them all at once compares
// fields (the modification time among them) that other ZIP readers ignore.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pavix::library::package_detail {

// What the walk allows of the directory libzip reads, far above what ZIP
// writers make, so that libzip's open of a package costs about what its size
// does (see walk_central_directory).
//
// Distinct names that share one value of libzip's name hash: writers' names
// differ in it (a chance pair among 5,000 names is one package in a few
// hundred, three alike one in a billion).
inline constexpr std::size_t kMaxNamesPerHashValue = 8;
// Extra fields of one central record: writers put 0 to 3 there (zip64
// sizes, times, owner, NTFS times, a Unicode name), one of each kind.
inline constexpr std::size_t kMaxExtraFields = 16;

// One entry of the central directory.
struct DirectoryEntry {
    std::string raw_name;  // the stored name bytes, NUL bytes and all
    // The name libzip gives for the entry (ZIP_FL_ENC_RAW): the stored
    // bytes with each NUL turned into a blank, or the name of a Unicode path
    // extra field whose CRC-32 of the stored name matches. Kept apart only
    // where it differs from the stored bytes, which a name may fill by the
    // tens of kilobytes.
    [[nodiscard]] std::string_view reader_name() const { return other_reader_name ? *other_reader_name : raw_name; }
    std::optional<std::string> other_reader_name;
    // Whether libzip guesses `reader_name()` to be code page 437 (not marked
    // UTF-8, not from a Unicode path field, not valid as UTF-8): it then
    // finds the entry by the name turned into UTF-8 (libzip_lookup_name).
    bool cp437_name = false;
    std::uint64_t compressed_size = 0;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    std::uint64_t local_header = 0;
};

enum class DirectoryVerdict {
    read,     // libzip reads one directory: the walk's entries
    refused,  // libzip reads none and fails with `error`
    // Damaged: two end records lead to directories that can be read (each
    // reader could take another), or the end records would have a reader
    // go over far more directory records than the file holds (a crafted
    // file, which would hold libzip's own open for minutes).
    damaged,
    // Crowded: libzip reads the walk's entries, as for `read`, but its open
    // would cost far more than the file's size accounts for: more than
    // kMaxNamesPerHashValue distinct names of the directory share one value
    // of libzip's name hash, or a record of a directory libzip reads on its
    // way carries more than kMaxExtraFields extra fields.
    crowded,
};

struct DirectoryWalk {
    DirectoryVerdict verdict = DirectoryVerdict::refused;
    // A libzip error code and its system error (ZIP_ER_SEEK's EFBIG) for
    // `refused`, as libzip's open answers it.
    int error = 0;
    int system_error = 0;
    std::uint64_t entry_count = 0;        // of the directory read (`read` or `crowded`)
    std::vector<DirectoryEntry> entries;  // its first entries, at most the number asked for
    std::uint64_t bytes_read = 0;         // every byte of the file that the walk looked at
};

// Finds the central directory that libzip 1.7.3 reads in the archive in
// `fd` (an open file of `file_size` bytes), as libzip's open finds it: every
// end record signature in its buffer of the file's last 65,578 bytes (the
// first 20 left to a zip64 locator when the file is that long), each end
// record checked as libzip checks it (disk numbers, entry counts, a
// directory before the end record, the comment inside the file; behind a
// zip64 locator the zip64 end record's values, whose directory must end
// before that record's place plus the buffer's start), and its directory's
// records read as libzip reads them. The work is linear in the file's size:
// the walk stops at a second readable directory, and at end records whose
// directories would cost a reader more than two passes over the file, and
// answers `damaged`. Keeps at most `kept_entries` entries. Reads at given
// offsets only: the file's position is left alone.
//
// It answers `crowded` for a directory libzip reads but whose open would
// cost it far more than the file's size, which the walk sees in what it
// reads anyway:
// - Names: libzip's open puts every name (libzip_lookup_name) into a hash
//   table, and compares a name byte by byte with each earlier one of the
//   same hash value (libzip_name_hash). Names crafted alike (a long shared
//   prefix, then blocks that hash alike, "Aa" and "B@") cost it their
//   length for each pair: 5,000 of them take minutes. With at most
//   kMaxNamesPerHashValue distinct names to a value, a name is compared
//   with at most 8 others, the directory's names read at most 8 times over.
//   Names of other values in one slot of the table (the slot is the value's
//   low bits; the table has a power of two slots, at least 4/3 of the
//   entries) cost one 32-bit comparison each: at most 12.5 million for the
//   5,000 entries a package may have, some tens of milliseconds. The walk
//   judges the names when it keeps every entry of the directory: a caller
//   that keeps fewer refuses the file by its count.
// - Extra fields: libzip allocates a node for each extra field of each
//   record it reads, in every directory it tries (some 35 bytes and 100 ns
//   for an empty field of 4 bytes: 5,000 records of 16,383 fields take
//   2.8 GB). At most kMaxExtraFields to a record keeps that to 80,000 nodes
//   for 5,000 entries, and to one node per 6 bytes of the directories
//   tried (whose records the walk bounds to two passes over the file).
// The walk's own work for both stays linear: it counts each record's
// fields, hashes each name once and compares a name only with the distinct
// names of its value found before it, at most kMaxNamesPerHashValue.
[[nodiscard]] DirectoryWalk walk_central_directory(
    int fd, std::uint64_t file_size, std::uint64_t kept_entries = std::numeric_limits<std::uint64_t>::max());

// The name libzip finds an entry by and hashes when it opens the archive:
// `reader_name()`, turned into UTF-8 as libzip reads code page 437 (its
// control codes as the IBM PC's symbols) when it guesses that code page.
[[nodiscard]] std::string libzip_lookup_name(const DirectoryEntry& entry);
// libzip_name_hash(libzip_lookup_name(entry)), without making the name.
[[nodiscard]] std::uint32_t libzip_lookup_hash(const DirectoryEntry& entry);

// libzip's hash of a name: h × 33 + c over its bytes from 5,381, modulo 2^32;
// `value` carries it over from the bytes before.
[[nodiscard]] std::uint32_t libzip_name_hash(std::string_view name, std::uint32_t value = 5381) noexcept;

// Reads the local header at `offset`: its signature, and the lengths that
// lead past it to `compressed_size` bytes of data, which must end inside the
// file. Answers the libzip error code of a fault, or nothing.
[[nodiscard]] std::optional<int> local_header_fault(int fd, std::uint64_t file_size, std::uint64_t offset,
                                                    std::uint64_t compressed_size);

}  // namespace pavix::library::package_detail
