// UI Automation on the simulated desktop: the client, elements with cached
// and current reads, tree walkers, conditions and searches, the patterns,
// the registrar, and event handlers called on the desktop's event thread.
//
// Every member counts itself, may be scripted (an answer, a failure, a
// latency) and takes the desktop's lock for its body. An element is an id in
// the tree plus, when it was made with a cache request, a snapshot of the
// requested properties: cached reads answer from the snapshot, current reads
// and everything else go to the tree now and fail once the element is gone.

#include "pavix/platform/win32/uia.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <type_traits>

#include "uia_tree.h"

namespace pavix::win32 {

namespace {

using sim::ElementDesc;
using sim::ElementId;
using sim::UiaAnswer;
using sim::detail::CacheRequest;
using sim::detail::ClientSettings;
using sim::detail::current;
using sim::detail::find_node;
using sim::detail::kRootElement;
using sim::detail::State;
using sim::detail::UiaNode;

using Lock = std::unique_lock<std::mutex>;
using Snapshot = std::map<PROPERTYID, ComResult<VARIANT>>;

std::unexpected<ComError> failed(HRESULT code, std::string_view description = {}) {
    return std::unexpected(com_error(code, description));
}

std::unexpected<ComError> failed(const UiaAnswer& answer) { return failed(answer.code, answer.description); }

std::unexpected<ComError> gone() { return failed(UIA_E_ELEMENTNOTAVAILABLE); }

// Counts the UI Automation objects alive in the desktop. The count is atomic
// so that an object may go while the desktop's lock is held.
class SimObject {
public:
    SimObject(std::shared_ptr<State> state, std::shared_ptr<ClientSettings> client)
        : state_(std::move(state)), client_(std::move(client)) {
        ++state_->uia.live_objects;
    }
    ~SimObject() { --state_->uia.live_objects; }
    SimObject(const SimObject&) = delete;
    SimObject& operator=(const SimObject&) = delete;

protected:
    std::shared_ptr<State> state_;
    std::shared_ptr<ClientSettings> client_;
};

// The answer a scripted call gives for a member that answers a value.
template <class T>
ComResult<T> scripted(const UiaAnswer& answer) {
    if (answer.kind == UiaAnswer::Kind::error) return failed(answer);
    if constexpr (!std::is_void_v<T>)
        return T{};
    else
        return {};
}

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

class SimElement;
ComPtr<IUIAutomationElement> make_element(const std::shared_ptr<State>& state,
                                          const std::shared_ptr<ClientSettings>& client, ElementId id,
                                          const CacheRequest* cache);

const CacheRequest* cache_request_of(const IUIAutomationCacheRequest& request);
std::optional<ElementId> element_id_of(const IUIAutomationElement& element);

// --- Conditions -------------------------------------------------------------------------

struct ConditionNode {
    enum class Kind { truth, property, both, either };
    Kind kind = Kind::truth;
    PROPERTYID property = 0;
    VARIANT value;
    std::shared_ptr<const ConditionNode> a;
    std::shared_ptr<const ConditionNode> b;
};

class SimCondition final : public IUIAutomationCondition, SimObject {
public:
    SimCondition(std::shared_ptr<State> state, std::shared_ptr<ClientSettings> client,
                 std::shared_ptr<const ConditionNode> node)
        : SimObject(std::move(state), std::move(client)), node(std::move(node)) {}
    std::shared_ptr<const ConditionNode> node;
};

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

// The elements within `scope` of `base` in the control view, in tree order.
void collect_scope(State& s, ElementId base, TreeScope scope, std::vector<ElementId>& out) {
    if (scope & TreeScope_Element) out.push_back(base);
    if (!(scope & (TreeScope_Children | TreeScope_Descendants))) return;
    for (ElementId child : sim::detail::control_children(s, base))
        collect_scope(s, child, (scope & TreeScope_Descendants) ? TreeScope_Subtree : TreeScope_Element, out);
}

// --- Cache requests and arrays -------------------------------------------------------------------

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

const CacheRequest* cache_request_of(const IUIAutomationCacheRequest& request) {
    const auto* sim = dynamic_cast<const SimCacheRequest*>(&request);
    return sim ? &sim->request : nullptr;
}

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

// The answer of a member that answers an element: the scripted element, or
// the scripted error or nothing.
ComResult<ComPtr<IUIAutomationElement>> scripted_element(const std::shared_ptr<State>& state,
                                                         const std::shared_ptr<ClientSettings>& client,
                                                         const UiaAnswer& answer, const CacheRequest* cache) {
    if (answer.kind == UiaAnswer::Kind::error) return failed(answer);
    if (answer.kind == UiaAnswer::Kind::empty) return ComPtr<IUIAutomationElement>();
    if (!find_node(*state, answer.element)) return gone();
    return make_element(state, client, answer.element, cache);
}

// --- Patterns ------------------------------------------------------------------------------------

class SimPattern : protected SimObject {
public:
    SimPattern(std::shared_ptr<State> state, std::shared_ptr<ClientSettings> client, ElementId id)
        : SimObject(std::move(state), std::move(client)), id_(id) {}

protected:
    ElementId id_;
};

class SimValuePattern final : public IUIAutomationValuePattern, SimPattern {
public:
    using SimPattern::SimPattern;

    ComResult<std::u16string> get_CurrentValue() override {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomationValuePattern.get_CurrentValue"))
            return scripted<std::u16string>(*a);
        auto node = provider(lock, *state_, id_, *client_);
        if (!node) return std::unexpected(node.error());
        if (!(*node)->desc.value) return failed(E_FAIL);
        return sim::detail::wide(*(*node)->desc.value);
    }

    ComResult<BOOL> get_CurrentIsReadOnly() override {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomationValuePattern.get_CurrentIsReadOnly"))
            return scripted<BOOL>(*a);
        auto node = provider(lock, *state_, id_, *client_);
        if (!node) return std::unexpected(node.error());
        return (*node)->desc.read_only ? TRUE : FALSE;
    }
};

class SimGridPattern final : public IUIAutomationGridPattern, SimPattern {
public:
    using SimPattern::SimPattern;

    ComResult<ComPtr<IUIAutomationElement>> GetItem(int row, int column) override {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomationGridPattern.GetItem"))
            return scripted_element(state_, client_, *a, nullptr);
        auto node = provider(lock, *state_, id_, *client_);
        if (!node) return std::unexpected(node.error());
        const auto shape = (*node)->desc.grid.value_or(std::pair{0, 0});
        if (row < 0 || column < 0 || row >= shape.first || column >= shape.second) return failed(E_INVALIDARG);
        for (const auto& [value, cell] : state_->uia.nodes)
            if (const auto& item = cell.desc.grid_item;
                item && item->grid == id_ && item->row == row && item->column == column)
                return make_element(state_, client_, cell.id, nullptr);
        return ComPtr<IUIAutomationElement>();
    }

    ComResult<int> get_CurrentRowCount() override { return shape_member("get_CurrentRowCount", true); }
    ComResult<int> get_CurrentColumnCount() override { return shape_member("get_CurrentColumnCount", false); }

private:
    ComResult<int> shape_member(std::string_view member, bool rows) {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomationGridPattern." + std::string(member)))
            return scripted<int>(*a);
        auto node = provider(lock, *state_, id_, *client_);
        if (!node) return std::unexpected(node.error());
        const auto shape = (*node)->desc.grid.value_or(std::pair{0, 0});
        return rows ? shape.first : shape.second;
    }
};

class SimGridItemPattern final : public IUIAutomationGridItemPattern, SimPattern {
public:
    using SimPattern::SimPattern;

    ComResult<ComPtr<IUIAutomationElement>> get_CurrentContainingGrid() override {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomationGridItemPattern.get_CurrentContainingGrid"))
            return scripted_element(state_, client_, *a, nullptr);
        auto node = provider(lock, *state_, id_, *client_);
        if (!node) return std::unexpected(node.error());
        const ElementId grid = (*node)->desc.grid_item ? (*node)->desc.grid_item->grid : ElementId{};
        if (!find_node(*state_, grid)) return ComPtr<IUIAutomationElement>();
        return make_element(state_, client_, grid, nullptr);
    }

    ComResult<int> get_CurrentRow() override { return position("get_CurrentRow", true); }
    ComResult<int> get_CurrentColumn() override { return position("get_CurrentColumn", false); }

private:
    ComResult<int> position(std::string_view member, bool row) {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomationGridItemPattern." + std::string(member)))
            return scripted<int>(*a);
        auto node = provider(lock, *state_, id_, *client_);
        if (!node) return std::unexpected(node.error());
        const auto& item = (*node)->desc.grid_item;
        if (!item) return failed(E_FAIL);
        return row ? item->row : item->column;
    }
};

// A range over the document text (index -1) or one visible range.
class SimTextRange final : public IUIAutomationTextRange, SimPattern {
public:
    SimTextRange(std::shared_ptr<State> state, std::shared_ptr<ClientSettings> client, ElementId id, int which)
        : SimPattern(std::move(state), std::move(client), id), which_(which) {}

    ComResult<std::u16string> GetText(int max_length) override {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomationTextRange.GetText")) return scripted<std::u16string>(*a);
        auto node = provider(lock, *state_, id_, *client_);
        if (!node) return std::unexpected(node.error());
        const ElementDesc& d = (*node)->desc;
        std::string utf8;
        if (which_ < 0 && d.text)
            utf8 = *d.text;
        else if (which_ >= 0 && static_cast<std::size_t>(which_) < d.visible_text.size())
            utf8 = d.visible_text[which_];
        else
            return failed(E_FAIL);
        std::u16string text = sim::detail::wide(utf8);
        if (max_length >= 0 && text.size() > static_cast<std::size_t>(max_length)) text.resize(max_length);
        return text;
    }

    ComResult<VARIANT> GetAttributeValue(TEXTATTRIBUTEID attribute) override {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomationTextRange.GetAttributeValue")) return scripted<VARIANT>(*a);
        auto node = provider(lock, *state_, id_, *client_);
        if (!node) return std::unexpected(node.error());
        if (attribute == UIA_IsReadOnlyAttributeId) return VARIANT::boolean((*node)->desc.read_only);
        return VARIANT{};
    }

private:
    int which_;
};

class SimTextRangeArray final : public IUIAutomationTextRangeArray, SimObject {
public:
    SimTextRangeArray(std::shared_ptr<State> state, std::shared_ptr<ClientSettings> client,
                      std::vector<ComPtr<IUIAutomationTextRange>> ranges)
        : SimObject(std::move(state), std::move(client)), ranges_(std::move(ranges)) {}

    ComResult<int> get_Length() override {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomationTextRangeArray.get_Length")) return scripted<int>(*a);
        return static_cast<int>(ranges_.size());
    }

    ComResult<ComPtr<IUIAutomationTextRange>> GetElement(int index) override {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomationTextRangeArray.GetElement"))
            return scripted<ComPtr<IUIAutomationTextRange>>(*a);
        if (index < 0 || static_cast<std::size_t>(index) >= ranges_.size()) return failed(E_INVALIDARG);
        return ranges_[static_cast<std::size_t>(index)];
    }

private:
    std::vector<ComPtr<IUIAutomationTextRange>> ranges_;
};

class SimTextPattern final : public IUIAutomationTextPattern, SimPattern {
public:
    using SimPattern::SimPattern;

    ComResult<ComPtr<IUIAutomationTextRangeArray>> GetSelection() override { return ranges("GetSelection", false); }
    ComResult<ComPtr<IUIAutomationTextRangeArray>> GetVisibleRanges() override {
        return ranges("GetVisibleRanges", true);
    }

    ComResult<ComPtr<IUIAutomationTextRange>> get_DocumentRange() override {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomationTextPattern.get_DocumentRange"))
            return scripted<ComPtr<IUIAutomationTextRange>>(*a);
        auto node = provider(lock, *state_, id_, *client_);
        if (!node) return std::unexpected(node.error());
        return std::make_shared<SimTextRange>(state_, client_, id_, -1);
    }

private:
    ComResult<ComPtr<IUIAutomationTextRangeArray>> ranges(std::string_view member, bool visible) {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomationTextPattern." + std::string(member)))
            return scripted<ComPtr<IUIAutomationTextRangeArray>>(*a);
        auto node = provider(lock, *state_, id_, *client_);
        if (!node) return std::unexpected(node.error());
        std::vector<ComPtr<IUIAutomationTextRange>> list;
        if (visible)
            for (std::size_t i = 0; i < (*node)->desc.visible_text.size(); ++i)
                list.push_back(std::make_shared<SimTextRange>(state_, client_, id_, static_cast<int>(i)));
        return std::make_shared<SimTextRangeArray>(state_, client_, std::move(list));
    }
};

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
        const ElementDesc& d = (*node)->desc;
        switch (pattern) {
            case UIA_ValuePatternId:
                if (d.value) return ComPtr<IUnknown>(std::make_shared<SimValuePattern>(state_, client_, id));
                break;
            case UIA_GridPatternId:
                if (d.grid) return ComPtr<IUnknown>(std::make_shared<SimGridPattern>(state_, client_, id));
                break;
            case UIA_GridItemPatternId:
                if (d.grid_item) return ComPtr<IUnknown>(std::make_shared<SimGridItemPattern>(state_, client_, id));
                break;
            case UIA_TextPatternId:
                if (d.text) return ComPtr<IUnknown>(std::make_shared<SimTextPattern>(state_, client_, id));
                break;
            default:
                break;
        }
        return ComPtr<IUnknown>();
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
                                                       const IUIAutomationCondition& condition, const CacheRequest* request) {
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
        return std::make_shared<SimElementArray>(state_, client_, std::move(elements));
    }

    std::optional<Snapshot> cache_;
};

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

// --- The client -------------------------------------------------------------------------------------

template <class Interface>
class SimAutomationBase : public Interface, protected SimObject {
public:
    explicit SimAutomationBase(std::shared_ptr<State> state)
        : SimObject(std::move(state), std::make_shared<ClientSettings>()) {}

    ComResult<BOOL> CompareElements(const IUIAutomationElement& a, const IUIAutomationElement& b) override {
        Lock lock(state_->mutex);
        if (auto answer = state_->enter_uia(lock, "IUIAutomation.CompareElements")) return scripted<BOOL>(*answer);
        const auto ia = element_id_of(a), ib = element_id_of(b);
        if (!ia || !ib) return failed(E_INVALIDARG);
        return *ia == *ib ? TRUE : FALSE;
    }

    ComResult<ComPtr<IUIAutomationElement>> GetRootElement() override {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomation.GetRootElement"))
            return scripted_element(state_, client_, *a, nullptr);
        return make_element(state_, client_, kRootElement, nullptr);
    }

    ComResult<ComPtr<IUIAutomationElement>> ElementFromHandle(HWND window) override {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomation.ElementFromHandle"))
            return scripted_element(state_, client_, *a, nullptr);
        ElementId id = sim::detail::ensure_window_root(*state_, window);
        if (!id && window) {
            // A child window: the element that stands for it.
            for (const auto& [value, node] : state_->uia.nodes)
                if (!node.window_root && node.desc.native_window == window) {
                    id = ElementId{value};
                    break;
                }
        }
        if (!id) return failed(E_INVALIDARG);
        auto node = provider(lock, *state_, id, *client_);
        if (!node) return std::unexpected(node.error());
        return make_element(state_, client_, id, nullptr);
    }

    ComResult<ComPtr<IUIAutomationElement>> ElementFromPoint(POINT point) override {
        return from_point("IUIAutomation.ElementFromPoint", point, nullptr);
    }

    ComResult<ComPtr<IUIAutomationElement>> ElementFromPointBuildCache(
        POINT point, const IUIAutomationCacheRequest& cache) override {
        const CacheRequest* request = cache_request_of(cache);
        if (!request) return failed(E_INVALIDARG);
        return from_point("IUIAutomation.ElementFromPointBuildCache", point, request);
    }

    ComResult<ComPtr<IUIAutomationElement>> GetFocusedElementBuildCache(
        const IUIAutomationCacheRequest& cache) override {
        const CacheRequest* request = cache_request_of(cache);
        if (!request) return failed(E_INVALIDARG);
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomation.GetFocusedElementBuildCache"))
            return scripted_element(state_, client_, *a, request);
        const ElementId focused = state_->uia.focused ? state_->uia.focused : kRootElement;
        auto node = provider(lock, *state_, focused, *client_);
        if (!node) return std::unexpected(node.error());
        return make_element(state_, client_, focused, request);
    }

    ComResult<ComPtr<IUIAutomationTreeWalker>> get_ControlViewWalker() override {
        return walker("IUIAutomation.get_ControlViewWalker", true);
    }
    ComResult<ComPtr<IUIAutomationTreeWalker>> get_RawViewWalker() override {
        return walker("IUIAutomation.get_RawViewWalker", false);
    }

    ComResult<ComPtr<IUIAutomationCacheRequest>> CreateCacheRequest() override {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomation.CreateCacheRequest"))
            return scripted<ComPtr<IUIAutomationCacheRequest>>(*a);
        return std::make_shared<SimCacheRequest>(state_, client_);
    }

    ComResult<ComPtr<IUIAutomationCondition>> CreateTrueCondition() override {
        return condition("IUIAutomation.CreateTrueCondition", ConditionNode{});
    }

    ComResult<ComPtr<IUIAutomationCondition>> CreatePropertyCondition(PROPERTYID property,
                                                                      const VARIANT& value) override {
        return condition("IUIAutomation.CreatePropertyCondition",
                         ConditionNode{ConditionNode::Kind::property, property, value, nullptr, nullptr});
    }

    ComResult<ComPtr<IUIAutomationCondition>> CreateAndCondition(const IUIAutomationCondition& a,
                                                                 const IUIAutomationCondition& b) override {
        return combined("IUIAutomation.CreateAndCondition", ConditionNode::Kind::both, a, b);
    }

    ComResult<ComPtr<IUIAutomationCondition>> CreateOrCondition(const IUIAutomationCondition& a,
                                                                const IUIAutomationCondition& b) override {
        return combined("IUIAutomation.CreateOrCondition", ConditionNode::Kind::either, a, b);
    }

    ComResult<void> AddAutomationEventHandler(EVENTID event, const IUIAutomationElement& element, TreeScope scope,
                                              const IUIAutomationCacheRequest* cache,
                                              const ComPtr<IUIAutomationEventHandler>& handler) override {
        const auto id = element_id_of(element);
        const CacheRequest* request = cache ? cache_request_of(*cache) : nullptr;
        if (!id || !handler || (cache && !request)) return failed(E_INVALIDARG);
        auto registration = std::make_shared<sim::detail::UiaRegistration>();
        registration->event = event;
        registration->element = *id;
        registration->scope = scope;
        if (request) registration->cache = *request;
        registration->client = client_;
        registration->handler = handler;
        return add("IUIAutomation.AddAutomationEventHandler", std::move(registration));
    }

    ComResult<void> RemoveAutomationEventHandler(EVENTID event, const IUIAutomationElement& element,
                                                 const ComPtr<IUIAutomationEventHandler>& handler) override {
        const auto id = element_id_of(element);
        if (!id) return failed(E_INVALIDARG);
        return remove("IUIAutomation.RemoveAutomationEventHandler", [&](const sim::detail::UiaRegistration& r) {
            return r.handler && r.handler == handler && r.event == event && r.element == *id;
        });
    }

    ComResult<void> AddFocusChangedEventHandler(const IUIAutomationCacheRequest* cache,
                                                const ComPtr<IUIAutomationFocusChangedEventHandler>& handler) override {
        const CacheRequest* request = cache ? cache_request_of(*cache) : nullptr;
        if (!handler || (cache && !request)) return failed(E_INVALIDARG);
        auto registration = std::make_shared<sim::detail::UiaRegistration>();
        registration->event = UIA_AutomationFocusChangedEventId;
        registration->element = kRootElement;
        registration->scope = TreeScope_Subtree;
        if (request) registration->cache = *request;
        registration->client = client_;
        registration->focus_handler = handler;
        return add("IUIAutomation.AddFocusChangedEventHandler", std::move(registration));
    }

    ComResult<void> RemoveFocusChangedEventHandler(
        const ComPtr<IUIAutomationFocusChangedEventHandler>& handler) override {
        return remove("IUIAutomation.RemoveFocusChangedEventHandler", [&](const sim::detail::UiaRegistration& r) {
            return r.focus_handler && r.focus_handler == handler;
        });
    }

private:
    ComResult<ComPtr<IUIAutomationElement>> from_point(std::string_view member, POINT point, const CacheRequest* request) {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, member)) return scripted_element(state_, client_, *a, request);
        const ElementId id = sim::detail::hit_test(*state_, point);
        auto node = provider(lock, *state_, id, *client_);
        if (!node) return std::unexpected(node.error());
        return make_element(state_, client_, id, request);
    }

    ComResult<ComPtr<IUIAutomationTreeWalker>> walker(std::string_view member, bool control_view) {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, member)) return scripted<ComPtr<IUIAutomationTreeWalker>>(*a);
        return std::make_shared<SimTreeWalker>(state_, client_, control_view);
    }

    ComResult<ComPtr<IUIAutomationCondition>> condition(std::string_view member, ConditionNode node) {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, member)) return scripted<ComPtr<IUIAutomationCondition>>(*a);
        return std::make_shared<SimCondition>(state_, client_, std::make_shared<const ConditionNode>(std::move(node)));
    }

    ComResult<ComPtr<IUIAutomationCondition>> combined(std::string_view member, ConditionNode::Kind kind,
                                                       const IUIAutomationCondition& a,
                                                       const IUIAutomationCondition& b) {
        auto first = condition_of(a), second = condition_of(b);
        if (!first || !second) return failed(E_INVALIDARG);
        return condition(member, ConditionNode{kind, 0, VARIANT{}, std::move(first), std::move(second)});
    }

    ComResult<void> add(std::string_view member, std::shared_ptr<sim::detail::UiaRegistration> registration) {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, member)) return scripted<void>(*a);
        if (registration->element != kRootElement && !find_node(*state_, registration->element)) return gone();
        state_->uia.registrations.push_back(std::move(registration));
        return {};
    }

    // Takes the registration out once its calls in flight have returned; the
    // handler is released with the lock let go.
    template <class Match>
    ComResult<void> remove(std::string_view member, Match match) {
        std::shared_ptr<sim::detail::UiaRegistration> taken;
        {
            Lock lock(state_->mutex);
            if (auto a = state_->enter_uia(lock, member)) return scripted<void>(*a);
            auto& list = state_->uia.registrations;
            const auto it =
                std::find_if(list.begin(), list.end(), [&](const auto& r) { return !r->removed && match(*r); });
            if (it == list.end()) return failed(E_INVALIDARG);
            taken = *it;
            taken->removed = true;
            // A handler that removes itself from its own call must not wait for itself.
            if (std::this_thread::get_id() != state_->uia.event_thread_id)
                state_->changed.wait(lock, [&] { return taken->in_flight == 0; });
            std::erase(list, taken);
            state_->changed.notify_all();
        }
        return {};
    }
};

class SimAutomation final : public SimAutomationBase<IUIAutomation> {
public:
    using SimAutomationBase::SimAutomationBase;
};

class SimAutomation8 final : public SimAutomationBase<IUIAutomation2> {
public:
    using SimAutomationBase::SimAutomationBase;

    ComResult<DWORD> get_ConnectionTimeout() override {
        return get("get_ConnectionTimeout", client_->connection_timeout);
    }
    ComResult<void> put_ConnectionTimeout(DWORD ms) override {
        return put("put_ConnectionTimeout", client_->connection_timeout, ms);
    }
    ComResult<DWORD> get_TransactionTimeout() override {
        return get("get_TransactionTimeout", client_->transaction_timeout);
    }
    ComResult<void> put_TransactionTimeout(DWORD ms) override {
        return put("put_TransactionTimeout", client_->transaction_timeout, ms);
    }

private:
    ComResult<DWORD> get(std::string_view member, const std::atomic<DWORD>& value) {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomation2." + std::string(member))) return scripted<DWORD>(*a);
        return value.load();
    }
    ComResult<void> put(std::string_view member, std::atomic<DWORD>& value, DWORD ms) {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomation2." + std::string(member))) return scripted<void>(*a);
        value = ms;
        return {};
    }
};

class SimRegistrar final : public IUIAutomationRegistrar, SimObject {
public:
    explicit SimRegistrar(std::shared_ptr<State> state) : SimObject(std::move(state), nullptr) {}

    ComResult<PROPERTYID> RegisterProperty(const UIAutomationPropertyInfo& property) override {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, "IUIAutomationRegistrar.RegisterProperty"))
            return scripted<PROPERTYID>(*a);
        if (property.pProgrammaticName.empty()) return failed(E_INVALIDARG);
        auto& registered = sim::detail::registered_properties();
        std::scoped_lock registry(registered.mutex);
        auto it = registered.ids.find(property.pProgrammaticName);
        if (it == registered.ids.end())
            it = registered.ids.emplace(property.pProgrammaticName, registered.next++).first;
        return it->second;
    }
};

// CoCreateInstance: the thread must be in an apartment.
template <class Object, class Interface>
ComResult<ComPtr<Interface>> co_create(std::string_view class_name) {
    auto s = current();
    Lock lock(s->mutex);
    if (auto a = s->enter_uia(lock, class_name)) return scripted<ComPtr<Interface>>(*a);
    if (!sim::detail::thread_in_apartment()) return failed(CO_E_NOTINITIALIZED);
    return ComPtr<Interface>(std::make_shared<Object>(s));
}

}  // namespace

ComResult<ComPtr<IUIAutomation>> CoCreateCUIAutomation() {
    return co_create<SimAutomation, IUIAutomation>("CUIAutomation");
}

ComResult<ComPtr<IUIAutomation2>> CoCreateCUIAutomation8() {
    return co_create<SimAutomation8, IUIAutomation2>("CUIAutomation8");
}

ComResult<ComPtr<IUIAutomationRegistrar>> CoCreateCUIAutomationRegistrar() {
    return co_create<SimRegistrar, IUIAutomationRegistrar>("CUIAutomationRegistrar");
}

}  // namespace pavix::win32

// --- Events ---------------------------------------------------------------------------------------

namespace pavix::win32::sim::detail {

namespace {

// Hands one event to every handler registered for it, each call made with
// the desktop's lock let go. Answers the registrations it called, which the
// caller lets go with the lock released (the last one holds the handler).
std::vector<std::shared_ptr<UiaRegistration>> deliver(const std::shared_ptr<State>& state, Lock& lock,
                                                      const UiaEvent& event) {
    State& s = *state;
    std::vector<std::shared_ptr<UiaRegistration>> targets;
    for (const auto& r : s.uia.registrations) {
        if (r->removed || r->event != event.event) continue;
        if (r->focus_handler || in_scope(s, r->element, r->scope, event.element)) targets.push_back(r);
    }
    for (const auto& r : targets) ++r->in_flight;
    for (const auto& r : targets) {
        const bool focus = r->focus_handler != nullptr;
        auto answer = s.enter_uia(lock, focus ? "IUIAutomationFocusChangedEventHandler.HandleFocusChangedEvent"
                                              : "IUIAutomationEventHandler.HandleAutomationEvent");
        // A call counts as in flight from here: a removal meanwhile waits for it.
        const bool dropped = answer && answer->kind == UiaAnswer::Kind::error;
        if (!dropped && find_node(s, event.element)) {
            auto sender = make_element(state, r->client, event.element, r->cache ? &*r->cache : nullptr);
            lock.unlock();
            try {
                if (focus)
                    (void)r->focus_handler->HandleFocusChangedEvent(sender);
                else
                    (void)r->handler->HandleAutomationEvent(sender, event.event);
            } catch (...) {
                // A handler's failure stays with UI Automation, as on Windows.
            }
            sender.reset();
            lock.lock();
        }
        --r->in_flight;
        s.changed.notify_all();
    }
    return targets;
}

void event_loop(std::shared_ptr<State> state) {
    thread_in_apartment() = true;  // UI Automation's event threads are in the multithreaded apartment
    State& s = *state;
    Lock lock(s.mutex);
    for (;;) {
        s.changed.wait(lock, [&] { return s.uia.stopping || !s.uia.events.empty(); });
        if (s.uia.stopping) break;
        const UiaEvent event = s.uia.events.front();
        s.uia.events.pop_front();
        s.uia.delivering = true;
        auto called = deliver(state, lock, event);
        lock.unlock();
        called.clear();
        lock.lock();
        s.uia.delivering = false;
        s.changed.notify_all();
    }
}

}  // namespace

void raise_uia_event_locked(const std::shared_ptr<State>& state, UiaEvent event) {
    state->uia.events.push_back(event);
    if (!state->uia.event_thread.joinable()) {
        state->uia.event_thread = std::thread(event_loop, state);
        state->uia.event_thread_id = state->uia.event_thread.get_id();
    }
    state->changed.notify_all();
}

void stop_uia_events(State& s) {
    std::thread thread;
    {
        std::scoped_lock lock(s.mutex);
        s.uia.stopping = true;
        s.changed.notify_all();
        thread = std::move(s.uia.event_thread);
    }
    if (thread.joinable()) thread.join();
}

}  // namespace pavix::win32::sim::detail

// --- The Desktop's UI Automation members -----------------------------------------------------------

namespace pavix::win32::sim {

UiaAnswer UiaAnswer::error(HRESULT code, std::string description) {
    return UiaAnswer{Kind::error, code, std::move(description), {}};
}
UiaAnswer UiaAnswer::empty() { return UiaAnswer{Kind::empty, S_OK, {}, {}}; }
UiaAnswer UiaAnswer::found(ElementId element) { return UiaAnswer{Kind::element, S_OK, {}, element}; }

ElementId Desktop::root_element() const { return detail::kRootElement; }

ElementId Desktop::window_element(HWND window) {
    std::scoped_lock lock(state_->mutex);
    const ElementId id = detail::ensure_window_root(*state_, window);
    if (!id) throw std::invalid_argument("no such top-level window");
    return id;
}

ElementId Desktop::add_element(ElementId parent, ElementDesc desc) {
    std::scoped_lock lock(state_->mutex);
    detail::UiaNode* p = detail::find_node(*state_, parent);
    if (!p || parent == detail::kRootElement) throw std::invalid_argument("no such element below a window");
    const ElementId id{state_->uia.next_element++};
    detail::UiaNode node;
    node.id = id;
    node.parent = parent;
    node.window = p->window;
    node.desc = std::move(desc);
    p->children.push_back(id);
    state_->uia.nodes.emplace(id.value, std::move(node));
    return id;
}

void Desktop::update_element(ElementId element, const std::function<void(ElementDesc&)>& change) {
    std::scoped_lock lock(state_->mutex);
    detail::UiaNode* node = detail::find_node(*state_, element);
    if (!node) throw std::invalid_argument("no such element");
    change(node->desc);
}

void Desktop::remove_element(ElementId element) {
    std::scoped_lock lock(state_->mutex);
    detail::UiaNode* node = detail::find_node(*state_, element);
    if (!node || node->window_root || element == detail::kRootElement)
        throw std::invalid_argument("no such element below a window");
    if (detail::UiaNode* parent = detail::find_node(*state_, node->parent)) std::erase(parent->children, element);
    std::vector<ElementId> pending{element};
    while (!pending.empty()) {
        const ElementId id = pending.back();
        pending.pop_back();
        if (detail::UiaNode* n = detail::find_node(*state_, id)) {
            pending.insert(pending.end(), n->children.begin(), n->children.end());
            state_->uia.nodes.erase(id.value);
        }
    }
    if (!detail::find_node(*state_, state_->uia.focused)) state_->uia.focused = {};
}

void Desktop::focus_element(ElementId element) {
    std::scoped_lock lock(state_->mutex);
    if (!detail::find_node(*state_, element)) throw std::invalid_argument("no such element");
    state_->uia.focused = element;
    detail::raise_uia_event_locked(state_, {UIA_AutomationFocusChangedEventId, element});
}

void Desktop::raise_uia_event(EVENTID event, ElementId element) {
    std::scoped_lock lock(state_->mutex);
    if (!detail::find_node(*state_, element)) throw std::invalid_argument("no such element");
    detail::raise_uia_event_locked(state_, {event, element});
}

bool Desktop::settle_uia_events(std::chrono::milliseconds limit) {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, limit, [&] { return state_->uia.events.empty() && !state_->uia.delivering; });
}

void Desktop::script_uia(std::string_view member, std::vector<UiaAnswer> answers, std::size_t after) {
    std::scoped_lock lock(state_->mutex);
    auto& script = state_->uia.scripts[std::string(member)];
    script.skip = after;
    script.answers.assign(std::make_move_iterator(answers.begin()), std::make_move_iterator(answers.end()));
}

void Desktop::delay_uia(std::string_view member, std::chrono::milliseconds duration, Latency latency) {
    std::scoped_lock lock(state_->mutex);
    auto& script = state_->uia.scripts[std::string(member)];
    script.latency = duration;
    script.latency_kind = latency;
}

void Desktop::set_uia_hung(DWORD pid, bool hung) {
    std::scoped_lock lock(state_->mutex);
    if (hung)
        state_->uia.hung.insert(pid);
    else
        state_->uia.hung.erase(pid);
    state_->changed.notify_all();
}

std::size_t Desktop::live_uia_objects() const { return state_->uia.live_objects.load(); }

std::size_t Desktop::uia_handlers() const {
    std::scoped_lock lock(state_->mutex);
    return state_->uia.registrations.size();
}

std::optional<PROPERTYID> Desktop::registered_property(std::string_view programmatic_name) const {
    auto& registered = detail::registered_properties();
    std::scoped_lock lock(registered.mutex);
    const auto it = registered.ids.find(detail::wide(programmatic_name));
    if (it == registered.ids.end()) return std::nullopt;
    return it->second;
}

}  // namespace pavix::win32::sim
