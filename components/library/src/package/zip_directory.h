#pragma once
// The few places of a ZIP archive that the package checks read themselves:
// the central directory that the ZIP reader read, with each entry's stored
// name and the place of its local header, and whether that header leads to
// the entry's data. libzip reads a local header only once an entry's data is
// opened, and its one check of them all at once compares fields (the
// modification time among them) that other ZIP readers ignore.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pavix::library::package_detail {

// What the ZIP reader made of one entry's central directory record.
struct DirectoryFacts {
    std::string name;  // as the reader gives it: a NUL byte of the stored name turned into a blank
    std::uint64_t compressed_size = 0;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
};

// One entry of the central directory, as stored.
struct DirectoryEntry {
    std::string raw_name;  // the stored name bytes, NUL bytes and all
    std::uint64_t local_header = 0;
};

// The entries of the central directory whose records say, in order and
// entry for entry, what the ZIP reader found as `entries`: the same name,
// sizes and CRC. The directories followed are those of the end records near
// the end of the archive in `fd` (an open file of `file_size` bytes) that
// libzip would take, checked as it checks them (disk numbers, entry counts,
// a directory inside the file before its end record, the comment inside the
// file; the zip64 end record when a locator stands before one), each read
// once, forward through one buffer, until a record differs. When none
// matches, or when two directories at different places match (libzip then
// chooses by the local headers, which other readers may not), the answer is
// the libzip error code ZIP_ER_INCONS. Reads at given offsets only: the
// file's position is left alone.
[[nodiscard]] std::expected<std::vector<DirectoryEntry>, int> find_read_directory(
    int fd, std::uint64_t file_size, std::span<const DirectoryFacts> entries);

// Reads the local header at `offset`: its signature, and the lengths that
// lead past it to `compressed_size` bytes of data, which must end inside the
// file. Answers the libzip error code of a fault, or nothing.
[[nodiscard]] std::optional<int> local_header_fault(int fd, std::uint64_t file_size, std::uint64_t offset,
                                                    std::uint64_t compressed_size);

}  // namespace pavix::library::package_detail
