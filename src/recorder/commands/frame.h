#pragma once
// What the recorder command bodies add to every command's frame
// (system/command_body.h: reading services and arguments with
// PAVIX_READ_CALL, respond_null): typed arguments read through their JSON
// codecs, and replies that are JSON values.

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "pavix/base/try.h"
#include "pavix/framework/args.h"
#include "pavix/framework/invoke.h"
#include "pavix/json/read.h"
#include "pavix/json/value.h"
#include "system/command_body.h"
#include "system/command_error.h"

namespace pavix::app {

// An argument read by its type's JSON codec (a record from an object or an
// array, a list); a refusal is the framework's argument error naming the key
// and the command.
template <class T>
[[nodiscard]] std::expected<T, std::string> typed_arg(const framework::Invoke& call, std::string_view key) {
    const json::Value value = PAVIX_TRY(framework::arg<json::Value>(call, key));
    auto read = json::read_value<T>(value);
    if (!read) return std::unexpected(framework::detail::invalid_args_text(call.command, key, read.error()));
    return std::move(*read);
}

// Answers the value as compact JSON, or rejects with the CommandError.
void respond_value(const framework::Responder& responder, const std::expected<json::Value, CommandError>& reply);

}  // namespace pavix::app
