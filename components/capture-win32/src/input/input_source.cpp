// Starting, commanding and stopping the input thread.

#include <atomic>
#include <chrono>

#include "input/input_thread.h"
#include "pavix/platform/win32/clock.h"
#include "pavix/platform/win32/processes.h"

namespace pavix::capture_win32 {

using namespace pavix::win32;

namespace {

// The process-wide running flag, held as the token of the source that set it
// (0: none), so that a source can only ever clear its own.
std::atomic<std::uint64_t> g_running_owner{0};
std::atomic<std::uint64_t> g_next_owner{1};

constexpr auto kCommandAnswerTime = std::chrono::seconds(2);

void clear_running_flag(std::uint64_t owner) {
    if (owner != 0) g_running_owner.compare_exchange_strong(owner, 0);
}

}  // namespace

InputSource::InputSource(InputSource&& other) noexcept
    : commands_(std::move(other.commands_)),
      shared_(std::move(other.shared_)),
      thread_(std::move(other.thread_)),
      thread_id_(std::exchange(other.thread_id_, 0)),
      owner_token_(std::exchange(other.owner_token_, 0)) {}

InputSource& InputSource::operator=(InputSource&& other) noexcept {
    if (this != &other) {
        drop_input_source(*this);
        commands_ = std::move(other.commands_);
        shared_ = std::move(other.shared_);
        thread_ = std::move(other.thread_);
        thread_id_ = std::exchange(other.thread_id_, 0);
        owner_token_ = std::exchange(other.owner_token_, 0);
    }
    return *this;
}

InputSource::~InputSource() { drop_input_source(*this); }

std::expected<InputSource, Win32Error> start_input_source(MouseSource source) {
    const std::uint64_t owner = g_next_owner.fetch_add(1);
    std::uint64_t none = 0;
    if (!g_running_owner.compare_exchange_strong(none, owner)) return std::unexpected(Win32Error::already_running());

    auto [command_sender, command_receiver] = platform::make_channel<CommandMessage>();
    auto [ready_sender, ready_receiver] = platform::make_channel<Readiness>();
    // std::function needs a copyable callable; the arguments hold move-only ends.
    auto args = std::make_shared<InputThreadArgs>(
        InputThreadArgs{std::move(command_receiver), std::move(ready_sender), source});
    auto thread = platform::spawn_named_thread("zuvrak-input", 0, [args] { run_input_thread(std::move(*args)); });
    args.reset();
    if (!thread) {
        clear_running_flag(owner);
        return std::unexpected(Win32Error::input_thread_stopped());
    }

    auto ready = ready_receiver.receive();
    if (!ready || !*ready) {
        thread->join();
        clear_running_flag(owner);
        if (!ready) return std::unexpected(Win32Error::input_thread_stopped());
        return std::unexpected(ready->error());
    }
    InputSource started;
    started.commands_ = std::move(command_sender);
    started.shared_ = input_shared();
    started.thread_ = std::move(*thread);
    started.thread_id_ = **ready;
    started.owner_token_ = owner;
    return started;
}

std::expected<void, Win32Error> send_input_command(InputSource& source, std::uint8_t kind, std::uint8_t value) {
    auto [reply_sender, reply_receiver] = platform::make_channel<CommandReply>();
    if (!source.commands_.send(CommandMessage{{kind, value}, std::move(reply_sender)}))
        return std::unexpected(Win32Error::input_thread_stopped());
    if (!PostThreadMessageW(source.thread_id_, kWakeMessage, 0, 0))
        return std::unexpected(Win32Error::from_last_error());
    platform::Clock& clock = input_clock();
    auto reply = reply_receiver.receive_until(clock, platform::deadline_after(clock, kCommandAnswerTime));
    if (!reply) return std::unexpected(Win32Error::input_thread_stopped());
    return *reply;
}

void stop_input_source(InputSource& source) {
    const bool running = source.thread_.joinable();
    // An older source stopped again must not end a newer source's capture.
    if (running || (source.owner_token_ != 0 && g_running_owner.load() == source.owner_token_))
        input_shared()->capturing = false;
    if (running) {
        (void)PostThreadMessageW(source.thread_id_, WM_QUIT, 0, 0);
        source.thread_.join();
    }
    clear_running_flag(source.owner_token_);
}

void release_input_source(InputSource& source) {
    stop_input_source(source);
    source.commands_.reset();
    source.shared_.reset();
}

void drop_input_source(InputSource& source) { release_input_source(source); }

void stop_thread_by_message(MessageThread& thread) {
    if (!thread.thread.joinable()) return;
    (void)PostThreadMessageW(thread.thread_id, WM_QUIT, 0, 0);
    thread.thread.join();
}

}  // namespace pavix::capture_win32
