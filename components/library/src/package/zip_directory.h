#pragma once
// The few places of a ZIP archive that the package checks read themselves:
// the central directory, found as libzip 1.7.3 finds it but by our own walk
// over the file's bytes before libzip opens the file, with each entry's
// stored name and the place of its local header; and whether that header
// leads to the entry's data. libzip reads a local header only once an
// entry's data is opened, and its one check of them all at once compares
// fields (the modification time among them) that other ZIP readers ignore.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace pavix::library::package_detail {

// One entry of the central directory.
struct DirectoryEntry {
    std::string raw_name;  // the stored name bytes, NUL bytes and all
    // The name libzip gives for the entry (ZIP_FL_ENC_RAW): the stored
    // bytes with each NUL turned into a blank, or the name of a Unicode path
    // extra field whose CRC-32 of the stored name matches.
    std::string reader_name;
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
};

struct DirectoryWalk {
    DirectoryVerdict verdict = DirectoryVerdict::refused;
    // A libzip error code and its system error (ZIP_ER_SEEK's EFBIG) for
    // `refused`, as libzip's open answers it.
    int error = 0;
    int system_error = 0;
    std::uint64_t entry_count = 0;        // of the directory read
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
[[nodiscard]] DirectoryWalk walk_central_directory(
    int fd, std::uint64_t file_size, std::uint64_t kept_entries = std::numeric_limits<std::uint64_t>::max());

// Reads the local header at `offset`: its signature, and the lengths that
// lead past it to `compressed_size` bytes of data, which must end inside the
// file. Answers the libzip error code of a fault, or nothing.
[[nodiscard]] std::optional<int> local_header_fault(int fd, std::uint64_t file_size, std::uint64_t offset,
                                                    std::uint64_t compressed_size);

}  // namespace pavix::library::package_detail
