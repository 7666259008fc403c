#pragma once
// A ZIP archive written by libzip onto a file of the file facade: every byte
// goes through one buffer of 8,192 bytes and the facade's writes (so the
// fault seam reaches them), and libzip's going back to complete each entry's
// local header goes through the file's seek.
//
//     auto file = PAVIX_TRY(fs.create_new(temporary));
//     ZipWriter zip = PAVIX_TRY(ZipWriter::create(*file));
//     PAVIX_TRY(zip.add("guide/guide.json", std::move(text), ZipMethod::deflate));
//     PAVIX_TRY(zip.finish());  // central directory written, buffer flushed
//     PAVIX_TRY(file->sync());
//
// Entries are written in the order added, dated 1980-01-01 00:00:00 (the
// earliest date a ZIP entry can carry) whatever the clock says, marked as
// regular files with the permissions rw-r--r--, deflated at level 6 or
// stored. Used for guide packages and the support bundle.

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "pavix/library/fs/file_system.h"
#include "pavix/library/library_error.h"

namespace pavix::library {

enum class ZipMethod { store, deflate };

class ZipWriter {
public:
    // Loads an entry's bytes when the archive gets to it.
    using Loader = std::function<std::expected<std::string, LibraryError>()>;

    // An empty archive on `file`, which must outlive the writer. Storage when
    // libzip cannot start one.
    [[nodiscard]] static std::expected<ZipWriter, LibraryError> create(WritableFile& file);

    ZipWriter(ZipWriter&&) noexcept;
    ZipWriter& operator=(ZipWriter&&) noexcept;
    // An archive not finished is abandoned: whatever it wrote stays in the
    // file, which the caller deletes.
    ~ZipWriter();

    // An entry with these bytes.
    [[nodiscard]] std::expected<void, LibraryError> add(const std::string& name, std::string bytes, ZipMethod method);
    // An entry whose bytes `load` gives while finish() writes it, and which
    // are let go once written: one such entry is in memory at a time. An
    // error of `load` ends finish() with that error.
    [[nodiscard]] std::expected<void, LibraryError> add_loaded(const std::string& name, Loader load, ZipMethod method);

    // Writes the entries and the central directory and flushes the buffer.
    // The first failure of a loader is answered as it is, a failed write of
    // the file as Storage with its error, any other failure of libzip as
    // Storage with libzip's description. Call once.
    [[nodiscard]] std::expected<void, LibraryError> finish();

    struct State;

private:
    explicit ZipWriter(std::unique_ptr<State> state) noexcept;
    std::unique_ptr<State> state_;
};

}  // namespace pavix::library
