#pragma once
// Win32Error: the error of the operating-system side of capture (the input
// source and its thread, the pop-up watch, text recognition).

#include <cstdint>
#include <optional>
#include <string>

namespace pavix::capture_win32 {

class Win32Error {
public:
    enum class Kind { Windows, InputThreadStopped, AlreadyRunning, Ocr, PopUpWatchFailed };

    // A failed Windows call with its HRESULT and, for COM and Windows Runtime
    // calls, the description Windows attached to the failure.
    static Win32Error windows(std::int32_t hresult, std::optional<std::string> description = std::nullopt);
    // A failed call that reports through the thread's last error. Call it
    // right after the failing call: it reads GetLastError before anything
    // else. A last error of 0 still makes a failure, with HRESULT 0.
    static Win32Error from_last_error();
    static Win32Error input_thread_stopped() { return Win32Error(Kind::InputThreadStopped); }
    static Win32Error already_running() { return Win32Error(Kind::AlreadyRunning); }
    static Win32Error ocr(std::string text);
    static Win32Error pop_up_watch_failed() { return Win32Error(Kind::PopUpWatchFailed); }

    [[nodiscard]] Kind kind() const noexcept { return kind_; }
    [[nodiscard]] std::int32_t hresult() const noexcept { return hresult_; }
    [[nodiscard]] const std::optional<std::string>& description() const noexcept { return text_; }

    // The display form, used in logs and passed on as a message, e.g.
    // "Windows call failed: Access is denied. (HRESULT(0x80070005))".
    [[nodiscard]] std::string message() const;

    friend bool operator==(const Win32Error&, const Win32Error&) = default;

private:
    explicit Win32Error(Kind kind) : kind_(kind) {}

    Kind kind_;
    std::int32_t hresult_ = 0;
    std::optional<std::string> text_;  // Windows: the attached description; Ocr: the text
};

// "HRESULT(0x80070005)": the code in hexadecimal, eight upper-case digits.
[[nodiscard]] std::string hresult_text(std::int32_t hresult);
// A Windows error's own text: the description Windows attached (or else the
// system's message for the code), a blank and the code in parentheses, e.g.
// "Access is denied. (HRESULT(0x80070005))"; the code alone when there is no
// message.
[[nodiscard]] std::string windows_error_text(std::int32_t hresult,
                                             const std::optional<std::string>& description = std::nullopt);

}  // namespace pavix::capture_win32
