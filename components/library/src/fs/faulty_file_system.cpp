#include "pavix/library/fs/faulty_file_system.h"

#include <algorithm>
#include <cerrno>
#include <thread>

#include "pavix/library/fs/rename_by_steps.h"

namespace pavix::library {

namespace {

std::size_t index_of(FsOp op) noexcept { return static_cast<std::size_t>(op); }

class FaultyWritableFile final : public WritableFile {
public:
    FaultyWritableFile(std::unique_ptr<WritableFile> inner, FaultyFileSystem& owner) noexcept
        : inner_(std::move(inner)), owner_(owner) {}

    std::expected<std::size_t, IoError> write_some(std::span<const std::byte> bytes) override {
        if (auto outcome = owner_.count_call(FsOp::write)) {
            if (outcome->error) return std::unexpected(*outcome->error);
            return std::size_t{0};
        }
        return inner_->write_some(bytes);
    }

    // Counted as a write: it is one step of writing the file.
    std::expected<void, IoError> seek(std::uint64_t offset) override {
        if (auto outcome = owner_.count_call(FsOp::write); outcome && outcome->error) {
            return std::unexpected(*outcome->error);
        }
        return inner_->seek(offset);
    }

    std::expected<void, IoError> sync() override {
        if (auto outcome = owner_.count_call(FsOp::flush); outcome && outcome->error) {
            return std::unexpected(*outcome->error);
        }
        return inner_->sync();
    }

    std::expected<void, IoError> close() override {
        // A failing close still releases the file, as a real one does.
        auto closed = inner_->close();
        if (auto outcome = owner_.count_call(FsOp::close); outcome && outcome->error) {
            return std::unexpected(*outcome->error);
        }
        return closed;
    }

private:
    std::unique_ptr<WritableFile> inner_;
    FaultyFileSystem& owner_;
};

}  // namespace

IoError FaultyFileSystem::injected_error() { return IoError::from_os(EIO); }

void FaultyFileSystem::fail_nth(FsOp op, int nth, IoError error) {
    std::scoped_lock lock(mutex_);
    faults_.push_back({.op = op, .at = calls_[index_of(op)] + std::max(nth, 1), .outcome = {std::move(error)}});
}

void FaultyFileSystem::fail_every(FsOp op, IoError error) {
    std::scoped_lock lock(mutex_);
    faults_.push_back({.op = op, .at = 0, .outcome = {std::move(error)}});
}

void FaultyFileSystem::write_nothing_nth(int nth) {
    std::scoped_lock lock(mutex_);
    faults_.push_back(
        {.op = FsOp::write, .at = calls_[index_of(FsOp::write)] + std::max(nth, 1), .outcome = {std::nullopt}});
}

void FaultyFileSystem::refuse_no_replace_flag(int os_code) {
    std::scoped_lock lock(mutex_);
    no_replace_flag_answer_ = os_code;
}

void FaultyFileSystem::delay_every(FsOp op, std::chrono::milliseconds wait) {
    std::scoped_lock lock(mutex_);
    delays_[index_of(op)] = std::max(wait, std::chrono::milliseconds::zero());
}

void FaultyFileSystem::clear_faults() {
    std::scoped_lock lock(mutex_);
    faults_.clear();
}

int FaultyFileSystem::calls(FsOp op) const {
    std::scoped_lock lock(mutex_);
    return calls_[index_of(op)];
}

std::optional<FaultyFileSystem::Outcome> FaultyFileSystem::count_call(FsOp op) {
    std::optional<Outcome> outcome;
    std::chrono::milliseconds wait{};
    {
        std::scoped_lock lock(mutex_);
        const int own = ++calls_[index_of(op)];
        const int any = ++calls_[index_of(FsOp::any)];
        wait = std::max(delays_[index_of(op)], delays_[index_of(FsOp::any)]);
        for (const Fault& fault : faults_) {
            const int count = fault.op == FsOp::any ? any : fault.op == op ? own : -1;
            if (count < 0) continue;
            if (fault.at == 0 || fault.at == count) {
                outcome = fault.outcome;
                break;
            }
        }
    }
    // Waited outside the lock: the other calls go on meanwhile.
    if (wait > std::chrono::milliseconds::zero()) std::this_thread::sleep_for(wait);
    return outcome;
}

// Every forwarding call first counts itself; an armed fault answers instead.
#define PAVIX_FAULT_POINT(op)                                           \
    do {                                                                \
        if (auto outcome = count_call(op); outcome && outcome->error) { \
            return std::unexpected(*outcome->error);                    \
        }                                                               \
    } while (false)

std::expected<FileMetadata, IoError> FaultyFileSystem::metadata(const Path& path) {
    PAVIX_FAULT_POINT(FsOp::metadata);
    return inner_.metadata(path);
}

std::expected<FileMetadata, IoError> FaultyFileSystem::symlink_metadata(const Path& path) {
    PAVIX_FAULT_POINT(FsOp::metadata);
    return inner_.symlink_metadata(path);
}

std::expected<std::string, IoError> FaultyFileSystem::read_file(const Path& path, std::uint64_t limit) {
    PAVIX_FAULT_POINT(FsOp::read);
    return inner_.read_file(path, limit);
}

std::expected<HeldContent, IoError> FaultyFileSystem::read_and_hold(const Path& path, std::uint64_t limit) {
    PAVIX_FAULT_POINT(FsOp::read);
    return inner_.read_and_hold(path, limit);
}

std::expected<std::unique_ptr<WritableFile>, IoError> FaultyFileSystem::create_new(const Path& path,
                                                                                   FileAccess access) {
    PAVIX_FAULT_POINT(FsOp::create);
    auto file = inner_.create_new(path, access);
    if (!file) return std::unexpected(file.error());
    return std::make_unique<FaultyWritableFile>(std::move(*file), *this);
}

std::expected<std::unique_ptr<WritableFile>, IoError> FaultyFileSystem::create_or_truncate(const Path& path) {
    PAVIX_FAULT_POINT(FsOp::create);
    auto file = inner_.create_or_truncate(path);
    if (!file) return std::unexpected(file.error());
    return std::make_unique<FaultyWritableFile>(std::move(*file), *this);
}

std::expected<void, IoError> FaultyFileSystem::sync_folder(const Path& folder) {
    PAVIX_FAULT_POINT(FsOp::flush_folder);
    return inner_.sync_folder(folder);
}

std::expected<void, IoError> FaultyFileSystem::rename_replace(const Path& from, const Path& to) {
    PAVIX_FAULT_POINT(FsOp::rename);
    return inner_.rename_replace(from, to);
}

std::expected<void, IoError> FaultyFileSystem::rename_no_replace(const Path& from, const Path& to) {
    PAVIX_FAULT_POINT(FsOp::rename);
    int flag_answer = 0;
    {
        std::scoped_lock lock(mutex_);
        flag_answer = no_replace_flag_answer_;
    }
    if (flag_answer == 0) return inner_.rename_no_replace(from, to);
    if (!is_no_replace_flag_refusal(flag_answer)) return std::unexpected(IoError::from_os(flag_answer));
    return rename_no_replace_by_steps(*this, from, to);
}

std::expected<void, IoError> FaultyFileSystem::hard_link(const Path& from, const Path& to) {
    PAVIX_FAULT_POINT(FsOp::link);
    return inner_.hard_link(from, to);
}

std::expected<void, IoError> FaultyFileSystem::create_folder(const Path& folder) {
    PAVIX_FAULT_POINT(FsOp::create_folder);
    return inner_.create_folder(folder);
}

std::expected<void, IoError> FaultyFileSystem::create_folder_all(const Path& folder) {
    PAVIX_FAULT_POINT(FsOp::create_folder);
    return inner_.create_folder_all(folder);
}

std::expected<void, IoError> FaultyFileSystem::remove_file(const Path& path) {
    PAVIX_FAULT_POINT(FsOp::remove);
    return inner_.remove_file(path);
}

std::expected<void, IoError> FaultyFileSystem::remove_folder_all(const Path& folder) {
    PAVIX_FAULT_POINT(FsOp::remove);
    return inner_.remove_folder_all(folder);
}

std::expected<FolderListing, IoError> FaultyFileSystem::list_folder(const Path& folder) {
    PAVIX_FAULT_POINT(FsOp::list);
    return inner_.list_folder(folder);
}

std::expected<void, IoError> FaultyFileSystem::copy_file(const Path& from, const Path& to) {
    PAVIX_FAULT_POINT(FsOp::copy);
    return inner_.copy_file(from, to);
}

std::expected<Path, IoError> FaultyFileSystem::canonical(const Path& path) {
    PAVIX_FAULT_POINT(FsOp::canonical);
    return inner_.canonical(path);
}

#undef PAVIX_FAULT_POINT

}  // namespace pavix::library
