#pragma once
// A FileSystem that forwards to the real one and runs a test's hook just
// before chosen calls: the way to make something happen "meanwhile", between
// two steps of an operation (a release while a refresh is writing, a folder
// appearing just before a rename).

#include <functional>

#include "pavix/library/fs/file_system.h"

namespace pavix::library::testing {

class HookedFileSystem final : public FileSystem {
public:
    // Answers whether it has done its work; from then on it is not called again.
    using Hook = std::function<bool(const Path& path)>;

    explicit HookedFileSystem(FileSystem& inner = default_file_system()) : inner_(inner) {}

    Hook before_metadata;  // the query that follows links
    Hook before_read_file;
    Hook before_create_new;
    Hook before_rename_no_replace;  // gets the target
    Hook before_rename_replace;     // gets the target

    std::expected<FileMetadata, IoError> metadata(const Path& path) override {
        run(before_metadata, path);
        return inner_.metadata(path);
    }
    std::expected<FileMetadata, IoError> symlink_metadata(const Path& path) override {
        return inner_.symlink_metadata(path);
    }
    std::expected<std::string, IoError> read_file(const Path& path, std::uint64_t limit) override {
        run(before_read_file, path);
        return inner_.read_file(path, limit);
    }
    std::expected<HeldContent, IoError> read_and_hold(const Path& path, std::uint64_t limit) override {
        run(before_read_file, path);
        return inner_.read_and_hold(path, limit);
    }
    std::expected<std::unique_ptr<WritableFile>, IoError> create_new(
        const Path& path, FileAccess access = FileAccess::everyone) override {
        run(before_create_new, path);
        return inner_.create_new(path, access);
    }
    std::expected<std::unique_ptr<WritableFile>, IoError> create_or_truncate(const Path& path) override {
        return inner_.create_or_truncate(path);
    }
    std::expected<void, IoError> sync_folder(const Path& folder) override { return inner_.sync_folder(folder); }
    std::expected<void, IoError> rename_replace(const Path& from, const Path& to) override {
        run(before_rename_replace, to);
        return inner_.rename_replace(from, to);
    }
    std::expected<void, IoError> rename_no_replace(const Path& from, const Path& to) override {
        run(before_rename_no_replace, to);
        return inner_.rename_no_replace(from, to);
    }
    std::expected<void, IoError> hard_link(const Path& from, const Path& to) override {
        return inner_.hard_link(from, to);
    }
    std::expected<void, IoError> create_folder(const Path& folder) override { return inner_.create_folder(folder); }
    std::expected<void, IoError> create_folder_all(const Path& folder) override {
        return inner_.create_folder_all(folder);
    }
    std::expected<void, IoError> remove_file(const Path& path) override { return inner_.remove_file(path); }
    std::expected<void, IoError> remove_folder_all(const Path& folder) override {
        return inner_.remove_folder_all(folder);
    }
    std::expected<FolderListing, IoError> list_folder(const Path& folder) override {
        return inner_.list_folder(folder);
    }
    std::expected<void, IoError> copy_file(const Path& from, const Path& to) override {
        return inner_.copy_file(from, to);
    }
    std::expected<Path, IoError> canonical(const Path& path) override { return inner_.canonical(path); }

private:
    // A hook that answers false stays installed and may be called from
    // several threads at once; one that answers true is removed by the
    // thread that called it.
    static void run(Hook& hook, const Path& path) {
        if (hook && hook(path)) hook = nullptr;
    }

    FileSystem& inner_;
};

}  // namespace pavix::library::testing
