// Package identity and the start-up task of a packaged copy.

#include "pavix/base/utf.h"
#include "pavix/capture-win32/com.h"
#include "pavix/platform/win32/processes.h"
#include "window/window_calls.h"

namespace pavix::capture_win32 {

using namespace pavix::win32;

std::optional<std::string> current_package_full_name() {
    UINT32 length = 0;
    (void)GetCurrentPackageFullName(&length, nullptr);
    if (length == 0) return std::nullopt;  // no package identity
    std::u16string name(length, u'\0');
    if (GetCurrentPackageFullName(&length, name.data()) != static_cast<LONG>(ERROR_SUCCESS)) return std::nullopt;
    return from_utf16_until_nul(name.data(), name.size());
}

std::unique_ptr<runtime::StartupTask> startup_task() {
    if (!current_package_full_name()) return nullptr;
    (void)CoInitializeEx(nullptr, COINIT_MULTITHREADED);  // a thread already in an apartment goes on
    register_runtime_use();
    auto task = runtime::StartupTask::GetAsync(kStartupTaskId);
    if (!task) return nullptr;
    return std::move(*task);
}

}  // namespace pavix::capture_win32
