#pragma once
// What the UI Automation wrappers, the handler objects and the value
// conversions share: failures with the error information's text, the
// conversions of BSTR and VARIANT values (uia_variant.cpp), our handlers as
// COM objects (uia_handlers.cpp), and the wrapping of the real elements,
// cache requests and conditions (uia.cpp).

#include <string>
#include <utility>

#include "pavix/platform/win32/uia.h"

// clang-format off
#include "uia_abi.h"
// clang-format on

namespace pavix::win32::real::uia {

using real::Ref;

inline std::unexpected<ComError> failure(::HRESULT hr) {
    return std::unexpected(com_error(hr, real::error_info_description().value_or(std::string())));
}

// An object inside a VARIANT, or a pattern, that is no element and none of
// the patterns we read.
class RealUnknown final : public IUnknown {
public:
    explicit RealUnknown(Ref<::IUnknown> object) : object_(std::move(object)) {}

private:
    Ref<::IUnknown> object_;
};

// Takes a BSTR answered by a call and frees it.
std::u16string take_bstr(::BSTR text);
// Takes a VARIANT answered by a call and clears it.
VARIANT take_variant(::VARIANT& v);
// A VARIANT to hand to a call; the caller clears it afterwards.
::VARIANT make_variant(const VARIANT& v);

inline RECT rect_from(const ::RECT& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

// Ours around a real element.
ComPtr<IUIAutomationElement> wrap(Ref<abi::IUIAutomationElement> element);
// The real interface behind one of ours; null when it is not one of ours.
abi::IUIAutomationElement* real_element(const IUIAutomationElement& element);
abi::IUIAutomationCacheRequest* real_cache(const IUIAutomationCacheRequest& cache);
abi::IUIAutomationCondition* real_condition(const IUIAutomationCondition& condition);

// Calls a member that answers an element.
template <class Call>
ComResult<ComPtr<IUIAutomationElement>> element_from(Call call) {
    Ref<abi::IUIAutomationElement> element;
    if (const ::HRESULT hr = call(element.put()); FAILED(hr)) return failure(hr);
    return wrap(std::move(element));
}

template <class T, class Call>
ComResult<T> value_from(Call call) {
    T value{};
    if (const ::HRESULT hr = call(&value); FAILED(hr)) return failure(hr);
    return value;
}

template <class Call>
ComResult<std::u16string> text_from(Call call) {
    ::BSTR text = nullptr;
    if (const ::HRESULT hr = call(&text); FAILED(hr)) return failure(hr);
    return take_bstr(text);
}

template <class Call>
ComResult<VARIANT> variant_from(Call call) {
    ::VARIANT v;
    ::VariantInit(&v);
    if (const ::HRESULT hr = call(&v); FAILED(hr)) return failure(hr);
    return take_variant(v);
}

inline ComResult<void> done(::HRESULT hr) {
    if (FAILED(hr)) return failure(hr);
    return {};
}

// Our handlers as COM objects that UI Automation can hold and call.
Ref<abi::IUIAutomationEventHandler> event_handler_object(ComPtr<win32::IUIAutomationEventHandler> ours);
Ref<abi::IUIAutomationFocusChangedEventHandler> focus_handler_object(
    ComPtr<win32::IUIAutomationFocusChangedEventHandler> ours);

}  // namespace pavix::win32::real::uia
