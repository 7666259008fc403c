#include "pavix/library/fs/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <system_error>

#include "fs/unique_fd.h"
#include "pavix/base/saturating.h"
#include "pavix/base/try.h"
#include "pavix/library/fs/rename_by_steps.h"
#include "pavix/library/fs/write_gate.h"

namespace pavix::library {

namespace {

std::unexpected<IoError> os_failure() { return std::unexpected(IoError::last_os_error()); }

// Once the application stops waiting for its work, nothing is changed any
// more (write_gate.h). A call that changes something is counted while it
// runs (it holds its WriteCall); a sync only waits for what is written
// already, and is not.
std::expected<WriteCall, IoError> writes_open() { return begin_write_call(); }

FileKind kind_of(mode_t mode) noexcept {
    if (S_ISREG(mode)) return FileKind::file;
    if (S_ISDIR(mode)) return FileKind::folder;
    if (S_ISLNK(mode)) return FileKind::symlink;
    return FileKind::other;
}

// File times beyond what a nanosecond clock holds (about the years 1678 to
// 2262) are clamped: a file stamped in the year 3000 on a shared drive must
// not overflow anything.
FileTime file_time_of(const struct timespec& t) noexcept {
    using std::chrono::nanoseconds;
    constexpr std::int64_t kMaxSeconds = std::numeric_limits<std::int64_t>::max() / 1'000'000'000 - 1;
    if (t.tv_sec > kMaxSeconds) return FileTime::max();
    if (t.tv_sec < -kMaxSeconds) return FileTime::min();
    const auto since_epoch = nanoseconds(std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec);
    return FileTime(std::chrono::duration_cast<FileTime::duration>(since_epoch));
}

FileMetadata metadata_of(const struct stat& st) noexcept {
    return {.kind = kind_of(st.st_mode),
            .size = base::saturating_cast<std::uint64_t>(st.st_size),
            .modified = file_time_of(st.st_mtim)};
}

struct DirCloser {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

// Opens a folder for reading its entries; takes ownership of `fd`.
std::expected<DirPtr, IoError> listing_of(UniqueFd fd) {
    if (!fd.valid()) return os_failure();
    DIR* dir = ::fdopendir(fd.get());
    if (dir == nullptr) return os_failure();
    (void)fd.release();  // now owned by dir
    return DirPtr(dir);
}

bool is_dot_or_dot_dot(const char* name) noexcept {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Every entry of an open folder with its attributes, links not followed.
FolderListing read_listing(DIR* dir) {
    FolderListing listing;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            if (errno != 0) listing.emplace_back(std::unexpected(IoError::last_os_error()));
            return listing;
        }
        if (is_dot_or_dot_dot(entry->d_name)) continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            listing.emplace_back(std::unexpected(IoError::last_os_error()));
            continue;
        }
        const FileMetadata meta = metadata_of(st);
        listing.emplace_back(
            FolderEntry{.name = entry->d_name, .kind = meta.kind, .size = meta.size, .modified = meta.modified});
    }
}

class PosixWritableFile final : public WritableFile {
public:
    explicit PosixWritableFile(UniqueFd fd) noexcept : fd_(std::move(fd)) {}

    std::expected<std::size_t, IoError> write_some(std::span<const std::byte> bytes) override {
        const WriteCall call = PAVIX_TRY(writes_open());
        if (!fd_.valid()) return std::unexpected(IoError::from_os(EBADF));
        const std::size_t chunk = std::min<std::size_t>(bytes.size(), std::numeric_limits<ssize_t>::max());
        const ssize_t written = ::write(fd_.get(), bytes.data(), chunk);
        if (written < 0) return os_failure();
        return static_cast<std::size_t>(written);
    }

    std::expected<void, IoError> seek(std::uint64_t offset) override {
        if (!fd_.valid()) return std::unexpected(IoError::from_os(EBADF));
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
            return std::unexpected(IoError::from_os(EINVAL));
        }
        if (::lseek(fd_.get(), static_cast<off_t>(offset), SEEK_SET) < 0) return os_failure();
        return {};
    }

    std::expected<void, IoError> sync() override {
        (void)PAVIX_TRY(writes_open());  // a file still being synced is not yet made
        if (!fd_.valid()) return std::unexpected(IoError::from_os(EBADF));
        while (::fsync(fd_.get()) != 0) {
            if (errno != EINTR) return os_failure();
        }
        return {};
    }

    std::expected<void, IoError> close() override {
        if (!fd_.valid()) return std::unexpected(IoError::from_os(EBADF));
        if (::close(fd_.release()) != 0 && errno != EINTR) return os_failure();
        return {};
    }

private:
    UniqueFd fd_;
};

// One folder on the way down of remove_folder_all.
struct RemovalFrame {
    std::string name;                     // its name in the folder above
    std::vector<std::string> subfolders;  // still to be emptied and removed
};

// Deletes every entry of the open folder that is not a folder (links
// included) and answers the names of the folders.
std::expected<std::vector<std::string>, IoError> clear_files(int folder_fd) {
    // A second descriptor for the listing: closing the listing closes it.
    const DirPtr dir = PAVIX_TRY(listing_of(UniqueFd(::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0))));
    std::vector<std::string> subfolders;
    for (auto& entry : read_listing(dir.get())) {
        if (!entry) {
            if (entry.error().kind() == IoErrorKind::not_found) continue;  // gone meanwhile
            return std::unexpected(entry.error());
        }
        if (entry->kind == FileKind::folder) {
            subfolders.push_back(std::move(entry->name));
        } else if (::unlinkat(folder_fd, entry->name.c_str(), 0) != 0 && errno != ENOENT) {
            return os_failure();
        }
    }
    return subfolders;
}

UniqueFd open_folder_fd(int at, const char* name) {
    return UniqueFd(::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

}  // namespace

std::expected<FileMetadata, IoError> PosixFileSystem::metadata(const Path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return os_failure();
    return metadata_of(st);
}

std::expected<FileMetadata, IoError> PosixFileSystem::symlink_metadata(const Path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return os_failure();
    return metadata_of(st);
}

namespace {

// Reads from the start of `fd` until it ends or holds limit + 1 bytes.
std::expected<std::string, IoError> read_open_file(const UniqueFd& fd, std::uint64_t limit) {
    const std::uint64_t cap = base::saturating_add(limit, std::uint64_t{1});
    std::string out;
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)) {
        // Room for the whole file and one byte more, which tells the end
        // (or that the file grew) without a larger buffer to allocate and clear.
        const std::uint64_t size = metadata_of(st).size;
        out.reserve(base::saturating_cast<std::size_t>(std::min(base::saturating_add(size, std::uint64_t{1}), cap)));
    }
    constexpr std::size_t kChunk = 64 * 1024;
    while (out.size() < cap) {
        const std::size_t old_size = out.size();
        const std::size_t room = out.capacity() > old_size ? out.capacity() - old_size : kChunk;
        const std::size_t want = base::saturating_cast<std::size_t>(std::min<std::uint64_t>(cap - old_size, room));
        out.resize(old_size + want);
        const ssize_t got = ::read(fd.get(), out.data() + old_size, want);
        if (got < 0) {
            out.resize(old_size);
            if (errno == EINTR) continue;
            return os_failure();
        }
        out.resize(old_size + static_cast<std::size_t>(got));
        if (got == 0) break;
    }
    return out;
}

class PosixHeldFile final : public HeldFile {
public:
    explicit PosixHeldFile(UniqueFd fd) noexcept : fd_(std::move(fd)) {}

private:
    UniqueFd fd_;
};

}  // namespace

std::expected<std::string, IoError> PosixFileSystem::read_file(const Path& path, std::uint64_t limit) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return os_failure();
    return read_open_file(fd, limit);
}

std::expected<HeldContent, IoError> PosixFileSystem::read_and_hold(const Path& path, std::uint64_t limit) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return os_failure();
    auto bytes = read_open_file(fd, limit);
    if (!bytes) return std::unexpected(bytes.error());
    return HeldContent{std::make_unique<PosixHeldFile>(std::move(fd)), std::move(*bytes)};
}

std::expected<std::unique_ptr<WritableFile>, IoError> PosixFileSystem::create_new(const Path& path, FileAccess access) {
    const WriteCall call = PAVIX_TRY(writes_open());
    const mode_t mode = access == FileAccess::owner ? 0600 : 0666;
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!fd.valid()) return os_failure();
    return std::make_unique<PosixWritableFile>(std::move(fd));
}

std::expected<std::unique_ptr<WritableFile>, IoError> PosixFileSystem::create_or_truncate(const Path& path) {
    const WriteCall call = PAVIX_TRY(writes_open());
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd.valid()) return os_failure();
    return std::make_unique<PosixWritableFile>(std::move(fd));
}

std::expected<void, IoError> PosixFileSystem::sync_folder(const Path& folder) {
    // Nothing is waited for any more once the application stops waiting.
    (void)PAVIX_TRY(writes_open());
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) return os_failure();
    while (::fsync(fd.get()) != 0) {
        if (errno != EINTR) return os_failure();
    }
    return {};
}

std::expected<void, IoError> PosixFileSystem::rename_replace(const Path& from, const Path& to) {
    const WriteCall call = PAVIX_TRY(writes_open());
    if (::rename(from.c_str(), to.c_str()) != 0) return os_failure();
    return {};
}

int PosixFileSystem::rename_with_no_replace_flag(const Path& from, const Path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) return errno;
    return 0;
}

// The NFS client and FUSE file systems without rename2 refuse the flag.
// Each move asks for it again rather than remembering a mount that refused
// it: a mount is known only by its device number, which a later mount (a
// tmpfs after an unmounted FUSE one, say) may be given again, and a mount
// remembered wrongly would lose the atomic move for the rest of the run. A
// refusal costs one system call, which a FUSE mount answers at once after
// its first.
std::expected<void, IoError> PosixFileSystem::rename_no_replace(const Path& from, const Path& to) {
    const WriteCall call = PAVIX_TRY(writes_open());
    const int code = rename_with_no_replace_flag(from, to);
    if (code == 0) return {};
    if (!is_no_replace_flag_refusal(code)) return std::unexpected(IoError::from_os(code));
    return rename_no_replace_by_steps(*this, from, to);
}

std::expected<void, IoError> PosixFileSystem::hard_link(const Path& from, const Path& to) {
    const WriteCall call = PAVIX_TRY(writes_open());
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0) return os_failure();
    return {};
}

std::expected<void, IoError> PosixFileSystem::create_folder(const Path& folder) {
    const WriteCall call = PAVIX_TRY(writes_open());
    if (::mkdir(folder.c_str(), 0777) != 0) return os_failure();
    return {};
}

std::expected<void, IoError> PosixFileSystem::create_folder_all(const Path& folder) {
    const WriteCall call = PAVIX_TRY(writes_open());
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return std::unexpected(IoError::from_os(ec.value()));
    return {};
}

std::expected<void, IoError> PosixFileSystem::remove_file(const Path& path) {
    // Work cut short still removes its own temporary file.
    std::optional<WriteCall> call;
    if (!file_writes_closed() || !is_unfinished_temporary(path)) call.emplace(PAVIX_TRY(writes_open()));
    if (::unlink(path.c_str()) != 0) return os_failure();
    return {};
}

std::expected<void, IoError> PosixFileSystem::remove_folder_all(const Path& folder) {
    const WriteCall call = PAVIX_TRY(writes_open());
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return os_failure();
    if (S_ISLNK(st.st_mode)) return remove_file(folder);
    if (!S_ISDIR(st.st_mode)) return std::unexpected(IoError::from_os(ENOTDIR));

    // An explicit stack of names instead of recursion, and one open folder at
    // a time (the way back up is ".."), so neither the call stack nor the
    // descriptor limit bounds the depth. Each level is entered with
    // O_NOFOLLOW, so a folder swapped for a link meanwhile is never followed.
    UniqueFd current = open_folder_fd(AT_FDCWD, folder.c_str());
    if (!current.valid()) return os_failure();
    std::vector<RemovalFrame> stack;
    stack.push_back({.name = {}, .subfolders = PAVIX_TRY(clear_files(current.get()))});

    while (!stack.empty()) {
        if (!stack.back().subfolders.empty()) {
            std::string name = std::move(stack.back().subfolders.back());
            stack.back().subfolders.pop_back();
            UniqueFd child = open_folder_fd(current.get(), name.c_str());
            if (!child.valid()) {
                if (errno == ENOENT) continue;
                // Replaced by a link or a file since the listing: delete that entry instead.
                if (errno == ELOOP || errno == ENOTDIR) {
                    if (::unlinkat(current.get(), name.c_str(), 0) != 0 && errno != ENOENT) return os_failure();
                    continue;
                }
                return os_failure();
            }
            current = std::move(child);
            stack.push_back({.name = std::move(name), .subfolders = PAVIX_TRY(clear_files(current.get()))});
            continue;
        }
        const std::string name = std::move(stack.back().name);
        stack.pop_back();
        if (stack.empty()) {
            current.reset();
            if (::rmdir(folder.c_str()) != 0) return os_failure();
            break;
        }
        UniqueFd parent = open_folder_fd(current.get(), "..");
        if (!parent.valid()) return os_failure();
        current = std::move(parent);
        if (::unlinkat(current.get(), name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return os_failure();
    }
    return {};
}

std::expected<FolderListing, IoError> PosixFileSystem::list_folder(const Path& folder) {
    const DirPtr dir = PAVIX_TRY(listing_of(UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))));
    return read_listing(dir.get());
}

std::expected<FolderNames, IoError> PosixFileSystem::list_folder_names(const Path& folder) {
    const DirPtr dir = PAVIX_TRY(listing_of(UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))));
    FolderNames names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) names.emplace_back(std::unexpected(IoError::last_os_error()));
            return names;
        }
        if (is_dot_or_dot_dot(entry->d_name)) continue;
        FileKind kind = FileKind::other;
        switch (entry->d_type) {
            case DT_REG:
                kind = FileKind::file;
                break;
            case DT_DIR:
                kind = FileKind::folder;
                break;
            case DT_LNK:
                kind = FileKind::symlink;
                break;
            case DT_UNKNOWN: {
                // Some file systems leave the kind to a query.
                struct stat st {};
                if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    names.emplace_back(std::unexpected(IoError::last_os_error()));
                    continue;
                }
                kind = kind_of(st.st_mode);
                break;
            }
            default:
                break;
        }
        names.emplace_back(FolderName{.name = entry->d_name, .kind = kind});
    }
}

std::expected<void, IoError> PosixFileSystem::copy_file(const Path& from, const Path& to) {
    const WriteCall call = PAVIX_TRY(writes_open());
    UniqueFd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!source.valid()) return os_failure();
    struct stat source_stat {};
    if (::fstat(source.get(), &source_stat) != 0) return os_failure();
    if (S_ISDIR(source_stat.st_mode)) return std::unexpected(IoError::from_os(EISDIR));
    // Opening the target truncates it; when it is the source itself that
    // would destroy the content before it is read.
    struct stat target_stat {};
    if (::stat(to.c_str(), &target_stat) == 0 && target_stat.st_dev == source_stat.st_dev &&
        target_stat.st_ino == source_stat.st_ino) {
        return std::unexpected(IoError(IoErrorKind::invalid_input, "the source and the target are the same file"));
    }
    UniqueFd target(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, source_stat.st_mode & 07777));
    if (!target.valid()) return os_failure();

    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t got = ::read(source.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return os_failure();
        }
        if (got == 0) break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(target.get(), buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR) continue;
                return os_failure();
            }
            if (put == 0) return std::unexpected(IoError::write_zero());
            done += put;
        }
    }
    if (::close(target.release()) != 0 && errno != EINTR) return os_failure();
    return {};
}

std::expected<Path, IoError> PosixFileSystem::canonical(const Path& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return os_failure();
    Path out(resolved);
    std::free(resolved);
    return out;
}

}  // namespace pavix::library
