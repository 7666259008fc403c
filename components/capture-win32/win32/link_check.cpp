// Links the input layer and the whole Windows facade into one executable, so
// that the cross-build proves every function resolves against the Windows
// libraries (a static library alone would not). Run on Windows, it starts the
// input source, takes input for the given number of seconds (default 0) and
// prints what arrived.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "pavix/capture-win32/com.h"
#include "pavix/capture-win32/focus.h"
#include "pavix/capture-win32/input.h"
#include "pavix/capture-win32/pop_ups.h"
#include "pavix/platform/win32.h"

int main(int argc, char** argv) {
    using namespace pavix;
    namespace runtime = win32::runtime;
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

    // The rest of the capture layer: desktop queries, the pop-up watch and
    // the COM and Windows Runtime services.
    std::printf("input desktop is default: %d, foreground: %s\n", capture_win32::input_desktop_is_default(),
                capture_win32::foreground_window_info() ? "yes" : "no");
    auto [notices, notice_receiver] = platform::make_channel<capture_win32::PopupShown>();
    if (auto watch = capture_win32::start_popup_watch(notices)) capture_win32::stop_thread_by_message(*watch);
    const std::vector<std::uint8_t> white(16 * 16 * 4, 0xFF);
    if (auto lines = capture_win32::recognize_text(white, 16, 16); !lines)
        std::printf("%s\n", lines.error().message().c_str());
    std::printf("package: %s, startup task: %s\n", capture_win32::current_package_full_name().value_or("none").c_str(),
                capture_win32::startup_task() ? "yes" : "no");
    (void)capture_win32::pipe_server_is_same_user(win32::HANDLE{});
    (void)runtime::AppInfo::GetFromAppUserModelId(u"Microsoft.WindowsCalculator_8wekyb3d8bbwe!App");
    (void)capture_win32::key_to_text('A', 0x1E, {}, win32::GetForegroundWindow());

    // Facade calls the capture layer does not make itself.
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
    win32::UINT32 paths = 0, modes = 0;
    (void)win32::GetDisplayConfigBufferSizes(win32::QDC_ONLY_ACTIVE_PATHS, &paths, &modes);
    std::vector<win32::DISPLAYCONFIG_PATH_INFO> path_list(paths);
    std::vector<win32::DISPLAYCONFIG_MODE_INFO> mode_list(modes);
    (void)win32::QueryDisplayConfig(win32::QDC_ONLY_ACTIVE_PATHS, &paths, path_list.data(), &modes, mode_list.data(),
                                    nullptr);
    win32::DISPLAYCONFIG_SOURCE_DEVICE_NAME source_name;
    (void)win32::DisplayConfigGetDeviceInfo(&source_name.header);
    return 0;
}
