// Simulated UI Automation conditions (true, property, and, or) and how an
// element is matched against one; cache requests; element arrays.

#include <algorithm>

#include "uia_objects.h"

namespace pavix::win32::sim_uia {

// --- Conditions -------------------------------------------------------------------------

namespace {

class SimCondition final : public IUIAutomationCondition, SimObject {
public:
    SimCondition(std::shared_ptr<State> state, std::shared_ptr<ClientSettings> client,
                 std::shared_ptr<const ConditionNode> node)
        : SimObject(std::move(state), std::move(client)), node(std::move(node)) {}
    std::shared_ptr<const ConditionNode> node;
};

}  // namespace

std::shared_ptr<const ConditionNode> condition_of(const IUIAutomationCondition& condition) {
    const auto* sim = dynamic_cast<const SimCondition*>(&condition);
    return sim ? sim->node : nullptr;
}

bool matches(State& s, const UiaNode& node, const ConditionNode& condition) {
    switch (condition.kind) {
        case ConditionNode::Kind::truth:
            return true;
        case ConditionNode::Kind::property: {
            const auto value = sim::detail::read_property(s, node, condition.property,
                                                          [](ElementId) { return ComPtr<IUIAutomationElement>(); });
            return value && sim::detail::same_value(*value, condition.value);
        }
        case ConditionNode::Kind::both:
            return matches(s, node, *condition.a) && matches(s, node, *condition.b);
        case ConditionNode::Kind::either:
            return matches(s, node, *condition.a) || matches(s, node, *condition.b);
    }
    return false;
}

void collect_scope(State& s, ElementId base, TreeScope scope, std::vector<ElementId>& out) {
    if (scope & TreeScope_Element) out.push_back(base);
    if (!(scope & (TreeScope_Children | TreeScope_Descendants))) return;
    for (ElementId child : sim::detail::control_children(s, base))
        collect_scope(s, child, (scope & TreeScope_Descendants) ? TreeScope_Subtree : TreeScope_Element, out);
}

// --- Cache requests and arrays -------------------------------------------------------------------

namespace {

class SimCacheRequest final : public IUIAutomationCacheRequest, SimObject {
public:
    using SimObject::SimObject;

    ComResult<void> AddProperty(PROPERTYID property) override {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomationCacheRequest.AddProperty")) return scripted<void>(*a);
        if (std::find(request.properties.begin(), request.properties.end(), property) == request.properties.end())
            request.properties.push_back(property);
        return {};
    }

    ComResult<void> AddPattern(PATTERNID pattern) override {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomationCacheRequest.AddPattern")) return scripted<void>(*a);
        request.patterns.push_back(pattern);
        return {};
    }

    ComResult<void> put_TreeScope(TreeScope scope) override {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomationCacheRequest.put_TreeScope")) return scripted<void>(*a);
        if (scope == TreeScope_None) return failed(E_INVALIDARG);
        request.scope = scope;
        return {};
    }

    CacheRequest request;
};

}  // namespace

const CacheRequest* cache_request_of(const IUIAutomationCacheRequest& request) {
    const auto* sim = dynamic_cast<const SimCacheRequest*>(&request);
    return sim ? &sim->request : nullptr;
}

namespace {

class SimElementArray final : public IUIAutomationElementArray, SimObject {
public:
    SimElementArray(std::shared_ptr<State> state, std::shared_ptr<ClientSettings> client,
                    std::vector<ComPtr<IUIAutomationElement>> elements)
        : SimObject(std::move(state), std::move(client)), elements_(std::move(elements)) {}

    ComResult<int> get_Length() override {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomationElementArray.get_Length")) return scripted<int>(*a);
        return static_cast<int>(elements_.size());
    }

    ComResult<ComPtr<IUIAutomationElement>> GetElement(int index) override {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomationElementArray.GetElement"))
            return scripted<ComPtr<IUIAutomationElement>>(*a);
        if (index < 0 || static_cast<std::size_t>(index) >= elements_.size()) return failed(E_INVALIDARG);
        return elements_[static_cast<std::size_t>(index)];
    }

private:
    std::vector<ComPtr<IUIAutomationElement>> elements_;
};

}  // namespace

ComResult<ComPtr<IUIAutomationElement>> scripted_element(const std::shared_ptr<State>& state,
                                                         const std::shared_ptr<ClientSettings>& client,
                                                         const UiaAnswer& answer, const CacheRequest* cache) {
    if (answer.kind == UiaAnswer::Kind::error) return failed(answer);
    if (answer.kind == UiaAnswer::Kind::empty) return ComPtr<IUIAutomationElement>();
    if (!find_node(*state, answer.element)) return gone();
    return make_element(state, client, answer.element, cache);
}

ComPtr<IUIAutomationCondition> make_condition(const std::shared_ptr<State>& state,
                                              const std::shared_ptr<ClientSettings>& client, ConditionNode node) {
    return std::make_shared<SimCondition>(state, client, std::make_shared<const ConditionNode>(std::move(node)));
}

ComPtr<IUIAutomationCacheRequest> make_cache_request(const std::shared_ptr<State>& state,
                                                     const std::shared_ptr<ClientSettings>& client) {
    return std::make_shared<SimCacheRequest>(state, client);
}

ComPtr<IUIAutomationElementArray> make_element_array(const std::shared_ptr<State>& state,
                                                     const std::shared_ptr<ClientSettings>& client,
                                                     std::vector<ComPtr<IUIAutomationElement>> elements) {
    return std::make_shared<SimElementArray>(state, client, std::move(elements));
}

}  // namespace pavix::win32::sim_uia
