#pragma once
// What every command body shares, whichever group it belongs to: reading its
// managed services and arguments (a missing or mistyped one is answered with
// the framework's own plain text and the body returns), and answering a
// reply or the CommandError.

#include <expected>
#include <string>
#include <utility>

#include "pavix/framework/invoke.h"
#include "system/command_error.h"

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

// Answers compact JSON text, or rejects with the CommandError.
void respond_json_text(const framework::Responder& responder, const std::expected<std::string, CommandError>& reply);
// Answers null, or rejects with the CommandError.
void respond_null(const framework::Responder& responder, const std::expected<void, CommandError>& reply);

}  // namespace pavix::app
