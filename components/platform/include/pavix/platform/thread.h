#pragma once
// Named threads. Every thread the program starts has a name ("zuvrak-input");
// the operating system gets it too, cut to what it accepts (15 bytes on
// Linux), while logs and current_thread_name() keep the whole name.

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace pavix::platform {

// A joinable thread. Destroying one that was not joined joins it: a thread
// must never outlive the objects its function reaches.
class NamedThread {
public:
    NamedThread() noexcept;
    NamedThread(NamedThread&& other) noexcept;
    NamedThread& operator=(NamedThread&& other) noexcept;
    ~NamedThread();

    [[nodiscard]] bool joinable() const noexcept { return state_ != nullptr; }
    [[nodiscard]] const std::string& name() const noexcept;
    // True once the thread's body has returned (a join then waits no more);
    // false for an object that is not joinable.
    [[nodiscard]] bool ended() const noexcept;
    // Waits for the thread to end. Does nothing when it is not joinable; must
    // not be called from the thread itself.
    void join() noexcept;
    // Lets the thread run on by itself; this object is then no longer
    // joinable. Only for a thread whose function reaches nothing but what it
    // owns and what lives as long as the process.
    void detach() noexcept;

    struct State;

private:
    friend std::expected<NamedThread, std::error_code> spawn_named_thread(std::string, std::size_t,
                                                                          std::function<void()>);
    std::shared_ptr<State> state_;  // shared with the running thread
};

// Starts `body` on a new thread with the given name and stack size in bytes
// (0: the system's default). An exception that escapes `body` is caught and
// logged as the thread's failure; it never ends the process.
[[nodiscard]] std::expected<NamedThread, std::error_code> spawn_named_thread(std::string name, std::size_t stack_size,
                                                                             std::function<void()> body);

// How a component starts its threads: spawn_named_thread, or a test's
// stand-in that fails a start on request.
using ThreadStarter = std::function<std::expected<NamedThread, std::error_code>(
    std::string name, std::size_t stack_size, std::function<void()> body)>;

// Detached threads still running. A detached thread counts until its body
// has returned and let go of what it captured.
[[nodiscard]] std::size_t detached_threads_running();
// Waits (in real time, at most `limit`) until no detached thread runs;
// answers whether none does. Tests call it before the objects such threads
// reach (a simulated desktop) go.
bool wait_for_detached_threads(std::chrono::milliseconds limit);

// The full name given to spawn_named_thread, or "" on other threads.
[[nodiscard]] std::string_view current_thread_name() noexcept;

// The name the operating system gets: the longest prefix of `name` that fits
// in `limit` bytes without splitting a UTF-8 sequence.
[[nodiscard]] std::string_view os_thread_name(std::string_view name, std::size_t limit = 15) noexcept;

}  // namespace pavix::platform
