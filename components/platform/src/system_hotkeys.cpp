#include "pavix/platform/system_hotkeys.h"

#include <exception>
#include <map>
#include <mutex>

#include "pavix/platform/log.h"
#include "pavix/platform/win32.h"

namespace pavix::platform {

using namespace pavix::win32;

namespace {

constexpr char16_t kWindowClass[] = u"PavixSystemHotkeys";
constexpr UINT kModifierBits = MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN;

// The objects by their window, for the window procedure.
std::mutex g_objects_mutex;
std::map<std::uint64_t, SystemHotkeys*> g_objects;

std::string last_error_text() {
    const DWORD code = GetLastError();
    const std::string text = system_message_text(HRESULT_FROM_WIN32(code));
    const std::string number = "os error " + std::to_string(code);
    return text.empty() ? number : text + " (" + number + ")";
}

// The registration's id: the combination itself, well inside the
// application range 0x0000..0xBFFF.
int registration_id(HotkeyCombination c) {
    return static_cast<int>(((c.modifiers & kModifierBits) << 8) | (c.virtual_key & 0xFF));
}

HotkeyCombination combination_of(int id) {
    return {static_cast<std::uint32_t>(id) >> 8, static_cast<std::uint32_t>(id) & 0xFF};
}

std::expected<void, std::string> checked(HotkeyCombination c) {
    if ((c.modifiers & ~kModifierBits) != 0 || c.virtual_key == 0 || c.virtual_key > 0xFE)
        return std::unexpected(std::string("the combination is not one Windows can register"));
    return {};
}

}  // namespace

std::expected<std::unique_ptr<SystemHotkeys>, std::string> SystemHotkeys::create(PressHandler on_press) {
    const HMODULE module = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class;
    window_class.lpfnWndProc = &SystemHotkeys::window_proc;
    window_class.hInstance = module;
    window_class.lpszClassName = kWindowClass;
    // A second object of the process finds the class there already.
    if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return std::unexpected(last_error_text());
    std::unique_ptr<SystemHotkeys> hotkeys(new SystemHotkeys(std::move(on_press)));
    hotkeys->window_ = CreateWindowExW(0, kWindowClass, u"", 0, 0, 0, 0, 0, HWND_MESSAGE, HMENU{}, module, nullptr);
    if (!hotkeys->window_) return std::unexpected(last_error_text());
    std::scoped_lock lock(g_objects_mutex);
    g_objects[hotkeys->window_.value] = hotkeys.get();
    return hotkeys;
}

SystemHotkeys::~SystemHotkeys() {
    if (!window_) return;
    {
        std::scoped_lock lock(g_objects_mutex);
        g_objects.erase(window_.value);
    }
    // Destroying the window releases its registrations with it.
    (void)DestroyWindow(window_);
}

std::expected<void, std::string> SystemHotkeys::add(HotkeyCombination combination) {
    if (auto valid = checked(combination); !valid) return valid;
    if (!RegisterHotKey(window_, registration_id(combination), combination.modifiers | MOD_NOREPEAT,
                        combination.virtual_key))
        return std::unexpected(last_error_text());
    return {};
}

std::expected<void, std::string> SystemHotkeys::remove(HotkeyCombination combination) {
    if (auto valid = checked(combination); !valid) return valid;
    if (!UnregisterHotKey(window_, registration_id(combination))) return std::unexpected(last_error_text());
    return {};
}

LRESULT SystemHotkeys::window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_HOTKEY) return DefWindowProcW(hwnd, message, wParam, lParam);
    SystemHotkeys* target = nullptr;
    {
        std::scoped_lock lock(g_objects_mutex);
        if (auto found = g_objects.find(hwnd.value); found != g_objects.end()) target = found->second;
    }
    // The window's own thread runs this, the only one that may destroy the
    // object, so it lives through the call.
    if (!target || !target->on_press_) return 0;
    // Nothing may unwind into the system's message dispatch.
    try {
        target->on_press_(combination_of(static_cast<int>(wParam)));
    } catch (const std::exception& e) {
        log(LogLevel::error, "pavix::platform::hotkeys", std::string("a hotkey press failed: ") + e.what());
    } catch (...) {
        log(LogLevel::error, "pavix::platform::hotkeys", "a hotkey press failed");
    }
    return 0;
}

}  // namespace pavix::platform
