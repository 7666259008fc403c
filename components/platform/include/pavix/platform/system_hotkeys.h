#pragma once
// System-wide hotkeys of one thread, over RegisterHotKey.
//
// The object makes a message-only window on the thread that creates it and
// registers its combinations for that window, each with MOD_NOREPEAT, so
// that holding a combination down gives one press. Windows posts WM_HOTKEY
// to the window; when the thread's message loop dispatches it, `on_press`
// runs on that thread with the combination. Windows reports no releases.
// Every call, the destructor included, belongs on the creating thread: the
// window and its registrations are that thread's.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "pavix/platform/win32/types.h"

namespace pavix::platform {

// A combination as RegisterHotKey takes it.
struct HotkeyCombination {
    std::uint32_t modifiers = 0;    // win32::MOD_ALT, MOD_CONTROL, MOD_SHIFT, MOD_WIN
    std::uint32_t virtual_key = 0;  // 0x01..0xFE
    friend bool operator==(const HotkeyCombination&, const HotkeyCombination&) = default;
};

class SystemHotkeys {
public:
    using PressHandler = std::function<void(HotkeyCombination)>;

    // Fails with the system's text when the window cannot be made.
    [[nodiscard]] static std::expected<std::unique_ptr<SystemHotkeys>, std::string> create(PressHandler on_press);
    // Releases every combination and the window.
    ~SystemHotkeys();
    SystemHotkeys(const SystemHotkeys&) = delete;
    SystemHotkeys& operator=(const SystemHotkeys&) = delete;

    // Fail with the system's text, "Hot key is already registered. (os error
    // 1409)" when this or another program holds the combination.
    [[nodiscard]] std::expected<void, std::string> add(HotkeyCombination combination);
    [[nodiscard]] std::expected<void, std::string> remove(HotkeyCombination combination);

    [[nodiscard]] win32::HWND window() const noexcept { return window_; }

private:
    explicit SystemHotkeys(PressHandler on_press) : on_press_(std::move(on_press)) {}
    static win32::LRESULT window_proc(win32::HWND hwnd, win32::UINT message, win32::WPARAM wParam,
                                      win32::LPARAM lParam);

    win32::HWND window_;
    PressHandler on_press_;
};

}  // namespace pavix::platform
