#pragma once
// The capture pipeline: the one loop on the capture worker's thread that
// turns what the input layer, the UI Automation threads and the key thread
// observe into capture records, and watches that the recording can still see
// what the user does.
//
// A run is a PipelineRun object (src/pipeline/pipeline_run.h, private to the
// capture engine): built at the start of a run (it takes its baselines then),
// driven one pass at a time, and thrown away when the run ends.
// run_capture_pipeline loops it, sleeping 4 ms on the input clock whenever the
// click queue is empty; tests and the capture benchmark drive the passes
// themselves.
//
// Records leave through the FactSink one at a time, in the order the phases
// make them, never while the state machine's mutex is held.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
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

// The key thread's log of the clicks the pipeline takes (key_thread.h).
struct ClickFeed;

// What the key thread shares with the pipeline; absent when no key thread runs.
struct KeyThreadLink {
    platform::Receiver<PipelineFact> records;
    // The recent clicks: the pipeline logs every click it takes and, once its
    // lookup is over, what was clicked. Null when the key thread keeps none.
    SharedCell<ClickFeed> click_feed;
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
    // Replaces the click phase (handle_click) when set.
    ClickPhase click_phase;
    // The ids of input records that carry a screenshot, and so name a
    // "field-N" picture: counted for the recording, across every run.
    std::uint64_t input_record_ids = 0;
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
// Runs passes until the stop flag ends the run.
void run_capture_pipeline(PipelineInputs& inputs);

}  // namespace pavix::capture
