#pragma once
// The recursive-descent JSON reader behind parse_json_value and the
// document-order record reader. Its messages and positions follow serde_json:
// an error "at" the next byte uses peek_error (the column counts that byte),
// an error after consuming bytes uses error (the column counts what was read).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "pavix/json/error.h"
#include "pavix/json/parse.h"
#include "pavix/json/value.h"

namespace pavix::json::detail {

// A stack whose elements never move while it grows (it grows by blocks), so
// a value being parsed in one of its slots stays put while the values nested
// in it are pushed above it. Blocks are kept until the stack goes.
template <class T>
class BlockStack {
public:
    BlockStack() = default;
    BlockStack(const BlockStack&) = delete;
    BlockStack& operator=(const BlockStack&) = delete;
    ~BlockStack() {
        pop_to(0);
        for (T* block : blocks_) std::allocator<T>().deallocate(block, kBlock);
    }

    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    T& operator[](std::size_t i) noexcept { return blocks_[i / kBlock][i % kBlock]; }

    // A new default-constructed element on top.
    T& push() {
        if (size_ == blocks_.size() * kBlock) blocks_.push_back(std::allocator<T>().allocate(kBlock));
        T* slot = &blocks_[size_ / kBlock][size_ % kBlock];
        new (slot) T();
        ++size_;
        return *slot;
    }
    // Destroys the elements from `mark` up.
    void pop_to(std::size_t mark) noexcept {
        while (size_ > mark) (*this)[--size_].~T();
    }

private:
    static constexpr std::size_t kBlock = 64;
    std::vector<T*> blocks_;
    std::size_t size_ = 0;
};

class Parser {
public:
    explicit Parser(std::string_view text, bool refuse_duplicate_keys = false) noexcept
        : text_(text), refuse_duplicate_keys_(refuse_duplicate_keys) {}

    // Parses one value after optional white space into `out`, replacing what
    // it held. On failure answers false and error() holds the reason.
    bool parse_value(Value& out);
    // Parses a string whose opening quote has been consumed.
    bool parse_string(std::string& out);
    // Only white space may follow.
    bool end();

    // Skips white space; answers the next byte without consuming it, or -1 at
    // the end of the text.
    [[gnu::always_inline]] int skip_white_space() noexcept {
        // Most often nothing or a single space (after a colon) is skipped.
        const std::size_t size = text_.size();
        if (index_<size&& static_cast<unsigned char>(text_[index_])> ' ') {
            return static_cast<unsigned char>(text_[index_]);
        }
        if (index_ + 1 < size && text_[index_] == ' ' && static_cast<unsigned char>(text_[index_ + 1]) > ' ') {
            return static_cast<unsigned char>(text_[++index_]);
        }
        return skip_white_space_run();
    }
    void advance() noexcept { ++index_; }
    [[nodiscard]] std::size_t index() const noexcept { return index_; }

    // Nesting budget: a container that would use the last unit is refused.
    bool enter_container();
    void leave_container() noexcept { ++remaining_depth_; }

    // Record an error at the current position (after what was consumed) or at
    // the next byte; both answer false so that callers can `return fail(...)`.
    bool fail(std::string message);
    bool fail_at_next(std::string message);

    [[nodiscard]] const Error& error() const noexcept { return error_; }
    Error take_error() noexcept { return std::move(error_); }

private:
    int skip_white_space_run() noexcept;
    bool parse_string_value(Value& out);
    bool parse_number(Value& out, std::size_t start, bool negative);
    bool parse_array(Value& out);
    bool parse_object(Value& out);
    bool parse_ident(std::string_view rest);
    bool parse_escape(std::string& out);
    bool parse_unicode_escape(std::string& out);
    bool decode_hex_escape(unsigned& out);
    Error error_at(std::size_t index, std::string message) const;
    // Moves the members from `mark` up into `out` in key order, the last of
    // equal keys winning; fails on a repeated key when those are refused.
    bool finish_object(Value& out, std::size_t mark);

    // Elements and members of the containers being parsed, innermost on top.
    BlockStack<Value> elements_;
    BlockStack<Member> members_;
    std::vector<std::string_view> keys_;  // the keys of one object's members
    std::vector<std::uint32_t> order_;    // their key order

    std::string_view text_;
    std::size_t index_ = 0;
    int remaining_depth_ = kMaxNesting + 1;
    bool refuse_duplicate_keys_ = false;
    Error error_;
};

}  // namespace pavix::json::detail
