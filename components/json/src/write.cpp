#include "pavix/json/write.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "float_text.h"
#include "layout.h"
#include "scan.h"

namespace pavix::json {

namespace {

// 0: copied as it is; otherwise the letter of a one-letter escape, or 'u'.
constexpr std::array<char, 256> kEscapes = [] {
    std::array<char, 256> table{};
    for (int i = 0; i < 0x20; ++i) table[i] = 'u';
    table['\b'] = 'b';
    table['\f'] = 'f';
    table['\n'] = 'n';
    table['\r'] = 'r';
    table['\t'] = 't';
    table['"'] = '"';
    table['\\'] = '\\';
    return table;
}();

// The longest text of one scalar other than a string (an integer or a float).
constexpr std::size_t kScalarMax = detail::kFloatTextMax;

// Collects what a value writer writes in a buffer of the thread's, kept
// from one value to the next (unless it grew large), and appends it to the
// string in one piece at the end: writing a byte is a store rather than a
// call, and nothing is cleared or copied ahead of the writing.
class Sink {
public:
    explicit Sink(std::string& out) noexcept : out_(out), buffer_(scratch()) {
        at_ = buffer_.bytes.get();
        end_ = at_ + buffer_.size;
    }
    ~Sink() {
        out_.append(buffer_.bytes.get(), at_);
        if (buffer_.size > kKeptBytes) buffer_ = {};
    }
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    // Where the next `count` bytes go; advance() past what was written.
    [[gnu::always_inline]] char* room(std::size_t count) {
        if (static_cast<std::size_t>(end_ - at_) < count) grow(count);
        return at_;
    }
    [[gnu::always_inline]] void advance(char* end) noexcept { at_ = end; }

    [[gnu::always_inline]] void put(char c) {
        *room(1) = c;
        ++at_;
    }
    [[gnu::always_inline]] void put(std::string_view text) {
        std::memcpy(room(text.size()), text.data(), text.size());
        at_ += text.size();
    }

private:
    struct Buffer {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
    };
    static constexpr std::size_t kKeptBytes = 1 << 20;

    static Buffer& scratch() noexcept {
        thread_local Buffer buffer;
        return buffer;
    }

    [[gnu::noinline]] void grow(std::size_t count) {
        const std::size_t used = static_cast<std::size_t>(at_ - buffer_.bytes.get());
        const std::size_t size = std::max(buffer_.size * 2, used + count + 4096);
        std::unique_ptr<char[]> bytes(new char[size]);
        if (used > 0) std::memcpy(bytes.get(), buffer_.bytes.get(), used);
        buffer_.bytes = std::move(bytes);
        buffer_.size = size;
        at_ = buffer_.bytes.get() + used;
        end_ = buffer_.bytes.get() + size;
    }

    std::string& out_;
    Buffer& buffer_;
    char* at_;
    char* end_;
};

// The quoted, escaped string, written by runs of bytes that need no escape.
template <class Out>
void put_string(Out& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    bool non_ascii = false;  // not needed here
    std::size_t special = detail::next_special_byte(text.data(), 0, text.size(), non_ascii);
    if (special == text.size()) {
        // Most strings need no escape: one piece.
        char* at = out.room(text.size() + 2);
        *at = '"';
        std::memcpy(at + 1, text.data(), text.size());
        at[text.size() + 1] = '"';
        out.advance(at + text.size() + 2);
        return;
    }
    out.put('"');
    std::size_t run = 0;
    for (; special < text.size(); special = detail::next_special_byte(text.data(), run, text.size(), non_ascii)) {
        const auto byte = static_cast<unsigned char>(text[special]);
        const char escape = kEscapes[byte];
        out.put(text.substr(run, special - run));
        run = special + 1;
        if (escape == 'u') {
            const char code[6] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
            out.put(std::string_view(code, sizeof code));
        } else {
            const char code[2] = {'\\', escape};
            out.put(std::string_view(code, sizeof code));
        }
    }
    out.put(text.substr(run));
    out.put('"');
}

// Writes the number at `out`, which has room for kScalarMax bytes; answers
// the end.
char* put_number(const Number& number, char* out) noexcept {
    switch (number.kind()) {
        case NumberKind::unsigned_integer:
            return std::to_chars(out, out + kScalarMax, *number.as_u64()).ptr;
        case NumberKind::signed_integer:
            return std::to_chars(out, out + kScalarMax, *number.as_i64()).ptr;
        case NumberKind::floating:
            break;
    }
    const double value = number.as_f64();
    if (!std::isfinite(value)) {
        std::memcpy(out, "null", 4);
        return out + 4;
    }
    return detail::format_float(value, out, detail::ExponentSign::always);
}

template <class Out>
void put_scalar(Out& out, const Value& value) {
    switch (value.kind()) {
        case Kind::null:
            out.put("null");
            return;
        case Kind::boolean:
            out.put(*value.as_bool() ? std::string_view("true") : std::string_view("false"));
            return;
        case Kind::number:
            out.advance(put_number(*value.as_number(), out.room(kScalarMax)));
            return;
        case Kind::string:
            put_string(out, *value.as_string());
            return;
        case Kind::array:
        case Kind::object:
            return;  // containers are the callers'
    }
}

void put_new_line(Sink& out, std::size_t depth) {
    // The indent is stored eight spaces at a time, into room for a few more.
    constexpr std::uint64_t kSpaces = 0x2020202020202020ull;
    const std::size_t indent = depth * 2;
    char* at = out.room(1 + indent + sizeof kSpaces);
    *at = '\n';
    for (std::size_t i = 0; i < indent; i += sizeof kSpaces) std::memcpy(at + 1 + i, &kSpaces, sizeof kSpaces);
    out.advance(at + 1 + indent);
}

void write_pretty(const Value& value, Sink& out, std::size_t depth) {
    switch (value.kind()) {
        case Kind::array: {
            const Array& array = *value.as_array();
            if (array.empty()) {
                out.put("[]");
                return;
            }
            out.put('[');
            bool first = true;
            for (const Value& element : array) {
                if (!first) out.put(',');
                first = false;
                put_new_line(out, depth + 1);
                write_pretty(element, out, depth + 1);
            }
            put_new_line(out, depth);
            out.put(']');
            return;
        }
        case Kind::object: {
            const Object& object = *value.as_object();
            if (object.empty()) {
                out.put("{}");
                return;
            }
            out.put('{');
            bool first = true;
            for (const Member& member : object) {
                if (!first) out.put(',');
                first = false;
                put_new_line(out, depth + 1);
                put_string(out, member.key);
                out.put(": ");
                write_pretty(member.value, out, depth + 1);
            }
            put_new_line(out, depth);
            out.put('}');
            return;
        }
        default:
            put_scalar(out, value);
            return;
    }
}

void write_compact(const Value& value, Sink& out) {
    switch (value.kind()) {
        case Kind::array: {
            out.put('[');
            bool first = true;
            for (const Value& element : *value.as_array()) {
                if (!first) out.put(',');
                first = false;
                write_compact(element, out);
            }
            out.put(']');
            return;
        }
        case Kind::object: {
            out.put('{');
            bool first = true;
            for (const Member& member : *value.as_object()) {
                if (!first) out.put(',');
                first = false;
                put_string(out, member.key);
                out.put(':');
                write_compact(member.value, out);
            }
            out.put('}');
            return;
        }
        default:
            put_scalar(out, value);
            return;
    }
}

// Appends straight to a string, for the writers of one scalar at a time.
class Appender {
public:
    explicit Appender(std::string& out) noexcept : out_(out) {}
    void put(char c) { out_.push_back(c); }
    void put(std::string_view text) { out_.append(text); }
    char* room(std::size_t count) {
        const std::size_t used = out_.size();
        out_.resize(used + count);
        return out_.data() + used;
    }
    void advance(char* end) { out_.resize(static_cast<std::size_t>(end - out_.data())); }

private:
    std::string& out_;
};

}  // namespace

namespace detail {

void new_line(std::string& out, std::size_t depth) {
    out.push_back('\n');
    out.append(depth * 2, ' ');
}

}  // namespace detail

void write_json_value_pretty(const Value& value, std::string& out, std::size_t depth) {
    Sink sink(out);
    write_pretty(value, sink, depth);
}

void write_json_value_compact(const Value& value, std::string& out) {
    Sink sink(out);
    write_compact(value, sink);
}

std::string to_json_pretty(const Value& value) {
    std::string out;
    write_json_value_pretty(value, out);
    return out;
}

std::string to_json_compact(const Value& value) {
    std::string out;
    write_json_value_compact(value, out);
    return out;
}

void write_json_number(const Number& number, std::string& out) {
    char buffer[kScalarMax];
    out.append(buffer, put_number(number, buffer));
}

void write_json_f64(double value, std::string& out) { write_json_number(Number(value), out); }

void write_json_f32(float value, std::string& out) {
    if (!std::isfinite(value)) {
        out.append("null");
        return;
    }
    detail::append_float(value, out, detail::ExponentSign::always);
}

void write_json_string(std::string_view text, std::string& out) {
    Appender appender(out);
    put_string(appender, text);
}

}  // namespace pavix::json
