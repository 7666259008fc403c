#pragma once
// What a fair comparison needs from the machine: how busy it is, both sides
// on the same processors, and files that are not in the operating system's
// cache.

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace pavix::bench {

// The load averages of the last 1, 5 and 15 minutes, as the kernel gives them.
inline std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// The processors this process may run on.
inline std::vector<int> allowed_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    }
    return cpus;
}

inline int machine_cpus() {
    const auto cpus = allowed_cpus();
    return cpus.empty() ? static_cast<int>(std::thread::hardware_concurrency()) : static_cast<int>(cpus.size());
}

// Keeps every thread of the process, and every thread or process they start
// meanwhile, on the first `count` processors the process may use (as taskset
// does); the threads get back all of those processors when it goes.
class PinnedCpus {
public:
    explicit PinnedCpus(int count) {
        const auto cpus = allowed_cpus();
        CPU_ZERO(&all_);
        CPU_ZERO(&pinned_);
        for (std::size_t i = 0; i < cpus.size(); ++i) {
            CPU_SET(cpus[i], &all_);
            if (static_cast<int>(i) < count) CPU_SET(cpus[i], &pinned_);
        }
        apply(pinned_);
    }
    ~PinnedCpus() { apply(all_); }
    PinnedCpus(const PinnedCpus&) = delete;
    PinnedCpus& operator=(const PinnedCpus&) = delete;

private:
    static void apply(const cpu_set_t& set) {
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
            const pid_t tid = std::atoi(task.path().filename().c_str());
            (void)::sched_setaffinity(tid, sizeof set, &set);
        }
    }
    cpu_set_t all_;
    cpu_set_t pinned_;
};

// Runs work(i) for every i below `count` on `threads` threads, each taking
// the next index in turn (the plain baseline of a pool of that size).
template <class Work>
void on_threads(std::size_t count, int threads, Work work) {
    std::atomic<std::size_t> next{0};
    const auto drain = [&] {
        for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) work(i);
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t) helpers.emplace_back(drain);
    drain();
    for (auto& helper : helpers) helper.join();
}

// Makes the files under a folder cold: the operating system's whole file
// cache (pages, folder entries and attributes) dropped where the machine
// allows it (root with /proc/sys/vm/drop_caches writable), otherwise the
// cached pages of each file under the folder evicted, which leaves folder
// entries and attributes cached. PAVIX_BENCH_COLD=files picks the second
// on a machine that allows the first, to leave other programs' caches alone.
class ColdFiles {
public:
    ColdFiles() {
        const char* choice = std::getenv("PAVIX_BENCH_COLD");
        drop_all_ = !(choice && std::string(choice) == "files") && ::access("/proc/sys/vm/drop_caches", W_OK) == 0;
    }

    [[nodiscard]] const char* method() const {
        return drop_all_ ? "the system's file cache dropped" : "the files' cached pages evicted";
    }

    void make_cold(const std::filesystem::path& folder) const {
        ::sync();
        if (drop_all_) {
            if (std::FILE* out = std::fopen("/proc/sys/vm/drop_caches", "w")) {
                std::fputs("3\n", out);
                std::fclose(out);
                return;
            }
        }
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (!it->is_regular_file(error)) continue;
            const int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }
    }

private:
    bool drop_all_ = false;
};

}  // namespace pavix::bench
