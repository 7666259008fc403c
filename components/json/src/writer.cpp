#include "pavix/json/writer.h"

#include "layout.h"
#include "pavix/json/write.h"

namespace pavix::json {

void Writer::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (stack_.empty()) return;
    Frame& top = stack_.back();
    assert(!top.object && "a member of an object needs a key first");
    if (!top.empty) out_.push_back(',');
    top.empty = false;
    if (layout_ == Layout::pretty) detail::new_line(out_, depth());
}

Writer& Writer::key(std::string_view key) {
    assert(!stack_.empty() && stack_.back().object && !after_key_);
    Frame& top = stack_.back();
    if (!top.empty) out_.push_back(',');
    top.empty = false;
    if (layout_ == Layout::pretty) detail::new_line(out_, depth());
    write_json_string(key, out_);
    if (layout_ == Layout::pretty) {
        out_.append(": ");
    } else {
        out_.push_back(':');
    }
    after_key_ = true;
    return *this;
}

Writer& Writer::begin_object() {
    before_value();
    out_.push_back('{');
    stack_.push_back({true, true});
    return *this;
}

Writer& Writer::begin_array() {
    before_value();
    out_.push_back('[');
    stack_.push_back({false, true});
    return *this;
}

Writer& Writer::close(bool object, char bracket) {
    assert(!stack_.empty() && stack_.back().object == object && !after_key_);
    (void)object;
    const bool empty = stack_.back().empty;
    stack_.pop_back();
    if (!empty && layout_ == Layout::pretty) detail::new_line(out_, depth());
    out_.push_back(bracket);
    return *this;
}

Writer& Writer::end_object() { return close(true, '}'); }
Writer& Writer::end_array() { return close(false, ']'); }

Writer& Writer::null() {
    before_value();
    out_.append("null");
    return *this;
}

Writer& Writer::boolean(bool value) {
    before_value();
    out_.append(value ? "true" : "false");
    return *this;
}

Writer& Writer::number(const Number& number) {
    before_value();
    write_json_number(number, out_);
    return *this;
}

Writer& Writer::f64(double value) {
    before_value();
    write_json_f64(value, out_);
    return *this;
}

Writer& Writer::f32(float value) {
    before_value();
    write_json_f32(value, out_);
    return *this;
}

Writer& Writer::string(std::string_view text) {
    before_value();
    write_json_string(text, out_);
    return *this;
}

Writer& Writer::value(const Value& value) {
    before_value();
    if (layout_ == Layout::pretty) {
        write_json_value_pretty(value, out_, depth());
    } else {
        write_json_value_compact(value, out_);
    }
    return *this;
}

void serialize_format_version_member(Writer& writer, std::uint32_t version) {
    writer.key("formatVersion").integer(version);
}

}  // namespace pavix::json
