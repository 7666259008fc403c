#include "pavix/json/write.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "float_text.h"
#include "layout.h"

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

void write_pretty(const Value& value, std::string& out, std::size_t depth) {
    switch (value.kind()) {
        case Kind::array: {
            const Array& array = *value.as_array();
            if (array.empty()) {
                out.append("[]");
                return;
            }
            out.push_back('[');
            bool first = true;
            for (const Value& element : array) {
                if (!first) out.push_back(',');
                first = false;
                detail::new_line(out, depth + 1);
                write_pretty(element, out, depth + 1);
            }
            detail::new_line(out, depth);
            out.push_back(']');
            return;
        }
        case Kind::object: {
            const Object& object = *value.as_object();
            if (object.empty()) {
                out.append("{}");
                return;
            }
            out.push_back('{');
            bool first = true;
            for (const Member& member : object) {
                if (!first) out.push_back(',');
                first = false;
                detail::new_line(out, depth + 1);
                write_json_string(member.key, out);
                out.append(": ");
                write_pretty(member.value, out, depth + 1);
            }
            detail::new_line(out, depth);
            out.push_back('}');
            return;
        }
        default:
            detail::write_scalar(value, out);
            return;
    }
}

}  // namespace

namespace detail {

void new_line(std::string& out, std::size_t depth) {
    out.push_back('\n');
    out.append(depth * 2, ' ');
}

void write_scalar(const Value& value, std::string& out) {
    switch (value.kind()) {
        case Kind::null:
            out.append("null");
            return;
        case Kind::boolean:
            out.append(*value.as_bool() ? "true" : "false");
            return;
        case Kind::number:
            write_json_number(*value.as_number(), out);
            return;
        case Kind::string:
            write_json_string(*value.as_string(), out);
            return;
        case Kind::array:
        case Kind::object:
            write_json_value_compact(value, out);
            return;
    }
}

}  // namespace detail

void write_json_value_pretty(const Value& value, std::string& out, std::size_t depth) {
    write_pretty(value, out, depth);
}

void write_json_value_compact(const Value& value, std::string& out) {
    switch (value.kind()) {
        case Kind::array: {
            out.push_back('[');
            bool first = true;
            for (const Value& element : *value.as_array()) {
                if (!first) out.push_back(',');
                first = false;
                write_json_value_compact(element, out);
            }
            out.push_back(']');
            return;
        }
        case Kind::object: {
            out.push_back('{');
            bool first = true;
            for (const Member& member : *value.as_object()) {
                if (!first) out.push_back(',');
                first = false;
                write_json_string(member.key, out);
                out.push_back(':');
                write_json_value_compact(member.value, out);
            }
            out.push_back('}');
            return;
        }
        default:
            detail::write_scalar(value, out);
            return;
    }
}

std::string to_json_pretty(const Value& value) {
    std::string out;
    out.reserve(128);
    write_json_value_pretty(value, out);
    return out;
}

std::string to_json_compact(const Value& value) {
    std::string out;
    out.reserve(128);
    write_json_value_compact(value, out);
    return out;
}

void write_json_number(const Number& number, std::string& out) {
    char buffer[24];
    switch (number.kind()) {
        case NumberKind::unsigned_integer: {
            const auto result = std::to_chars(buffer, buffer + sizeof buffer, *number.as_u64());
            out.append(buffer, result.ptr);
            return;
        }
        case NumberKind::signed_integer: {
            const auto result = std::to_chars(buffer, buffer + sizeof buffer, *number.as_i64());
            out.append(buffer, result.ptr);
            return;
        }
        case NumberKind::floating:
            write_json_f64(number.as_f64(), out);
            return;
    }
}

void write_json_f64(double value, std::string& out) {
    if (!std::isfinite(value)) {
        out.append("null");
        return;
    }
    detail::append_float(value, out, detail::ExponentSign::always);
}

void write_json_f32(float value, std::string& out) {
    if (!std::isfinite(value)) {
        out.append("null");
        return;
    }
    detail::append_float(value, out, detail::ExponentSign::always);
}

void write_json_string(std::string_view text, std::string& out) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const char escape = kEscapes[byte];
        if (escape == 0) continue;
        out.append(text.data() + run, i - run);
        run = i + 1;
        out.push_back('\\');
        out.push_back(escape);
        if (escape == 'u') {
            out.append("00");
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0xF]);
        }
    }
    out.append(text.data() + run, text.size() - run);
    out.push_back('"');
}

}  // namespace pavix::json
