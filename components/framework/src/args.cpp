#include "pavix/framework/args.h"

#include <fmt/format.h>

#include <limits>

#include "pavix/json/write.h"

namespace pavix::framework {
namespace {

// How the JSON reader names a value it did not expect.
std::string unexpected_text(const json::Value& value) {
    switch (value.kind()) {
        case json::Kind::null:
            return "null";
        case json::Kind::boolean:
            return fmt::format("boolean `{}`", *value.as_bool() ? "true" : "false");
        case json::Kind::number: {
            const json::Number& number = *value.as_number();
            std::string digits;
            json::write_json_number(number, digits);
            return fmt::format("{} `{}`", number.is_float() ? "floating point" : "integer", digits);
        }
        case json::Kind::string: {
            std::string quoted;
            json::write_json_string(*value.as_string(), quoted);
            return "string " + quoted;
        }
        case json::Kind::array:
            return "sequence";
        case json::Kind::object:
            return "map";
    }
    return "value";
}

json::Error out_of_range(const json::Value& value, std::string_view expected) {
    std::string digits;
    json::write_json_number(*value.as_number(), digits);
    return {fmt::format("invalid value: integer `{}`, expected {}", digits, expected)};
}

}  // namespace

json::Error invalid_type(const json::Value& value, std::string_view expected) {
    return {fmt::format("invalid type: {}, expected {}", unexpected_text(value), expected)};
}

std::expected<bool, json::Error> ArgType<bool>::read(const json::Value& value) {
    if (auto b = value.as_bool()) return *b;
    return std::unexpected(framework::invalid_type(value, "a boolean"));
}

std::expected<std::string, json::Error> ArgType<std::string>::read(const json::Value& value) {
    if (const auto* s = value.as_string()) return *s;
    return std::unexpected(framework::invalid_type(value, "a string"));
}

std::expected<std::int64_t, json::Error> ArgType<std::int64_t>::read(const json::Value& value) {
    const json::Number* number = value.as_number();
    if (!number || number->is_float()) return std::unexpected(framework::invalid_type(value, "i64"));
    if (auto i = number->as_i64()) return *i;
    return std::unexpected(out_of_range(value, "i64"));
}

std::expected<std::uint64_t, json::Error> ArgType<std::uint64_t>::read(const json::Value& value) {
    const json::Number* number = value.as_number();
    if (!number || number->is_float()) return std::unexpected(framework::invalid_type(value, "u64"));
    if (auto u = number->as_u64()) return *u;
    return std::unexpected(out_of_range(value, "u64"));
}

std::expected<std::uint32_t, json::Error> ArgType<std::uint32_t>::read(const json::Value& value) {
    const json::Number* number = value.as_number();
    if (!number || number->is_float()) return std::unexpected(framework::invalid_type(value, "u32"));
    if (auto u = number->as_u64(); u && *u <= std::numeric_limits<std::uint32_t>::max())
        return static_cast<std::uint32_t>(*u);
    return std::unexpected(out_of_range(value, "u32"));
}

std::expected<double, json::Error> ArgType<double>::read(const json::Value& value) {
    if (const json::Number* number = value.as_number()) return number->as_f64();
    return std::unexpected(framework::invalid_type(value, "f64"));
}

namespace detail {

std::string missing_key_text(std::string_view command, std::string_view key) {
    return fmt::format("command {} missing required key {}", command, key);
}

std::string invalid_args_text(std::string_view command, std::string_view key, const json::Error& error) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, error.to_string());
}

std::string bytes_payload_text(std::string_view command, std::string_view key) {
    return fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", command, key);
}

std::string state_not_managed_text(std::string_view command, std::string_view key) {
    return fmt::format(
        "state not managed for field `{}` on command `{}`. You must call `.manage()` before using this command", key,
        command);
}

std::expected<const json::Value*, std::string> member(const Invoke& call, std::string_view key) {
    const auto* args = std::get_if<JsonArgs>(&call.payload);
    if (!args) return std::unexpected(bytes_payload_text(call.command, key));
    return args->value.find(key);
}

}  // namespace detail
}  // namespace pavix::framework
