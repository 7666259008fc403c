#include "pavix/library/util/side_by_side.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <vector>

#include "pavix/platform/thread.h"

namespace pavix::library {

void for_each_side_by_side(std::size_t count, std::size_t threads, const std::string& thread_name,
                           const std::function<bool(std::size_t)>& work) {
    std::atomic<std::size_t> next{0};
    std::mutex failure_mutex;
    std::exception_ptr failure;
    const auto drain = [&] {
        try {
            for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
                if (!work(i)) next.store(count);
            }
        } catch (...) {
            std::scoped_lock lock(failure_mutex);
            if (!failure) failure = std::current_exception();
            next.store(count);
        }
    };
    std::vector<platform::NamedThread> helpers;
    for (std::size_t n = 1; n < threads; ++n) {
        auto helper = platform::spawn_named_thread(thread_name, 0, drain);
        if (!helper) break;
        helpers.push_back(std::move(*helper));
    }
    drain();
    for (auto& helper : helpers) helper.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace pavix::library
