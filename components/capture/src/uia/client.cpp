// A UI Automation reader thread's client and cache requests.

#include "pavix/capture/uia/client.h"

#include <array>
#include <span>

#include "pavix/platform/win32/runtime.h"

namespace pavix::capture {

using namespace pavix::win32;

namespace {

constexpr DWORD kProviderTimeoutMs = 500;

constexpr std::array<PROPERTYID, 13> kElementProperties = {
    UIA_ControlTypePropertyId,
    UIA_LocalizedControlTypePropertyId,
    UIA_NamePropertyId,
    UIA_AutomationIdPropertyId,
    UIA_HelpTextPropertyId,
    UIA_AriaRolePropertyId,
    UIA_AriaPropertiesPropertyId,
    UIA_ClassNamePropertyId,
    UIA_FrameworkIdPropertyId,
    UIA_IsPasswordPropertyId,
    UIA_BoundingRectanglePropertyId,
    UIA_LabeledByPropertyId,
    UIA_ProcessIdPropertyId,
};

// CUIAutomation8 with its time-outs set, or nothing.
ComPtr<IUIAutomation> client_with_time_outs() {
    auto client = CoCreateCUIAutomation8();
    if (!client || !*client) return nullptr;
    if (!(*client)->put_ConnectionTimeout(kProviderTimeoutMs) || !(*client)->put_TransactionTimeout(kProviderTimeoutMs))
        return nullptr;
    return *client;
}

}  // namespace

ComResult<ComPtr<IUIAutomationCacheRequest>> build_cache_request(IUIAutomation& automation,
                                                                 std::span<const PROPERTYID> properties) {
    auto request = automation.CreateCacheRequest();
    if (!request) return request;
    if (!*request) return std::unexpected(com_error(E_POINTER));
    for (PROPERTYID property : properties)
        if (auto added = (*request)->AddProperty(property); !added) return std::unexpected(added.error());
    return request;
}

ComResult<ComPtr<IUIAutomation>> open_uia_client() {
    const HRESULT joined = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (joined != S_OK && joined != S_FALSE && joined != RPC_E_CHANGED_MODE) return std::unexpected(com_error(joined));
    auto plain = CoCreateCUIAutomation();
    if (!plain) return plain;
    if (!*plain) return std::unexpected(com_error(E_POINTER));
    if (auto better = client_with_time_outs()) return better;
    return plain;
}

ComResult<ComPtr<IUIAutomationCacheRequest>> build_element_cache_request(IUIAutomation& automation) {
    auto request = build_cache_request(automation, kElementProperties);
    if (!request) return request;
    if (auto scoped = (*request)->put_TreeScope(TreeScope_Element); !scoped) return std::unexpected(scoped.error());
    return request;
}

std::optional<PopupCacheRequests> build_popup_cache_request(IUIAutomation& automation) {
    constexpr std::array<PROPERTYID, 4> popup = {UIA_ControlTypePropertyId, UIA_BoundingRectanglePropertyId,
                                                 UIA_ProcessIdPropertyId, UIA_NativeWindowHandlePropertyId};
    constexpr std::array<PROPERTYID, 2> items = {UIA_NamePropertyId, UIA_BoundingRectanglePropertyId};
    auto popup_request = build_cache_request(automation, popup);
    if (!popup_request) return std::nullopt;
    auto item_request = build_cache_request(automation, items);
    if (!item_request) return std::nullopt;
    return PopupCacheRequests{std::move(*popup_request), std::move(*item_request)};
}

}  // namespace pavix::capture
