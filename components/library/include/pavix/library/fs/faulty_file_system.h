#pragma once
// A FileSystem that forwards to another one and fails chosen calls with an
// injected error: the seam through which tests prove that a write which
// breaks at any step leaves the old content and no litter. CI runs as root,
// so permission tricks cannot make a write fail; this can.
//
//     FaultyFileSystem fs;                  // forwards to the real file system
//     fs.fail_nth(FsOp::rename, 1);         // the next rename fails with EIO
//     EXPECT_FALSE(write_file_atomically(target, bytes_of("new"), fs));

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "pavix/library/fs/file_system.h"

namespace pavix::library {

// The kinds of call that can be counted and failed. metadata covers both
// metadata queries, read both whole-file reads, rename both renames,
// create_folder both folder creations,
// remove both deletions, link the hard links that a no-replace rename without
// its flag makes; write, flush and close are calls on files that this
// file system opened (a seek counts as a write). `any` counts every call of every kind.
enum class FsOp {
    metadata,
    read,
    list,
    create,
    write,
    flush,
    close,
    flush_folder,
    rename,
    link,
    create_folder,
    remove,
    copy,
    canonical,
    any,
};

// Thread-safe. Files it opens refer back to it and must not outlive it.
class FaultyFileSystem final : public FileSystem {
public:
    explicit FaultyFileSystem(FileSystem& inner = default_file_system()) noexcept : inner_(inner) {}

    // The nth call of `op` from now on (1: the very next one) fails with
    // `error` instead of reaching the inner file system.
    void fail_nth(FsOp op, int nth, IoError error = injected_error());
    // Every call of `op` from now on fails with `error`.
    void fail_every(FsOp op, IoError error = injected_error());
    // The nth write from now on reports that it took no bytes.
    void write_nothing_nth(int nth);
    // From now on every no-replace rename meets a file system that answers
    // `os_code` to the no-replace flag. A refusal of the flag (EINVAL, ENOSYS
    // or EOPNOTSUPP, as NFS and FUSE file systems answer) makes it take
    // rename_no_replace_by_steps() through this file system, whose calls are
    // counted and can be failed like any other; another code fails it. The
    // rename itself is still counted first. 0 ends it. Being what the file
    // system is rather than a fault, it outlasts clear_faults().
    void refuse_no_replace_flag(int os_code);
    // Every call of `op` from now on first waits `wait` on the calling thread
    // (then goes ahead, or fails as an armed fault says), as on a slow share;
    // zero ends it. Unlike a fault, it outlasts clear_faults().
    void delay_every(FsOp op, std::chrono::milliseconds wait);
    // Removes every armed fault; the call counts stay.
    void clear_faults();
    // Calls of `op` since construction, failed ones included.
    [[nodiscard]] int calls(FsOp op) const;

    // What an injected failure looks like: the operating system's I/O error (EIO).
    [[nodiscard]] static IoError injected_error();

    std::expected<FileMetadata, IoError> metadata(const Path& path) override;
    std::expected<FileMetadata, IoError> symlink_metadata(const Path& path) override;
    std::expected<std::string, IoError> read_file(const Path& path, std::uint64_t limit) override;
    std::expected<HeldContent, IoError> read_and_hold(const Path& path, std::uint64_t limit) override;
    std::expected<std::unique_ptr<WritableFile>, IoError> create_new(const Path& path,
                                                                     FileAccess access = FileAccess::everyone) override;
    std::expected<std::unique_ptr<WritableFile>, IoError> create_or_truncate(const Path& path) override;
    std::expected<void, IoError> sync_folder(const Path& folder) override;
    std::expected<void, IoError> rename_replace(const Path& from, const Path& to) override;
    std::expected<void, IoError> rename_no_replace(const Path& from, const Path& to) override;
    std::expected<void, IoError> hard_link(const Path& from, const Path& to) override;
    std::expected<void, IoError> create_folder(const Path& folder) override;
    std::expected<void, IoError> create_folder_all(const Path& folder) override;
    std::expected<void, IoError> remove_file(const Path& path) override;
    std::expected<void, IoError> remove_folder_all(const Path& folder) override;
    std::expected<FolderListing, IoError> list_folder(const Path& folder) override;
    std::expected<void, IoError> copy_file(const Path& from, const Path& to) override;
    std::expected<Path, IoError> canonical(const Path& path) override;

    // What a counted call turned into: nothing (go ahead), an error, or, for a
    // write, taking no bytes. Used by the files this file system opens.
    struct Outcome {
        std::optional<IoError> error;  // empty: the write takes no bytes
    };
    [[nodiscard]] std::optional<Outcome> count_call(FsOp op);

private:
    struct Fault {
        FsOp op;
        int at;  // the call count of `op` at which it fires; 0: every call
        Outcome outcome;
    };
    static constexpr std::size_t kOpCount = static_cast<std::size_t>(FsOp::any) + 1;

    FileSystem& inner_;
    mutable std::mutex mutex_;
    std::array<int, kOpCount> calls_{};
    std::vector<Fault> faults_;
    std::array<std::chrono::milliseconds, kOpCount> delays_{};
    int no_replace_flag_answer_ = 0;  // the errno answered to the no-replace flag; 0: the inner file system answers
};

}  // namespace pavix::library
