#include "pavix/library/fs/write_gate.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace pavix::library {

namespace {

std::atomic<bool> writes_closed{false};

// The notes are kept under a lock held only to change the list, never
// across a file-system call.
struct Notes {
    std::mutex mutex;
    std::vector<Path> paths;
};

Notes& notes() {
    static Notes* kept = new Notes;  // outlives every thread that notes
    return *kept;
}

}  // namespace

void close_file_writes() noexcept { writes_closed.store(true); }

bool file_writes_closed() noexcept { return writes_closed.load(); }

UnfinishedTemporary::UnfinishedTemporary(Path path) : path_(std::move(path)) {
    Notes& kept = notes();
    std::scoped_lock lock(kept.mutex);
    kept.paths.push_back(path_);
}

UnfinishedTemporary::~UnfinishedTemporary() {
    Notes& kept = notes();
    std::scoped_lock lock(kept.mutex);
    const auto found = std::find(kept.paths.begin(), kept.paths.end(), path_);
    if (found != kept.paths.end()) kept.paths.erase(found);
}

bool is_unfinished_temporary(const Path& path) {
    Notes& kept = notes();
    std::scoped_lock lock(kept.mutex);
    return std::find(kept.paths.begin(), kept.paths.end(), path) != kept.paths.end();
}

void remove_unfinished_temporaries() noexcept {
    Notes& kept = notes();
    std::unique_lock lock(kept.mutex, std::defer_lock);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (!lock.try_lock()) {
        if (std::chrono::steady_clock::now() >= give_up) return;
        std::this_thread::yield();
    }
    for (const Path& path : kept.paths) ::unlink(path.c_str());
    kept.paths.clear();
}

}  // namespace pavix::library
