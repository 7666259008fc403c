// The contract cases' shared fixture.

#include "contract.h"

#include <chrono>
#include <string>
#include <thread>

namespace pavix::win32::contract {

namespace {

std::vector<MSG>& message_log() {
    static std::vector<MSG> log;
    return log;
}

std::vector<RAWINPUT>& raw_input_log() {
    static std::vector<RAWINPUT> log;
    return log;
}

LRESULT contract_window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INPUT) {
        // The input's handle is good while its message is handled: read it now.
        RAWINPUT input;
        UINT size = sizeof input;
        if (GetRawInputData(HRAWINPUT{static_cast<std::uint64_t>(lParam)}, RID_INPUT, &input, &size,
                            sizeof(RAWINPUTHEADER)) != UINT(-1))
            raw_input_log().push_back(input);
    } else if (message >= WM_APP) {
        message_log().push_back(MSG{hwnd, message, wParam, lParam, 0, {}});
        return static_cast<LRESULT>(message - WM_APP);
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// One class per colour, registered once per process (on Windows classes
// outlive the case) or once per simulated desktop.
std::u16string class_for(COLORREF colour) {
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    std::u16string name = u"PavixContract";
    for (int shift = 20; shift >= 0; shift -= 4) name += kHex[(colour >> shift) & 0xF];
    WNDCLASSEXW window_class;
    window_class.lpfnWndProc = &contract_window_proc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = name.c_str();
    window_class.hbrBackground = CreateSolidBrush(colour);
    if (!RegisterClassExW(&window_class)) (void)DeleteObject(window_class.hbrBackground);  // already there
    return name;
}

}  // namespace

Side side() {
#ifdef _WIN32
    // Wine's ntdll exports its version; Windows' does not.
    static const Side answer = [] {
        const HMODULE ntdll = LoadLibraryExW(u"ntdll.dll", HANDLE{}, LOAD_LIBRARY_SEARCH_SYSTEM32);
        const bool wine = ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
        if (ntdll) (void)FreeLibrary(ntdll);
        return wine ? Side::wine : Side::windows;
    }();
    return answer;
#else
    return Side::sim;
#endif
}

std::vector<MSG>& Case::received() { return message_log(); }
std::vector<RAWINPUT>& Case::raw_inputs() { return raw_input_log(); }

void Case::SetUp() {
    world_ = enter_world();
    received().clear();
    raw_inputs().clear();
}

void Case::TearDown() {
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
        if (IsWindow(*it)) (void)DestroyWindow(*it);
    windows_.clear();
    pump();
    world_.reset();
}

HWND Case::open(const WindowPlan& plan) {
    const std::u16string name = class_for(plan.colour);
    const HWND hwnd =
        CreateWindowExW(plan.ex_style, name.c_str(), plan.title.c_str(), plan.style, plan.rect.left, plan.rect.top,
                        plan.rect.right - plan.rect.left, plan.rect.bottom - plan.rect.top, plan.parent,
                        HMENU{static_cast<std::uint64_t>(plan.control_id)}, GetModuleHandleW(nullptr), nullptr);
    if (hwnd) windows_.push_back(hwnd);
    return hwnd;
}

HWND Case::open_message_window() {
    const std::u16string name = class_for(0);
    const HWND hwnd =
        CreateWindowExW(0, name.c_str(), u"", 0, 0, 0, 0, 0, HWND_MESSAGE, HMENU{}, GetModuleHandleW(nullptr), nullptr);
    if (hwnd) windows_.push_back(hwnd);
    return hwnd;
}

void Case::pump() {
    MSG msg;
    while (PeekMessageW(&msg, HWND{}, 0, 0, PM_REMOVE)) {
        (void)TranslateMessage(&msg);
        (void)DispatchMessageW(&msg);
    }
}

bool Case::pump_until(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        pump();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::u16string window_text(HWND hwnd) {
    const int length = GetWindowTextLengthW(hwnd);
    if (length <= 0) return {};
    std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), length + 1)));
    return text;
}

std::u16string own_path() {
    std::u16string path(1024, u'\0');
    path.resize(GetModuleFileNameW(HMODULE{}, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

}  // namespace pavix::win32::contract
