#include "pavix/capture-win32/win32_error.h"

#include <cstdio>

#include "pavix/platform/win32/types.h"

namespace pavix::capture_win32 {

Win32Error Win32Error::windows(std::int32_t hresult, std::optional<std::string> description) {
    Win32Error e(Kind::Windows);
    e.hresult_ = hresult;
    e.text_ = std::move(description);
    return e;
}

Win32Error Win32Error::from_last_error() { return windows(win32::HRESULT_FROM_WIN32(win32::GetLastError())); }

Win32Error Win32Error::ocr(std::string text) {
    Win32Error e(Kind::Ocr);
    e.text_ = std::move(text);
    return e;
}

std::string hresult_text(std::int32_t hresult) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "HRESULT(0x%08X)", static_cast<unsigned>(hresult));
    return buffer;
}

std::string windows_error_text(std::int32_t hresult, const std::optional<std::string>& description) {
    const std::string own = description ? *description : win32::system_message_text(hresult);
    const std::string code = hresult_text(hresult);
    return own.empty() ? code : own + " (" + code + ")";
}

std::string Win32Error::message() const {
    switch (kind_) {
        case Kind::Windows:
            return "Windows call failed: " + windows_error_text(hresult_, text_);
        case Kind::InputThreadStopped:
            return "the input thread stopped before it was ready";
        case Kind::AlreadyRunning:
            return "an input source is already running in this process";
        case Kind::Ocr:
            return "OCR could not read the image: " + text_.value_or("");
        case Kind::PopUpWatchFailed:
            return "the watch for pop-up windows could not start";
    }
    return {};
}

}  // namespace pavix::capture_win32
