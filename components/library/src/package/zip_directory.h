#pragma once
// The few places of a ZIP archive that the package checks read themselves:
// where each entry's local header is, and whether that header leads to the
// entry's data. libzip reads a local header only once an entry's data is
// opened, and its one check of them all at once compares fields (the
// modification time among them) that other ZIP readers ignore.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pavix::library::package_detail {

// What the ZIP reader made of one entry's central directory record.
struct DirectoryFacts {
    std::uint64_t compressed_size = 0;
    std::uint32_t crc = 0;
    std::uint64_t name_length = 0;
};

// Where the local headers of the entries are, in the archive's order.
struct LocalHeaderPlaces {
    std::vector<std::uint64_t> offsets;  // of the entries below offsets.size()
    // The libzip error code that stands for why the later entries have no
    // place: their records could not be read, or do not say what the ZIP
    // reader found there. 0 when every entry has one.
    int fault = 0;
};

// Walks the central directory of the archive in `fd` (an open file of
// `file_size` bytes), whose entries the ZIP reader found as `entries`.
// Reads at given offsets only: the file's position is left alone.
[[nodiscard]] LocalHeaderPlaces find_local_headers(int fd, std::uint64_t file_size,
                                                   std::span<const DirectoryFacts> entries);

// Reads the local header at `offset`: its signature, and the lengths that
// lead past it to `compressed_size` bytes of data, which must end inside the
// file. Answers the libzip error code of a fault, or nothing.
[[nodiscard]] std::optional<int> local_header_fault(int fd, std::uint64_t file_size, std::uint64_t offset,
                                                    std::uint64_t compressed_size);

}  // namespace pavix::library::package_detail
