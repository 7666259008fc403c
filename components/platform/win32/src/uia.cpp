// UI Automation over its COM interfaces: ours wrapped around the real
// elements, conditions, cache requests, patterns and tree walkers, and the
// client.
//
// The interfaces are our own declarations (uia_abi.h). Our handlers are
// wrapped in COM objects of our own (uia_handlers.cpp); VARIANT, BSTR and
// SAFEARRAY values are converted at the boundary (uia_variant.cpp), and a
// failed call's text comes from the error information, else the system's
// message for its HRESULT.

#include "pavix/platform/win32/uia.h"

#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "uia_real.h"

namespace pavix::win32::real::uia {

namespace {

// --- Wrappers -----------------------------------------------------------------------------

class RealCondition final : public IUIAutomationCondition {
public:
    explicit RealCondition(Ref<abi::IUIAutomationCondition> condition) : condition(std::move(condition)) {}
    Ref<abi::IUIAutomationCondition> condition;
};

class RealCacheRequest final : public IUIAutomationCacheRequest {
public:
    explicit RealCacheRequest(Ref<abi::IUIAutomationCacheRequest> request) : request(std::move(request)) {}
    ComResult<void> AddProperty(PROPERTYID property) override { return done(request->AddProperty(property)); }
    ComResult<void> AddPattern(PATTERNID pattern) override { return done(request->AddPattern(pattern)); }
    ComResult<void> put_TreeScope(TreeScope scope) override { return done(request->put_TreeScope(scope)); }
    Ref<abi::IUIAutomationCacheRequest> request;
};

class RealElementArray final : public IUIAutomationElementArray {
public:
    explicit RealElementArray(Ref<abi::IUIAutomationElementArray> array) : array_(std::move(array)) {}
    ComResult<int> get_Length() override {
        return value_from<int>([&](int* n) { return array_->get_Length(n); });
    }
    ComResult<ComPtr<IUIAutomationElement>> GetElement(int index) override {
        return element_from([&](abi::IUIAutomationElement** e) { return array_->GetElement(index, e); });
    }

private:
    Ref<abi::IUIAutomationElementArray> array_;
};

ComResult<ComPtr<IUIAutomationElementArray>> array_from(Ref<abi::IUIAutomationElementArray> array) {
    if (!array) return ComPtr<IUIAutomationElementArray>();
    return std::make_shared<RealElementArray>(std::move(array));
}

class RealValuePattern final : public IUIAutomationValuePattern {
public:
    explicit RealValuePattern(Ref<abi::IUIAutomationValuePattern> p) : p_(std::move(p)) {}
    ComResult<std::u16string> get_CurrentValue() override {
        return text_from([&](::BSTR* t) { return p_->get_CurrentValue(t); });
    }
    ComResult<BOOL> get_CurrentIsReadOnly() override {
        return value_from<::BOOL>([&](::BOOL* b) { return p_->get_CurrentIsReadOnly(b); });
    }

private:
    Ref<abi::IUIAutomationValuePattern> p_;
};

class RealGridPattern final : public IUIAutomationGridPattern {
public:
    explicit RealGridPattern(Ref<abi::IUIAutomationGridPattern> p) : p_(std::move(p)) {}
    ComResult<ComPtr<IUIAutomationElement>> GetItem(int row, int column) override {
        return element_from([&](abi::IUIAutomationElement** e) { return p_->GetItem(row, column, e); });
    }
    ComResult<int> get_CurrentRowCount() override {
        return value_from<int>([&](int* n) { return p_->get_CurrentRowCount(n); });
    }
    ComResult<int> get_CurrentColumnCount() override {
        return value_from<int>([&](int* n) { return p_->get_CurrentColumnCount(n); });
    }

private:
    Ref<abi::IUIAutomationGridPattern> p_;
};

class RealGridItemPattern final : public IUIAutomationGridItemPattern {
public:
    explicit RealGridItemPattern(Ref<abi::IUIAutomationGridItemPattern> p) : p_(std::move(p)) {}
    ComResult<ComPtr<IUIAutomationElement>> get_CurrentContainingGrid() override {
        return element_from([&](abi::IUIAutomationElement** e) { return p_->get_CurrentContainingGrid(e); });
    }
    ComResult<int> get_CurrentRow() override {
        return value_from<int>([&](int* n) { return p_->get_CurrentRow(n); });
    }
    ComResult<int> get_CurrentColumn() override {
        return value_from<int>([&](int* n) { return p_->get_CurrentColumn(n); });
    }

private:
    Ref<abi::IUIAutomationGridItemPattern> p_;
};

class RealTextRange final : public IUIAutomationTextRange {
public:
    explicit RealTextRange(Ref<abi::IUIAutomationTextRange> p) : p_(std::move(p)) {}
    ComResult<std::u16string> GetText(int max_length) override {
        return text_from([&](::BSTR* t) { return p_->GetText(max_length, t); });
    }
    ComResult<VARIANT> GetAttributeValue(TEXTATTRIBUTEID attribute) override {
        return variant_from([&](::VARIANT* v) { return p_->GetAttributeValue(attribute, v); });
    }

private:
    Ref<abi::IUIAutomationTextRange> p_;
};

ComResult<ComPtr<IUIAutomationTextRange>> range_from(::HRESULT hr, Ref<abi::IUIAutomationTextRange> range) {
    if (FAILED(hr)) return failure(hr);
    if (!range) return ComPtr<IUIAutomationTextRange>();
    return std::make_shared<RealTextRange>(std::move(range));
}

class RealTextRangeArray final : public IUIAutomationTextRangeArray {
public:
    explicit RealTextRangeArray(Ref<abi::IUIAutomationTextRangeArray> p) : p_(std::move(p)) {}
    ComResult<int> get_Length() override {
        return value_from<int>([&](int* n) { return p_->get_Length(n); });
    }
    ComResult<ComPtr<IUIAutomationTextRange>> GetElement(int index) override {
        Ref<abi::IUIAutomationTextRange> range;
        const ::HRESULT hr = p_->GetElement(index, range.put());
        return range_from(hr, std::move(range));
    }

private:
    Ref<abi::IUIAutomationTextRangeArray> p_;
};

class RealTextPattern final : public IUIAutomationTextPattern {
public:
    explicit RealTextPattern(Ref<abi::IUIAutomationTextPattern> p) : p_(std::move(p)) {}
    ComResult<ComPtr<IUIAutomationTextRangeArray>> GetSelection() override {
        return ranges([&](abi::IUIAutomationTextRangeArray** r) { return p_->GetSelection(r); });
    }
    ComResult<ComPtr<IUIAutomationTextRangeArray>> GetVisibleRanges() override {
        return ranges([&](abi::IUIAutomationTextRangeArray** r) { return p_->GetVisibleRanges(r); });
    }
    ComResult<ComPtr<IUIAutomationTextRange>> get_DocumentRange() override {
        Ref<abi::IUIAutomationTextRange> range;
        const ::HRESULT hr = p_->get_DocumentRange(range.put());
        return range_from(hr, std::move(range));
    }

private:
    template <class Call>
    ComResult<ComPtr<IUIAutomationTextRangeArray>> ranges(Call call) {
        Ref<abi::IUIAutomationTextRangeArray> array;
        if (const ::HRESULT hr = call(array.put()); FAILED(hr)) return failure(hr);
        if (!array) return ComPtr<IUIAutomationTextRangeArray>();
        return std::make_shared<RealTextRangeArray>(std::move(array));
    }

    Ref<abi::IUIAutomationTextPattern> p_;
};

// A pattern object as the facade's interface for it; other patterns stay opaque.
ComPtr<IUnknown> wrap_pattern(PATTERNID pattern, Ref<::IUnknown> object) {
    auto as = [&](const ::GUID& iid, auto* typed) -> bool {
        return SUCCEEDED(object->QueryInterface(iid, reinterpret_cast<void**>(typed)));
    };
    switch (pattern) {
        case UIA_ValuePatternId: {
            Ref<abi::IUIAutomationValuePattern> p;
            if (as(abi::kIidIUIAutomationValuePattern, p.put()))
                return std::make_shared<RealValuePattern>(std::move(p));
            break;
        }
        case UIA_GridPatternId: {
            Ref<abi::IUIAutomationGridPattern> p;
            if (as(abi::kIidIUIAutomationGridPattern, p.put())) return std::make_shared<RealGridPattern>(std::move(p));
            break;
        }
        case UIA_GridItemPatternId: {
            Ref<abi::IUIAutomationGridItemPattern> p;
            if (as(abi::kIidIUIAutomationGridItemPattern, p.put()))
                return std::make_shared<RealGridItemPattern>(std::move(p));
            break;
        }
        case UIA_TextPatternId: {
            Ref<abi::IUIAutomationTextPattern> p;
            if (as(abi::kIidIUIAutomationTextPattern, p.put())) return std::make_shared<RealTextPattern>(std::move(p));
            break;
        }
        default:
            break;
    }
    return std::make_shared<RealUnknown>(std::move(object));
}

class RealElement final : public IUIAutomationElement {
public:
    explicit RealElement(Ref<abi::IUIAutomationElement> element) : element(std::move(element)) {}

    ComResult<ComPtr<IUIAutomationElement>> FindFirst(TreeScope scope,
                                                      const IUIAutomationCondition& condition) override {
        auto* c = real_condition(condition);
        if (!c) return failure(E_INVALIDARG);
        return element_from([&](abi::IUIAutomationElement** e) { return element->FindFirst(scope, c, e); });
    }

    ComResult<ComPtr<IUIAutomationElementArray>> FindAll(TreeScope scope,
                                                         const IUIAutomationCondition& condition) override {
        auto* c = real_condition(condition);
        if (!c) return failure(E_INVALIDARG);
        Ref<abi::IUIAutomationElementArray> found;
        if (const ::HRESULT hr = element->FindAll(scope, c, found.put()); FAILED(hr)) return failure(hr);
        return array_from(std::move(found));
    }

    ComResult<ComPtr<IUIAutomationElement>> FindFirstBuildCache(TreeScope scope,
                                                                const IUIAutomationCondition& condition,
                                                                const IUIAutomationCacheRequest& cache) override {
        auto* c = real_condition(condition);
        auto* r = real_cache(cache);
        if (!c || !r) return failure(E_INVALIDARG);
        return element_from(
            [&](abi::IUIAutomationElement** e) { return element->FindFirstBuildCache(scope, c, r, e); });
    }

    ComResult<ComPtr<IUIAutomationElementArray>> FindAllBuildCache(TreeScope scope,
                                                                   const IUIAutomationCondition& condition,
                                                                   const IUIAutomationCacheRequest& cache) override {
        auto* c = real_condition(condition);
        auto* r = real_cache(cache);
        if (!c || !r) return failure(E_INVALIDARG);
        Ref<abi::IUIAutomationElementArray> found;
        if (const ::HRESULT hr = element->FindAllBuildCache(scope, c, r, found.put()); FAILED(hr)) return failure(hr);
        return array_from(std::move(found));
    }

    ComResult<ComPtr<IUIAutomationElement>> BuildUpdatedCache(const IUIAutomationCacheRequest& cache) override {
        auto* r = real_cache(cache);
        if (!r) return failure(E_INVALIDARG);
        return element_from([&](abi::IUIAutomationElement** e) { return element->BuildUpdatedCache(r, e); });
    }

    ComResult<VARIANT> GetCurrentPropertyValue(PROPERTYID property) override {
        return variant_from([&](::VARIANT* v) { return element->GetCurrentPropertyValue(property, v); });
    }

    ComResult<VARIANT> GetCachedPropertyValue(PROPERTYID property) override {
        return variant_from([&](::VARIANT* v) { return element->GetCachedPropertyValue(property, v); });
    }

    ComResult<ComPtr<IUnknown>> GetCurrentPattern(PATTERNID pattern) override {
        Ref<::IUnknown> object;
        if (const ::HRESULT hr = element->GetCurrentPattern(pattern, object.put()); FAILED(hr)) return failure(hr);
        if (!object) return ComPtr<IUnknown>();
        return wrap_pattern(pattern, std::move(object));
    }

    ComResult<int> get_CurrentProcessId() override {
        return value_from<int>([&](int* v) { return element->get_CurrentProcessId(v); });
    }
    ComResult<CONTROLTYPEID> get_CurrentControlType() override {
        return value_from<::INT>([&](::INT* v) { return element->get_CurrentControlType(v); });
    }
    ComResult<std::u16string> get_CurrentName() override {
        return text_from([&](::BSTR* t) { return element->get_CurrentName(t); });
    }
    ComResult<std::u16string> get_CurrentAutomationId() override {
        return text_from([&](::BSTR* t) { return element->get_CurrentAutomationId(t); });
    }
    ComResult<std::u16string> get_CurrentClassName() override {
        return text_from([&](::BSTR* t) { return element->get_CurrentClassName(t); });
    }
    ComResult<RECT> get_CurrentBoundingRectangle() override {
        ::RECT r{};
        if (const ::HRESULT hr = element->get_CurrentBoundingRectangle(&r); FAILED(hr)) return failure(hr);
        return rect_from(r);
    }

    ComResult<int> get_CachedProcessId() override {
        return value_from<int>([&](int* v) { return element->get_CachedProcessId(v); });
    }
    ComResult<CONTROLTYPEID> get_CachedControlType() override {
        return value_from<::INT>([&](::INT* v) { return element->get_CachedControlType(v); });
    }
    ComResult<std::u16string> get_CachedLocalizedControlType() override {
        return text_from([&](::BSTR* t) { return element->get_CachedLocalizedControlType(t); });
    }
    ComResult<std::u16string> get_CachedName() override {
        return text_from([&](::BSTR* t) { return element->get_CachedName(t); });
    }
    ComResult<std::u16string> get_CachedAutomationId() override {
        return text_from([&](::BSTR* t) { return element->get_CachedAutomationId(t); });
    }
    ComResult<std::u16string> get_CachedClassName() override {
        return text_from([&](::BSTR* t) { return element->get_CachedClassName(t); });
    }
    ComResult<std::u16string> get_CachedHelpText() override {
        return text_from([&](::BSTR* t) { return element->get_CachedHelpText(t); });
    }
    ComResult<BOOL> get_CachedIsPassword() override {
        return value_from<::BOOL>([&](::BOOL* v) { return element->get_CachedIsPassword(v); });
    }
    ComResult<HWND> get_CachedNativeWindowHandle() override {
        abi::UIA_HWND handle = nullptr;
        if (const ::HRESULT hr = element->get_CachedNativeWindowHandle(&handle); FAILED(hr)) return failure(hr);
        return real::hwnd(static_cast<::HWND>(handle));
    }
    ComResult<std::u16string> get_CachedFrameworkId() override {
        return text_from([&](::BSTR* t) { return element->get_CachedFrameworkId(t); });
    }
    ComResult<RECT> get_CachedBoundingRectangle() override {
        ::RECT r{};
        if (const ::HRESULT hr = element->get_CachedBoundingRectangle(&r); FAILED(hr)) return failure(hr);
        return rect_from(r);
    }
    ComResult<ComPtr<IUIAutomationElement>> get_CachedLabeledBy() override {
        return element_from([&](abi::IUIAutomationElement** e) { return element->get_CachedLabeledBy(e); });
    }

    Ref<abi::IUIAutomationElement> element;
};

}  // namespace

ComPtr<IUIAutomationElement> wrap(Ref<abi::IUIAutomationElement> element) {
    if (!element) return nullptr;
    return std::make_shared<RealElement>(std::move(element));
}

abi::IUIAutomationElement* real_element(const IUIAutomationElement& element) {
    const auto* ours = dynamic_cast<const RealElement*>(&element);
    return ours ? ours->element.get() : nullptr;
}

abi::IUIAutomationCacheRequest* real_cache(const IUIAutomationCacheRequest& cache) {
    const auto* ours = dynamic_cast<const RealCacheRequest*>(&cache);
    return ours ? ours->request.get() : nullptr;
}

abi::IUIAutomationCondition* real_condition(const IUIAutomationCondition& condition) {
    const auto* ours = dynamic_cast<const RealCondition*>(&condition);
    return ours ? ours->condition.get() : nullptr;
}

namespace {

class RealTreeWalker final : public IUIAutomationTreeWalker {
public:
    explicit RealTreeWalker(Ref<abi::IUIAutomationTreeWalker> walker) : walker_(std::move(walker)) {}

    ComResult<ComPtr<IUIAutomationElement>> GetParentElement(const IUIAutomationElement& element) override {
        auto* e = real_element(element);
        if (!e) return failure(E_INVALIDARG);
        return element_from([&](abi::IUIAutomationElement** out) { return walker_->GetParentElement(e, out); });
    }
    ComResult<ComPtr<IUIAutomationElement>> GetFirstChildElement(const IUIAutomationElement& element) override {
        auto* e = real_element(element);
        if (!e) return failure(E_INVALIDARG);
        return element_from([&](abi::IUIAutomationElement** out) { return walker_->GetFirstChildElement(e, out); });
    }
    ComResult<ComPtr<IUIAutomationElement>> GetNextSiblingElement(const IUIAutomationElement& element) override {
        auto* e = real_element(element);
        if (!e) return failure(E_INVALIDARG);
        return element_from([&](abi::IUIAutomationElement** out) { return walker_->GetNextSiblingElement(e, out); });
    }
    ComResult<ComPtr<IUIAutomationElement>> GetParentElementBuildCache(
        const IUIAutomationElement& element, const IUIAutomationCacheRequest& cache) override {
        auto* e = real_element(element);
        auto* r = real_cache(cache);
        if (!e || !r) return failure(E_INVALIDARG);
        return element_from(
            [&](abi::IUIAutomationElement** out) { return walker_->GetParentElementBuildCache(e, r, out); });
    }

private:
    Ref<abi::IUIAutomationTreeWalker> walker_;
};

// --- The client -------------------------------------------------------------------------------------

template <class Interface, class Abi>
class RealAutomationBase : public Interface {
public:
    explicit RealAutomationBase(Ref<Abi> automation) : automation_(std::move(automation)) {}

    ComResult<BOOL> CompareElements(const IUIAutomationElement& a, const IUIAutomationElement& b) override {
        auto* ra = real_element(a);
        auto* rb = real_element(b);
        if (!ra || !rb) return failure(E_INVALIDARG);
        return value_from<::BOOL>([&](::BOOL* same) { return automation_->CompareElements(ra, rb, same); });
    }

    ComResult<ComPtr<IUIAutomationElement>> GetRootElement() override {
        return element_from([&](abi::IUIAutomationElement** e) { return automation_->GetRootElement(e); });
    }

    ComResult<ComPtr<IUIAutomationElement>> ElementFromHandle(HWND window) override {
        return element_from(
            [&](abi::IUIAutomationElement** e) { return automation_->ElementFromHandle(real::hwnd(window), e); });
    }

    ComResult<ComPtr<IUIAutomationElement>> ElementFromPoint(POINT point) override {
        return element_from(
            [&](abi::IUIAutomationElement** e) { return automation_->ElementFromPoint(real::point(point), e); });
    }

    ComResult<ComPtr<IUIAutomationElement>> ElementFromPointBuildCache(
        POINT point, const IUIAutomationCacheRequest& cache) override {
        auto* r = real_cache(cache);
        if (!r) return failure(E_INVALIDARG);
        return element_from([&](abi::IUIAutomationElement** e) {
            return automation_->ElementFromPointBuildCache(real::point(point), r, e);
        });
    }

    ComResult<ComPtr<IUIAutomationElement>> GetFocusedElementBuildCache(
        const IUIAutomationCacheRequest& cache) override {
        auto* r = real_cache(cache);
        if (!r) return failure(E_INVALIDARG);
        return element_from(
            [&](abi::IUIAutomationElement** e) { return automation_->GetFocusedElementBuildCache(r, e); });
    }

    ComResult<ComPtr<IUIAutomationTreeWalker>> get_ControlViewWalker() override {
        Ref<abi::IUIAutomationTreeWalker> walker;
        if (const ::HRESULT hr = automation_->get_ControlViewWalker(walker.put()); FAILED(hr)) return failure(hr);
        if (!walker) return ComPtr<IUIAutomationTreeWalker>();
        return std::make_shared<RealTreeWalker>(std::move(walker));
    }

    ComResult<ComPtr<IUIAutomationTreeWalker>> get_RawViewWalker() override {
        Ref<abi::IUIAutomationTreeWalker> walker;
        if (const ::HRESULT hr = automation_->get_RawViewWalker(walker.put()); FAILED(hr)) return failure(hr);
        if (!walker) return ComPtr<IUIAutomationTreeWalker>();
        return std::make_shared<RealTreeWalker>(std::move(walker));
    }

    ComResult<ComPtr<IUIAutomationCacheRequest>> CreateCacheRequest() override {
        Ref<abi::IUIAutomationCacheRequest> request;
        if (const ::HRESULT hr = automation_->CreateCacheRequest(request.put()); FAILED(hr)) return failure(hr);
        if (!request) return ComPtr<IUIAutomationCacheRequest>();
        return std::make_shared<RealCacheRequest>(std::move(request));
    }

    ComResult<ComPtr<IUIAutomationCondition>> CreateTrueCondition() override {
        return condition([&](abi::IUIAutomationCondition** c) { return automation_->CreateTrueCondition(c); });
    }

    ComResult<ComPtr<IUIAutomationCondition>> CreatePropertyCondition(PROPERTYID property,
                                                                      const VARIANT& value) override {
        ::VARIANT v = make_variant(value);
        auto answer = condition(
            [&](abi::IUIAutomationCondition** c) { return automation_->CreatePropertyCondition(property, v, c); });
        ::VariantClear(&v);
        return answer;
    }

    ComResult<ComPtr<IUIAutomationCondition>> CreateAndCondition(const IUIAutomationCondition& a,
                                                                 const IUIAutomationCondition& b) override {
        auto* ra = real_condition(a);
        auto* rb = real_condition(b);
        if (!ra || !rb) return failure(E_INVALIDARG);
        return condition([&](abi::IUIAutomationCondition** c) { return automation_->CreateAndCondition(ra, rb, c); });
    }

    ComResult<ComPtr<IUIAutomationCondition>> CreateOrCondition(const IUIAutomationCondition& a,
                                                                const IUIAutomationCondition& b) override {
        auto* ra = real_condition(a);
        auto* rb = real_condition(b);
        if (!ra || !rb) return failure(E_INVALIDARG);
        return condition([&](abi::IUIAutomationCondition** c) { return automation_->CreateOrCondition(ra, rb, c); });
    }

    ComResult<void> AddAutomationEventHandler(EVENTID event, const IUIAutomationElement& element, TreeScope scope,
                                              const IUIAutomationCacheRequest* cache,
                                              const ComPtr<IUIAutomationEventHandler>& handler) override {
        auto* e = real_element(element);
        abi::IUIAutomationCacheRequest* r = cache ? real_cache(*cache) : nullptr;
        if (!e || !handler || (cache && !r)) return failure(E_INVALIDARG);
        Ref<abi::IUIAutomationEventHandler> object = event_handler_object(handler);
        if (const ::HRESULT hr = automation_->AddAutomationEventHandler(event, e, scope, r, object.get()); FAILED(hr))
            return failure(hr);
        std::scoped_lock lock(mutex_);
        event_handlers_.push_back({event, handler.get(), std::move(object)});
        return {};
    }

    ComResult<void> RemoveAutomationEventHandler(EVENTID event, const IUIAutomationElement& element,
                                                 const ComPtr<IUIAutomationEventHandler>& handler) override {
        auto* e = real_element(element);
        if (!e) return failure(E_INVALIDARG);
        Ref<abi::IUIAutomationEventHandler> object = take(event_handlers_, event, handler.get());
        if (!object) return failure(E_INVALIDARG);
        return done(automation_->RemoveAutomationEventHandler(event, e, object.get()));
    }

    ComResult<void> AddFocusChangedEventHandler(const IUIAutomationCacheRequest* cache,
                                                const ComPtr<IUIAutomationFocusChangedEventHandler>& handler) override {
        abi::IUIAutomationCacheRequest* r = cache ? real_cache(*cache) : nullptr;
        if (!handler || (cache && !r)) return failure(E_INVALIDARG);
        Ref<abi::IUIAutomationFocusChangedEventHandler> object = focus_handler_object(handler);
        if (const ::HRESULT hr = automation_->AddFocusChangedEventHandler(r, object.get()); FAILED(hr))
            return failure(hr);
        std::scoped_lock lock(mutex_);
        focus_handlers_.push_back({UIA_AutomationFocusChangedEventId, handler.get(), std::move(object)});
        return {};
    }

    ComResult<void> RemoveFocusChangedEventHandler(
        const ComPtr<IUIAutomationFocusChangedEventHandler>& handler) override {
        Ref<abi::IUIAutomationFocusChangedEventHandler> object =
            take(focus_handlers_, UIA_AutomationFocusChangedEventId, handler.get());
        if (!object) return failure(E_INVALIDARG);
        return done(automation_->RemoveFocusChangedEventHandler(object.get()));
    }

protected:
    Ref<Abi> automation_;

private:
    template <class Object>
    struct Registered {
        EVENTID event;
        const void* ours;
        Ref<Object> object;
    };

    template <class Object>
    Ref<Object> take(std::vector<Registered<Object>>& list, EVENTID event, const void* ours) {
        std::scoped_lock lock(mutex_);
        for (auto it = list.begin(); it != list.end(); ++it)
            if (it->event == event && it->ours == ours) {
                Ref<Object> object = std::move(it->object);
                list.erase(it);
                return object;
            }
        return {};
    }

    template <class Call>
    ComResult<ComPtr<IUIAutomationCondition>> condition(Call call) {
        Ref<abi::IUIAutomationCondition> c;
        if (const ::HRESULT hr = call(c.put()); FAILED(hr)) return failure(hr);
        if (!c) return ComPtr<IUIAutomationCondition>();
        return std::make_shared<RealCondition>(std::move(c));
    }

    // The COM objects that wrap our registered handlers, to hand the same
    // object to the removal.
    std::mutex mutex_;
    std::vector<Registered<abi::IUIAutomationEventHandler>> event_handlers_;
    std::vector<Registered<abi::IUIAutomationFocusChangedEventHandler>> focus_handlers_;
};

using RealAutomation = RealAutomationBase<IUIAutomation, abi::IUIAutomation>;

class RealAutomation8 final : public RealAutomationBase<IUIAutomation2, abi::IUIAutomation2> {
public:
    using RealAutomationBase::RealAutomationBase;

    ComResult<DWORD> get_ConnectionTimeout() override {
        return value_from<::DWORD>([&](::DWORD* ms) { return automation_->get_ConnectionTimeout(ms); });
    }
    ComResult<void> put_ConnectionTimeout(DWORD ms) override {
        if (const ::HRESULT hr = automation_->put_ConnectionTimeout(ms); FAILED(hr)) return failure(hr);
        return {};
    }
    ComResult<DWORD> get_TransactionTimeout() override {
        return value_from<::DWORD>([&](::DWORD* ms) { return automation_->get_TransactionTimeout(ms); });
    }
    ComResult<void> put_TransactionTimeout(DWORD ms) override {
        if (const ::HRESULT hr = automation_->put_TransactionTimeout(ms); FAILED(hr)) return failure(hr);
        return {};
    }
};

class RealRegistrar final : public IUIAutomationRegistrar {
public:
    explicit RealRegistrar(Ref<abi::IUIAutomationRegistrar> registrar) : registrar_(std::move(registrar)) {}
    ComResult<PROPERTYID> RegisterProperty(const UIAutomationPropertyInfo& property) override {
        static_assert(sizeof(::GUID) == sizeof(GUID));
        abi::UIAutomationPropertyInfo info{};
        std::memcpy(&info.guid, &property.guid, sizeof info.guid);
        info.pProgrammaticName = reinterpret_cast<const wchar_t*>(property.pProgrammaticName.c_str());
        info.type = property.type;
        return value_from<::INT>([&](::INT* id) { return registrar_->RegisterProperty(&info, id); });
    }

private:
    Ref<abi::IUIAutomationRegistrar> registrar_;
};

template <class Object, class Interface, class Abi>
ComResult<ComPtr<Interface>> co_create(const ::GUID& clsid, ::DWORD context, const ::GUID& iid) {
    Ref<Abi> object;
    if (const ::HRESULT hr = ::CoCreateInstance(clsid, nullptr, context, iid, reinterpret_cast<void**>(object.put()));
        FAILED(hr))
        return failure(hr);
    if (!object) return ComPtr<Interface>();
    return std::make_shared<Object>(std::move(object));
}

}  // namespace

}  // namespace pavix::win32::real::uia

namespace pavix::win32 {

ComResult<ComPtr<IUIAutomation>> CoCreateCUIAutomation() {
    return real::uia::co_create<real::uia::RealAutomation, IUIAutomation, abi::IUIAutomation>(
        abi::kClsidCUIAutomation, CLSCTX_ALL, abi::kIidIUIAutomation);
}

ComResult<ComPtr<IUIAutomation2>> CoCreateCUIAutomation8() {
    return real::uia::co_create<real::uia::RealAutomation8, IUIAutomation2, abi::IUIAutomation2>(
        abi::kClsidCUIAutomation8, CLSCTX_INPROC_SERVER, abi::kIidIUIAutomation2);
}

ComResult<ComPtr<IUIAutomationRegistrar>> CoCreateCUIAutomationRegistrar() {
    return real::uia::co_create<real::uia::RealRegistrar, IUIAutomationRegistrar, abi::IUIAutomationRegistrar>(
        abi::kClsidCUIAutomationRegistrar, CLSCTX_INPROC_SERVER, abi::kIidIUIAutomationRegistrar);
}

}  // namespace pavix::win32
