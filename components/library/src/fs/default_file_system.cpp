#include <atomic>

#include "pavix/library/fs/file_system.h"
#include "pavix/library/fs/posix_file_system.h"

namespace pavix::library {

namespace {

FileSystem& real_file_system() noexcept {
    static PosixFileSystem instance;
    return instance;
}

std::atomic<FileSystem*> installed{nullptr};

}  // namespace

FileSystem& default_file_system() noexcept {
    FileSystem* current = installed.load(std::memory_order_acquire);
    return current != nullptr ? *current : real_file_system();
}

ScopedDefaultFileSystem::ScopedDefaultFileSystem(FileSystem& replacement) noexcept
    : previous_(installed.exchange(&replacement, std::memory_order_acq_rel)) {}

ScopedDefaultFileSystem::~ScopedDefaultFileSystem() { installed.store(previous_, std::memory_order_release); }

}  // namespace pavix::library
