#pragma once
// The real file system on Linux and other POSIX systems.

#include "pavix/library/fs/file_system.h"

namespace pavix::library {

// One instance may serve every thread; it holds no state. Tests may derive
// from it to bend one answer (a size that changes between two calls, say).
class PosixFileSystem : public FileSystem {
public:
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
    std::expected<FolderNames, IoError> list_folder_names(const Path& folder) override;
    std::expected<void, IoError> copy_file(const Path& from, const Path& to) override;
    std::expected<Path, IoError> canonical(const Path& path) override;

protected:
    // renameat2() with RENAME_NOREPLACE and nothing else: 0, or the errno it
    // answered. A test bends it to stand for a mount that refuses the flag.
    [[nodiscard]] virtual int rename_with_no_replace_flag(const Path& from, const Path& to);
};

}  // namespace pavix::library
