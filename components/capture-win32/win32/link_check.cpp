// Links the input layer and the whole Windows facade into one executable, so
// that the cross-build proves every function resolves against the Windows
// libraries (a static library alone would not). Run on Windows, it starts the
// input source, takes input for the given number of seconds (default 0) and
// prints what arrived.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "pavix/capture-win32/input.h"
#include "pavix/platform/win32.h"

int main(int argc, char** argv) {
    using namespace pavix;
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 0;
    auto source = capture_win32::start_input_source(capture_win32::MouseSource::RawInput);
    if (!source) {
        std::printf("%s\n", source.error().message().c_str());
        return 1;
    }
    source->shared()->capturing = true;
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    std::size_t clicks = 0;
    while (capture_win32::pop_click_notice(*source->shared())) ++clicks;
    std::printf("clicks: %zu, top windows: %zu\n", clicks, capture_win32::visible_top_windows().size());

    // Facade calls the input layer does not make yet.
    std::vector<win32::BYTE> pixels;
    (void)win32::grab_screen_area({0, 0, 1, 1}, pixels);
    (void)win32::GetDpiForMonitor(win32::MonitorFromPoint({0, 0}, win32::MONITOR_DEFAULTTOPRIMARY),
                                  win32::MDT_EFFECTIVE_DPI, nullptr, nullptr);
    (void)win32::GetFileVersionInfoSizeW(u"kernel32.dll", nullptr);
    (void)win32::GetKeyboardLayout(0);
    (void)win32::OpenInputDesktop(0, win32::FALSE, win32::DESKTOP_READOBJECTS);
    win32::HKEY key{};
    (void)win32::RegOpenKeyExW(win32::HKEY_CURRENT_USER, u"Software", 0, win32::KEY_READ, &key);
    (void)win32::GetApplicationUserModelId(win32::GetCurrentProcess(), nullptr, nullptr);
    return 0;
}
