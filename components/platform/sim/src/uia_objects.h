#pragma once
// What the simulated UI Automation objects share: the object count every one
// keeps, scripted answers, the wait on a provider whose process does not
// answer, and how each kind of object is made and read by the others.
// Conditions and cache requests live in uia_conditions.cpp, the patterns in
// uia_patterns.cpp, elements and tree walkers in uia_element.cpp, the client
// and the event thread in uia.cpp.

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "pavix/platform/win32/uia.h"
#include "uia_tree.h"

namespace pavix::win32::sim_uia {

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

inline std::unexpected<ComError> failed(HRESULT code, std::string_view description = {}) {
    return std::unexpected(com_error(code, description));
}

inline std::unexpected<ComError> failed(const UiaAnswer& answer) { return failed(answer.code, answer.description); }

inline std::unexpected<ComError> gone() { return failed(UIA_E_ELEMENTNOTAVAILABLE); }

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

ComPtr<IUIAutomationElement> make_element(const std::shared_ptr<State>& state,
                                          const std::shared_ptr<ClientSettings>& client, ElementId id,
                                          const CacheRequest* cache);

const CacheRequest* cache_request_of(const IUIAutomationCacheRequest& request);
std::optional<ElementId> element_id_of(const IUIAutomationElement& element);

// Finds the element for a call into its provider; see uia_element.cpp.
ComResult<UiaNode*> provider(Lock& lock, State& s, ElementId id, const ClientSettings& client);

// --- Conditions, cache requests and arrays (uia_conditions.cpp) -------------------------------

struct ConditionNode {
    enum class Kind { truth, property, both, either };
    Kind kind = Kind::truth;
    PROPERTYID property = 0;
    VARIANT value;
    std::shared_ptr<const ConditionNode> a;
    std::shared_ptr<const ConditionNode> b;
};

ComPtr<IUIAutomationCondition> make_condition(const std::shared_ptr<State>& state,
                                              const std::shared_ptr<ClientSettings>& client, ConditionNode node);
std::shared_ptr<const ConditionNode> condition_of(const IUIAutomationCondition& condition);
bool matches(State& s, const UiaNode& node, const ConditionNode& condition);
// The elements within `scope` of `base` in the control view, in tree order.
void collect_scope(State& s, ElementId base, TreeScope scope, std::vector<ElementId>& out);

ComPtr<IUIAutomationCacheRequest> make_cache_request(const std::shared_ptr<State>& state,
                                                     const std::shared_ptr<ClientSettings>& client);
ComPtr<IUIAutomationElementArray> make_element_array(const std::shared_ptr<State>& state,
                                                     const std::shared_ptr<ClientSettings>& client,
                                                     std::vector<ComPtr<IUIAutomationElement>> elements);
// The answer of a member that answers an element: the scripted element, or
// the scripted error or nothing.
ComResult<ComPtr<IUIAutomationElement>> scripted_element(const std::shared_ptr<State>& state,
                                                         const std::shared_ptr<ClientSettings>& client,
                                                         const UiaAnswer& answer, const CacheRequest* cache);

// --- Patterns (uia_patterns.cpp) -----------------------------------------------------------------

// The element's pattern object, or none when the element has no such pattern.
ComPtr<IUnknown> make_pattern(const std::shared_ptr<State>& state, const std::shared_ptr<ClientSettings>& client,
                              ElementId id, const ElementDesc& desc, PATTERNID pattern);

// --- Elements and tree walkers (uia_element.cpp) ------------------------------------------------

ComPtr<IUIAutomationTreeWalker> make_tree_walker(const std::shared_ptr<State>& state,
                                                 const std::shared_ptr<ClientSettings>& client, bool control_view);

}  // namespace pavix::win32::sim_uia
