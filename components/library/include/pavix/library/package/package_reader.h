#pragma once
// Reading a guide package (".zuvpavix", a ZIP archive), which comes from
// outside the library and may have been made by hand or with hostile intent.
//
// Every entry is checked while the entries are listed, also the entries the
// import ignores: its name must not leave the guide's folder or name a drive,
// a stream, a Windows device or a link, nor collide with another entry on a
// disk that ignores case; its declared sizes must stay within the limits and
// must not expand a hundredfold, as a zip bomb's do. Reading an entry checks
// the same limits again against the bytes that actually come out, holding at
// most the limit plus one byte: sizes the archive declares never size a
// buffer.
//
// Every refusal is LibraryError ImportRejected with an English text naming
// the fault.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pavix/base/keyed_hash.h"
#include "pavix/json/value.h"
#include "pavix/library/fs/file_system.h"
#include "pavix/library/library_error.h"

namespace pavix::library {

// The fixed limits of one import.
struct ImportLimits {
    std::uint64_t max_entries = 5000;
    // The package file may exceed it by kPackageFileSlack; the declared sizes
    // of all entries, and the bytes read from all entries, may not.
    std::uint64_t max_total_bytes = 2'147'483'648;
    std::uint64_t max_entry_bytes = 104'857'600;     // each entry; the read limit of a picture
    std::uint64_t max_json_entry_bytes = 4'194'304;  // each ".json" entry (any case); the read limit of a document
    std::uint64_t max_compression_ratio = 100;       // uncompressed against compressed size
    std::uint64_t max_image_pixels = 100'000'000;    // width times height of a picture
};

// What a package file may hold beyond max_total_bytes: the archive's own
// headers and the compression's overhead.
inline constexpr std::uint64_t kPackageFileSlack = 67'108'864;

// "2 GB", "100 MB" (whole units of 1,073,741,824 and 1,048,576 bytes, rounded
// down), or "1048575 bytes" below a megabyte.
[[nodiscard]] std::string format_byte_size(std::uint64_t bytes);

// What the checks know of one entry, from the archive's central directory.
struct PackageEntry {
    std::string raw_name;  // the stored name's bytes
    std::string name;      // the same as text (entry_name_text), made once
    std::uint64_t compressed_size = 0;
    std::uint64_t size = 0;  // the declared uncompressed size
    bool encrypted = false;
    std::uint8_t made_by = 0;  // the system that made the entry: 0 MS-DOS, 3 Unix …
    std::uint32_t external_attributes = 0;
};

// What the checks remember across the entries of one package.
struct PackageScan {
    base::KeyedSet<> folded_names;     // each name in full lower case
    std::uint64_t declared_total = 0;  // saturating
};

// The name as text: its bytes as UTF-8 when they are valid UTF-8, otherwise
// read as code page 437 (what ZIP tools use for names not marked as UTF-8).
[[nodiscard]] std::string entry_name_text(std::string_view raw_name);

// The name rules: printable, relative, no drive letter or stream (":"), no
// empty, "." or ".." segment, no segment ending in a dot or a space, no
// Windows device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, before any
// extension). Both "/" and "\" separate segments; one trailing "/" marks a
// folder. Answers the refusal text, or nothing when the name passes.
[[nodiscard]] std::optional<std::string> check_entry_name(std::string_view raw_name);

// Every check of one listed entry (its `name` the text of its `raw_name`), in
// order: the name rules, a symbolic link
// (a Unix mode of type 0xA000, never on an entry made on MS-DOS), a name that
// another entry already has when case is ignored, the declared size against
// max_entry_bytes, the compression ratio, ".json" entries against
// max_json_entry_bytes, and the running total against max_total_bytes.
// Answers the first refusal text, or nothing; adds the entry to `scan`.
[[nodiscard]] std::optional<std::string> check_package_entry(const PackageEntry& entry, const ImportLimits& limits,
                                                             PackageScan& scan);

namespace detail {
class ZipReadArchive;
}
namespace package_detail {
struct DirectoryEntry;
}

// An open package: the archive, its limits and the running total of bytes
// read from its entries. One per import; not for several threads at once.
class PackageReader {
public:
    // Opens a package file through a buffered reader of 8,192 bytes. Storage
    // when the file cannot be opened or measured; ImportRejected when it is
    // larger than max_total_bytes + kPackageFileSlack, is no ZIP archive, has
    // more than max_entries entries, or is damaged: its central directory
    // cannot be told apart from another one (each could be taken by some
    // reader), or its end records would have a reader go over far more
    // directory records than the file holds. All of that is found by a walk
    // of the file's end records and directory, in time linear in the file's
    // size, before libzip opens it. Local headers are checked entry by
    // entry, by entry().
    [[nodiscard]] static std::expected<PackageReader, LibraryError> open(const Path& file, ImportLimits limits = {});

    PackageReader(PackageReader&&) noexcept;
    PackageReader& operator=(PackageReader&&) noexcept;
    ~PackageReader();

    [[nodiscard]] std::uint64_t entry_count() const noexcept;
    // The facts of entry `index` (below entry_count()), from the central
    // directory, its name as stored there, once its local header has been
    // found where the directory says, with its signature, and leading to
    // data that ends inside the file (nothing else of it is compared: other
    // ZIP readers accept a header whose time, say, differs from the
    // directory's). ImportRejected "an entry is damaged ({})" when the
    // archive cannot give them or when the header fails.
    [[nodiscard]] std::expected<PackageEntry, LibraryError> entry(std::uint64_t index) const;
    [[nodiscard]] const ImportLimits& limits() const noexcept { return limits_; }
    [[nodiscard]] std::uint64_t total_read() const noexcept { return total_read_; }

private:
    PackageReader(std::unique_ptr<detail::ZipReadArchive> archive, ImportLimits limits) noexcept;

    friend std::expected<std::string, LibraryError> read_entry_limited(PackageReader& reader, std::uint64_t index,
                                                                       std::uint64_t limit);

    // The libzip error code of the local header of entry `index`, if it fails.
    [[nodiscard]] std::optional<int> local_header_fault(std::uint64_t index, std::uint64_t compressed_size) const;

    std::unique_ptr<detail::ZipReadArchive> archive_;
    ImportLimits limits_;
    std::uint64_t total_read_ = 0;
    int fd_ = -1;  // the archive's file, read at given offsets for the local headers
    std::uint64_t file_size_ = 0;
    // The central directory that libzip read: each entry's stored name and
    // the place of its local header.
    std::vector<package_detail::DirectoryEntry> directory_;
};

// The bytes of entry `index`, stored or inflated with the CRC-32 checked,
// holding at most min(limit, declared size) + 1 bytes. Refuses an entry that
// cannot be opened (encrypted entries are never decrypted; only stored and
// deflated entries are read), that comes out damaged or larger than its
// header says or than `limit`, that expands more than the ratio allows, or
// that takes the package's total beyond max_total_bytes.
[[nodiscard]] std::expected<std::string, LibraryError> read_entry_limited(PackageReader& reader, std::uint64_t index,
                                                                          std::uint64_t limit);

// read_entry_limited with max_json_entry_bytes, parsed as JSON; ImportRejected
// "a JSON file is damaged ({})" with the parser's message and position.
[[nodiscard]] std::expected<json::Value, LibraryError> read_json_entry(PackageReader& reader, std::uint64_t index);

}  // namespace pavix::library
