#pragma once
// The file facade: every file-system call of the guide library store (and of
// the other writers that promise crash safety) goes through FileSystem, so a
// test can put a FaultyFileSystem in between and make any step fail. CI runs
// as root, where permissions cannot make a write fail; this seam can.
//
// Paths are std::filesystem::path; on Linux file names are bytes, and the
// facade hands them out as bytes (decode lossily where text is needed).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pavix/library/fs/io_error.h"

namespace pavix::library {

using Path = std::filesystem::path;
using FileTime = std::chrono::system_clock::time_point;

enum class FileKind { file, folder, symlink, other };

struct FileMetadata {
    FileKind kind = FileKind::other;
    std::uint64_t size = 0;  // for a symbolic link read without following it: the link's own size
    FileTime modified{};
};

// Who may open a file created anew: whoever its folder and the process's
// file mode mask let in, or its owner alone (POSIX mode 0600). For a file
// whose content is the user's own business.
enum class FileAccess { everyone, owner };

// One entry of a folder listing, as the listing reports it: links are not
// followed, so a link to a folder has the kind symlink.
struct FolderEntry {
    std::string name;  // the raw bytes of the name
    FileKind kind = FileKind::other;
    std::uint64_t size = 0;
    FileTime modified{};
};

// A whole folder listing. An entry that could not be read (it vanished
// between the listing and the query, say) is an error in its place; a
// listing that broke off part-way ends with an error.
using FolderListing = std::vector<std::expected<FolderEntry, IoError>>;

// One entry of a folder listing by name and kind alone (links not followed).
struct FolderName {
    std::string name;  // the raw bytes of the name
    FileKind kind = FileKind::other;
};
// A listing of names and kinds, with errors in place as in FolderListing.
using FolderNames = std::vector<std::expected<FolderName, IoError>>;

// A file open for writing. Destroying an open file closes it and drops any
// error of that close; call close() to see it.
class WritableFile {
public:
    virtual ~WritableFile() = default;

    // One write: may take fewer bytes than offered and answers how many it
    // took. A write interrupted by a signal fails with IoErrorKind::interrupted
    // and may simply be repeated. write_all_bytes() loops over this.
    [[nodiscard]] virtual std::expected<std::size_t, IoError> write_some(std::span<const std::byte> bytes) = 0;
    // Moves the position of the next write to `offset` bytes from the file's
    // start, for writers that go back to complete what they learn later (the
    // ZIP writer fills in each entry's header once the entry is written). A
    // file that cannot do this fails with IoErrorKind::other.
    [[nodiscard]] virtual std::expected<void, IoError> seek(std::uint64_t offset);
    // Forces the file's content to the disk (fsync).
    [[nodiscard]] virtual std::expected<void, IoError> sync() = 0;
    // Closes the file; further calls fail.
    [[nodiscard]] virtual std::expected<void, IoError> close() = 0;
};

// A file kept open by read_and_hold(); the hold ends when it goes.
class HeldFile {
public:
    virtual ~HeldFile() = default;
};

// A file's content as read through a hold that is still in force.
struct HeldContent {
    std::unique_ptr<HeldFile> hold;
    std::string bytes;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Attributes following symbolic links (a link to a file reads as the file).
    [[nodiscard]] virtual std::expected<FileMetadata, IoError> metadata(const Path& path) = 0;
    // Attributes of the entry itself: a link reads as FileKind::symlink.
    [[nodiscard]] virtual std::expected<FileMetadata, IoError> symlink_metadata(const Path& path) = 0;

    // Reads a file (following links) from the start, stopping once it holds
    // limit + 1 bytes: a result longer than `limit` means the file exceeds the
    // limit, however large it is or grows to while being read.
    [[nodiscard]] virtual std::expected<std::string, IoError> read_file(const Path& path, std::uint64_t limit) = 0;
    // Opens a file for reading, refusing other writers and deleters for as
    // long as the answer's hold lives, and reads it as read_file does through
    // that same opening: what the caller checks is what stays there while it
    // holds on (a program about to be started, say). Windows shares such a
    // handle for reading only; POSIX knows no such refusal, so there the file
    // is only kept open.
    [[nodiscard]] virtual std::expected<HeldContent, IoError> read_and_hold(const Path& path, std::uint64_t limit) = 0;

    // Creates a new file for writing, open to `access`; fails with
    // already_exists when any entry (a dangling link included) has that name.
    [[nodiscard]] virtual std::expected<std::unique_ptr<WritableFile>, IoError> create_new(
        const Path& path, FileAccess access = FileAccess::everyone) = 0;
    // Opens a file for writing from its start: creates it when missing and
    // empties it when present. The file stays the same file, so a reader
    // that holds it open keeps it (Windows leaves a deleted file that is
    // still open pending deletion, and its name taken, until it is closed).
    [[nodiscard]] virtual std::expected<std::unique_ptr<WritableFile>, IoError> create_or_truncate(
        const Path& path) = 0;

    // Forces a folder's entries (names created, renamed or removed) to the disk.
    [[nodiscard]] virtual std::expected<void, IoError> sync_folder(const Path& folder) = 0;

    // Renames `from` to `to` in one step, replacing a file at `to`. Works on
    // a file that is still open.
    [[nodiscard]] virtual std::expected<void, IoError> rename_replace(const Path& from, const Path& to) = 0;
    // Renames a file or folder, failing with already_exists when `to` exists,
    // even as an empty folder (plain rename would replace that). Works on
    // file systems that refuse the no-replace flag (NFS, FUSE): see
    // rename_no_replace_by_steps() for how, and what it cannot promise.
    [[nodiscard]] virtual std::expected<void, IoError> rename_no_replace(const Path& from, const Path& to) = 0;
    // Gives the entry `from` (a file, or a link itself: links are not
    // followed) the second name `to`, failing with already_exists when any
    // entry has that name. Both names are on one file system.
    [[nodiscard]] virtual std::expected<void, IoError> hard_link(const Path& from, const Path& to) = 0;

    // Creates one folder; its parent must exist.
    [[nodiscard]] virtual std::expected<void, IoError> create_folder(const Path& folder) = 0;
    // Creates a folder and every missing ancestor; an existing folder is success.
    [[nodiscard]] virtual std::expected<void, IoError> create_folder_all(const Path& folder) = 0;

    // Deletes a file or a symbolic link (never what it points to).
    [[nodiscard]] virtual std::expected<void, IoError> remove_file(const Path& path) = 0;
    // Deletes a folder with everything inside it. Never follows a symbolic
    // link: a link inside is deleted as an entry, and a link given as `folder`
    // is deleted itself. Works on trees of any depth without recursion. Stops
    // at the first failure; what was deleted until then stays deleted.
    [[nodiscard]] virtual std::expected<void, IoError> remove_folder_all(const Path& folder) = 0;

    // Lists a folder (following links to reach it), without "." and "..", in
    // the order the file system gives.
    [[nodiscard]] virtual std::expected<FolderListing, IoError> list_folder(const Path& folder) = 0;
    // list_folder without the sizes and times, for walks that only choose
    // entries by name and kind: where the file system gives each entry's
    // kind with its name, nothing is queried entry by entry. This one takes
    // them from list_folder.
    [[nodiscard]] virtual std::expected<FolderNames, IoError> list_folder_names(const Path& folder);

    // Copies a file's content (following links) to `to`, replacing a file there.
    [[nodiscard]] virtual std::expected<void, IoError> copy_file(const Path& from, const Path& to) = 0;

    // The absolute path with every link and "." or ".." resolved; the path must exist.
    [[nodiscard]] virtual std::expected<Path, IoError> canonical(const Path& path) = 0;
};

inline std::expected<FolderNames, IoError> FileSystem::list_folder_names(const Path& folder) {
    auto listing = list_folder(folder);
    if (!listing) return std::unexpected(listing.error());
    FolderNames names;
    names.reserve(listing->size());
    for (auto& entry : *listing) {
        if (entry) {
            names.push_back(FolderName{.name = std::move(entry->name), .kind = entry->kind});
        } else {
            names.push_back(std::unexpected(entry.error()));
        }
    }
    return names;
}

inline std::expected<void, IoError> WritableFile::seek(std::uint64_t) {
    return std::unexpected(IoError(IoErrorKind::other, "this file cannot move its write position"));
}

// The process-wide file system: the real one, unless a test installed another
// with ScopedDefaultFileSystem. Store functions take a FileSystem& that
// defaults to this.
[[nodiscard]] FileSystem& default_file_system() noexcept;

// Installs a file system as the default for its lifetime, then restores the
// previous one. For tests; not meant to be nested across threads.
class ScopedDefaultFileSystem {
public:
    explicit ScopedDefaultFileSystem(FileSystem& replacement) noexcept;
    ~ScopedDefaultFileSystem();
    ScopedDefaultFileSystem(const ScopedDefaultFileSystem&) = delete;
    ScopedDefaultFileSystem& operator=(const ScopedDefaultFileSystem&) = delete;

private:
    FileSystem* previous_;
};

// The bytes of a text, for the writers that take bytes.
[[nodiscard]] inline std::span<const std::byte> bytes_of(std::string_view text) noexcept {
    return std::as_bytes(std::span(text.data(), text.size()));
}

}  // namespace pavix::library
