#pragma once
// The UI Automation side of a recording: five threads and the channels and
// cells through which the recorder talks to them.
//
//   "zuvrak-uia"          the lookup worker: reads the element under a click on
//                         request; owns the focus, menu and tool-tip handlers
//   "zuvrak-uia-pre-read" reads the element under the resting cursor
//   "zuvrak-pop-ups"      the pop-up watch (capture-win32)
//   "zuvrak-uia-pop-ups"  reads the pop-ups the watch reports into the open menus
//   "zuvrak-uia-origin"   reads the page origin a browser window shows
//
// spawn_uia_workers starts them at the start of a recording and waits until
// the lookup worker is ready; the UiaWorkers it answers stops them when it
// goes. "zuvrak-uia", "zuvrak-pop-ups" and "zuvrak-uia-origin" are joined
// then; the pre-read and the pop-up reader end on the reader stop flag and
// are never joined (they are detached, like a lookup worker left behind by
// a failed start and a pop-up watch that answered too late).

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "pavix/capture-win32/input.h"
#include "pavix/capture/state_machine.h"
#include "pavix/capture/uia/cells.h"
#include "pavix/platform/channel.h"
#include "pavix/platform/thread.h"

namespace pavix::capture {

// Every UI Automation thread reserves 2 MiB of stack.
inline constexpr std::size_t kUiaThreadStack = std::size_t{2} << 20;

struct UiaSetup {
    platform::Sender<FieldEdit> field_edits;
    std::vector<std::string> sensitive_field_patterns;  // the policy's SensitiveFieldPatterns
    SharedCell<std::optional<LastFieldWindow>> last_field_window = make_shared_cell<std::optional<LastFieldWindow>>();
    SharedCell<FocusedField> focused_field;  // null unless keystrokes are recorded
    std::optional<SharedStateMachine> capture_state;
    bool keystrokes_recorded = false;
};

struct UiaStartError {
    struct Spawn {
        std::error_code error;
    };
    struct NotReady {
        std::string awaited;
    };
    struct WorkerStopped {};
    struct Unavailable {
        std::string text;
    };
    struct CacheRequest {
        std::string text;
    };
    std::variant<Spawn, NotReady, WorkerStopped, Unavailable, CacheRequest> value;

    // "UI Automation did not become ready within five seconds",
    // "UI Automation unavailable: …", "UIA cache request failed: …" ...
    [[nodiscard]] std::string message() const;
};

// The lookup worker's one readiness message: ready, or why it could not start.
using UiaReadiness = std::expected<void, UiaStartError>;

using PopupWatch = capture_win32::MessageThread;

// The running UI Automation side of one recording. Letting it go stops the
// threads in order: the reader stop flag, the pop-up watch (WM_QUIT, joined),
// the lookup stop flag, Stop to the lookup worker and to the address reader,
// then both are joined; failed sends and abnormal ends are discarded.
class UiaWorkers {
public:
    UiaWorkers() = default;
    UiaWorkers(const UiaWorkers&) = delete;
    UiaWorkers& operator=(const UiaWorkers&) = delete;
    ~UiaWorkers();

    std::optional<PopupWatch> popup_watch;  // absent when the watch or its reader did not start
    platform::Sender<LookupRequest> lookup_requests;
    platform::Receiver<LookupReply> lookup_replies;
    platform::Sender<OriginRequest> origin_requests;
    platform::Receiver<OriginReply> origin_replies;
    StopFlag lookup_stop;
    SharedCell<std::optional<LastFieldWindow>> last_field_window;
    StopFlag reader_stop;
    SharedCell<OpenMenuList> open_menus;
    platform::NamedThread lookup_worker;
    std::optional<platform::NamedThread> origin_reader;  // absent when its thread could not start
};

// Starts the UI Automation side of a recording and waits (by the input clock)
// up to 5 s for the lookup worker and up to 5 s more for the pop-up watch.
// Threads are made by `start_thread` (tests make it fail). On failure
// nothing of the start is left but a lookup worker still starting, told to
// stop. Logs nothing.
[[nodiscard]] std::expected<std::unique_ptr<UiaWorkers>, UiaStartError> spawn_uia_workers(
    UiaSetup setup, const platform::ThreadStarter& start_thread = platform::spawn_named_thread);

}  // namespace pavix::capture
