#include "pavix/library/fs/write_gate.h"

#include <unistd.h>
#ifndef _WIN32
#include <pthread.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "pavix/platform/thread.h"

namespace pavix::library {

namespace {

std::atomic<bool> writes_closed{false};
std::atomic<std::chrono::milliseconds::rep> folder_sync_idle_ms{1000};
// Calls that change something, running now (WriteCall).
std::atomic<std::size_t> write_calls{0};
// The thread makes the application's final writes (FinalWrites).
thread_local bool final_writes = false;

// Told when writes close and when a folder sync ends; a caller waiting for
// its sync waits for either.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
};

// A folder sync handed to the courier; `done` is guarded by Gate::mutex.
struct FolderSync {
    FileSystem* fs;
    Path folder;
    bool done = false;
};

// Runs folder syncs on threads of its own, so that their callers can stop
// waiting. A thread serves one sync after another and ends after a second
// without work; a new one starts whenever more syncs wait than threads do.
class SyncCourier {
public:
    // False when no thread could be started for it.
    bool post(std::shared_ptr<FolderSync> sync);

private:
    void serve();

    std::mutex mutex_;
    std::condition_variable work_;
    std::deque<std::shared_ptr<FolderSync>> waiting_;
    std::size_t idle_ = 0;  // threads waiting for work
};

// Leaked on purpose, like the notes: threads still running as the process
// ends reach them. A process made by fork() has none of its parent's
// threads, so it starts with fresh ones (its parent's may have been held).
std::atomic<Gate*> current_gate{new Gate};
std::atomic<SyncCourier*> current_courier{new SyncCourier};

Gate& gate() { return *current_gate.load(); }

void signal_gate() {
    Gate& g = gate();
    { const std::scoped_lock lock(g.mutex); }  // a waiter between its test and its wait sees the change
    g.changed.notify_all();
}

#ifndef _WIN32
void start_afresh_after_fork() {
    current_gate.store(new Gate);
    current_courier.store(new SyncCourier);
}
#endif

SyncCourier& courier() {
#ifndef _WIN32
    static const int registered = ::pthread_atfork(nullptr, nullptr, &start_afresh_after_fork);
    (void)registered;
#endif
    return *current_courier.load();
}

bool SyncCourier::post(std::shared_ptr<FolderSync> sync) {
    std::unique_lock lock(mutex_);
    waiting_.push_back(std::move(sync));
    if (waiting_.size() <= idle_) {
        work_.notify_one();
        return true;
    }
    auto started = platform::spawn_named_thread("zuvrak-folder-sync", 0, [this] { serve(); });
    if (!started) {
        waiting_.pop_back();
        return false;
    }
    started->detach();
    return true;
}

void SyncCourier::serve() {
    for (;;) {
        std::unique_lock lock(mutex_);
        ++idle_;
        const bool has_work = work_.wait_for(lock, std::chrono::milliseconds(folder_sync_idle_ms.load()),
                                             [&] { return !waiting_.empty(); });
        --idle_;
        if (!has_work) return;
        const std::shared_ptr<FolderSync> sync = std::move(waiting_.front());
        waiting_.pop_front();
        lock.unlock();
        (void)sync->fs->sync_folder(sync->folder);
        {
            const std::scoped_lock done(gate().mutex);
            sync->done = true;
        }
        gate().changed.notify_all();
    }
}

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

void close_file_writes() noexcept {
    writes_closed.store(true);
    signal_gate();
}

bool file_writes_closed() noexcept { return writes_closed.load(); }

void reopen_file_writes_for_testing() noexcept { writes_closed.store(false); }

// A call counts itself before it looks whether writes are closed, and the
// end closes them before it counts the calls (both sequentially
// consistent): a call the end does not count sees them closed.
std::expected<WriteCall, IoError> begin_write_call() noexcept {
    write_calls.fetch_add(1);
    WriteCall call;
    if (file_writes_closed() && !final_writes)
        return std::unexpected(IoError(IoErrorKind::other, std::string(kWritesClosedText)));
    return call;
}

WriteCall::~WriteCall() {
    if (!counted_) return;
    if (write_calls.fetch_sub(1) == 1 && file_writes_closed()) signal_gate();
}

bool wait_for_write_calls(std::chrono::steady_clock::time_point until) noexcept {
    Gate& g = gate();
    std::unique_lock lock(g.mutex);
    return g.changed.wait_until(lock, until, [] { return write_calls.load() == 0; });
}

FinalWrites::FinalWrites() noexcept { final_writes = true; }
FinalWrites::~FinalWrites() { final_writes = false; }

void set_folder_sync_idle_for_testing(std::chrono::milliseconds idle) noexcept {
    folder_sync_idle_ms.store(idle.count());
}

void sync_folder_after_commit(FileSystem& fs, const Path& folder) {
    if (file_writes_closed()) return;
    auto sync = std::make_shared<FolderSync>(FolderSync{.fs = &fs, .folder = folder});
    if (!courier().post(sync)) {
        (void)fs.sync_folder(folder);
        return;
    }
    Gate& g = gate();
    std::unique_lock lock(g.mutex);
    g.changed.wait(lock, [&] { return sync->done || file_writes_closed(); });
}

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
