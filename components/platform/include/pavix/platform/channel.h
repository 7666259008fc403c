#pragma once
// Channels: the one way data crosses between threads.
//
// Channel<T> is a first-in first-out queue, unbounded or bounded, that any
// number of threads may send to and receive from. close() ends it: sends fail
// from then on, and receivers get what is still queued and then "closed".
//
// make_channel() hands out the two ends as Sender/Receiver handles that close
// the channel when they go: once every Sender is gone a receiver drains the
// queue and then sees "closed"; once the Receiver is gone sends fail. That is
// how a thread learns that its peer has ended without a separate flag.

#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "pavix/platform/clock.h"

namespace pavix::platform {

enum class ReceiveError {
    empty,      // try_receive: nothing queued right now
    timed_out,  // receive_until: the deadline passed
    closed,     // closed (or every sender gone) and nothing left to take
};

enum class SendStatus { sent, full, closed };

template <class T>
class Channel {
public:
    static constexpr std::size_t kUnbounded = 0;

    explicit Channel(std::size_t capacity = kUnbounded) : capacity_(capacity) {}
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // Queues the value, waiting while a bounded channel is full. Answers false
    // (dropping the value) when the channel is closed or its receiver is gone.
    bool send(T value) {
        std::unique_lock lock(mutex_);
        not_full_.wait(lock, [&] { return refuses_sends() || !full(); });
        if (refuses_sends()) return false;
        push_locked(std::move(value), lock);
        return true;
    }

    // Never waits. The value is moved from only when it was sent.
    SendStatus try_send(T&& value) {
        std::unique_lock lock(mutex_);
        if (refuses_sends()) return SendStatus::closed;
        if (full()) return SendStatus::full;
        push_locked(std::move(value), lock);
        return SendStatus::sent;
    }

    // Waits for a value; nothing once the channel is closed and drained.
    std::optional<T> receive() {
        std::unique_lock lock(mutex_);
        not_empty_.wait(lock, [&] { return !items_.empty() || disconnected(); });
        if (items_.empty()) return std::nullopt;
        return pop_locked(lock);
    }

    std::expected<T, ReceiveError> try_receive() {
        std::unique_lock lock(mutex_);
        if (!items_.empty()) return pop_locked(lock);
        return std::unexpected(disconnected() ? ReceiveError::closed : ReceiveError::empty);
    }

    // Waits for a value until the deadline of `clock` (none: no limit).
    std::expected<T, ReceiveError> receive_until(const Clock& clock, std::optional<Clock::Instant> deadline) {
        std::unique_lock lock(mutex_);
        clock.wait_until(lock, not_empty_, deadline, [&] { return !items_.empty() || disconnected(); });
        if (!items_.empty()) return pop_locked(lock);
        return std::unexpected(disconnected() ? ReceiveError::closed : ReceiveError::timed_out);
    }

    void close() {
        std::scoped_lock lock(mutex_);
        closed_ = true;
        not_empty_.notify_all();
        not_full_.notify_all();
    }

    [[nodiscard]] bool is_closed() const {
        std::scoped_lock lock(mutex_);
        return disconnected();
    }

    [[nodiscard]] std::size_t size() const {
        std::scoped_lock lock(mutex_);
        return items_.size();
    }

private:
    template <class U>
    friend class Sender;
    template <class U>
    friend class Receiver;

    bool full() const { return capacity_ != kUnbounded && items_.size() >= capacity_; }
    bool disconnected() const { return closed_ || (tracks_senders_ && senders_ == 0); }
    bool refuses_sends() const { return closed_ || receiver_gone_; }

    void push_locked(T&& value, std::unique_lock<std::mutex>&) {
        items_.push_back(std::move(value));
        not_empty_.notify_one();
    }

    T pop_locked(std::unique_lock<std::mutex>&) {
        T value = std::move(items_.front());
        items_.pop_front();
        not_full_.notify_one();
        return value;
    }

    void add_sender() {
        std::scoped_lock lock(mutex_);
        tracks_senders_ = true;
        ++senders_;
    }
    void drop_sender() {
        std::scoped_lock lock(mutex_);
        if (--senders_ == 0) not_empty_.notify_all();
    }
    void drop_receiver() {
        std::scoped_lock lock(mutex_);
        receiver_gone_ = true;
        not_full_.notify_all();
    }

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable not_empty_;
    std::condition_variable not_full_;
    std::deque<T> items_;
    bool closed_ = false;
    bool tracks_senders_ = false;
    std::size_t senders_ = 0;
    bool receiver_gone_ = false;
};

// The sending end; copies share the channel. The channel counts as closed
// for its receiver once the last Sender is destroyed or reset.
template <class T>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<Channel<T>> channel) : channel_(std::move(channel)) {
        if (channel_) channel_->add_sender();
    }
    Sender(const Sender& other) : Sender(other.channel_) {}
    Sender(Sender&& other) noexcept : channel_(std::move(other.channel_)) {}
    Sender& operator=(Sender other) noexcept {
        std::swap(channel_, other.channel_);
        return *this;
    }
    ~Sender() { reset(); }

    bool send(T value) const { return channel_ && channel_->send(std::move(value)); }
    SendStatus try_send(T&& value) const {
        return channel_ ? channel_->try_send(std::move(value)) : SendStatus::closed;
    }
    void reset() {
        if (channel_) std::exchange(channel_, nullptr)->drop_sender();
    }
    explicit operator bool() const { return channel_ != nullptr; }

private:
    std::shared_ptr<Channel<T>> channel_;
};

// The receiving end; one per channel. Destroying it makes later sends fail.
template <class T>
class Receiver {
public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<Channel<T>> channel) : channel_(std::move(channel)) {}
    Receiver(Receiver&& other) noexcept : channel_(std::move(other.channel_)) {}
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            reset();
            channel_ = std::move(other.channel_);
        }
        return *this;
    }
    ~Receiver() { reset(); }

    std::optional<T> receive() const { return channel_ ? channel_->receive() : std::nullopt; }
    std::expected<T, ReceiveError> try_receive() const {
        if (!channel_) return std::unexpected(ReceiveError::closed);
        return channel_->try_receive();
    }
    std::expected<T, ReceiveError> receive_until(const Clock& clock, std::optional<Clock::Instant> deadline) const {
        if (!channel_) return std::unexpected(ReceiveError::closed);
        return channel_->receive_until(clock, deadline);
    }
    void reset() {
        if (channel_) std::exchange(channel_, nullptr)->drop_receiver();
    }
    explicit operator bool() const { return channel_ != nullptr; }

private:
    std::shared_ptr<Channel<T>> channel_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::size_t capacity = Channel<T>::kUnbounded) {
    auto channel = std::make_shared<Channel<T>>(capacity);
    return {Sender<T>(channel), Receiver<T>(channel)};
}

}  // namespace pavix::platform
