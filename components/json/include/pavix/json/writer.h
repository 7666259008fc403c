#pragma once
// A streaming JSON writer: typed records are written member by member in
// their own order, straight into the output, without building a Value. It
// writes the same layout, escapes and numbers as write_json_value_pretty and
// write_json_value_compact (write.h).
//
//     std::string out;
//     json::Writer w(out);
//     w.begin_object().key("name").string("Ada").key("counter").integer(0).end_object();
//
// Misuse (a value in an object without a key, closing what is not open) is a
// programming error and is caught by assertions in debug builds.

#include <cassert>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "pavix/json/value.h"

namespace pavix::json {

enum class Layout { pretty, compact };

class Writer {
public:
    // Appends to `out`. `depth` is the nesting level of the line on which the
    // first value starts: a writer handed the value of a member at level 1 of
    // a larger pretty document writes with depth 1.
    explicit Writer(std::string& out, Layout layout = Layout::pretty, std::size_t depth = 0)
        : out_(out), layout_(layout), base_depth_(depth) {}

    Writer& begin_object();
    Writer& end_object();
    Writer& begin_array();
    Writer& end_array();
    // The key of the next member of the open object.
    Writer& key(std::string_view key);

    Writer& null();
    Writer& boolean(bool value);
    Writer& number(const Number& number);
    template <std::integral I>
    requires(!std::is_same_v<I, bool>) Writer& integer(I value) { return number(Number(value)); }
    // null when not finite.
    Writer& f64(double value);
    Writer& f32(float value);
    Writer& string(std::string_view text);
    // A free value; its objects' members come in key order.
    Writer& value(const Value& value);

    [[nodiscard]] Layout layout() const noexcept { return layout_; }
    // The nesting level of the line a value written now would start on.
    [[nodiscard]] std::size_t depth() const noexcept { return base_depth_ + stack_.size(); }
    // True when every container opened has been closed.
    [[nodiscard]] bool complete() const noexcept { return stack_.empty() && !after_key_; }
    [[nodiscard]] std::string& output() noexcept { return out_; }

private:
    struct Frame {
        bool object;
        bool empty;
    };
    void before_value();
    Writer& close(bool object, char bracket);

    std::string& out_;
    Layout layout_;
    std::size_t base_depth_;
    std::vector<Frame> stack_;
    bool after_key_ = false;
};

// Writes the member "formatVersion" with the number in decimal as the next
// member of the open object.
void serialize_format_version_member(Writer& writer, std::uint32_t version);

// The compact text of what `write` writes through the Writer it is handed,
// the one way a reply or a line of JSON text is built:
//
//     return json::compact_text([&](json::Writer& w) { w.string(id); });
template <class Write>
requires std::invocable<Write&, Writer&>
[[nodiscard]] std::string compact_text(Write&& write) {
    std::string out;
    Writer writer(out, Layout::compact);
    write(writer);
    return out;
}

}  // namespace pavix::json
