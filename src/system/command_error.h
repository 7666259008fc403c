#pragma once
// CommandError: the one failure every command answers to the page. The code
// is the contract with the page (it shows its own text per code); the
// message is a sentence for the user or the underlying error's own text.

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "pavix/framework/invoke.h"
#include "pavix/json/error.h"
#include "pavix/json/value.h"
#include "pavix/library/fs/io_error.h"

namespace pavix::app {

struct CommandError {
    std::string_view code;  // a constant of the program, never built at run time
    std::string message;
};

// The JSON object {"code", "message"}, in that order and nothing else.
[[nodiscard]] json::Value command_error_to_json(const CommandError& error);

// An input/output failure: code "storage" with the error's own text.
[[nodiscard]] CommandError storage_error(const std::error_code& error);
[[nodiscard]] CommandError storage_error(std::string message);

// {storageError, the error's text}; not logged.
[[nodiscard]] CommandError io_error_to_command_error(const library::IoError& error);
// {storageError, the text with " at line {} column {}" when it has a position}.
[[nodiscard]] CommandError json_error_to_command_error(const json::Error& error);

// The system's text of a Windows error code, as an I/O error shows it:
// "Access is denied. (os error 5)".
[[nodiscard]] std::string windows_error_text(std::uint32_t code);

// CommandError { code: "openFailed", message: "That page can't be opened." }
[[nodiscard]] std::string debug_text(const CommandError& error);

// Rejects the call with the error's JSON object.
void reject(const framework::Responder& responder, const CommandError& error);

}  // namespace pavix::app
