#pragma once
// A bounded lock-free first-in first-out queue for any number of producers
// and consumers (the sequence-numbered ring of Dmitry Vyukov).
//
// Each cell carries a sequence number that says whose turn it is: a cell at
// ring position p is free for the producer that claims position p when its
// sequence equals p, and holds a value for the consumer that claims p when its
// sequence equals p + 1. Producers and consumers claim positions with a
// compare-and-swap on their own counter and never wait for each other, so a
// push on a full queue and a pop on an empty one fail at once. The storage is
// allocated once, in the constructor.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace pavix::platform {

template <class T>
class BoundedQueue {
    static_assert(std::is_nothrow_move_constructible_v<T> && std::is_nothrow_move_assignable_v<T>);
    static_assert(std::is_default_constructible_v<T>);

public:
    explicit BoundedQueue(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity), cells_(new Cell[capacity_]) {
        for (std::size_t i = 0; i < capacity_; ++i) cells_[i].sequence.store(i, std::memory_order_relaxed);
    }
    BoundedQueue(const BoundedQueue&) = delete;
    BoundedQueue& operator=(const BoundedQueue&) = delete;

    [[nodiscard]] std::size_t capacity() const noexcept { return capacity_; }

    // Appends the value; false (value untouched) when the queue is full.
    bool push(T& value) noexcept {
        std::uint64_t pos = tail_.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = cells_[pos % capacity_];
            const std::uint64_t seq = cell.sequence.load(std::memory_order_acquire);
            const auto diff = static_cast<std::int64_t>(seq - pos);
            if (diff == 0) {
                if (tail_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                    cell.value = std::move(value);
                    cell.sequence.store(pos + 1, std::memory_order_release);
                    return true;
                }
            } else if (diff < 0) {
                return false;  // the cell still holds the value of a lap ago: full
            } else {
                pos = tail_.load(std::memory_order_relaxed);
            }
        }
    }
    bool push(T&& value) noexcept { return push(value); }

    // Appends the value, dropping the oldest entries while the queue is full.
    void push_overwrite(T value) noexcept {
        while (!push(value)) (void)pop();
    }

    // Removes and answers the oldest value; nothing when the queue is empty.
    std::optional<T> pop() noexcept {
        std::uint64_t pos = head_.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = cells_[pos % capacity_];
            const std::uint64_t seq = cell.sequence.load(std::memory_order_acquire);
            const auto diff = static_cast<std::int64_t>(seq - (pos + 1));
            if (diff == 0) {
                if (head_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                    std::optional<T> value(std::move(cell.value));
                    cell.sequence.store(pos + capacity_, std::memory_order_release);
                    return value;
                }
            } else if (diff < 0) {
                return std::nullopt;  // nothing written at this position yet: empty
            } else {
                pos = head_.load(std::memory_order_relaxed);
            }
        }
    }

private:
    struct Cell {
        std::atomic<std::uint64_t> sequence{0};
        T value{};
    };

    const std::size_t capacity_;
    std::unique_ptr<Cell[]> cells_;
    alignas(64) std::atomic<std::uint64_t> tail_{0};
    alignas(64) std::atomic<std::uint64_t> head_{0};
};

}  // namespace pavix::platform
