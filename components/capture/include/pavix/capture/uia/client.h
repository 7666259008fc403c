#pragma once
// What every thread that talks to UI Automation owns: its own client and its
// own cache requests, made on the thread and never handed to another.

#include <optional>
#include <span>

#include "pavix/platform/win32/uia.h"

namespace pavix::capture {

// Joins the multithreaded apartment (a thread already in an apartment is
// accepted) and makes the thread's client: CUIAutomation8 with connection and
// transaction time-outs of 500 ms, so that a program that stops answering
// cannot hold the thread (and a recording's stop) for longer; the plain
// CUIAutomation, without time-outs, where that cannot be had. Fails with the
// apartment's error, or the plain client's, when neither can be made.
[[nodiscard]] win32::ComResult<win32::ComPtr<win32::IUIAutomation>> open_uia_client();

// A cache request for these properties, in this order, with the default
// tree scope (the element alone).
[[nodiscard]] win32::ComResult<win32::ComPtr<win32::IUIAutomationCacheRequest>> build_cache_request(
    win32::IUIAutomation& automation, std::span<const win32::PROPERTYID> properties);

// The element cache request of every element read: ControlType,
// LocalizedControlType, Name, AutomationId, HelpText, AriaRole,
// AriaProperties, ClassName, FrameworkId, IsPassword, BoundingRectangle,
// LabeledBy and ProcessId, in this order, for the element alone. Any failing
// call fails the whole.
[[nodiscard]] win32::ComResult<win32::ComPtr<win32::IUIAutomationCacheRequest>> build_element_cache_request(
    win32::IUIAutomation& automation);

// The two cache requests of the menu readers: the pop-up (ControlType,
// BoundingRectangle, ProcessId, NativeWindowHandle) and its items (Name,
// BoundingRectangle). Nothing when either cannot be made.
struct PopupCacheRequests {
    win32::ComPtr<win32::IUIAutomationCacheRequest> popup;
    win32::ComPtr<win32::IUIAutomationCacheRequest> items;
};
[[nodiscard]] std::optional<PopupCacheRequests> build_popup_cache_request(win32::IUIAutomation& automation);

}  // namespace pavix::capture
