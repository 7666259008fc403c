#pragma once
// What the recorder command bodies share: reading the managed service and
// the arguments (a missing or mistyped one is answered with the framework's
// plain text and nothing else runs), typed arguments read through their JSON
// records, the "storageError" answers of file and JSON failures, and the
// replies.

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "command_error.h"
#include "pavix/base/try.h"
#include "pavix/framework/args.h"
#include "pavix/framework/invoke.h"
#include "pavix/json/error.h"
#include "pavix/json/read.h"
#include "pavix/json/value.h"
#include "pavix/library/fs/io_error.h"

namespace pavix::app {

// Yields the value of a framework reading (framework::service or
// framework::arg), or answers the call with the framework's plain text and
// returns from the (void) command body.
#define PAVIX_READ_CALL(call, ...)                                               \
    ({                                                                           \
        auto&& pavix_read_result_ = (__VA_ARGS__);                               \
        if (!pavix_read_result_.has_value()) {                                   \
            (call).responder.reject_text(std::move(pavix_read_result_).error()); \
            return;                                                              \
        }                                                                        \
        std::move(pavix_read_result_).value();                                   \
    })

// {storageError, the error's text}; not logged.
[[nodiscard]] CommandError io_error_to_command_error(const library::IoError& error);
// {storageError, the text with " at line {} column {}" when it has a position}.
[[nodiscard]] CommandError json_error_to_command_error(const json::Error& error);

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

// "data:image/webp;base64," and the file's bytes in standard base64.
[[nodiscard]] std::string webp_data_url(std::string_view bytes);

// Answers null, or rejects with the CommandError.
void respond_null(const framework::Responder& responder, const std::expected<void, CommandError>& reply);
// Answers the value as compact JSON, or rejects with the CommandError.
void respond_value(const framework::Responder& responder, const std::expected<json::Value, CommandError>& reply);

}  // namespace pavix::app
