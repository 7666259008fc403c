#pragma once
// The simulated desktop's UI Automation: the element tree, the event
// registrations and queue, and the scripted answers. Part of State, guarded
// by its mutex.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "pavix/platform/sim/desktop.h"

namespace pavix::win32::sim::detail {

inline constexpr ElementId kRootElement{1};

struct UiaNode {
    ElementId id;
    ElementId parent;                 // kRootElement for a window's root element; none for the root
    std::vector<ElementId> children;  // the raw view, in the order they were added
    HWND window;                      // the top-level window whose tree it is in; null for the root
    bool window_root = false;         // name, class, bounds, process and handle come from the window
    ElementDesc desc;
};

// What a cache request asks for, as it was when an element was cached.
struct CacheRequest {
    std::vector<PROPERTYID> properties;
    std::vector<PATTERNID> patterns;
    TreeScope scope = TreeScope_Element;
};

// The time-outs a client was given (IUIAutomation2); 0: none.
struct ClientSettings {
    std::atomic<DWORD> connection_timeout{0};
    std::atomic<DWORD> transaction_timeout{0};
};

struct UiaRegistration {
    EVENTID event = 0;  // UIA_AutomationFocusChangedEventId for focus handlers
    ElementId element;
    TreeScope scope = TreeScope_Element;
    std::optional<CacheRequest> cache;
    std::shared_ptr<ClientSettings> client;
    ComPtr<IUIAutomationEventHandler> handler;
    ComPtr<IUIAutomationFocusChangedEventHandler> focus_handler;
    std::size_t in_flight = 0;
    bool removed = false;
};

struct UiaEvent {
    EVENTID event = 0;
    ElementId element;
};

struct UiaScript {
    std::size_t skip = 0;
    std::deque<UiaAnswer> answers;
    std::chrono::milliseconds latency{0};
    Latency latency_kind = Latency::moves_clock;
};

// Custom properties registered through the registrar. Like on Windows, an id
// holds for the whole process (and so outlives a test's Desktop).
struct RegisteredProperties {
    std::mutex mutex;
    std::map<std::u16string, PROPERTYID> ids;
    PROPERTYID next = 70000;
};
RegisteredProperties& registered_properties();

struct UiaState {
    std::map<std::uint64_t, UiaNode> nodes;
    std::unordered_map<HWND, ElementId> window_roots;
    std::uint64_t next_element = 2;
    ElementId focused;
    std::map<std::string, UiaScript, std::less<>> scripts;
    std::set<DWORD> hung;
    std::vector<std::shared_ptr<UiaRegistration>> registrations;
    std::deque<UiaEvent> events;
    bool delivering = false;
    bool stopping = false;
    std::thread event_thread;
    std::thread::id event_thread_id;
    std::atomic<std::size_t> live_objects{0};
};

}  // namespace pavix::win32::sim::detail
