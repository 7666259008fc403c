#pragma once
// Work on many files of a library done side by side by a bounded number of
// threads. Libraries often live on network or synced folders where every
// file operation waits on the network, so reading guides one after another
// waits for each in turn; a few threads overlap those waits, never one
// thread per item.

#include <cstddef>
#include <functional>
#include <string>

namespace pavix::library {

// Runs work(i) for every i below `count`, on up to `threads` threads: the
// calling one and helpers named `thread_name` that each take the next index
// in turn. When work(i) answers false no further index is handed out (those
// already handed out still finish). When a helper cannot be started the
// others do its share. The first exception is thrown again once every
// thread has ended, and stops the handing out too.
void for_each_side_by_side(std::size_t count, std::size_t threads, const std::string& thread_name,
                           const std::function<bool(std::size_t)>& work);

// The threads worth starting for `count` items when one more thread pays for
// itself only every `items_per_thread` items, at most `threads`.
[[nodiscard]] constexpr std::size_t threads_for(std::size_t count, std::size_t threads,
                                                std::size_t items_per_thread) noexcept {
    const std::size_t wanted = (count + items_per_thread - 1) / items_per_thread;
    return wanted < threads ? wanted : threads;
}

}  // namespace pavix::library
