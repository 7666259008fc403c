// UI Automation on the simulated desktop: the client and the registrar, event
// handlers called on the desktop's event thread, and the Desktop's members
// that build and script the element tree. Elements and tree walkers are in
// uia_element.cpp, conditions and cache requests in uia_conditions.cpp, the
// patterns in uia_patterns.cpp; uia_objects.h holds what they share.
//
// Every member counts itself, may be scripted (an answer, a failure, a
// latency) and takes the desktop's lock for its body. An element is an id in
// the tree plus, when it was made with a cache request, a snapshot of the
// requested properties: cached reads answer from the snapshot, current reads
// and everything else go to the tree now and fail once the element is gone.

#include "pavix/platform/win32/uia.h"

#include <stdexcept>

#include "uia_objects.h"

namespace pavix::win32::sim_uia {

namespace {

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
        return make_cache_request(state_, client_);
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
    ComResult<ComPtr<IUIAutomationElement>> from_point(std::string_view member, POINT point,
                                                       const CacheRequest* request) {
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
        return make_tree_walker(state_, client_, control_view);
    }

    ComResult<ComPtr<IUIAutomationCondition>> condition(std::string_view member, ConditionNode node) {
        Lock lock(state_->mutex);
        if (auto a = state_->enter_uia(lock, member)) return scripted<ComPtr<IUIAutomationCondition>>(*a);
        return make_condition(state_, client_, std::move(node));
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

}  // namespace pavix::win32::sim_uia

namespace pavix::win32 {

ComResult<ComPtr<IUIAutomation>> CoCreateCUIAutomation() {
    return sim_uia::co_create<sim_uia::SimAutomation, IUIAutomation>("CUIAutomation");
}

ComResult<ComPtr<IUIAutomation2>> CoCreateCUIAutomation8() {
    return sim_uia::co_create<sim_uia::SimAutomation8, IUIAutomation2>("CUIAutomation8");
}

ComResult<ComPtr<IUIAutomationRegistrar>> CoCreateCUIAutomationRegistrar() {
    return sim_uia::co_create<sim_uia::SimRegistrar, IUIAutomationRegistrar>("CUIAutomationRegistrar");
}
}  // namespace pavix::win32

// --- Events ---------------------------------------------------------------------------------------

namespace pavix::win32::sim::detail {

namespace {

// Hands one event to every handler registered for it, each call made with
// the desktop's lock let go. Answers the registrations it called, which the
// caller lets go with the lock released (the last one holds the handler).
std::vector<std::shared_ptr<UiaRegistration>> deliver(const std::shared_ptr<State>& state, sim_uia::Lock& lock,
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
            auto sender = sim_uia::make_element(state, r->client, event.element, r->cache ? &*r->cache : nullptr);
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
    sim_uia::Lock lock(s.mutex);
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
