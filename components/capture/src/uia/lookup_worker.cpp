// The lookup worker "zuvrak-uia": UI Automation's start, the recording's
// event handlers, and the element lookups of the capture pipeline.

#include <array>
#include <exception>

#include "pavix/capture/uia/client.h"
#include "pavix/capture/uia/elements.h"
#include "pavix/capture/uia/readers.h"
#include "pavix/platform/win32/clock.h"

namespace pavix::capture {

using namespace pavix::win32;

namespace {

// The COM objects UI Automation calls. A handler's failure never reaches UI
// Automation: it is always told success.
template <class State, void (*Body)(State&, const ComPtr<IUIAutomationElement>&)>
class AutomationEventHandler final : public IUIAutomationEventHandler {
public:
    explicit AutomationEventHandler(State state) : state_(std::move(state)) {}
    HRESULT HandleAutomationEvent(const ComPtr<IUIAutomationElement>& sender, EVENTID) override {
        try {
            Body(state_, sender);
        } catch (...) {
        }
        return S_OK;
    }

private:
    State state_;
};

using MenuOpenedHandler = AutomationEventHandler<MenuHandlerState, &on_uia_menu_opened>;
using ToolTipOpenedHandler = AutomationEventHandler<TooltipHandlerState, &on_uia_tooltip_opened>;

class FocusChangedHandler final : public IUIAutomationFocusChangedEventHandler {
public:
    FocusChangedHandler(UiaSetup setup, StopFlag stop, ComPtr<IUIAutomation> automation) {
        state_.setup = std::move(setup);
        state_.lookup_stop = std::move(stop);
        state_.automation = std::move(automation);
    }
    HRESULT HandleFocusChangedEvent(const ComPtr<IUIAutomationElement>& sender) override {
        try {
            on_uia_focus_changed(state_, sender);
        } catch (...) {
        }
        return S_OK;
    }

private:
    FocusHandlerState state_;
};

struct Registration {
    EVENTID event = 0;
    ComPtr<IUIAutomationElement> element;
    ComPtr<IUIAutomationEventHandler> handler;
};

// What the worker holds while it runs; letting go releases it all.
struct Session {
    ComPtr<IUIAutomation> automation;
    ComPtr<IUIAutomationCacheRequest> cache;
    std::vector<Registration> registrations;
    ComPtr<IUIAutomationFocusChangedEventHandler> focus_handler;

    ~Session() {
        if (focus_handler) (void)automation->RemoveFocusChangedEventHandler(focus_handler);
        for (const auto& r : registrations)
            (void)automation->RemoveAutomationEventHandler(r.event, *r.element, r.handler);
    }
};

void register_menu_handler(Session& session, UiaWorkerArgs& args) {
    auto root = session.automation->GetRootElement();
    if (!root || !*root) return;
    auto caches = build_popup_cache_request(*session.automation);
    if (!caches) return;
    auto handler = std::make_shared<MenuOpenedHandler>(MenuHandlerState{
        args.lookup_stop, session.automation, caches->popup, caches->items, args.open_menus, args.setup.capture_state});
    if (session.automation->AddAutomationEventHandler(UIA_MenuOpenedEventId, **root, TreeScope_Subtree,
                                                      caches->popup.get(), handler))
        session.registrations.push_back({UIA_MenuOpenedEventId, std::move(*root), std::move(handler)});
}

void register_tooltip_handler(Session& session, UiaWorkerArgs& args) {
    auto root = session.automation->GetRootElement();
    if (!root || !*root) return;
    constexpr std::array<PROPERTYID, 3> properties = {UIA_ControlTypePropertyId, UIA_BoundingRectanglePropertyId,
                                                      UIA_ProcessIdPropertyId};
    auto cache = build_cache_request(*session.automation, properties);
    if (!cache) return;
    auto handler = std::make_shared<ToolTipOpenedHandler>(TooltipHandlerState{args.lookup_stop});
    if (session.automation->AddAutomationEventHandler(UIA_ToolTipOpenedEventId, **root, TreeScope_Subtree, cache->get(),
                                                      handler))
        session.registrations.push_back({UIA_ToolTipOpenedEventId, std::move(*root), std::move(handler)});
}

void register_focus_handler(Session& session, UiaWorkerArgs& args) {
    auto handler = std::make_shared<FocusChangedHandler>(std::move(args.setup), args.lookup_stop, session.automation);
    if (session.automation->AddFocusChangedEventHandler(session.cache.get(), handler))
        session.focus_handler = std::move(handler);
}

// The element from the pre-read, when it fits the click; also moves the
// last click tick on. Never makes a UI Automation call.
std::optional<ElementInfo> answer_from_pre_read(PreReadCache& cache, const LookupRequest::Lookup& lookup) {
    std::optional<ElementInfo> answer;
    if (const auto& entry = cache.entry) {
        const std::uint32_t since_read = lookup.click_tick - entry->read_end_tick;
        const bool recent = since_read >= 1 && since_read <= 3000;
        const bool after_last_click =
            !cache.last_click_tick || tick_difference(entry->read_start_tick, *cache.last_click_tick) > 0;
        const bool before_input = !entry->input_tick || tick_difference(lookup.click_tick, *entry->input_tick) <= 0;
        const bool exact = lookup.x == entry->x && lookup.y == entry->y;
        const auto& b = entry->element.bounds;
        const bool inside = !entry->exact_point_only && b && lookup.x >= b->left && lookup.x < b->right &&
                            lookup.y >= b->top && lookup.y < b->bottom;
        if (recent && after_last_click && before_input && (exact || inside) && entry->window == lookup.window)
            answer = clone_element_info(entry->element);
    }
    if (!cache.last_click_tick || tick_difference(lookup.click_tick, *cache.last_click_tick) > 0)
        cache.last_click_tick = lookup.click_tick;
    return answer;
}

LookupReply serve(Session& session, UiaWorkerArgs& args, const LookupRequest::Lookup& lookup) {
    platform::Clock& clock = input_clock();
    const auto start = clock.now();
    LookupReply reply;
    reply.request_id = lookup.request_id;
    std::optional<ElementInfo> pre_read;
    if (lookup.allow_pre_read)
        pre_read = args.pre_read->with([&](PreReadCache& cache) { return answer_from_pre_read(cache, lookup); });
    if (pre_read) {
        reply.result.value = LookupResult::Found{std::move(*pre_read)};
        reply.pre_read = true;
    } else if (!window_still_at_point(lookup.x, lookup.y, lookup.window)) {
        reply.result.value = LookupResult::WindowClosed{};
    } else if (auto read = read_element_at_point(*session.automation, *session.cache, lookup.x, lookup.y); !read) {
        reply.result.value = LookupResult::Failed{std::move(read.error())};
    } else if (!window_still_at_point(lookup.x, lookup.y, lookup.window)) {
        reply.result.value = LookupResult::WindowClosed{};
    } else {
        reply.result.value = LookupResult::Found{std::move(read->info)};
        reply.retried = read->retried;
    }
    reply.elapsed = LookupElapsed::from(clock.now() - start);
    return reply;
}

}  // namespace

void run_uia_worker(UiaWorkerArgs& args) {
    Session session;
    auto automation = open_uia_client();
    if (!automation) {
        (void)args.ready.send(std::unexpected(UiaStartError{UiaStartError::Unavailable{automation.error().message}}));
        return;
    }
    session.automation = std::move(*automation);
    auto cache = build_element_cache_request(*session.automation);
    if (!cache) {
        (void)args.ready.send(std::unexpected(UiaStartError{UiaStartError::CacheRequest{cache.error().message}}));
        return;
    }
    session.cache = std::move(*cache);
    if (args.lookup_stop->load()) return;

    register_menu_handler(session, args);
    register_tooltip_handler(session, args);
    register_focus_handler(session, args);
    if (args.lookup_stop->load()) return;
    (void)args.ready.send(UiaReadiness{});

    while (auto request = args.requests.receive()) {
        const auto* lookup = std::get_if<LookupRequest::Lookup>(&request->value);
        if (!lookup) break;
        (void)args.replies.send(serve(session, args, *lookup));
    }
}

void uia_worker_thread_body(UiaWorkerArgs args) { run_uia_worker(args); }

}  // namespace pavix::capture
