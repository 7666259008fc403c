#pragma once
// The capture pipeline's run and the helpers of its phases, private to the
// capture engine: what pavix/capture/pipeline.h hands a run, taken apart
// pass by pass (clicks, drags and drawing, foreground changes, field input).

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pavix/capture/pipeline.h"

namespace pavix::capture {

[[nodiscard]] std::vector<MenuItemBox> menu_items_to_boxes(std::span<const MenuItem> items, const PxRect& rect);
// Whether a left click hit the filter drop-down square of a header cell.
[[nodiscard]] bool hits_filter_button(const ElementInfo& element, std::int32_t x, std::int32_t y, float scale) noexcept;
// The click's "uia" and "element" members: click_lookup_members, except that
// a remote-desktop input window is skipped as "remote session".
[[nodiscard]] ClickLookupMembers click_uia_members(LookupOutcome outcome);
// What the click phase has found of an admitted click before its screenshot.
struct ClickFraming {
    capture_win32::WindowInfo window;                                  // the window clicked in
    std::optional<capture_win32::WindowInfo> second;                   // a second window the click is framed on
    bool shell = false;                                                // the window is a shell surface
    std::optional<std::string> label;                                  // "input panel", "remote session": no lookup
    platform::Clock::Instant lookup_start;                             // the lookup's wait is measured from here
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

// --- Clicks -----------------------------------------------------------------------------

// A click that failed to be captured: counts it as missed and as a step,
// degrades a capturing recording, and reports "missed" and "state".
void record_click_failure(FactSink* sink, const SharedStateMachine* state, std::uint64_t sequence, Tick tick);

// What a click's lookup found, as the key thread's click log keeps it.
enum class RecentClickResult { element, unreadable, none };
void log_recent_click(ClickFeed& log, Tick tick, win32::HWND window, std::int32_t x, std::int32_t y);
void set_recent_click_result(ClickFeed& log, Tick tick, RecentClickResult result, std::optional<ElementInfo> element,
                             std::optional<std::string> cell);

// The window a click on the touch keyboard is framed with: the candidate,
// unless it is the clicked window, the touch keyboard or this program.
[[nodiscard]] std::optional<capture_win32::WindowInfo> pick_input_panel_target(
    std::optional<capture_win32::WindowInfo> candidate, win32::HWND clicked, std::uint32_t own_pid);
// "remote session" for a remote-desktop client, "input panel" for the touch
// keyboard: windows whose elements are not read.
[[nodiscard]] std::optional<std::string> window_surface_label(const capture_win32::WindowInfo& window);
// This program's taskbar button, by the button's name.
[[nodiscard]] bool is_own_taskbar_button(std::string_view name);

// --- Drags and drawing ---------------------------------------------------------------------

// The ids of drag and draw records and of element lookups at a point: one
// counter for the process, from 2^48, so they never meet a click's sequence.
inline constexpr std::uint64_t kFirstPipelineRecordId = std::uint64_t{1} << 48;
[[nodiscard]] std::uint64_t next_record_id() noexcept;

// A left press on a spreadsheet cell, kept until its button is released.
struct SpreadsheetPress {
    std::string cell;  // the cell pressed, or the cell whose fill handle was grabbed
    capture_win32::WindowInfo window;
    platform::Clock::Instant pressed_at;
    std::uint64_t click_id = 0;
    bool bounds_valid = false;  // bounds are those of cell
    PxRect bounds;
    bool handle_grab = false;
    std::int32_t handle_x = 0;  // the corner at which the handle was grabbed
    std::int32_t handle_y = 0;
    std::int32_t press_x = 0;
    std::int32_t press_y = 0;
};

// A press with a drawing tool on the canvas of Paint.
struct CanvasStroke {
    ElementInfo element;
    capture_win32::WindowInfo window;
    platform::Clock::Instant pressed_at;
    std::uint64_t click_id = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// A spreadsheet cell's name from an element (a hyperlink in a cell: its cell).
[[nodiscard]] std::optional<std::string> spreadsheet_cell_name(const ElementInfo& element);
// C12 for (3, 12): the column in bijective base 26 (0 gives no letters).
[[nodiscard]] std::string format_cell_reference(std::uint32_t column, std::uint32_t row);
// The press a recorded left click starts on a spreadsheet, if any.
[[nodiscard]] std::optional<SpreadsheetPress> begin_spreadsheet_press(const ClickRecord& click,
                                                                      const capture_win32::WindowInfo& window,
                                                                      platform::Clock::Instant now);
// The stroke a recorded left click starts on Paint's canvas, if any.
[[nodiscard]] std::optional<CanvasStroke> begin_canvas_stroke(const ClickRecord& click,
                                                              const capture_win32::WindowInfo& window,
                                                              platform::Clock::Instant now);
// The element at a point, waited for at most 300 ms.
[[nodiscard]] std::optional<ElementInfo> lookup_element_at_point(const PipelineInputs& inputs, std::int32_t x,
                                                                 std::int32_t y, win32::HWND window);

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

    // The click phase: what one click taken from the click queue becomes.
    void handle_click(const capture_win32::ClickNotice& click);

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
    void drags_phase();
    void flush_double_fill();
    void double_click_on_fill_handle(std::uint64_t first_click, Tick tick);
    void build_drag_record(const SpreadsheetPress& press, Tick tick, std::optional<std::string> to,
                           std::optional<DragRecord::Fill> fill, std::optional<PxRect> box);
    void build_draw_record(const CanvasStroke& stroke, Tick tick);
    void finish_drag(const SpreadsheetPress& press, const capture_win32::ButtonRelease& release);
    void note_dropped_click(Tick tick);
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

    // Clicks.
    std::optional<capture_win32::ClickNotice> previous_click_;

    // Drags and drawing.
    struct DoubleFill {
        SpreadsheetPress press;
        Tick tick = 0;
        Instant deadline;
    };
    std::optional<SpreadsheetPress> pending_press_;
    std::optional<SpreadsheetPress> held_press_;
    std::optional<DoubleFill> double_fill_;
    std::optional<CanvasStroke> pending_stroke_;

    // Field input: the screenshot of the field that last received focus.
    struct FieldShot {
        Screenshot screenshot;
        Tick focus_tick = 0;
        capture_win32::WindowInfo window;
    };
    std::optional<FieldShot> field_shot_;
};

// The ids of navigation records: one counter for the process, from 1.
[[nodiscard]] std::uint64_t next_navigation_id() noexcept;

}  // namespace pavix::capture
