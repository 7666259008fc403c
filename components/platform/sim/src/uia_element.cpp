// Simulated UI Automation elements, with cached and current reads, searches
// and patterns, and the tree walkers over the raw and control views.

#include <algorithm>
#include <cmath>
#include <map>

#include "uia_objects.h"

namespace pavix::win32::sim_uia {

// Finds the element for a call into its provider. A provider whose process
// does not answer keeps the call waiting: for the client's transaction
// time-out when it has one, else until the process answers again.
ComResult<UiaNode*> provider(Lock& lock, State& s, ElementId id, const ClientSettings& client) {
    UiaNode* node = find_node(s, id);
    if (!node) return gone();
    const DWORD pid = sim::detail::node_pid(s, *node);
    if (!s.uia.hung.count(pid)) return node;
    auto answering = [&] { return !s.uia.hung.count(pid); };
    const DWORD timeout = client.transaction_timeout.load();
    if (timeout) {
        s.clock.wait_until(lock, s.changed, platform::deadline_after(s.clock, std::chrono::milliseconds(timeout)),
                           answering);
        if (!answering()) return failed(UIA_E_TIMEOUT);
    } else {
        s.clock.wait_until(lock, s.changed, std::nullopt, answering);
    }
    node = find_node(s, id);
    if (!node) return gone();
    return node;
}

namespace {

using Snapshot = std::map<PROPERTYID, ComResult<VARIANT>>;

// --- Elements ------------------------------------------------------------------------------------

RECT variant_rect(const VARIANT& v) {
    if (v.vt != (VT_ARRAY | VT_R8) || v.parray.size() != 4) return {};
    const auto l = std::lround(v.parray[0]), t = std::lround(v.parray[1]);
    return {static_cast<LONG>(l), static_cast<LONG>(t), static_cast<LONG>(l + std::lround(v.parray[2])),
            static_cast<LONG>(t + std::lround(v.parray[3]))};
}

std::u16string bstr_text(const VARIANT& v) { return v.vt == VT_BSTR ? v.bstrVal : std::u16string(); }

int variant_int(const VARIANT& v) {
    if (v.vt == VT_I4) return v.lVal;
    if (v.vt == VT_BOOL) return v.boolVal != 0;
    return 0;
}

class SimElement final : public IUIAutomationElement, SimObject {
public:
    SimElement(std::shared_ptr<State> state, std::shared_ptr<ClientSettings> client, ElementId id,
               std::optional<Snapshot> cache)
        : SimObject(std::move(state), std::move(client)), id(id), cache_(std::move(cache)) {}

    const ElementId id;

    ComResult<ComPtr<IUIAutomationElement>> FindFirst(TreeScope scope,
                                                      const IUIAutomationCondition& condition) override {
        return find_first("IUIAutomationElement.FindFirst", scope, condition, nullptr);
    }

    ComResult<ComPtr<IUIAutomationElementArray>> FindAll(TreeScope scope,
                                                         const IUIAutomationCondition& condition) override {
        return find_all("IUIAutomationElement.FindAll", scope, condition, nullptr);
    }

    ComResult<ComPtr<IUIAutomationElement>> FindFirstBuildCache(TreeScope scope,
                                                                const IUIAutomationCondition& condition,
                                                                const IUIAutomationCacheRequest& cache) override {
        const CacheRequest* request = cache_request_of(cache);
        if (!request) return failed(E_INVALIDARG);
        return find_first("IUIAutomationElement.FindFirstBuildCache", scope, condition, request);
    }

    ComResult<ComPtr<IUIAutomationElementArray>> FindAllBuildCache(TreeScope scope,
                                                                   const IUIAutomationCondition& condition,
                                                                   const IUIAutomationCacheRequest& cache) override {
        const CacheRequest* request = cache_request_of(cache);
        if (!request) return failed(E_INVALIDARG);
        return find_all("IUIAutomationElement.FindAllBuildCache", scope, condition, request);
    }

    ComResult<ComPtr<IUIAutomationElement>> BuildUpdatedCache(const IUIAutomationCacheRequest& cache) override {
        const CacheRequest* request = cache_request_of(cache);
        if (!request) return failed(E_INVALIDARG);
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomationElement.BuildUpdatedCache"))
            return scripted_element(state_, client_, *a, request);
        auto node = provider(lock, *state_, id, *client_);
        if (!node) return std::unexpected(node.error());
        return make_element(state_, client_, id, request);
    }

    ComResult<VARIANT> GetCurrentPropertyValue(PROPERTYID property) override {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomationElement.GetCurrentPropertyValue"))
            return scripted<VARIANT>(*a);
        return current(lock, property);
    }

    ComResult<VARIANT> GetCachedPropertyValue(PROPERTYID property) override {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomationElement.GetCachedPropertyValue"))
            return scripted<VARIANT>(*a);
        return cached(property);
    }

    ComResult<ComPtr<IUnknown>> GetCurrentPattern(PATTERNID pattern) override {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomationElement.GetCurrentPattern"))
            return scripted<ComPtr<IUnknown>>(*a);
        auto node = provider(lock, *state_, id, *client_);
        if (!node) return std::unexpected(node.error());
        return make_pattern(state_, client_, id, (*node)->desc, pattern);
    }

    ComResult<int> get_CurrentProcessId() override {
        return current_as<int>("get_CurrentProcessId", UIA_ProcessIdPropertyId, variant_int);
    }
    ComResult<CONTROLTYPEID> get_CurrentControlType() override {
        return current_as<CONTROLTYPEID>("get_CurrentControlType", UIA_ControlTypePropertyId, variant_int);
    }
    ComResult<std::u16string> get_CurrentName() override {
        return current_as<std::u16string>("get_CurrentName", UIA_NamePropertyId, bstr_text);
    }
    ComResult<std::u16string> get_CurrentAutomationId() override {
        return current_as<std::u16string>("get_CurrentAutomationId", UIA_AutomationIdPropertyId, bstr_text);
    }
    ComResult<std::u16string> get_CurrentClassName() override {
        return current_as<std::u16string>("get_CurrentClassName", UIA_ClassNamePropertyId, bstr_text);
    }
    ComResult<RECT> get_CurrentBoundingRectangle() override {
        return current_as<RECT>("get_CurrentBoundingRectangle", UIA_BoundingRectanglePropertyId, variant_rect);
    }

    ComResult<int> get_CachedProcessId() override {
        return cached_as<int>("get_CachedProcessId", UIA_ProcessIdPropertyId, variant_int);
    }
    ComResult<CONTROLTYPEID> get_CachedControlType() override {
        return cached_as<CONTROLTYPEID>("get_CachedControlType", UIA_ControlTypePropertyId, variant_int);
    }
    ComResult<std::u16string> get_CachedLocalizedControlType() override {
        return cached_as<std::u16string>("get_CachedLocalizedControlType", UIA_LocalizedControlTypePropertyId,
                                         bstr_text);
    }
    ComResult<std::u16string> get_CachedName() override {
        return cached_as<std::u16string>("get_CachedName", UIA_NamePropertyId, bstr_text);
    }
    ComResult<std::u16string> get_CachedAutomationId() override {
        return cached_as<std::u16string>("get_CachedAutomationId", UIA_AutomationIdPropertyId, bstr_text);
    }
    ComResult<std::u16string> get_CachedClassName() override {
        return cached_as<std::u16string>("get_CachedClassName", UIA_ClassNamePropertyId, bstr_text);
    }
    ComResult<std::u16string> get_CachedHelpText() override {
        return cached_as<std::u16string>("get_CachedHelpText", UIA_HelpTextPropertyId, bstr_text);
    }
    ComResult<BOOL> get_CachedIsPassword() override {
        return cached_as<BOOL>("get_CachedIsPassword", UIA_IsPasswordPropertyId,
                               [](const VARIANT& v) { return variant_int(v) != 0 ? TRUE : FALSE; });
    }
    ComResult<HWND> get_CachedNativeWindowHandle() override {
        return cached_as<HWND>("get_CachedNativeWindowHandle", UIA_NativeWindowHandlePropertyId,
                               [](const VARIANT& v) { return HWND{static_cast<std::uint32_t>(variant_int(v))}; });
    }
    ComResult<std::u16string> get_CachedFrameworkId() override {
        return cached_as<std::u16string>("get_CachedFrameworkId", UIA_FrameworkIdPropertyId, bstr_text);
    }
    ComResult<RECT> get_CachedBoundingRectangle() override {
        return cached_as<RECT>("get_CachedBoundingRectangle", UIA_BoundingRectanglePropertyId, variant_rect);
    }
    ComResult<ComPtr<IUIAutomationElement>> get_CachedLabeledBy() override {
        return cached_as<ComPtr<IUIAutomationElement>>(
            "get_CachedLabeledBy", UIA_LabeledByPropertyId,
            [](const VARIANT& v) { return std::dynamic_pointer_cast<IUIAutomationElement>(v.punkVal); });
    }

private:
    ComResult<VARIANT> current(Lock& lock, PROPERTYID property) {
        auto node = provider(lock, *state_, id, *client_);
        if (!node) return std::unexpected(node.error());
        return sim::detail::read_property(
            *state_, **node, property, [&](ElementId other) { return make_element(state_, client_, other, nullptr); });
    }

    ComResult<VARIANT> cached(PROPERTYID property) const {
        if (!cache_) return failed(E_INVALIDARG);
        const auto it = cache_->find(property);
        if (it == cache_->end()) return failed(E_INVALIDARG);
        return it->second;
    }

    template <class T, class Convert>
    ComResult<T> current_as(std::string_view member, PROPERTYID property, Convert convert) {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomationElement." + std::string(member))) return scripted<T>(*a);
        auto value = current(lock, property);
        if (!value) return std::unexpected(value.error());
        return convert(*value);
    }

    template <class T, class Convert>
    ComResult<T> cached_as(std::string_view member, PROPERTYID property, Convert convert) {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomationElement." + std::string(member))) return scripted<T>(*a);
        auto value = cached(property);
        if (!value) return std::unexpected(value.error());
        return convert(*value);
    }

    std::vector<ElementId> search(Lock& lock, TreeScope scope, const IUIAutomationCondition& condition,
                                  std::optional<ComError>& error) {
        const auto node = condition_of(condition);
        if (!node) {
            error = com_error(E_INVALIDARG);
            return {};
        }
        auto self = provider(lock, *state_, id, *client_);
        if (!self) {
            error = self.error();
            return {};
        }
        std::vector<ElementId> in_scope;
        collect_scope(*state_, id, scope, in_scope);
        std::erase_if(in_scope, [&](ElementId e) {
            const UiaNode* n = find_node(*state_, e);
            return !n || !matches(*state_, *n, *node);
        });
        return in_scope;
    }

    ComResult<ComPtr<IUIAutomationElement>> find_first(std::string_view member, TreeScope scope,
                                                       const IUIAutomationCondition& condition,
                                                       const CacheRequest* request) {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, member)) return scripted_element(state_, client_, *a, request);
        std::optional<ComError> error;
        const auto found = search(lock, scope, condition, error);
        if (error) return std::unexpected(*error);
        if (found.empty()) return ComPtr<IUIAutomationElement>();
        return make_element(state_, client_, found.front(), request);
    }

    ComResult<ComPtr<IUIAutomationElementArray>> find_all(std::string_view member, TreeScope scope,
                                                          const IUIAutomationCondition& condition,
                                                          const CacheRequest* request) {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, member)) return scripted<ComPtr<IUIAutomationElementArray>>(*a);
        std::optional<ComError> error;
        const auto found = search(lock, scope, condition, error);
        if (error) return std::unexpected(*error);
        std::vector<ComPtr<IUIAutomationElement>> elements;
        for (ElementId e : found) elements.push_back(make_element(state_, client_, e, request));
        return make_element_array(state_, client_, std::move(elements));
    }

    std::optional<Snapshot> cache_;
};

}  // namespace

ComPtr<IUIAutomationElement> make_element(const std::shared_ptr<State>& state,
                                          const std::shared_ptr<ClientSettings>& client, ElementId id,
                                          const CacheRequest* cache) {
    std::optional<Snapshot> snapshot;
    if (cache) {
        snapshot.emplace();
        if (const UiaNode* node = find_node(*state, id))
            for (PROPERTYID property : cache->properties)
                snapshot->emplace(property, sim::detail::read_property(*state, *node, property, [&](ElementId other) {
                                      return make_element(state, client, other, nullptr);
                                  }));
    }
    return std::make_shared<SimElement>(state, client, id, std::move(snapshot));
}

std::optional<ElementId> element_id_of(const IUIAutomationElement& element) {
    const auto* sim = dynamic_cast<const SimElement*>(&element);
    if (!sim) return std::nullopt;
    return sim->id;
}

namespace {

// --- Tree walkers --------------------------------------------------------------------------------

class SimTreeWalker final : public IUIAutomationTreeWalker, SimObject {
public:
    SimTreeWalker(std::shared_ptr<State> state, std::shared_ptr<ClientSettings> client, bool control_view)
        : SimObject(std::move(state), std::move(client)), control_view_(control_view) {}

    ComResult<ComPtr<IUIAutomationElement>> GetParentElement(const IUIAutomationElement& element) override {
        return step("GetParentElement", element, nullptr, [&](ElementId id) {
            return control_view_ ? sim::detail::control_parent(*state_, id) : sim::detail::raw_parent(*state_, id);
        });
    }

    ComResult<ComPtr<IUIAutomationElement>> GetFirstChildElement(const IUIAutomationElement& element) override {
        return step("GetFirstChildElement", element, nullptr, [&](ElementId id) {
            const auto children =
                control_view_ ? sim::detail::control_children(*state_, id) : sim::detail::raw_children(*state_, id);
            return children.empty() ? ElementId{} : children.front();
        });
    }

    ComResult<ComPtr<IUIAutomationElement>> GetNextSiblingElement(const IUIAutomationElement& element) override {
        return step("GetNextSiblingElement", element, nullptr,
                    [&](ElementId id) { return sim::detail::next_sibling(*state_, id, control_view_); });
    }

    ComResult<ComPtr<IUIAutomationElement>> GetParentElementBuildCache(
        const IUIAutomationElement& element, const IUIAutomationCacheRequest& cache) override {
        const CacheRequest* request = cache_request_of(cache);
        if (!request) return failed(E_INVALIDARG);
        return step("GetParentElementBuildCache", element, request, [&](ElementId id) {
            return control_view_ ? sim::detail::control_parent(*state_, id) : sim::detail::raw_parent(*state_, id);
        });
    }

private:
    template <class Next>
    ComResult<ComPtr<IUIAutomationElement>> step(std::string_view member, const IUIAutomationElement& element,
                                                 const CacheRequest* request, Next next) {
        const auto from = element_id_of(element);
        if (!from) return failed(E_INVALIDARG);
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomationTreeWalker." + std::string(member)))
            return scripted_element(state_, client_, *a, request);
        auto node = provider(lock, *state_, *from, *client_);
        if (!node) return std::unexpected(node.error());
        const ElementId to = next(*from);
        if (!to) return ComPtr<IUIAutomationElement>();
        auto target = provider(lock, *state_, to, *client_);
        if (!target) return std::unexpected(target.error());
        return make_element(state_, client_, to, request);
    }

    bool control_view_;
};

}  // namespace

ComPtr<IUIAutomationTreeWalker> make_tree_walker(const std::shared_ptr<State>& state,
                                                 const std::shared_ptr<ClientSettings>& client, bool control_view) {
    return std::make_shared<SimTreeWalker>(state, client, control_view);
}

}  // namespace pavix::win32::sim_uia
