#include "system/command_error.h"

#include <fmt/format.h>

#include "pavix/platform/win32.h"

namespace pavix::app {
namespace {

// Debug quoting: double quote, backslash and control characters escaped.
std::string debug_quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20 || byte == 0x7f)
                    out += fmt::format("\\u{{{:x}}}", byte);
                else
                    out += c;
        }
    }
    return out + '"';
}

}  // namespace

json::Value command_error_to_json(const CommandError& error) {
    // Object members are kept in byte order of their keys: "code" before "message".
    return json::Object{{"code", std::string(error.code)}, {"message", error.message}};
}

CommandError storage_error(const std::error_code& error) { return {"storage", error.message()}; }

CommandError storage_error(std::string message) { return {"storage", std::move(message)}; }

std::string windows_error_text(std::uint32_t code) {
    const std::string message = win32::system_message_text(win32::HRESULT_FROM_WIN32(code));
    return message.empty() ? fmt::format("os error {}", code) : fmt::format("{} (os error {})", message, code);
}

std::string debug_text(const CommandError& error) {
    return fmt::format("CommandError {{ code: {}, message: {} }}", debug_quoted(error.code),
                       debug_quoted(error.message));
}

void reject(const framework::Responder& responder, const CommandError& error) {
    responder.reject(command_error_to_json(error));
}

CommandError io_error_to_command_error(const library::IoError& error) { return {"storageError", error.text()}; }

CommandError json_error_to_command_error(const json::Error& error) { return {"storageError", error.to_string()}; }

}  // namespace pavix::app
