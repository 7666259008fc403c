#pragma once
// The capture pipeline: the one loop on the capture worker's thread that
// turns what the input layer, the UI Automation threads and the key thread
// observe into capture records, and watches that the recording can still see
// what the user does.
//
// A run is a PipelineRun object: built at the start of a run (it takes its
// baselines then), driven one pass at a time, and thrown away when the run
// ends. run_capture_pipeline loops it, sleeping 4 ms on the input clock
// whenever the click queue is empty; tests drive the passes themselves.
//
// Records leave through the FactSink one at a time, in the order the phases
// make them, never while the state machine's mutex is held.

#include <atomic>
#include <chrono>
#include <expected>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pavix/capture-win32/input.h"
#include "pavix/capture-win32/window.h"
#include "pavix/capture/fact_sink.h"
#include "pavix/capture/record.h"
#include "pavix/capture/screenshot.h"
#include "pavix/capture/state_machine.h"
#include "pavix/capture/typing/excel.h"
#include "pavix/capture/uia/cells.h"
#include "pavix/capture/uia/lookup.h"
#include "pavix/capture/uia/readable.h"
#include "pavix/platform/channel.h"
#include "pavix/platform/clock.h"

namespace pavix::capture {

// The settings of every run of a recording, built once by the supervisor.
struct PipelineConfig {
    std::chrono::milliseconds lookup_wait{350};
    std::chrono::milliseconds click_delay{0};
    std::chrono::milliseconds input_loss_after{2000};
    std::optional<PxRect> target_monitor;  // clicks outside it are not recorded; screenshots come from it
    bool monitor_scope = false;            // screenshots of the whole monitor, else of the window
};

// A record with the screenshot that goes with it.
struct PipelineFact {
    CaptureRecord record;
    std::optional<ScreenshotPixels> screenshot;
};

// What the key thread shares with the pipeline; absent when no key thread runs.
struct KeyThreadLink {
    platform::Receiver<PipelineFact> records;
};

class PipelineRun;
// The click phase: handles one ClickNotice taken from the click queue.
using ClickPhase = std::function<void(PipelineRun&, const capture_win32::ClickNotice&)>;

// Everything a run is given. The recorder's CaptureSession holds one for the
// whole recording and hands it to every run.
struct PipelineInputs {
    std::shared_ptr<capture_win32::InputShared> input;
    // UI Automation: the lookup worker's channels, the browser-origin reader's,
    // the open menus, the focused field and the focus handler's field edits.
    platform::Sender<LookupRequest> lookup_requests;
    platform::Receiver<LookupReply> lookup_replies;
    platform::Sender<OriginRequest> origin_requests;
    platform::Receiver<OriginReply> origin_replies;
    SharedCell<OpenMenuList> open_menus = make_shared_cell<OpenMenuList>();
    SharedCell<std::optional<LastFieldWindow>> focused_field = make_shared_cell<std::optional<LastFieldWindow>>();
    platform::Receiver<FieldEdit> field_edits;
    std::optional<KeyThreadLink> key_thread;
    PipelineConfig config;
    StopFlag stop = make_stop_flag();
    std::shared_ptr<FactSink> sink;
    SharedStateMachine state;
    ClickPhase click_phase;
    // The window the input thread's Raw Input registrations must target.
    std::function<win32::HWND()> message_window = capture_win32::input_message_window;
};

// --- Helpers of the phases ------------------------------------------------------------

// The last component of an executable path (after the last backslash or slash).
// This program's own windows are told by is_own_program (uia/readable.h).
[[nodiscard]] inline std::string_view exe_file_name(std::string_view path) noexcept {
    return capture_win32::path_file_name(path);
}
// Whether an executable's file name is a browser's.
[[nodiscard]] bool is_browser_executable(std::string_view exe_name) noexcept;

// Percent of a captured rectangle, to three decimals, halves away from zero.
[[nodiscard]] double percent_x(std::int32_t x, const PxRect& rect) noexcept;
[[nodiscard]] double percent_y(std::int32_t y, const PxRect& rect) noexcept;
// The point in percent; nothing outside the rectangle (right and bottom excluded).
[[nodiscard]] std::optional<PercentPoint> point_percent(std::int32_t x, std::int32_t y, const PxRect& rect) noexcept;
// The box clipped to the rectangle, in percent; nothing when nothing of it is left.
[[nodiscard]] std::optional<PercentBox> box_percent(const PxRect& box, const PxRect& rect) noexcept;
[[nodiscard]] std::vector<MenuItemBox> menu_items_to_boxes(std::span<const MenuItem> items, const PxRect& rect);
// Whether a left click hit the filter drop-down square of a header cell.
[[nodiscard]] bool hits_filter_button(const ElementInfo& element, std::int32_t x, std::int32_t y, float scale) noexcept;
// The click's "uia" and "element" members: click_lookup_members, except that
// a remote-desktop input window is skipped as "remote session".
[[nodiscard]] ClickLookupMembers click_uia_members(LookupOutcome outcome);
// What the click phase has found of an admitted click before its screenshot.
struct ClickFraming {
    capture_win32::WindowInfo window;                 // the window clicked in
    std::optional<capture_win32::WindowInfo> second;  // a second window the click is framed on
    bool shell = false;                               // the window is a shell surface
    std::optional<std::string> label;                 // "input panel", "remote session": no lookup
    platform::Clock::Instant lookup_start;            // the lookup's wait is measured from here
    std::optional<std::vector<capture_win32::TopWindow>> top_windows;  // the windows at the click
};

// What the click record shows besides the click itself.
struct ClickDetails {
    RecordCapture capture;
    std::optional<ScreenshotPixels> screenshot;
    std::optional<PercentPoint> click_pct;
    std::optional<ElementInfo> element;
    std::optional<PercentBox> element_pct;
    UiaLookupRecord uia;
    double screenshot_ms = 0;
    bool window_gone = false;
    std::vector<MenuItemBox> menu_items;
    bool menu_showing = false;
    bool filter_button = false;
};

// The click's screenshot, taken while the lookup worker reads the element;
// the element (waited for until lookup_start plus the lookup wait), the menu
// open under the point and the positions in percent. Fails only when no
// monitor can be chosen.
[[nodiscard]] std::expected<ClickDetails, std::string> capture_click_details(const PipelineInputs& inputs,
                                                                             const capture_win32::ClickNotice& click,
                                                                             const ClickFraming& framing);

// A step's screenshot of a window: none unless Recording or Degraded, none
// for a window of an excluded program; excluded windows are blacked out.
[[nodiscard]] std::optional<Screenshot> capture_window_screenshot(const PipelineConfig& config,
                                                                  const SharedStateMachine& state,
                                                                  const capture_win32::WindowInfo& window);

// A program as app switches tell programs apart: frame-hosted apps by title.
struct ProgramIdentity {
    std::uint32_t pid = 0;
    std::string key;
    friend bool operator==(const ProgramIdentity&, const ProgramIdentity&) = default;
};
[[nodiscard]] ProgramIdentity program_identity(const capture_win32::WindowInfo& window);

struct PendingAppSwitch {
    AppSwitchRecord record;
    platform::Clock::Instant deadline;
    capture_win32::WindowInfo window;
};

struct NavigationCandidate {
    std::string origin;
    capture_win32::WindowInfo window;
    platform::Clock::Instant first_seen;
    platform::Clock::Instant last_change;
    std::uint32_t pid = 0;
    Tick tick = 0;
    bool typed = false;
};

// --- The run ------------------------------------------------------------------------

class PipelineRun {
public:
    enum class PassEnd { click_handled, idle, ended };

    // Starts a run: reads the baselines and arms every periodic check.
    explicit PipelineRun(PipelineInputs& inputs);

    // One pass of the loop. idle: the click queue was empty (the loop sleeps
    // 4 ms); ended: the stop flag was up, the queue empty and the end flushes ran.
    PassEnd pass();

    // --- What the click phase uses -----------------------------------------------------
    void send(CaptureRecord record, std::optional<ScreenshotPixels> screenshot = std::nullopt);
    void flush_pending_app_switch();
    void flush_navigation_candidate();
    // After a click record: a shell surface delays app switches for 5 s; the
    // origin is polled 400 ms later.
    void note_click_recorded(bool shell_surface);
    [[nodiscard]] PipelineInputs& inputs() noexcept { return inputs_; }
    [[nodiscard]] std::uint64_t last_taken_click_id() const noexcept { return last_taken_click_id_; }
    [[nodiscard]] const std::optional<PendingAppSwitch>& pending_app_switch() const noexcept {
        return pending_app_switch_;
    }
    [[nodiscard]] std::optional<Tick> last_unseen_input() const noexcept { return last_unseen_input_; }

    std::uint32_t own_pid = 0;
    std::uint32_t double_click_ms = 0;
    std::int32_t double_click_half_x = 0;
    std::int32_t double_click_half_y = 0;

private:
    using Instant = platform::Clock::Instant;
    struct ForegroundMemory {
        std::string title;
        std::uint32_t pid = 0;
        bool elevated = false;
    };

    [[nodiscard]] Instant now() const;
    void poll_unseen_input();
    void update_unseen_input();
    void handle_foreground_change(const capture_win32::ForegroundChange& change);
    void system_checks();
    [[nodiscard]] bool registration_lost() const;
    void poll_page_origin();
    void field_input();
    void key_thread_records();
    void missed_clicks();
    void input_health();
    void queue_drained_recovery();
    void end_of_run();
    void build_app_switch_record(PendingAppSwitch pending);
    void build_navigation_record(std::optional<NavigationCandidate> candidate);
    void send_state(std::string state, std::string reason, Tick tick);

    PipelineInputs& inputs_;
    capture_win32::InputShared& input_;
    const platform::Clock& clock_;
    Instant run_start_;
    Instant unseen_input_due_;
    Instant system_checks_due_;
    Instant health_due_;
    std::optional<Tick> last_unseen_input_;
    std::uint64_t last_taken_click_id_ = 0;

    // Health baselines.
    std::uint64_t missed_baseline_ = 0;
    std::uint64_t movement_baseline_ = 0;
    std::optional<win32::POINT> cursor_baseline_;
    std::optional<Tick> last_input_baseline_;
    std::optional<Instant> quiet_since_;
    bool input_loss_warned_ = false;
    bool was_active_ = true;
    std::optional<ForegroundMemory> foreground_memory_;

    // Foreground changes and navigation.
    std::optional<ProgramIdentity> previous_program_;
    std::optional<ProgramIdentity> switch_origin_;
    std::optional<PendingAppSwitch> pending_app_switch_;
    std::optional<Instant> shell_click_at_;
    bool click_recorded_ = false;
    Instant origin_poll_due_;
    std::uint64_t origin_request_counter_ = 0;
    std::optional<capture_win32::WindowInfo> origin_in_flight_;
    struct AddressBarFocus {
        Instant at;
        std::uint32_t pid = 0;
    };
    std::optional<AddressBarFocus> address_bar_focus_;
    std::optional<NavigationCandidate> navigation_candidate_;
    struct LastNavigation {
        std::uint32_t pid = 0;
        std::string origin;
        friend bool operator==(const LastNavigation&, const LastNavigation&) = default;
    };
    std::optional<LastNavigation> last_navigation_;
};

// The ids of navigation records: one counter for the process, from 1.
[[nodiscard]] std::uint64_t next_navigation_id() noexcept;

// Runs passes until the stop flag ends the run.
void run_capture_pipeline(PipelineInputs& inputs);

}  // namespace pavix::capture
