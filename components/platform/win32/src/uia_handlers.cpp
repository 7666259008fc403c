// Our UI Automation event and focus handlers as COM objects: reference
// counted, agile, and calling ours with the sender wrapped.

#include <atomic>
#include <utility>

#include "uia_real.h"

namespace pavix::win32::real::uia {

namespace {

// The part every handler object shares: its reference count and the
// interfaces it answers to (IUnknown, its own, and IAgileObject: UI
// Automation may call it from any thread).
template <class Abi>
class HandlerObject : public Abi {
public:
    explicit HandlerObject(const ::GUID& iid) : iid_(iid) {}
    ::HRESULT STDMETHODCALLTYPE QueryInterface(const ::IID& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == abi::kIidUnknown || iid == iid_ || iid == abi::kIidAgileObject) {
            *out = static_cast<Abi*>(this);
            this->AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ::ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ::ULONG STDMETHODCALLTYPE Release() override {
        const ::ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~HandlerObject() = default;

private:
    ::GUID iid_;
    std::atomic<::ULONG> references_{1};
};

ComPtr<IUIAutomationElement> sender_of(abi::IUIAutomationElement* sender) {
    return wrap(Ref<abi::IUIAutomationElement>::add_ref(sender));
}

// Inside these classes the bare interface names are their bases' (abi::),
// so ours are spelled out.
class EventHandlerObject final : public HandlerObject<abi::IUIAutomationEventHandler> {
public:
    explicit EventHandlerObject(ComPtr<win32::IUIAutomationEventHandler> ours)
        : HandlerObject(abi::kIidIUIAutomationEventHandler), ours_(std::move(ours)) {}
    ::HRESULT STDMETHODCALLTYPE HandleAutomationEvent(abi::IUIAutomationElement* sender, ::INT event) override {
        try {
            return ours_->HandleAutomationEvent(sender_of(sender), event);
        } catch (...) {
            return E_FAIL;
        }
    }

private:
    ComPtr<win32::IUIAutomationEventHandler> ours_;
};

class FocusHandlerObject final : public HandlerObject<abi::IUIAutomationFocusChangedEventHandler> {
public:
    explicit FocusHandlerObject(ComPtr<win32::IUIAutomationFocusChangedEventHandler> ours)
        : HandlerObject(abi::kIidIUIAutomationFocusChangedEventHandler), ours_(std::move(ours)) {}
    ::HRESULT STDMETHODCALLTYPE HandleFocusChangedEvent(abi::IUIAutomationElement* sender) override {
        try {
            return ours_->HandleFocusChangedEvent(sender_of(sender));
        } catch (...) {
            return E_FAIL;
        }
    }

private:
    ComPtr<win32::IUIAutomationFocusChangedEventHandler> ours_;
};

}  // namespace

Ref<abi::IUIAutomationEventHandler> event_handler_object(ComPtr<win32::IUIAutomationEventHandler> ours) {
    Ref<abi::IUIAutomationEventHandler> object;
    *object.put() = new EventHandlerObject(std::move(ours));
    return object;
}

Ref<abi::IUIAutomationFocusChangedEventHandler> focus_handler_object(
    ComPtr<win32::IUIAutomationFocusChangedEventHandler> ours) {
    Ref<abi::IUIAutomationFocusChangedEventHandler> object;
    *object.put() = new FocusHandlerObject(std::move(ours));
    return object;
}

}  // namespace pavix::win32::real::uia
