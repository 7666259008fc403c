#pragma once
// The argument reader every command uses. An argument is the member of the
// call's JSON object named by its key; a service is a managed value looked up
// by type. Failures are the framework's plain texts, which reach the page
// as they are:
//   "command {} missing required key {}"
//   "invalid args `{}` for command `{}`: {}"
//   "command {} expected a value for key {} but the IPC call used a bytes payload"
//   "state not managed for field `{}` on command `{}`. You must call `.manage()` before using this command"
// Members the command does not read are ignored. A std::optional argument may
// be missing or null and then reads as empty.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "pavix/base/try.h"
#include "pavix/framework/app.h"
#include "pavix/framework/invoke.h"
#include "pavix/json/error.h"
#include "pavix/json/read.h"
#include "pavix/json/value.h"

namespace pavix::framework {

// Converts one member. Specialised for the argument types commands read; the
// error text follows the JSON reader's wording ("invalid type: string \"yes\",
// expected a boolean").
template <class T>
struct ArgType;

template <>
struct ArgType<bool> {
    static std::expected<bool, json::Error> read(const json::Value& value);
};
template <>
struct ArgType<std::string> {
    static std::expected<std::string, json::Error> read(const json::Value& value);
};
template <>
struct ArgType<std::int64_t> {
    static std::expected<std::int64_t, json::Error> read(const json::Value& value);
};
template <>
struct ArgType<std::uint64_t> {
    static std::expected<std::uint64_t, json::Error> read(const json::Value& value);
};
template <>
struct ArgType<std::uint32_t> {
    static std::expected<std::uint32_t, json::Error> read(const json::Value& value);
};
template <>
struct ArgType<double> {
    static std::expected<double, json::Error> read(const json::Value& value);
};
template <>
struct ArgType<json::Value> {
    static std::expected<json::Value, json::Error> read(const json::Value& value) { return value; }
};

// A list: a JSON array whose elements read by the JSON kit's codec of T (a
// json::Value as it is, a record as an object or array, ...).
template <class T>
struct ArgType<std::vector<T>> {
    static std::expected<std::vector<T>, json::Error> read(const json::Value& value) {
        return json::read_value<std::vector<T>>(value);
    }
};

// "invalid type: {what the value is}, expected {expected}"
[[nodiscard]] json::Error invalid_type(const json::Value& value, std::string_view expected);

namespace detail {
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

[[nodiscard]] std::string missing_key_text(std::string_view command, std::string_view key);
[[nodiscard]] std::string invalid_args_text(std::string_view command, std::string_view key, const json::Error& error);
[[nodiscard]] std::string bytes_payload_text(std::string_view command, std::string_view key);
[[nodiscard]] std::string state_not_managed_text(std::string_view command, std::string_view key);
// The member, or null when the key is absent; an error for a raw body.
[[nodiscard]] std::expected<const json::Value*, std::string> member(const Invoke& call, std::string_view key);
}  // namespace detail

template <class T>
[[nodiscard]] std::expected<T, std::string> arg(const Invoke& call, std::string_view key) {
    const json::Value* value = PAVIX_TRY(detail::member(call, key));
    if constexpr (detail::is_optional<T>::value) {
        if (!value || value->is_null()) return T{};
        auto read = ArgType<typename T::value_type>::read(*value);
        if (!read) return std::unexpected(detail::invalid_args_text(call.command, key, read.error()));
        return T{std::move(*read)};
    } else {
        if (!value) return std::unexpected(detail::missing_key_text(call.command, key));
        auto read = ArgType<T>::read(*value);
        if (!read) return std::unexpected(detail::invalid_args_text(call.command, key, read.error()));
        return std::move(*read);
    }
}

// The managed service of type T, taken under the argument name `key`.
template <class T>
[[nodiscard]] std::expected<T*, std::string> service(const Invoke& call, std::string_view key) {
    T* value = call.app ? call.app->try_state<T>() : nullptr;
    if (!value) return std::unexpected(detail::state_not_managed_text(call.command, key));
    return value;
}

}  // namespace pavix::framework
