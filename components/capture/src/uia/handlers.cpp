// The bodies of the recording's UI Automation event handlers.

#include "pavix/capture/uia/readers.h"

namespace pavix::capture {

void on_uia_focus_changed(FocusHandlerState& state, const win32::ComPtr<win32::IUIAutomationElement>&) {
    if (state.lookup_stop->load()) return;
    const std::scoped_lock lock(state.state_lock);
}

void on_uia_menu_opened(MenuHandlerState& state, const win32::ComPtr<win32::IUIAutomationElement>&) {
    if (state.lookup_stop->load()) return;
}

void on_uia_tooltip_opened(TooltipHandlerState& state, const win32::ComPtr<win32::IUIAutomationElement>&) {
    if (state.lookup_stop->load()) return;
}

}  // namespace pavix::capture
